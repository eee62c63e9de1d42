// The table that holds a referrer to what it refers to. A row makes its
// target and the referrer over it, and has every use served with OpenCV's
// answer on the same objects; then it ends the target in each way it can
// end, takes the freed blocks back and overwrites them, and makes every use
// again: refused, naming the referrer's input and what went, where nothing
// owned the target; served as before, where the referrer keeps the target's
// owner alive; served as OpenCV answers on the target as it is now, where
// the target lives on. The referrer's own release then frees it, once. The
// records suite's files of referrers share it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "common/checks.hpp"
#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/keytable.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/reasons.hpp"
#include "common/vectors.hpp"

namespace records_table {

using errors::kInterface;
using errors::kUnknownHandle;
using libtest::call;
using libtest::expectSilent;
using libtest::f64;
using libtest::i64;
using libtest::make;
using libtest::objectOf;
using libtest::Owned;
using testhost::CallResult;
using testhost::HArray;

inline const HArray* lit(const HArray& h) { return &h; }

// ---- answers as text -------------------------------------------------------------------

template <typename T>
std::string num(T v) {
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)  // bool too: keys answer a bool as 0 or 1
        return std::to_string(static_cast<long long>(v));
    else
        return reasons::text("%.17g", static_cast<double>(v));
}
// A number a key answered, written as num writes the C++ value.
inline std::string numberOf(const HArray& a) {
    switch (a.type()) {
        case 0: return num(a.scalarValue<bool>());
        case 3: return num(a.scalarValue<double>());
        case 11: return num(a.scalarValue<long long>());
        case 12: return num(static_cast<long long>(a.scalarValue<unsigned long long>()));
        default: return "a result of type " + std::to_string(a.type());
    }
}
// A matrix's header, and its elements' bytes where `bytes`.
inline std::string matText(const cv::Mat& m, bool bytes = true) {
    std::string s = "dims " + num(m.dims) + " size";
    for (int i = 0; i < m.dims; ++i) s += " " + num(m.size[i]);
    s += " type " + num(m.type());
    if (!bytes || m.empty()) return s;
    const cv::Mat c = m.isContinuous() ? m : m.clone();
    s += " bytes";
    for (std::size_t i = 0; i < c.total() * c.elemSize(); ++i)
        s += reasons::text(" %02x", static_cast<unsigned>(c.data[i]));
    return s;
}
inline std::string umatText(const cv::UMat& u) { return matText(u.getMat(cv::ACCESS_READ)); }
inline std::string scalarText(const cv::Scalar& v) {
    return num(v[0]) + " " + num(v[1]) + " " + num(v[2]) + " " + num(v[3]);
}
template <typename T, typename F>
std::string listText(const std::vector<T>& v, F text) {
    std::string s = num(v.size()) + ":";
    for (const T& e : v) s += " [" + text(e) + "]";
    return s;
}

inline std::string reportText(const CallResult& r) { return "report " + r.errorId + ": " + r.errorMessage; }
inline bool served(const CallResult& r) { return r.errorCalls == 0; }

// ---- the table -------------------------------------------------------------------------

// What a row made: its target (a handle or host-side array kept in `o` until
// an end releases it), the referrer over it and what OpenCV is called on.
struct Scene {
    Owned o;
    const HArray* target = nullptr;
    HArray referrer;
    std::string referrerClass;
    bool borrowed = false;   // the referrer is a handle without holder: its releases free nothing
    HArray lent;             // a vector a library object lends, where it is the target
    bool lives = true;       // whether the test may read the target and what a use gave
    void* object = nullptr;  // what the referrer designates, as the test reads it
    int flags = 0;           // a proxy's: those of OpenCV's own proxy over `object`
    const HArray* second = nullptr;  // a second target, where a row has one
    cv::Mat equal;           // a matrix equal to the target, or to what the referrer sees
    cv::UMat equalU;
    cv::SparseMat equalSparse;
};

// What a use answered: the call that took the referrer, and the whole use's
// answer as text (a result, or the report where a call was not served).
struct Answer {
    CallResult call;
    std::string text;
};
// The answer of a call with one result, read by `read` where the target lives.
inline Answer single(const Scene& s, CallResult r, const std::function<std::string(const HArray&)>& read) {
    std::string text = !r.ok() ? reportText(r) : s.lives ? read(r.outputs[0]) : "served";
    return {std::move(r), std::move(text)};
}
// The answer of a call without a result: `read` of what it changed.
inline Answer effect(const Scene& s, CallResult r, const std::function<std::string()>& read) {
    std::string text = !served(r) ? reportText(r) : s.lives ? read() : "served";
    return {std::move(r), std::move(text)};
}
// An owning handle's object read by `read`, then released as `cls`.
template <typename T>
std::function<std::string(const HArray&)> readAndRelease(const std::string& cls, std::string (*read)(const T&)) {
    return [cls, read](const HArray& h) {
        std::string text = read(objectOf<T>(h));
        libtest::release(cls, h);
        return text;
    };
}
inline std::string matOf(const cv::Mat& m) { return matText(m); }
inline std::string scalarOf(const cv::Scalar& v) { return scalarText(v); }
inline std::string pointOf(const cv::Point& p) { return num(p.x) + "," + num(p.y); }

