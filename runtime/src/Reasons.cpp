#include "kx/Reasons.hpp"

#include <cstdint>
#include <cstdio>

#include "kx/Objects.hpp"

namespace kx {

namespace {
// The running passthrough's inputs.
thread_local const quilix::data::Array* tFirst = nullptr;
thread_local std::size_t tCount = 0;
}  // namespace

detail::InputsScope::InputsScope(const std::vector<quilix::data::Array>& inputs) noexcept
    : previousFirst_(tFirst), previousCount_(tCount) {
    tFirst = inputs.data();
    tCount = inputs.size();
}

detail::InputsScope::~InputsScope() {
    tFirst = previousFirst_;
    tCount = previousCount_;
}

namespace {
int positionOf(const quilix::data::Array* input) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(input), first = reinterpret_cast<std::uintptr_t>(tFirst);
    if (tFirst == nullptr || at < first || at >= first + tCount * sizeof(quilix::data::Array)) return -1;
    return static_cast<int>((at - first) / sizeof(quilix::data::Array));
}

// The first of the running passthrough's inputs that is a handle of
// `object`, or -1. Read only inside a refusal.
int positionOfObject(const void* object) noexcept {
    for (std::size_t i = 0; tFirst != nullptr && i < tCount; ++i) {
        try {
            if (readObjectFields(tFirst[i]).address == reinterpret_cast<std::uintptr_t>(object)) return static_cast<int>(i);
        } catch (...) {
            // not a handle
        }
    }
    return -1;
}
}  // namespace

int InputName::position() const noexcept {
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

ExtentsText::ExtentsText(const std::vector<std::size_t>& extents) noexcept {
    if (extents.empty()) {
        std::snprintf(text_, sizeof text_, "no extents");
        return;
    }
    std::size_t used = 0;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        const int n = std::snprintf(text_ + used, sizeof text_ - used, i == 0 ? "%zu" : "x%zu", extents[i]);
        if (n < 0 || used + static_cast<std::size_t>(n) >= sizeof text_) {
            std::snprintf(text_ + sizeof text_ - 4, 4, "...");
            return;
        }
        used += static_cast<std::size_t>(n);
    }
}

}  // namespace kx
