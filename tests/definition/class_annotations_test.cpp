// The class, member, enumeration, scope, array and library annotations of
// the definition document the build produced, its host names, the statuses
// of those annotations, and the tie of the document to the key table.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/keytable.hpp"
#include "defdoc/host_names.hpp"
#include "defdoc/kv0_reader.hpp"
#include "defdoc/model.hpp"
#include "definition/built_document.hpp"
#include "definition/document_objects.hpp"

namespace {
namespace QX_UNIT {

using namespace quilix::defdoc;

using namespace definition_test;

bool flag(const Object& o, const char* p) { return text(o, p) == "true"; }
bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// The status of an annotation as one word: "in", "in+PartiallySpecified",
// the definition status alone, or "empty".
std::string statusOf(const Object& annotation) {
    const Object* st = one(annotation, "integrationStatus");
    if (!st) return "none";
    const std::string d = text(*st, "definitionStatus");
    if (flag(*st, "inInterface")) return d.empty() ? "in" : "in+" + d;
    return d.empty() ? "empty" : d;
}

class ClassAnnotations : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        doc_ = &definition_test::builtDocument();
        indexObjects(*doc_, all_, owner_);
        for (const Object* o : all_) {
            if (is(o, "kxAnnotation.ClassAnnotation") && !text(*o, "deallocatorPTKey").empty())
                classes_[keytable::scopeOf(text(*o, "deallocatorPTKey"))] = o;
            if (is(o, "kxAnnotation.VariableAnnotation") && !text(*o, "getterPTKey").empty())
                members_[text(*o, "getterPTKey")] = o;
            if (is(o, "kxAnnotation.AbsolutePathBuildInfo")) build_ = o;
        }
    }
    static void TearDownTestSuite() {
        all_.clear();
        owner_.clear();
    }
    static std::vector<const Object*> ofType(const std::string& type) {
        std::vector<const Object*> out;
        for (const Object* o : all_)
            if (is(o, type)) out.push_back(o);
        return out;
    }
    static const Object* cls(const std::string& cxx) {
        auto it = classes_.find(cxx);
        return it == classes_.end() ? nullptr : it->second;
    }
    static const Object* member(const std::string& getter) {
        auto it = members_.find(getter);
        return it == members_.end() ? nullptr : it->second;
    }
    static bool inTable(const std::string& k) { return keytable::has(k); }

    static const Document* doc_;
    static std::vector<const Object*> all_;
    static std::map<const Object*, const Object*> owner_;
    static std::map<std::string, const Object*> classes_, members_;
    static const Object* build_;
};
const Document* ClassAnnotations::doc_ = nullptr;
std::vector<const Object*> ClassAnnotations::all_;
std::map<const Object*, const Object*> ClassAnnotations::owner_;
std::map<std::string, const Object*> ClassAnnotations::classes_, ClassAnnotations::members_;
const Object* ClassAnnotations::build_ = nullptr;

// ---- the tie to the key table ---------------------------------------------------

// Walks the document in order and regroups its keys as the table groups
// them; the result is the table, line for line. Nothing comes from the
// table but the comparison.
TEST_F(ClassAnnotations, DocumentOrderRegroupedIsTheTable) {
    struct Group {
        std::vector<const Object*> classes;
        std::vector<std::string> functions;
    };
    std::vector<std::string> nsOrder;
    std::map<std::string, Group> groups;
    std::map<const Object*, std::vector<std::string>> keysOf;  // by class object
    std::vector<std::string> nsStack;
    std::vector<const Object*> classStack;
    std::set<std::string> documentOnly, functionOnly, interfaceKeys;
    auto ns = [&] {
        std::string p;
        for (const std::string& n : nsStack) p += (p.empty() ? "" : "::") + n;
        return p;
    };
    auto group = [&](const std::string& n) -> Group& {
        if (!groups.count(n)) nsOrder.push_back(n);
        return groups[n];
    };
    std::function<void(const Object&)> walk = [&](const Object& o) {
        const std::string& t = o.type->name;
        const bool isNs = t == "tarsk.ast.Namespace", isClass = t == "tarsk.ast.types.ClassType" || t == "tarsk.ast.types.StructType";
        if (isNs) nsStack.push_back(text(o, "Name"));
        if (isClass) classStack.push_back(&o);
        const std::string st = statusOf(o);
        if (t == "kxAnnotation.ClassAnnotation" && startsWith(st, "in")) group(ns()).classes.push_back(&o);
        if (t == "kxAnnotation.FunctionAnnotation" && startsWith(st, "in")) {
            const std::string k = text(o, "ptKey");
            if (startsWith(k, "F/")) group(ns()).functions.push_back(k);
            else keysOf[classStack.back()].push_back(k);
        }
        if (t == "kxAnnotation.VariableAnnotation" && startsWith(st, "in")) {
            keysOf[classStack.back()].push_back(text(o, "getterPTKey"));
            if (flag(o, "isSettable")) keysOf[classStack.back()].push_back(text(o, "setterPTKey"));
        }
        // The keys the document names without a row.
        if (t == "kxAnnotation.FunctionAnnotation" && !startsWith(st, "in") && !text(o, "ptKey").empty())
            functionOnly.insert(text(o, "ptKey"));
        if (t == "kxAnnotation.FunctionAnnotation" && startsWith(st, "in")) interfaceKeys.insert(text(o, "ptKey"));
        if (t == "kxAnnotation.VariableAnnotation" && !startsWith(st, "in"))
            for (const char* p : {"getterPTKey", "setterPTKey"})
                if (!text(o, p).empty()) documentOnly.insert(text(o, p));
        if (t == "kxAnnotation.VariableAnnotation" && startsWith(st, "in") && !flag(o, "isSettable"))
            documentOnly.insert(text(o, "setterPTKey"));
        if (t == "kxAnnotation.ClassAnnotation" && st == "in" && !flag(o, "isDestructible"))
            documentOnly.insert(text(o, "deallocatorPTKey"));
        for (std::size_t k = 0; k < o.values.size(); ++k)
            if (o.type->properties[k].kind == Kind::Containment)
                for (const Item& i : o.values[k]) walk(*i.object);
        if (isNs) nsStack.pop_back();
        if (isClass) classStack.pop_back();
    };
    for (const Object* r : doc_->roots) walk(*r);
    std::stable_sort(nsOrder.begin(), nsOrder.end(), [](const std::string& a, const std::string& b) {
        auto r = [](const std::string& n) { return n.empty() ? 0 : n == "cv" ? 1 : 2; };
        return r(a) < r(b);
    });
    std::vector<std::string> out;
    for (const std::string& n : nsOrder) {
        for (const Object* a : groups[n].classes) {
            const std::string c = keytable::scopeOf(text(*a, "deallocatorPTKey"));
            const Object& object = *owner_.at(a);
            if (flag(*a, "isDestructible")) out.push_back("D/" + c);
            if (flag(*a, "needArray")) {
                // The operations follow from the class: abstract, or with a
                // constructor in the interface that takes no argument it must have.
                bool bySize = false;
                for (const Item& i : items(object, "Methods")) {
                    const Object& m = *i.object;
                    if (text(m, "SpecialKind") != "Constructor" || statusOf(*one(m, "Annotations")) != "in") continue;
                    const std::string optional = text(m, "NumOptionalParams");
                    bySize = bySize || items(m, "Params").size() == (optional.empty() ? 0 : std::stoul(optional));
                }
                for (const char* op : {"delete", "createBySize", "append", "removeLast", "getElem", "setElem", "updateQDA"}) {
                    const std::string o2 = op;
                    if (flag(object, "IsAbstract") && o2 != "delete" && o2 != "updateQDA") continue;
                    if (o2 == "createBySize" && !bySize) continue;
                    out.push_back("V/" + c + "/" + o2);
                }
            }
            for (const std::string& k : keysOf[&object]) out.push_back(k);
        }
        for (const std::string& k : groups[n].functions) out.push_back(k);
    }
    ASSERT_TRUE(build_);
    for (const Item& f : items(*build_, "fundamentalArrays"))
        for (const char* op : {"createBySize", "delete", "createByData", "convert", "append", "removeLast", "getElem",
                               "setElem", "updateQDA", "isSameArray"})
            out.push_back("V/" + text(*f.object, "cppElemType") + "/" + op);
    const std::vector<std::string>& table = keytable::keys();
    ASSERT_EQ(table.size(), 5358u);
    EXPECT_EQ(out.size(), table.size());
    std::size_t first = 0;
    while (first < out.size() && first < table.size() && out[first] == table[first]) ++first;
    EXPECT_EQ(first, table.size()) << "first difference at row " << first + 1 << ": document "
                                   << (first < out.size() ? out[first] : "-") << ", table "
                                   << (first < table.size() ? table[first] : "-");
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const std::string& k) { return startsWith(k, "DM/static/?set/"); }), 0);
    // No key without a row is in the table, unless a function key repeats
    // that of a declaration in the interface.
    for (const std::string& k : documentOnly) EXPECT_FALSE(inTable(k)) << k;
    for (const std::string& k : functionOnly) EXPECT_TRUE(!inTable(k) || interfaceKeys.count(k)) << k;
    EXPECT_TRUE(documentOnly.count("DM/static/?set/cv::ORB/kBytes"));
    EXPECT_TRUE(documentOnly.count("DM/?set/cv::cuda::GpuMat/allocator"));
    EXPECT_TRUE(documentOnly.count("D/cv::BufferPoolController"));
    EXPECT_TRUE(documentOnly.count("DM/?get/cv::Mat/datastart") && documentOnly.count("DM/?set/cv::Mat/datastart"));
}

