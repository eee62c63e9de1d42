#include "kx/Scalars.hpp"

namespace kx {

Array kxCppCreateArray(const std::string& s) {
    ArrayFactory f;
    return f.createFilledArray<signed char>({1, s.size()}, [&](signed char* out) {
        for (char c : s) *out++ = static_cast<signed char>(c);
    });
}

}  // namespace kx
