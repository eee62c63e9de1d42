// Runs the image library directly in a child process where every matrix
// ends where an inaccessible page begins, so that a read or write past any
// of them faults at once, under a time limit; and tables of cases that hold
// a key to what that call does: refused where it dies, hangs or exits
// inside the call, the library's results where it returns, its error where
// it throws.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/errors.hpp"
#include "free_core/objects.hpp"

namespace freetest {

// ---- the library called directly ------------------------------------------------------

// Storage of `bytes` (a multiple of `align` from its start to the page end)
// that ends where an inaccessible page begins: the first byte past it faults.
inline std::size_t pageBytes() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
inline std::size_t wholePages(std::size_t bytes) { return (bytes + pageBytes() - 1) / pageBytes() * pageBytes(); }
inline unsigned char* placeBeforeGuardPage(std::size_t bytes, std::size_t align = 1) {
    const std::size_t span = (bytes + align - 1) / align * align, mapped = wholePages(span);
    void* base = mmap(nullptr, mapped + pageBytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    unsigned char* end = static_cast<unsigned char*>(base) + mapped;
    if (mprotect(end, pageBytes(), PROT_NONE) != 0) throw std::bad_alloc();
    return end - span;
}

// Whether the library's own buffers (new[]) are placed so too: set in the
// child processes of directEnd, where a test unit replaces new[] (see
// decompositions_test.cpp); they are not freed there, the child ending with
// the call.
inline bool guardArrays = false;

// Matrix storage that ends where an inaccessible page begins: the first byte
// past a matrix faults. Installed as the default allocator in the child
// processes only, so every matrix the library makes there (copies and
// results included) gets it.
class GuardPageAllocator : public cv::MatAllocator {
    static constexpr size_t kAutoStep = 0x7fffffff;  // a step left to the allocator (core_c.h's CV_AUTOSTEP)

public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; i--) {
            if (step) {
                if (data0 && step[i] != kAutoStep)
                    total = step[i];
                else
                    step[i] = total;
            }
            total *= sizes[i];
        }
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = data0 ? static_cast<uchar*>(data0) : placeBeforeGuardPage(total);
        u->size = total;
        if (data0) u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
    void deallocate(cv::UMatData* u) const override {
        if (!u) return;
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            const std::size_t mapped = wholePages(u->size);
            munmap(u->origdata + u->size - mapped, mapped + pageBytes());
        }
        delete u;
    }
};

// How the library called directly ends in a child process: `Exits` is an
// end of the process inside the call, whatever its status (LAPACK's error
// handler prints and exits with 0).
enum class End { Returns, Throws, Dies, Hangs, Exits };
inline const char* nameOf(End e) {
    switch (e) {
        case End::Returns: return "returns";
        case End::Throws: return "throws";
        case End::Dies: return "dies";
        case End::Hangs: return "hangs";
        default: return "exits";
    }
}
inline bool ends(End e) { return e == End::Dies || e == End::Hangs || e == End::Exits; }

constexpr unsigned kHangSeconds = 2;  // a call still running after this long never ends
constexpr int kReturned = 42;         // the child's status once the call has returned

inline End directEnd(const std::function<void()>& direct) {
    const int status = checks::childStatus([&] {
        static GuardPageAllocator guardPages;
        cv::Mat::setDefaultAllocator(&guardPages);
        guardArrays = true;
        const int null = open("/dev/null", O_WRONLY);  // LAPACK's error handler prints
        if (null >= 0) dup2(null, STDOUT_FILENO);
        alarm(kHangSeconds);
        direct();
        _exit(kReturned);
        return true;
    });
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return End::Hangs;
    if (checks::endedByFault(status)) return End::Dies;
    if (!WIFEXITED(status)) return End::Dies;
    if (WEXITSTATUS(status) == kReturned) return End::Returns;
    return WEXITSTATUS(status) == 3 ? End::Throws : End::Exits;
}

// A copy made by the running allocator, of the same extents and type even
// without elements.
inline cv::Mat copyOf(const cv::Mat& m) {
    if (m.dims > 2 || m.empty()) return m.dims > 2 ? m.clone() : cv::Mat(m.rows, m.cols, m.type());
    cv::Mat c(m.rows, m.cols, m.type());
    m.copyTo(c);
    return c;
}

// ---- cases ------------------------------------------------------------------------------

