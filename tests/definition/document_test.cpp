// The definition document the build produced: read back and written again
// byte for byte, its lexical and model invariants over the whole document,
// and the worked examples of the declaration, type and constant model.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "common/keytable.hpp"
#include "defdoc/model.hpp"
#include "definition/built_document.hpp"
#include "definition/document_objects.hpp"

namespace {
namespace QX_UNIT {

using namespace quilix::defdoc;

using namespace definition_test;

// Compares what is written with a file, byte by byte, as it is written.
class CompareBuf : public std::streambuf {
public:
    explicit CompareBuf(const std::string& path) : in_(path, std::ios::binary) {}
    bool same() {
        char c;
        return same_ && in_ && !in_.get(c);
    }
    std::uint64_t offset() const { return offset_; }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        buf_.resize(static_cast<std::size_t>(n));
        in_.read(buf_.data(), n);
        if (same_ && (in_.gcount() != n || std::memcmp(buf_.data(), s, static_cast<std::size_t>(n)) != 0)) {
            same_ = false;
            firstDifference_ = offset_;
        }
        offset_ += static_cast<std::uint64_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return c;
        const char ch = static_cast<char>(c);
        xsputn(&ch, 1);
        return c;
    }

private:
    std::ifstream in_;
    std::vector<char> buf_;
    bool same_ = true;
    std::uint64_t offset_ = 0, firstDifference_ = 0;
};

class DefinitionDocument : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        doc_ = &definition_test::builtDocument();
        // Every object, in document order, with its owner.
        indexObjects(*doc_, all_, owner_);
        for (const Object* r : doc_->roots)
            if (is(r, "tarsk.ast.Project")) project_ = r;
        unit_ = one(*project_, "Compilations");
    }
    static void TearDownTestSuite() {
        all_.clear();
        owner_.clear();
    }

    // A namespace by its path from the compilation unit ("cv", "ml").
    static const Object* ns(std::initializer_list<const char*> path) {
        const Object* at = unit_;
        for (const char* name : path) {
            const Object* next = nullptr;
            for (const Item& i : items(*at, "Namespaces"))
                if (text(*i.object, "Name") == name) next = i.object;
            if (!next) return nullptr;
            at = next;
        }
        return at;
    }
    // The symbols of a namespace or scope with this name and type.
    static std::vector<const Object*> symbols(const Object* in, const std::string& name, const std::string& type) {
        std::vector<const Object*> out;
        for (const Item& i : items(*in, "Symbols"))
            if (text(*i.object, "Name") == name && is(i.object, type)) out.push_back(i.object);
        return out;
    }
    static std::vector<const Object*> all(const char* p, const Object& o) {
        std::vector<const Object*> out;
        for (const Item& i : items(o, p)) out.push_back(i.object);
        return out;
    }
    static const Object* methodNamed(const Object& cls, const std::string& name) {
        for (const Item& i : items(cls, "Methods"))
            if (text(*i.object, "Name") == name) return i.object;
        return nullptr;
    }
    // A class template instance of a namespace by its template name and the
    // written form of each argument ("double", "1").
    static const Object* instance(const Object* in, const std::string& name, const std::vector<std::string>& args) {
        for (const Object* c : symbols(in, name, "tarsk.ast.types.ClassType")) {
            const auto& ta = items(*c, "TemplateArgs");
            if (ta.size() != args.size() || is(c, "x")) continue;
            bool match = true;
            for (std::size_t k = 0; k < args.size() && match; ++k) {
                const Object& a = *ta[k].object;
                if (const Object* t = one(a, "Type")) match = text(*t, "Name") == args[k];
                else if (const Object* v = one(a, "Val")) match = text(*v, "Value") == args[k];
                else match = false;
            }
            if (match && !items(*c, "Methods").empty()) return c;
        }
        return nullptr;
    }

    static const Document* doc_;
    static std::vector<const Object*> all_;
    static std::map<const Object*, const Object*> owner_;
    static const Object* project_;
    static const Object* unit_;
};
const Document* DefinitionDocument::doc_ = nullptr;
std::vector<const Object*> DefinitionDocument::all_;
std::map<const Object*, const Object*> DefinitionDocument::owner_;
const Object* DefinitionDocument::project_ = nullptr;
const Object* DefinitionDocument::unit_ = nullptr;

TEST_F(DefinitionDocument, ReadsBackAndRewritesByteForByte) {
    CompareBuf cmp(QX_DOCUMENT_PATH);
    std::ostream out(&cmp);
    writeDocument(out, *doc_);
    EXPECT_TRUE(cmp.same()) << "rewritten document differs from the built one";
}

TEST_F(DefinitionDocument, FrameAndLinesHaveTheWrittenForm) {
    std::ifstream in(QX_DOCUMENT_PATH, std::ios::binary);
    std::string line, last;
    std::getline(in, line);
    EXPECT_EQ(line, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    std::getline(in, line);
    EXPECT_EQ(line.rfind("<KV0 version=\"1.1\" packageUris=\"", 0), 0u);
    std::size_t lines = 2, endsInBlank = 0, carriageReturns = 0;
    while (std::getline(in, line)) {
        ++lines;
        if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) ++endsInBlank;
        if (line.find('\r') != std::string::npos) ++carriageReturns;
        last = line;
    }
    EXPECT_EQ(last, "</KV0>");
    EXPECT_EQ(endsInBlank, 0u);
    EXPECT_EQ(carriageReturns, 0u);
    // The reader has checked the rest: indentation by depth, identifiers
    // defined once, references naming their objects' types.
    EXPECT_GT(lines, 1000000u);
}