// The values the tie rests on are the model's: destructible classes are the
// destructor rows, settable members the write rows, classes with host-side
// arrays the array rows; classArrays lists them in the table's order.
TEST_F(ClassAnnotations, RuleDerivedValuesAreTheTables) {
    std::set<std::string> d, v, dms, dmg;
    std::vector<std::string> order;
    for (const auto& [c, a] : classes_) {
        if (statusOf(*a) != "in") continue;
        if (flag(*a, "isDestructible")) d.insert("D/" + c);
        if (flag(*a, "needArray")) {
            v.insert(c);
            EXPECT_TRUE(flag(*a, "isDestructible") && flag(*a, "isAssignable")) << c;
        }
    }
    for (const auto& [get, a] : members_) {
        if (!startsWith(statusOf(*a), "in")) continue;
        dmg.insert(get);
        if (flag(*a, "isSettable")) dms.insert(text(*a, "setterPTKey"));
    }
    std::set<std::string> td, tv, tdms, tdmg;
    for (const std::string& k : keytable::keys()) {
        if (startsWith(k, "D/")) td.insert(k);
        if (startsWith(k, "DM/?set/")) tdms.insert(k);
        if (startsWith(k, "DM/?get/") || startsWith(k, "DM/static/?get/")) tdmg.insert(k);
        if (startsWith(k, "V/")) {
            const std::string c = keytable::scopeOf(k);
            if (classes_.count(c)) {
                tv.insert(c);
                if (order.empty() || order.back() != c) order.push_back(c);
            }
        }
    }
    EXPECT_EQ(d, td);
    EXPECT_EQ(td.size(), 430u);
    EXPECT_EQ(v, tv);
    EXPECT_EQ(tv.size(), 98u);
    EXPECT_EQ(dms, tdms);
    EXPECT_EQ(tdms.size(), 315u);
    EXPECT_EQ(dmg, tdmg);
    EXPECT_EQ(tdmg.size(), 537u);
    ASSERT_TRUE(build_);
    std::vector<std::string> arrays, expected;
    for (const std::string& c : order) expected.push_back(classArrayHostName(text(*classes_.at(c), "name")));
    arrays = texts(*build_, "classArrays");
    EXPECT_EQ(arrays, expected);
    ASSERT_GE(arrays.size(), 3u);
    EXPECT_EQ(arrays[0], "vorn.array.opencv.cv.Range");
    EXPECT_EQ(arrays[1], "vorn.array.opencv.cv.Point2f");
    EXPECT_EQ(arrays[2], "vorn.array.opencv.cv.KeyPoint");
    EXPECT_NE(std::find(arrays.begin(), arrays.end(), "vorn.array.opencv.cv.SparseMat.Node"), arrays.end());
}

// ---- class annotations ------------------------------------------------------------

// cv::BufferPoolController (protected destructor) and the five incomplete
// classes name their destructor key, which has no row; the controller's
// four methods have theirs.
TEST_F(ClassAnnotations, NonDestructibleInterfaceClassesKeepTheirDestructorKey) {
    for (const char* c : {"cv::BufferPoolController", "cv::ogl::Buffer", "cv::cuda::Event::Impl", "cv::cuda::Stream::Impl",
                          "cv::FileStorage::Impl", "CvHaarClassifierCascade"}) {
        const Object* a = cls(c);
        ASSERT_TRUE(a) << c;
        EXPECT_EQ(statusOf(*a), "in") << c;
        EXPECT_FALSE(flag(*a, "isDestructible")) << c;
        EXPECT_FALSE(inTable(std::string("D/") + c)) << c;
        EXPECT_FALSE(text(*a, "name").empty()) << c;
        EXPECT_FALSE(flag(*a, "needArray")) << c;
    }
    std::size_t methods = 0;
    for (const std::string& k : keytable::keys()) methods += startsWith(k, "MF/cv::BufferPoolController/");
    EXPECT_EQ(methods, 4u);
    // Incomplete classes are neither assignable nor have a scope; the
    // controller, whose copy assignment is public, is assignable.
    for (const char* c : {"cv::ogl::Buffer", "cv::cuda::Event::Impl", "cv::cuda::Stream::Impl", "cv::FileStorage::Impl",
                          "CvHaarClassifierCascade"}) {
        EXPECT_FALSE(flag(*cls(c), "isAssignable")) << c;
        EXPECT_FALSE(one(*owner_.at(cls(c)), "Scope")) << c;
    }
    std::set<std::string> notAssignable;
    for (const auto& [c, a] : classes_)
        if (statusOf(*a) == "in" && !flag(*a, "isAssignable")) notAssignable.insert(c);
    EXPECT_TRUE(notAssignable.count("cv::MatStep"));
    EXPECT_TRUE(notAssignable.count("cv::flann::SearchParams"));
    EXPECT_TRUE(notAssignable.count("cv::flann::IndexParams"));
}

