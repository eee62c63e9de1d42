#include "kx/Scalars.hpp"

namespace kx {

Array kxCppCreateArray(const std::string& s) {
    ArrayFactory f;
    auto bytes = f.createArray<signed char>({1, s.size()});
    auto it = bytes.begin();
    for (char c : s) {
        *it = static_cast<signed char>(c);
        ++it;
    }
    return bytes;
}

}  // namespace kx
