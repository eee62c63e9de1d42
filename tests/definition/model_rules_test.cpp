// Rules of the declaration and type model held over the whole document the
// build produced: each test counts the objects that break its rule, which
// must be none, and names the few the README lists as what this build cannot
// write otherwise; with the model's worked examples of these rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "definition/built_document.hpp"
#include "definition/document_objects.hpp"
#include "defdoc/model.hpp"

namespace {
namespace QX_UNIT {

using namespace definition_test;

// The objects that break a rule, by name; the first few are shown.
struct Breaks {
    std::vector<std::string> names;
    void add(const std::string& name) { names.push_back(name); }
    std::size_t size() const { return names.size(); }
    std::multiset<std::string> set() const { return {names.begin(), names.end()}; }
};
std::ostream& operator<<(std::ostream& out, const Breaks& b) {
    for (std::size_t i = 0; i < b.names.size() && i < 12; ++i) out << "\n  " << b.names[i];
    if (b.names.size() > 12) out << "\n  ... " << b.names.size() - 12 << " more";
    return out;
}

bool isClass(const Object* o) { return is(o, "tarsk.ast.types.ClassType") || is(o, "tarsk.ast.types.StructType"); }
bool isRecord(const Object* o) { return isClass(o) || is(o, "tarsk.ast.types.UnionType"); }

// A comment without its markers ("//!<", "/**", "*/"): empty when the
// comment says nothing.
std::string commentWords(const std::string& comment) {
    std::string out;
    for (char c : comment)
        if (c != '/' && c != '*' && c != '!' && c != '<' && c != ' ' && c != '\n' && c != '\t') out += c;
    return out;
}

class ModelRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        indexObjects(builtDocument(), all_, owner_);
        for (const Object* o : all_)
            if (is(o, "tarsk.ast.Template"))
                if (const Object* p = one(*o, "ProtoTypeInstantiation")) patternOf_[p].push_back(o);
    }
    static void TearDownTestSuite() {
        all_.clear();
        owner_.clear();
        patternOf_.clear();
    }
    // "std::chrono::duration", from the names of what owns the object.
    static std::string qualified(const Object& o) {
        std::string out;
        for (const Object* at = &o; at; at = owner_.at(at)) {
            const std::string n = is(at, "tarsk.ast.Scope") ? "" : text(*at, "Name");
            if (!n.empty()) out = out.empty() ? n : n + "::" + out;
        }
        return out;
    }
    // The class whose scope holds an object, if any.
    static const Object* enclosingClass(const Object& o) {
        const Object* scope = owner_.at(&o);
        if (!is(scope, "tarsk.ast.Scope")) return nullptr;
        const Object* by = owner_.at(scope);
        return isClass(by) ? by : nullptr;
    }
    static std::vector<const Object*> ofType(const std::string& type) {
        std::vector<const Object*> out;
        for (const Object* o : all_)
            if (is(o, type)) out.push_back(o);
        return out;
    }
    static const Object* symbol(const Object& in, const std::string& name, const std::string& type) {
        const Object* at = is(&in, "tarsk.ast.Namespace") || is(&in, "tarsk.ast.Scope") ? &in : one(in, "Scope");
        if (!at) return nullptr;
        for (const Item& i : items(*at, "Symbols"))
            if (text(*i.object, "Name") == name && is(i.object, type)) return i.object;
        return nullptr;
    }
    static const Object* namespaceAt(const std::vector<std::string>& path) {
        const Object* at = nullptr;
        for (const Object* r : builtDocument().roots)
            if (is(r, "tarsk.ast.Project")) at = one(*r, "Compilations");
        for (const std::string& name : path) {
            const Object* next = nullptr;
            for (const Item& i : items(*at, "Namespaces"))
                if (text(*i.object, "Name") == name) next = i.object;
            if (!(at = next)) return nullptr;
        }
        return at;
    }

    static std::vector<const Object*> all_;
    static std::map<const Object*, const Object*> owner_;
    // The templates that name each pattern.
    static std::map<const Object*, std::vector<const Object*>> patternOf_;
};
std::vector<const Object*> ModelRules::all_;
std::map<const Object*, const Object*> ModelRules::owner_;
std::map<const Object*, std::vector<const Object*>> ModelRules::patternOf_;

