// The definition model of a small header, read in memory through clang's
// front end as the generator reads the real ones (a synthetic source, an
// umbrella header, the header itself) and built without keys or the
// annotations' tie to the key table: the objects the type, declaration and
// function rooms make for each kind of declaration. And the model's object
// store and the text it carries, driven directly.
#include <gtest/gtest.h>

#include <clang/AST/ASTConsumer.h>
#include <clang/Frontend/CompilerInstance.h>
#include <clang/Frontend/FrontendAction.h>
#include <clang/Lex/Preprocessor.h>
#include <clang/Tooling/Tooling.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "defdoc/kv0_reader.hpp"
#include "defdoc/model.hpp"
#include "definition/document_objects.hpp"
#include "document/IncludeLog.hpp"
#include "document/ModelBuilder.hpp"
#include "document/ObjectStore.hpp"

namespace {
namespace QX_UNIT {

namespace dd = quilix::defdoc;
using namespace definition_test;

// Every kind of declaration the model describes, and some it leaves out.
const std::string kHeader = std::string(R"(#pragma once
extern "C" int c_function(int);
static_assert(sizeof(int) == 4, "int");
namespace geo {
/** A point  )") + "\r\n" + R"( * in the plane. */
struct Point {
    int x;
    double y[3];
    static const int kDims = 2;
};
typedef Point PointAlias;
using Count = unsigned;
enum class Mode : short { Off, On = 4 };
enum Small { kSmallest = -1 };
enum Big { kBig = 0x100000000 };
class Shape {
public:
    virtual ~Shape();
    virtual int area() const = 0;
};
class Square : public Shape {
public:
    int area() const override;
};
const Point* nearer(const Point* a, const geo::Point* b);
void scale(int times = 3, double by = 0.5, Mode m = Mode::On);
template <typename T> struct Box { T value; };
Box<int> intBox();
struct Holder { Box<int> box; };
inline int local() { struct Hidden { int h; }; return 0; }
}  // namespace geo
)";

// The line (from 1) on which `text` first stands in the header.
int lineOf(const std::string& text) {
    const std::size_t at = kHeader.find(text);
    if (at == std::string::npos) throw std::logic_error("not in the header: " + text);
    return 1 + static_cast<int>(std::count(kHeader.begin(), kHeader.begin() + static_cast<long>(at), '\n'));
}

// Builds the model of what the front end read and writes it, without its
// annotations' tie to a key table: the include recorder attached before the
// source is read, as the generator's front end does, and the model built
// from the parsed translation unit.
class BuildModel : public clang::ASTFrontendAction {
public:
    BuildModel(std::string path, std::optional<std::string>& failure) : path_(std::move(path)), failure_(failure) {}
    bool BeginSourceFileAction(clang::CompilerInstance& ci) override {
        ci.getPreprocessor().addPPCallbacks(std::make_unique<bindgen::IncludeRecorder>(ci.getSourceManager(), log_));
        return true;
    }
    std::unique_ptr<clang::ASTConsumer> CreateASTConsumer(clang::CompilerInstance& ci, llvm::StringRef) override {
        return std::make_unique<Consumer>(ci, *this);
    }

private:
    struct Consumer : clang::ASTConsumer {
        Consumer(clang::CompilerInstance& ci, BuildModel& action) : ci(ci), action(action) {}
        void HandleTranslationUnit(clang::ASTContext& ctx) override {
            try {
                const std::vector<bindgen::Match> noKeys;
                bindgen::model::ModelBuilder model(ci, ctx, action.log_, noKeys, {});
                model.build();
                model.write(action.path_);
            } catch (const std::exception& e) {
                action.failure_ = e.what();
            }
        }
        clang::CompilerInstance& ci;
        BuildModel& action;
    };
    std::string path_;
    std::optional<std::string>& failure_;
    bindgen::IncludeLog log_;
};

class HeaderModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        namespace fs = std::filesystem;
        scratch_ = fs::temp_directory_path() / ("header_model_" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
        const std::string path = (scratch_ / "model.xml").string();
        std::optional<std::string> failure;
        const bool ran = clang::tooling::runToolOnCodeWithArgs(
            std::make_unique<BuildModel>(path, failure), "#include \"umbrella.hpp\"\n",
            {"-std=c++20", "-Wno-everything"}, "/header/synthetic.cpp", "header-model",
            std::make_shared<clang::PCHContainerOperations>(),
            {{"/header/umbrella.hpp", "#include \"geo.hpp\"\n"}, {"/header/geo.hpp", kHeader}});
        ASSERT_TRUE(ran);
        ASSERT_FALSE(failure) << *failure;
        std::ifstream in(path, std::ios::binary);
        doc_ = new dd::Document(dd::readDocument(in));
        indexObjects(*doc_, all_, owner_);
    }
    static void TearDownTestSuite() {
        delete doc_;
        doc_ = nullptr;
        all_.clear();
        owner_.clear();
        std::filesystem::remove_all(scratch_);
    }