TEST_F(DefinitionDocument, ProjectUnitAndFiles) {
    EXPECT_EQ(text(*project_, "LongDoubleNumBits"), "128");
    EXPECT_EQ(text(*project_, "LongNumBits"), "64");
    EXPECT_EQ(text(*project_, "PointerNumBits"), "64");
    EXPECT_EQ(text(*project_, "PtrDiffTypeKind"), "SignedLong");
    EXPECT_EQ(text(*project_, "SizeTypeKind"), "UnsignedLong");
    EXPECT_EQ(text(*project_, "WcharTypeKind"), "SignedInt");
    ASSERT_EQ(items(*project_, "Compilations").size(), 1u);
    EXPECT_EQ(text(*unit_, "Language"), "CXX");
    const Object* global = one(*project_, "GlobalScope");
    ASSERT_TRUE(global);
    for (const auto& v : global->values) EXPECT_TRUE(v.empty());

    std::set<const Object*> topLevel, files;
    for (const Item& f : items(*project_, "Files")) {
        const Object& file = *f.object;
        files.insert(&file);
        const std::string path = text(file, "Path"), written = text(file, "WrittenName");
        EXPECT_EQ(text(file, "IsIncludedFromSystemIncludeDir") == "true", !path.empty() && path[0] == '/') << path;
        ASSERT_GE(path.size(), written.size()) << path;
        EXPECT_EQ(path.compare(path.size() - written.size(), written.size(), written), 0) << path << " " << written;
        std::set<const Object*> included;
        for (const Item& i : items(file, "IncludedFiles")) EXPECT_TRUE(included.insert(i.object).second) << path;
        if (text(file, "IsTopLevelFile") == "true") topLevel.insert(&file);
    }
    std::set<const Object*> unitFiles;
    for (const Item& f : items(*unit_, "Files")) unitFiles.insert(f.object);
    EXPECT_EQ(unitFiles, topLevel);
    EXPECT_EQ(items(*unit_, "Files").size(), topLevel.size());
    for (const Object* f : topLevel) EXPECT_TRUE(files.count(f));
}

TEST_F(DefinitionDocument, PositionsAreWholeOrEmpty) {
    std::size_t positions = 0, empty = 0;
    for (const Object* o : all_) {
        if (is(o, "tarsk.ast.source.SourcePosition")) {
            ++positions;
            const int n = !items(*o, "Line").empty() + !items(*o, "Col").empty() + !items(*o, "File").empty();
            EXPECT_TRUE(n == 0 || n == 3);
            empty += n == 0;
            if (n == 3) {
                EXPECT_GE(std::stoll(text(*o, "Line")), 1);
                EXPECT_GE(std::stoll(text(*o, "Col")), 1);
            }
        } else if (is(o, "tarsk.ast.source.SourceRange")) {
            EXPECT_TRUE(one(*o, "Start") && one(*o, "End"));
        }
    }
    EXPECT_GT(positions, empty);
}

TEST_F(DefinitionDocument, BuiltinTypesAndConstants) {
    std::vector<std::string> ints, floats;
    int booleans = 0, voids = 0, nulls = 0;
    std::set<std::string> constants;
    for (const Item& i : items(*unit_, "Symbols")) {
        const Object& o = *i.object;
        if (is(&o, "tarsk.ast.types.IntegerType"))
            ints.push_back(text(o, "Name") + "/" + text(o, "Kind") + "/" + text(o, "NumBits") + "/" + text(o, "IsSigned"));
        if (is(&o, "tarsk.ast.types.FloatType"))
            floats.push_back(text(o, "Name") + "/" + text(o, "Kind") + "/" + text(o, "NumBits"));
        if (is(&o, "tarsk.ast.types.BooleanType")) {
            ++booleans;
            for (const auto& v : o.values) EXPECT_TRUE(v.empty());
        }
        voids += is(&o, "tarsk.ast.types.VoidType") && text(o, "Name") == "void";
        nulls += is(&o, "tarsk.ast.types.NullPtrType") && text(o, "Name") == "nullptr";
    }
    EXPECT_EQ(ints, (std::vector<std::string>{
                        "char/Char/8/", "signed char/SignedChar/8/", "unsigned char/UnsignedChar/8/false",
                        "wchar_t/Wchar/32/", "char16_t/Char16/16/false", "char32_t/Char32/32/false",
                        "short/SignedShort/16/", "signed short/SignedShort/16/", "unsigned short/UnsignedShort/16/false",
                        "int//32/", "signed int//32/", "unsigned int/UnsignedInt/32/false", "long/SignedLong/64/",
                        "signed long/SignedLong/64/", "unsigned long/UnsignedLong/64/false",
                        "long long/SignedLongLong/64/", "signed long long/SignedLongLong/64/",
                        "unsigned long long/UnsignedLongLong/64/false", "__int128/SignedInt128/128/",
                        "unsigned __int128/UnsignedInt128/128/false"}));
    EXPECT_EQ(floats, (std::vector<std::string>{"float/Single/32", "double/Double/64", "long double/LongDouble/128",
                                                "__float128/Float128/128"}));
    EXPECT_EQ(booleans, 1);
    EXPECT_EQ(voids, 1);
    EXPECT_EQ(nulls, 1);
    // One constant object per distinct content.
    for (const Item& i : items(*unit_, "Constants")) {
        const Object& c = *i.object;
        std::string key = c.type->name + "|" + text(c, "Name") + "|" + one(c, "Type")->id.str();
        for (const Item& v : items(c, "Value")) key += "|" + (v.object ? v.object->id.str() : v.text);
        EXPECT_TRUE(constants.insert(key).second) << key;
    }
    EXPECT_GT(constants.size(), 100u);
}

