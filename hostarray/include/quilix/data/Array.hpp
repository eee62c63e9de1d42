// Host arrays: handles and their release, typed views, element references and
// iterators.
//
// Every host handle that reaches the library is owned by a shared holder whose
// deleter gives it back through the host's release operation of its kind; it
// is released when its last owner goes, and in no other way. Copying an Array
// or making a view of it shares the handle. Every writable element access first
// lets the host unshare the array (operation 55), adopting the private copy the
// host may hand out; read-only access does not.
//
// Nothing here lets an exception out of a destructor or a deleter. Where the
// host answers no handle from an operation that has no error code (a cell's
// or a field's array, an iterator, a reference, a name list, the copy of an
// unshare step) for a handle it holds, it could not make one: the layer
// raises the host's allocation failure (code 19) there, before anything uses
// the missing handle.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "quilix/data/Exception.hpp"
#include "quilix/data/HostAbi.hpp"
#include "quilix/data/Resolve.hpp"

namespace quilix::data {

class Array;
struct Struct {};  // element type of struct arrays; never instantiated as a value

namespace detail {

// Host element type code of each element type.
template <typename T> struct TypeCode;
template <> struct TypeCode<bool> { static constexpr ArrayType value = ArrayType::LOGICAL; };
template <> struct TypeCode<double> { static constexpr ArrayType value = ArrayType::DOUBLE; };
template <> struct TypeCode<float> { static constexpr ArrayType value = ArrayType::SINGLE; };
template <> struct TypeCode<signed char> { static constexpr ArrayType value = ArrayType::INT8; };
template <> struct TypeCode<unsigned char> { static constexpr ArrayType value = ArrayType::UINT8; };
template <> struct TypeCode<short> { static constexpr ArrayType value = ArrayType::INT16; };
template <> struct TypeCode<unsigned short> { static constexpr ArrayType value = ArrayType::UINT16; };
template <> struct TypeCode<int> { static constexpr ArrayType value = ArrayType::INT32; };
template <> struct TypeCode<unsigned int> { static constexpr ArrayType value = ArrayType::UINT32; };
template <> struct TypeCode<long long> { static constexpr ArrayType value = ArrayType::INT64; };
template <> struct TypeCode<unsigned long long> { static constexpr ArrayType value = ArrayType::UINT64; };
template <> struct TypeCode<long> { static constexpr ArrayType value = ArrayType::INT64; };
template <> struct TypeCode<unsigned long> { static constexpr ArrayType value = ArrayType::UINT64; };
template <> struct TypeCode<Array> { static constexpr ArrayType value = ArrayType::CELL; };
template <> struct TypeCode<Struct> { static constexpr ArrayType value = ArrayType::STRUCT; };

template <typename T>
constexpr int typeCode = static_cast<int>(TypeCode<std::remove_const_t<T>>::value);

// Deleters: each gives one handle back to the host. They run when the last
// owner goes and let nothing out: a host that does not offer the release
// operation keeps the handle (asked again at the next release, as a
// resolution that failed is). The host's releases accept null.
struct ArrayDeleter {
    void operator()(impl::ArrayImpl* h) const noexcept {
        if (const auto fcn2 = releaseFunction<fn::DestroyArray, FunctionType::DESTROY_ARRAY>()) fcn2(h);
    }
};
struct ReferenceDeleter {
    void operator()(ReferenceImpl* h) const noexcept {
        if (const auto fcn2 = releaseFunction<fn::DestroyReference, FunctionType::DESTROY_REFERENCE>()) fcn2(h);
    }
};
struct IteratorDeleter {
    void operator()(IteratorImpl* h) const noexcept {
        if (const auto fcn2 = releaseFunction<fn::IteratorOp, FunctionType::DESTROY_ITERATOR>()) fcn2(h);
    }
};
struct FactoryDeleter {
    void operator()(impl::ArrayFactoryImpl* h) const noexcept {
        if (const auto destroyFcn = releaseFunction<fn::DestroyFactory, FunctionType::DESTROY_FACTORY>()) destroyFcn(h);
    }
};
struct NameListDeleter {
    void operator()(NameListImpl* h) const noexcept {
        if (const auto destroyFcn = releaseFunction<fn::DestroyNameList, FunctionType::DESTROY_NAME_LIST>()) destroyFcn(h);
    }
};

// Raises the host's allocation failure where an operation without an error
// code answered no handle.
inline void requireMade(const void* handle) {
    if (handle == nullptr) throwIfError(static_cast<int>(ExceptionType::OutOfMemory), {});
}

// Adoption: std::shared_ptr runs the deleter on the handle when its shared
// state cannot be allocated, so no handle is ever left without an owner.
inline std::shared_ptr<impl::ArrayImpl> adoptArray(impl::ArrayImpl* h) { return {h, ArrayDeleter{}}; }
inline std::shared_ptr<ReferenceImpl> adoptReference(ReferenceImpl* h) { return {h, ReferenceDeleter{}}; }

struct AdoptTag {};  // selects the constructors that adopt a new handle without a view check

template <typename T, bool ReadOnly> class ArrayElementTypedRef;

}  // namespace detail

using ReferenceHolder = std::shared_ptr<detail::ReferenceImpl>;

template <bool ReadOnly> class ArrayElementRef;
template <typename T> class TypedArray;
template <typename T> class TypedIterator;

class Array {
public:
    Array() noexcept = default;
    // Adopts a raw handle (null included).
    explicit Array(impl::ArrayImpl* handle) : pImpl_(detail::adoptArray(handle)) {}
    Array(const Array&) = default;
    Array(Array&&) noexcept = default;
    Array& operator=(const Array&) = default;
    Array& operator=(Array&&) noexcept = default;
    virtual ~Array() = default;

