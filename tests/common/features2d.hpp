// Helpers of the feature detector, descriptor and matcher suites: the
// prelude, owned handles released at the end of a scope, library objects
// lent the test's values, keypoint and match arrays read in place, proxies
// over test matrices, storages, the factory-pointer-adaptor route to an
// algorithm object (common/pointers.hpp), comparisons and a test image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "common/inchild.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/pointers.hpp"
#include "common/prelude.hpp"
#include "common/vectors.hpp"

namespace ftest {

using namespace prelude;
using testhost::makeHandle;

using namespace errors;

using namespace vectors;

// Identifiers of the classes these suites meet (registry/classes.tsv).
inline constexpr std::uint32_t kMat = classid::of<cv::Mat>, kInputArray = classid::of<cv::_InputArray>,
                               kOutputArray = classid::of<cv::_OutputArray>,
                               kFileStorage = classid::of<cv::FileStorage>, kFileNode = classid::of<cv::FileNode>,
                               kPtrFileStorage = classid::of<cv::Ptr<cv::FileStorage>>,
                               kKeyPoint = classid::of<cv::KeyPoint>, kDMatch = classid::of<cv::DMatch>,
                               kTermCriteria = classid::of<cv::TermCriteria>, kSize = classid::of<cv::Size_<int>>,
                               kPtrFeature2D = classid::of<cv::Ptr<cv::Feature2D>>,
                               kPtrMatcher = classid::of<cv::Ptr<cv::DescriptorMatcher>>, kUMat = classid::of<cv::UMat>;

// Keys of the Feature2D interface.
inline const std::string kDetect = "MF/cv::Feature2D/detect@[cv::_InputArray]ConstRef,[" + kVecKeyPoint +
                                   "]Ref,[cv::_InputArray]ConstRef#[void]";
inline const std::string kCompute = "MF/cv::Feature2D/compute@[cv::_InputArray]ConstRef,[" + kVecKeyPoint +
                                    "]Ref,[cv::_OutputArray]ConstRef#[void]";
inline const std::string kDetectAndCompute = "MF/cv::Feature2D/detectAndCompute@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[" +
                                             kVecKeyPoint + "]Ref,[cv::_OutputArray]ConstRef,[bool]#[void]";

using libtest::make;
using libtest::objectOf;
using libtest::pointersTo;

// The keys of a getter and a setter of class `cls`.
inline std::string getter(const std::string& cls, const std::string& name, const std::string& type) {
    return "MF/" + cls + "/get" + name + "#[" + type + "]";
}
inline std::string setter(const std::string& cls, const std::string& name, const std::string& type) {
    return "MF/" + cls + "/set" + name + "@[" + type + "]#[void]";
}
// A copy of `h` with other fields.
inline HArray withFields(const HArray& h, const std::function<void(HandleFields&)>& change) {
    return libtest::changed(h, change);
}

// Owned handles and host-side arrays, released through their "D/" or
// "V/.../delete" keys when the scope ends, the last made first.
class Owned : public libtest::Owned {
public:
    // Each hollowed storage gets its implementation back before the base
    // releases it with its object.
    ~Owned() {
        for (auto& [fs, impl] : hollowed_) fs->p = impl;
    }
    // A new library object of class `cls` (its default constructor key)
    // assigned `value`: the library reads only objects it knows.
    template <typename T>
    const HArray& lend(const std::string& cls, const T& value) {
        const HArray& h = make(cls, "A/" + cls);
        objectOf<T>(h) = value;
        return h;
    }
    // A matrix handle of a library matrix sharing the data of `m`.
    const HArray& mat(const cv::Mat& m) { return lend<cv::Mat>("cv::Mat", m); }
    // An input or output proxy the library made, set to designate a matrix
    // the test owns (the proxy is the library's object; what it designates
    // is the test's).
    const HArray& input(const cv::Mat& m) {
        const HArray& p = make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&mat(cv::Mat())});
        objectOf<cv::_InputArray>(p) = cv::_InputArray(m);
        return p;
    }
    const HArray& output(cv::Mat& m) {
        const HArray& p = make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&mat(cv::Mat())});
        objectOf<cv::_OutputArray>(p) = cv::_OutputArray(m);
        return p;
    }
    // A library storage opened on `name` with `flags`.
    const HArray& storage(const std::string& name, int flags) {
        const HArray& h = make("cv::FileStorage", "A/cv::FileStorage");
        objectOf<cv::FileStorage>(h).open(name, flags);
        return h;
    }
    // A storage of the library without its implementation object.
    const HArray& hollowStorage() {
        const HArray& h = make("cv::FileStorage", "A/cv::FileStorage");
        cv::FileStorage& fs = objectOf<cv::FileStorage>(h);
        hollowed_.emplace_back(&fs, fs.p);
        fs.p.release();
        return h;
    }
    // The root node of a storage of the library, as the library hands it out.
    const HArray& root(const HArray& storage) {
        const HArray zero = HArray::scalar<long long>(0);
        return make("cv::FileNode", "MF/cv::FileStorage/root@[int]#[cv::FileNode]", {&storage, &zero});
    }
    // The storage read from a text written to memory, and its root node.
    const HArray& readBack(const std::string& text) {
        return root(storage(text, cv::FileStorage::READ | cv::FileStorage::MEMORY));
    }
    // A new empty host-side array of the element class (keypoints, matches, floats ...).
    const HArray& array(const std::string& element) {
        HArray none = HArray::numeric<long long>({}, {1, 0});
        return keepArray(element, ftest::make("V/" + element + "/createBySize", {&none}));
    }
    // A host-side float or int array holding `values`.
    template <typename T>
    const HArray& vectorOf(const std::string& element, const std::vector<T>& values) {
        HArray data = HArray::numeric<T>(values, {1, values.size()});
        return keepArray(element, ftest::make("V/" + element + "/createByData", {&data}));
    }

