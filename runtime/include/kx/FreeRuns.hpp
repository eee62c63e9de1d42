// Runs of objects given by pointer: parameters through which a function reads
// or writes several objects lying one after another (a pointer and a count,
// or one object per channel).
//
// The library sees only the address of the first object, so the run must be
// known to hold enough objects before the call. A run is designated by the
// handle of its first object, read like any object handle (the container
// struct of a host-side array is not a handle of the class and is refused):
// - the handle of element i of a recorded host-side array of the class, as
//   its element access hands it out, starts a run of the elements from i to
//   the array's end;
// - the handle of any other object is a run of that one object.
// Address 0 is no run: the library's declarations take none, and some of its
// functions would read through it, so it is refused like a null object. The
// host-edited "dimensions" of a container never decide the length of a run.
#pragma once

#include <cstddef>

#include "kx/Binding.hpp"

namespace kx {

template <BoundClass T>
class ObjectRun {
public:
    // Whether the function reads the run's objects or writes into them too
    // (kx::Access::Read, kx::Access::Write).
    using Access = kx::Access;

    ObjectRun(Call& c, int i, Access access = Access::Read)
        : first_(kxCppGetPointer<T>(c.input(i), access)), input_(c.input(i)), access_(access) {
        if (first_ == nullptr) refuseNullHandle(c.input(i), classNameOf<T>());
        bool readOnly = false;
        available_ = kxCppRecordedElementsFrom<T>(first_, &readOnly);
        if (available_ == 0) available_ = 1;  // a lone object
        if (access == Access::Write && readOnly)
            refuse(refusal::kContainerMismatch, "%s (%s) starts a run of elements lent for reading only, which this call writes",
                   input_.c_str(), classNameOf<T>());
    }
    ObjectRun(const ObjectRun&) = delete;
    ObjectRun& operator=(const ObjectRun&) = delete;

    // The first object.
    T* first() const noexcept { return first_; }
    // Objects the run holds from first() on.
    std::size_t available() const noexcept { return available_; }

    // Refuses a count beyond the run ("IndexOutOfRange"), and a run whose
    // objects past the first include a header whose storage went, or, to be
    // written, one over storage lent for reading only (the first's was
    // checked when its handle was read).
    void require(std::size_t count) const {
        if (count > available_)
            refuse(refusal::kIndexOutOfRange, "a count of %zu objects runs past the %zu that %s (%s) holds from its object on",
                   count, available_, input_.c_str(), classNameOf<T>());
        if (count > 1)
            admitElementHeaders(first_ + 1, count - 1, input_, classNameOf<T>(), access_);
    }
    // The same for a count of the library's int type, where a negative count
    // is refused as a size ("InvalidSize").
    void requireCount(int count) const {
        if (count < 0)
            refuse(refusal::kInvalidSize, "the count %d of objects in the run %s (%s) starts is negative", count,
                   input_.c_str(), classNameOf<T>());
        require(static_cast<std::size_t>(count));
    }

private:
    T* first_ = nullptr;
    InputName input_;
    Access access_;
    std::size_t available_ = 0;
};

}  // namespace kx
