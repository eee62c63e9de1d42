/*
 * Fits a list of sizes to exactly n entries by adding or removing only ones, so the product of the
 * sizes stays the same, and refuses a list that has too few ones to remove.
 */
#include "kx/Images.hpp"

namespace kx {

template <>
std::vector<std::size_t> kxCppConvertDimsFromNUtoCPP<false>(const std::vector<std::size_t>& dims, std::size_t n,
                                                            const InputName& source) {
    const std::size_t m = dims.size();
    if (m == n) return dims;
    if (m < n) {
        // {3, 4} with n = 4 becomes {1, 1, 3, 4}; an empty list becomes n ones.
        std::vector<std::size_t> result(n - m, 1);
        result.insert(result.end(), dims.begin(), dims.end());
        return result;
    }
    // Drop the first m - n entries equal to 1; every other entry stays in order.
    std::size_t surplus = m - n;
    // Counting first ensures the loop below can use up surplus and leave n entries: {1, 3, 1, 4}
    // gives {3, 1, 4} for n = 3, but n = 1 needs three ones and finds two.
    std::size_t ones = 0;
    for (std::size_t d : dims) ones += d == 1;
    if (ones < surplus)
        refuse(refusal::kInvalidSize, "%s has sizes %s, more than %zu of them other than 1", source.c_str(),
               ExtentsText(dims).c_str(), n);
    std::vector<std::size_t> result;
    result.reserve(n);
    for (std::size_t d : dims) {
        if (d == 1 && surplus > 0) {
            --surplus;
            continue;
        }
        result.push_back(d);
    }
    return result;
}

}  // namespace kx
