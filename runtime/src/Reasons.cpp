/*
 * Turns an input or a list of extents into short text for messages. An InputsScope publishes a
 * call's inputs in the thread's frame, and InputName searches that frame for the input's index,
 * which Named then combines with a description. Names are resolved and formatted on first request,
 * so that request must come while the right scope is active.
 */
#include "kx/Reasons.hpp"

#include <cstdint>
#include <cstdio>

#include "ThreadFrame.hpp"
#include "kx/Objects.hpp"

namespace kx {

// Saves the enclosing call's inputs so that nested scopes restore them in reverse order. Only a
// pointer to the elements is kept, so the vector must outlive the scope and not reallocate.
detail::InputsScope::InputsScope(ThreadFrame& thread, const std::vector<quilix::data::Array>& inputs) noexcept
    : thread_(&thread), previousFirst_(thread.firstInput), previousCount_(thread.inputCount) {
    thread.firstInput = inputs.data();
    thread.inputCount = inputs.size();
}

detail::InputsScope::~InputsScope() {
    thread_->firstInput = previousFirst_;
    thread_->inputCount = previousCount_;
}

namespace {
int positionOf(const quilix::data::Array* input) noexcept {
    const detail::ThreadFrame& t = detail::tFrame;
    // Compared as integers because ordering pointers into unrelated arrays is unspecified. With
    // three inputs, an address two elements past the first gives 2, and one three past gives -1.
    const auto at = reinterpret_cast<std::uintptr_t>(input), first = reinterpret_cast<std::uintptr_t>(t.firstInput);
    if (t.firstInput == nullptr || at < first || at >= first + t.inputCount * sizeof(quilix::data::Array)) return -1;
    return static_cast<int>((at - first) / sizeof(quilix::data::Array));
}

// The first of the running passthrough's inputs that is a handle of
// `object`, or -1. Read only inside a refusal.
int positionOfObject(const void* object) noexcept {
    const detail::ThreadFrame& t = detail::tFrame;
    for (std::size_t i = 0; t.firstInput != nullptr && i < t.inputCount; ++i) {
        try {
            if (readObjectFields(t.firstInput[i]).address == reinterpret_cast<std::uintptr_t>(object)) return static_cast<int>(i);
        } catch (...) {
            // not a handle
        }
    }
    return -1;
}
}  // namespace

int InputName::position() const noexcept {
    // A found index is kept, even if the frame later describes other inputs.
    if (position_ == kUnresolved) position_ = object_ != nullptr ? positionOfObject(object_) : positionOf(input_);
    return position_;
}

const char* InputName::c_str() const noexcept {
    if (!written_) {
        written_ = true;
        const int at = position();
        if (at < 0)
            std::snprintf(text_, sizeof text_, "an input");
        else
            std::snprintf(text_, sizeof text_, "input %d", at);
    }
    return text_;
}

const char* Named::c_str() const noexcept {
    // Hands back the caller's own pointer, uncopied.
    if (form_ == kText) return what_;
    if (!written_) {
        written_ = true;
        if (form_ == kWhatThenInput)
            std::snprintf(text_, sizeof text_, "%s (%s)", what_, input_.c_str());
        else
            std::snprintf(text_, sizeof text_, "%s (%s)", input_.c_str(), what_);
    }
    return text_;
}

// Extents 2, 3 and 4 become "2x3x4".
ExtentsText::ExtentsText(const std::vector<std::size_t>& extents) noexcept {
    if (extents.empty()) {
        std::snprintf(text_, sizeof text_, "no extents");
        return;
    }
    std::size_t used = 0;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        const int n = std::snprintf(text_ + used, sizeof text_ - used, i == 0 ? "%zu" : "x%zu", extents[i]);
        // snprintf returns the length it needed, so reaching the remaining space means the text
        // was cut.
        if (n < 0 || used + static_cast<std::size_t>(n) >= sizeof text_) {
            std::snprintf(text_ + sizeof text_ - 4, 4, "...");
            return;
        }
        used += static_cast<std::size_t>(n);
    }
}

}  // namespace kx