    ArrayType getType() const;
    std::vector<std::size_t> getDimensions() const;
    std::size_t getNumberOfElements() const;

    // Reference to the element at a linear index (unshares first).
    ArrayElementRef<false> operator[](std::size_t index);
    // Read-only reference to the element at a linear index: no unshare step,
    // since nothing is written through it (element 0 of a field's value when
    // a handle or container struct is read).
    ArrayElementRef<true> operator[](std::size_t index) const;

    impl::ArrayImpl* handle() const noexcept { return pImpl_.get(); }
    long useCount() const noexcept { return pImpl_.use_count(); }

protected:
    // Lets the host hand this object a private copy before a write.
    void unshare();

    std::shared_ptr<impl::ArrayImpl> pImpl_;
};

namespace detail {

// The element at `element` read as host type `code` and converted to T
// (unsigned long long or unsigned int), or type 8 for a code that is not
// logical or numeric.
template <typename T>
T castToType(const void* element, int code);

// Numeric element read through a reference (host operation 93).
template <typename T>
T getElement(ReferenceImpl* ref) {
    QX_HOST_FN(fcn, ReferenceElement, REFERENCE_ELEMENT);
    void* p = nullptr;
    throwIfError(fcn(ref, &p), {});
    return *static_cast<const T*>(p);
}

// Stores a scalar through a writable reference (host operation 95).
template <typename T>
void setElement(ReferenceImpl* ref, T value, int code) {
    QX_HOST_FN(fcn, ReferenceSetScalar, REFERENCE_SET_SCALAR);
    throwIfError(fcn(ref, code, &value), {});
}

// The array that a field or cell reference designates, as a new handle (97).
Array getArray(ReferenceImpl* ref);
// Stores an array into a field or cell (102); the caller keeps its handle.
void setArray(ReferenceImpl* ref, const Array& value);

}  // namespace detail

// Element reference of an untyped array; read through castTo.
template <bool ReadOnly>
class ArrayElementRef {
public:
    explicit ArrayElementRef(detail::ReferenceImpl* h) : ref_(detail::adoptReference(h)) {}
    detail::ReferenceImpl* handle() const noexcept { return ref_.get(); }

private:
    ReferenceHolder ref_;
};

// A reference to a cell's array, as a cell iterator gives it.
template <typename T>
class Reference {
public:
    explicit Reference(ReferenceHolder ref) : ref_(std::move(ref)) {}
    operator T() const { return detail::getArray(ref_.get()); }

private:
    ReferenceHolder ref_;
};

// Typed element reference. T is what it designates: Struct (a struct
// element), Array (a field or a cell) or a number; ReadOnly marks the
// references that const operations make.
template <typename T, bool ReadOnly>
class ArrayElementTypedRef {
public:
    explicit ArrayElementTypedRef(ReferenceHolder ref) : ref_(std::move(ref)) {}
    ArrayElementTypedRef(const ArrayElementTypedRef&) = default;
    ArrayElementTypedRef& operator=(const ArrayElementTypedRef&) = delete;

    detail::ReferenceImpl* handle() const noexcept { return ref_.get(); }
    const ReferenceHolder& holder() const noexcept { return ref_; }