// The class description names the host name and the class, "class" for
// structs too, followed by the brief documentation where there is one; the
// sparse-matrix node as the worked example gives it.
TEST_F(ClassAnnotations, SparseMatrixNodeAsTheWorkedExample) {
    const Object* node = cls("cv::SparseMat::Node");
    ASSERT_TRUE(node);
    EXPECT_TRUE(is(owner_.at(node), "tarsk.ast.types.StructType"));
    EXPECT_EQ(text(*node, "description"),
              "vorn.opencv.cv.SparseMat.Node    Representation of C++ class cv::SparseMat::Node.\n"
              "sparse matrix node - element of a hash table");
    EXPECT_TRUE(flag(*node, "isAssignable") && flag(*node, "isDestructible") && flag(*node, "needArray"));
    EXPECT_EQ(text(*node, "name"), "vorn.opencv.cv.SparseMat.Node");
    struct M {
        const char *getter, *position, *signature, *cppType, *kxType, *storage, *shape;
        std::vector<std::string> valid;
        bool settable;
    };
    const M ms[] = {
        {"DM/?get/cv::SparseMat::Node/hashval", "1", "size_t cv::SparseMat::Node::hashval", "[unsigned long]", "uint64",
         "Value", "", {"uint64"}, true},
        {"DM/?get/cv::SparseMat::Node/next", "2", "size_t cv::SparseMat::Node::next", "[unsigned long]", "uint64", "Value",
         "", {"uint64"}, true},
        {"DM/?get/cv::SparseMat::Node/idx", "3", "int [32] cv::SparseMat::Node::idx", "[int]Arr32",
         "vorn.array.opencv.Int", "Array", "Array", {"vorn.array.opencv.Int", "int32"}, false},
    };
    for (const M& m : ms) {
        const Object* a = member(m.getter);
        ASSERT_TRUE(a) << m.getter;
        EXPECT_EQ(text(*a, "cppPosition"), m.position);
        EXPECT_EQ(text(*a, "cppSignature"), m.signature);
        EXPECT_EQ(text(*a, "cppType"), m.cppType);
        EXPECT_EQ(text(*a, "kxType"), m.kxType);
        EXPECT_EQ(text(*a, "storage"), m.storage);
        EXPECT_EQ(text(*a, "shape"), m.shape);
        EXPECT_EQ(texts(*a, "validTypes"), m.valid);
        EXPECT_EQ(flag(*a, "isSettable"), m.settable) << m.getter;
        EXPECT_EQ(statusOf(*a), "in");
        std::string set = m.getter;
        set.replace(4, 3, "set");
        EXPECT_EQ(text(*a, "setterPTKey"), set);
        EXPECT_EQ(inTable(set), m.settable) << set;
        EXPECT_TRUE(inTable(m.getter));
        EXPECT_TRUE(startsWith(text(*a, "description"), m.valid[0] + "    Data member of C++ class cv::SparseMat::Node.\n"))
            << text(*a, "description");
    }
    const Object* idx = member("DM/?get/cv::SparseMat::Node/idx");
    const auto& dims = items(*idx, "dimensions");
    ASSERT_EQ(dims.size(), 1u);
    EXPECT_TRUE(is(dims[0].object, "kxAnnotation.FixedDimension"));
    EXPECT_EQ(text(*dims[0].object, "value"), "32");
    // Its scope holds no nested class or enumeration: an empty status. The
    // sparse matrix's scope, which holds the node and the header, is in the interface.
    const Object* scope = one(*owner_.at(node), "Scope");
    ASSERT_TRUE(scope);
    EXPECT_EQ(statusOf(*one(*scope, "Annotations")), "empty");
    EXPECT_EQ(statusOf(*one(*one(*owner_.at(cls("cv::SparseMat")), "Scope"), "Annotations")), "in");
}

// ---- data members ------------------------------------------------------------------

// A member with a write key and no isSettable has a read row and no write
// row: fixed arrays, cv::Mat::step (of a class whose copy assignment is
// protected), the lengths of the pixel pointers, the GPU matrix's allocator
// pointer, and every static member, whose write key begins "DM/static/?set/".
TEST_F(ClassAnnotations, ReadOnlyMembersHaveAReadRowAndNoWriteRow) {
    const std::pair<const char*, const char*> cases[] = {
        {"DM/?get/cv::SparseMat::Node/idx", "DM/?set/cv::SparseMat::Node/idx"},
        {"DM/?get/cv::Mat/step", "DM/?set/cv::Mat/step"},
        {"DM/?get/imageFromMat<int>/height", "DM/?set/imageFromMat<int>/height"},
        {"DM/?get/cv::cuda::GpuMat/allocator", "DM/?set/cv::cuda::GpuMat/allocator"},
        {"DM/static/?get/cv::ORB/kBytes", "DM/static/?set/cv::ORB/kBytes"},
        {"DM/static/?get/cv::Stitcher/ORIG_RESOL", "DM/static/?set/cv::Stitcher/ORIG_RESOL"},
    };
    for (const auto& [get, set] : cases) {
        const Object* a = member(get);
        ASSERT_TRUE(a) << get;
        EXPECT_TRUE(startsWith(statusOf(*a), "in")) << get;
        EXPECT_EQ(text(*a, "setterPTKey"), set);
        EXPECT_FALSE(flag(*a, "isSettable")) << get;
        EXPECT_TRUE(inTable(get)) << get;
        EXPECT_FALSE(inTable(set)) << set;
    }
    // imageFromMat<int>::height is a plain public int: read-only only because
    // the pixel pointer names it as a length.
    const Object* height = member("DM/?get/imageFromMat<int>/height");
    EXPECT_EQ(text(*height, "cppType"), "[int]");
    EXPECT_EQ(text(*height, "storage"), "Value");
    EXPECT_FALSE(flag(*height, "isConstData"));
    EXPECT_TRUE(flag(*member("DM/?get/imageFromMat<int>/dims"), "isSettable"));
    // The static constants: "Const" and read-only data.
    const Object* resol = member("DM/static/?get/cv::Stitcher/ORIG_RESOL");
    EXPECT_EQ(text(*resol, "cppSignature"), "static double const cv::Stitcher::ORIG_RESOL");
    EXPECT_EQ(text(*resol, "cppType"), "[double]Const");
    EXPECT_TRUE(flag(*resol, "isConstData"));
    EXPECT_EQ(text(*resol, "description"), "double    read-only Data member of C++ class cv::Stitcher.");
    std::size_t staticSet = 0;
    for (const auto& [get, a] : members_)
        if (startsWith(get, "DM/static/")) {
            ++staticSet;
            EXPECT_TRUE(startsWith(text(*a, "setterPTKey"), "DM/static/?set/")) << get;
            EXPECT_FALSE(flag(*a, "isSettable")) << get;
        }
    EXPECT_GT(staticSet, 10u);
}