struct Use {
    std::string name;
    std::string key;  // the key given the referrer
    int input;        // the referrer's input there
    std::function<Answer(Scene&)> library;
    std::function<std::string(Scene&)> direct;  // OpenCV's answer on the objects as they are now
    // Whether the use reads what went, where the target ended unowned: one
    // that reads none of it (a count, a parameter, what the object computed
    // itself) is served as OpenCV answers then, where the others are refused.
    bool readsWhatWent = true;
};

// What a use of the referrer answers once the target ended.
enum class After {
    Refused,   // nothing owned the target
    AsBefore,  // the referrer keeps the target's owner alive
    AsNow,     // the target lives on, as it is now
};
struct End {
    std::string name;
    std::function<void(Scene&)> act;
    After after;
    // What a refused use says went, after "refers to ", as it is before the
    // end acts: what the referrer referred to, where, and why it is gone.
    std::function<std::string(const Scene&)> gone = {};
};

struct Row {
    std::string name;
    std::function<void(Scene&)> make;
    std::vector<End> ends;
    std::vector<Use> uses;
    std::vector<std::size_t> freed;  // the sizes of the blocks its ends free
};

// The class a key's input takes, as the key spells it.
inline std::string classAt(const std::string& key, int input) {
    const quilix::tables::KeyParts p = quilix::tables::parseKey(key);
    if (p.family == quilix::tables::Family::F || p.family == quilix::tables::Family::A)
        return p.params.at(static_cast<std::size_t>(input)).type;
    return input == 0 ? p.scope : p.params.at(static_cast<std::size_t>(input - 1)).type;
}

// How a refusal names what a key's input takes: a class as the key spells
// it, a vector parameter as "a vector of" its element class.
inline std::string inputTakes(const std::string& key, int input) {
    const std::string type = classAt(key, input);
    const std::string vector = "std::__1::vector<";
    if (type.compare(0, vector.size(), vector) != 0) return type;
    return "a vector of " + type.substr(vector.size(), type.find(", std::__1::allocator<") - vector.size());
}

// The refusal of a referrer whose target went: it names the referrer's input
// and says that what it refers to is gone.
inline void expectGone(const CallResult& r, const Use& u, const std::string& gone) {
    EXPECT_EQ(r.errorCalls, 1);
    EXPECT_EQ(r.outputCalls, 0);
    EXPECT_EQ(r.errorId, kInterface);
    EXPECT_EQ(r.errorMessage,
              "UnknownHandle: input " + std::to_string(u.input) + " (" + inputTakes(u.key, u.input) + ") refers to " + gone);
    EXPECT_TRUE(r.inputsReleased);
}
inline std::string hexAddress(const void* p) { return reasons::text("0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p))); }

// Blocks of the sizes a target's end freed and of a spread of sizes, taken
// from the heap and filled with 0xA5 while they are kept: what a use reads
// of freed memory is then another block's.
class HeapTakenBack {
public:
    explicit HeapTakenBack(const std::vector<std::size_t>& freed) {
        for (std::size_t size : freed)
            for (int i = 0; i < 64; ++i) take(size);
        for (std::size_t size = 8; size <= 2048; size += 8)
            for (int i = 0; i < 8; ++i) take(size);
        for (std::size_t size = 4096; size <= (std::size_t{1} << 17); size *= 2)
            for (int i = 0; i < 4; ++i) take(size);
    }
    HeapTakenBack(const HeapTakenBack&) = delete;
    ~HeapTakenBack() {
        for (void* b : blocks_) std::free(b);
    }

private:
    void take(std::size_t size) {
        if (void* b = std::malloc(size)) {
            std::memset(b, 0xA5, size);
            blocks_.push_back(b);
        }
    }
    std::vector<void*> blocks_;
};

// What a host does meanwhile that has nothing to do with the row's objects.
inline void unrelatedActivity() {
    Owned o;
    const HArray& mats = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {4}));
    const HArray& m = o.keep("cv::Mat", hostimages::matrixOf<float>(cv::Mat(3, 3, CV_32F, cv::Scalar(2))));
    expectSilent(call("V/cv::Mat/append", {&mats, &m}));
    (void)o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&m});
    const HArray& d =
        o.keepArray("double", make("V/double/createByData", {lit(HArray::numeric<double>({1, 2, 3}, {1, 3}))}));
    (void)o.make("cv::Mat_<double>", "A/cv::Mat_<double>@[" + vectors::kVecDouble + "]ConstRef,[bool]",
                 {&d, lit(i64(1))});
}

