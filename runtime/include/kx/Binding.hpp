// The interface that generated passthroughs are written against.
//
// A passthrough tests its input count, converts each given input in order
// into an Arg of the exact parameter type, calls the bound operation once with
// exactly the given arguments (so the declaration's defaults fill the rest),
// and hands the result over with ret():
//
//     void MFPassThrough7(KX_PT_PARAMS) {
//         kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
//             if (!kx::counts(c, 3, 5)) return;
//             kx::Arg<cv::Mat&> self(c, 0);
//             kx::Arg<const cv::_OutputArray&> a0(c, 1);
//             kx::Arg<int> a1(c, 2);
//             if (c.count() == 3) return kx::ret(c, KX_CALL(self.get().convertTo(a0.get(), a1.get())));
//             ...
//         });
//     }
//
// The categories of parameters and results follow from the C++ types; a
// result form that the key spells differently from the local declaration (a
// const result, say) is given to ret() explicitly.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kx/Containers.hpp"
#include "kx/Frame.hpp"
#include "kx/Objects.hpp"
#include "kx/Scalars.hpp"
#include "kx/Watch.hpp"

// The bound call as a callable that keeps the result's reference category.
#define KX_CALL(...) [&]() -> decltype(auto) { return __VA_ARGS__; }

namespace kx {

inline bool counts(const Call& c, int lo, int hi) { return c.count() >= lo && c.count() <= hi; }

template <typename T>
struct IsVector : std::false_type {};
template <typename E, typename A>
struct IsVector<std::vector<E, A>> : std::true_type {};

template <typename T>
concept Vector = IsVector<std::remove_cv_t<T>>::value;

// A fixed-length array parameter (written "Arr<N>" in keys): the element
// pointer of a container holding at least N elements.
template <typename E, std::size_t N>
struct FixedArray {};

// ---- parameters -------------------------------------------------------------------

template <typename P>
class Arg;

// Fundamental value, by value or by const reference.
template <typename P>
    requires Fundamental<std::remove_cvref_t<P>> &&
             (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>)
class Arg<P> {
    using V = std::remove_cvref_t<P>;
    // An enumeration is kept as its word (see enumFromWord).
    using Stored = typename std::conditional_t<std::is_enum_v<V>, std::underlying_type<V>, std::type_identity<V>>::type;

public:
    Arg(Call& c, int i) : value_(kxCppGetScalarValue<Stored>(c.input(i))) {}
    decltype(auto) get() const noexcept {
        if constexpr (std::is_enum_v<V>)
            return enumFromWord<V>(value_);
        else
            return static_cast<const V&>(value_);
    }

private:
    Stored value_;
};

// Fundamental by non-const reference: read like a value, passed as a local,
// and its final value output after the return value.
template <Fundamental V>
    requires(!std::is_const_v<V>)
class Arg<V&> final : public Call::Deferred {
public:
    Arg(Call& c, int i) : value_(kxCppGetScalarValue<V>(c.input(i))) { c.defer(this); }
    Arg(const Arg&) = delete;
    V& get() noexcept { return value_; }
    void emit(Call& c) const override { c.push(toHostScalar<V>(value_)); }

private:
    V value_;
};

// String, by value or by const reference.
template <typename P>
    requires std::is_same_v<std::remove_cvref_t<P>, std::string> &&
             (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>)
class Arg<P> {
public:
    Arg(Call& c, int i) : value_(kxCppGetScalarValue<std::string>(c.input(i))) {}
    const std::string& get() const noexcept { return value_; }

private:
    std::string value_;
};

namespace detail {
// The object a shared pointer argument holds: borrowed handles the call makes
// of it follow its shared ownership (see noteSharedObject).
template <typename C>
void noteShared(const C&) noexcept {}
template <typename U>
void noteShared(const cv::Ptr<U>& p) {
    if (p) noteSharedObject(p.get(), std::weak_ptr<const void>(p));
}
// Where input i is the one the policy says handles refer to (Policy::refersTo), its
// owner becomes the share that the call's owning handles keep, and what its
// read admitted the target they depend on. `read` is what the object's read
// took: where its address is not 0 that read has admitted the holder it
// names, so the share reads no field again.
template <typename C>
void keepIfKept(const Call& c, int i, const HandleFields& read) {
    if (c.policy().refersTo != i + 1) return;
    keepOwner(read.address != 0 ? kxCppHolderShare(c.input(i), read.holder) : kxCppHolderShare(c.input(i)));
    if (read.address == 0) return;
    if constexpr (requires { ContainerId<C>::value; })
        keepAdmitted(ContainerId<C>::value, sizeof(C));
    else
        keepAdmitted();
}
}  // namespace detail

namespace detail {
// A watch a parameter does not need.
struct NoWatch {
    template <typename... A>
    explicit NoWatch(const A&...) noexcept {}
    void check() const noexcept {}
};
// The vectors a writable object of class C lent (nothing for a class without
// data, which is never read, or an output proxy, whose targets are watched).
template <typename C>
using LentWatchOf = std::conditional_t<isTag<C>() || kOutputProxy<C>, NoWatch, LentWatch>;
}  // namespace detail

// Object by value (copied at the call), by reference or const reference: the
// object itself is needed, so address 0 is refused. An object the call may
// change is watched, with the vectors it lent, and so are the objects an
// output proxy designates (kx/Watch.hpp). A class without data (a tag, such
// as an operation tag that selects an overload) is checked by its class
// identifier alone and its object is never read: address 0 passes, and the
// call gets a tag object of the runtime's own (all objects of a tag are
// alike), unless the running policy needs the object.
template <typename P>
    requires BoundClass<std::remove_cvref_t<P>> && (!std::is_reference_v<P> || std::is_lvalue_reference_v<P>)
class Arg<P> {
    using C = std::remove_cvref_t<P>;
    static constexpr bool kWritable = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
    using Ref = std::conditional_t<kWritable, C&, const C&>;
    // What is watched of the object (its pointers and parts, with its
    // headers where it is a matrix), of the vectors it lent, of an output
    // proxy's targets, and of the headers of an object whose pointers are
    // not watched (an expression's operands): each only where the call may
    // change it.
    using PointersWatch = std::conditional_t<kWritable, Watch<C>, Watch<C, false>>;
    using LentVectorsWatch = std::conditional_t<kWritable, detail::LentWatchOf<C>, detail::NoWatch>;
    using TargetsWatch = std::conditional_t<kOutputProxy<C>, detail::TargetWatch, detail::NoWatch>;
    using OperandsWatch = std::conditional_t<kWritable && kHoldsHeaders<C> && !InternalPointers<C>::watched,
                                             detail::HeaderWatch<C>, detail::NoHeaders>;