// Pointers to fundamental data whose length the headers don't state carry
// both keys in the document and neither row; the pixel pointers, whose
// lengths are members of their class, are in the interface and read.
TEST_F(ClassAnnotations, PointersToFundamentalData) {
    const Object* start = member("DM/?get/cv::Mat/datastart");
    ASSERT_TRUE(start);
    EXPECT_EQ(statusOf(*start), "PartiallySpecified");
    EXPECT_EQ(text(*start, "cppSignature"), "uchar const * cv::Mat::datastart");
    EXPECT_EQ(text(*start, "cppType"), "[unsigned char]ConstPtr");
    EXPECT_EQ(text(*start, "shape"), "Undefined");
    EXPECT_EQ(text(*start, "storage"), "Pointer");
    EXPECT_TRUE(flag(*start, "isConstData"));
    EXPECT_EQ(texts(*start, "validTypes"), (std::vector<std::string>{"vorn.array.opencv.UnsignedChar", "uint8"}));
    EXPECT_FALSE(inTable("DM/?get/cv::Mat/datastart"));
    EXPECT_FALSE(inTable("DM/?set/cv::Mat/datastart"));
    std::size_t partial = 0, pixels = 0;
    for (const auto& [get, a] : members_) {
        const std::string st = statusOf(*a);
        if (st == "PartiallySpecified") {
            ++partial;
            EXPECT_EQ(text(*a, "shape"), "Undefined") << get;
            EXPECT_FALSE(inTable(get) || inTable(text(*a, "setterPTKey"))) << get;
        } else if (st == "in+PartiallySpecified") {
            ++pixels;
            EXPECT_TRUE(inTable(get)) << get;
            EXPECT_EQ(get.substr(get.rfind('/')), "/Ptr");
            EXPECT_EQ(text(*a, "shape"), "Array");
            EXPECT_EQ(text(*a, "kxType"), texts(*a, "validTypes").at(1)) << "the element's host type";
        }
    }
    EXPECT_GT(partial, 0u);
    EXPECT_EQ(pixels, 21u);
    // The pixel pointer of the four-dimensional images has five lengths, each a member of its class.
    const Object* ptr = member("DM/?get/imageFromMat4D<float>/Ptr");
    ASSERT_TRUE(ptr);
    std::vector<std::string> lengths;
    for (const Item& d : items(*ptr, "dimensions")) {
        EXPECT_TRUE(is(d.object, "kxAnnotation.VariableDimension"));
        EXPECT_EQ(text(*d.object, "dimKind"), "DataMember");
        EXPECT_EQ(text(*d.object, "kxType"), "int32");
        EXPECT_EQ(text(*d.object, "storage"), "Value");
        lengths.push_back(text(*d.object, "lengthVariableName"));
        const Object* len = member("DM/?get/imageFromMat4D<float>/" + lengths.back());
        ASSERT_TRUE(len);
        EXPECT_EQ(text(*d.object, "cppPosition"), text(*len, "cppPosition"));
    }
    EXPECT_EQ(lengths, (std::vector<std::string>{"height", "width", "channels", "dims3", "dims4"}));
    EXPECT_EQ(text(*ptr, "kxType"), "single");
    EXPECT_EQ(texts(*ptr, "validTypes"), (std::vector<std::string>{"vorn.array.opencv.Float", "single"}));
}

// A pointer to a class lists the class and, where it has host-side arrays,
// its array; cv::FileNode::fs points to the incomplete storage class, which
// has none, and so lists one.
TEST_F(ClassAnnotations, PointerMembersListTheClassArrayWhereThereIsOne) {
    const Object* fs = member("DM/?get/cv::FileNode/fs");
    ASSERT_TRUE(fs);
    EXPECT_EQ(text(*fs, "storage"), "Pointer");
    EXPECT_EQ(texts(*fs, "validTypes").size(), 1u);
    EXPECT_EQ(texts(*fs, "validTypes")[0], text(*fs, "kxType"));
    std::size_t two = 0;
    for (const auto& [get, a] : members_) {
        if (text(*a, "storage") != "Pointer" || !startsWith(text(*a, "kxType"), "vorn.opencv.")) continue;
        if (get == "DM/?get/cv::FileNode/fs") continue;
        const auto valid = texts(*a, "validTypes");
        ASSERT_EQ(valid.size(), 2u) << get;
        EXPECT_EQ(valid[1], classArrayHostName(valid[0])) << get;
        ++two;
    }
    EXPECT_GT(two, 50u);
    // The GPU matrix's allocator: a pointer in the interface, with a write key and no write row.
    const Object* alloc = member("DM/?get/cv::cuda::GpuMat/allocator");
    EXPECT_EQ(text(*alloc, "cppType"), "[cv::cuda::GpuMat::Allocator]Ptr");
    EXPECT_EQ(text(*alloc, "setterPTKey"), "DM/?set/cv::cuda::GpuMat/allocator");
}

// Members outside the interface carry their status alone: protected and
// private ones are Inaccessible, those of untyped or unsupported types Unsupported.
TEST_F(ClassAnnotations, MembersOutsideTheInterfaceCarryTheirStatusAlone) {
    std::map<std::string, std::size_t> counts;
    for (const Object* a : ofType("kxAnnotation.VariableAnnotation")) {
        const std::string st = statusOf(*a);
        ++counts[st];
        if (st == "Inaccessible" || st == "Unsupported") {
            std::size_t written = 0;
            for (const auto& v : a->values) written += !v.empty();
            EXPECT_EQ(written, 1u) << "status alone";
        }
        const Object* m = owner_.at(a);
        EXPECT_EQ(st == "Inaccessible", text(*m, "Access") == "Private" || text(*m, "Access") == "Protected")
            << text(*m, "Name");
    }
    EXPECT_GT(counts["Inaccessible"], 0u);
    EXPECT_GT(counts["Unsupported"], 0u);
}

// ---- base classes, enumerations, scopes -------------------------------------------

// Every base entry of an interface class carries one base-class annotation:
// "inInterface" and the base's host name where the base is direct and in the
// interface, an empty element otherwise. A reader that met two identical
// annotations would take them as one; the document writes one.
TEST_F(ClassAnnotations, BaseClassAnnotationsOnEveryBaseOfTheInterface) {
    std::set<std::string> names;
    for (const auto& [c, a] : classes_) names.insert(text(*a, "name"));
    std::size_t offered = 0, empty = 0;
    for (const auto& [c, a] : classes_) {
        if (statusOf(*a) != "in") continue;
        for (const Item& b : items(*owner_.at(a), "BaseClasses")) {
            const auto& anns = items(*b.object, "Annotations");
            ASSERT_EQ(anns.size(), 1u) << c;
            const Object& ann = *anns[0].object;
            const Object* base = one(*b.object, "Type");
            const Object* baseAnn = base ? one(*base, "Annotations") : nullptr;
            const bool direct = text(*b.object, "IsDirect") != "false";
            const bool interfaceBase = baseAnn && statusOf(*baseAnn) == "in";
            EXPECT_EQ(flag(ann, "inInterface"), direct && interfaceBase) << c;
            if (direct && interfaceBase) {
                ++offered;
                EXPECT_EQ(text(ann, "kxType"), text(*baseAnn, "name"));
            } else {
                ++empty;
                EXPECT_TRUE(text(ann, "kxType").empty());
            }
        }
    }
    EXPECT_GT(offered, 90u);
    EXPECT_GT(empty, 50u);
    const Object* plane = cls("cv::detail::PlaneWarper");
    ASSERT_TRUE(plane);
    bool rotation = false;
    for (const Item& b : items(*owner_.at(plane), "BaseClasses"))
        rotation = rotation || text(*one(*b.object, "Annotations"), "kxType") == "vorn.opencv.cv.detail.RotationWarper";
    EXPECT_FALSE(rotation) << "RotationWarper is an indirect base of the plane warper";
    for (const Item& b : items(*owner_.at(cls("cv::detail::RotationWarperBase<cv::detail::PlaneProjector>")), "BaseClasses"))
        rotation = rotation || text(*one(*b.object, "Annotations"), "kxType") == "vorn.opencv.cv.detail.RotationWarper";
    EXPECT_TRUE(rotation);
}