// Whether two positions name the same place.
bool samePlace(const Object* a, const Object* b) {
    return a && b && text(*a, "Line") == text(*b, "Line") && text(*a, "Col") == text(*b, "Col") &&
           one(*a, "File") == one(*b, "File");
}

TEST_F(DefinitionDocument, ModelInvariants) {
    std::size_t functions = 0, classesWithMethods = 0, annotatedClasses = 0, bases = 0;
    std::size_t arrays = 0, placedArrays = 0, vectors = 0, spelledAtDeclaration = 0;
    std::size_t functionTemplates = 0, patterned = 0, aliasInstances = 0;
    std::map<const Object*, int> vectorTypedefs;
    // Per member template: methods (or nested classes) of patterns and of
    // instances that name it.
    std::map<const Object*, std::pair<int, int>> memberFunctions, memberClasses;
    // An array or vector type that a declaration spells stands where the declaration does.
    auto spelled = [&](const Object& decl) {
        const Object* type = one(decl, "Type");
        if (!(is(type, "tarsk.ast.types.ArrayType") || is(type, "tarsk.ast.types.VectorType")) || !one(*type, "DefPos"))
            return;
        if (owner_.at(type) != unit_) return;
        ++spelledAtDeclaration;
        EXPECT_TRUE(samePlace(one(*type, "DefPos"), one(decl, "DefPos"))) << text(decl, "Name");
    };
    for (const Object* o : all_) {
        const std::string& t = o->type->name;
        if (t == "tarsk.ast.types.ArrayType") {
            ++arrays;
            placedArrays += one(*o, "DefPos") != nullptr;
            ASSERT_FALSE(items(*o, "Dimensions").empty());
            EXPECT_GE(std::stoll(text(*o, "Dimensions")), -1);
            EXPECT_TRUE(one(*o, "Type"));
            EXPECT_EQ(owner_.at(o), unit_);
        } else if (t == "tarsk.ast.types.VectorType") {
            ++vectors;
            EXPECT_TRUE(one(*o, "Type"));
            EXPECT_TRUE(one(*o, "DefPos"));
            EXPECT_EQ(owner_.at(o), unit_);
            vectorTypedefs[o];
        } else if (t == "tarsk.ast.types.TypedefType") {
            if (is(one(*o, "Type"), "tarsk.ast.types.VectorType")) ++vectorTypedefs[one(*o, "Type")];
            spelled(*o);
            // An alias template instance stands where its pattern is declared.
            if (const Object* tmpl = one(*o, "AssocTemplate"); tmpl && text(*o, "IsTemplateAlias") == "true") {
                ++aliasInstances;
                if (const Object* pattern = one(*tmpl, "ProtoTypeInstantiation")) {
                    EXPECT_TRUE(samePlace(one(*o, "DefPos"), one(*pattern, "DefPos"))) << text(*o, "Name");
                }
            }
        } else if (t == "tarsk.ast.types.Member") {
            spelled(*o);
        } else if (t == "tarsk.ast.Template" && text(*o, "Kind") == "Function") {
            // A function template, also a member template of a class template
            // instance, names its pattern, which names it back, and holds its
            // parameters in its scope.
            ++functionTemplates;
            EXPECT_FALSE(text(*o, "Name").empty());
            const Object* pattern = one(*o, "ProtoTypeInstantiation");
            if (!pattern) continue;  // a member template of a union, which lists no methods
            ++patterned;
            EXPECT_EQ(one(*pattern, "AssocTemplate"), o) << text(*o, "Name");
            EXPECT_EQ(text(*pattern, "IsTemplatePrototype"), "true") << text(*o, "Name");
            EXPECT_EQ(text(*pattern, "Name"), text(*o, "Name"));
            EXPECT_TRUE(one(*o, "Scope")) << text(*o, "Name");
        } else if (t == "tarsk.ast.Template" &&
                   (text(*o, "Kind") == "MemberFunction" || text(*o, "Kind") == "MemberClass")) {
            // Only an unnamed nested class leaves its member template unnamed.
            if (text(*o, "Kind") == "MemberFunction") { EXPECT_FALSE(text(*o, "Name").empty()); }
            (text(*o, "Kind") == "MemberFunction" ? memberFunctions : memberClasses)[o];
        } else if (t == "tarsk.ast.types.Method") {
            const Object* tmpl = one(*o, "AssocTemplate");
            if (tmpl && text(*tmpl, "Kind") == "MemberFunction") {
                // A conversion's name spells its target type, which the instances substitute.
                if (text(*o, "SpecialKind") != "Conversion") { EXPECT_EQ(text(*o, "Name"), text(*tmpl, "Name")); }
                auto& n = memberFunctions[tmpl];
                ++(owner_.at(owner_.at(tmpl)) == owner_.at(o) ? n.first : n.second);
            }
        } else if (t == "tarsk.ast.types.EnumType") {
            EXPECT_EQ(items(*o, "Strings").size(), items(*o, "Values").size());
            if (!items(*o, "EnumeratorComments").empty()) {
                EXPECT_EQ(items(*o, "EnumeratorComments").size(), items(*o, "Strings").size());
            }
        } else if (t == "tarsk.ast.TemplateArg") {
            const std::string kind = text(*o, "Kind"), name = text(*o, "Name");
            EXPECT_EQ(kind == "StartOfPackExpansion", name == "packExpPlaceholder");
            EXPECT_EQ(kind == "TemplateTemplate", name == "templateTemplateParam");
            EXPECT_EQ(kind == "Type", one(*o, "Type") != nullptr);
        } else if (t == "tarsk.ast.Function") {
            ++functions;
            EXPECT_TRUE(one(*o, "Annotations")) << text(*o, "Name");
            if (text(*o, "Linkage") == "Internal") { EXPECT_EQ(text(*o, "StorageClass"), "Static") << text(*o, "Name"); }
            EXPECT_TRUE(one(*o, "DefPos"));
        } else if (t == "tarsk.ast.types.ClassType" || t == "tarsk.ast.types.StructType") {
            // A nested class of a pattern stands beside its member template.
            if (const Object* tmpl = one(*o, "AssocTemplate"); tmpl && text(*tmpl, "Kind") == "MemberClass") {
                auto& n = memberClasses[tmpl];
                ++(owner_.at(tmpl) == owner_.at(o) ? n.first : n.second);
            }
            const auto methods = all("Methods", *o);
            std::size_t annotated = 0;
            bool ctor = false, copy = false;
            for (const Object* m : methods) {
                annotated += one(*m, "Annotations") != nullptr;
                ctor = ctor || text(*m, "SpecialKind") == "Constructor";
                copy = copy || text(*m, "SpecialKind") == "CopyConstructor";
                EXPECT_TRUE(one(*m, "DefPos"));
            }
            if (!methods.empty()) {
                ++classesWithMethods;
                EXPECT_TRUE(annotated == 0 || annotated == methods.size()) << text(*o, "Name");
                annotatedClasses += annotated != 0;
            }
            if (ctor) { EXPECT_TRUE(items(*o, "NeedsImplicitConstructor").empty()) << text(*o, "Name"); }
            if (copy) { EXPECT_TRUE(items(*o, "NeedsImplicitCopyConstructor").empty()) << text(*o, "Name"); }
            // Every ancestor once, each before the listed bases that derive
            // from it, also in a pattern whose base depends on no parameter.
            const auto list = all("BaseClasses", *o);
            std::map<const Object*, std::size_t> at;
            for (std::size_t k = 0; k < list.size(); ++k) {
                ++bases;
                EXPECT_NE(text(*list[k], "IsDirect"), "true");
                EXPECT_TRUE(at.emplace(one(*list[k], "Type"), k).second) << text(*o, "Name");
            }
            for (std::size_t k = 0; k < list.size(); ++k)
                for (const Object* ancestor : all("BaseClasses", *one(*list[k], "Type"))) {
                    auto it = at.find(one(*ancestor, "Type"));
                    EXPECT_TRUE(it != at.end() && it->second < k) << text(*o, "Name");
                }
        } else if (t == "tarsk.ast.Namespace") {
            std::set<std::string> names;
            for (const Object* n : all("Namespaces", *o))
                if (!text(*n, "Name").empty()) { EXPECT_TRUE(names.insert(text(*n, "Name")).second); }
            EXPECT_EQ(text(*o, "IsStd") == "true", text(*o, "Name") == "std" && owner_.at(o) == unit_);
        }
    }
    EXPECT_GT(functions, 1000u);
    EXPECT_GT(annotatedClasses, 400u);
    // Most array types are spelled by a declaration; every vector type is
    // declared by one typedef.
    EXPECT_GT(placedArrays * 2, arrays);
    EXPECT_GT(spelledAtDeclaration, 100u);
    EXPECT_GT(vectors, 0u);
    for (const auto& [v, n] : vectorTypedefs) EXPECT_EQ(n, 1) << v->id.str();
    // A member function template stands in the scope of the pattern whose
    // method it is; that method names it, and so do its instances.
    EXPECT_GT(memberFunctions.size(), 100u);
    for (const auto& members : {memberFunctions, memberClasses})
        for (const auto& [tmpl, n] : members) {
            EXPECT_EQ(n.first, 1) << text(*tmpl, "Name");
            EXPECT_GE(n.second, 1) << text(*tmpl, "Name");
        }
    EXPECT_GT(memberClasses.size(), 10u);
    EXPECT_GT(functionTemplates, 1000u);
    EXPECT_EQ(functionTemplates - patterned, 2u);  // the two member templates of a union
    EXPECT_GT(aliasInstances, 1000u);
    EXPECT_GT(bases, 1000u);
    EXPECT_GT(classesWithMethods, annotatedClasses);
}

