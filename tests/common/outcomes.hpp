// How the image library called directly ends, in a child process under a
// time limit where every block is fenced by inaccessible memory, at more
// than one layout of its memory: what a guard test holds a key to. Where
// the call dies, hangs or ends the process the key is refused with one
// report; where it returns the key gives the library's result, where it
// throws the library's error.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <alloca.h>
#include <sys/resource.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/guardpages.hpp"
#include "common/inchild.hpp"
#include "testhost/timelimit.hpp"

namespace outcomes {

// A call that has run this long counts as one that never ends: seconds of
// processor time of the thread that calls it (testhost::limitCallTime), or
// ten times as long by the clock for a call that waits (a call of
// milliseconds stays far from it however many processes share the machine,
// and a loop without end reaches it).
constexpr unsigned kHangSeconds = 2;
// The limit of a call with work to do (a tenth of a second or more of
// processor time where nothing else runs), and of a death that may come
// after a call's whole work: far beyond what it takes on a slow and busy
// machine.
constexpr unsigned kDeathSeconds = 60;

// How the library called directly ends. `Exits` is an end of the process
// inside the call, whatever its status (LAPACK's error handler prints and
// exits with 0). `DiesFarAway` is expected, never found: the library reaches
// gigabytes away from its buffers (an index of INT_MIN), where a plain
// process has nothing mapped but the sanitizer's fixed layout may have
// memory of its own; the plain build finds it as Dies, and under the
// sanitizer whatever is found is taken (see endsAs).
enum class End { Returns, Throws, Dies, DiesFarAway, Hangs, Exits };

inline const char* nameOf(End e) {
    switch (e) {
        case End::Returns: return "returns";
        case End::Throws: return "throws";
        case End::Dies: return "dies";
        case End::DiesFarAway: return "dies far away";
        case End::Hangs: return "hangs";
        case End::Exits: return "exits";
    }
    return "?";
}

// Whether the host would never get its answer: the key must be refused.
inline bool ends(End e) { return e == End::Dies || e == End::DiesFarAway || e == End::Hangs || e == End::Exits; }

// The limit for a call expected to end as `expected`: kHangSeconds for a
// hang, which the limit finds; kDeathSeconds for any other end, which
// comes before it (a limit a slow call could reach would call it a hang).
constexpr unsigned limitFor(End expected) { return expected == End::Hangs ? kHangSeconds : kDeathSeconds; }

// Whether `found` (as directEnd answers) is the end a case expects.
inline bool endsAs(End found, End expected) {
    if (expected != End::DiesFarAway) return found == expected;
    return checks::sanitized() || found == End::Dies;
}

// The layouts a direct call runs at, each in a child process of its own:
// the stack `stackBytes` lower, the fenced heap's blocks `heapPages` pages
// further on and after a first block of `firstBlock` bytes. An end that
// differs between them depends on where the call's memory lies, which a
// clone at another path, another argument or another test run before would
// change: the expectation fails, naming both.
struct Layout {
    std::size_t stackBytes, heapPages, firstBlock;
};
inline constexpr Layout kLayouts[] = {{0, 0, 0}, {20480 + 720, 37, 3000}};

inline std::string describe(const Layout& l) {
    return "the stack " + std::to_string(l.stackBytes) + " bytes lower, the heap " + std::to_string(l.heapPages) +
           " pages on after a block of " + std::to_string(l.firstBlock);
}

namespace detail {
constexpr std::size_t kScrubbedStack = std::size_t{1} << 20;

// Zeroes the stack below the caller's frame, so that what the call finds in
// memory it never set is the same however deep earlier code reached. Pages
// are touched from the top down, as the stack grows.
[[gnu::noinline]] inline void scrubStack() {
    auto* below = static_cast<unsigned char*>(alloca(kScrubbedStack));
    for (std::size_t i = kScrubbedStack; i >= guardpages::pageBytes(); i -= guardpages::pageBytes())
        static_cast<volatile unsigned char*>(below)[i - 1] = 0;
    explicit_bzero(below, kScrubbedStack);
}

// Runs `call` with its frames `bytes` lower on a scrubbed stack.
[[gnu::noinline]] inline void runLower(std::size_t bytes, const std::function<void()>& call) {
    void* gap = alloca(bytes + 16);
    asm volatile("" : : "r"(gap) : "memory");
    scrubStack();
    call();
}

// How a child of childStatus ended: the end, and the signal it died of
// (where the plain build tells it).
struct Ending {
    End end;
    int signal = 0;
    bool operator==(const Ending&) const = default;
};

inline std::string nameOf(const Ending& e) {
    return std::string(outcomes::nameOf(e.end)) + (e.signal ? std::string(" (") + strsignal(e.signal) + ")" : "");
}

}  // namespace detail

// Runs `call` as the child of a direct call runs it at `layout`: every
// block from the fenced heap, every matrix from the GuardPageAllocator, its
// frames on a zeroed stack, and a fault ending the process at once by its
// signal (the signals' default actions, where the sanitizer's handler would
// first print the fault's stack, symbolized: a process of its own at every
// report, which cost the sanitizer pass more than the calls did). For a
// process that ends with the call.
inline void runAt(const Layout& layout, const std::function<void()>& call) {
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(fault, SIG_DFL);
    guardpages::fenceEveryBlock(layout.heapPages, layout.firstBlock);
    cv::Mat::setDefaultAllocator(&guardpages::GuardPageAllocator::instance());
    detail::runLower(layout.stackBytes, call);
}

// Where a direct call's child runs it beside the layout (endsOnThreads).
// `stackBytes`: on a thread of its own with that much stack (0: the child's
// main thread), so that how deep the call can recurse is the same whatever
// the test's own stack. `workers`: with OpenCV on that many threads
// (cv::setNumThreads; 0: as the test set it). A forked child lacks the
// worker threads its parent started, which OpenCV there would wait for, so
// a call on workers runs at each layout in a fresh process of its own
// (checks::passesInFreshProcess), whose threads are all its own.
struct Threads {
    std::size_t stackBytes = 0;
    int workers = 0;
};

namespace detail {
// Runs `call` on a thread of its own with `stackBytes` of stack, under its
// time limit, which is of that thread; an exception the call throws leaves
// here.
inline void onItsThread(std::size_t stackBytes, unsigned seconds, const std::function<void()>& call) {
    struct Run {
        unsigned seconds;
        const std::function<void()>& call;
        std::exception_ptr thrown;
    } run{seconds, call, nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t t;
    const int made = pthread_create(&t, &attr, [](void* p) -> void* {
        Run& r = *static_cast<Run*>(p);
        testhost::limitCallTime(r.seconds);
        try {
            r.call();
        } catch (...) {
            r.thrown = std::current_exception();
        }
        return nullptr;
    }, &run);
    pthread_attr_destroy(&attr);
    if (made != 0) throw std::runtime_error("the call's thread could not be made");
    pthread_join(t, nullptr);
    if (run.thrown) std::rethrow_exception(run.thrown);
}
}  // namespace detail

namespace detail {
// With QX_DIRECT_TIMES naming a file, each direct call appends a line to
// it: the test, the layout, how the call ended, the processor time its child
// took and the call's limit, in seconds. That shows which calls come near
// the limit that would call them hangs, in either build.
inline void logCallTime(std::size_t layout, const char* end, const rusage& used, unsigned seconds) {
    const char* file = std::getenv("QX_DIRECT_TIMES");
    if (file == nullptr) return;
    const auto secondsOf = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%s.%s\t%zu\t%s\t%.3f\t%u\n", test ? test->test_suite_name() : "",
                                test ? test->name() : "", layout, end, secondsOf(used.ru_utime) + secondsOf(used.ru_stime),
                                seconds);
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0 && n > 0) (void)!write(fd, line, std::min<std::size_t>(std::size_t(n), sizeof line - 1));
    if (fd >= 0) close(fd);
}

// The direct calls of a library suite's test as the plain build's run of it
// found them, which the sanitizer build takes instead of running them
// again: OpenCV called directly ends the same whichever build of this
// library the process has loaded, while a fork of a sanitized process costs
// tens of milliseconds (the page tables of its shadow memory); the library's
// half of every case still runs under the sanitizers. A library suite's
// test code is the plain build's objects in both builds
// (tests/CMakeLists.txt), compiled with QX_DIRECT_ENDS naming the folder of
// the records: a file a test, its first line the program that wrote it and
// that program's time of change, then a line a direct call in the order the
// test makes them (its number, layout, limit, the type of its function, and
// its end). The sanitizer build takes a line only from a file the plain
// program wrote as that program is now, where the sanitized program was
// linked after it (from its objects), for the call of that number, layout,
// limit and type, in the process that runs the test (not in a child of it);
// any other call runs. Elsewhere (the direct-call kit's own tests) every
// call runs.
class Recorded {
public:
    static Recorded& book() {
        static Recorded b;
        return b;
    }