// Enumerations of the interface: named, public, in an interface namespace or
// class, with their host name, the underlying type and descriptions; the
// unnamed ones are Inaccessible with the five-part description.
TEST_F(ClassAnnotations, EnumerationAnnotations) {
    std::map<std::string, const Object*> byName;
    std::size_t unnamed = 0;
    for (const Object* a : ofType("kxAnnotation.EnumAnnotation")) {
        const Object& e = *owner_.at(a);
        const std::string st = statusOf(*a);
        if (st == "in") {
            byName[text(*a, "name")] = a;
            EXPECT_EQ(text(*a, "cppType"), "[signed int]") << text(*a, "name");
            EXPECT_EQ(text(*a, "kxUnderlyingType"), "int32");
            EXPECT_TRUE(startsWith(text(*a, "description"), text(*a, "name") + "    Representation of C++ enumeration "));
            if (!items(*a, "enumerantDescriptions").empty()) {
                EXPECT_EQ(items(*a, "enumerantDescriptions").size(), items(e, "Strings").size());
            }
        }
        const auto desc = texts(*one(*a, "integrationStatus"), "statusDescription");
        if (text(e, "Name").empty()) {
            ++unnamed;
            EXPECT_EQ(st, "Inaccessible");
            ASSERT_EQ(desc.size(), 5u);
            EXPECT_EQ(desc[0], "QUILIX:CPP:UnnamedScope_link");
            EXPECT_TRUE(desc[1].size() >= 9 && desc[1].compare(desc[1].size() - 9, 9, "#unnamed#") == 0) << desc[1];
            EXPECT_EQ(desc[3].find_first_not_of("0123456789"), std::string::npos);
            EXPECT_EQ(desc[4].substr(desc[4].size() - desc[2].size()), desc[2]);
            EXPECT_EQ(desc[3], text(*one(e, "DefPos"), "Line"));
        } else {
            EXPECT_TRUE(desc.empty());
        }
    }
    EXPECT_GT(unnamed, 20u);
    for (const char* n : {"vorn.opencv.cv.ml.ANN_MLP_ANNEAL.TrainingMethods", "vorn.opencv.cv.x_OutputArray.DepthMask",
                          "vorn.opencv.cv.CirclesGridFinderParameters2.GridType", "vorn.opencv.cv.cuda.HostMem.AllocType"})
        EXPECT_TRUE(byName.count(n)) << n;
    const Object* alloc = byName["vorn.opencv.cv.cuda.HostMem.AllocType"];
    ASSERT_TRUE(alloc);
    EXPECT_TRUE(startsWith(text(*alloc, "description"),
                           "vorn.opencv.cv.cuda.HostMem.AllocType    Representation of C++ enumeration cv::cuda::HostMem::AllocType."));
    // A statistical model's flags: one description per enumerator, empty where it has none.
    const Object* flags = byName["vorn.opencv.cv.ml.StatModel.Flags"];
    ASSERT_TRUE(flags);
    const auto d = texts(*flags, "enumerantDescriptions");
    EXPECT_EQ(d.size(), items(*owner_.at(flags), "Strings").size());
    EXPECT_GE(std::count(d.begin(), d.end(), ""), 1);
    EXPECT_LT(std::count(d.begin(), d.end(), ""), static_cast<long>(d.size()));
}

// Scopes: an interface class with no nested interface class or enumeration
// carries an empty status; a namespace is in the interface exactly when it
// holds an interface class, enumeration or free function.
TEST_F(ClassAnnotations, ScopeAnnotations) {
    std::size_t in = 0, empty = 0;
    for (const auto& [c, a] : classes_) {
        if (statusOf(*a) != "in") continue;
        const Object* scope = one(*owner_.at(a), "Scope");
        if (!scope) continue;
        const Object* sa = one(*scope, "Annotations");
        ASSERT_TRUE(is(sa, "kxAnnotation.ScopeAnnotation")) << c;
        bool holds = false;
        for (const Item& i : items(*scope, "Symbols")) {
            const Object* ann = one(*i.object, "Annotations");
            holds = holds || (ann && (is(ann, "kxAnnotation.ClassAnnotation") || is(ann, "kxAnnotation.EnumAnnotation")) &&
                              statusOf(*ann) == "in");
        }
        EXPECT_EQ(statusOf(*sa), holds ? "in" : "empty") << c;
        (holds ? in : empty)++;
    }
    EXPECT_GT(in, 20u);
    EXPECT_GT(empty, 300u);
    std::map<std::string, std::string> namespaces;
    std::function<void(const Object&, const std::string&)> walk = [&](const Object& o, const std::string& path) {
        for (const Item& i : items(o, "Namespaces")) {
            const std::string p = path.empty() ? text(*i.object, "Name") : path + "::" + text(*i.object, "Name");
            const Object* a = one(*i.object, "Annotations");
            namespaces[p] = a ? statusOf(*a) : "none";
            walk(*i.object, p);
        }
    };
    const Object* unit = nullptr;
    for (const Object* o : all_)
        if (is(o, "tarsk.ast.source.CompilationUnit")) unit = o;
    ASSERT_TRUE(unit);
    walk(*unit, "");
    for (const char* n : {"cv", "cv::ogl", "cv::cuda", "cv::detail", "cv::flann", "cv::fisheye", "cv::ml"})
        EXPECT_EQ(namespaces[n], "in") << n;
    EXPECT_EQ(namespaces["std"], "none");
    EXPECT_EQ(namespaces["__cxxabiv1"], "Unsupported");
    EXPECT_EQ(namespaces["cvflann"], "empty");
    EXPECT_EQ(namespaces["cv::utils"], "empty");
    // cv::Error holds only an enumeration of error codes, which a namespace
    // without interface classes or functions does not offer.
    EXPECT_EQ(namespaces["cv::Error"], "empty");
    EXPECT_EQ(namespaces["__pstl"], "none");
    for (const auto& [n, st] : namespaces)
        if (startsWith(n, "std::")) {
            EXPECT_EQ(st, "none") << n;
        }
}

// ---- host-side arrays, build information, library --------------------------------