inline const End kKeptAlive = {"target kept, unrelated activity", [](Scene&) { unrelatedActivity(); }, After::AsNow};

class Table : public libtest::LibraryTest {
protected:
    // Each row with each of its ends (`ended`), or with its target kept to
    // the end: every use served as OpenCV answers while the target lives,
    // then as the end says, the freed blocks taken back; then the referrer's
    // own release frees it, once (a borrowed referrer's releases are silent,
    // a second one too: the handle it was taken from is the scene's).
    static void run(const std::vector<Row>& rows, bool ended) {
        for (const Row& row : rows) {
            const std::vector<End> ends = ended ? row.ends : std::vector<End>{kKeptAlive};
            for (const End& end : ends) {
                SCOPED_TRACE(row.name + ", " + end.name);
                Scene s;
                row.make(s);
                ASSERT_TRUE(s.referrer) << "no referrer made";
                std::vector<std::string> before;
                for (const Use& u : row.uses) {
                    SCOPED_TRACE(u.name + " while the target lives");
                    const Answer a = u.library(s);
                    EXPECT_TRUE(served(a.call)) << reportText(a.call);
                    EXPECT_EQ(a.text, u.direct(s));
                    before.push_back(a.text);
                }
                ASSERT_TRUE(end.after != After::Refused || end.gone) << "the end says nothing of what a refusal names";
                const std::string gone = end.gone ? end.gone(s) : std::string();
                end.act(s);
                if (::testing::Test::HasFatalFailure()) return;
                {
                    HeapTakenBack heap(row.freed);
                    for (std::size_t i = 0; i < row.uses.size(); ++i) {
                        const Use& u = row.uses[i];
                        SCOPED_TRACE(u.name + " once the target ended");
                        const bool refused = end.after == After::Refused && u.readsWhatWent;
                        s.lives = !refused;
                        const Answer a = u.library(s);
                        if (refused) {
                            expectGone(a.call, u, gone);
                            continue;
                        }
                        EXPECT_TRUE(served(a.call)) << reportText(a.call);
                        EXPECT_EQ(a.text, end.after == After::AsBefore ? before[i] : u.direct(s));
                    }
                }
                expectSilent(call("D/" + s.referrerClass, {&s.referrer}));
                if (s.borrowed)
                    expectSilent(call("D/" + s.referrerClass, {&s.referrer}));
                else
                    EXPECT_TRUE(checks::refusedWith(call("D/" + s.referrerClass, {&s.referrer}), kUnknownHandle))
                        << "the referrer's holder is still recorded after its release";
            }
        }
    }
};

// The target's storage: the first word of a vector object (both standard
// libraries keep the pointer to the elements there, also for vector<bool>).
inline const void* storageOf(const void* vector) { return *static_cast<const void* const*>(vector); }
inline void* vectorIn(const HArray& container) {
    return reinterpret_cast<void*>(testhost::readContainer(container).address);
}

// What a referrer over an array refers to: its storage, or one of its elements.
enum class Referred { Storage, Element };

// Appends `element` to the target array until its storage moves, three
// times at least.
inline End appendsThatMove(const std::string& elementClass, std::function<HArray(Scene&)> element, After after,
                           Referred referred = Referred::Storage) {
    return {"appends that move the storage",
            [elementClass, element, after](Scene& s) {
                const HArray e = element(s);
                const void* vector = vectorIn(*s.target);
                const void* storage = storageOf(vector);
                int appended = 0;
                while (appended < 3 || (storageOf(vector) == storage && appended < 256)) {
                    const CallResult r = call("V/" + elementClass + "/append", {s.target, &e});
                    ASSERT_TRUE(served(r)) << reportText(r);
                    ++appended;
                }
                ASSERT_NE(storageOf(vector), storage) << "the storage did not move";
            },
            after,
            [elementClass, referred](const Scene& s) {
                const std::string at = elementClass + " at " + hexAddress(vectorIn(*s.target));
                return referred == Referred::Element
                           ? "an element of the vector of " + at + ", which is gone: it is no longer an element of its vector"
                           : "storage of the vector of " + at + ", which is gone: the vector's elements moved or shrank";
            }};
}
inline End deleteOf(const std::string& elementClass, After after, Referred referred = Referred::Storage) {
    return {"V/" + elementClass + "/delete", [](Scene& s) { s.o.releaseNow(*s.target); }, after,
            [elementClass, referred](const Scene& s) {
                return std::string(referred == Referred::Element ? "an element of " : "") + "the vector of " + elementClass +
                       " at " + hexAddress(vectorIn(*s.target)) + ", which is gone: its host-side array was deleted";
            }};
}
inline End releaseOf(const std::string& cls, After after) {
    return {"D/" + cls, [](Scene& s) { s.o.releaseNow(*s.target); }, after,
            [cls](const Scene& s) {
                return "the " + cls + " at " + hexAddress(reinterpret_cast<const void*>(testhost::readHandle(*s.target).address)) +
                       ", which is gone: its owner was released";
            }};
}

