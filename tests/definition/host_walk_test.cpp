// The definition document read the way a host reads it: a class found by
// its host name, its constructors, methods and data members walked, and each
// key that the document lists looked up in the built library. A key is
// served exactly when the document gives it a row: a function key on an
// annotation in the interface, a read key of a member in the interface, its
// write key where the member is also settable, a destructor key of a class in
// the interface that is destructible. The host-side array keys, which the
// document does not hold, are composed from its arrays and operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/keytable.hpp"
#include "defdoc/model.hpp"
#include "definition/built_document.hpp"
#include "definition/document_objects.hpp"
#include "testhost/testhost.hpp"

namespace {
namespace QX_UNIT {

using namespace quilix::defdoc;

using namespace definition_test;

// A key the document holds, and whether the document gives it a row.
struct DocumentKey {
    std::string key;
    bool row;
};

// The keys of one annotation: a function annotation's ptKey, a data-member
// annotation's read and write keys, a class annotation's destructor key.
void keysOf(const Object& a, std::vector<DocumentKey>& out) {
    const bool in = inInterface(a);
    if (is(&a, "kxAnnotation.FunctionAnnotation")) {
        if (const std::string k = text(a, "ptKey"); !k.empty()) out.push_back({k, in});
    } else if (is(&a, "kxAnnotation.VariableAnnotation")) {
        if (const std::string k = text(a, "getterPTKey"); !k.empty()) out.push_back({k, in});
        if (const std::string k = text(a, "setterPTKey"); !k.empty())
            out.push_back({k, in && text(a, "isSettable") == "true"});
    } else if (is(&a, "kxAnnotation.ClassAnnotation")) {
        if (const std::string k = text(a, "deallocatorPTKey"); !k.empty())
            out.push_back({k, in && text(a, "isDestructible") == "true"});
    }
}

// The operations of the host-side arrays: those of a class array, and those
// of a fundamental element type.
const std::vector<std::string> kClassOperations = {"delete",     "createBySize", "append",   "removeLast",
                                                   "getElem",    "setElem",      "updateQDA"};
const std::vector<std::string> kFundamentalOperations = {"createBySize", "delete",  "createByData", "convert",
                                                         "append",       "removeLast", "getElem",   "setElem",
                                                         "updateQDA",    "isSameArray"};

class DefinitionHostWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        doc_ = &definition_test::builtDocument();
        lib_ = std::make_unique<testhost::Library>(QX_LIBRARY_PATH);
        std::vector<std::pair<const Object*, const Object*>> stack;
        for (const Object* r : doc_->roots) stack.push_back({r, nullptr});
        // Depth first, children in order, so that annotations come in document order.
        while (!stack.empty()) {
            auto [o, owner] = stack.back();
            stack.pop_back();
            // Classes outside the interface carry their status alone.
            if (is(o, "kxAnnotation.ClassAnnotation") && !text(*o, "deallocatorPTKey").empty()) {
                classes_.emplace(text(*o, "name"), owner);
                classAnnotations_.push_back(o);
            }
            if (is(o, "kxAnnotation.FunctionAnnotation") || is(o, "kxAnnotation.VariableAnnotation") ||
                is(o, "kxAnnotation.ClassAnnotation"))
                annotations_.push_back(o);
            if (is(o, "kxAnnotation.FundamentalArray")) fundamentalArrays_.push_back(o);
            const std::size_t at = stack.size();
            for (std::size_t k = 0; k < o->values.size(); ++k)
                if (o->type->properties[k].kind == Kind::Containment)
                    for (const Item& i : o->values[k]) stack.push_back({i.object, o});
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
        }
        // A key on several annotations has its row when any of them is in the
        // interface.
        for (const Object* a : annotations_) {
            std::vector<DocumentKey> keys;
            keysOf(*a, keys);
            for (const DocumentKey& k : keys) {
                if (k.row) rows_.insert(k.key);
                all_.insert(k.key);
            }
        }
    }
    static void TearDownTestSuite() { lib_.reset(); }

    static bool served(const std::string& key) { return lib_->lookup(key.c_str()) != nullptr; }