    // Struct element narrowed to a field (host operation 19, in place).
    ArrayElementTypedRef<Array, ReadOnly> operator[](const std::string& field) const
        requires std::is_same_v<T, Struct>
    {
        QX_HOST_FN(fcn, ReferenceAddField, REFERENCE_ADD_FIELD);
        detail::throwIfError(fcn(ref_.get(), field.data(), field.size()), {});
        return ArrayElementTypedRef<Array, ReadOnly>(ref_);
    }

    // Struct element addressed by a further index (host operation 16, in place).
    ArrayElementTypedRef operator[](std::size_t index) const
        requires(std::is_same_v<T, Struct> && !ReadOnly)
    {
        QX_HOST_FN(fcn, ReferenceAddIndex, REFERENCE_ADD_INDEX);
        detail::throwIfError(fcn(ref_.get(), index), {});
        return ArrayElementTypedRef(ref_);
    }

    operator Array() const
        requires std::is_same_v<T, Array>
    {
        return detail::getArray(ref_.get());
    }

    void operator=(const Array& value) const
        requires(std::is_same_v<T, Array> && !ReadOnly)
    {
        detail::setArray(ref_.get(), value);
    }

    operator T() const
        requires(std::is_arithmetic_v<T> && ReadOnly)
    {
        return detail::getElement<T>(ref_.get());
    }

    void operator=(T value) const
        requires(std::is_arithmetic_v<T> && !ReadOnly)
    {
        detail::setElement<T>(ref_.get(), value, detail::typeCode<T>);
    }

private:
    ReferenceHolder ref_;
};

// Iterator over a typed array in the host's linear (column-major) order.
// Numeric and logical elements: a plain pointer into the host's contiguous
// storage, obtained once; no host call per step. Cells: the host's iterator
// handle, one host call per step, comparison and element access.
template <typename T>
class TypedIterator {
    using Elem = std::remove_const_t<T>;
    static constexpr bool kCell = std::is_same_v<Elem, Array>;

public:
    using iterator_category = std::conditional_t<kCell, std::forward_iterator_tag, std::random_access_iterator_tag>;
    using value_type = Elem;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    TypedIterator() noexcept = default;

    // Takes a host iterator handle over (begin and end only); the handle
    // goes back to the host where its holder cannot be made.
    explicit TypedIterator(detail::IteratorImpl* h) {
        if constexpr (kCell) {
            it_ = std::shared_ptr<detail::IteratorImpl>(h, detail::IteratorDeleter{});
            slot_ = detail::adoptReference(nullptr);
        } else {
            const std::unique_ptr<detail::IteratorImpl, detail::IteratorDeleter> temporary(h);
            QX_HOST_FN(fcn, IteratorElement, ITERATOR_ELEMENT);
            void* p = nullptr;
            fcn(h, &p);
            slot_ = static_cast<T*>(p);
        }
    }

    TypedIterator(const TypedIterator& other) : slot_(other.slot_) {
        if constexpr (kCell) it_ = clone(other.it_);
    }
    TypedIterator& operator=(const TypedIterator& other) {
        if (this != &other) {
            if constexpr (kCell) it_ = clone(other.it_);
            slot_ = other.slot_;
        }
        return *this;
    }
    TypedIterator(TypedIterator&&) noexcept = default;
    TypedIterator& operator=(TypedIterator&&) noexcept = default;

    TypedIterator& operator++() noexcept {
        if constexpr (kCell) {
            QX_HOST_FN(fcn, IteratorOp, INCREMENT_ITERATOR);
            fcn(it_.get());
        } else {
            ++slot_;
        }
        return *this;
    }

    bool operator==(const TypedIterator& other) const noexcept {
        if constexpr (kCell) {
            QX_HOST_FN(fcn, IteratorsEqual, ITERATORS_EQUAL);
            return fcn(it_.get(), other.it_.get());
        } else {
            return slot_ == other.slot_;
        }
    }
    bool operator!=(const TypedIterator& other) const noexcept { return !(*this == other); }

    // The cell at the current position (host operation 72).
    Reference<Array> getRef() const
        requires kCell
    {
        QX_HOST_FN(fcn, IteratorReference, ITERATOR_REFERENCE);
        detail::ReferenceImpl* r = nullptr;
        fcn(it_.get(), &r);
        detail::requireMade(r);
        return Reference<Array>(detail::adoptReference(r));
    }