    // The recorded ending of the test's next direct call, where there is one
    // to take; numbers the call either way.
    bool take(std::size_t at, unsigned seconds, const std::function<void()>& direct, Ending* e) {
        if (!follow()) return false;
        line_ = lineOf(at, seconds, direct);
        if (!checks::sanitized()) return false;
        for (const auto& [key, recorded] : lines_)
            if (key == line_) return *e = recorded, true;
        return false;
    }
    // Keeps what the call just made ended as (the plain build).
    void keep(const Ending& e) {
#ifdef QX_DIRECT_ENDS
        if (checks::sanitized() || line_.empty() || getpid() != pid_) return;
        std::ofstream(file(), std::ios::app) << line_ << '\t' << static_cast<int>(e.end) << '\t' << e.signal << '\n';
        line_.clear();
#else
        (void)e;
#endif
    }

private:
    // Starts the book of a test where it changes; false where this process
    // keeps none.
    bool follow() {
#ifdef QX_DIRECT_ENDS
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        if (info == nullptr) return false;
        const std::string test = std::string(info->test_suite_name()) + "." + info->name();
        if (test != test_) {
            test_ = test;
            pid_ = getpid();
            next_ = 0;
            lines_.clear();
            if (checks::sanitized())
                read();
            else
                std::ofstream(file(), std::ios::trunc) << program() << '\n';
        }
        return getpid() == pid_;
#else
        return false;
#endif
    }