    static const Document* doc_;
    static std::unique_ptr<testhost::Library> lib_;
    static std::map<std::string, const Object*> classes_;  // host name to class type
    static std::vector<const Object*> annotations_, classAnnotations_, fundamentalArrays_;
    static std::set<std::string> rows_, all_;
};
const Document* DefinitionHostWalk::doc_ = nullptr;
std::unique_ptr<testhost::Library> DefinitionHostWalk::lib_;
std::map<std::string, const Object*> DefinitionHostWalk::classes_;
std::vector<const Object*> DefinitionHostWalk::annotations_, DefinitionHostWalk::classAnnotations_,
    DefinitionHostWalk::fundamentalArrays_;
std::set<std::string> DefinitionHostWalk::rows_, DefinitionHostWalk::all_;

// A sample of classes from every module, found by host name: each key on its
// class annotation, its constructors, methods and data members is served
// exactly when the document gives it a row, and a few keys that the host
// needs for each class are among the served ones.
TEST_F(DefinitionHostWalk, SampleClassesServeExactlyTheirInterfaceKeys) {
    struct Sample {
        const char* hostName;
        std::vector<const char*> mustServe;
    };
    const std::vector<Sample> samples = {
        {"vorn.opencv.cv.MatND", {"D/cv::Mat", "A/cv::Mat", "MF/cv::Mat/clone#[cv::Mat]", "DM/?get/cv::Mat/rows",
                                  "DM/?set/cv::Mat/rows"}},
        {"vorn.opencv.cv.FeatureDetector", {"D/cv::Feature2D", "MF/cv::Feature2D/empty#[bool]"}},
        {"vorn.opencv.cv.ml.SVM", {"D/cv::ml::SVM", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]"}},
        {"vorn.opencv.cv.detail.SphericalWarper", {"D/cv::detail::SphericalWarper", "A/cv::detail::SphericalWarper@[float]"}},
        {"vorn.opencv.cv.Ptr_cv__ml__SVM_", {"D/cv::Ptr<cv::ml::SVM>", "MF/cv::Ptr<cv::ml::SVM>/empty#[bool]"}},
        {"vorn.opencv.cv.CLAHE", {"D/cv::CLAHE", "MF/cv::CLAHE/getClipLimit#[double]"}},
        {"vorn.opencv.cv.StereoBM", {"D/cv::StereoBM", "MF/cv::StereoBM/getPreFilterCap#[int]"}},
        {"vorn.opencv.cv.KalmanFilter", {"D/cv::KalmanFilter", "A/cv::KalmanFilter", "DM/?get/cv::KalmanFilter/statePre",
                                         "DM/?set/cv::KalmanFilter/statePre"}},
        {"vorn.opencv.cv.HOGDescriptor", {"D/cv::HOGDescriptor", "A/cv::HOGDescriptor", "DM/?get/cv::HOGDescriptor/nbins"}},
        {"vorn.opencv.cv.MergeMertens", {"D/cv::MergeMertens", "MF/cv::MergeMertens/getContrastWeight#[float]"}},
        {"vorn.opencv.cv.flann.IndexParams", {"D/cv::flann::IndexParams", "A/cv::flann::IndexParams"}},
        // In the interface without being destructible: its methods are served, its destructor is not.
        {"vorn.opencv.cv.BufferPoolController", {}},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.hostName);
        auto found = classes_.find(s.hostName);
        ASSERT_NE(found, classes_.end());
        const Object& cls = *found->second;
        ASSERT_TRUE(is(&cls, "tarsk.ast.types.ClassType") || is(&cls, "tarsk.ast.types.StructType"));
        std::vector<DocumentKey> keys;
        keysOf(*one(cls, "Annotations"), keys);
        std::size_t constructors = 0, methods = 0, members = 0;
        for (const Item& i : items(cls, "Methods")) {
            const Object* a = one(*i.object, "Annotations");
            ASSERT_TRUE(is(a, "kxAnnotation.FunctionAnnotation")) << text(*i.object, "Name");
            const std::size_t before = keys.size();
            keysOf(*a, keys);
            if (keys.size() == before || !keys.back().row) continue;
            const std::string kind = text(*i.object, "SpecialKind");
            (kind == "Constructor" || kind == "CopyConstructor" ? constructors : methods)++;
        }
        for (const Item& i : items(cls, "Members")) {
            const Object* a = one(*i.object, "Annotations");
            ASSERT_TRUE(is(a, "kxAnnotation.VariableAnnotation")) << text(*i.object, "Name");
            const std::size_t before = keys.size();
            keysOf(*a, keys);
            members += keys.size() > before && keys[before].row;
        }
        std::set<std::string> servedHere;
        for (const DocumentKey& k : keys) {
            // A key that another annotation puts in the interface has its row all the same.
            EXPECT_EQ(served(k.key), k.row || rows_.count(k.key)) << k.key;
            if (served(k.key)) servedHere.insert(k.key);
        }
        for (const char* k : s.mustServe) EXPECT_TRUE(servedHere.count(k)) << k;
        EXPECT_GT(methods + constructors, 0u);
        // What the walk serves is the table's rows of the class, host-side arrays aside.
        const std::string name = keytable::scopeOf(text(*one(cls, "Annotations"), "deallocatorPTKey"));
        std::set<std::string> rows;
        for (const std::string& k : keytable::keysOf({name}))
            if (k.rfind("V/", 0) != 0) rows.insert(k);
        EXPECT_EQ(servedHere, rows);
        if (std::string(s.hostName) == "vorn.opencv.cv.MatND") {
            EXPECT_EQ(constructors, 13u);
            EXPECT_EQ(methods, 60u);
            EXPECT_EQ(members, 8u);
        }
        if (std::string(s.hostName) == "vorn.opencv.cv.BufferPoolController") {
            EXPECT_FALSE(served("D/cv::BufferPoolController"));
            EXPECT_FALSE(servedHere.count("D/cv::BufferPoolController"));
        }
    }
}

