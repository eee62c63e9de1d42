// Objects a test hands the library, made through the library's own
// constructor keys as a host makes them: matrices, array proxies over them
// and values of other bound classes. The library runs in this process, so a
// test sets such an object up and reads it in place through the address its
// handle carries. Everything made is released through its class's
// destructor key when the owner goes, proxies before the matrices they
// refer to.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/libtest.hpp"

namespace made {

using testhost::HArray;

// The object a library-made handle designates.
template <class T>
T& at(const HArray& handle) {
    return *reinterpret_cast<T*>(testhost::readHandle(handle).address);
}

class Objects {
public:
    Objects() = default;
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;
    ~Objects() { clear(); }
    // Releases everything made so far, last first (a fixture's objects,
    // before the fixture checks that nothing is left).
    void clear() {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
            libtest::expectSilent(libtest::call("D/" + it->first, {&it->second}));
        owned_.clear();
    }

    // An owning handle from `key`, released as `klass` with the rest.
    HArray make(const std::string& klass, const std::string& key, std::vector<const HArray*> inputs = {}) {
        HArray h = libtest::one(libtest::call(key, std::move(inputs)));
        if (h) owned_.emplace_back(klass, h);
        return h;
    }
    // An object of bound class `klass` (spelled as in keys) made by its
    // default constructor key and then given `value` in place.
    template <class T>
    HArray value(const std::string& klass, const T& v) {
        HArray h = make(klass, "A/" + klass);
        at<T>(h) = v;
        return h;
    }

    // A matrix of the library holding `init`'s header (elements shared); the
    // test reads and writes it in place.
    cv::Mat& matrix(const cv::Mat& init = cv::Mat()) { return at<cv::Mat>(value("cv::Mat", init)); }
    // The handle of `m` when it is a matrix made here, else of a new library
    // matrix sharing `m`'s elements.
    HArray mat(const cv::Mat& m) {
        if (const HArray* h = find(m)) return *h;
        return *find(matrix(m));
    }

    // Proxies made by the library over a library matrix. An input proxy
    // takes mat(m); an output or input-output proxy refers to `m` itself,
    // which must be a matrix made here (matrix()), so that the test sees
    // what the library writes.
    HArray in(const cv::Mat& m) {
        const HArray src = mat(m);
        return make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&src});
    }
    HArray out(cv::Mat& m) { return proxy("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", m); }
    HArray io(cv::Mat& m) { return proxy("cv::_InputOutputArray", "A/cv::_InputOutputArray@[cv::Mat]Ref", m); }

    HArray criteria(int type, int count, double eps) {
        HArray t = libtest::i64(type), c = libtest::i64(count), e = libtest::f64(eps);
        return make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]", {&t, &c, &e});
    }

    // The library's empty array, as the noArray key hands it out.
    HArray noArray() { return libtest::one(libtest::call("F/cv::noArray#[cv::_InputOutputArray]ConstRef", {})); }

private:
    HArray proxy(const std::string& klass, const std::string& key, cv::Mat& m) {
        const HArray* target = find(m);
        if (target == nullptr) {
            ADD_FAILURE() << "an output proxy needs a matrix made through Objects::matrix()";
            return HArray();
        }
        const HArray src = *target;
        return make(klass, key, {&src});
    }
    const HArray* find(const cv::Mat& m) const {
        for (const auto& [klass, h] : owned_)
            if (klass == "cv::Mat" && testhost::readHandle(h).address == reinterpret_cast<std::uint64_t>(&m)) return &h;
        return nullptr;
    }
    std::vector<std::pair<std::string, HArray>> owned_;
};

}  // namespace made