    // Random access over numeric storage.
    T& operator*() const noexcept requires(!kCell) { return *slot_; }
    T* operator->() const noexcept requires(!kCell) { return slot_; }
    T& operator[](difference_type n) const noexcept requires(!kCell) { return slot_[n]; }
    TypedIterator operator++(int) noexcept requires(!kCell) { auto r = *this; ++slot_; return r; }
    TypedIterator& operator--() noexcept requires(!kCell) { --slot_; return *this; }
    TypedIterator operator--(int) noexcept requires(!kCell) { auto r = *this; --slot_; return r; }
    TypedIterator& operator+=(difference_type n) noexcept requires(!kCell) { slot_ += n; return *this; }
    TypedIterator& operator-=(difference_type n) noexcept requires(!kCell) { slot_ -= n; return *this; }
    TypedIterator operator+(difference_type n) const noexcept requires(!kCell) { return fromPointer(slot_ + n); }
    TypedIterator operator-(difference_type n) const noexcept requires(!kCell) { return fromPointer(slot_ - n); }
    friend TypedIterator operator+(difference_type n, const TypedIterator& i) noexcept requires(!kCell) { return i + n; }
    difference_type operator-(const TypedIterator& other) const noexcept requires(!kCell) { return slot_ - other.slot_; }
    bool operator<(const TypedIterator& o) const noexcept requires(!kCell) { return slot_ < o.slot_; }
    bool operator>(const TypedIterator& o) const noexcept requires(!kCell) { return slot_ > o.slot_; }
    bool operator<=(const TypedIterator& o) const noexcept requires(!kCell) { return slot_ <= o.slot_; }
    bool operator>=(const TypedIterator& o) const noexcept requires(!kCell) { return slot_ >= o.slot_; }

private:
    static TypedIterator fromPointer(T* p) noexcept {
        TypedIterator i;
        i.slot_ = p;
        return i;
    }
    static std::shared_ptr<detail::IteratorImpl> clone(const std::shared_ptr<detail::IteratorImpl>& src) {
        if (!src) return {};
        QX_HOST_FN(fcn, CloneIterator, CLONE_ITERATOR);
        detail::IteratorImpl* h = fcn(src.get());
        detail::requireMade(h);
        return std::shared_ptr<detail::IteratorImpl>(h, detail::IteratorDeleter{});
    }

    std::shared_ptr<detail::IteratorImpl> it_;  // cells only
    std::conditional_t<kCell, ReferenceHolder, T*> slot_{};
};

// Typed view of a host array; shares the handle of the array it was made from.
template <typename T>
class TypedArray : public Array {
public:
    using iterator = TypedIterator<T>;
    using const_iterator = TypedIterator<const T>;

    // View check: the host must accept the array's element type for T.
    explicit TypedArray(const Array& source) : Array(source) {
        const int actual = static_cast<int>(source.getType());
        QX_HOST_FN(fcn, IsValidConversion, IS_VALID_CONVERSION);
        bool ok = false;
        detail::throwIfError(fcn(detail::typeCode<T>, actual, &ok), {});
        if (!ok) throw detail::HostException<ExceptionType::InvalidArrayType>(detail::kCantConvertArray);
    }
    // A new array of T's host type, adopted without a check.
    TypedArray(detail::AdoptTag, impl::ArrayImpl* handle) : Array(handle) {}
    TypedArray(const TypedArray&) = default;
    TypedArray(TypedArray&&) noexcept = default;
    TypedArray& operator=(const TypedArray&) = default;
    TypedArray& operator=(TypedArray&&) noexcept = default;
    ~TypedArray() override = default;

    ArrayElementTypedRef<T, true> operator[](std::size_t index) const {
        return ArrayElementTypedRef<T, true>(reference(index));
    }
    ArrayElementTypedRef<T, false> operator[](std::size_t index) {
        unshare();
        return ArrayElementTypedRef<T, false>(reference(index));
    }

    iterator begin() {
        unshare();
        return iterator(firstIterator(true));
    }
    iterator end() {
        unshare();
        return iterator(pastLastIterator(true));
    }
    const_iterator begin() const { return const_iterator(firstIterator(false)); }
    const_iterator end() const { return const_iterator(pastLastIterator(false)); }

private:
    ReferenceHolder reference(std::size_t index) const {
        QX_HOST_FN(fcn, CreateReference, CREATE_REFERENCE);
        detail::ReferenceImpl* r = nullptr;
        detail::throwIfError(fcn(handle(), index, &r), {});
        return detail::adoptReference(r);
    }

