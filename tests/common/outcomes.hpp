// How the image library called directly ends, in a child process under a
// time limit where every matrix is fenced by inaccessible memory: what a
// guard test holds a key to. Where the call dies, hangs or ends the process
// the key is refused with one report; where it returns the key gives the
// library's result, where it throws the library's error.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>

#include <opencv2/core.hpp>

#include "common/guardpages.hpp"
#include "common/inchild.hpp"

namespace outcomes {

// A call that has run this long counts as one that never ends: seconds of
// the child's processor time, which a loaded machine does not stretch as it
// stretches the clock (a call of milliseconds stays far from it however many
// processes share the machine, and a loop without end reaches it).
constexpr unsigned kHangSeconds = 2;
// A call that waits instead of running uses no processor time: the clock
// ends it at this many times its limit.
constexpr unsigned kWaitingFactor = 10;

// Ends the calling process by SIGALRM (as alarm does) once it has used
// `seconds` of processor time, or after `seconds` by the clock where no such
// timer can be made.
inline void limitProcessorTime(unsigned seconds) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    timer_t timer;
    if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0) {
        alarm(seconds);
        return;
    }
    itimerspec limit{};
    limit.it_value.tv_sec = static_cast<time_t>(seconds);
    timer_settime(timer, 0, &limit, nullptr);
}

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

// Whether `found` (as directEnd answers) is the end a case expects.
inline bool endsAs(End found, End expected) {
    if (expected != End::DiesFarAway) return found == expected;
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return found == End::Dies;
#endif
}

// How `direct` ends in a child process: Returns, Throws (an exception, or a
// failed expectation), Dies (a signal, or the sanitizer's report), Hangs
// (still running after `seconds` of processor time, or kWaitingFactor times
// as long by the clock) or Exits (any other end of the process).
// In the child every matrix the library allocates comes from the
// GuardPageAllocator, and so do its own arrays where the test unit replaces
// new[] (guardpages::libraryArrays): a read or write past any of them faults
// at once, where the heap would be read or corrupted silently, and would
// end the call in one way or another. The child's standard output goes
// nowhere (LAPACK's error handler prints).
inline End directEnd(const std::function<void()>& direct, unsigned seconds = kHangSeconds) {
    constexpr int kReturned = 42;  // the child's status once the call has returned
    const int inherited = checks::failuresSoFar();  // the test's before the child, not the call's
    const int status = checks::childStatus([&] {
        cv::Mat::setDefaultAllocator(&guardpages::GuardPageAllocator::instance());
        guardpages::libraryArrays = true;
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        alarm(seconds * kWaitingFactor);
        limitProcessorTime(seconds);
        direct();
        _exit(checks::failuresSoFar() != inherited ? checks::kChildFailed : kReturned);
        return true;
    });
    if (status == -1) {
        ADD_FAILURE() << "the child process could not be run";
        return End::Dies;
    }
    if (checks::endedByTimeLimit(status)) return End::Hangs;
    if (checks::endedByFault(status) || !WIFEXITED(status)) return End::Dies;
    if (WEXITSTATUS(status) == kReturned) return End::Returns;
    return WEXITSTATUS(status) == checks::kChildFailed ? End::Throws : End::Exits;
}

}  // namespace outcomes
