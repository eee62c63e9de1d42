// Host-side arrays made, read and deleted through the library's own "V/"
// keys, and the library-side vector behind a container, read in place (the
// test host runs in the library's process).
#pragma once

#include <string>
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

}  // namespace hostarrays
