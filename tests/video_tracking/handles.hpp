// Helpers of the tracking, cascade, HOG and tone-mapping suites: handles of
// objects that the test builds itself (matrices, proxies, rectangles, sizes,
// shared pointers), host-side arrays made through the library, and a check
// that every key of a set of classes is served.
#pragma once

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/classids.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"

namespace kxt {

using namespace libtest;
using testhost::readContainer;
using testhost::readHandle;

// A handle without holder of an object that lives in this test.
inline HArray borrowed(const void* object, std::uint32_t id) {
    return testhost::makeHandle({reinterpret_cast<std::uint64_t>(object), id, 0, id + 1});
}
inline HArray matHandle(const cv::Mat& m) { return borrowed(&m, classid::of<cv::Mat>); }
inline HArray inputHandle(const cv::_InputArray& a) { return borrowed(&a, classid::of<cv::_InputArray>); }
inline HArray outputHandle(const cv::_OutputArray& a) { return borrowed(&a, classid::of<cv::_OutputArray>); }
inline HArray ioHandle(const cv::_InputOutputArray& a) { return borrowed(&a, classid::of<cv::_InputOutputArray>); }
inline HArray rectHandle(const cv::Rect& r) { return borrowed(&r, classid::of<cv::Rect>); }
inline HArray sizeHandle(const cv::Size& s) { return borrowed(&s, classid::of<cv::Size>); }
inline HArray pointHandle(const cv::Point& p) { return borrowed(&p, classid::of<cv::Point>); }

using libtest::release;

// A host-side array made by the library: "V/<elem>/createBySize" with no size
// (an empty vector) or with the given sizes.
inline HArray newArray(const std::string& elem, std::vector<long long> sizes = {}) {
    const std::size_t n = sizes.size();
    HArray s = HArray::numeric<long long>(std::move(sizes), {1, n});
    return one(call("V/" + elem + "/createBySize", {&s}));
}
inline void deleteArray(const std::string& elem, const HArray& c) { expectSilent(call("V/" + elem + "/delete", {&c})); }
// The element count that "updateQDA" reports.
inline long long arrayLength(const std::string& elem, const HArray& c) {
    const auto f = readContainer(one(call("V/" + elem + "/updateQDA", {&c})));
    return f.dimensions.empty() ? -1 : f.dimensions[0];
}
// The library-side vector a vector container designates (same process).
template <typename T>
std::vector<T>& vectorOf(const HArray& c) {
    return *reinterpret_cast<std::vector<T>*>(readContainer(c).address);
}

// The scope of a key: the class its keys are bound under (empty for F/ keys).
inline std::string keyScope(const std::string& key) {
    const auto slash = key.find('/');
    const std::string family = key.substr(0, slash);
    std::string rest = key.substr(slash + 1);
    if (family == "F") return "";
    if (family == "D") return rest;
    if (family == "A") return rest.substr(0, rest.find('@'));
    if (family == "MF" && rest.rfind("static/", 0) == 0) rest = rest.substr(7);
    if (family == "DM") rest = rest.substr(rest.find('/') + 1);
    const std::string head = rest.substr(0, rest.find_first_of("@#"));
    return head.substr(0, head.rfind('/'));
}

// Keys of the table under these classes that the library does not serve.
inline std::vector<std::string> unservedKeys(const std::set<std::string>& classes, std::size_t* total) {
    std::ifstream in(QX_KEY_TABLE);
    std::vector<std::string> missing;
    *total = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || !classes.count(keyScope(line))) continue;
        ++*total;
        if (lib().lookup(line.c_str()) == nullptr) missing.push_back(line);
    }
    return missing;
}

inline cv::Mat noise(int rows, int cols, int type, unsigned seed = 1) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 255);
    return m;
}

inline bool sameMat(const cv::Mat& a, const cv::Mat& b) {
    if (a.size != b.size || a.type() != b.type()) return false;
    if (a.empty()) return true;
    return cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace kxt