// Each kind of template names the pattern its kind gives it, which names it
// back: a member function template (a method of a class template, taken as
// a template of its own) a method, a member class template a nested class, a
// function template a function or method. Only these templates hold their
// parameters in a scope of their own, a template template parameter
// always. What breaks the rule is the two member function templates of a
// union, whose methods the model does not list.
TEST_F(ModelRules, TemplatesNameThePatternTheirKindGivesThem) {
    Breaks breaks;
    std::map<std::string, std::size_t> kinds;
    for (const Object* t : ofType("tarsk.ast.Template")) {
        const std::string kind = text(*t, "Kind");
        const Object* pattern = one(*t, "ProtoTypeInstantiation");
        ++kinds[kind];
        bool ok = true;
        if (kind == "MemberFunction") {
            ok = is(pattern, "tarsk.ast.types.Method") && !one(*t, "Scope");
        } else if (kind == "MemberClass") {
            ok = isRecord(pattern) && !one(*t, "Scope");
        } else if (kind == "Function") {
            ok = (is(pattern, "tarsk.ast.Function") || is(pattern, "tarsk.ast.types.Method")) && one(*t, "Scope");
        } else if (kind == "TemplateTemplateParam") {
            ok = !pattern && one(*t, "Scope");
        } else if (kind == "Class" && pattern) {
            ok = (isClass(pattern) || is(pattern, "tarsk.ast.types.TypedefType")) && one(*t, "Scope");
        }
        // An alias template's pattern is no instance and names no template.
        if (ok && pattern && !is(pattern, "tarsk.ast.types.TypedefType")) ok = one(*pattern, "AssocTemplate") == t;
        if (!ok) breaks.add(kind + " " + qualified(*t));
    }
    EXPECT_EQ(breaks.set(), (std::multiset<std::string>{"Function std::_M_access", "Function std::_M_access"})) << breaks;
    EXPECT_GT(kinds["MemberFunction"], 2000u);
    EXPECT_GT(kinds["MemberClass"], 10u);
    EXPECT_GT(kinds["TemplateTemplateParam"], 10u);
}

// A pattern flag stands on exactly the declarations that a template names
// as its pattern: IsPrototypeInstantiation on a typedef, IsTemplatePrototype
// on the others. So the methods flagged are the patterns of the member
// function templates and of the function templates declared in classes.
TEST_F(ModelRules, PatternFlagsStandExactlyOnPatterns) {
    Breaks stray, missing;
    std::size_t flaggedMethods = 0, methodPatterns = 0;
    for (const Object* o : all_) {
        const bool typedefType = is(o, "tarsk.ast.types.TypedefType");
        const bool flagged = text(*o, "IsTemplatePrototype") == "true" || text(*o, "IsPrototypeInstantiation") == "true";
        const bool right = text(*o, typedefType ? "IsPrototypeInstantiation" : "IsTemplatePrototype") == "true";
        const bool pattern = patternOf_.count(o) > 0;
        if (flagged && !pattern) stray.add(o->type->name + " " + qualified(*o));
        if (pattern && !right) missing.add(o->type->name + " " + qualified(*o));
        if (is(o, "tarsk.ast.types.Method")) {
            flaggedMethods += flagged;
            methodPatterns += pattern;
        }
    }
    EXPECT_EQ(stray.size(), 0u) << stray;
    EXPECT_EQ(missing.size(), 0u) << missing;
    EXPECT_EQ(flaggedMethods, methodPatterns);
    EXPECT_GT(methodPatterns, 2000u);
    for (const auto& [pattern, templates] : patternOf_) EXPECT_EQ(templates.size(), 1u) << qualified(*pattern);
}

// Every named type that a class scope holds (class, struct, union,
// enumeration, typedef, template parameter) writes its access; a type
// elsewhere writes none, but the struct declared in the unnamed union of
// the system's atomic wide counter: a union has no scope, so what it
// declares stands in the compilation unit.
TEST_F(ModelRules, TypesInAClassScopeWriteTheirAccess) {
    Breaks without, outside;
    std::size_t inClasses = 0;
    for (const Object* o : all_) {
        if (!(isRecord(o) || is(o, "tarsk.ast.types.EnumType") || is(o, "tarsk.ast.types.TypedefType") ||
              is(o, "tarsk.ast.types.TemplateParamType")))
            continue;
        const bool access = !text(*o, "Access").empty();
        if (enclosingClass(*o)) {
            ++inClasses;
            if (!access) without.add(o->type->name + " " + qualified(*o));
        } else if (access) {
            outside.add(qualified(*o).empty() ? "an unnamed " + o->type->name : qualified(*o));
        }
    }
    EXPECT_EQ(without.size(), 0u) << without;
    EXPECT_EQ(outside.set(), (std::multiset<std::string>{"an unnamed tarsk.ast.types.StructType"})) << outside;
    EXPECT_GT(inClasses, 10000u);
}