// The fundamental-array records in their order; "char" and "signed char"
// share the host element type and differ by their element type and name.
TEST_F(ClassAnnotations, FundamentalArraysAndTheBuildInformation) {
    ASSERT_TRUE(build_);
    std::vector<std::string> triples;
    for (const Item& f : items(*build_, "fundamentalArrays")) {
        const Object& a = *f.object;
        triples.push_back(text(a, "cppElemType") + "/" + text(a, "nuElemType") + "/" + text(a, "name"));
        EXPECT_EQ(owner_.at(&a), nullptr) << "a root";
        EXPECT_EQ(text(a, "name"), fundamentalArrayHostName(text(a, "cppElemType")));
    }
    EXPECT_EQ(triples, (std::vector<std::string>{
                           "bool/logical/vorn.array.opencv.Bool", "char/int8/vorn.array.opencv.Char",
                           "double/double/vorn.array.opencv.Double", "float/single/vorn.array.opencv.Float",
                           "int/int32/vorn.array.opencv.Int", "short/int16/vorn.array.opencv.Short",
                           "signed char/int8/vorn.array.opencv.SignedChar",
                           "unsigned char/uint8/vorn.array.opencv.UnsignedChar",
                           "unsigned long/uint64/vorn.array.opencv.UnsignedLong",
                           "unsigned short/uint16/vorn.array.opencv.UnsignedShort",
                           "std::string/string/vorn.array.opencv.std.String"}));
    std::size_t strings = 0;
    for (const std::string& k : keytable::keys()) strings += startsWith(k, "V/std::string/");
    EXPECT_EQ(strings, 10u);

    // The headers are the compilation's top-level files, in its order: the
    // image library's under "include/", ours under "wrappers/", each without
    // its extension.
    auto endsWith = [](const std::string& s, const std::string& e) {
        return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
    };
    const Object* unit = nullptr;
    for (const Object* r : doc_->roots)
        if (is(r, "tarsk.ast.Project")) unit = one(*r, "Compilations");
    ASSERT_TRUE(unit);
    const auto headers = texts(*build_, "headers");
    const auto& files = items(*unit, "Files");
    ASSERT_EQ(headers.size(), files.size());
    const std::string installation = "../../../../../toolbox/opencv/";
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string path = text(*files[i].object, "Path");
        const std::string stem = path.substr(0, path.rfind('.'));
        ASSERT_TRUE(startsWith(headers[i], installation)) << headers[i];
        const std::string h = headers[i].substr(installation.size());
        const bool wrapper = path.find("/wrappers/") != std::string::npos;
        EXPECT_TRUE(startsWith(h, wrapper ? "wrappers/" : "include/opencv2/")) << h << " " << path;
        EXPECT_TRUE(endsWith(stem, h.substr(h.find('/')))) << h << " " << path;
    }
    // The interface's headers, in the order the compilation reads them.
    const std::vector<std::string> expected = {
        "include/opencv2/core", "include/opencv2/core/mat", "include/opencv2/core/optim", "include/opencv2/calib3d",
        "include/opencv2/features2d", "include/opencv2/imgproc", "include/opencv2/ml", "include/opencv2/photo",
        "include/opencv2/objdetect", "include/opencv2/objdetect/detection_based_tracker",
        "include/opencv2/stitching/detail/timelapsers", "include/opencv2/video/tracking",
        "include/opencv2/video/background_segm", "include/opencv2/core/hal/interface", "include/opencv2/stitching",
        "wrappers/nuImage2D", "wrappers/nuImage3D", "wrappers/imageFromMat", "wrappers/imageFromMat3D",
        "wrappers/imageFromMat4D", "wrappers/templatewrappers", "wrappers/getPtr", "wrappers/getType"};
    ASSERT_EQ(headers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(headers[i], installation + expected[i]);
    const auto includes = texts(*build_, "includePaths");
    ASSERT_EQ(includes.size(), 2u);
    EXPECT_TRUE(endsWith(includes[0], "/include") && !endsWith(includes[0], "extern/include"));
    EXPECT_TRUE(endsWith(includes[1], "/extern/include"));
    EXPECT_TRUE(startsWith(text(*build_, "location"), "../../../../../"));
    EXPECT_TRUE(endsWith(text(*build_, "location"), "/+internal/maci64"));
    const auto libraries = texts(*build_, "libraries");
    ASSERT_EQ(libraries.size(), 10u);
    EXPECT_EQ(libraries[7], "../../../../../bin/maci64/libopencv_stitching.dylib");
    EXPECT_EQ(libraries[8], "../../../../../bin/maci64/libopencv_photo.dylib");
    EXPECT_EQ(text(*build_, "verbose"), "true");
    EXPECT_EQ(items(*build_, "additionalCompilerFlags").size(), 1u);
    EXPECT_EQ(items(*build_, "additionalLinkerFlags").size(), 1u);
    EXPECT_EQ(items(*build_, "functionTypes").size(), 1u);
    const Object* lib = one(*build_, "libData");
    ASSERT_TRUE(lib);
    EXPECT_EQ(text(*lib, "architecture"), "maci64");
    EXPECT_FALSE(text(*lib, "quilixVersion").empty());
    EXPECT_EQ(text(*lib, "packageName"), "opencv");
}

// The dense matrix: host name "MatND" (its first namespace typedef), keys in
// the library's name, host-side arrays under the host name; the abstract
// support vector machine's array only deletes and updates.
TEST_F(ClassAnnotations, HostNamesAgainstKeys) {
    const Object* mat = cls("cv::Mat");
    ASSERT_TRUE(mat);
    EXPECT_EQ(text(*mat, "name"), "vorn.opencv.cv.MatND");
    EXPECT_EQ(text(*mat, "deallocatorPTKey"), "D/cv::Mat");
    EXPECT_TRUE(inTable("D/cv::Mat") && inTable("A/cv::Mat"));
    const auto arrays = texts(*build_, "classArrays");
    EXPECT_NE(std::find(arrays.begin(), arrays.end(), "vorn.array.opencv.cv.MatND"), arrays.end());
    for (const char* op : {"delete", "createBySize", "append", "removeLast", "getElem", "setElem", "updateQDA"})
        EXPECT_TRUE(inTable(std::string("V/cv::Mat/") + op)) << op;
    EXPECT_EQ(text(*cls("cv::Rect_<int>"), "name"), "vorn.opencv.cv.Rect2i");
    EXPECT_EQ(text(*cls("cv::Feature2D"), "name"), "vorn.opencv.cv.FeatureDetector");
    EXPECT_EQ(text(*cls("cv::SIFT"), "name"), "vorn.opencv.cv.SiftFeatureDetector");
    ASSERT_TRUE(cls("cv::Matx<int, 2, 1>"));
    EXPECT_EQ(text(*cls("cv::Matx<int, 2, 1>"), "name"), "vorn.opencv.cv.Matx_int_2_1_");
    std::set<std::string> warpers;
    for (const char* p : {"CompressedRectilinearProjector", "CompressedRectilinearPortraitProjector", "TransverseMercatorProjector"}) {
        const Object* w = cls(std::string("cv::detail::RotationWarperBase<cv::detail::") + p + ">");
        ASSERT_TRUE(w) << p;
        warpers.insert(text(*w, "name"));
        EXPECT_EQ(text(*w, "name").size(), std::string("vorn.opencv.cv.detail.").size() + kFlatLength) << p;
    }
    EXPECT_EQ(warpers.size(), 3u);
    const Object* svm = cls("cv::ml::SVM");
    ASSERT_TRUE(svm && flag(*svm, "needArray"));
    std::vector<std::string> svmOps;
    for (const std::string& k : keytable::keys())
        if (startsWith(k, "V/cv::ml::SVM/")) svmOps.push_back(k);
    EXPECT_EQ(svmOps, (std::vector<std::string>{"V/cv::ml::SVM/delete", "V/cv::ml::SVM/updateQDA"}));
    EXPECT_TRUE(inTable("V/cv::cuda::GpuMat/createBySize") && inTable("V/cv::UMat/createBySize") &&
                inTable("V/cv::BFMatcher/createBySize"));
    EXPECT_FALSE(inTable("V/cv::detail::CylindricalWarper/createBySize"));
    EXPECT_TRUE(inTable("V/cv::detail::CylindricalWarper/getElem"));
}

