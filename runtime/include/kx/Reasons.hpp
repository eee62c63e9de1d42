// The pieces of a refusal's reason that name what was given: the input's
// position and the sizes it holds. Each is written into a buffer of its own,
// so that a reason is formed without allocating (see kxCppRefusal); pass
// c_str() to refuse()'s "%s".
#pragma once

#include <cstddef>
#include <memory>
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
//
// A guard, which is given the call's C++ arguments rather than its arrays,
// names the input an object came from with InputName::of(object): "input i"
// where the running passthrough's input i is a handle that designates that
// object, "an input" where none does (an argument converted from a value).
class InputName {
public:
    InputName() noexcept : InputName(-1) {}
    explicit InputName(int position) noexcept : position_(position < 0 ? -1 : position) {}
    explicit InputName(const quilix::data::Array& input) noexcept : input_(&input) {}
    template <typename T>
    static InputName of(const T& object) noexcept {
        InputName n;
        n.position_ = kUnresolved;
        n.object_ = static_cast<const void*>(std::addressof(object));
        return n;
    }

    // The position, or -1.
    int position() const noexcept;
    const char* c_str() const noexcept;

private:
    static constexpr int kUnresolved = -2;
    const quilix::data::Array* input_ = nullptr;  // compared, never read
    const void* object_ = nullptr;                // the object a handle among the inputs designates
    mutable int position_ = kUnresolved;
    mutable bool written_ = false;
    mutable char text_[24];
};

// What a helper's reason calls an object: a text alone ("src", "the
// iterator's matrix"), a text and the input the object came from ("the
// sparse matrix (input 0)"), or a handle's input and its class, as the
// runtime names handles ("input 0 (cv::MatExpr)"); written when a refusal
// asks for it.
class Named {
public:
    Named(const char* what) noexcept : what_(what) {}  // NOLINT: a helper is given its name as text
    Named(const char* what, const InputName& input) noexcept : what_(what), input_(input), form_(kWhatThenInput) {}
    static Named handle(const InputName& input, const char* className) noexcept {
        Named n(className, input);
        n.form_ = kInputThenClass;
        return n;
    }

    const char* c_str() const noexcept;

private:
    enum Form : unsigned char { kText, kWhatThenInput, kInputThenClass };
    const char* what_;
    InputName input_;
    Form form_ = kText;
    mutable bool written_ = false;
    mutable char text_[128];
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
struct ThreadFrame;

// The inputs of the passthrough running on this thread while it lives
// (the frame's Call holds one), so that InputName finds an input's position.
class InputsScope {
public:
    InputsScope(ThreadFrame& thread, const std::vector<quilix::data::Array>& inputs) noexcept;
    ~InputsScope();
    InputsScope(const InputsScope&) = delete;
    InputsScope& operator=(const InputsScope&) = delete;

private:
    ThreadFrame* thread_;
    const quilix::data::Array* previousFirst_;
    std::size_t previousCount_;
};
}  // namespace detail

}  // namespace kx