// An enumeration's underlying type is "signed int" wherever its values fit
// in an int and no other base is written, whichever type the compiler chose
// (no "unsigned int" over values that fit), and the enumeration annotation
// writes the type its enumeration type names. A written base is kept:
// std::ranges::subrange_kind's is bool.
TEST_F(ModelRules, EnumerationsWithoutABaseAreSignedIntWhereTheirValuesFit) {
    Breaks unsignedFitting, notInteger, annotations;
    std::size_t signedInt = 0;
    for (const Object* e : ofType("tarsk.ast.types.EnumType")) {
        const Object* storage = one(*e, "StorageType");
        if (!storage) {
            notInteger.add(qualified(*e));
            continue;
        }
        const std::string name = text(*storage, "Name");
        signedInt += name == "signed int";
        if (!is(storage, "tarsk.ast.types.IntegerType") && !is(storage, "tarsk.ast.types.TypedefType"))
            notInteger.add(qualified(*e) + " " + storage->type->name);
        bool fits = true;
        for (const std::string& v : texts(*e, "Values")) {
            try {
                const long long x = std::stoll(v);
                fits = fits && x >= INT32_MIN && x <= INT32_MAX;
            } catch (const std::exception&) {
                fits = false;  // beyond long long
            }
        }
        if (fits && name == "unsigned int") unsignedFitting.add(qualified(*e));
        for (const Item& a : items(*e, "Annotations"))
            if (!text(*a.object, "cppType").empty() && text(*a.object, "cppType") != "[" + name + "]")
                annotations.add(qualified(*e) + " " + text(*a.object, "cppType") + " over " + name);
    }
    EXPECT_EQ(unsignedFitting.size(), 0u) << unsignedFitting;
    EXPECT_EQ(annotations.size(), 0u) << annotations;
    EXPECT_EQ(notInteger.set(), (std::multiset<std::string>{"std::ranges::subrange_kind tarsk.ast.types.BooleanType"}))
        << notInteger;
    EXPECT_GT(signedInt, 300u);
}

// The model's example: cv::AccessFlag, with values far above its enumerators'
// count, is a signed int.
TEST_F(ModelRules, AccessFlagIsTheWorkedExample) {
    const Object* cv = namespaceAt({"cv"});
    ASSERT_TRUE(cv);
    const Object* e = symbol(*cv, "AccessFlag", "tarsk.ast.types.EnumType");
    ASSERT_TRUE(e);
    EXPECT_FALSE(text(*e, "Comments").empty());
    ASSERT_TRUE(one(*e, "StorageType"));
    EXPECT_TRUE(is(one(*e, "StorageType"), "tarsk.ast.types.IntegerType"));
    EXPECT_EQ(text(*one(*e, "StorageType"), "Name"), "signed int");
    EXPECT_EQ(texts(*e, "Strings"),
              (std::vector<std::string>{"ACCESS_READ", "ACCESS_WRITE", "ACCESS_RW", "ACCESS_MASK", "ACCESS_FAST"}));
    EXPECT_EQ(texts(*e, "Values"), (std::vector<std::string>{"16777216", "33554432", "50331648", "50331648", "67108864"}));
    EXPECT_EQ(text(*e, "NumBits"), "32");
    EXPECT_TRUE(text(*e, "Access").empty());
    const Object* a = one(*e, "Annotations");
    ASSERT_TRUE(is(a, "kxAnnotation.EnumAnnotation"));
    EXPECT_EQ(text(*a, "cppType"), "[signed int]");
    EXPECT_EQ(text(*a, "kxUnderlyingType"), "int32");
    EXPECT_TRUE(inInterface(*a));
    EXPECT_TRUE(one(*e, "DefPos"));
}

