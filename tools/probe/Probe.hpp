// A probe of the interface library as a hostile or careless host would call
// it, in two modes. Random: every served key with real objects of its
// parameter classes, made through the library's own constructor and factory
// keys, proxies over a pool of matrices of unusual shapes, adversarial
// numbers, odd strings, host-side arrays of 0, 1 and 3 elements, and every
// input count the key accepts. Structured (Sweep.hpp): the fixed cases a
// careful user would try, one special array, pair or integer at a time.
// Structured values (Values.hpp): ordinary arrays, and one special number,
// value object, string, vector or setting at a time. Documents
// (Documents.hpp): the contents of documents the loads and reads take, one
// change at a time.
// Each trial runs in a child process under a time and memory limit; a trial
// follows from the run's seed and its number alone, so a death is
// reproduced by those two numbers (`runOne`), and the child's description of
// what it made and called is printed with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testhost/testhost.hpp"

namespace probe {

struct Settings {
    std::string libraryPath, keysPath, classesPath;
    std::uint64_t seed = 1;
    std::size_t callsPerKey = 3;  // trials of each key
    unsigned jobs = 1;             // children running at once
    unsigned timeLimit = 30;       // seconds of one trial
    // Seconds of a trial whose case asks for a huge count of work (its time
    // limit is reported as slow, not as a death); 0: timeLimit.
    unsigned workLimit = 0;
    std::size_t memoryLimitMiB = 4096;  // address space a trial may add
    std::string keyFilter;         // only keys containing this text ("^text": starting with it; empty: all)
    // Keys whose trials may run past the time limit without counting as a
    // death: calls that are bounded but long for adversarial counts.
    std::vector<std::string> slowKeys;
    bool quiet = false;  // print deaths only
    // Structured mode (Sweep.hpp): fixed cases per key instead of random
    // draws; parameter names come from the interface definition document.
    bool structured = false;
    // Structured value mode (Values.hpp): arrays held ordinary, the other
    // parameters and the settings of objects given special values; takes
    // precedence over `structured`.
    bool values = false;
    // Document mode (Documents.hpp): documents written through the library's
    // keys, each changed one way at a time, read by every reading key and
    // used once; takes precedence over the other structured modes.
    bool documents = false;
    std::string definitionPath;
    // The value and document modes' tables of what the probe knows of the
    // keys and their parameters' names (tools/probe/values.tsv, and the
    // registry's list of readers, registry/readers.tsv).
    std::string valuesPath, readersPath;
    // Runs every stride-th trial of the run (a deterministic share); trial
    // numbers stay those of the whole run.
    std::size_t stride = 1;
    // Structured mode: only the trials (of the stride's share) whose case
    // contains this text; empty: all.
    std::string caseFilter;
};

struct Death {
    std::size_t trial = 0;
    std::string key;     // the key the child was calling
    std::string target;  // the key the trial is about
    std::string what;    // structured mode: the case, in one line
    std::string how;     // "signal 11", "time limit", "exit 3", "exit 0 before the trial's end"
    std::string log;     // what the child made and called, in order
    std::string output;  // the end of what the child printed (a sanitizer's report)
};

struct Report {
    std::size_t trials = 0, keys = 0, calls = 0;
    std::vector<Death> deaths;    // counted as faults
    std::vector<Death> slow;      // time limits of slowKeys, and of cases asking for a huge count of work
    // Findings that are no death: refusals of the library's own whose
    // message is its word alone, without the reason after it, each key and
    // message once a trial (`key`: the key refused, `how`: the message; no
    // log or output).
    std::vector<Death> withoutReason;
};

// Runs callsPerKey trials of every key (that keyFilter admits), or the
// structured cases of every key with array proxies, and reports every child
// that did not end normally, and the refusals without a reason the children
// met. `progress`, if given, is told each death as it is found.
Report run(const Settings& s, const std::function<void(const Death&)>& progress = {});

// Tells each trial of the run (the stride's share) without running it: its
// number, its key, and in structured mode its case.
void list(const Settings& s, const std::function<void(std::size_t, const std::string&, const std::string&)>& each);

// Reads the probe's own tables (values.tsv, readers.tsv) as the value and
// document modes do at their start; throws, naming the row, where a row
// matches no key or names nothing the keys it selects have.
void checkTables(const Settings& s);

// Runs trial `trial` of seed `s.seed` in this process, printing its log as
// it goes (for a debugger), and then the refusals without a reason it met.
void runOne(const Settings& s, std::size_t trial);

}  // namespace probe