    // The call may write through the headers of an object it may change, and
    // of an output proxy's targets (the proxy itself is a const parameter).
    static constexpr Access kUse = kWritable || kOutputProxy<C> ? Access::Write : Access::Read;

    static C* objectOf(const Array& handle, HandleFields& read, Access use) {
        if constexpr (detail::isTag<C>()) {
            if (activePolicy().tagsByIdentifier) {
                (void)kxCppGetPointer<C>(handle, read);
                static C tag;
                return &tag;
            }
        }
        return &kxCppGetObject<C>(handle, read, use);
    }
    Arg(Call& c, int i, HandleFields read, Access use)
        : object_(objectOf(c.input(i), read, use)),
          watch_(object_),
          lent_(object_, detail::extentOf<C>()),
          targets_(*object_),
          headers_(object_),
          keeper_(i == 0 && (c.policy().keeps != 0 || c.policy().kept == Kept::Forgets) && !c.policy().keptByResult
                      ? object_
                      : nullptr),
          keptMode_(c.policy().kept) {
        detail::noteShared(*object_);
        detail::keepIfKept<C>(c, i, read);
        // An input the object keeps: what its headers view, which the object depends on after the call.
        if (c.policy().keeps & (1u << (i + 1))) detail::noteKeptViews(Headers<C>::of(*object_));
    }

public:
    Arg(Call& c, int i) : Arg(c, i, HandleFields{}, kUse) {}
    // The object of a method declared const (`use`: Access::Read): watched as
    // any object the call may change (its mutable state may be), but its
    // headers are only read; an output proxy's own const methods write its
    // targets all the same.
    Arg(Call& c, int i, Access use) : Arg(c, i, HandleFields{}, kOutputProxy<C> ? kUse : use) {}
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() {
        watch_.check();
        targets_.check();
        lent_.check();
        headers_.check();
        // The object of a method that keeps inputs (read first, gone last):
        // it depends on what the views OpenCV kept of them hold, whether the
        // call returned or threw.
        keeper_.check(keptMode_);
    }
    Ref get() const noexcept { return *object_; }

private:
    C* object_;
    [[no_unique_address]] PointersWatch watch_;
    [[no_unique_address]] LentVectorsWatch lent_;
    [[no_unique_address]] TargetsWatch targets_;
    [[no_unique_address]] OperandsWatch headers_;
    detail::KeeperWatch<C> keeper_;
    Kept keptMode_;
};

// Object by pointer: address 0 passes as a null pointer.
template <typename C>
    requires BoundClass<std::remove_const_t<C>>
class Arg<C*> {
    using U = std::remove_const_t<C>;
    using PointersWatch = std::conditional_t<std::is_const_v<C>, Watch<U, false>, Watch<U>>;
    using LentVectorsWatch = std::conditional_t<std::is_const_v<C>, detail::NoWatch, detail::LentWatchOf<U>>;

