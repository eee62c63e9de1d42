// Runs of objects given by pointer: parameters through which a function reads
// or writes several objects lying one after another (a pointer and a count,
// or one object per channel).
//
// The library sees only the address of the first object, so the run must be
// known to hold enough objects before the call. A run is designated either by
// the handle of one object (a run of that one object; address 0 a run of
// none) or by the container struct of a host-side array of the class (all of
// its elements, as the container records them). The host-edited "dimensions"
// of a container never decide the length of a run.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "kx/Binding.hpp"

namespace kx {

template <BoundClass T>
class ObjectRun {
public:
    ObjectRun(Call& c, int i) {
        const HandleFields f = readObjectFields(c.input(i));
        if (f.classId == ContainerId<T>::value) {
            container_ = std::make_unique<KxCppContainer<std::vector<T>>>(c.input(i));
            first_ = container_->getData();
            size_ = container_->count();
            if (size_ == 0) first_ = nullptr;  // an empty vector may keep no storage
        } else {
            first_ = kxCppGetPointer<T>(c.input(i));
            size_ = first_ != nullptr ? 1 : 0;
        }
    }
    ObjectRun(const ObjectRun&) = delete;
    ObjectRun& operator=(const ObjectRun&) = delete;

    // The first object, or null for a run of none.
    T* first() const noexcept { return first_; }
    // Objects the run holds from first() on.
    std::size_t size() const noexcept { return size_; }

    // Refuses a run shorter than `needed` objects; a null run passes, for the
    // functions that handle a null pointer themselves.
    void requireUnlessNull(std::size_t needed) const {
        if (first_ != nullptr && needed > size_) refuse(refusal::kIndexOutOfRange);
    }
    // Refuses a null run and a run shorter than `needed` objects.
    void require(std::size_t needed) const {
        if (first_ == nullptr) refuse(refusal::kNullObject);
        if (needed > size_) refuse(refusal::kIndexOutOfRange);
    }

private:
    std::unique_ptr<KxCppContainer<std::vector<T>>> container_;
    T* first_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kx