// The model's example of member templates: the methods of the class
// template cv::detail::RotationWarperBase, each taken as a template of its
// own that names the pattern's method and stands in the pattern's scope;
// the instances' methods name the same template.
TEST_F(ModelRules, RotationWarperBaseMethodsAreMemberTemplates) {
    const Object* detail = namespaceAt({"cv", "detail"});
    ASSERT_TRUE(detail);
    const Object* tmpl = symbol(*detail, "RotationWarperBase", "tarsk.ast.Template");
    ASSERT_TRUE(tmpl);
    EXPECT_EQ(text(*tmpl, "Kind"), "Class");
    const Object* pattern = one(*tmpl, "ProtoTypeInstantiation");
    ASSERT_TRUE(isClass(pattern));
    EXPECT_EQ(text(*pattern, "IsTemplatePrototype"), "true");
    std::vector<const Object*> instances;
    for (const Item& i : items(*detail, "Symbols"))
        if (isClass(i.object) && one(*i.object, "AssocTemplate") == tmpl && i.object != pattern) instances.push_back(i.object);
    EXPECT_GE(instances.size(), 10u);
    for (const char* name : {"warpPoint", "buildMaps"}) {
        SCOPED_TRACE(name);
        const Object* method = nullptr;
        for (const Item& m : items(*pattern, "Methods"))
            if (text(*m.object, "Name") == name) method = m.object;
        ASSERT_TRUE(method);
        const Object* member = one(*method, "AssocTemplate");
        ASSERT_TRUE(is(member, "tarsk.ast.Template"));
        EXPECT_EQ(text(*member, "Kind"), "MemberFunction");
        EXPECT_EQ(text(*member, "Name"), name);
        EXPECT_EQ(one(*member, "ProtoTypeInstantiation"), method);
        EXPECT_EQ(text(*method, "IsTemplatePrototype"), "true");
        EXPECT_FALSE(one(*member, "Scope"));
        EXPECT_EQ(owner_.at(member), one(*pattern, "Scope"));
        std::size_t naming = 0;
        for (const Object* c : instances)
            for (const Item& m : items(*c, "Methods"))
                if (text(*m.object, "Name") == name) {
                    ++naming;
                    EXPECT_EQ(one(*m.object, "AssocTemplate"), member) << text(*c, "Name");
                    EXPECT_NE(text(*m.object, "IsTemplatePrototype"), "true");
                }
        EXPECT_EQ(naming, instances.size());
    }
}

// A class description carries a brief exactly where the class has a
// documentation comment of its own; cv::Matx_AddOp's comment only opens a
// hidden section ("//! @cond IGNORED") and gives none.
TEST_F(ModelRules, ClassDescriptionsHaveABriefWhereTheClassHasItsOwnComment) {
    Breaks borrowed, unused;
    std::size_t briefs = 0;
    for (const Object* a : ofType("kxAnnotation.ClassAnnotation")) {
        if (text(*a, "description").empty()) continue;
        const Object& cls = *owner_.at(a);
        const bool brief = text(*a, "description").find('\n') != std::string::npos;
        const bool comment = !text(cls, "Comments").empty();
        briefs += brief;
        if (brief && !comment) borrowed.add(qualified(cls));
        if (comment && !brief) unused.add(qualified(cls));
    }
    EXPECT_EQ(borrowed.size(), 0u) << borrowed;
    EXPECT_EQ(unused.set(), (std::multiset<std::string>{"cv::Matx_AddOp"})) << unused;
    EXPECT_GT(briefs, 150u);
}

// The enumerator descriptions of an enumeration annotation: present exactly
// where the enumeration's enumerators carry comments, one per enumerator,
// and empty exactly where its comment says nothing (a formula counts).
TEST_F(ModelRules, EnumeratorDescriptionsFollowTheirComments) {
    Breaks breaks;
    std::size_t described = 0;
    for (const Object* a : ofType("kxAnnotation.EnumAnnotation")) {
        if (text(*a, "cppType").empty()) continue;
        const Object& e = *owner_.at(a);
        const auto comments = texts(e, "EnumeratorComments"), descriptions = texts(*a, "enumerantDescriptions");
        if (comments.empty() != descriptions.empty() || (!comments.empty() && comments.size() != descriptions.size())) {
            breaks.add(qualified(e) + ": " + std::to_string(comments.size()) + " comments, " +
                       std::to_string(descriptions.size()) + " descriptions");
            continue;
        }
        for (std::size_t i = 0; i < comments.size(); ++i) {
            described += !descriptions[i].empty();
            if (commentWords(comments[i]).empty() != descriptions[i].empty())
                breaks.add(qualified(e) + "::" + texts(e, "Strings").at(i));
        }
    }
    EXPECT_EQ(breaks.size(), 0u) << breaks;
    EXPECT_GT(described, 300u);
}

