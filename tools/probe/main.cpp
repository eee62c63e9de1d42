// The probe as a program, with any budget:
//
//   build/bin/probe [--calls N] [--seed S] [--jobs J] [--time SECONDS]
//                   [--memory MIB] [--filter TEXT] [--slow TEXT]... [--trial N]
//
// Prints every death as it is found, with its seed, trial, log and the
// command that reproduces it in this process (--trial).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Probe.hpp"

namespace {

void printDeath(const probe::Settings& s, const probe::Death& d, const char* kind) {
    std::printf("%s: seed %llu, trial %zu, %s: %s\n%s", kind, static_cast<unsigned long long>(s.seed), d.trial,
                d.key.c_str(), d.how.c_str(), d.log.c_str());
    std::printf("reproduce: probe --seed %llu%s%s --trial %zu\n\n", static_cast<unsigned long long>(s.seed),
                s.keyFilter.empty() ? "" : " --filter ", s.keyFilter.c_str(), d.trial);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    probe::Settings s;
    s.libraryPath = QX_LIBRARY_PATH;
    s.keysPath = QX_KEYS_PATH;
    s.classesPath = QX_CLASSES_PATH;
    s.callsPerKey = 10;
    s.timeLimit = 60;
    long long trial = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto number = [&] {
            if (v == nullptr) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            ++i;
            return std::strtoull(v, nullptr, 10);
        };
        if (a == "--calls") s.callsPerKey = number();
        else if (a == "--seed") s.seed = number();
        else if (a == "--jobs") s.jobs = static_cast<unsigned>(number());
        else if (a == "--time") s.timeLimit = static_cast<unsigned>(number());
        else if (a == "--memory") s.memoryLimitMiB = number();
        else if (a == "--trial") trial = static_cast<long long>(number());
        else if (a == "--quiet") s.quiet = true;
        else if ((a == "--filter" || a == "--slow" || a == "--library") && v != nullptr) {
            ++i;
            if (a == "--filter") s.keyFilter = v;
            else if (a == "--slow") s.slowKeys.push_back(v);
            else s.libraryPath = v;
        } else {
            std::fprintf(stderr, "usage: %s [--calls N] [--seed S] [--jobs J] [--time SECONDS] [--memory MIB] "
                                 "[--filter TEXT] [--slow TEXT]... [--library PATH] [--trial N] [--quiet]\n", argv[0]);
            return 2;
        }
    }
    if (trial >= 0) {
        probe::runOne(s, static_cast<std::size_t>(trial));
        return 0;
    }
    const probe::Report r = probe::run(s, [&](const probe::Death& d) { printDeath(s, d, "death"); });
    for (const probe::Death& d : r.slow) printDeath(s, d, "slow (time limit of a key known to be slow)");
    std::printf("seed %llu: %zu trials over %zu keys, %zu calls; %zu deaths, %zu slow\n",
                static_cast<unsigned long long>(s.seed), r.trials, r.keys, r.calls, r.deaths.size(), r.slow.size());
    return r.deaths.empty() ? 0 : 1;
}
