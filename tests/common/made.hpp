// Objects a test hands the library, made by the library itself: a
// constructor key gives the owning handle; the test sets the object up and
// reads it in process through the handle's address (the test host runs in
// the library's process); every object goes through its class's "D/" key
// when its owner ends.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/libtest.hpp"
#include "common/madeobjects.hpp"

namespace made {

using testhost::HArray;

// The class name of the value classes the pools copy.
template <typename T>
const char* classOf() {
    if constexpr (std::is_same_v<T, cv::Mat>) return "cv::Mat";
    else if constexpr (std::is_same_v<T, cv::Rect>) return "cv::Rect_<int>";
    else if constexpr (std::is_same_v<T, cv::Size>) return "cv::Size_<int>";
    else if constexpr (std::is_same_v<T, cv::Size2f>) return "cv::Size_<float>";
    else if constexpr (std::is_same_v<T, cv::Point>) return "cv::Point_<int>";
    else if constexpr (std::is_same_v<T, cv::Point2f>) return "cv::Point_<float>";
    else if constexpr (std::is_same_v<T, cv::TermCriteria>) return "cv::TermCriteria";
    else static_assert(sizeof(T) == 0, "no class name for this type");
}

// The objects of one test, kept by an Objects: each is made through
// "A/<cls>" (or a constructor key given) and released through "D/<cls>", in
// reverse order, when the pool ends, so a proxy goes before the matrix it
// views. Its proxies view arrays of the test rather than library matrices.
class Pool {
public:
    // Releases every object made so far (a fixture's pool, before the
    // fixture checks that nothing is left).
    void clear() { objects_.clear(); }

    // A new object through the constructor key with these inputs.
    HArray construct(const std::string& cls, const std::string& key, std::vector<const HArray*> inputs = {}) {
        return objects_.make(cls, key, std::move(inputs));
    }
    // A default-constructed object set to `value` in process.
    template <typename T>
    HArray make(const std::string& cls, const T& value) {
        return objects_.value(cls, value);
    }
    // The handle and the object of `make`, for `auto [handle, object] = ...`.
    template <typename T>
    struct Made {
        HArray handle;
        T& object;
    };
    template <typename T>
    Made<T> object(const std::string& cls, const T& value = T()) {
        HArray h = make<T>(cls, value);
        return {h, at<T>(h)};
    }
    // A default-constructed object.
    HArray make(const std::string& cls) { return construct(cls, "A/" + cls); }

    // Array proxies made empty by the library and set in process to view
    // an array of the test.
    template <typename A>
    HArray in(const A& a) {
        return make<cv::_InputArray>("cv::_InputArray", cv::_InputArray(a));
    }
    template <typename A>
    HArray out(A& a) {
        return make<cv::_OutputArray>("cv::_OutputArray", cv::_OutputArray(a));
    }
    template <typename A>
    HArray io(A& a) {
        return make<cv::_InputOutputArray>("cv::_InputOutputArray", cv::_InputOutputArray(a));
    }
    // A copy of a value (a matrix: a header sharing the elements), made by
    // the library; `variable` gives the object itself to read it back.
    template <typename T>
    HArray value(const T& v) {
        return make<T>(classOf<T>(), v);
    }
    template <typename T>
    Made<T> variable(const T& v = T()) {
        return object<T>(classOf<T>(), v);
    }

private:
    Objects objects_;
};

}  // namespace made