// cv::BRISK: its implicit members follow its declared ones; the default
// constructor is placed at the class's name and carries the key "A/cv::BRISK".
TEST_F(DefinitionDocument, BriskImplicitMembers) {
    const Object* cv = ns({"cv"});
    ASSERT_TRUE(cv);
    const auto brisk = symbols(cv, "BRISK", "tarsk.ast.types.ClassType");
    ASSERT_EQ(brisk.size(), 1u);
    std::vector<std::string> implicit;
    bool declaredAfterImplicit = false;
    const Object* defaultCtor = nullptr;
    for (const Object* m : all("Methods", *brisk[0])) {
        if (text(*m, "IsCompilerGenerated") == "true") {
            implicit.push_back(text(*m, "SpecialKind") + " " + text(*m, "Name"));
            if (text(*m, "SpecialKind") == "Constructor") defaultCtor = m;
            EXPECT_EQ(text(*m, "IsInline"), "true");
            EXPECT_EQ(text(*m, "Linkage"), "ExternalCXX");
            for (const Item& p : items(*m, "Params")) EXPECT_TRUE(text(*p.object, "Name").empty());
        } else if (!implicit.empty()) {
            declaredAfterImplicit = true;
        }
    }
    EXPECT_FALSE(declaredAfterImplicit);
    // In the order the front end declared them (copy and move constructors of
    // one kind, the two assignments, the destructor, and last the default
    // constructor, which the key matching declared), except that the places
    // of the interface's two, the copy and the default constructor, hold them
    // in the key table's order.
    EXPECT_EQ(implicit, (std::vector<std::string>{"Constructor BRISK", "CopyConstructor BRISK",
                                                  "Operator operator=", "Operator operator=", "Destructor ~BRISK",
                                                  "CopyConstructor BRISK"}));
    // Of them the interface binds the default and the copy constructor.
    std::vector<std::string> keys;
    for (const Object* m : all("Methods", *brisk[0]))
        if (text(*m, "IsCompilerGenerated") == "true" && !text(*one(*m, "Annotations"), "ptKey").empty())
            keys.push_back(text(*one(*m, "Annotations"), "ptKey"));
    EXPECT_EQ(keys, (std::vector<std::string>{"A/cv::BRISK", "A/cv::BRISK@[cv::BRISK]ConstRef"}));
    ASSERT_TRUE(defaultCtor);
    const Object* at = one(*defaultCtor, "DefPos");
    const Object* cls = one(*brisk[0], "DefPos");
    ASSERT_TRUE(at && cls);
    EXPECT_EQ(text(*at, "Line"), text(*cls, "Line"));
    EXPECT_EQ(text(*at, "Col"), text(*cls, "Col"));
    const Object* annotation = one(*defaultCtor, "Annotations");
    ASSERT_TRUE(annotation);
    EXPECT_EQ(text(*annotation, "ptKey"), "A/cv::BRISK");
    EXPECT_EQ(text(*one(*annotation, "integrationStatus"), "inInterface"), "true");
    // Its bases: cv::Algorithm (indirect, through cv::Feature2D), then cv::Feature2D.
    const auto list = all("BaseClasses", *brisk[0]);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(text(*one(*list[0], "Type"), "Name"), "Algorithm");
    EXPECT_EQ(text(*list[0], "IsDirect"), "false");
    EXPECT_EQ(text(*one(*list[1], "Type"), "Name"), "Feature2D");
    EXPECT_TRUE(items(*list[1], "IsDirect").empty());
    // create: its first parameter has an integer default.
    const Object* create = methodNamed(*brisk[0], "create");
    ASSERT_TRUE(create);
    const Object& thresh = *items(*create, "Params").at(0).object;
    EXPECT_EQ(text(thresh, "Name"), "thresh");
    EXPECT_EQ(text(*one(thresh, "InitVal"), "Value"), "30");
    EXPECT_EQ(text(*one(thresh, "Type"), "Name"), "int");
    EXPECT_EQ(text(*create, "StorageClass"), "Static");
}

