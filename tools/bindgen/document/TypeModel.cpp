#include "document/ModelBuilder.hpp"

#include <clang/AST/Attr.h>
#include <clang/AST/ExprCXX.h>

#include <cstdio>

namespace bindgen::model {

namespace {

// Dimensions of an array type: its bound, 0 without one, -1 for a bound
// that depends on a template parameter.
std::int64_t arrayBound(const clang::ArrayType* a) {
    if (auto* c = dyn_cast<ConstantArrayType>(a)) return static_cast<std::int64_t>(c->getSize().getZExtValue());
    return isa<IncompleteArrayType>(a) ? 0 : -1;
}

std::string attrName(attr::Kind k) {
    switch (k) {
#define ATTR(X) \
    case attr::X: return #X;
#include <clang/Basic/AttrList.inc>
        default: return "attribute";
    }
}

// Where an instance of a template is declared, as for the instances of
// a class template: the name in the template's own declaration.
SourceLocation templatedLocation(const TemplateDecl* td) {
    return td->getTemplatedDecl() ? td->getTemplatedDecl()->getLocation() : td->getLocation();
}

}  // namespace

// -- builtins -----------------------------------------------------------------

void ModelBuilder::builtins() {
    struct I {
        const char* name;
        const char* kind;
        int bits;
        bool isSigned;
    };
    static const I ints[] = {
        {"char", "Char", 8, true},
        {"signed char", "SignedChar", 8, true},
        {"unsigned char", "UnsignedChar", 8, false},
        {"wchar_t", "Wchar", 32, true},
        {"char16_t", "Char16", 16, false},
        {"char32_t", "Char32", 32, false},
        {"short", "SignedShort", 16, true},
        {"signed short", "SignedShort", 16, true},
        {"unsigned short", "UnsignedShort", 16, false},
        {"int", "SignedInt", 32, true},
        {"signed int", "SignedInt", 32, true},
        {"unsigned int", "UnsignedInt", 32, false},
        {"long", "SignedLong", 64, true},
        {"signed long", "SignedLong", 64, true},
        {"unsigned long", "UnsignedLong", 64, false},
        {"long long", "SignedLongLong", 64, true},
        {"signed long long", "SignedLongLong", 64, true},
        {"unsigned long long", "UnsignedLongLong", 64, false},
        {"__int128", "SignedInt128", 128, true},
        {"unsigned __int128", "UnsignedInt128", 128, false},
    };
    for (const I& i : ints) {
        const Id o = make("tarsk.ast.types.IntegerType");
        if (!i.isSigned) s_.flag(o, "IsSigned", false);
        if (std::string_view(i.kind) != "SignedInt") s_.word(o, "Kind", i.kind);
        s_.integer(o, "NumBits", i.bits);
        s_.text(o, "Name", i.name);
        builtinByName_[i.name] = o;
        fixed_.push_back(o);
    }
    struct F {
        const char* name;
        const char* kind;
        int bits;
    };
    static const F floats[] = {
        {"float", "Single", 32}, {"double", "Double", 64}, {"long double", "LongDouble", 128}, {"__float128", "Float128", 128}};
    for (const F& f : floats) {
        const Id o = make("tarsk.ast.types.FloatType");
        s_.word(o, "Kind", f.kind);
        s_.integer(o, "NumBits", f.bits);
        s_.text(o, "Name", f.name);
        builtinByName_[f.name] = o;
        fixed_.push_back(o);
    }
    const Id b = make("tarsk.ast.types.BooleanType");
    builtinByName_["bool"] = b;
    fixed_.push_back(b);
    const Id v = make("tarsk.ast.types.VoidType");
    s_.text(v, "Name", "void");
    builtinByName_["void"] = v;
    fixed_.push_back(v);
    const Id n = make("tarsk.ast.types.NullPtrType");
    s_.text(n, "Name", "nullptr");
    builtinByName_["nullptr"] = n;
    fixed_.push_back(n);
}

Id ModelBuilder::builtin(const BuiltinType* bt) {
    const char* name = nullptr;
    switch (bt->getKind()) {
        case BuiltinType::Char_S:
        case BuiltinType::Char_U: name = "char"; break;
        case BuiltinType::SChar: name = "signed char"; break;
        // char8_t has no kind of its own in the model: its representation, unsigned char.
        case BuiltinType::Char8:
        case BuiltinType::UChar: name = "unsigned char"; break;
        case BuiltinType::WChar_S:
        case BuiltinType::WChar_U: name = "wchar_t"; break;
        case BuiltinType::Char16: name = "char16_t"; break;
        case BuiltinType::Char32: name = "char32_t"; break;
        case BuiltinType::Short: name = "short"; break;
        case BuiltinType::UShort: name = "unsigned short"; break;
        case BuiltinType::Int: name = "int"; break;
        case BuiltinType::UInt: name = "unsigned int"; break;
        case BuiltinType::Long: name = "long"; break;
        case BuiltinType::ULong: name = "unsigned long"; break;
        case BuiltinType::LongLong: name = "long long"; break;
        case BuiltinType::ULongLong: name = "unsigned long long"; break;
        case BuiltinType::Int128: name = "__int128"; break;
        case BuiltinType::UInt128: name = "unsigned __int128"; break;
        case BuiltinType::Float: name = "float"; break;
        case BuiltinType::Double: name = "double"; break;
        case BuiltinType::LongDouble: name = "long double"; break;
        case BuiltinType::Float128: name = "__float128"; break;
        case BuiltinType::Bool: name = "bool"; break;
        case BuiltinType::Void: name = "void"; break;
        case BuiltinType::NullPtr: name = "nullptr"; break;
        default: break;
    }
    if (name) return builtinByName_.at(name);
    // Types of dependent or unresolved expressions, and the few builtin
    // kinds the model has no object for: an unnamed template parameter type.
    ++unmappedBuiltins_;
    return unnamedParam(bt);
}

Id ModelBuilder::unnamedParam(const Type* key) {
    auto it = unnamed_.find(key);
    if (it != unnamed_.end()) return it->second;
    const Id o = make("tarsk.ast.types.TemplateParamType");
    unnamed_.emplace(key, o);
    return o;
}

// -- composite types ----------------------------------------------------------

Id ModelBuilder::composite(std::string_view cls, Id target, int flags, std::int64_t extra) {
    const auto key = std::make_tuple(std::string(cls), target, flags, extra);
    auto it = composites_.find(key);
    if (it != composites_.end()) return it->second;
    const Id o = make(cls);
    composites_.emplace(key, o);
    if (cls == "tarsk.ast.types.QualifiedType") {
        if (flags & 1) s_.flag(o, "IsConst");
        if (flags & 4) s_.flag(o, "IsQualifier");
        if (flags & 2) s_.flag(o, "IsVolatile");
    } else if (cls == "tarsk.ast.types.ArrayType") {
        s_.integer(o, "Dimensions", extra);
    } else if (cls == "tarsk.ast.types.VectorType") {
        s_.integer(o, "Width", extra);
    }
    s_.ref(o, "Type", target);
    return o;
}

// The type of a member, parameter, variable or typedef. An array or
// vector type that the declaration itself spells is an object of its own
// with the declaration's position; every other type is shared. The first
// typedef of a vector type also stands for that vector type where it is
// named without a typedef.
Id ModelBuilder::declaredType(QualType q, SourceLocation at) {
    if (q.isNull() || q.hasLocalQualifiers()) return type(q);
    const Type* t = q.getTypePtr();
    if (auto* a = dyn_cast<clang::ArrayType>(t)) {
        const Id o = make("tarsk.ast.types.ArrayType");
        s_.integer(o, "Dimensions", arrayBound(a));
        s_.ref(o, "Type", type(a->getElementType()));
        defPos(o, "DefPos", at);
        return o;
    }
    if (auto* v = dyn_cast<clang::VectorType>(t)) {
        const Id o = make("tarsk.ast.types.VectorType");
        s_.integer(o, "Width", v->getNumElements());
        s_.ref(o, "Type", type(v->getElementType()));
        defPos(o, "DefPos", at);
        vectorTypedefs_.emplace(t->getCanonicalTypeInternal().getTypePtr(), o);
        return o;
    }
    return type(q);
}

// A function type of its own for each declaration that spells one, with
// the parameters its declaration is described with.
Id ModelBuilder::functionType(const FunctionProtoType* ft, unsigned listed) {
    const Id o = make("tarsk.ast.types.FunctionType");
    if (ft->isVariadic()) s_.flag(o, "IsVariadic");
    for (unsigned i = 0; i < ft->getNumParams() && i < listed; ++i) s_.ref(o, "ParamTypes", type(ft->getParamType(i)));
    s_.ref(o, "RetType", type(ft->getReturnType()));
    return o;
}

Id ModelBuilder::functionTypeOf(const FunctionDecl* fd) {
    if (auto* ft = fd->getType()->getAs<FunctionProtoType>()) return functionType(ft, describedParams(fd));
    const Id o = make("tarsk.ast.types.FunctionType");
    s_.ref(o, "RetType", type(fd->getReturnType()));
    return o;
}

Id ModelBuilder::type(QualType q) {
    if (q.isNull()) return builtinByName_.at("void");
    const Qualifiers quals = q.getLocalQualifiers();
    const Type* t = q.getTypePtr();
    if (quals.hasConst() || quals.hasVolatile() || quals.hasRestrict()) {
        const int flags = (quals.hasConst() ? 1 : 0) | (quals.hasVolatile() ? 2 : 0) | (quals.hasRestrict() ? 4 : 0);
        return composite("tarsk.ast.types.QualifiedType", type(QualType(t, 0)), flags);
    }
    auto it = types_.find(t);
    if (it != types_.end()) return it->second;
    const Id o = typeUncached(t);
    types_.emplace(t, o);
    return o;
}

Id ModelBuilder::typeUncached(const Type* t) {
    if (std::optional<Id> o = compoundType(t)) return *o;
    if (std::optional<Id> o = sugaredType(t)) return *o;
    if (std::optional<Id> o = declaredOrDependentType(t)) return *o;
    if (std::optional<Id> o = typeOperator(t)) return *o;
    ++unmappedTypes_;
    return unnamedParam(t);
}

// Pointers, references, arrays, vectors and function types: shared
// objects over the types they are made of.
std::optional<Id> ModelBuilder::compoundType(const Type* t) {
    switch (t->getTypeClass()) {
        case Type::Pointer: return composite("tarsk.ast.types.PointerType", type(cast<clang::PointerType>(t)->getPointeeType()));
        case Type::BlockPointer: return composite("tarsk.ast.types.PointerType", type(cast<BlockPointerType>(t)->getPointeeType()));
        case Type::LValueReference:
            return composite("tarsk.ast.types.LValueReferenceType",
                             type(cast<LValueReferenceType>(t)->getPointeeTypeAsWritten()));
        case Type::RValueReference:
            return composite("tarsk.ast.types.RValueReferenceType",
                             type(cast<RValueReferenceType>(t)->getPointeeTypeAsWritten()));
        case Type::MemberPointer:
            return composite("tarsk.ast.types.PointerToMemberType", type(cast<MemberPointerType>(t)->getPointeeType()));
        case Type::ConstantArray: {
            auto* a = cast<ConstantArrayType>(t);
            return composite("tarsk.ast.types.ArrayType", type(a->getElementType()), 0,
                             static_cast<std::int64_t>(a->getSize().getZExtValue()));
        }
        case Type::IncompleteArray:
            return composite("tarsk.ast.types.ArrayType", type(cast<ArrayType>(t)->getElementType()), 0, 0);
        case Type::DependentSizedArray:
        case Type::VariableArray:
            return composite("tarsk.ast.types.ArrayType", type(cast<ArrayType>(t)->getElementType()), 0, -1);
        case Type::Vector:
        case Type::ExtVector: {
            auto* v = cast<clang::VectorType>(t);
            if (auto it = vectorTypedefs_.find(t->getCanonicalTypeInternal().getTypePtr()); it != vectorTypedefs_.end())
                return it->second;
            return composite("tarsk.ast.types.VectorType", type(v->getElementType()), 0, v->getNumElements());
        }
        case Type::DependentVector:
            return composite("tarsk.ast.types.VectorType", type(cast<DependentVectorType>(t)->getElementType()), 0, 0);
        case Type::DependentSizedExtVector:
            return composite("tarsk.ast.types.VectorType",
                             type(cast<DependentSizedExtVectorType>(t)->getElementType()), 0, 0);
        case Type::FunctionProto: return functionType(cast<FunctionProtoType>(t));
        case Type::FunctionNoProto: {
            const Id o = make("tarsk.ast.types.FunctionType");
            s_.ref(o, "RetType", type(cast<FunctionType>(t)->getReturnType()));
            return o;
        }
        case Type::Atomic:
            return composite("tarsk.ast.types.QualifiedType", type(cast<AtomicType>(t)->getValueType()), 4);
        default: return std::nullopt;
    }
}

// Sugar the model sees through, except a typedef, which is an object of
// its own: the type it stands for.
std::optional<Id> ModelBuilder::sugaredType(const Type* t) {
    switch (t->getTypeClass()) {
        case Type::Typedef: return typedefObj(cast<TypedefType>(t)->getDecl());
        case Type::Elaborated: return type(cast<ElaboratedType>(t)->getNamedType());
        case Type::Paren: return type(cast<ParenType>(t)->getInnerType());
        case Type::MacroQualified: return type(cast<MacroQualifiedType>(t)->getUnderlyingType());
        case Type::Adjusted:
        case Type::Decayed: return type(cast<AdjustedType>(t)->getOriginalType());
        case Type::Using: return type(cast<UsingType>(t)->getUnderlyingType());
        case Type::SubstTemplateTypeParm: return type(cast<SubstTemplateTypeParmType>(t)->getReplacementType());
        case Type::PackExpansion: return type(cast<PackExpansionType>(t)->getPattern());
        case Type::Auto:
        case Type::DeducedTemplateSpecialization: {
            auto* d = cast<DeducedType>(t);
            if (d->isDeduced()) return type(d->getDeducedType());
            return unnamedParam(t);
        }
        default: return std::nullopt;
    }
}

// Builtin types, classes, enumerations, template instances, template
// parameters and the types named through a dependent qualifier.
std::optional<Id> ModelBuilder::declaredOrDependentType(const Type* t) {
    switch (t->getTypeClass()) {
        case Type::Builtin: return builtin(cast<BuiltinType>(t));
        case Type::Record: return recordObj(cast<RecordType>(t)->getDecl());
        case Type::InjectedClassName: return recordObj(cast<InjectedClassNameType>(t)->getDecl());
        case Type::Enum: return enumObj(cast<clang::EnumType>(t)->getDecl());
        case Type::TemplateSpecialization: return specializationType(cast<TemplateSpecializationType>(t));
        case Type::TemplateTypeParm: {
            auto* p = cast<TemplateTypeParmType>(t);
            if (const TemplateTypeParmDecl* d = p->getDecl()) return paramObj(d);
            return unnamedParam(t);
        }
        case Type::DependentName: {
            auto* dn = cast<DependentNameType>(t);
            const Id parent = proxyOf(dn->getQualifier());
            return memberType(parent, dn->getIdentifier()->getName().str());
        }
        case Type::DependentTemplateSpecialization: {
            auto* dt = cast<DependentTemplateSpecializationType>(t);
            const Id parent = proxyOf(dt->getQualifier());
            const Id o = make("tarsk.ast.types.ClassType");
            s_.flag(o, "IsProxyClass");
            for (const TemplateArgument& a : dt->template_arguments()) templateArg(o, a, nullptr, 0);
            const bool member = parent != kNone && !s_.is(parent, "tarsk.ast.types.TemplateParamType");
            if (member) s_.word(o, "Access", "Public");
            s_.text(o, "Name", dt->getIdentifier()->getName());
            if (member) s_.own(scopeOf(parent), "Symbols", o);
            return o;
        }
        default: return std::nullopt;
    }
}

// Types computed from an expression or another type, and types with
// attributes: an object over the type they give.
std::optional<Id> ModelBuilder::typeOperator(const Type* t) {
    switch (t->getTypeClass()) {
        case Type::Decltype:
        case Type::TypeOfExpr:
        case Type::TypeOf: {
            const Id o = make("tarsk.ast.types.TypeOpType");
            QualType u = t->isDependentType() ? QualType() : t->getLocallyUnqualifiedSingleStepDesugaredType();
            s_.ref(o, "Type", u.isNull() ? unnamedParam(t) : type(u));
            return o;
        }
        case Type::UnaryTransform: {
            auto* u = cast<UnaryTransformType>(t);
            const Id o = make("tarsk.ast.types.TypeOpType");
            s_.word(o, "Kind", "UnderlyingType");
            s_.ref(o, "TypeArg", type(u->getBaseType()));
            s_.ref(o, "Type", u->isSugared() ? type(u->getUnderlyingType()) : unnamedParam(t));
            return o;
        }
        case Type::Attributed: {
            auto* a = cast<AttributedType>(t);
            const Id o = make("tarsk.ast.types.TypeAttrType");
            s_.text(o, "Attributes", attrName(a->getAttrKind()));
            s_.ref(o, "Type", type(a->getModifiedType()));
            return o;
        }
        case Type::Complex: {
            // The model has no complex type: the element type, marked.
            const Id o = make("tarsk.ast.types.TypeAttrType");
            s_.text(o, "Attributes", "_Complex");
            s_.ref(o, "Type", type(cast<ComplexType>(t)->getElementType()));
            return o;
        }
        default: return std::nullopt;
    }
}

// A template instance named by a type: the specialisation's class, an
// alias template instance, or a dependent instance.
Id ModelBuilder::specializationType(const TemplateSpecializationType* t) {
    if (t->isTypeAlias()) {
        const Id o = make("tarsk.ast.types.TypedefType");
        TemplateDecl* td = t->getTemplateName().getAsTemplateDecl();
        if (td) s_.ref(o, "AssocTemplate", templateObj(td));
        s_.flag(o, "IsAlias");
        if (t->isDependentType()) s_.flag(o, "IsDependent");
        s_.flag(o, "IsTemplateAlias");
        for (unsigned i = 0; i < t->getNumArgs(); ++i)
            templateArg(o, t->getArg(i), td ? td->getTemplateParameters() : nullptr, i);
        s_.ref(o, "Type", type(t->getAliasedType()));
        s_.text(o, "Name", td ? td->getName() : "");
        if (td) place(o, td->getDeclContext());
        if (td && td->getDeclContext()->isRecord()) access(o, classAccess(td));
        if (td) defPos(o, "DefPos", templatedLocation(td));
        return o;
    }
    if (!t->isDependentType()) {
        if (CXXRecordDecl* rd = t->getAsCXXRecordDecl()) return recordObj(rd);
        return type(t->desugar());
    }
    const Type* canon = t->getCanonicalTypeInternal().getTypePtr();
    if (auto it = dependent_.find(canon); it != dependent_.end()) return it->second;
    TemplateDecl* td = t->getTemplateName().getAsTemplateDecl();
    bool isStruct = false;
    if (auto* ctd = dyn_cast_or_null<ClassTemplateDecl>(td))
        isStruct = ctd->getTemplatedDecl()->getTagKind() != TTK_Class;
    const Id o = make(isStruct ? "tarsk.ast.types.StructType" : "tarsk.ast.types.ClassType");
    dependent_.emplace(canon, o);
    if (td) s_.ref(o, "AssocTemplate", templateObj(td));
    for (unsigned i = 0; i < t->getNumArgs(); ++i)
        templateArg(o, t->getArg(i), td ? td->getTemplateParameters() : nullptr, i);
    if (td) s_.text(o, "Name", td->getName());
    if (td && !isa<TemplateTemplateParmDecl>(td)) {
        place(o, td->getDeclContext());
        if (td->getDeclContext()->isRecord()) access(o, classAccess(td));
    }
    if (td) defPos(o, "DefPos", templatedLocation(td));
    return o;
}

// The class that stands for a dependent qualifier, in whose scope the
// member types named through it stand.
Id ModelBuilder::proxyOf(const NestedNameSpecifier* q) {
    if (!q) return kNone;
    switch (q->getKind()) {
        case NestedNameSpecifier::TypeSpec:
        case NestedNameSpecifier::TypeSpecWithTemplate: {
            const Type* t = q->getAsType();
            const Id o = type(QualType(t, 0));
            if (s_.is(o, "tarsk.ast.types.ClassType") || s_.is(o, "tarsk.ast.types.StructType")) return o;
            return proxyFor(o);
        }
        case NestedNameSpecifier::Identifier: {
            const Id parent = proxyOf(q->getPrefix());
            const std::string name = q->getAsIdentifier()->getName().str();
            const auto key = std::make_pair(parent, name);
            if (auto it = proxies_.find(key); it != proxies_.end()) return it->second;
            const Id o = make("tarsk.ast.types.ClassType");
            proxies_.emplace(key, o);
            s_.flag(o, "IsProxyClass");
            if (parent != kNone) s_.word(o, "Access", "Public");
            s_.text(o, "Name", name);
            if (parent != kNone) s_.own(scopeOf(parent), "Symbols", o);
            return o;
        }
        default: return kNone;
    }
}

// A proxy class over a type that is not a class: a template parameter
// type (named after it), a typedef or any other dependent type.
Id ModelBuilder::proxyFor(Id of) {
    if (auto it = proxyOfType_.find(of); it != proxyOfType_.end()) return it->second;
    const Id o = make("tarsk.ast.types.ClassType");
    proxyOfType_.emplace(of, o);
    s_.flag(o, "IsProxyClass");
    if (s_.is(of, "tarsk.ast.types.TemplateParamType")) s_.ref(o, "ProxyOfType", of);
    if (auto n = names_.find(of); n != names_.end()) s_.text(o, "Name", n->second);
    return o;
}

// A member type named through a dependent class: a template parameter
// type under the member's name, in the class's scope.
Id ModelBuilder::memberType(Id parent, const std::string& name) {
    const auto key = std::make_pair(parent, name);
    if (auto it = memberTypes_.find(key); it != memberTypes_.end()) return it->second;
    const Id o = make("tarsk.ast.types.TemplateParamType");
    memberTypes_.emplace(key, o);
    if (parent != kNone) s_.word(o, "Access", "Public");
    s_.text(o, "Name", name);
    names_[o] = name;
    if (parent != kNone) s_.own(scopeOf(parent), "Symbols", o);
    return o;
}

// -- constants ----------------------------------------------------------------

Id ModelBuilder::constant(std::string_view cls, const std::string& value, const std::string& name, Id typeId,
                        const std::vector<Id>& parts) {
    std::string key = std::string(cls) + '\x1f' + value + '\x1f' + name + '\x1f' + std::to_string(typeId);
    for (Id p : parts) key += ',' + std::to_string(p);
    if (auto it = constants_.find(key); it != constants_.end()) return it->second;
    const Id o = make(cls);
    constants_.emplace(key, o);
    if (!value.empty()) s_.text(o, "Value", value);
    for (Id p : parts) s_.ref(o, "Value", p);
    if (!name.empty()) s_.text(o, "Name", name);
    s_.ref(o, "Type", typeId);
    s_.own(cu_, "Constants", o);
    return o;
}

Id ModelBuilder::integerConstant(const llvm::APSInt& v, QualType t, const std::string& name) {
    llvm::SmallString<40> text;
    v.toString(text, 10);
    return constant("tarsk.ast.constants.IntegerConstant", std::string(text), name, type(t));
}

Id ModelBuilder::floatConstant(const llvm::APFloat& f, QualType t) {
    llvm::APFloat d = f;
    bool loses = false;
    d.convert(llvm::APFloat::IEEEdouble(), llvm::APFloat::rmNearestTiesToEven, &loses);
    std::vector<char> buf(400);
    std::snprintf(buf.data(), buf.size(), "%f", d.convertToDouble());
    return constant("tarsk.ast.constants.FloatConstant", buf.data(), "", type(t));
}

Id ModelBuilder::paramConstant(const std::string& name, QualType t) {
    return constant("tarsk.ast.constants.TemplateParamConstant", "", name, type(t));
}

// The enumerator of an enumeration type with this value, for its name.
std::string ModelBuilder::enumeratorName(QualType t, const llvm::APSInt& v) {
    if (auto* et = t->getAs<clang::EnumType>())
        for (const EnumConstantDecl* e : et->getDecl()->enumerators())
            if (llvm::APSInt::isSameValue(e->getInitVal(), v)) return e->getName().str();
    return {};
}

Id ModelBuilder::valueConstant(const APValue& v, QualType t) {
    const QualType u = t.getNonReferenceType().getUnqualifiedType();
    switch (v.getKind()) {
        case APValue::Int: return integerConstant(v.getInt(), u, enumeratorName(u, v.getInt()));
        case APValue::Float: return floatConstant(v.getFloat(), u);
        case APValue::LValue:
            if (v.isNullPointer()) return constant("tarsk.ast.constants.IntegerConstant", "0", "", type(u));
            return kNone;
        case APValue::Struct: {
            const RecordDecl* rd = u->getAsRecordDecl();
            if (!rd) return kNone;
            // The aggregate's type is the class itself, not a typedef of it.
            const QualType agg = u.getDesugaredType(ctx_);
            std::vector<Id> parts;
            unsigned i = 0;
            for (const FieldDecl* f : rd->fields()) {
                if (i >= v.getStructNumFields()) break;
                const Id p = valueConstant(v.getStructField(i++), f->getType());
                if (p != kNone) parts.push_back(p);
            }
            return constant("tarsk.ast.constants.AggregateConstant", "", "", type(agg), parts);
        }
        case APValue::Union:
            if (const FieldDecl* f = v.getUnionField()) return valueConstant(v.getUnionValue(), f->getType());
            return kNone;
        case APValue::Array: {
            const ArrayType* at = ctx_.getAsArrayType(u);
            if (!at) return kNone;
            std::vector<Id> parts;
            for (unsigned i = 0; i < v.getArrayInitializedElts(); ++i) {
                const Id p = valueConstant(v.getArrayInitializedElt(i), at->getElementType());
                if (p != kNone) parts.push_back(p);
            }
            return constant("tarsk.ast.constants.AggregateConstant", "", "", type(u.getDesugaredType(ctx_)), parts);
        }
        default: return kNone;
    }
}

// The constant of an initial value or default argument, where it is one.
Id ModelBuilder::exprConstant(const Expr* e, QualType t, bool allowAggregate) {
    if (!e) return kNone;
    if (e->isValueDependent() || e->isTypeDependent()) {
        std::string name;
        if (auto* dr = dyn_cast<DeclRefExpr>(e->IgnoreParenImpCasts()))
            if (auto* nt = dyn_cast<NonTypeTemplateParmDecl>(dr->getDecl())) name = nt->getName().str();
        return paramConstant(name, t.getNonReferenceType().getUnqualifiedType());
    }
    const QualType u = t.getNonReferenceType();
    if (u->isPointerType() || u->isMemberPointerType() || u->isNullPtrType()) {
        if (e->isNullPointerConstant(ctx_, Expr::NPC_ValueDependentIsNotNull))
            return constant("tarsk.ast.constants.IntegerConstant", "0", "", type(u.getUnqualifiedType()));
        return kNone;
    }
    const bool aggregate = u->isRecordType() || u->isArrayType();
    if (!(u->isIntegralOrEnumerationType() || u->isRealFloatingType() || (allowAggregate && aggregate)))
        return kNone;
    if (u->isRecordType() && !e->isCXX11ConstantExpr(ctx_)) return kNone;
    Expr::EvalResult r;
    if (!e->EvaluateAsRValue(r, ctx_) || r.HasSideEffects) return kNone;
    return valueConstant(r.Val, t);
}

// -- template arguments -------------------------------------------------------

void ModelBuilder::templateArg(Id owner, const TemplateArgument& a, const TemplateParameterList* params, unsigned i) {
    const NamedDecl* param = params && i < params->size() ? params->getParam(i) : nullptr;
    if (params && params->size() && i >= params->size() && params->getParam(params->size() - 1)->isParameterPack())
        param = params->getParam(params->size() - 1);
    auto arg = [&](const char* kind) {
        const Id o = make("tarsk.ast.TemplateArg");
        s_.word(o, "Kind", kind);
        s_.own(owner, "TemplateArgs", o);
        return o;
    };
    switch (a.getKind()) {
        case TemplateArgument::Null: return;
        case TemplateArgument::Type: s_.ref(arg("Type"), "Type", type(a.getAsType())); return;
        case TemplateArgument::Integral: {
            QualType t = a.getIntegralType();
            if (auto* nt = dyn_cast_or_null<NonTypeTemplateParmDecl>(param); nt && !nt->getType()->isDependentType())
                t = nt->getType();
            s_.ref(arg("NonType"), "Val", integerConstant(a.getAsIntegral(), t.getUnqualifiedType()));
            return;
        }
        case TemplateArgument::Expression: {
            const Id o = arg("NonType");
            const Expr* e = a.getAsExpr();
            QualType t = e->getType();
            if (auto* nt = dyn_cast_or_null<NonTypeTemplateParmDecl>(param); nt && !nt->getType()->isDependentType())
                t = nt->getType();
            if (e->isValueDependent()) {
                s_.ref(o, "Val", exprConstant(e, t));
            } else if (e->getType()->isIntegralOrEnumerationType()) {
                Expr::EvalResult r;
                if (e->EvaluateAsInt(r, ctx_)) s_.ref(o, "Val", integerConstant(r.Val.getInt(), t.getUnqualifiedType()));
            }
            return;
        }
        case TemplateArgument::Declaration:
        case TemplateArgument::NullPtr: arg("NonType"); return;
        case TemplateArgument::Template:
        case TemplateArgument::TemplateExpansion:
            s_.text(arg("TemplateTemplate"), "Name", "templateTemplateParam");
            return;
        case TemplateArgument::Pack:
            s_.text(arg("StartOfPackExpansion"), "Name", "packExpPlaceholder");
            for (const TemplateArgument& p : a.pack_elements()) templateArg(owner, p, params, i);
            return;
    }
}

void ModelBuilder::templateArgs(Id owner, llvm::ArrayRef<TemplateArgument> args, const TemplateParameterList* params) {
    for (unsigned i = 0; i < args.size(); ++i) templateArg(owner, args[i], params, i);
}

// A pattern's arguments: the template's own parameters.
void ModelBuilder::ownParameters(Id owner, const TemplateParameterList* params) {
    if (!params) return;
    for (const NamedDecl* p : *params) {
        auto arg = [&](const char* kind) {
            const Id o = make("tarsk.ast.TemplateArg");
            s_.word(o, "Kind", kind);
            s_.own(owner, "TemplateArgs", o);
            return o;
        };
        if (p->isParameterPack()) s_.text(arg("StartOfPackExpansion"), "Name", "packExpPlaceholder");
        if (auto* tp = dyn_cast<TemplateTypeParmDecl>(p))
            s_.ref(arg("Type"), "Type", paramObj(tp));
        else if (auto* nt = dyn_cast<NonTypeTemplateParmDecl>(p))
            s_.ref(arg("NonType"), "Val", paramConstant(nt->getName().str(), nt->getType()));
        else
            s_.text(arg("TemplateTemplate"), "Name", "templateTemplateParam");
    }
}

Id ModelBuilder::paramObj(const TemplateTypeParmDecl* d) {
    if (auto it = declObj_.find(d); it != declObj_.end()) return it->second;
    const Id o = make("tarsk.ast.types.TemplateParamType");
    declObj_.emplace(d, o);
    if (d->isParameterPack()) s_.flag(o, "isPack");
    if (!d->getName().empty()) {
        s_.text(o, "Name", d->getName());
        names_[o] = d->getName().str();
    }
    defPos(o, "DefPos", d->getLocation());
    return o;
}

}  // namespace bindgen::model