    Arg(Call& c, int i, HandleFields read)
        : object_(kxCppGetPointer<U>(c.input(i), read, std::is_const_v<C> ? Access::Read : Access::Write)),
          watch_(object_),
          lent_(object_, detail::extentOf<U>()) {
        detail::keepIfKept<U>(c, i, read);
    }

public:
    Arg(Call& c, int i) : Arg(c, i, HandleFields{}) {}
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() {
        watch_.check();
        lent_.check();
    }
    C* get() const noexcept { return object_; }

private:
    C* object_;
    [[no_unique_address]] PointersWatch watch_;
    [[no_unique_address]] LentVectorsWatch lent_;
};

// Vector by const or non-const reference: the host-side array's own vector,
// used in place; a buffer container or address 0 is refused, and so is
// storage lent for reading only where the library writes into the vector.
template <typename P>
    requires Vector<std::remove_cvref_t<P>> && std::is_lvalue_reference_v<P>
class Arg<P> {
    using V = std::remove_cvref_t<P>;
    static constexpr bool kWritable = !std::is_const_v<std::remove_reference_t<P>>;

public:
    Arg(Call& c, int i) : reader_(c.input(i)), refers_(c.policy().refersTo == i + 1) {
        const V& v = reader_.vector();
        if (refers_) {
            detail::keepAdmitted();  // a proxy over the vector refers to it, reading none of its elements
        } else if constexpr (kHoldsHeaders<typename V::value_type>) {
            // The call reads its elements (and may write through them): the headers among them view storage
            // that lives (and is not lent for reading only).
            admitElementHeaders(v.data(), v.size(), InputName(c.input(i)), VectorNamed<typename V::value_type>::kText.data(),
                                c.policy().accessOf(i, kWritable));
        }
        if constexpr (kWritable) {
            reader_.checkWritable();
            watch_.emplace(&reader_.vector());
        }
    }
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() {
        if (!watch_) return;
        watch_->check();
        // The headers the call wrote into it (a proxy made over it writes none).
        noteElementHeaders(reader_.vector(), refers_ ? detail::Noted::Met : detail::Noted::Given);
        // What the object that lent it kept is revisited, as a change of its state.
        if (!refers_) detail::revisitKept(reader_.lender());
    }
    P get() const { return reader_.vector(); }

private:
    KxCppContainer<V> reader_;
    bool refers_;
    std::optional<detail::ElementsWatch<typename V::value_type>> watch_;
};

// Fixed-length array: the elements of a container of at least N elements.
template <typename E, std::size_t N>
class Arg<FixedArray<E, N>> {
public:
    Arg(Call& c, int i) : reader_(c.input(i)) {
        if (reader_.count() < N)
            refuse(refusal::kInvalidSize, "%s holds %zu elements of %s where %zu are needed", reader_.input().c_str(),
                   reader_.count(), ContainerId<E>::name, N);
    }
    E* get() { return reader_.getData(); }

private:
    KxCppContainer<std::vector<E>> reader_;
};

// The std::shared_ptr that an owning handle's holder keeps (the constructor
// of a shared pointer from any handle that owns a T).
template <typename T>
class Arg<const std::shared_ptr<T>&> {
public:
    Arg(Call& c, int i) : shared_(kxCppSharedFromHolder<T>(c.input(i))) {}
    const std::shared_ptr<T>& get() const noexcept { return shared_; }

private:
    std::shared_ptr<T> shared_;
};

// ---- results ----------------------------------------------------------------------

// Result forms, as the key's qualifier word writes them. Auto takes the form
// from the C++ type.
struct Auto {};
struct ByValue {};
struct ConstValue {};

namespace detail {

template <typename Form, typename R>
Array convertResult(R&& value) {
    using T = std::remove_reference_t<R>;
    using C = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<Form, ConstValue>) {
        static_assert(BoundClass<C>);
        return kxCppCreateStructFromPointer<const C>(std::make_shared<const C>(std::forward<R>(value)));
    } else if constexpr (std::is_same_v<Form, ByValue>) {
        return convertResult<Auto>(C(std::forward<R>(value)));
    } else if constexpr (std::is_pointer_v<C>) {
        using Pointee = std::remove_pointer_t<C>;
        static_assert(BoundClass<Pointee>, "pointer results must point to bound classes");
        return kxCppCreateStructFromPointer<Pointee>(value);
    } else if constexpr (Fundamental<C>) {
        return toHostScalar<C>(value);
    } else if constexpr (std::is_same_v<C, std::string>) {
        return kxCppCreateArray(value);
    } else if constexpr (Vector<C>) {
        using E = typename C::value_type;
        if constexpr (std::is_lvalue_reference_v<R>)
            return kxCppLendVector<E>(value);  // the library object's own vector
        else
            return kxCppHandOverVector<E>(std::make_unique<C>(std::move(value)));
    } else {
        static_assert(BoundClass<C>, "result class has no class identifier");
        if constexpr (std::is_lvalue_reference_v<R>)
            return kxCppCreateStructFromReference<C>(const_cast<C&>(value));
        else if constexpr (std::is_const_v<T>)
            return kxCppCreateStructFromPointer<const C>(std::make_shared<const C>(std::move(value)));
        else
            return kxCppCreateStructFromPointer<C>(std::make_shared<C>(std::move(value)));
    }
}

}  // namespace detail