// cv::GaussianBlur: six parameters, the last two defaulted with a
// floating-point and an integer constant; the integer constant 4 is the one
// object that cv::Vec<double, 4> names as its size.
TEST_F(DefinitionDocument, GaussianBlurAndTheSharedConstant) {
    const Object* cv = ns({"cv"});
    ASSERT_TRUE(cv);
    const auto blur = symbols(cv, "GaussianBlur", "tarsk.ast.Function");
    ASSERT_EQ(blur.size(), 1u);
    const Object& f = *blur[0];
    EXPECT_EQ(text(f, "NumOptionalParams"), "2");
    std::vector<std::string> names;
    for (const Item& p : items(f, "Params")) names.push_back(text(*p.object, "Name"));
    EXPECT_EQ(names, (std::vector<std::string>{"src", "dst", "ksize", "sigmaX", "sigmaY", "borderType"}));
    EXPECT_EQ(text(f, "Linkage"), "ExternalCXX");
    EXPECT_EQ(text(f, "StorageClass"), "Extern");
    EXPECT_TRUE(is(one(f, "Type"), "tarsk.ast.types.FunctionType"));
    EXPECT_EQ(items(*one(f, "Type"), "ParamTypes").size(), 6u);
    const auto& params = items(f, "Params");
    const Object* sigmaY = one(*params[4].object, "InitVal");
    const Object* border = one(*params[5].object, "InitVal");
    ASSERT_TRUE(sigmaY && border);
    EXPECT_TRUE(is(sigmaY, "tarsk.ast.constants.FloatConstant"));
    EXPECT_EQ(text(*sigmaY, "Value"), "0.000000");
    EXPECT_TRUE(is(border, "tarsk.ast.constants.IntegerConstant"));
    EXPECT_EQ(text(*border, "Value"), "4");
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(one(*params[k].object, "InitVal"));
    // Every parameter repeats the function's documentation comment.
    EXPECT_FALSE(text(f, "Comments").empty());
    EXPECT_EQ(text(*params[0].object, "Comments"), text(f, "Comments"));
    const Object* ann = one(f, "Annotations");
    ASSERT_TRUE(ann);
    EXPECT_EQ(text(*ann, "ptKey").rfind("F/cv::GaussianBlur@", 0), 0u);
    const Object* decl = items(f, "DeclPos").empty() ? nullptr : items(f, "DeclPos")[0].object;
    const Object* def = one(f, "DefPos");
    ASSERT_TRUE(decl && def);
    EXPECT_EQ(text(*def, "Line"), "1509");  // imgproc.hpp of this OpenCV release
    EXPECT_EQ(text(*decl, "Line"), text(*def, "Line"));
    EXPECT_EQ(text(*decl, "Col"), text(*def, "Col"));

    const Object* vec = instance(cv, "Vec", {"double", "4"});
    ASSERT_TRUE(vec);
    const auto& args = items(*vec, "TemplateArgs");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(text(*args[0].object, "Kind"), "Type");
    EXPECT_EQ(text(*args[1].object, "Kind"), "NonType");
    EXPECT_EQ(one(*args[1].object, "Val"), border) << "one constant object serves every use of int 4";
}