// The standard library's declarations as the model writes them: a
// variable's linkage and storage only as "Internal" and "Static", together;
// an aggregate constant's type a struct, class or array; a function of
// internal linkage inline (but two instances whose internal linkage comes
// from a lambda argument); every method and template named (but the
// constructors of unnamed classes, a nested unnamed class template and an
// unnamed template template parameter, which have no name to write).
TEST_F(ModelRules, StandardLibraryDeclarationsUseTheModelsWords) {
    Breaks variables, aggregates, notInline, unnamed;
    std::size_t internal = 0;
    for (const Object* o : all_) {
        if (is(o, "tarsk.ast.Variable")) {
            const std::string linkage = text(*o, "Linkage"), storage = text(*o, "StorageClass");
            internal += linkage == "Internal";
            if ((linkage != "" && linkage != "Internal") || (storage != "" && storage != "Static") ||
                (linkage == "Internal") != (storage == "Static"))
                variables.add(qualified(*o) + " " + linkage + "/" + storage);
        } else if (is(o, "tarsk.ast.constants.AggregateConstant")) {
            const Object* type = one(*o, "Type");
            if (!isClass(type) && !is(type, "tarsk.ast.types.ArrayType"))
                aggregates.add(type ? type->type->name + " " + text(*type, "Name") : "no type");
        } else if (is(o, "tarsk.ast.Function")) {
            if (text(*o, "Linkage") == "Internal" && text(*o, "IsInline") != "true") notInline.add(qualified(*o));
        }
        if ((is(o, "tarsk.ast.types.Method") || is(o, "tarsk.ast.Template") || is(o, "tarsk.ast.Function")) &&
            text(*o, "Name").empty()) {
            const Object* cls = owner_.at(o);
            const std::string kind = is(o, "tarsk.ast.types.Method") ? text(*o, "SpecialKind") : text(*o, "Kind");
            const bool ofUnnamed = is(o, "tarsk.ast.types.Method") && text(*cls, "Name").empty() &&
                                   (kind == "Constructor" || kind == "CopyConstructor");
            if (!ofUnnamed) unnamed.add(o->type->name + " " + kind + " in " + qualified(*o));
        }
    }
    EXPECT_EQ(variables.size(), 0u) << variables;
    EXPECT_GT(internal, 0u);
    EXPECT_EQ(aggregates.size(), 0u) << aggregates;
    EXPECT_EQ(notInline.set(), (std::multiset<std::string>{"std::__detail::__atomic_spin", "std::__atomic_wait_address_v"}))
        << notInline;
    EXPECT_EQ(unnamed.set(), (std::multiset<std::string>{"tarsk.ast.Template MemberClass in std::aligned_storage",
                                                         "tarsk.ast.Template TemplateTemplateParam in "}))
        << unnamed;
}

// A key stands on one annotation in the interface; every other annotation
// that names it is Unsupported: the const and non-const overloads of the
// stitcher's two accessors, and push_back of a matrix, whose template
// instance for cv::Mat prints the key of the ordinary overload.
TEST_F(ModelRules, AKeyStandsOnOneAnnotationInTheInterface) {
    std::map<std::string, std::vector<const Object*>> byKey;
    for (const Object* a : ofType("kxAnnotation.FunctionAnnotation"))
        if (!text(*a, "ptKey").empty()) byKey[text(*a, "ptKey")].push_back(a);
    Breaks breaks;
    std::set<std::string> repeated;
    for (const auto& [key, annotations] : byKey) {
        std::size_t in = 0;
        for (const Object* a : annotations) in += inInterface(*a);
        if (in == 0) continue;
        if (annotations.size() > 1) repeated.insert(key);
        for (const Object* a : annotations)
            if (!inInterface(*a) && text(*one(*a, "integrationStatus"), "definitionStatus") != "Unsupported")
                breaks.add(key);
        if (in != 1) breaks.add(key + " in the interface " + std::to_string(in) + " times");
    }
    EXPECT_EQ(breaks.size(), 0u) << breaks;
    EXPECT_EQ(repeated, (std::set<std::string>{"MF/cv::Mat/push_back@[cv::Mat]ConstRef#[void]",
                                               "MF/cv::Stitcher/featuresFinder#[cv::Ptr<cv::Feature2D>]",
                                               "MF/cv::Stitcher/featuresMatcher#[cv::Ptr<cv::detail::FeaturesMatcher>]"}));
}

}  // namespace QX_UNIT
}  // namespace