    std::string lineOf(std::size_t at, unsigned seconds, const std::function<void()>& direct) {
        return std::to_string(next_++) + '\t' + std::to_string(at) + '\t' + std::to_string(seconds) + '\t' +
               direct.target_type().name();
    }

#ifdef QX_DIRECT_ENDS
    std::string file() const {
        std::string name = test_;
        std::replace(name.begin(), name.end(), '/', '#');
        std::filesystem::create_directories(QX_DIRECT_ENDS);
        return std::string(QX_DIRECT_ENDS) + "/" + name + ".tsv";
    }
    static std::string changed(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return {};
        char text[48];
        std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
        return text;
    }
    static std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
    // The program and its time of change, as the first line says them.
    static std::string program() { return self() + '\t' + changed(self()); }

    void read() {
        std::ifstream in(file());
        std::string head;
        if (!std::getline(in, head)) return;
        const std::size_t tab = head.rfind('\t');
        if (tab == std::string::npos) return;
        const std::string plain = head.substr(0, tab), when = head.substr(tab + 1);
        if (when.empty() || changed(plain) != when) return;  // rebuilt since its run, or gone
        if (std::filesystem::path(plain).filename() != std::filesystem::path(self()).filename()) return;
        struct stat mine {}, theirs {};
        if (::stat(self().c_str(), &mine) != 0 || ::stat(plain.c_str(), &theirs) != 0) return;
        if (mine.st_mtim.tv_sec < theirs.st_mtim.tv_sec) return;  // linked before the plain program
        for (std::string line; std::getline(in, line);) {
            const std::size_t signalTab = line.rfind('\t');
            if (signalTab == std::string::npos || signalTab == 0) continue;
            const std::size_t endTab = line.rfind('\t', signalTab - 1);
            if (endTab == std::string::npos) continue;
            const int end = std::atoi(line.c_str() + endTab + 1), signal = std::atoi(line.c_str() + signalTab + 1);
            lines_.push_back({line.substr(0, endTab), Ending{static_cast<End>(end), signal}});
        }
    }
#endif

