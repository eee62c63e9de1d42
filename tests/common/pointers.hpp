// Objects the library hands out in shared pointers: the keys of a class's
// pointer (cv::Ptr<C>) and adaptor (BasePtr<C>), an object made by its
// factory key and reached through the adaptor, and a check of every pointer
// and adaptor key of a class over a pointer that holds an object.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/libtest.hpp"
#include "common/made.hpp"
#include "common/owned.hpp"

namespace pointers {

using libtest::call;
using libtest::intOf;
using libtest::one;
using testhost::HandleFields;
using testhost::HArray;
using testhost::readHandle;

inline std::string ptrOf(const std::string& cls) { return "cv::Ptr<" + cls + ">"; }
// The adaptor's key that gives the object a pointer holds.
inline std::string basePtrKey(const std::string& cls) {
    return "MF/static/BasePtr<" + cls + ">/getBasePtr@[cv::Ptr<" + cls + ">]#[" + cls + "]Ptr";
}
// The class's own factory without arguments.
inline std::string createKey(const std::string& cls) { return "MF/static/" + cls + "/create#[cv::Ptr<" + cls + ">]"; }

// An object in a pointer the library made: the owning pointer handle,
// released when this goes, and the borrowed handle of the object, through
// the adaptor.
struct Held {
    std::string cls;
    HArray ptr, object;
    // Made by the class's own factory without arguments.
    explicit Held(const std::string& c) : Held(c, createKey(c)) {}
    // Made by `factory` with these inputs.
    Held(const std::string& c, const std::string& factory, std::vector<const HArray*> args = {}) : cls(c) {
        ptr = one(call(factory, std::move(args)));
        object = one(call(basePtrKey(cls), {&ptr}));
    }
    // Taking over a pointer handle a key gave.
    Held(const std::string& c, HArray p) : cls(c), ptr(std::move(p)) { object = one(call(basePtrKey(cls), {&ptr})); }
    ~Held() { libtest::release(ptrOf(cls), ptr); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // Calls a method key with the object first.
    testhost::CallResult operator()(const std::string& key, std::vector<const HArray*> rest = {}) const {
        rest.insert(rest.begin(), &object);
        return call(key, std::move(rest));
    }
};

// ---- the pointer and adaptor keys ------------------------------------------------

struct PointerIds {
    std::uint32_t pointer, object, adaptor;
};
// Those of cv::Ptr<T>, T and BasePtr<T>.
template <typename T>
constexpr PointerIds pointerIdsOf() {
    return {classid::of<cv::Ptr<T>>, classid::of<T>, classid::of<BasePtr<T>>};
}

// The shared-pointer and adaptor keys of class T (spelled `cls` in keys),
// over `held`, a library pointer (handle `heldHandle`) holding an object:
// an empty pointer and its null object handle, a copy that shares the
// object, reset and release of the copy only, the object handle through the
// adaptor, a new adaptor holding nothing and its copy, and every release
// but that of `heldHandle`.
template <typename T>
void expectPointerKeysOver(const std::string& cls, const PointerIds& ids, const HArray& heldHandle,
                           const cv::Ptr<T>& held) {
    using libtest::expectError;
    using libtest::expectSilent;
    using libtest::objectOf;
    using libtest::release;
    const std::string ptr = ptrOf(cls), base = "BasePtr<" + cls + ">";
    const std::string emptyKey = "MF/" + ptr + "/empty#[bool]";
    const std::string getBase = basePtrKey(cls);
    HArray empty = one(call("A/" + ptr, {}));
    EXPECT_EQ(readHandle(empty).classID, ids.pointer);
    EXPECT_EQ(readHandle(empty).sharedPtrClassID, ids.pointer + 1);
    EXPECT_EQ(intOf(call(emptyKey, {&empty})), 1);
    EXPECT_EQ(readHandle(one(call(getBase, {&empty}))), (HandleFields{0, ids.object, 0, ids.object + 1}));

    HArray copy = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&heldHandle}));
    EXPECT_EQ(objectOf<cv::Ptr<T>>(copy).get(), held.get());
    EXPECT_EQ(held.use_count(), 2);
    EXPECT_EQ(intOf(call(emptyKey, {&copy})), 0);
    EXPECT_EQ(readHandle(one(call(getBase, {&copy}))),
              (HandleFields{reinterpret_cast<std::uint64_t>(held.get()), ids.object, 0, ids.object + 1}));
    expectSilent(call("MF/" + ptr + "/reset#[void]", {&copy}));
    EXPECT_EQ(intOf(call(emptyKey, {&copy})), 1);
    EXPECT_EQ(held.use_count(), 1);
    HArray second = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&heldHandle}));
    expectSilent(call("MF/" + ptr + "/release#[void]", {&second}));
    EXPECT_EQ(intOf(call(emptyKey, {&second})), 1);
    EXPECT_FALSE(held.empty());
    expectSilent(call(emptyKey, {&copy, &copy}));

    HArray adaptor = one(call("A/" + base, {}));
    EXPECT_EQ(readHandle(adaptor).classID, ids.adaptor);
    EXPECT_EQ(readHandle(one(call("DM/?get/" + base + "/basePtr", {&adaptor}))), (HandleFields{0, ids.object, 0, ids.object + 1}));
    HArray adaptorCopy = one(call("A/" + base + "@[" + base + "]ConstRef", {&adaptor}));
    EXPECT_EQ(readHandle(adaptorCopy).classID, ids.adaptor);
    // The adaptor is not a pointer.
    expectError(call(getBase, {&adaptor}), errors::kInterface, errors::kAccessViolation);
    for (HArray* h : {&empty, &copy, &second}) release(ptr, *h);
    for (HArray* h : {&adaptor, &adaptorCopy}) release(base, *h);
    EXPECT_EQ(held.use_count(), 1);
}

// The same keys over `factory`, a pointer the library's factory gave (moved
// into a pointer the library makes).
template <typename T>
void expectPointerKeys(const std::string& cls, const PointerIds& ids, cv::Ptr<T> factory) {
    SCOPED_TRACE(cls);
    made::Pool o;
    auto [heldHandle, held] = o.object<cv::Ptr<T>>(ptrOf(cls), factory);
    factory.reset();
    expectPointerKeysOver<T>(cls, ids, heldHandle, held);
}

}  // namespace pointers
