// Runs test code in a child process, the one way every suite does: a crash
// or a hang there cannot take the suite down, and what the child changes in
// the process (host operations made absent, operations the library caches
// for the life of a process, objects a crash leaves half made) does not
// reach other tests.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// AddressSanitizer's runtime, where the program is linked with it.
extern "C" [[gnu::weak]] void __asan_init();

namespace checks {

// Whether the program runs under AddressSanitizer: a program of the
// sanitizer build, whose test code may come from the plain build
// (tests/CMakeLists.txt), so that this is asked of the running program, not
// of how the code was compiled.
inline bool sanitized() { return &__asan_init != nullptr; }

// Exit statuses of a child of childStatus. Passing is not 0: a call that
// ends the process with 0 (LAPACK's error handler does) must not read as a
// body that returned true.
constexpr int kChildPassed = 5;
constexpr int kChildFailed = 3;  // body answered false, threw, or failed an expectation

// How a child runs. With `seconds` > 0 it is ended by SIGALRM once it has
// run that long, so a hang shows as a death by that signal. It leaves
// through _exit, running no exit handlers, unless `exitHandlers` is set in
// the sanitizer build: then through std::exit, which runs the leak scan, so
// a scenario that leaks fails (with the scan's own status). The plain build
// never runs exit handlers in a child: one forked from a process with
// worker threads can deadlock in them (the thread library's allocator waits
// for threads the child does not have).
struct Child {
    unsigned seconds = 0;
    bool exitHandlers = false;
    rusage* usage = nullptr;  // where given, what the child used, as wait4 tells it
};

// How many failures the running test has recorded so far. A child compares
// the count at its end with the one it was forked with, so that a failure of
// the test before the fork, which the child inherits, is not taken for the
// child's own (and one failure does not fail every child after it).
inline int failuresSoFar() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return ::testing::Test::HasFailure() ? 1 : 0;
    const ::testing::TestResult& result = *info->result();
    int failures = 0;
    for (int i = 0; i < result.total_part_count(); ++i)
        if (result.GetTestPartResult(i).failed()) ++failures;
    return failures;
}

// Runs `body` in a child process and answers the child's wait status, or -1
// when the child could not be started or waited for. The child exits
// kChildPassed when body returns true and kChildFailed otherwise: when it
// returns false, throws, or an expectation of the running test fails in it
// (the child prints those failures; failures of the test before the fork
// are not the child's).
inline int childStatus(const std::function<bool()>& body, Child how = {}) {
    const int inherited = failuresSoFar();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (how.seconds > 0) alarm(how.seconds);
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        ok = ok && failuresSoFar() == inherited;
        alarm(0);  // the time limit is the body's
        if (how.exitHandlers && sanitized()) std::exit(ok ? kChildPassed : kChildFailed);
        std::fflush(nullptr);
        _exit(ok ? kChildPassed : kChildFailed);
    }
    int status = 0;
    while (wait4(pid, &status, 0, how.usage) != pid)
        if (errno != EINTR) return -1;
    return status;
}

// Whether a wait status is that of a process the image library faulted in:
// ended by a signal, or, in the sanitizer build, by the sanitizer's report of
// the fault (which exits with status 1; a child of childStatus otherwise
// exits kChildPassed or kChildFailed). `signal`, where given, is the one the
// plain build dies of.
inline bool endedByFault(int status, int signal = 0) {
    if (status == -1) return false;
    if (WIFSIGNALED(status)) return signal == 0 || WTERMSIG(status) == signal;
    return sanitized() && WIFEXITED(status) && WEXITSTATUS(status) == 1;
}
// The same as a predicate of EXPECT_EXIT.
struct EndedByFault {
    int signal = 0;
    bool operator()(int status) const { return endedByFault(status, signal); }
};

// Whether a wait status is that of a child of childStatus ended by its time
// limit.
inline bool endedByTimeLimit(int status) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM; }

// Success when a child of childStatus passed; otherwise says how it ended.
inline ::testing::AssertionResult childPassed(int status) {
    if (status == -1) return ::testing::AssertionFailure() << "the child process could not be run";
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildPassed) return ::testing::AssertionSuccess();
    if (endedByTimeLimit(status)) return ::testing::AssertionFailure() << "the child ran past its time limit";
    if (WIFSIGNALED(status))
        return ::testing::AssertionFailure() << "the child was ended by signal " << WTERMSIG(status) << " ("
                                             << strsignal(WTERMSIG(status)) << ")";
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildFailed)
        return ::testing::AssertionFailure() << "the child's check failed";
    return ::testing::AssertionFailure() << "the child exited with status " << WEXITSTATUS(status);
}

// True when `body` returned true, without a failed expectation, in a child
// process that ended normally (within `seconds`, where given). A crash of
// the child shows as false.
inline bool survivesInChild(const std::function<bool()>& body, unsigned seconds = 0) {
    return bool(childPassed(childStatus(body, {.seconds = seconds})));
}

// Runs a scenario of expectations in a child process: success when the
// child ended normally (within `seconds`, where given) with none failed and,
// in the sanitizer build, nothing leaked.
inline ::testing::AssertionResult passesInChild(const std::function<void()>& scenario, unsigned seconds = 0) {
    return childPassed(childStatus(
        [&] {
            scenario();
            return true;
        },
        {.seconds = seconds, .exitHandlers = true}));
}