// A step whose destructor acts instead of an after-step, whether or not the
// call returned, says so: `static constexpr bool kDestructorOnly = true;`.
template <typename A>
concept DestructorOnlyStep = requires { requires std::remove_cvref_t<A>::kDestructorOnly; };

namespace detail {
// An after-step sees the result (read-only) where it takes one; after() is
// for steps the result does not concern. A step with neither only lives
// until the results are made, which it must declare (DestructorOnlyStep):
// one that does nothing after the call does not compile.
template <typename A, typename R>
void runAfter(A& step, const R& result) {
    if constexpr (requires { step.after(result); })
        step.after(result);
    else if constexpr (requires { step.after(); })
        step.after();
    else
        static_assert(DestructorOnlyStep<A>, "an after-step needs after(result), after() or kDestructorOnly");
}
template <typename A>
void runAfter(A& step) {
    if constexpr (requires { step.after(); })
        step.after();
    else
        static_assert(DestructorOnlyStep<A>, "an after-step of a void call needs after() or kDestructorOnly");
}
}  // namespace detail

// Calls the bound operation and hands its result over: the return value
// first, then the final values of the by-reference fundamental parameters.
// `after` are the objects the key's guards returned before the call (a guard
// that records what the call did): once the call has returned, and before
// any result is converted, each one's after-step runs, in row order; a
// failure there is reported like the call's own.
template <typename Form = Auto, typename F, typename... After>
void ret(Call& c, F&& call, After&... after) {
    using R = decltype(call());
    if constexpr (std::is_void_v<R>) {
        call();
        (detail::runAfter(after), ...);
    } else if constexpr (sizeof...(After) == 0) {
        c.push(detail::convertResult<Form, R>(call()));
    } else {
        R&& result = call();
        (detail::runAfter(after, std::as_const(result)), ...);
        c.push(detail::convertResult<Form, R>(std::forward<R>(result)));
    }
    c.emitDeferred();
}

