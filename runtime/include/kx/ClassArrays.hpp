// Host-side arrays of bound class elements: the "V/" operations of a class
// with a container identifier, over one template.
//
// A host-side array is a heap std::vector of the element class (one column of
// sizes or none) or an element buffer (two or more columns), recorded like
// every container the library hands out. Elements never cross as values: the
// host reaches them through handles that designate them in place.
//
// Each operation runs under the refusal policy its key is given (the default
// without one): the policy decides what the readers report for foreign
// containers and handles of address 0, whether "classID" is read, whether
// "append" reads its container before the count, and whether further inputs
// are ignored.
#pragma once

#include <type_traits>
#include <vector>

#include "kx/Binding.hpp"
#include "kx/HostArrays.hpp"

namespace kx {

template <BoundClass T>
struct ClassArray {
    // "delete": a buffer's container has its "dimensions" read first, so a
    // missing or mistyped field is reported with nothing freed; what is freed
    // is still decided by the storage's record.
    static void deleteArray(KX_PT_PARAMS, const Policy& p) {
        runPassThrough(KX_PT_ARGS, p, [](Call& c) {
            if (!fixedInputs(c, 1)) return;
            const StructArray s(c.input(0));
            if (readContainerAddressType(s) != 0) (void)readContainerDimensions(s);
            hostarrays::deleteStorage<T>(c);
        });
    }

    // "createBySize": default elements, in a vector or a buffer.
    static void createBySize(KX_PT_PARAMS, const Policy& p)
        requires std::is_default_constructible_v<T>
    {
        runPassThrough(KX_PT_ARGS, p, hostarrays::createBySize<T>);
    }

    // "append": a default element (one input) or a copy of the given object
    // (two); any other count appends nothing.
    static void append(KX_PT_PARAMS, const Policy& p) {
        runPassThrough(KX_PT_ARGS, p, [](Call& c) {
            if (c.count() < 1) return;
            if (c.policy().appendReadsAddressFirst) (void)readContainerAddress(StructArray(c.input(0)));
            if (c.count() == 1) {
                if constexpr (kCopyByAssignment<T>) {
                    const ContainerStorage<T> s = hostarrays::vectorStorageOf<T>(c.input(0));
                    std::vector<T>& v = *s.vector;
                    admitGrowth(v, c);
                    const Relocation moved(v);
                    const detail::VectorWatch<T> watch(&v);
                    appendByAssignment(v, nullptr);
                    watch.check();  // handles of elements that moved are refused from now on
                    moved.check(v);
                    detail::revisitKept(s.lender);  // the object that lent the vector revisits what it kept
                } else if constexpr (std::is_default_constructible_v<T>) {
                    const ContainerStorage<T> s = hostarrays::vectorStorageOf<T>(c.input(0));
                    std::vector<T>& v = *s.vector;
                    admitGrowth(v, c);
                    const Relocation moved(v);
                    const detail::VectorWatch<T> watch(&v);
                    v.emplace_back();
                    watch.check();  // handles of elements that moved are refused from now on
                    moved.check(v);
                    detail::revisitKept(s.lender);  // the object that lent the vector revisits what it kept
                }
            } else if (c.count() == 2) {
                const ContainerStorage<T> s = hostarrays::vectorStorageOf<T>(c.input(0));
                std::vector<T>& v = *s.vector;
                Arg<const T&> value(c, 1);
                admitGrowth(v, c);
                // The source may be an element, which a growth moves.
                const T* source = &value.get();
                const bool element = !v.empty() && source >= v.data() && source < v.data() + v.size();
                const std::size_t at = element ? static_cast<std::size_t>(source - v.data()) : 0;
                const Relocation moved(v);
                const detail::VectorWatch<T> watch(&v);
                if constexpr (kCopyByAssignment<T>)
                    appendByAssignment(v, &value.get());
                else
                    v.push_back(value.get());
                watch.check();
                moved.check(v);
                detail::noteCopied(element ? v[at] : *source, v.back());  // the copy views and keeps what its source does
                detail::revisitKept(s.lender);  // the object that lent the vector revisits what it kept
            }
        });
    }

    // "removeLast": hands out an owning copy of the last element, then drops it.
    static void removeLast(KX_PT_PARAMS, const Policy& p) {
        runPassThrough(KX_PT_ARGS, p, [](Call& c) {
            if (!fixedInputs(c, 1)) return;
            const ContainerStorage<T> s = hostarrays::vectorStorageOf<T>(c.input(0));
            std::vector<T>& v = *s.vector;
            hostarrays::requireLast(v, InputName(c.input(0)));
            // The copy would view and keep what the element does: refused once that went.
            detail::admitUse(v.back(), reinterpret_cast<std::uint64_t>(&v.back()), InputName(c.input(0)), classNameOf<T>(),
                             Access::Read);
            c.push(kxCppCreateOwned<T>(v.back()));
            const detail::VectorWatch<T> watch(&v);
            v.pop_back();
            watch.check();  // the last element's handles go with it
            detail::revisitKept(s.lender);  // the object that lent the vector revisits what it kept
        });
    }

