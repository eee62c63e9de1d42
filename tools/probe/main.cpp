// The probe as a program, with any budget:
//
//   build/bin/probe [--structured | --values | --documents] [--calls N] [--seed S] [--jobs J]
//                   [--time SECONDS] [--work-time SECONDS] [--memory MIB] [--filter TEXT]
//                   [--slow TEXT]... [--stride N] [--library PATH]
//                   [--definition PATH] [--case TEXT] [--trial N | --list] [--quiet]
//
// Prints every death as it is found, with its seed, trial, case, log and the
// command that reproduces it in this process (--trial), then the deaths
// grouped by the key the child was calling, the refusals of the library's
// own without a reason after their word (a finding, not a death: they do
// not change the exit status) grouped the same way, and a summary line
// that counts both. --list
// prints each trial's number, key and case without running it. --case runs
// (or lists) only the structured trials whose case contains the text.
// --structured is the array mode, --values the value mode, --documents the
// document mode. --work-time gives
// the value trials that ask for a huge count of work (reported as slow at
// their time limit) a shorter limit of their own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "Probe.hpp"

namespace {

std::string reproduce(const probe::Settings& s, std::size_t trial) {
    std::string cmd = "probe";
    if (s.documents) cmd += " --documents";
    else if (s.values) cmd += " --values";
    else if (s.structured) cmd += " --structured";
    cmd += " --seed " + std::to_string(s.seed);
    if (!s.keyFilter.empty()) cmd += " --filter '" + s.keyFilter + "'";
    return cmd + " --trial " + std::to_string(trial);
}

void printDeath(const probe::Settings& s, const probe::Death& d, const char* kind) {
    std::printf("%s: seed %llu, trial %zu, %s: %s\n", kind, static_cast<unsigned long long>(s.seed), d.trial,
                d.key.c_str(), d.how.c_str());
    if (!d.what.empty()) std::printf("case: %s\n", d.what.c_str());
    std::printf("%s", d.log.c_str());
    if (!d.output.empty()) std::printf("child output:\n%s\n", d.output.c_str());
    std::printf("reproduce: %s\n\n", reproduce(s, d.trial).c_str());
    std::fflush(stdout);
}

// Deaths, or refusals without a reason, by the key the child was calling
// (a family reads as one block), under their heading.
void printByKey(const char* heading, const std::vector<probe::Death>& deaths) {
    std::map<std::string, std::vector<const probe::Death*>> byKey;
    for (const probe::Death& d : deaths) byKey[d.key].push_back(&d);
    if (!byKey.empty()) std::printf("%s:\n", heading);
    for (const auto& [key, list] : byKey) {
        std::map<std::string, int> hows;
        for (const probe::Death* d : list) ++hows[d->how];
        std::string howText;
        for (const auto& [how, n] : hows) howText += (howText.empty() ? "" : ", ") + std::to_string(n) + " " + how;
        std::printf("%s: %zu (%s)\n", key.c_str(), list.size(), howText.c_str());
        for (const probe::Death* d : list) {
            std::printf("  trial %zu, %s", d->trial, d->how.c_str());
            if (d->target != key) std::printf(", calling %s", d->target.c_str());
            if (!d->what.empty()) std::printf(": %s", d->what.c_str());
            std::printf("\n");
        }
    }
}

}  // namespace

int run(int argc, char** argv) {
    probe::Settings s;
    s.libraryPath = QX_LIBRARY_PATH;
    s.keysPath = QX_KEYS_PATH;
    s.classesPath = QX_CLASSES_PATH;
    s.definitionPath = QX_DEFINITION_PATH;
    s.valuesPath = QX_PROBE_VALUES_PATH;
    s.readersPath = QX_PROBE_READERS_PATH;
    s.callsPerKey = 10;
    s.timeLimit = 60;
    long long trial = -1;
    bool listOnly = false;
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
        else if (a == "--work-time") s.workLimit = static_cast<unsigned>(number());
        else if (a == "--memory") s.memoryLimitMiB = number();
        else if (a == "--stride") s.stride = number();
        else if (a == "--trial") trial = static_cast<long long>(number());
        else if (a == "--quiet") s.quiet = true;
        else if (a == "--list") listOnly = true;
        else if (a == "--structured") s.structured = true;
        else if (a == "--values") s.values = true;
        else if (a == "--documents") s.documents = true;
        else if ((a == "--filter" || a == "--slow" || a == "--library" || a == "--definition" || a == "--case") && v != nullptr) {
            ++i;
            if (a == "--filter") s.keyFilter = v;
            else if (a == "--slow") s.slowKeys.push_back(v);
            else if (a == "--library") s.libraryPath = v;
            else if (a == "--case") s.caseFilter = v;
            else s.definitionPath = v;
        } else {
            std::fprintf(stderr, "usage: %s [--structured | --values | --documents] [--calls N] [--seed S] [--jobs J] [--time SECONDS] "
                                 "[--work-time SECONDS] [--memory MIB] [--filter TEXT] [--slow TEXT]... [--stride N] [--library PATH] "
                                 "[--definition PATH] [--case TEXT] [--trial N | --list] [--quiet]\n", argv[0]);
            return 2;
        }
    }
    if (listOnly) {
        probe::list(s, [](std::size_t n, const std::string& key, const std::string& what) {
            std::printf("%zu\t%s\t%s\n", n, key.c_str(), what.c_str());
        });
        return 0;
    }
    if (trial >= 0) {
        probe::runOne(s, static_cast<std::size_t>(trial));
        return 0;
    }
    const probe::Report r = probe::run(s, [&](const probe::Death& d) { printDeath(s, d, "death"); });
    for (const probe::Death& d : r.slow) printDeath(s, d, "slow (time limit of a key known to be slow or of a huge count of work)");
    printByKey("deaths by key", r.deaths);
    printByKey("refusals without a reason", r.withoutReason);
    std::printf("%s, seed %llu: %zu trials over %zu keys, %zu calls; %zu deaths, %zu slow, %zu refusals without a reason\n",
                s.documents ? "documents" : s.values ? "values" : s.structured ? "structured" : "random", static_cast<unsigned long long>(s.seed), r.trials, r.keys,
                r.calls, r.deaths.size(), r.slow.size(), r.withoutReason.size());
    return r.deaths.empty() ? 0 : 1;
}

// A table the probe cannot read (a dead row among them) ends it with the
// row's place.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "probe: %s\n", e.what());
        return 2;
    }
}
