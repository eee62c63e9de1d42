/*
 * Holds the table of document types and turns it into the lookup structure that decides what may
 * be written. Small helper functions describe one property each, modelTypes() lists them per type,
 * and the Schema constructor resolves the type and pair names in that list to indexes. Callers
 * reach the result through modelSchema(), which builds it once. The position of a property in its
 * list is its place in the written order, so the table fixes the layout of documents as well as
 * their content.
 */
#include "defdoc/schema.hpp"

#include <algorithm>
#include <stdexcept>

namespace quilix::defdoc {

// Compares exactly, including upper and lower case. A default that is missing from the words, such
// as "None", gives false.
bool Property::allowsWord(std::string_view w) const {
    return std::find(words.begin(), words.end(), w) != words.end();
}

// The result is the property's position in written order, which also indexes Type::properties and
// Object::values. An unknown name gives -1, so test for that before indexing.
int Type::find(std::string_view property) const {
    auto it = byName.find(property);
    return it == byName.end() ? -1 : it->second;
}

// The pointer leads into types_ and is valid as long as the schema lives. An unknown name gives
// null.
const Type* Schema::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &types_[it->second];
}

std::string_view kindName(Kind kind) {
    switch (kind) {
        case Kind::Boolean: return "boolean";
        case Kind::Integer: return "integer";
        case Kind::String: return "string";
        case Kind::Enumeration: return "enumeration";
        case Kind::Containment: return "containment";
        case Kind::Reference: return "reference";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

// Works in passes because names may be used before they are listed: first all type names, then
// each type's properties and pairs, and last the name lookups. Mistakes in the table throw
// std::logic_error, unlike mistakes in a document, which throw DefdocError.
Schema::Schema(const std::vector<TypeDef>& defs) {
    // A type's index also selects its bit in every property's targets, so the number of types has
    // to stay within this limit.
    if (defs.size() > kMaxTypes) throw std::logic_error("schema: too many types");
    // Sized once at the start, so the elements do not move while they are filled.
    types_.resize(defs.size());
    std::unordered_map<std::string, std::uint16_t> index;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        // The emplace fails for a name already present, so a repeated type is refused instead of
        // silently sharing the first one's index. Having every name here before any property is
        // read lets Project name CompilationUnit, which is listed after it.
        if (!index.emplace(defs[i].name, static_cast<std::uint16_t>(i)).second)
            throw std::logic_error("schema: type " + defs[i].name + " listed twice");
    }
    for (std::size_t i = 0; i < defs.size(); ++i) {
        Type& t = types_[i];
        t.name = defs[i].name;
        t.index = static_cast<std::uint16_t>(i);
        // Properties are appended in the order of the definition, and that position becomes the
        // index used everywhere else.
        for (const PropertyDef& pd : defs[i].properties) {
            Property p;
            p.name = pd.name;
            p.kind = pd.kind;
            p.repeated = pd.repeated;
            p.presence = pd.presence;
            p.defaultText = pd.defaultText;
            p.words = pd.words;
            // No listed targets means that any type is allowed. Scalar properties end up here too,
            // but Kv0Writer tests the kind first, so their bits are not consulted.
            if (pd.targets.empty()) {
                p.targets.set();
            } else {
                for (const std::string& target : pd.targets) {
                    auto it = index.find(target);
                    if (it == index.end())
                        throw std::logic_error("schema: " + t.name + "." + p.name + " names unknown type " + target);
                    // The names become bits, so checking a target is one test by type index, and
                    // the order or repetition of names in a list has no effect.
                    p.targets.set(it->second);
                }
            }
            t.properties.push_back(std::move(p));
        }
        // Resolve pairs once every property of the type is known.
        for (std::size_t k = 0; k < defs[i].properties.size(); ++k) {
            // The pair is looked up within the same type and stored as a position. In
            // kxAnnotation.Argument, outerConstness is at 12 and names outerStorage, so its
            // pairedWith becomes 13. The link is stored on the naming side only.
            const std::string& other = defs[i].properties[k].pairedWith;
            if (other.empty()) continue;
            auto it = std::find_if(t.properties.begin(), t.properties.end(),
                                   [&](const Property& p) { return p.name == other; });
            if (it == t.properties.end()) throw std::logic_error("schema: bad pair on " + t.name);
            t.properties[k].pairedWith = static_cast<int>(it - t.properties.begin());
        }
    }
    // Views into the names are taken only now that no vector moves again.
    for (Type& t : types_) {
        // A failed emplace means that the type lists the same property name twice. With two
        // entries, lookups by name could reach only one of them.
        for (std::size_t k = 0; k < t.properties.size(); ++k)
            if (!t.byName.emplace(t.properties[k].name, static_cast<int>(k)).second)
                throw std::logic_error("schema: property " + t.properties[k].name + " twice in " + t.name);
        // Needs no test of its own, since the first pass has already refused repeated type names.
        byName_.emplace(t.name, t.index);
    }
}

namespace {

using PD = Schema::PropertyDef;
using Names = std::vector<std::string>;

// The helpers fill PropertyDef by position: name, kind, repeated, presence, default text, words,
// targets, pair. A change in the order of those fields has to be made in each helper. With
// Presence::Normal, a flag given as false leaves no element in the document.
PD flag(std::string name) { return {std::move(name), Kind::Boolean, false, Presence::Normal, "false", {}, {}, {}}; }
// A flag whose default is true: written only as "false".
PD flagDefaultTrue(std::string name) { return {std::move(name), Kind::Boolean, false, Presence::Normal, "true", {}, {}, {}}; }
// A value of 0 is the default and is dropped, so a document does not show whether 0 was given or
// nothing at all.
PD integer(std::string name) { return {std::move(name), Kind::Integer, false, Presence::Normal, "0", {}, {}, {}}; }
PD text(std::string name) { return {std::move(name), Kind::String, false, Presence::Normal, "", {}, {}, {}}; }
// Being repeated, each item is written, even one equal to the default, so the number and order of
// items survive.
PD texts(std::string name) { return {std::move(name), Kind::String, true, Presence::Normal, "", {}, {}, {}}; }
// The words are the enumerators that may appear in a document, and dflt normally stays out of
// them. The writer drops a value equal to dflt before it looks at the words, so callers may still
// pass it.
PD word(std::string name, std::string dflt, Names words) {
    return {std::move(name), Kind::Enumeration, false, Presence::Normal, std::move(dflt), std::move(words), {}, {}};
}
// The target object is written inside this property's element. As the property is not repeated, a
// second object is refused.
PD owns(std::string name, Names targets) {
    return {std::move(name), Kind::Containment, false, Presence::Normal, "", {}, std::move(targets), {}};
}
// Like owns(), but any number of objects may follow one another, as long as no later property of
// the type has been given in between.
PD ownsMany(std::string name, Names targets) {
    return {std::move(name), Kind::Containment, true, Presence::Normal, "", {}, std::move(targets), {}};
}
// Writes only the type and identifier of an object that is defined elsewhere in the same document.
// That type has to be in targets and has to match the definition, which finish() checks.
PD ref(std::string name, Names targets) {
    return {std::move(name), Kind::Reference, false, Presence::Normal, "", {}, std::move(targets), {}};
}
PD refs(std::string name, Names targets) {
    return {std::move(name), Kind::Reference, true, Presence::Normal, "", {}, std::move(targets), {}};
}
// Takes a finished definition and changes only its presence, so it can wrap any scalar helper. The
// default is then written when a caller gives it or leaves the property out, as with Dimensions of
// an ArrayType, which appears as 0.
PD always(PD p) {
    p.presence = Presence::Always;
    return p;
}
// WhenSet turns off the dropping of defaults, so a given false is written and one not given stays
// absent. The two properties then have to appear together. An outerStorage of "None" is itself
// dropped as a default and does not count as written.
PD whenSetWith(PD p, std::string other) {
    p.presence = Presence::WhenSet;
    p.pairedWith = std::move(other);
    return p;
}

// Keeps the order and any repeated names.
Names join(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Enumerations. "None" is the default enumerator wherever the model's
// default has no word of its own in the document; it is never written.
const Names kIntegerKinds = {"Char", "SignedChar", "UnsignedChar", "Wchar", "Char16", "Char32",
                             "SignedShort", "UnsignedShort", "SignedInt", "UnsignedInt",
                             "SignedLong", "UnsignedLong", "SignedLongLong", "UnsignedLongLong",
                             "SignedInt128", "UnsignedInt128"};
// Used to take a type's default out of its words: IntegerType has SignedInt as its default, so the
// word is dropped by the writer and refused by checkScalar(). A word that is not in the list
// leaves it unchanged.
Names without(Names all, const std::string& w) {
    all.erase(std::remove(all.begin(), all.end(), w), all.end());
    return all;
}
// These lists leave out "None", the default of the properties that use them.
const Names kLinkage = {"Internal", "ExternalCXX"};
const Names kStorageClass = {"Static", "Extern"};
// For properties whose default is "None", so Public is written out. Method and BaseClass default
// to Public instead and therefore give their own list of two words.
const Names kAccess = {"Public", "Protected", "Private"};
const Names kSpecialKind = {"Constructor", "CopyConstructor", "Destructor", "Operator", "Conversion"};

// Objects in one source file are initialised from top to bottom, so the names have to stand above
// the lists that are built from them.
const std::string kProject = "tarsk.ast.Project";
const std::string kGlobalScope = "tarsk.ast.GlobalScope";
const std::string kNamespace = "tarsk.ast.Namespace";
const std::string kScope = "tarsk.ast.Scope";
const std::string kFunction = "tarsk.ast.Function";
const std::string kVariable = "tarsk.ast.Variable";
const std::string kTemplate = "tarsk.ast.Template";
const std::string kTemplateArg = "tarsk.ast.TemplateArg";
const std::string kCompilationUnit = "tarsk.ast.source.CompilationUnit";
const std::string kSourceFile = "tarsk.ast.source.SourceFile";
const std::string kSourcePosition = "tarsk.ast.source.SourcePosition";
const std::string kSourceRange = "tarsk.ast.source.SourceRange";
const std::string kMethod = "tarsk.ast.types.Method";
const std::string kMember = "tarsk.ast.types.Member";
const std::string kBaseClass = "tarsk.ast.types.BaseClass";
const std::string kClassType = "tarsk.ast.types.ClassType";
const std::string kStructType = "tarsk.ast.types.StructType";
const std::string kUnionType = "tarsk.ast.types.UnionType";
const std::string kEnumType = "tarsk.ast.types.EnumType";
const std::string kTypedefType = "tarsk.ast.types.TypedefType";
const std::string kTemplateParamType = "tarsk.ast.types.TemplateParamType";
const std::string kFunctionType = "tarsk.ast.types.FunctionType";

// Everything that a property naming a type may refer to. A new type has to be added here as well
// as in modelTypes(), or references to it are refused. Adding it also allows it among the symbols,
// because kSymbols is built from this list.
const Names kTypes = {"tarsk.ast.types.IntegerType", "tarsk.ast.types.FloatType", "tarsk.ast.types.BooleanType",
                      "tarsk.ast.types.VoidType", "tarsk.ast.types.NullPtrType", "tarsk.ast.types.QualifiedType",
                      "tarsk.ast.types.PointerType", "tarsk.ast.types.LValueReferenceType",
                      "tarsk.ast.types.RValueReferenceType", "tarsk.ast.types.PointerToMemberType",
                      "tarsk.ast.types.ArrayType", "tarsk.ast.types.VectorType", kFunctionType,
                      "tarsk.ast.types.TypeOpType", "tarsk.ast.types.TypeAttrType", kClassType, kStructType,
                      kUnionType, kEnumType, kTypedefType, kTemplateParamType};
// A compilation unit owns the constants, while variables, members and template arguments only
// refer to them.
const Names kConstants = {"tarsk.ast.constants.TemplateParamConstant", "tarsk.ast.constants.IntegerConstant",
                          "tarsk.ast.constants.FloatConstant", "tarsk.ast.constants.AggregateConstant"};
// What a namespace, a scope or the compilation unit may hold among its symbols.
const Names kSymbols = join({kTypes, {kFunction, kTemplate, kVariable}});
// Unions are left out: they cannot be named as a base class or a friend aggregate, and they have a
// shorter property list of their own.
const Names kAggregates = {kClassType, kStructType};
const Names kDimensions = {"kxAnnotation.FixedDimension", "kxAnnotation.VariableDimension"};

// Classes and structs share this list so that they cannot drift apart. The two class-only
// properties stand in the middle of the order, so later positions differ: IsTemplatePrototype is
// at 16 in a class and at 15 in a struct. Look positions up by name for each type instead of
// carrying them over.
std::vector<PD> aggregateProperties(bool classOnly) {
    std::vector<PD> p = {
        ownsMany("BaseClasses", {kBaseClass}),
        refs("BefriendingAggregates", kAggregates),
        refs("FriendAggregates", kAggregates),
        refs("FriendFuns", {kFunction}),
        flag("IsAbstract"),
        flag("IsFinal"),
        word("Linkage", "None", kLinkage),
        ownsMany("Methods", {kMethod}),
        flag("NeedsImplicitConstructor"),
        flag("NeedsImplicitCopyConstructor"),
        ref("AssocTemplate", {kTemplate}),
        text("Comments"),
        flag("IsEmpty"),
        flag("IsIncomplete"),
        flag("IsPOD"),
    };
    // Has to be added at this point and not at the end, because the position decides when the
    // writer accepts it.
    if (classOnly) p.push_back(flag("IsProxyClass"));
    p.push_back(flag("IsTemplatePrototype"));
    p.push_back(ownsMany("Members", {kMember}));
    if (classOnly) p.push_back(ref("ProxyOfType", {kTemplateParamType}));
    p.push_back(ownsMany("TemplateArgs", {kTemplateArg}));
    p.push_back(word("Access", "None", kAccess));
    p.push_back(text("Name"));
    p.push_back(owns("Annotations", {"kxAnnotation.ClassAnnotation"}));
    p.push_back(owns("Scope", {kScope}));
    p.push_back(owns("DefPos", {kSourcePosition}));
    return p;
}

// One entry per type, with its properties in written order. That order is not alphabetical
// throughout, so sorting a list or moving an entry changes the documents produced and the call
// order that the writer accepts. The order of the types themselves only sets their indexes, which
// do not appear in the text. Each type named as a target needs an entry, even one without
// properties such as GlobalScope, or the Schema constructor throws.
std::vector<Schema::TypeDef> modelTypes() {
    // One definition copied into several annotation types, so its name and target agree in all of
    // them. Its place in the order still differs from type to type.
    const PD status = owns("integrationStatus", {"kxAnnotation.IntegrationStatus"});
    return {
        // tarsk.ast
        {kProject,
         {owns("Compilations", {kCompilationUnit}), ownsMany("Files", {kSourceFile}), integer("LongDoubleNumBits"),
          integer("LongNumBits"), integer("PointerNumBits"), word("PtrDiffTypeKind", "None", kIntegerKinds),
          word("SizeTypeKind", "None", kIntegerKinds), word("WcharTypeKind", "None", kIntegerKinds),
          owns("GlobalScope", {kGlobalScope})}},
        {kGlobalScope, {}},
        {kNamespace,
         {flag("IsInline"), flag("IsStd"), text("Name"), owns("Annotations", {"kxAnnotation.ScopeAnnotation"}),
          ownsMany("Namespaces", {kNamespace}), ownsMany("Symbols", kSymbols)}},
        {kScope, {owns("Annotations", {"kxAnnotation.ScopeAnnotation"}), ownsMany("Symbols", kSymbols)}},
        {kFunction,
         {ref("AssocTemplate", {kTemplate}), refs("BefriendingAggregates", kAggregates), text("Comments"),
          flag("IsInline"), flag("IsTemplatePrototype"), flag("IsVariadic"), integer("NumOptionalParams"),
          ownsMany("Params", {kVariable}), word("SpecialKind", "None", kSpecialKind),
          ownsMany("TemplateArgs", {kTemplateArg}), word("Linkage", "None", kLinkage),
          word("StorageClass", "None", kStorageClass), ref("Type", {kFunctionType}), text("Name"),
          owns("Annotations", {"kxAnnotation.FunctionAnnotation"}), ownsMany("DeclPos", {kSourcePosition}),
          owns("BodyPosition", {kSourceRange}), owns("DefPos", {kSourcePosition})}},
        {kVariable,
         {text("Comments"), ref("InitVal", kConstants), flag("IsParameterPack"), word("Linkage", "None", kLinkage),
          word("StorageClass", "None", kStorageClass), ref("Type", kTypes), text("Name"),
          owns("DefPos", {kSourcePosition})}},
        {kTemplate,
         {word("Kind", "None", {"Class", "Function", "MemberFunction", "MemberClass", "TemplateTemplateParam"}),
          ref("ProtoTypeInstantiation", {kFunction, kMethod, kStructType, kClassType, kTypedefType}), text("Name"),
          owns("Scope", {kScope}), owns("DefPos", {kSourcePosition})}},
        {kTemplateArg,
         {word("Kind", "None", {"Type", "NonType", "StartOfPackExpansion", "TemplateTemplate"}), text("Name"),
          ref("Type", kTypes), ref("Val", kConstants)}},
        // tarsk.ast.source
        {kCompilationUnit,
         {refs("Files", {kSourceFile}), word("Language", "None", {"CXX"}),
          owns("Annotations", {"kxAnnotation.AbsolutePathBuildInfo"}), ownsMany("Constants", kConstants),
          ownsMany("Namespaces", {kNamespace}), ownsMany("Symbols", kSymbols)}},
        {kSourceFile,
         {texts("IncludedFileWrittenNames"), refs("IncludedFiles", {kSourceFile}), flag("IsInclude"),
          flag("IsIncludedBySystemIncludeSyntax"), flag("IsIncludedFromSystemIncludeDir"), flag("IsTopLevelFile"),
          text("Path"), text("WrittenName")}},
        {kSourcePosition, {integer("Col"), ref("File", {kSourceFile}), integer("Line")}},
        {kSourceRange, {owns("End", {kSourcePosition}), owns("Start", {kSourcePosition})}},
        // tarsk.ast.types: declarations held by classes
        {kMethod,
         {word("Access", "Public", {"Protected", "Private"}), flag("IsAbstract"), flag("IsThisConst"),
          flag("IsVirtual"), ref("AssocTemplate", {kTemplate}), text("Comments"), flag("IsCompilerGenerated"),
          flag("IsDeleted"), flag("IsInline"), flag("IsTemplatePrototype"), flag("IsVariadic"),
          integer("NumOptionalParams"), ownsMany("Params", {kVariable}), word("SpecialKind", "None", kSpecialKind),
          ownsMany("TemplateArgs", {kTemplateArg}), word("Linkage", "None", kLinkage),
          word("StorageClass", "None", kStorageClass), ref("Type", {kFunctionType}), text("Name"),
          owns("Annotations", {"kxAnnotation.FunctionAnnotation"}), owns("DeclPos", {kSourcePosition}),
          owns("BodyPosition", {kSourceRange}), owns("DefPos", {kSourcePosition})}},
        {kMember,
         {word("Access", "None", kAccess), integer("BitSize"), text("Comments"), ref("InitVal", kConstants),
          flag("IsBitField"), word("StorageClass", "None", kStorageClass), ref("Type", kTypes), text("Name"),
          owns("Annotations", {"kxAnnotation.VariableAnnotation"}), owns("DefPos", {kSourcePosition})}},
        {kBaseClass,
         {ownsMany("Annotations", {"kxAnnotation.BaseClassAnnotation"}),
          word("Inheritance", "Public", {"Protected", "Private"}), flagDefaultTrue("IsDirect"), flag("IsVirtual"),
          ref("Type", kAggregates)}},
        // tarsk.ast.types: built-in types
        {"tarsk.ast.types.IntegerType",
         {flagDefaultTrue("IsSigned"), word("Kind", "SignedInt", without(kIntegerKinds, "SignedInt")),
          integer("NumBits"), text("Name")}},
        {"tarsk.ast.types.FloatType",
         {word("Kind", "None", {"Single", "Double", "LongDouble", "Float128"}), integer("NumBits"), text("Name")}},
        {"tarsk.ast.types.BooleanType", {}},
        {"tarsk.ast.types.VoidType", {text("Name")}},
        {"tarsk.ast.types.NullPtrType", {text("Name")}},
        // tarsk.ast.types: composite types
        {"tarsk.ast.types.QualifiedType",
         {flag("IsConst"), flag("IsQualifier"), flag("IsVolatile"), ref("Type", kTypes)}},
        {"tarsk.ast.types.PointerType", {ref("Type", kTypes)}},
        {"tarsk.ast.types.LValueReferenceType", {ref("Type", kTypes)}},
        {"tarsk.ast.types.RValueReferenceType", {ref("Type", kTypes)}},
        {"tarsk.ast.types.PointerToMemberType", {ref("Type", kTypes)}},
        {"tarsk.ast.types.ArrayType",
         {always(integer("Dimensions")), ref("Type", kTypes), owns("DefPos", {kSourcePosition})}},
        {"tarsk.ast.types.VectorType", {integer("Width"), ref("Type", kTypes), owns("DefPos", {kSourcePosition})}},
        {kFunctionType, {flag("IsVariadic"), refs("ParamTypes", kTypes), ref("RetType", kTypes)}},
        {"tarsk.ast.types.TypeOpType",
         {word("Kind", "None", {"UnderlyingType"}), ref("TypeArg", kTypes), ref("Type", kTypes)}},
        {"tarsk.ast.types.TypeAttrType", {texts("Attributes"), ref("Type", kTypes)}},
        // tarsk.ast.types: named types
        {kClassType, aggregateProperties(true)},
        {kStructType, aggregateProperties(false)},
        {kUnionType,
         {flag("IsPOD"), ownsMany("Members", {kMember}), word("Access", "None", kAccess), text("Name"),
          owns("DefPos", {kSourcePosition})}},
        {kEnumType,
         {text("Comments"), texts("EnumeratorComments"), flag("HasExplicitEnumBase"), flag("IsScopedEnum"),
          ref("StorageType", kTypes), texts("Strings"), texts("Values"), integer("NumBits"),
          word("Access", "None", kAccess), text("Name"), owns("Annotations", {"kxAnnotation.EnumAnnotation"}),
          owns("DefPos", {kSourcePosition})}},
        {kTypedefType,
         {ref("AssocTemplate", {kTemplate}), flag("IsAlias"), flag("IsDependent"), flag("IsPrototypeInstantiation"),
          flag("IsTemplateAlias"), ownsMany("TemplateArgs", {kTemplateArg}), ref("Type", kTypes),
          word("Access", "None", kAccess), text("Name"), owns("DefPos", {kSourcePosition})}},
        {kTemplateParamType,
         {word("Access", "None", kAccess), flag("isPack"), text("Name"), owns("DefPos", {kSourcePosition})}},
        // tarsk.ast.constants
        {"tarsk.ast.constants.TemplateParamConstant", {text("Name"), ref("Type", kTypes)}},
        {"tarsk.ast.constants.IntegerConstant", {text("Value"), text("Name"), ref("Type", kTypes)}},
        {"tarsk.ast.constants.FloatConstant", {text("Value"), ref("Type", kTypes)}},
        {"tarsk.ast.constants.AggregateConstant",
         {refs("Value", {"tarsk.ast.constants.IntegerConstant", "tarsk.ast.constants.AggregateConstant"}),
          ref("Type", kTypes)}},
        // kxAnnotation
        {"kxAnnotation.IntegrationStatus",
         {word("definitionStatus", "None", {"Unsupported", "OutOfScope", "Inaccessible", "PartiallySpecified"}),
          flag("inInterface"), texts("statusDescription")}},
        {"kxAnnotation.ClassAnnotation",
         {text("deallocatorPTKey"), text("description"), text("detailedDescription"), flag("isAssignable"),
          flag("isDestructible"), text("name"), flag("needArray"), status}},
        {"kxAnnotation.BaseClassAnnotation", {flag("inInterface"), text("kxType")}},
        {"kxAnnotation.VariableAnnotation",
         {text("cppPosition"), text("cppSignature"), text("cppType"), text("description"),
          text("detailedDescription"), ownsMany("dimensions", kDimensions), text("getterPTKey"), flag("isConstData"),
          flag("isSettable"), text("kxType"), text("setterPTKey"), text("shape"), text("storage"),
          texts("validTypes"), status}},
        {"kxAnnotation.EnumAnnotation",
         {text("cppType"), text("description"), text("detailedDescription"), texts("enumerantDescriptions"),
          text("kxUnderlyingType"), text("name"), status}},
        {"kxAnnotation.ScopeAnnotation", {status}},
        {"kxAnnotation.FunctionAnnotation",
         {integer("cppPosition"), text("cppSignature"), text("cppSignatureFcnType"), text("cppType"),
          text("description"), text("detailedDescription"), ownsMany("inputs", {"kxAnnotation.Argument"}),
          text("name"), ownsMany("outputs", {"kxAnnotation.Argument"}), text("ptKey"), status,
          owns("opaqueTypeInfo", {"kxAnnotation.OpaqueTypeFunctionInfo"}),
          owns("templateInstantiation", {"kxAnnotation.FunctionTemplateInstantiation"})}},
        {"kxAnnotation.Argument",
         {integer("boxes"), integer("cppPosition"), text("cppType"), text("cppWrapperName"), text("description"),
          ownsMany("dimensions", kDimensions), word("direction", "None", {"Out", "InOut", "Undefined"}),
          flag("isConstData"), flag("isHidden"), flag("isOwned"), text("kxType"), text("name"),
          whenSetWith(flag("outerConstness"), "outerStorage"), word("outerStorage", "None", {"Reference", "Value"}),
          word("shape", "None", {"NullTerminated", "Array", "Undefined"}),
          word("storage", "None", {"Value", "Pointer", "Vector", "SharedPtr", "Array", "CFunctionPtr"}),
          texts("validTypes")}},
        {"kxAnnotation.FixedDimension", {integer("value")}},
        {"kxAnnotation.VariableDimension",
         {integer("cppPosition"), word("dimKind", "None", {"DataMember"}), text("lengthVariableName"),
          text("kxType"), text("storage")}},
        {"kxAnnotation.OpaqueTypeFunctionInfo", {}},
        {"kxAnnotation.FunctionTemplateInstantiation",
         {text("cppUniqueFcnName"), flag("isOverloadPossible"), text("templateUniqueName")}},
        {"kxAnnotation.FunctionTypeAnnotation",
         {text("cppName"), text("cppSignature"), text("cppSignatureFcnType"), text("cppWrapperName"),
          text("description"), ref("fcnType", {kFunctionType}), flag("isTypedefAvailable"), text("name"), status}},
        {"kxAnnotation.FundamentalArray", {text("cppElemType"), text("nuElemType"), text("name")}},
        {"kxAnnotation.AbsolutePathBuildInfo",
         {always(text("additionalCompilerFlags")), always(text("additionalLinkerFlags")), texts("classArrays"),
          refs("functionTypes", {"kxAnnotation.FunctionTypeAnnotation"}),
          refs("fundamentalArrays", {"kxAnnotation.FundamentalArray"}), texts("headers"), texts("includePaths"),
          texts("libraries"), text("location"), flag("verbose"),
          owns("libData", {"kxAnnotation.LibraryAnnotation"})}},
        {"kxAnnotation.LibraryAnnotation", {text("architecture"), text("quilixVersion"), text("packageName")}},
    };
}

}  // namespace

const Schema& modelSchema() {
    // Built at the first call and kept until the program ends, so Type pointers taken from it stay
    // valid through ordinary use. The language makes this initialisation happen once even with
    // several threads. The first call has to come after the names and lists above are initialised,
    // because modelTypes() reads them. If building throws, the next call tries again.
    static const Schema schema(modelTypes());
    return schema;
}

}  // namespace quilix::defdoc