    // The objects of a type with this name.
    static std::vector<const Object*> named(const std::string& type, const std::string& name) {
        std::vector<const Object*> out;
        for (const Object* o : all_)
            if (is(o, type) && text(*o, "Name") == name) out.push_back(o);
        return out;
    }
    // The one object of a type with this name.
    static const Object& only(const std::string& type, const std::string& name) {
        const std::vector<const Object*> found = named(type, name);
        if (found.size() != 1) throw std::logic_error(std::to_string(found.size()) + " objects " + type + " " + name);
        return *found[0];
    }
    static const Object& item(const Object& o, const char* property, std::size_t i) {
        const std::vector<Item>& v = items(o, property);
        if (i >= v.size() || !v[i].object) throw std::logic_error(std::string("no object ") + property);
        return *v[i].object;
    }
    static const Object* member(const Object& record, const std::string& name) {
        for (const Item& m : items(record, "Members"))
            if (text(*m.object, "Name") == name) return m.object;
        return nullptr;
    }

    static std::filesystem::path scratch_;
    static dd::Document* doc_;
    static std::vector<const Object*> all_;
    static std::map<const Object*, const Object*> owner_;
};
std::filesystem::path HeaderModel::scratch_;
dd::Document* HeaderModel::doc_ = nullptr;
std::vector<const Object*> HeaderModel::all_;
std::map<const Object*, const Object*> HeaderModel::owner_;

// The header is the one file recorded; the synthetic source and the
// umbrella are not. C functions and what stands in a function body are left
// out; the rest stands in its namespace.
TEST_F(HeaderModel, BoundaryAndPlacement) {
    const Object& project = *doc_->roots.at(2);
    ASSERT_TRUE(is(&project, "tarsk.ast.Project"));
    ASSERT_EQ(items(project, "Files").size(), 1u);
    const Object& file = item(project, "Files", 0);
    EXPECT_EQ(text(file, "WrittenName"), "geo.hpp");
    EXPECT_EQ(text(file, "IsTopLevelFile"), "true");
    EXPECT_EQ(text(file, "IsInclude"), "");

    EXPECT_TRUE(named("tarsk.ast.Function", "c_function").empty());
    EXPECT_TRUE(named("tarsk.ast.types.StructType", "Hidden").empty());
    const Object& geo = only("tarsk.ast.Namespace", "geo");
    for (const char* fn : {"nearer", "scale", "intBox", "local"}) EXPECT_EQ(owner_[&only("tarsk.ast.Function", fn)], &geo) << fn;
    for (const auto& [type, name] : std::vector<std::pair<std::string, std::string>>{
             {"tarsk.ast.types.StructType", "Point"}, {"tarsk.ast.types.ClassType", "Shape"},
             {"tarsk.ast.types.TypedefType", "PointAlias"}, {"tarsk.ast.types.EnumType", "Mode"}})
        EXPECT_EQ(owner_[&only(type, name)], &geo) << name;
}

// A record's members by kind: a field of a shared builtin type, an array
// the declaration spells (an object of its own, with a position), a static
// constant with its value; the class's comment as the document carries text.
TEST_F(HeaderModel, RecordsAndMembers) {
    const Object& point = only("tarsk.ast.types.StructType", "Point");
    EXPECT_EQ(text(point, "Comments"), "/** A point\n * in the plane. */");
    EXPECT_EQ(text(point, "IsPOD"), "true");
    const Object* x = member(point, "x");
    const Object* y = member(point, "y");
    const Object* dims = member(point, "kDims");
    ASSERT_TRUE(x && y && dims);
    EXPECT_EQ(one(*x, "Type"), &only("tarsk.ast.types.IntegerType", "int"));
    const Object* array = one(*y, "Type");
    ASSERT_TRUE(is(array, "tarsk.ast.types.ArrayType"));
    EXPECT_EQ(text(*array, "Dimensions"), "3");
    EXPECT_EQ(one(*array, "Type"), &only("tarsk.ast.types.FloatType", "double"));
    ASSERT_TRUE(one(*array, "DefPos"));
    EXPECT_EQ(text(*one(*array, "DefPos"), "Line"), std::to_string(lineOf("double y[3]")));
    EXPECT_EQ(text(*dims, "StorageClass"), "Static");
    ASSERT_TRUE(one(*dims, "InitVal"));
    EXPECT_EQ(text(*one(*dims, "InitVal"), "Value"), "2");

    // Its position: the name's line and column in the header's file.
    const Object* at = one(point, "DefPos");
    ASSERT_TRUE(at);
    EXPECT_EQ(text(*at, "Line"), std::to_string(lineOf("struct Point")));
    EXPECT_EQ(text(*at, "Col"), "8");
    EXPECT_EQ(one(*at, "File"), &item(*doc_->roots.at(2), "Files", 0));
}

// Bases, abstract classes, and the members the compiler declares.
TEST_F(HeaderModel, ClassesBasesAndImplicitMembers) {
    const Object& shape = only("tarsk.ast.types.ClassType", "Shape");
    const Object& square = only("tarsk.ast.types.ClassType", "Square");
    EXPECT_EQ(text(shape, "IsAbstract"), "true");
    EXPECT_EQ(text(square, "IsAbstract"), "");
    ASSERT_EQ(items(square, "BaseClasses").size(), 1u);
    EXPECT_EQ(one(item(square, "BaseClasses", 0), "Type"), &shape);

    std::map<std::string, const Object*> methods;
    for (const Item& m : items(square, "Methods"))
        methods[text(*m.object, "Name") + "/" + text(*m.object, "SpecialKind")] = m.object;
    ASSERT_TRUE(methods.count("area/"));
    EXPECT_EQ(text(*methods["area/"], "IsThisConst"), "true");
    EXPECT_EQ(text(*methods["area/"], "IsVirtual"), "true");
    EXPECT_EQ(text(*methods["area/"], "IsCompilerGenerated"), "");
    for (const char* implicit : {"Square/CopyConstructor", "~Square/Destructor", "operator=/Operator"}) {
        ASSERT_TRUE(methods.count(implicit)) << implicit;
        EXPECT_EQ(text(*methods[implicit], "IsCompilerGenerated"), "true") << implicit;
    }
}

// The underlying type: the written base, else signed int where every value
// fits in an int, else the compiler's type.
TEST_F(HeaderModel, Enumerations) {
    struct Case {
        const char* name;
        const char* scoped;
        const char* base;
        std::vector<std::string> strings, values;
        const char* storage;
        const char* bits;
    };
    const Case cases[] = {
        {"Mode", "true", "true", {"Off", "On"}, {"0", "4"}, "short", "16"},
        {"Small", "", "", {"kSmallest"}, {"-1"}, "signed int", "32"},
        {"Big", "", "", {"kBig"}, {"4294967296"}, "unsigned long", "64"},
    };
    for (const Case& c : cases) {
        const Object& e = only("tarsk.ast.types.EnumType", c.name);
        EXPECT_EQ(text(e, "IsScopedEnum"), c.scoped) << c.name;
        EXPECT_EQ(text(e, "HasExplicitEnumBase"), c.base) << c.name;
        EXPECT_EQ(texts(e, "Strings"), c.strings) << c.name;
        EXPECT_EQ(texts(e, "Values"), c.values) << c.name;
        EXPECT_EQ(one(e, "StorageType"), &only("tarsk.ast.types.IntegerType", c.storage)) << c.name;
        EXPECT_EQ(text(e, "NumBits"), c.bits) << c.name;
    }
}

// Typedefs are objects of their own; composite types are shared: one
// pointer to one const-qualified Point for every spelling of it.
TEST_F(HeaderModel, TypedefsAndSharedCompositeTypes) {
    const Object& point = only("tarsk.ast.types.StructType", "Point");
    EXPECT_EQ(one(only("tarsk.ast.types.TypedefType", "PointAlias"), "Type"), &point);
    const Object& count = only("tarsk.ast.types.TypedefType", "Count");
    EXPECT_EQ(text(count, "IsAlias"), "true");
    EXPECT_EQ(one(count, "Type"), &only("tarsk.ast.types.IntegerType", "unsigned int"));

    const Object& nearer = only("tarsk.ast.Function", "nearer");
    const Object* pointer = one(item(nearer, "Params", 0), "Type");
    ASSERT_TRUE(is(pointer, "tarsk.ast.types.PointerType"));
    const Object* pointee = one(*pointer, "Type");
    ASSERT_TRUE(is(pointee, "tarsk.ast.types.QualifiedType"));
    EXPECT_EQ(text(*pointee, "IsConst"), "true");
    EXPECT_EQ(one(*pointee, "Type"), &point);
    EXPECT_EQ(one(item(nearer, "Params", 1), "Type"), pointer);
    const Object* signature = one(nearer, "Type");
    ASSERT_TRUE(is(signature, "tarsk.ast.types.FunctionType"));
    EXPECT_EQ(one(*signature, "RetType"), pointer);
    ASSERT_EQ(items(*signature, "ParamTypes").size(), 2u);
    for (const Item& p : items(*signature, "ParamTypes")) EXPECT_EQ(p.object, pointer);
    int pointers = 0;
    for (const Object* o : all_) pointers += is(o, "tarsk.ast.types.PointerType") && one(*o, "Type") == pointee;
    EXPECT_EQ(pointers, 1);
}

// Default arguments are constants of the parameter's type; an enumerator's
// carries its name; every defaulted trailing parameter is optional.
TEST_F(HeaderModel, DefaultArgumentsAreConstants) {
    const Object& scale = only("tarsk.ast.Function", "scale");
    EXPECT_EQ(text(scale, "NumOptionalParams"), "3");
    struct Case {
        const char* param;
        const char* type;
        const char* value;
        const char* name;
        const Object* valueType;
    };
    const Case cases[] = {
        {"times", "tarsk.ast.constants.IntegerConstant", "3", "", &only("tarsk.ast.types.IntegerType", "int")},
        {"by", "tarsk.ast.constants.FloatConstant", "0.500000", "", &only("tarsk.ast.types.FloatType", "double")},
        {"m", "tarsk.ast.constants.IntegerConstant", "4", "On", &only("tarsk.ast.types.EnumType", "Mode")},
    };
    ASSERT_EQ(items(scale, "Params").size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Object& p = item(scale, "Params", i);
        const Case& c = cases[i];
        EXPECT_EQ(text(p, "Name"), c.param);
        const Object* v = one(p, "InitVal");
        ASSERT_TRUE(is(v, c.type)) << c.param;
        EXPECT_EQ(text(*v, "Value"), c.value) << c.param;
        EXPECT_EQ(text(*v, "Name"), c.name) << c.param;
        EXPECT_EQ(one(*v, "Type"), c.valueType) << c.param;
    }
}

// A class template: its pattern (over its own parameter) and an instance
// (over the argument), both naming the template, which names the pattern.
TEST_F(HeaderModel, TemplatePatternAndInstance) {
    const Object& box = only("tarsk.ast.Template", "Box");
    EXPECT_EQ(text(box, "Kind"), "Class");
    const std::vector<const Object*> records = named("tarsk.ast.types.StructType", "Box");
    ASSERT_EQ(records.size(), 2u);
    const Object* pattern = one(box, "ProtoTypeInstantiation");
    ASSERT_TRUE(pattern == records[0] || pattern == records[1]);
    const Object* instance = pattern == records[0] ? records[1] : records[0];
    EXPECT_EQ(text(*pattern, "IsTemplatePrototype"), "true");
    EXPECT_EQ(text(*instance, "IsTemplatePrototype"), "");
    for (const Object* r : records) {
        EXPECT_EQ(one(*r, "AssocTemplate"), &box);
        ASSERT_EQ(items(*r, "TemplateArgs").size(), 1u);
        EXPECT_EQ(text(item(*r, "TemplateArgs", 0), "Kind"), "Type");
    }
    const Object* parameter = one(item(*pattern, "TemplateArgs", 0), "Type");
    ASSERT_TRUE(is(parameter, "tarsk.ast.types.TemplateParamType"));
    EXPECT_EQ(text(*parameter, "Name"), "T");
    EXPECT_EQ(one(item(*instance, "TemplateArgs", 0), "Type"), &only("tarsk.ast.types.IntegerType", "int"));
    EXPECT_EQ(one(*one(only("tarsk.ast.Function", "intBox"), "Type"), "RetType"), instance);
    EXPECT_EQ(one(*member(*instance, "value"), "Type"), &only("tarsk.ast.types.IntegerType", "int"));
}

// The store writes every object's values in the schema's property order,
// whatever order they were set in, and reads back as set.
TEST(ObjectStore, WritesInSchemaOrderWhateverTheOrderSet) {
    using bindgen::model::Store;
    Store s(dd::modelSchema());
    const auto root = s.make("tarsk.ast.source.CompilationUnit");
    const auto a = s.make("tarsk.ast.types.IntegerType");
    const auto b = s.make("tarsk.ast.types.IntegerType");
    s.integer(a, "NumBits", 16);
    s.text(a, "Name", "short");
    s.word(a, "Kind", "SignedShort");
    s.flag(b, "IsSigned", false);
    s.text(b, "Name", "unsigned short");
    s.own(root, "Symbols", b);
    s.own(root, "Symbols", a);
    s.word(root, "Language", "CXX");
    s.reorder(root, "Symbols", {a, b});

    std::vector<dd::Uuid> ids(s.size());
    dd::UuidGenerator gen(1);
    for (dd::Uuid& id : ids) id = gen.next();
    std::ostringstream out;
    dd::Kv0Writer w(out);
    s.write(w, root, "", ids);
    w.finish();
    const dd::Document doc = dd::readDocument(out.str());
    ASSERT_EQ(doc.roots.size(), 1u);
    const Object& unit = *doc.roots[0];
    EXPECT_EQ(text(unit, "Language"), "CXX");
    ASSERT_EQ(items(unit, "Symbols").size(), 2u);
    const Object& first = *items(unit, "Symbols")[0].object;
    const Object& second = *items(unit, "Symbols")[1].object;
    EXPECT_EQ(text(first, "Name") + "/" + text(first, "Kind") + "/" + text(first, "NumBits"), "short/SignedShort/16");
    EXPECT_EQ(text(second, "Name") + "/" + text(second, "IsSigned"), "unsigned short/false");
    EXPECT_EQ(s.counts().at("tarsk.ast.types.IntegerType"), 2u);
}

// What the store refuses: an unknown type or property, and a second owner.
TEST(ObjectStore, RefusesUnknownNamesAndASecondOwner) {
    using bindgen::model::Store;
    Store s(dd::modelSchema());
    const auto unit = s.make("tarsk.ast.source.CompilationUnit");
    const auto ns = s.make("tarsk.ast.Namespace");
    const auto t = s.make("tarsk.ast.types.VoidType");
    s.own(unit, "Namespaces", ns);
    EXPECT_THROW(s.make("tarsk.ast.NoSuchType"), std::logic_error);
    EXPECT_THROW(s.text(t, "NoSuchProperty", "x"), std::logic_error);
    EXPECT_THROW(s.own(ns, "Namespaces", ns), std::logic_error);
    EXPECT_TRUE(s.owned(ns));
    EXPECT_FALSE(s.owned(t));
}

// The only change made to the headers' text.
TEST(DocumentText, NormalisedAsTheDocumentCarriesIt) {
    const std::string bad = "\xef\xbf\xbd";
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"line\r\nbreak", "line\nbreak"},
        {"trailing \t \nblanks  ", "trailing\nblanks  "},
        {"tab\tkept, bell\a and nul dropped" + std::string(1, '\0'), "tab\tkept, bell and nul dropped"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"overlong \xc0\x80", "overlong " + bad + bad},
        {"surrogate \xed\xa0\x80", "surrogate " + bad + bad + bad},
        {"noncharacter \xef\xbf\xbe", "noncharacter " + bad + bad + bad},
        {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF " + bad + bad + bad + bad},
        {"cut short \xe2\x82", "cut short " + bad + bad},
        {"lone continuation \x80 byte", "lone continuation " + bad + " byte"},
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(bindgen::model::normalised(in), expected) << in;
}

}  // namespace QX_UNIT
}  // namespace