// Over the whole document: every key it gives a row is served, and no other
// key it holds is. The keys with rows are the table's rows other than the
// host-side array keys, each once; together with the host-side array keys
// composed from the document they are exactly the table's rows.
TEST_F(DefinitionHostWalk, EveryDocumentKeyIsServedExactlyWhenItHasARow) {
    std::vector<std::string> unserved, wronglyServed;
    for (const std::string& k : all_) {
        const bool s = served(k);
        if (rows_.count(k) && !s) unserved.push_back(k);
        if (!rows_.count(k) && s) wronglyServed.push_back(k);
    }
    EXPECT_TRUE(unserved.empty()) << unserved.size() << " keys with a row are not served, first " << unserved[0];
    EXPECT_TRUE(wronglyServed.empty()) << wronglyServed.size() << " keys without a row are served, first "
                                       << wronglyServed[0];

    // The host-side array keys: a class array for each class annotation with
    // needArray (its element type the class's C++ name, as its destructor key
    // writes it), one for each fundamental array. A class array serves
    // delete and updateQDA always, the element operations where the class is
    // not abstract, and creation by size only where the class also has a
    // constructor in the interface whose parameters are all optional.
    std::set<std::string> arrayKeys;
    std::size_t classArrays = 0;
    for (const Object* a : classAnnotations_) {
        const std::string cls = keytable::scopeOf(text(*a, "deallocatorPTKey"));
        const bool need = text(*a, "needArray") == "true";
        classArrays += need;
        for (const std::string& op : kClassOperations) {
            const std::string k = "V/" + cls + "/" + op;
            if (served(k)) arrayKeys.insert(k);
            if (!need) { EXPECT_FALSE(served(k)) << k; }
        }
        if (!need) continue;
        EXPECT_TRUE(served("V/" + cls + "/delete")) << cls;
        EXPECT_TRUE(served("V/" + cls + "/updateQDA")) << cls;
    }
    for (const Object* f : fundamentalArrays_)
        for (const std::string& op : kFundamentalOperations) {
            const std::string k = "V/" + text(*f, "cppElemType") + "/" + op;
            EXPECT_TRUE(served(k)) << k;
            arrayKeys.insert(k);
        }
    EXPECT_EQ(fundamentalArrays_.size(), 11u);
    EXPECT_EQ(classArrays, 98u);

    std::set<std::string> table, tableArrays;
    for (const std::string& k : keytable::keys()) {
        table.insert(k);
        if (k.rfind("V/", 0) == 0) tableArrays.insert(k);
    }
    ASSERT_EQ(table.size(), 5358u);
    EXPECT_EQ(rows_.size(), 4859u);
    EXPECT_EQ(arrayKeys.size(), 499u);
    EXPECT_EQ(arrayKeys, tableArrays);
    std::set<std::string> rowsAndArrays = rows_;
    rowsAndArrays.insert(arrayKeys.begin(), arrayKeys.end());
    EXPECT_TRUE(rowsAndArrays == table);
    for (const std::string& k : table)
        if (!rowsAndArrays.count(k)) ADD_FAILURE() << "row the document does not give: " << k;
}

}  // namespace QX_UNIT
}  // namespace