// Every host name the document gives (classes, enumerations, the function
// type, the host-side arrays) is in the checked-in list, so that a change
// of any shows in review; all are distinct, and every host name an
// argument, result, member or base refers to is one of them.
TEST_F(ClassAnnotations, HostNamesAreTheCheckedInList) {
    std::vector<std::string> lines;
    std::set<std::string> names;
    auto add = [&](const std::string& kind, const std::string& cxx, const std::string& name) {
        lines.push_back(kind + "\t" + cxx + "\t" + name);
        EXPECT_TRUE(names.insert(name).second) << name;
    };
    for (const auto& [c, a] : classes_)
        if (statusOf(*a) == "in") add("class", c, text(*a, "name"));
    for (const Object* a : ofType("kxAnnotation.EnumAnnotation"))
        if (statusOf(*a) == "in") {
            const std::string d = text(*a, "description");
            const std::string head = "Representation of C++ enumeration ";
            const auto at = d.find(head) + head.size();
            add("enumeration", d.substr(at, d.find(".\n", at) == std::string::npos ? d.size() - at - 1 : d.find(".\n", at) - at),
                text(*a, "name"));
        }
    for (const Object* a : ofType("kxAnnotation.FunctionTypeAnnotation")) add("function type", text(*a, "cppName"), text(*a, "name"));
    for (const Item& f : items(*build_, "fundamentalArrays"))
        add("array", text(*f.object, "cppElemType"), text(*f.object, "name"));
    for (const auto& [c, a] : classes_)
        if (flag(*a, "needArray")) add("array", c, classArrayHostName(text(*a, "name")));
    EXPECT_EQ(texts(*build_, "classArrays").size() + 11, static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [](const std::string& l) { return startsWith(l, "array\t"); })));
    std::sort(lines.begin(), lines.end());
    std::ifstream golden(QX_HOST_NAMES_PATH);
    ASSERT_TRUE(golden) << QX_HOST_NAMES_PATH;
    std::vector<std::string> expected;
    for (std::string line; std::getline(golden, line);)
        if (!line.empty() && line[0] != '#') expected.push_back(line);
    EXPECT_EQ(lines, expected);
    if (lines != expected) {
        std::ofstream out("class_host_names.actual.txt");
        for (const std::string& l : lines) out << l << "\n";
    }
    for (const Object* o : all_) {
        if (!is(o, "kxAnnotation.Argument") && !is(o, "kxAnnotation.VariableAnnotation") &&
            !is(o, "kxAnnotation.BaseClassAnnotation"))
            continue;
        std::vector<std::string> refs = texts(*o, "validTypes");
        refs.push_back(text(*o, "kxType"));
        for (const std::string& r : refs)
            if (startsWith(r, "vorn.")) {
                EXPECT_TRUE(names.count(r)) << r;
            }
    }
}

// ---- statuses ---------------------------------------------------------------------

// Only the combinations of owner and status that the document allows occur;
// the counts are printed for the record.
TEST_F(ClassAnnotations, StatusCombinationsByOwner) {
    const std::map<std::string, std::set<std::string>> allowed = {
        {"kxAnnotation.ClassAnnotation", {"in", "Unsupported", "OutOfScope", "Inaccessible"}},
        {"kxAnnotation.FunctionAnnotation",
         {"in", "in+PartiallySpecified", "PartiallySpecified", "Unsupported", "OutOfScope", "Inaccessible", "empty"}},
        {"kxAnnotation.VariableAnnotation", {"in", "in+PartiallySpecified", "PartiallySpecified", "Unsupported", "Inaccessible"}},
        {"kxAnnotation.EnumAnnotation", {"in", "OutOfScope", "Inaccessible"}},
        {"kxAnnotation.ScopeAnnotation", {"in", "Unsupported", "Inaccessible", "empty"}},
        {"kxAnnotation.FunctionTypeAnnotation", {"empty"}},
    };
    std::map<std::string, std::map<std::string, std::size_t>> counts;
    std::size_t statuses = 0;
    for (const Object* o : all_) {
        if (is(o, "kxAnnotation.IntegrationStatus")) {
            ++statuses;
            const Object* owner = owner_.at(o);
            ASSERT_TRUE(owner);
            EXPECT_TRUE(allowed.count(owner->type->name)) << owner->type->name;
            continue;
        }
        auto it = allowed.find(o->type->name);
        if (it == allowed.end()) continue;
        const std::string st = statusOf(*o);
        ++counts[o->type->name][st];
        EXPECT_TRUE(it->second.count(st)) << o->type->name << " " << st;
    }
    // Class annotations stand on classes of cv, cvflann and the global
    // namespace alone, none of the standard library.
    for (const Object* a : ofType("kxAnnotation.ClassAnnotation")) {
        std::string outermost;
        for (const Object* at = owner_.at(a); at; at = owner_.at(at))
            if (is(at, "tarsk.ast.Namespace")) outermost = text(*at, "Name");
        EXPECT_TRUE(outermost.empty() || outermost == "cv" || outermost == "cvflann") << outermost;
    }
    for (const auto& [owner, byStatus] : counts) {
        std::cout << owner << ":";
        for (const auto& [st, n] : byStatus) std::cout << " " << st << " " << n << ";";
        std::cout << "\n";
    }
    std::cout << "status objects: " << statuses << "\n";
    EXPECT_EQ(counts["kxAnnotation.ClassAnnotation"]["in"], 436u);
    EXPECT_EQ(counts["kxAnnotation.VariableAnnotation"]["in+PartiallySpecified"], 21u);
    EXPECT_EQ(counts["kxAnnotation.FunctionAnnotation"]["in"] + counts["kxAnnotation.FunctionAnnotation"]["in+PartiallySpecified"], 3577u);
    EXPECT_EQ(counts["kxAnnotation.FunctionAnnotation"]["in+PartiallySpecified"], 14u);
    EXPECT_GT(counts["kxAnnotation.FunctionAnnotation"]["empty"], 0u);
    EXPECT_GT(counts["kxAnnotation.FunctionAnnotation"]["PartiallySpecified"], 0u);
    EXPECT_EQ(counts["kxAnnotation.FunctionTypeAnnotation"]["empty"], 1u);
}

