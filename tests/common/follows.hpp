// The guard tests' comparison of a key with the library called directly on
// the same input (common/outcomes.hpp): the direct call runs first in a
// child process with a short time limit; where it dies, hangs or ends the
// process the key is refused with one report (in a child too), where it
// returns or throws the key gives its result or its error, compared with the
// library's. A table of such cases writes one result matrix.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/images.hpp"
#include "common/outcomes.hpp"

namespace follows {

using outcomes::End;
using testhost::HArray;

// The inputs of a table of cases, kept (at stable addresses) until the test
// ends: host arrays of numbers and value objects, and library-side vectors.
class Inputs {
public:
    explicit Inputs(freetest::Objects& o) : o_(o) {}
    const HArray* in(const cv::Mat& m) { return keep(o_.in(m)); }
    const HArray* num(long long v) { return keep(freetest::i64(v)); }
    const HArray* real(double v) { return keep(freetest::f64(v)); }
    const HArray* point(int x, int y) { return keep(o_.point(x, y)); }
    const HArray* point2f(float x, float y) { return keep(o_.point2f(x, y)); }
    const HArray* size(int w, int h) { return keep(o_.size(w, h)); }
    const HArray* keep(HArray h) { return &kept_.emplace_back(std::move(h)); }
    // A library-side vector of a fundamental type, e.g. vec<int>("int", {0}).
    template <class T>
    const HArray* vec(const std::string& type, const std::vector<T>& values) {
        auto v = std::make_shared<hostarrays::HostVector<T>>(type, values);
        vectors_.push_back(v);
        return &v->container();
    }

private:
    freetest::Objects& o_;
    std::deque<HArray> kept_;
    std::vector<std::shared_ptr<void>> vectors_;
};

// The key on one input against `direct`, the library's own call on the same
// objects: it must end as `end` says first (a call that runs `seconds`,
// where given, counting as one that never ends; else as limitFor says); where it dies, hangs or exits the
// key is refused once, where it throws the key reports the library's message
// (compared in a child where the library loses what it allocated when it
// throws, whose end no leak check sees), and where it returns `returned`
// checks the key's call against the library's result.
inline void expectFollows(const std::string& key, const std::vector<const HArray*>& in, End end,
                          const std::function<void()>& direct,
                          const std::function<void(const testhost::CallResult&)>& returned, bool throwsLeaking = false,
                          unsigned seconds = 0) {
    using namespace freetest;
    const End found = outcomes::directEnd(direct, seconds != 0 ? seconds : outcomes::limitFor(end));
    ASSERT_TRUE(outcomes::endsAs(found, end)) << "the library " << outcomes::nameOf(found);
    if (outcomes::ends(end)) {
        expectRefusedInChild(key, in);
    } else if (end == End::Returns) {
        returned(call(key, in));
    } else if (throwsLeaking) {
        EXPECT_TRUE(survivesInChild([&] {
            const std::string message = opencvError(direct);
            const testhost::CallResult r = call(key, in);
            return r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == errors::kStd &&
                   r.errorMessage.find(message) != std::string::npos && r.inputsReleased;
        }));
    } else {
        const std::string message = opencvError(direct);
        expectError(call(key, in), errors::kStd, message);
    }
}

// One input of a key and the library's own call on the same objects, whose
// result (where it returns) goes to `out`, as the key's goes to the test's
// result matrix.
struct Case {
    std::string what;
    std::string key;
    std::vector<const HArray*> in;
    std::function<void(cv::Mat& out)> direct;
    End end;  // how the library ends, checked first
    bool sameElements = true;  // false where the library leaves the result's elements unset
    // true where the library loses what it allocated when it throws: the
    // comparison runs in a child, whose end no leak check sees
    bool throwsLeaking = false;
};

// Each case against the library: `result` is the matrix the cases' output
// proxies write to.
inline void expectLikeTheLibrary(const std::vector<Case>& cases, cv::Mat& result) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        result = cv::Mat();
        expectFollows(
            k.key, k.in, k.end,
            [&] {
                cv::Mat out;
                k.direct(out);
            },
            [&](const testhost::CallResult& r) {
                freetest::expectSilent(r);
                cv::Mat expected;
                k.direct(expected);
                if (k.sameElements) {
                    EXPECT_TRUE(freetest::sameMat(result, expected));
                } else {
                    EXPECT_EQ(result.size(), expected.size());
                    EXPECT_EQ(result.type(), expected.type());
                }
            },
            k.throwsLeaking);
    }
}

// A matrix of uniform elements in [0, 200) drawn from `seed`.
using images::filled;

}  // namespace follows