// ---- a fresh process ----
//
// A forked child inherits what this process has cached (host operations the
// library resolved, for one) and lacks the threads it runs (OpenCV's
// workers). A scenario that needs none of that runs in a fresh process: the
// test program again, running only this test, with the scenario's number in
// the environment. There the test runs up to that scenario, skipping the
// ones before it (their own processes ran them), runs it and ends.
namespace detail {
inline constexpr const char* kFreshScenario = "QX_FRESH_SCENARIO";
// The fresh process's end of the pipe through which it tells its parent
// that it reached its scenario.
inline constexpr const char* kFreshReached = "QX_FRESH_REACHED";
constexpr int kFreshPassed = 4;  // the scenario ran and passed

// "<test>#<n>" for the n-th fresh scenario the running test reaches.
inline std::string nextFreshScenario() {
    static std::string test;
    static int reached = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "";
    if (name != test) {
        test = name;
        reached = 0;
    }
    return name + "#" + std::to_string(++reached);
}
}  // namespace detail

// Whether this process is a fresh one, run for one scenario of its test.
inline bool inFreshProcess() { return std::getenv(detail::kFreshScenario) != nullptr; }

namespace detail {
// How the fresh process of a scenario ended: its wait status (-1 where it
// could not be run or waited for), and whether it reached the scenario (a
// test that takes another path there ends without).
struct FreshEnd {
    int status = -1;
    bool reached = false;
};

// Runs `scenario`, which ends the process itself, in a fresh process
// (`usage`, where given, what that process used, as wait4 tells it). In a
// fresh process the scenario runs where it is the process's own, and
// another answers nothing.
inline FreshEnd freshEnd(const std::function<void()>& scenario, rusage* usage = nullptr) {
    const std::string me = nextFreshScenario();
    if (const char* target = std::getenv(kFreshScenario)) {
        if (me != target) return {};  // one before the target
        if (const char* reached = std::getenv(kFreshReached)) {
            const int out = std::atoi(reached);
            (void)!write(out, "r", 1);
            close(out);
        }
        scenario();
        _exit(kChildFailed);  // a scenario that returned
    }
    int told[2];
    if (pipe2(told, O_CLOEXEC | O_NONBLOCK) != 0) return {};
    // Everything the fresh process takes, made before the fork: a thread of
    // this process may hold the allocator's lock when it forks.
    std::string filter = "--gtest_filter=" + me.substr(0, me.rfind('#'));
    std::vector<std::string> added = {std::string(kFreshScenario) + "=" + me,
                                      std::string(kFreshReached) + "=" + std::to_string(told[1])};
    std::vector<char*> env;
    for (char** v = environ; *v != nullptr; ++v) env.push_back(*v);
    for (std::string& v : added) env.push_back(v.data());
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* const argv[] = {self, filter.data(), nullptr};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        fcntl(told[1], F_SETFD, 0);  // open in the fresh process
        execve(self, argv, env.data());
        _exit(127);
    }
    close(told[1]);
    FreshEnd e;
    int status = 0;
    pid_t waited = -1;
    while (pid > 0 && (waited = wait4(pid, &status, 0, usage)) == -1 && errno == EINTR) {
    }
    if (waited == pid) e.status = status;
    char byte;
    e.reached = read(told[0], &byte, 1) == 1;
    close(told[0]);
    return e;
}
}  // namespace detail

// Runs a scenario of expectations in a fresh process: success when that
// process reached the scenario and it passed.
inline ::testing::AssertionResult passesInFreshProcess(const std::function<void()>& scenario) {
    const detail::FreshEnd e = detail::freshEnd([&] {
        scenario();
        std::exit(::testing::Test::HasFailure() ? kChildFailed : detail::kFreshPassed);
    });
    if (inFreshProcess()) return ::testing::AssertionSuccess();  // one before the process's own
    if (e.status == -1) return ::testing::AssertionFailure() << "the fresh process could not be run";
    if (!e.reached) return ::testing::AssertionFailure() << "the fresh process did not reach the scenario";
    if (WIFEXITED(e.status) && WEXITSTATUS(e.status) == detail::kFreshPassed) return ::testing::AssertionSuccess();
    return childPassed(e.status);
}

namespace detail {
// The scenario macros' checks: a failure says how the child ended (the
// child has printed its own failures), not the scenario's text.
inline ::testing::AssertionResult scenarioInChild(const char*, const std::function<void()>& scenario) {
    return passesInChild(scenario);
}
inline ::testing::AssertionResult scenarioInFreshProcess(const char*, const std::function<void()>& scenario) {
    return passesInFreshProcess(scenario);
}
}  // namespace detail

}  // namespace checks

// A scenario of statements with expectations, run in a child process that
// must end normally with none failed.
#define IN_CHILD_PROCESS(...) EXPECT_PRED_FORMAT1(::checks::detail::scenarioInChild, ([&] { __VA_ARGS__; }))
// The same in a fresh process, which has cached nothing.
#define IN_FRESH_PROCESS(...) EXPECT_PRED_FORMAT1(::checks::detail::scenarioInFreshProcess, ([&] { __VA_ARGS__; }))
// A condition that must hold in a child process that ends normally.
#define EXPECT_IN_CHILD(...) IN_CHILD_PROCESS(EXPECT_TRUE((__VA_ARGS__)))
