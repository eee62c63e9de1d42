// The fixed-size matrix bindings (listed in bindings/core/matx.overrides and
// matx.guards), with the release shared by the fixed-size vectors and the
// scalar: the checks of integer division and slices, and the release of
// objects whose elements the host reaches through "val" containers.
#pragma once

#include <climits>
#include <memory>
#include <type_traits>

#include <opencv2/core/matx.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/reasons.hpp"

namespace bindings::core {

// The element type of a fixed-size matrix as its class is spelled in keys,
// for the reasons.
template <typename T>
constexpr const char* elementSpelling() {
    if constexpr (std::is_same_v<T, unsigned char>) return "unsigned char";
    else if constexpr (std::is_same_v<T, signed char>) return "signed char";
    else if constexpr (std::is_same_v<T, unsigned short>) return "unsigned short";
    else if constexpr (std::is_same_v<T, short>) return "short";
    else if constexpr (std::is_same_v<T, int>) return "int";
    else if constexpr (std::is_same_v<T, float>) return "float";
    else if constexpr (std::is_same_v<T, double>) return "double";
    else return "T";
}

// Integer quotients that the processor cannot form (a zero divisor, or the
// smallest int by -1) raise a divide fault that ends the process; both are
// refused as a division by zero before the division. Floating quotients
// follow IEEE arithmetic and are never refused. Guard of a.div(b) (the
// divisor named a, the dividend the object) and of the constructor from a,
// b and the division tag (the divisor b).
template <typename T, int m, int n>
void checkDivisors(const cv::Matx<T, m, n>& a, const cv::Matx<T, m, n>& b, const auto&... tag) {
    if constexpr (std::is_integral_v<T>) {
        const bool constructor = sizeof...(tag) == 1;
        const Named dividend = constructor ? Named("a") : Named("matrix", InputName::of(a));
        const char* divisor = constructor ? "b" : "a";
        for (int i = 0; i < m * n; ++i) {
            if (b.val[i] == 0)
                refuse(
                    refusal::kDivisionByZero,
                    "element %d of the divisor %s, a cv::Matx<%s, %d, %d>, is 0; an integer quotient needs a divisor "
                    "without zeros",
                    i, divisor, elementSpelling<T>(), m, n);
            if constexpr (std::is_same_v<T, int>)
                if (a.val[i] == INT_MIN && b.val[i] == -1)
                    refuse(refusal::kDivisionByZero,
                           "element %d is INT_MIN in the dividend %s and -1 in the divisor %s, a quotient past INT_MAX "
                           "that the processor faults on",
                           i, dividend.c_str(), divisor);
        }
    }
}

// row(i) and col(j) read the elements of that row or column with no bounds
// check of their own: an index the matrix does not have is refused.
template <typename T, int m, int n>
void requireRow(const cv::Matx<T, m, n>&, int i) {
    if (i < 0 || i >= m)
        refuse(refusal::kIndexOutOfRange, "row i %d of a cv::Matx<%s, %d, %d> is outside its %d row%s (0 to %d)", i,
               elementSpelling<T>(), m, n, m, plural(m), m - 1);
}
template <typename T, int m, int n>
void requireColumn(const cv::Matx<T, m, n>&, int j) {
    if (j < 0 || j >= n)
        refuse(refusal::kIndexOutOfRange, "column i %d of a cv::Matx<%s, %d, %d> is outside its %d column%s (0 to %d)",
               j, elementSpelling<T>(), m, n, n, plural(n), n - 1);
}

namespace detail {
template <typename H>
bool lastOwner(std::uint64_t holder) {
    return reinterpret_cast<std::shared_ptr<H>*>(holder)->use_count() == 1;
}
}  // namespace detail

// Release of an owning handle of T (a fixed-size matrix, a vector or a
// scalar), whose elements start at the object's address and may have been
// lent to the host as a "val" container. When the holder is the object's
// last owner, the record of that container goes with the object: a container
// the host keeps then names nothing, instead of freed memory or a later
// object of another size.
template <BoundClass T>
void releaseWithElements(Call& c) {
    if (!fixedInputs(c, 1)) return;
    const Array& handle = c.input(0);
    const HandleFields h = readHolderFields(handle);
    const void* dying = nullptr;
    HolderRecord rec;
    if (h.holder != 0 && kx::detail::findHolder(h.holder, &rec) && rec.classId == ClassInfo<T>::id &&
        (rec.isConst ? detail::lastOwner<const T>(h.holder) : detail::lastOwner<T>(h.holder)))
        dying = rec.object;
    kxCppRelease<T>(handle);  // every check of the release rule, and the release itself
    if (dying != nullptr)
        kx::detail::forgetContainer(dying, Storage::Buffer, ContainerId<typename T::value_type>::value);
}

}  // namespace bindings::core