// Constructor: a new object owned by a new handle. Enumeration arguments
// travel as their words (EnumWord).
template <BoundClass T, typename... A>
void construct(Call& c, A&&... args) {
    c.push(kxCppCreateOwned<T>(forwardedArgument(std::forward<A>(args))...));
}

// Data member read: a class-typed member as a handle of the member itself,
// a vector or fixed-size array member as a container over its storage.
template <typename M>
void getMember(Call& c, M& member) {
    if constexpr (std::is_array_v<M>) {
        using E = std::remove_cv_t<std::remove_all_extents_t<M>>;
        c.push(kxCppLendBuffer<E>(&member[0], {std::extent_v<M>}));
    } else if constexpr (std::is_enum_v<std::remove_cv_t<M>>) {
        c.push(toHostScalar(member));  // read as its word, whatever value it holds
    } else if constexpr (Fundamental<std::remove_cv_t<M>> || std::is_pointer_v<M> ||
                         std::is_same_v<std::remove_cv_t<M>, std::string>) {
        c.push(detail::convertResult<Auto, M>(M(member)));
    } else {
        c.push(detail::convertResult<Auto, M&>(member));
    }
}

// Data member write from input 1. A vector member is assigned a copy of the
// designated vector, unless that is the member itself. `check` sees the
// converted value (an enumeration's word) before it is stored.
struct NoCheck {
    void operator()(const auto&) const noexcept {}
};
template <typename M, typename Check = NoCheck>
void setMember(Call& c, M& member, const Check& check = {}) {
    if constexpr (std::is_enum_v<M>) {
        // Stored through the underlying word: any 32-bit value the host gives
        // is kept as it is, never loaded as an enumeration value.
        const auto word = kxCppGetScalarValue<std::underlying_type_t<M>>(c.input(1));
        check(word);
        std::memcpy(&member, &word, sizeof word);
    } else if constexpr (Fundamental<M> || std::is_same_v<M, std::string>) {
        Arg<M> value(c, 1);
        check(value.get());
        member = value.get();
    } else if constexpr (Vector<M>) {
        Arg<const M&> value(c, 1);
        check(value.get());
        if (&value.get() != &member) {
            const detail::ElementsWatch<typename M::value_type> watch(&member);
            member = value.get();
            watch.check();
        }
    } else {
        Arg<const M&> value(c, 1);
        check(value.get());
        member = value.get();
        // An assigned object keeps its place; what it reached through its
        // pointers may be gone. An assigned header is met in the object
        // whose member it is (read first).
        if constexpr (BoundClass<M>) detail::invalidateOutside(&member, sizeof(M));
        if constexpr (kHoldsHeaders<M>) detail::noteHeaders(Headers<M>::of(member), detail::Noted::Given);
    }
}

}  // namespace kx