// A cv::Matx instance holds its own methods and the member val, an array of
// its size; the template's pattern holds val with a dependent bound.
TEST_F(DefinitionDocument, MatxInstanceAndPattern) {
    const Object* cv = ns({"cv"});
    ASSERT_TRUE(cv);
    const Object* m = instance(cv, "Matx", {"double", "2", "1"});
    ASSERT_TRUE(m);
    EXPECT_EQ(text(*m, "Linkage"), "ExternalCXX");
    EXPECT_GT(items(*m, "Methods").size(), 40u);
    const Object* tmpl = one(*m, "AssocTemplate");
    ASSERT_TRUE(is(tmpl, "tarsk.ast.Template"));
    EXPECT_EQ(text(*tmpl, "Kind"), "Class");
    EXPECT_EQ(text(*tmpl, "Name"), "Matx");
    auto val = [](const Object& cls) -> const Object* {
        for (const Item& i : items(cls, "Members"))
            if (text(*i.object, "Name") == "val") return i.object;
        return nullptr;
    };
    const Object* v = val(*m);
    ASSERT_TRUE(v);
    const Object* array = one(*v, "Type");
    ASSERT_TRUE(is(array, "tarsk.ast.types.ArrayType"));
    EXPECT_EQ(text(*array, "Dimensions"), "2");
    EXPECT_EQ(text(*one(*array, "Type"), "Name"), "double");
    EXPECT_EQ(text(*v, "Access"), "Public");

    const Object* pattern = one(*tmpl, "ProtoTypeInstantiation");
    ASSERT_TRUE(is(pattern, "tarsk.ast.types.ClassType"));
    EXPECT_EQ(text(*pattern, "IsTemplatePrototype"), "true");
    const Object* pv = val(*pattern);
    ASSERT_TRUE(pv);
    const Object* parray = one(*pv, "Type");
    ASSERT_TRUE(is(parray, "tarsk.ast.types.ArrayType"));
    EXPECT_EQ(text(*parray, "Dimensions"), "-1");
    EXPECT_TRUE(is(one(*parray, "Type"), "tarsk.ast.types.TemplateParamType"));
    EXPECT_EQ(text(*one(*parray, "Type"), "Name"), "_Tp");
    // The pattern's arguments are the template's own parameters: _Tp, m and n.
    const auto& pargs = items(*pattern, "TemplateArgs");
    ASSERT_EQ(pargs.size(), 3u);
    EXPECT_EQ(text(*one(*pargs[0].object, "Type"), "Name"), "_Tp");
    EXPECT_EQ(text(*one(*pargs[1].object, "Val"), "Name"), "m");
    EXPECT_TRUE(is(one(*pargs[2].object, "Val"), "tarsk.ast.constants.TemplateParamConstant"));
    EXPECT_EQ(text(*one(*pargs[2].object, "Val"), "Name"), "n");
    // The template's scope holds its type parameter.
    const Object* scope = one(*tmpl, "Scope");
    ASSERT_TRUE(scope);
    EXPECT_EQ(symbols(scope, "_Tp", "tarsk.ast.types.TemplateParamType").size(), 1u);
    // Each val's array type stands where its member is declared.
    ASSERT_TRUE(one(*array, "DefPos") && one(*parray, "DefPos"));
    EXPECT_EQ(text(*one(*array, "DefPos"), "Line"), text(*one(*v, "DefPos"), "Line"));
    EXPECT_EQ(text(*one(*parray, "DefPos"), "Line"), text(*one(*pv, "DefPos"), "Line"));
    // The pattern's dot and the instance's are one member function template,
    // which stands in the pattern's scope.
    const Object* dot = methodNamed(*m, "dot");
    const Object* pdot = methodNamed(*pattern, "dot");
    ASSERT_TRUE(dot && pdot);
    const Object* member = one(*dot, "AssocTemplate");
    ASSERT_TRUE(is(member, "tarsk.ast.Template"));
    EXPECT_EQ(text(*member, "Kind"), "MemberFunction");
    EXPECT_EQ(text(*member, "Name"), "dot");
    EXPECT_EQ(one(*pdot, "AssocTemplate"), member);
    EXPECT_EQ(owner_.at(member), one(*pattern, "Scope"));
    // A constructor's member template is named after the class.
    const Object* ctor = methodNamed(*pattern, "Matx");
    ASSERT_TRUE(ctor);
    if (const Object* ct = one(*ctor, "AssocTemplate")) { EXPECT_EQ(text(*ct, "Name"), "Matx"); }
}

