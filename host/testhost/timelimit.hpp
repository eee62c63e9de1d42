// The time limit of a process that runs a call which may never end (a
// child of a test or of the probe): seconds of processor time of the
// calling thread, which a loaded machine does not stretch as it stretches
// the clock and which worker threads spinning while they wait for work do
// not add to; and the clock at kWaitingFactor times as long, for a call
// whose thread waits instead of running. Either ends the process by
// SIGALRM, the signal of alarm.
#pragma once

#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace testhost {

constexpr unsigned kWaitingFactor = 10;

// Arms (or re-arms) the calling thread's limit: `seconds` of its processor
// time from now, or `seconds` by the clock where no such timer can be made.
inline void limitCallTime(unsigned seconds) {
    static timer_t timer;
    static const bool made = [] {
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        return timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer) == 0;
    }();
    if (!made) {
        alarm(seconds);
        return;
    }
    itimerspec limit{};
    limit.it_value.tv_sec = static_cast<time_t>(seconds);
    timer_settime(timer, 0, &limit, nullptr);
    alarm(seconds * kWaitingFactor);
}

}  // namespace testhost