    std::string test_;
    pid_t pid_ = 0;
    std::size_t next_ = 0;
    std::string line_;  // the call being made, as its line starts
    std::vector<std::pair<std::string, Ending>> lines_;
};

// How `direct` ends at layout `at` of kLayouts, on `threads`.
inline Ending endingAt(std::size_t at, const std::function<void()>& direct, unsigned seconds, const Threads& threads) {
    constexpr int kReturned = 42;  // the child's status once the call has returned
    const bool fresh = threads.workers > 0;
    // The child's part: the call, ending the process.
    const auto child = [&, inherited = checks::failuresSoFar()] {  // the test's before the child, not the call's
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        if (fresh) cv::setNumThreads(threads.workers);
        if (threads.stackBytes == 0) {
            // Armed before the stack below the call is zeroed, where the call's
            // frames will lie.
            testhost::limitCallTime(seconds);
            runAt(kLayouts[at], direct);
        } else {
            runAt(kLayouts[at], [&] { onItsThread(threads.stackBytes, seconds, direct); });
        }
        _exit(checks::failuresSoFar() != inherited ? checks::kChildFailed : kReturned);
    };
    // The same as a fresh process's scenario, where a throw ends it too.
    const auto freshChild = [&] {
        try {
            child();
        } catch (...) {
        }
        _exit(checks::kChildFailed);
    };
    if (fresh && checks::inFreshProcess()) {
        // The process of one of these calls runs it and ends; the others its parent ran.
        checks::detail::freshEnd(freshChild);
        return {End::Returns};
    }
    Ending recorded{End::Returns};
    if (Recorded::book().take(at, seconds, direct, &recorded)) {
        if (fresh) checks::detail::nextFreshScenario();  // the number its process would have had
        return recorded;
    }
    rusage used{};
    int status = -1;
    if (fresh) {
        const checks::detail::FreshEnd e = checks::detail::freshEnd(freshChild, &used);
        if (e.status != -1 && !e.reached) {
            ADD_FAILURE() << "the fresh process of the call did not reach it";
            return {End::Dies};
        }
        status = e.status;
    } else {
        status = checks::childStatus([&] {
            child();
            return true;
        }, {.usage = &used});
    }
    if (status == -1) {
        ADD_FAILURE() << "the child process could not be run";
        return {End::Dies};
    }
    const Ending e = checks::endedByTimeLimit(status)                      ? Ending{End::Hangs}
                     : checks::endedByFault(status) || !WIFEXITED(status) ? Ending{End::Dies, WIFSIGNALED(status) ? WTERMSIG(status) : 0}
                     : WEXITSTATUS(status) == kReturned                   ? Ending{End::Returns}
                     : WEXITSTATUS(status) == checks::kChildFailed        ? Ending{End::Throws}
                                                                          : Ending{End::Exits};
    logCallTime(at, outcomes::nameOf(e.end), used, seconds);
    Recorded::book().keep(e);
    return e;
}

// How `direct` ends at every layout: the first layout's end, the test
// failing where another layout's differs.
inline Ending ending(const std::function<void()>& direct, unsigned seconds, const Threads& threads = {}) {
    const Ending first = endingAt(0, direct, seconds, threads);
    for (std::size_t i = 1; i < std::size(kLayouts); ++i) {
        const Ending other = endingAt(i, direct, seconds, threads);
        if (other != first)
            ADD_FAILURE() << "the library's end depends on where its memory lies: it " << nameOf(first) << " with "
                          << describe(kLayouts[0]) << ", but " << nameOf(other) << " with " << describe(kLayouts[i]);
    }
    return first;
}
}  // namespace detail

// How `direct` ends in a child process: Returns, Throws (an exception, or a
// failed expectation), Dies (a signal, or the sanitizer's report), Hangs
// (past its time limit: `seconds` of its thread's processor time, or ten
// times as long by the clock) or Exits (any other end of the process).
// In the child every block the process allocates comes from the fenced
// heap and every matrix from the GuardPageAllocator
// (common/guardpages.hpp), and the stack below the call is zeroed: a read
// or write past any block faults at once, where the heap would be read or
// corrupted silently, and what the call reads without setting it is the
// same wherever the process's memory lay and whatever it held. The call
// runs at each of kLayouts; an end that differs between them fails the
// test. The child's standard output goes nowhere (LAPACK's error handler
// prints).
inline End directEnd(const std::function<void()>& direct, unsigned seconds = kHangSeconds) {
    return detail::ending(direct, seconds).end;
}

// Whether `direct` dies (of `signal`, where given, in the plain build) at
// every layout, as directEnd runs it, within kDeathSeconds: a death can
// take a call's whole work first.
inline bool killsTheProcess(const std::function<void()>& direct, int signal = 0) {
    const detail::Ending e = detail::ending(direct, kDeathSeconds);
    return e.end == End::Dies && (signal == 0 || e.signal == 0 || e.signal == signal);
}

// Whether `direct` has not returned after `seconds` of processor time at
// every layout, as directEnd runs it (a hang, which counts as a death: the
// host never gets its answer).
inline bool hangsTheProcess(const std::function<void()>& direct, unsigned seconds) {
    return directEnd(direct, seconds) == End::Hangs;
}

// Whether `direct` ends as `expected` at every layout, as directEnd runs it
// but on `threads`, within `seconds` of processor time of the call's
// thread. (In the fresh process of another call, which ends with that
// call, true.)
inline ::testing::AssertionResult endsOnThreads(const std::function<void()>& direct, const Threads& threads,
                                                End expected, unsigned seconds) {
    const End found = detail::ending(direct, seconds, threads).end;
    if ((threads.workers > 0 && checks::inFreshProcess()) || endsAs(found, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the direct call " << nameOf(found) << " (expected: " << nameOf(expected)
                                         << ")";
}
inline ::testing::AssertionResult endsOnThreads(const std::function<void()>& direct, const Threads& threads,
                                                End expected) {
    return endsOnThreads(direct, threads, expected, limitFor(expected));
}

}  // namespace outcomes