// A conversion is named after its target type: the instance's as the
// concrete type, the pattern's as written with the template's parameters.
TEST_F(DefinitionDocument, ConversionsAreNamedAfterTheirTargetType) {
    const Object* cv = ns({"cv"});
    ASSERT_TRUE(cv);
    const Object* point = instance(cv, "Point_", {"double"});
    ASSERT_TRUE(point);
    auto conversions = [](const Object& cls) {
        std::set<std::string> names;
        for (const Item& i : items(cls, "Methods"))
            if (text(*i.object, "SpecialKind") == "Conversion") names.insert(text(*i.object, "Name"));
        return names;
    };
    EXPECT_TRUE(conversions(*point).count("operator cv::Vec<double, 2>"));
    const Object* pattern = one(*one(*point, "AssocTemplate"), "ProtoTypeInstantiation");
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(conversions(*pattern).count("operator Vec<_Tp, 2>"));
}

// cv::Feature2D::detect counts its defaulted mask, whose default is not a
// constant: NumOptionalParams 1 and no InitVal.
TEST_F(DefinitionDocument, DetectCountsADefaultThatIsNoConstant) {
    const Object* cv = ns({"cv"});
    ASSERT_TRUE(cv);
    const auto f2d = symbols(cv, "Feature2D", "tarsk.ast.types.ClassType");
    ASSERT_EQ(f2d.size(), 1u);
    int seen = 0;
    for (const Item& i : items(*f2d[0], "Methods")) {
        const Object& m = *i.object;
        if (text(m, "Name") != "detect" || items(m, "Params").size() != 3) continue;
        ++seen;
        EXPECT_EQ(text(m, "NumOptionalParams"), "1");
        for (const Item& p : items(m, "Params")) EXPECT_FALSE(one(*p.object, "InitVal"));
        EXPECT_EQ(text(m, "IsVirtual"), "true");
        // Only the single-image form has a key.
        const bool single = text(*items(m, "Params")[2].object, "Name") == "mask";
        EXPECT_EQ(text(*one(m, "Annotations"), "ptKey").empty(), !single);
    }
    EXPECT_EQ(seen, 2);  // the single-image and the many-image form
}

// The tie to the key table: the constructor, method and free-function keys
// of the table are exactly the keys of the function annotations in the
// interface, each on one annotation.
TEST_F(DefinitionDocument, FunctionKeysAreTheTablesFunctionRows) {
    std::multiset<std::string> table, document;
    for (const std::string& line : keytable::keys())
        if (line.rfind("A/", 0) == 0 || line.rfind("MF/", 0) == 0 || line.rfind("F/", 0) == 0) table.insert(line);
    std::size_t outside = 0;
    for (const Object* o : all_) {
        if (!is(o, "kxAnnotation.FunctionAnnotation")) continue;
        const Object* status = one(*o, "integrationStatus");
        ASSERT_TRUE(status);
        if (text(*status, "inInterface") == "true") {
            EXPECT_FALSE(text(*o, "ptKey").empty());
            document.insert(text(*o, "ptKey"));
        } else {
            ++outside;
        }
    }
    EXPECT_EQ(table.size(), 3577u);
    EXPECT_TRUE(document == table);
    for (const std::string& k : document) EXPECT_EQ(document.count(k), 1u) << k;
    EXPECT_GT(outside, 1000u);
}

