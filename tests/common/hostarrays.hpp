// Host-side arrays made, read and deleted through the library's own "V/"
// keys, and the library-side vector behind a container, read in place (the
// test host runs in the library's process); library-side vectors of a
// fundamental type or a bound class, deleted when they go.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/libtest.hpp"

namespace hostarrays {

using testhost::HArray;

// A host-side array of `elem` made by "V/<elem>/createBySize": with no size
// an empty vector, else one of the given sizes.
inline HArray newArray(const std::string& elem, std::vector<long long> sizes = {}) {
    const std::size_t n = sizes.size();
    HArray s = HArray::numeric<long long>(std::move(sizes), {1, n});
    return libtest::one(libtest::call("V/" + elem + "/createBySize", {&s}));
}
inline void deleteArray(const std::string& elem, const HArray& c) {
    libtest::expectSilent(libtest::call("V/" + elem + "/delete", {&c}));
}
// The element count that "updateQDA" reports.
inline long long arrayLength(const std::string& elem, const HArray& c) {
    const auto f = testhost::readContainer(libtest::one(libtest::call("V/" + elem + "/updateQDA", {&c})));
    return f.dimensions.empty() ? -1 : f.dimensions[0];
}
// The elements of a fundamental container as a host array ("convert").
inline HArray elementsOf(const std::string& type, const HArray& container) {
    return libtest::one(libtest::call("V/" + type + "/convert", {&container}));
}

// The library-side vector a vector container designates.
template <typename T>
std::vector<T>& vectorOf(const HArray& container) {
    return *reinterpret_cast<std::vector<T>*>(testhost::readContainer(container).address);
}

// A library-side vector of a fundamental element type, made and released
// through the host-side array keys; its elements are read in place.
template <class T>
class HostVector {
public:
    explicit HostVector(const std::string& type, const std::vector<T>& values) : type_(type) {
        using H = std::conditional_t<std::is_same_v<T, char>, std::int8_t, T>;
        std::vector<H> host(values.begin(), values.end());
        HArray data = HArray::numeric<H>(host, {1, host.size()});
        container_ = libtest::one(libtest::call("V/" + type_ + "/createByData", {&data}));
    }
    HostVector(const HostVector&) = delete;
    ~HostVector() { libtest::expectSilent(libtest::call("V/" + type_ + "/delete", {&container_})); }
    const HArray& container() const { return container_; }
    std::vector<T>& vector() const { return vectorOf<T>(container_); }

private:
    std::string type_;
    HArray container_;
};

// A library-side vector of a bound class, made through "V/<class>/createBySize".
template <class T>
class ClassVector {
public:
    ClassVector(const std::string& klass, std::size_t n) : klass_(klass) {
        HArray sizes = libtest::i64row({static_cast<long long>(n)});
        container_ = libtest::one(libtest::call("V/" + klass_ + "/createBySize", {&sizes}));
    }
    ClassVector(const ClassVector&) = delete;
    ~ClassVector() { libtest::expectSilent(libtest::call("V/" + klass_ + "/delete", {&container_})); }
    const HArray& container() const { return container_; }
    std::vector<T>& vector() const { return vectorOf<T>(container_); }
    // The borrowed handle of element i, from the array's own element access.
    HArray element(long long i) const {
        HArray index = libtest::i64(i);
        return libtest::one(libtest::call("V/" + klass_ + "/getElem", {&container_, &index}));
    }

private:
    std::string klass_;
    HArray container_;
};

}  // namespace hostarrays