// ---- uses of a proxy --------------------------------------------------------------------

inline const std::string kKind = "MF/cv::_InputArray/kind#[cv::_InputArray::KindFlag]";
inline const std::string kTotal = "MF/cv::_InputArray/total@[int]#[unsigned long]";
inline const std::string kGetMat = "MF/cv::_InputArray/getMat@[int]#[cv::Mat]";
inline const std::string kSum = "F/cv::sum@[cv::_InputArray]ConstRef#[cv::Scalar_<double>]";

// OpenCV's proxy over the scene's object, with the flags its own constructor gives.
inline cv::_InputOutputArray directProxy(const Scene& s) { return cv::_InputOutputArray(s.flags, s.object); }

template <typename A, typename V>
int flagsOver(void* v) {
    return A(*static_cast<V*>(v)).getFlags();
}

// Queries of the referrer, a proxy, held to OpenCV's proxy over the same object.
inline Use proxyKind() {
    return {"kind", kKind, 0, [](Scene& s) { return single(s, call(kKind, {&s.referrer}), numberOf); },
            [](Scene& s) { return num(static_cast<int>(directProxy(s).kind())); }};
}
inline Use proxyTotal() {
    return {"total", kTotal, 0, [](Scene& s) { return single(s, call(kTotal, {&s.referrer, lit(i64(-1))}), numberOf); },
            [](Scene& s) { return num(directProxy(s).total(-1)); }};
}
inline Use proxyGetMat(int i) {
    return {"getMat", kGetMat, 0,
            [i](Scene& s) {
                return single(s, call(kGetMat, {&s.referrer, lit(i64(i))}), readAndRelease<cv::Mat>("cv::Mat", matOf));
            },
            [i](Scene& s) { return matText(directProxy(s).getMat(i)); }};
}
// The planes of the referrer, a proxy, merged into an owned matrix.
inline const std::string kMerge = "F/cv::merge@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
inline Use proxyMerge() {
    return {"F/cv::merge of it", kMerge, 0,
            [](Scene& s) {
                Owned o;
                const HArray& dst = o.make("cv::Mat", "A/cv::Mat");
                const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&dst});
                return effect(s, call(kMerge, {&s.referrer, &out}), [&] { return matText(objectOf<cv::Mat>(dst)); });
            },
            [](Scene& s) {
                cv::Mat merged;
                cv::merge(directProxy(s), merged);
                return matText(merged);
            }};
}
inline Use proxySum() {
    return {"F/cv::sum", kSum, 0,
            [](Scene& s) {
                return single(s, call(kSum, {&s.referrer}),
                              readAndRelease<cv::Scalar>("cv::Scalar_<double>", scalarOf));
            },
            [](Scene& s) { return scalarText(cv::sum(directProxy(s))); }};
}

// A use through an input proxy that `proxy` makes over the referrer (the
// call that takes the referrer), then `key` on the proxy.
inline std::function<Answer(Scene&)> throughProxy(const std::string& proxy, const std::string& key,
                                                  std::function<std::string(const HArray&)> read) {
    return [proxy, key, read](Scene& s) {
        CallResult p = call(proxy, {&s.referrer});
        if (!p.ok()) return Answer{p, reportText(p)};
        Answer a = single(s, call(key, {&p.outputs[0]}), read);
        libtest::release("cv::_InputArray", p.outputs[0]);
        return Answer{p, a.text};
    };
}
// The sum of such a proxy, held to OpenCV's sum of the scene's equal matrix.
inline Use sumThrough(const std::string& proxy) {
    return {"F/cv::sum", proxy, 0,
            throughProxy(proxy, kSum, readAndRelease<cv::Scalar>("cv::Scalar_<double>", scalarOf)),
            [](Scene& s) { return scalarText(cv::sum(s.equal)); }};
}

// A small dense matrix with a few nonzero elements, for sparse matrices.
inline cv::Mat sparseSource() {
    cv::Mat m = cv::Mat::zeros(4, 5, CV_32F);
    m.at<float>(0, 3) = 1.5f;
    m.at<float>(2, 1) = -4;
    m.at<float>(3, 4) = 8;
    return m;
}

}  // namespace records_table