// A class of the interface has its destructor row exactly when the model
// finds it destructible: cv::BufferPoolController, whose destructor is
// protected, has rows for its methods and none for its destructor.
TEST_F(DefinitionDocument, DestructorKeysAreTheTablesDestructorRows) {
    std::set<std::string> table, document, notDestructible;
    for (const std::string& line : keytable::keys())
        if (line.rfind("D/", 0) == 0) table.insert(line);
    for (const Object* o : all_) {
        if (!is(o, "kxAnnotation.ClassAnnotation")) continue;
        if (text(*one(*o, "integrationStatus"), "inInterface") != "true") continue;
        (text(*o, "isDestructible") == "true" ? document : notDestructible).insert(text(*o, "deallocatorPTKey"));
    }
    EXPECT_EQ(table.size(), 430u);
    EXPECT_EQ(document, table);
    EXPECT_EQ(notDestructible, (std::set<std::string>{"D/cv::BufferPoolController", "D/CvHaarClassifierCascade",
                                                      "D/cv::FileStorage::Impl", "D/cv::cuda::Event::Impl",
                                                      "D/cv::cuda::Stream::Impl", "D/cv::ogl::Buffer"}));
}

// The read keys of the table are those of the data members in the interface,
// and its write keys those of the members the model finds settable: a
// static member is read only, so are cv::Mat's step and the extents of the
// host-image classes' pixel buffers.
TEST_F(DefinitionDocument, MemberKeysAreTheTablesMemberRows) {
    std::set<std::string> getTable, setTable, getDocument, setDocument;
    for (const std::string& line : keytable::keys()) {
        if (line.rfind("DM/?get/", 0) == 0 || line.rfind("DM/static/?get/", 0) == 0) getTable.insert(line);
        if (line.rfind("DM/?set/", 0) == 0) setTable.insert(line);
    }
    std::map<std::string, std::string> settable;
    for (const Object* o : all_) {
        if (!is(o, "kxAnnotation.VariableAnnotation")) continue;
        if (text(*one(*o, "integrationStatus"), "inInterface") != "true") continue;
        const std::string get = text(*o, "getterPTKey");
        EXPECT_TRUE(getDocument.insert(get).second) << get;
        settable[get] = text(*o, "isSettable");
        if (text(*o, "isSettable") == "true") setDocument.insert(text(*o, "setterPTKey"));
    }
    EXPECT_EQ(getTable.size(), 537u);
    EXPECT_EQ(getDocument, getTable);
    EXPECT_EQ(setDocument, setTable);
    EXPECT_EQ(settable["DM/static/?get/cv::ORB/kBytes"], "");
    EXPECT_EQ(settable["DM/?get/cv::Mat/step"], "");
    EXPECT_EQ(settable["DM/?get/cv::Mat/rows"], "true");
    EXPECT_EQ(settable["DM/?get/imageFromMat<int>/height"], "");
    EXPECT_EQ(settable["DM/?get/imageFromMat<int>/dims"], "true");
}

// The host-side array keys follow from the document: for each class with
// needArray, delete and updateQDA when the class is abstract; all seven
// operations when a constructor in the interface has only optional
// parameters; the six without creation by size otherwise.
TEST_F(DefinitionDocument, ArrayKeysFollowFromTheClassAnnotations) {
    std::set<std::string> table, derived;
    for (const std::string& line : keytable::keys())
        if (line.rfind("V/", 0) == 0) table.insert(line);
    const std::set<std::string> fundamental = {"bool", "char", "double", "float", "int", "short", "signed char",
                                               "unsigned char", "unsigned long", "unsigned short", "std::string"};
    std::size_t classes = 0;
    for (const Object* o : all_) {
        if (!is(o, "kxAnnotation.ClassAnnotation") || text(*o, "needArray") != "true") continue;
        ++classes;
        EXPECT_EQ(text(*o, "isDestructible"), "true");
        const Object& cls = *owner_.at(o);
        const std::string name = keytable::scopeOf(text(*o, "deallocatorPTKey"));
        bool bySize = false;
        for (const Item& i : items(cls, "Methods")) {
            const Object& m = *i.object;
            const Object* st = one(*one(m, "Annotations"), "integrationStatus");
            if (text(m, "SpecialKind") != "Constructor" || text(*st, "inInterface") != "true") continue;
            const std::size_t params = items(m, "Params").size();
            const std::size_t optional = params ? std::stoul(text(m, "NumOptionalParams").empty() ? "0" : text(m, "NumOptionalParams")) : 0;
            bySize = bySize || optional == params;
        }
        std::vector<std::string> ops;
        if (text(cls, "IsAbstract") == "true") ops = {"delete", "updateQDA"};
        else if (bySize) ops = {"delete", "createBySize", "append", "removeLast", "getElem", "setElem", "updateQDA"};
        else ops = {"delete", "append", "removeLast", "getElem", "setElem", "updateQDA"};
        for (const std::string& op : ops) derived.insert("V/" + name + "/" + op);
    }
    for (const std::string& k : table)
        if (fundamental.count(keytable::scopeOf(k))) derived.insert(k);
    EXPECT_EQ(classes, 98u);
    EXPECT_EQ(table.size(), 499u);
    EXPECT_EQ(derived, table);
    EXPECT_TRUE(derived.count("V/cv::ml::SVM/delete") && derived.count("V/cv::ml::SVM/updateQDA"));
    EXPECT_FALSE(derived.count("V/cv::ml::SVM/getElem"));
    EXPECT_TRUE(derived.count("V/cv::cuda::GpuMat/createBySize"));
    EXPECT_FALSE(derived.count("V/cv::detail::CylindricalWarper/createBySize"));
}

}  // namespace QX_UNIT
}  // namespace
