// The passthrough frame: count gating, the single output call and the five
// kinds of error report.
#include <stdexcept>

#include "common/errors.hpp"
#include "common/runtimetest.hpp"
#include "kx/Binding.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using testhost::call;

// Answers its input count; accepts 1 or 2 inputs.
void countingPassThrough(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 1, 2)) return;
        c.push(kx::toHostScalar<long long>(c.count()));
    });
}

template <int Kind>
void throwingPassThrough(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        c.push(kx::toHostScalar<long long>(1));  // a result built before the failure is dropped
        if constexpr (Kind == 1) throw kx::kxCppInterfaceExceptionForFunctionType();
        if constexpr (Kind == 2) throw kx::kxCppInterfaceExceptionAccessViolation();
        if constexpr (Kind == 3) (void)quilix::data::TypedArray<double>(c.input(0));
        if constexpr (Kind == 4) throw std::out_of_range("index past the end");
        if constexpr (Kind == 5) throw 42;
        if constexpr (Kind == 6) kx::refuse(kx::refusal::kNullObject, "input %d (%s) is a handle of address 0", 0, "cv::Mat");
    });
}

// A void operation: on success neither callback is called.
void voidPassThrough(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 0, 0)) return;
        kx::ret(c, [] {});
    });
}

class Frame : public RuntimeTest {};

TEST_F(Frame, AcceptedCountsAnswerOnceOthersStaySilent) {
    HArray a = HArray::scalar<double>(1), b = HArray::str("x"), d = HArray::scalar<long long>(3);
    for (std::size_t n = 0; n <= 3; ++n) {
        std::vector<const HArray*> in(n, &a);
        if (n > 1) in[1] = &b;
        if (n > 2) in[2] = &d;
        auto r = call(&countingPassThrough, in);
        EXPECT_TRUE(r.inputsReleased) << n;
        EXPECT_EQ(r.errorCalls, 0);
        if (n == 1 || n == 2) {
            ASSERT_EQ(r.outputCalls, 1);
            ASSERT_EQ(r.outputs.size(), 1u);
            EXPECT_EQ(r.outputs[0].scalarValue<long long>(), static_cast<long long>(n));
        } else {
            EXPECT_EQ(r.outputCalls, 0) << n;
        }
    }
    auto v = call(&voidPassThrough, {});
    EXPECT_EQ(v.outputCalls + v.errorCalls, 0);
}

TEST_F(Frame, EveryKindOfFailureGivesOneReport) {
    const struct {
        kx::PassThroughFn fn;
        const char* id;
        const char* message;
    } rows[] = {
        {&throwingPassThrough<1>, kFunctionType, kFunctionType},
        {&throwingPassThrough<2>, kInterface, kAccessViolation},
        {&throwingPassThrough<3>, kHostError, kWrongType},
        {&throwingPassThrough<4>, kStd, "index past the end"},
        {&throwingPassThrough<5>, "...", ""},
        {&throwingPassThrough<6>, kInterface, "NullObject: input 0 (cv::Mat) is a handle of address 0"},
    };
    HArray notDouble = HArray::str("abc");
    for (const auto& row : rows) {
        auto r = call(reinterpret_cast<testhost::PassThroughFn>(row.fn), {&notDouble});
        EXPECT_EQ(r.errorCalls, 1);
        EXPECT_EQ(r.outputCalls, 0) << "no output after an error";
        EXPECT_EQ(r.errorId, row.id);
        EXPECT_EQ(r.errorMessage, row.message);
        EXPECT_TRUE(r.inputsReleased);
    }
}

struct Captured {
    int errors = 0;
    std::string id, message;
};

// Refuses naming its first and last inputs, a copy of its first, and an
// array that is none of its inputs.
void naming(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        const quilix::data::Array copy = c.input(0);
        kx::refuse(kx::refusal::kInvalidArgument, "%s, %s, %s, %s", kx::InputName(c.input(0)).c_str(),
                   kx::InputName(c.input(c.count() - 1)).c_str(), kx::InputName(copy).c_str(),
                   kx::InputName(quilix::data::Array()).c_str());
    });
}
// Runs `naming` over its input 1 alone inside its own call, then refuses
// with what that reported and the name of its own input 1.
void nesting(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        Captured inner;
        kx::ArrayImpl* given[] = {qdaHostRetain(c.input(1).handle())};
        naming(&inner, [](void*, int, kx::ArrayImpl**) {}, 1, given,
               [](void* ctx, const char*, const char* message) { static_cast<Captured*>(ctx)->message = message; });
        kx::refuse(kx::refusal::kInvalidArgument, "[%s] %s", inner.message.c_str(), kx::InputName(c.input(1)).c_str());
    });
}