// One call of a key and the library's own call of the same function: `direct`
// takes the inputs and writes the results, returning the function's value
// (0 for none); the key's result proxies write to `Table::results`, and a
// key whose result is an object gives its results through `unpack`.
struct Case {
    std::string what;
    std::string key;
    std::vector<const HArray*> in;
    std::vector<cv::Mat> inputs;
    std::function<double(const std::vector<cv::Mat>&, std::vector<cv::Mat>&)> direct;
    std::optional<End> end;  // how the library ends; unset: whichever, the key following it
    bool refusedAnyway = false;  // returns, but of a family whose ends cannot be told apart before the call
    bool sameElements = true;    // false where the library leaves the results' elements unset
};

struct Table {
    explicit Table(Objects& o, int outputs) : results(outputs) {
        for (cv::Mat& r : results) outs.push_back(o.out(r));
    }
    const HArray* out(int i) const { return &outs[i]; }
    std::vector<cv::Mat> results;
    std::vector<HArray> outs;
    // The key's result object as matrices, for keys that make one.
    std::function<std::vector<cv::Mat>(const HArray&)> unpack;
    std::function<void(const HArray&)> releaseResult;
};

// Whether a key's result is a number rather than an object's handle.
inline bool numeric(const HArray& v) {
    const int t = v.type();
    return t == testhost::typeCode<bool>() || (t >= testhost::typeCode<double>() && t <= testhost::typeCode<unsigned long long>());
}
// A key's scalar result as a double.
inline double scalarOf(const HArray& v) {
    if (v.type() == testhost::typeCode<double>()) return v.scalarValue<double>();
    if (v.type() == testhost::typeCode<bool>()) return v.scalarValue<bool>() ? 1 : 0;
    return static_cast<double>(v.scalarValue<long long>());
}

// Runs each case against the library; returns how many ended the process.
inline int expectLikeTheLibrary(const std::vector<Case>& cases, Table& t) {
    int endings = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const End end = directEnd([&] {
            std::vector<cv::Mat> in, out(t.results.size());
            for (const cv::Mat& m : k.inputs) in.push_back(copyOf(m));
            k.direct(in, out);
        });
        if (k.end) {
            EXPECT_EQ(end, *k.end) << "the library " << nameOf(end);
            if (end != *k.end) continue;
        }
        if (ends(end) || k.refusedAnyway) {
            ++endings;
            EXPECT_TRUE(survivesInChild([&] {
                alarm(30);
                return refusedWith(call(k.key, k.in), errors::kInvalidArgument);
            })) << "the library " << nameOf(end);
            continue;
        }
        for (cv::Mat& r : t.results) r = cv::Mat();
        std::vector<cv::Mat> expected(t.results.size());
        if (end == End::Throws) {
            const std::string message = opencvError([&] { k.direct(k.inputs, expected); });
            expectError(call(k.key, k.in), errors::kStd, message);
            continue;
        }
        const double value = k.direct(k.inputs, expected);
        const testhost::CallResult r = call(k.key, k.in);
        EXPECT_TRUE(r.errorCalls == 0 && r.outputCalls <= 1 && r.inputsReleased) << r.errorId << ": " << r.errorMessage;
        if (r.errorCalls != 0) continue;
        std::vector<cv::Mat> got = t.results;
        if (r.outputs.size() == 1 && !numeric(r.outputs[0])) {
            got = t.unpack(r.outputs[0]);
            t.releaseResult(r.outputs[0]);
        } else if (r.outputs.size() == 1) {
            const double v = scalarOf(r.outputs[0]);
            EXPECT_TRUE(v == value || (std::isnan(v) && std::isnan(value))) << v << " vs " << value;
        }
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (k.sameElements) {
                EXPECT_TRUE(sameMat(got[i], expected[i])) << "result " << i;
            } else {
                EXPECT_EQ(got[i].size(), expected[i].size()) << "result " << i;
                EXPECT_EQ(got[i].type(), expected[i].type()) << "result " << i;
            }
        }
    }
    return endings;
}

inline cv::Mat randomMat(int rows, int cols, int type, int seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, -1, 1);
    return m;
}
inline cv::Mat withElement(cv::Mat m, int row, int col, double v) {
    if (m.depth() == CV_32F)
        m.at<float>(row, col) = static_cast<float>(v);
    else
        m.at<double>(row, col) = v;
    return m;
}

}  // namespace freetest