    // A host iterator (none over no handle, as the host answers).
    detail::IteratorImpl* madeIterator(detail::IteratorImpl* it) const {
        if (handle() != nullptr) detail::requireMade(it);
        return it;
    }
    detail::IteratorImpl* firstIterator(bool writable) const {
        static const detail::fn::CreateIterator fcn3 =
            detail::probeFunction<detail::fn::CreateIterator>(detail::FunctionType::BEGIN_V2);
        if (fcn3) return madeIterator(fcn3(handle(), writable));
        QX_HOST_FN(fcn4, CreateIterator, BEGIN);
        return madeIterator(fcn4(handle(), writable));
    }
    detail::IteratorImpl* pastLastIterator(bool writable) const {
        static const detail::fn::CreateIterator fcn3 =
            detail::probeFunction<detail::fn::CreateIterator>(detail::FunctionType::END_V2);
        if (fcn3) return madeIterator(fcn3(handle(), writable));
        QX_HOST_FN(fcn4, CreateIterator, END);
        return madeIterator(fcn4(handle(), writable));
    }
};

// The struct-array view; behaves as TypedArray<Struct>.
class StructArray : public TypedArray<Struct> {
public:
    explicit StructArray(const Array& source) : TypedArray<Struct>(source) {}
    StructArray(detail::AdoptTag tag, impl::ArrayImpl* handle) : TypedArray<Struct>(tag, handle) {}
    ~StructArray() override = default;
};

namespace detail {

template <typename T>
T castToType(const void* element, int code) {
    static_assert(std::is_same_v<T, unsigned long long> || std::is_same_v<T, unsigned int>);
    auto fromInteger = [](auto v) { return static_cast<T>(v); };  // sign- or zero-extends, then wraps
    auto fromFloating = [](double v) -> T {
        constexpr double two63 = 9223372036854775808.0;
        if constexpr (std::is_same_v<T, unsigned long long>) {
            if (std::isnan(v) || v < -two63 || v >= 2 * two63) return 1ULL << 63;
            if (v >= two63) return static_cast<unsigned long long>(v);
            return static_cast<unsigned long long>(static_cast<long long>(v));
        } else {
            if (std::isnan(v) || v < -two63 || v >= two63) return 0U;
            return static_cast<unsigned int>(static_cast<unsigned long long>(static_cast<long long>(v)));
        }
    };
    switch (code) {
        case 0: return fromInteger(*static_cast<const unsigned char*>(element));
        case 3: return fromFloating(*static_cast<const double*>(element));
        case 4: return fromFloating(*static_cast<const float*>(element));
        case 5: return fromInteger(*static_cast<const signed char*>(element));
        case 6: return fromInteger(*static_cast<const unsigned char*>(element));
        case 7: return fromInteger(*static_cast<const short*>(element));
        case 8: return fromInteger(*static_cast<const unsigned short*>(element));
        case 9: return fromInteger(*static_cast<const int*>(element));
        case 10: return fromInteger(*static_cast<const unsigned int*>(element));
        case 11: return fromInteger(*static_cast<const long long*>(element));
        case 12: return fromInteger(*static_cast<const unsigned long long*>(element));
        default: throw HostException<ExceptionType::InvalidDataType>(kCantConvertElement);
    }
}

// castTo<unsigned long long or unsigned int, false>(element reference): the
// element converted from whatever numeric or logical host type it has.
// castTo<TypedArray<long long>, false>(field reference): the field's value,
// which the host must confirm is an int64 array.
template <typename T, bool B, typename Ref>
T castTo(const Ref& ref) {
    static_assert(!B, "only the non-strict conversion is used");
    if constexpr (std::is_same_v<T, TypedArray<long long>>) {
        QX_HOST_FN(fcn, ReferenceCheckArrayType, REFERENCE_CHECK_ARRAY_TYPE);
        throwIfError(fcn(ref.handle(), typeCode<long long>, false), {});
        QX_HOST_FN(fcn2, ReferenceGetArray, REFERENCE_GET_ARRAY);
        impl::ArrayImpl* a = nullptr;
        fcn2(ref.handle(), &a);
        requireMade(a);
        return TypedArray<long long>(AdoptTag{}, a);
    } else {
        QX_HOST_FN(fcn, ReferenceElement, REFERENCE_ELEMENT);
        void* p = nullptr;
        throwIfError(fcn(ref.handle(), &p), {});
        QX_HOST_FN(fcn2, ReferenceElementType, REFERENCE_ELEMENT_TYPE);
        int code = -1;
        throwIfError(fcn2(ref.handle(), &code), {});
        return castToType<T>(p, code);
    }
}

}  // namespace detail
}  // namespace quilix::data