private:
    std::vector<std::pair<cv::FileStorage*, cv::Ptr<cv::FileStorage::Impl>>> hollowed_;
};

// The library-side vector a vector container designates.
template <typename T>
std::vector<T>& vectorIn(const HArray& container) {
    return hostarrays::vectorOf<T>(container);
}
inline std::vector<cv::KeyPoint>& keypointsIn(const HArray& c) { return vectorIn<cv::KeyPoint>(c); }
// A host-side keypoint array holding `keypoints`.
inline const HArray& keypointArray(Owned& o, const std::vector<cv::KeyPoint>& keypoints) {
    const HArray& a = o.array("cv::KeyPoint");
    keypointsIn(a) = keypoints;
    return a;
}

// The handle the library's shared empty proxy has.
inline HArray noArray() { return make("F/cv::noArray#[cv::_InputOutputArray]ConstRef"); }

// The factory result (an owning cv::Ptr<C> handle, released at the end of
// the scope) and the borrowed handle of the object inside it.
struct Made {
    const HArray* pointer = nullptr;
    HArray object;
};
using pointers::basePtrKey;
inline Made create(Owned& o, const std::string& cls, const std::string& factoryKey, std::vector<const HArray*> inputs = {}) {
    Made m;
    m.pointer = &o.make("cv::Ptr<" + cls + ">", factoryKey, std::move(inputs));
    m.object = make(basePtrKey(cls), {m.pointer});
    return m;
}
// ---- comparisons --------------------------------------------------------------------

inline testing::AssertionResult sameKeypoints(const std::vector<cv::KeyPoint>& a, const std::vector<cv::KeyPoint>& b) {
    if (a.size() != b.size()) return testing::AssertionFailure() << a.size() << " keypoints, expected " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const cv::KeyPoint &x = a[i], &y = b[i];
        if (x.pt.x != y.pt.x || x.pt.y != y.pt.y || x.size != y.size || x.angle != y.angle ||
            x.response != y.response || x.octave != y.octave || x.class_id != y.class_id)
            return testing::AssertionFailure() << "keypoint " << i << " differs: (" << x.pt.x << ", " << x.pt.y
                                               << ", " << x.size << ") vs (" << y.pt.x << ", " << y.pt.y << ", "
                                               << y.size << ")";
    }
    return testing::AssertionSuccess();
}
inline testing::AssertionResult sameMatches(const std::vector<cv::DMatch>& a, const std::vector<cv::DMatch>& b) {
    if (a.size() != b.size()) return testing::AssertionFailure() << a.size() << " matches, expected " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].queryIdx != b[i].queryIdx || a[i].trainIdx != b[i].trainIdx || a[i].imgIdx != b[i].imgIdx ||
            a[i].distance != b[i].distance)
            return testing::AssertionFailure() << "match " << i << " differs";
    return testing::AssertionSuccess();
}
// Same type, size and bytes.
using checks::sameMat;

// ---- test data ------------------------------------------------------------------------

// A deterministic grey image with blobs, edges and corners.
inline cv::Mat testImage(int width = 320, int height = 240, std::uint64_t seed = 12345) {
    cv::Mat m(height, width, CV_8UC1, cv::Scalar(40));
    cv::RNG rng(seed);
    for (int i = 0; i < 40; ++i) {
        const cv::Point c(rng.uniform(10, width - 10), rng.uniform(10, height - 10));
        cv::circle(m, c, rng.uniform(3, 20), cv::Scalar(rng.uniform(100, 255)), -1);
        cv::rectangle(m, cv::Rect(rng.uniform(0, width - 20), rng.uniform(0, height - 20), rng.uniform(5, 30),
                                  rng.uniform(5, 30)),
                      cv::Scalar(rng.uniform(0, 255)), -1);
    }
    return m;
}

}  // namespace ftest