    // "getElem": input 1 the index (read first), input 0 the container; a
    // handle of the element in place (of a const element in storage lent for
    // reading only).
    static void getElem(KX_PT_PARAMS, const Policy& p) {
        runPassThrough(KX_PT_ARGS, p, [](Call& c) {
            if (!fixedInputs(c, 2)) return;
            const auto index = kxCppGetScalarValue<unsigned long long>(c.input(1));
            const ContainerStorage<T> s = kxCppContainerWrapper<T>(c.input(0)).storage();
            T& element = elementAt(s, index, c);
            if constexpr (kHoldsHeaders<T>)  // the element's headers, where they lie
                detail::noteHeaders(Headers<T>::of(element));
            if (s.readOnly)
                c.push(kxCppCreateStructFromPointer<const T>(&element));
            else
                c.push(kxCppCreateStructFromPointer<T>(&element));
        });
    }

    // "setElem": input 0 the container, 1 the index, 2 the object to copy in.
    static void setElem(KX_PT_PARAMS, const Policy& p) {
        runPassThrough(KX_PT_ARGS, p, [](Call& c) {
            if (!fixedInputs(c, 3)) return;
            const kxCppContainerWrapper<T> container(c.input(0));
            const auto index = kxCppGetScalarValue<unsigned long long>(c.input(1));
            Arg<const T&> value(c, 2);
            const ContainerStorage<T> s = container.storage();
            s.checkWritable();
            T& element = elementAt(s, index, c);
            element = value.get();
            detail::invalidateOutside(&element, sizeof(T));  // what the old value reached may be gone
            // It views and keeps what its source does, and nothing of what it kept before.
            if (&element != &value.get()) {
                detail::forgetKept(&element);
                detail::noteCopied(value.get(), element);
            }
            detail::revisitKept(s.lender);  // the object that lent the vector revisits what it kept
        });
    }

    static void updateQDA(KX_PT_PARAMS, const Policy& p) { runPassThrough(KX_PT_ARGS, p, hostarrays::updateQDA<T>); }

    // The same operations under the default policy.
    static void deleteArray(KX_PT_PARAMS) { deleteArray(KX_PT_ARGS, kDefaultPolicy); }
    static void createBySize(KX_PT_PARAMS)
        requires std::is_default_constructible_v<T>
    {
        createBySize(KX_PT_ARGS, kDefaultPolicy);
    }
    static void append(KX_PT_PARAMS) { append(KX_PT_ARGS, kDefaultPolicy); }
    static void removeLast(KX_PT_PARAMS) { removeLast(KX_PT_ARGS, kDefaultPolicy); }
    static void getElem(KX_PT_PARAMS) { getElem(KX_PT_ARGS, kDefaultPolicy); }
    static void setElem(KX_PT_PARAMS) { setElem(KX_PT_ARGS, kDefaultPolicy); }
    static void updateQDA(KX_PT_PARAMS) { updateQDA(KX_PT_ARGS, kDefaultPolicy); }

private:
    // Appends a default element, or a copy of `*value`, to a vector of a
    // class copied by assignment (kCopyByAssignment): a full vector grows into
    // new storage of default elements, each old one assigned over, so that no
    // element is ever made by the copy constructor. `value` may designate an
    // element of `v`: the old storage lives until the copy is made.
    static void appendByAssignment(std::vector<T>& v, const T* value) {
        std::vector<T> old;
        if (v.size() == v.capacity()) {
            std::vector<T> grown;
            grown.reserve(v.empty() ? 1 : 2 * v.size());
            grown.resize(v.size());
            for (std::size_t i = 0; i < v.size(); ++i) grown[i] = v[i];
            v.swap(grown);
            old.swap(grown);
        }
        v.emplace_back();
        if (value) v.back() = *value;
    }

    // An append to a full vector relocates every element: where an
    // element's runs of headers (a matcher's collections) were copied to new
    // storage, the views recorded there go with them, and what lay in the
    // old storage goes (the views of its direct headers and what it kept
    // move with the vector itself).
    class Relocation {
    public:
        explicit Relocation(const std::vector<T>& v) {
            if constexpr (kHoldsHeaders<T>)
                if (!v.empty() && v.size() == v.capacity()) {
                    bool any = false;
                    runs_.reserve(v.size());
                    for (const T& e : v) {
                        runs_.push_back(detail::runsOf(e));
                        any = any || runs_.back().count > 0;
                    }
                    if (any)
                        data_ = v.data();
                    else
                        runs_.clear();
                }
        }
        Relocation(const Relocation&) = delete;
        Relocation& operator=(const Relocation&) = delete;
        void check(const std::vector<T>& v) const noexcept {
            if (data_ == nullptr || v.data() == data_) return;
            const std::ptrdiff_t shift = reinterpret_cast<const char*>(v.data()) - reinterpret_cast<const char*>(data_);
            for (std::size_t i = 0; i < runs_.size() && i < v.size(); ++i) detail::runsMoved(runs_[i], shift);
        }

    private:
        const T* data_ = nullptr;
        std::vector<detail::RunsBefore> runs_;
    };

    // An append to a full vector copies every element; where a copy reads
    // what its headers view (a camera's clones its matrices), those views
    // must live.
    static void admitGrowth(const std::vector<T>& v, const Call& c) {
        if constexpr (kCopyReadsViews<T>)
            if (v.size() == v.capacity()) admitElementHeaders(v.data(), v.size(), InputName(c.input(0)), classNameOf<T>());
    }

    // The element at the index input 1 gives.
    static T& elementAt(const ContainerStorage<T>& s, unsigned long long index, const Call& c) {
        hostarrays::requireIndex(s, index, InputName(c.input(1)));
        return s.vector ? (*s.vector)[index] : s.buffer[index];
    }
};

}  // namespace kx