// A reason names an input by its position in the running passthrough, the
// innermost where one runs inside another, and anything else "an input".
TEST_F(Frame, ReasonsNameInputsByTheirPosition) {
    HArray a = HArray::scalar<double>(1), b = HArray::str("x"), d = HArray::scalar<long long>(3);
    auto r = call(&naming, {&a, &b, &d});
    EXPECT_EQ(r.errorMessage, "InvalidArgument: input 0, input 2, an input, an input");
    r = call(&nesting, {&a, &b});
    EXPECT_EQ(r.errorMessage, "InvalidArgument: [InvalidArgument: input 0, input 0, an input, an input] input 1");
    EXPECT_TRUE(r.inputsReleased);
    EXPECT_STREQ(kx::InputName(quilix::data::Array()).c_str(), "an input");
}

// The reason is formatted into the exception's own buffer: one too long for
// it is cut and ends in "...".
TEST_F(Frame, AReasonTooLongForItsBufferIsCut) {
    const std::string words(2000, 'w');
    try {
        kx::refuse(kx::refusal::kInvalidArgument, "%s", words.c_str());
    } catch (const kx::kxCppInterfaceException& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.size(), kx::kxCppRefusal::kTextBytes - 1);
        EXPECT_EQ(what, "InvalidArgument: " + words.substr(0, what.size() - 20) + "...");
    }
}

TEST_F(Frame, NegativeCountIsAStandardLengthError) {
    Captured cap;
    auto onError = [](void* ctx, const char* id, const char* msg) {
        auto* c = static_cast<Captured*>(ctx);
        ++c->errors;
        c->id = id;
        c->message = msg;
    };
    auto onOutput = [](void*, int, kx::ArrayImpl**) { ADD_FAILURE() << "output after a negative count"; };
    countingPassThrough(&cap, onOutput, -1, nullptr, onError);
    EXPECT_EQ(cap.errors, 1);
    EXPECT_EQ(cap.id, kStd);
}

// Each call's results, whatever their number (the buffer is on the stack
// for a few, on the heap past them), in order, and each call's own.
template <int N>
void resultsPassThrough(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        for (int i = 0; i < N; ++i) c.push(kx::toHostScalar<double>(i + 0.5));
    });
}

struct Seen {
    int calls = 0;
    std::vector<double> values;
};
void noteResults(void* ctx, int n, kx::ArrayImpl** results) {
    auto* s = static_cast<Seen*>(ctx);
    ++s->calls;
    for (int i = 0; i < n; ++i) s->values.push_back(*static_cast<const double*>(qdaHostData(results[i])));
}
void noError(void*, const char*, const char* message) { ADD_FAILURE() << message; }

std::vector<double> halves(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(i + 0.5);
    return v;
}

TEST_F(Frame, OutputBufferHoldsEveryResultInOrder) {
    const std::pair<kx::PassThroughFn, int> cases[] = {
        {&resultsPassThrough<3>, 3}, {&resultsPassThrough<16>, 16}, {&resultsPassThrough<17>, 17},
        {&resultsPassThrough<70>, 70}, {&resultsPassThrough<1>, 1}};
    for (const auto& [fn, n] : cases) {
        Seen seen;
        fn(&seen, noteResults, 0, nullptr, noError);
        EXPECT_EQ(seen.calls, 1) << n;
        EXPECT_EQ(seen.values, halves(n)) << n;
    }
}

// A passthrough called from inside another's output callback (a host may
// call one there) has inputs, results and reasons of its own, and leaves the
// outer call's as they were.
TEST_F(Frame, ACallInsideAnOutputCallbackKeepsItsOwnLists) {
    struct Outer {
        Seen seen, innerResults;
        Captured inner;
    } outer;
    auto onOuterOutput = [](void* ctx, int n, kx::ArrayImpl** results) {
        auto* o = static_cast<Outer*>(ctx);
        HArray a = HArray::scalar<double>(1), b = HArray::str("x");
        kx::ArrayImpl* given[] = {qdaHostRetain(a.get()), qdaHostRetain(b.get())};
        naming(&o->inner, noteResults, 2, given, [](void* c, const char*, const char* message) {
            ++static_cast<Captured*>(c)->errors;
            static_cast<Captured*>(c)->message = message;
        });
        resultsPassThrough<20>(&o->innerResults, noteResults, 0, nullptr, noError);
        noteResults(&o->seen, n, results);
    };
    HArray a = HArray::scalar<double>(2);
    kx::ArrayImpl* given[] = {qdaHostRetain(a.get())};
    kx::runPassThrough(&outer, onOuterOutput, 1, given, noError, [](kx::Call& c) {
        for (int i = 0; i < 5; ++i) c.push(kx::toHostScalar<double>(i + 0.5));
    });
    EXPECT_EQ(outer.seen.values, halves(5));
    EXPECT_EQ(outer.innerResults.values, halves(20));
    EXPECT_EQ(outer.inner.errors, 1);
    EXPECT_EQ(outer.inner.message, "InvalidArgument: input 0, input 1, an input, an input");
    Seen after;
    resultsPassThrough<2>(&after, noteResults, 0, nullptr, noError);
    EXPECT_EQ(after.values, halves(2));
}

}  // namespace QX_UNIT
}  // namespace