// The statuses of function annotations: in the interface and partially
// specified exactly for the host-image constructors, whose pixel pointer
// has hidden lengths; outside it, destructors, operators and conversions are
// Inaccessible, a constructor of a fixed-size matrix with more elements than
// it holds has an empty status, a method with an array of unstated size is
// partially specified, and a member of a class of the standard library is
// out of scope.
TEST_F(ClassAnnotations, FunctionStatuses) {
    std::set<std::string> partialInInterface;
    std::size_t special = 0;
    for (const Object* a : ofType("kxAnnotation.FunctionAnnotation")) {
        const std::string st = statusOf(*a);
        const Object& f = *owner_.at(a);
        if (st == "in+PartiallySpecified") partialInInterface.insert(text(*a, "ptKey"));
        const std::string kind = text(f, "SpecialKind");
        if (kind == "Destructor" || kind == "Operator" || kind == "Conversion") {
            ++special;
            if (!startsWith(st, "in")) {
                EXPECT_TRUE(st == "Inaccessible" || st == "OutOfScope") << text(f, "Name") << " " << st;
            }
        }
    }
    std::set<std::string> images;
    for (const std::string& k : keytable::keys())
        if ((startsWith(k, "A/nuImage2D<") || startsWith(k, "A/nuImage3D<")) && k.find("]ConstPtr,") != std::string::npos)
            images.insert(k);
    EXPECT_EQ(images.size(), 14u);
    EXPECT_EQ(partialInInterface, images);
    EXPECT_GT(special, 1000u);
    // A key that several annotations might carry has its one row through
    // the one annotation in the interface.
    std::size_t border = 0;
    for (const Object* a : ofType("kxAnnotation.FunctionAnnotation"))
        if (text(*a, "ptKey") == "F/cv::morphologyDefaultBorderValue#[cv::Scalar_<double>]") {
            ++border;
            EXPECT_EQ(statusOf(*a), "in");
        }
    EXPECT_EQ(border, 1u);
    EXPECT_TRUE(inTable("F/cv::morphologyDefaultBorderValue#[cv::Scalar_<double>]"));
    // Keys the document names with the status that keeps them out of the table.
    std::map<std::string, std::string> byKey;
    for (const Object* a : ofType("kxAnnotation.FunctionAnnotation"))
        if (!text(*a, "ptKey").empty()) byKey[text(*a, "ptKey")] = statusOf(*a);
    EXPECT_EQ(byKey["A/cv::Matx<float, 1, 2>@[float],[float],[float]"], "empty");
    EXPECT_FALSE(inTable("A/cv::Matx<float, 1, 2>@[float],[float],[float]"));
    EXPECT_EQ(byKey["MF/cv::RotatedRect/points@[cv::Point_<float>]Arr#[void]"], "PartiallySpecified");
    EXPECT_FALSE(inTable("MF/cv::RotatedRect/points@[cv::Point_<float>]Arr#[void]"));
    // The size method of the GPU matrix is named "xSize"; its key keeps the C++ name.
    EXPECT_EQ(byKey["MF/cv::cuda::GpuMat/size#[cv::Size_<int>]"], "in");
    for (const Object* a : ofType("kxAnnotation.FunctionAnnotation"))
        if (text(*a, "ptKey") == "MF/cv::cuda::GpuMat/size#[cv::Size_<int>]") {
            EXPECT_EQ(text(*a, "name"), "xSize");
        }
    // Arguments that hold arrays of dense matrices name the array by the class's host name.
    std::size_t matArrays = 0;
    for (const Object* a : ofType("kxAnnotation.Argument"))
        for (const std::string& v : texts(*a, "validTypes")) matArrays += v == "vorn.array.opencv.cv.MatND";
    EXPECT_GT(matArrays, 0u);

    // The statuses of some methods by class and name: cv::Matx<float, 1, 2>'s
    // constructor from three floats, and cv::RotatedRect::points over an
    // array of unstated size.
    auto methods = [&](const std::string& cxx, const std::string& name) {
        std::vector<const Object*> out;
        const Object* c = cls(cxx);
        if (!c) return out;
        for (const Item& i : items(*owner_.at(c), "Methods"))
            if (text(*i.object, "Name") == name) out.push_back(i.object);
        return out;
    };
    bool threeFloats = false;
    for (const Object* m : methods("cv::Matx<float, 1, 2>", "Matx")) {
        const auto& params = items(*m, "Params");
        bool floats = params.size() == 3;
        for (const Item& p : params) floats = floats && text(*one(*p.object, "Type"), "Name") == "float";
        if (!floats) continue;
        threeFloats = true;
        EXPECT_EQ(statusOf(*one(*m, "Annotations")), "empty");
    }
    EXPECT_TRUE(threeFloats);
    std::set<std::string> points;
    for (const Object* m : methods("cv::RotatedRect", "points")) {
        const auto& params = items(*m, "Params");
        ASSERT_EQ(params.size(), 1u);
        const Object* type = one(*params[0].object, "Type");
        // The array of unstated size is described in part.
        points.insert(type->type->name + " " + statusOf(*one(*m, "Annotations")));
    }
    EXPECT_EQ(points, (std::set<std::string>{"tarsk.ast.types.ArrayType PartiallySpecified"}));
    // Free functions of a namespace that holds nothing of the interface are not supported.
    std::function<void(const Object&, const std::string&)> walk = [&](const Object& o, const std::string& path) {
        for (const Item& i : items(o, "Namespaces")) {
            const std::string p = path.empty() ? text(*i.object, "Name") : path + "::" + text(*i.object, "Name");
            if (p == "cv::utils" || p == "cv::samples")
                for (const Item& sym : items(*i.object, "Symbols"))
                    if (is(sym.object, "tarsk.ast.Function")) {
                        const std::string st = statusOf(*one(*sym.object, "Annotations"));
                        EXPECT_TRUE(st == "Unsupported" || st == "OutOfScope" || st == "Inaccessible") << p << " " << st;
                    }
            walk(*i.object, p);
        }
    };
    for (const Object* o : all_)
        if (is(o, "tarsk.ast.source.CompilationUnit")) walk(*o, "");
}

// The wording of the descriptions: a class (also a struct), a member, a
// read-only member, an enumeration; detailed descriptions begin with the
// fixed sentence.
TEST_F(ClassAnnotations, DescriptionWording) {
    EXPECT_TRUE(startsWith(text(*cls("cv::KeyPoint"), "description"),
                           "vorn.opencv.cv.KeyPoint    Representation of C++ class cv::KeyPoint."));
    EXPECT_TRUE(startsWith(text(*cls("cv::DMatch"), "description"),
                           "vorn.opencv.cv.DMatch    Representation of C++ class cv::DMatch."));
    EXPECT_TRUE(startsWith(text(*member("DM/?get/cv::Mat/rows"), "description"),
                           "int32    Data member of C++ class cv::Mat."));
    EXPECT_TRUE(startsWith(text(*member("DM/?get/cv::Mat/datastart"), "description"),
                           "vorn.array.opencv.UnsignedChar    read-only Data member of C++ class cv::Mat."));
    std::size_t detailed = 0;
    for (const Object* o : all_)
        if (!text(*o, "detailedDescription").empty() &&
            (is(o, "kxAnnotation.ClassAnnotation") || is(o, "kxAnnotation.EnumAnnotation") ||
             is(o, "kxAnnotation.VariableAnnotation"))) {
            ++detailed;
            EXPECT_TRUE(startsWith(text(*o, "detailedDescription"),
                                   "This content is from the external library documentation.\n\n"));
        }
    EXPECT_GT(detailed, 20u);
    EXPECT_EQ(text(*member("DM/?get/cv::KeyPoint/pt"), "cppSignature"), "cv::Point2f cv::KeyPoint::pt");
    EXPECT_EQ(text(*member("DM/?get/cv::KeyPoint/pt"), "kxType"), "vorn.opencv.cv.Point2f");
}

}  // namespace QX_UNIT
}  // namespace
