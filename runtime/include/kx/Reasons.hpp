// The pieces of a refusal's reason that name what was given: the input's
// position and the sizes it holds. Each is written into a buffer of its own,
// so that a reason is formed without allocating (see kxCppRefusal); pass
// c_str() to refuse()'s "%s".
#pragma once

#include <cstddef>
#include <vector>

#include "quilix/data/Array.hpp"

namespace kx {

// How a reason names an input: "input 2" for the running passthrough's
// input 2, counting the inputs as the passthrough receives them, from 0
// (the object of a method, a data member or a host-side array operation is
// input 0, and so is the first argument of a free function or a
// constructor); "an input" for an array that is none of them (a copy, or
// one read outside a passthrough). The position comes from the array
// itself: a reader given `c.input(i)`, or a reference to it, names input i.
// Only the array's address is kept on the way; the position is found and
// the text written when a refusal asks for them, so that a call that is not
// refused pays for neither.
class InputName {
public:
    InputName() noexcept : InputName(-1) {}
    explicit InputName(int position) noexcept : position_(position < 0 ? -1 : position) {}
    explicit InputName(const quilix::data::Array& input) noexcept : input_(&input) {}

    // The position, or -1.
    int position() const noexcept;
    const char* c_str() const noexcept;

private:
    static constexpr int kUnresolved = -2;
    const quilix::data::Array* input_ = nullptr;  // compared, never read
    mutable int position_ = kUnresolved;
    mutable bool written_ = false;
    mutable char text_[24];
};

// Extents as a reason writes them: "2x3x4" ("no extents" for none); a list
// too long for the buffer ends in "...". Made only inside a refusal.
class ExtentsText {
public:
    explicit ExtentsText(const std::vector<std::size_t>& extents) noexcept;
    const char* c_str() const noexcept { return text_; }

private:
    char text_[96];
};

namespace detail {
// The inputs of the passthrough running on this thread while it lives
// (the frame's Call holds one), so that InputName finds an input's position.
class InputsScope {
public:
    explicit InputsScope(const std::vector<quilix::data::Array>& inputs) noexcept;
    ~InputsScope();
    InputsScope(const InputsScope&) = delete;
    InputsScope& operator=(const InputsScope&) = delete;

private:
    const quilix::data::Array* previousFirst_;
    std::size_t previousCount_;
};
}  // namespace detail

}  // namespace kx
