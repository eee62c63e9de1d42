#include "Probe.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <limits>
#include <random>
#include <stdexcept>

#include <opencv2/core.hpp>

#include "Documents.hpp"
#include "Knowledge.hpp"
#include "Readers.hpp"
#include "Sweep.hpp"
#include "Values.hpp"
#include "Tables.hpp"
#include "Trial.hpp"
#include "testhost/timelimit.hpp"

namespace probe {
namespace {

using namespace detail;

constexpr const char* kOutput = "output.txt";  // a child's stdout and stderr, in its scratch directory

// ---- accepted input counts -------------------------------------------------------------

// The counts each key accepts: a key called with a count it does not accept
// reports nothing, while at a count it accepts it converts its inputs and
// refuses the cell arrays given. A count of 0 is tried with a real call.
void findCounts(Tables& t, unsigned timeLimit) {
    const std::size_t n = t.keys.size();
    auto* masks = static_cast<std::atomic<std::uint64_t>*>(
        mmap(nullptr, sizeof(std::atomic<std::uint64_t>) * (n + 1), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (masks == MAP_FAILED) throw std::runtime_error("mmap failed");
    std::atomic<std::uint64_t>& progress = masks[n];
    progress = 0;
    for (std::size_t next = 0; next < n;) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) throw std::runtime_error("fork failed");
        if (child == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            HArray one = HArray::scalar<double>(1);
            HArray cell = HArray::cell({1, 1}, {&one});
            for (std::size_t k = next; k < n; ++k) {
                progress = k;
                testhost::limitCallTime(timeLimit);
                std::uint64_t mask = 0;
                const int full = t.keys[k].fullCount();
                for (int c = 1; c <= full + 1 && c < 64; ++c) {
                    std::vector<const HArray*> in(static_cast<std::size_t>(c), &cell);
                    const CallResult r = testhost::call(t.keys[k].fn, in);
                    if (r.errorCalls || r.outputCalls) mask |= 1ull << c;
                }
                // No inputs: a real call. A key that gives nothing at all
                // accepts it only if it has no result.
                if (full == static_cast<int>(t.keys[k].params.size()) && (mask & 2 || mask == 0)) {
                    const CallResult r = testhost::call(t.keys[k].fn, {});
                    if (r.errorCalls || r.outputCalls || t.keys[k].result.kind == Kind::Void) mask |= 1;
                }
                masks[k] = mask;
            }
            progress = n;
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const std::size_t stopped = progress;
        if (stopped >= n) break;
        std::fprintf(stderr, "probe: finding the counts of %s ended its process\n", t.keys[stopped].text.c_str());
        masks[stopped] = 0;
        next = stopped + 1;
    }
    for (std::size_t k = 0; k < n; ++k) {
        Key& key = t.keys[k];
        const std::uint64_t mask = masks[k];
        for (int c = 0; c < 64; ++c)
            if (mask & (1ull << c)) key.counts.push_back(c);
    }
    munmap(masks, sizeof(std::atomic<std::uint64_t>) * (n + 1));
}

struct Prepared {
    testhost::Library lib;
    Tables tables;
    std::vector<std::size_t> probed;  // indices of the keys probed
    std::vector<PoolMatrix> pool;
    Knowledge known;                  // the value and document modes' tables
    std::unique_ptr<Cases> sweep;     // the structured modes' fixed cases
    // Reads the tables, finds the accepted counts, makes the pool and, in
    // a structured mode, plans its cases.
    explicit Prepared(const Settings& s) : lib(s.libraryPath), tables(readTables(lib, s.keysPath, s.classesPath)) {
        // A filter that starts with '^' matches at the start of the key.
        const bool anchored = !s.keyFilter.empty() && s.keyFilter[0] == '^';
        const std::string filter = anchored ? s.keyFilter.substr(1) : s.keyFilter;
        for (std::size_t i = 0; i < tables.keys.size(); ++i) {
            const std::size_t at = tables.keys[i].text.find(filter);
            if (anchored ? at == 0 : at != std::string::npos) probed.push_back(i);
        }
        findCounts(tables, s.timeLimit);
        pool = makePool(tables);
        if (s.documents) {
            readDefinition(tables, s.definitionPath);
            known = readKnowledge(s.valuesPath, s.keysPath, tables);
            sweep = std::make_unique<Documents>(tables, known, readReaders(s.readersPath, s.keysPath, tables), probed, s.seed);
        } else if (s.values) {
            readDefinition(tables, s.definitionPath);
            known = readKnowledge(s.valuesPath, s.keysPath, tables);
            sweep = std::make_unique<Values>(tables, known, probed);
        } else if (s.structured) {
            readDefinition(tables, s.definitionPath);
            sweep = std::make_unique<Sweep>(tables, probed);
        }
    }
    // Trials of the whole run (before the stride picks its share).
    std::size_t trials(const Settings& s) const {
        return sweep ? sweep->trials() : probed.empty() ? 0 : probed.size() * s.callsPerKey;
    }
    const Key& target(std::size_t n) const {
        return sweep ? sweep->keyOf(n) : tables.keys[probed[n % probed.size()]];
    }
    // The numbers of the trials to run: every stride-th of the whole run,
    // those whose case has the case filter's text.
    std::vector<std::size_t> chosen(const Settings& s) const {
        const std::size_t stride = std::max<std::size_t>(1, s.stride);
        std::vector<std::size_t> out;
        for (std::size_t n = 0; n < trials(s); n += stride)
            if (s.caseFilter.empty() || (sweep && sweep->describe(n).find(s.caseFilter) != std::string::npos))
                out.push_back(n);
        return out;
    }
};

// The child's side of trial `n`: its key, its case or round and its inputs
// follow from the seed and n alone.
void trialBody(const Prepared& p, std::uint64_t seed, std::size_t n) {
    Trial trial(p.tables, p.pool, seed, n);
    if (p.sweep) p.sweep->run(trial, n);
    else trial.run(p.tables.keys[p.probed[n % p.probed.size()]], n / p.probed.size());
}

// The last `limit` bytes of a file.
std::string tail(const std::filesystem::path& file, std::size_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff from = size > static_cast<std::streamoff>(limit) ? size - static_cast<std::streamoff>(limit) : 0;
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// The refusals without a reason a trial met, as its slot keeps them.
std::vector<BareRefusal> keptRefusals(const Slot& slot) {
    const std::uint32_t n = std::min(slot.bare.load(), Slot::kBareRefusals);
    return {slot.bareRefusals, slot.bareRefusals + n};
}

void limitChild(const Settings& s, unsigned seconds) {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves terabytes of shadow memory: no address limit.
    if (s.memoryLimitMiB > 0) {
        std::size_t pages = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%zu %zu", &pages, &resident) != 2) pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                             static_cast<rlim_t>(s.memoryLimitMiB) * 1024 * 1024;
        rlimit as{limit, limit};
        setrlimit(RLIMIT_AS, &as);
    }
#endif
    testhost::limitCallTime(seconds);
}

void prepareProcess() {
    setenv("OPENCV_OPENCL_DEVICE", "disabled", 1);
    cv::setNumThreads(1);  // no worker threads across fork; results do not depend on timing
}

}  // namespace

Report run(const Settings& s, const std::function<void(const Death&)>& progress) {
    prepareProcess();
    Prepared p(s);
    Report report;
    const std::size_t all = p.trials(s);
    if (all == 0) return report;
    // Trial numbers are those of the whole run: the stride's share runs
    // 0, stride, 2 stride, ...
    const std::vector<std::size_t> numbers = p.chosen(s);
    const std::size_t trials = numbers.size();
    report.keys = p.sweep ? p.sweep->keys() : std::min(all, p.probed.size());
    report.trials = trials;

    char pattern[] = "/tmp/qx_probe_XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path scratch = pattern;
    const unsigned jobs = std::max(1u, s.jobs);
    auto* slots = static_cast<Slot*>(
        mmap(nullptr, sizeof(Slot) * jobs, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (slots == MAP_FAILED) throw std::runtime_error("mmap failed");
    struct Running {
        pid_t pid = 0;
        std::size_t trial = 0;
    };
    std::vector<Running> running(jobs);
    std::size_t next = 0, active = 0, finished = 0;
    auto isSlow = [&](const std::string& key) {
        for (const std::string& k : s.slowKeys)
            if (key.find(k) != std::string::npos) return true;
        return false;
    };
    while (next < trials || active > 0) {
        for (unsigned j = 0; j < jobs && next < trials; ++j) {
            if (running[j].pid != 0) continue;
            Slot& slot = slots[j];
            slot.calls = 0;
            slot.ended = 0;
            slot.key[0] = 0;
            slot.what[0] = 0;
            slot.length = 0;
            slot.bare = 0;
            const std::size_t n = numbers[next++];
            const unsigned seconds =
                s.workLimit > 0 && p.sweep && p.sweep->countsWork(n) ? std::min(s.workLimit, s.timeLimit) : s.timeLimit;
            const std::filesystem::path dir = scratch / std::to_string(n);
            std::filesystem::create_directory(dir);
            std::fflush(nullptr);
            const pid_t child = fork();
            if (child < 0) throw std::runtime_error("fork failed");
            if (child == 0) {
                gSlot = &slot;
                if (chdir(dir.c_str()) != 0) _exit(120);
                // What the child prints (a sanitizer's report) goes to its
                // scratch directory; the parent keeps it with a death.
                const int output = open(kOutput, O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(output, 1);
                dup2(output, 2);
                limitChild(s, seconds);
                trialBody(p, s.seed, n);
                slot.ended = 1;
                _exit(0);  // no exit-time work: the objects are left to the process end
            }
            running[j] = {child, n};
            ++active;
        }
        int status = 0;
        const pid_t done = waitpid(-1, &status, 0);
        if (done < 0) break;
        for (unsigned j = 0; j < jobs; ++j) {
            if (running[j].pid != done) continue;
            Slot& slot = slots[j];
            const std::size_t n = running[j].trial;
            running[j].pid = 0;
            --active;
            ++finished;
            if (!s.quiet && finished % 1000 == 0)
                std::fprintf(stderr, "probe: %zu of %zu trials, %zu deaths\n", finished, trials, report.deaths.size());
            report.calls += slot.calls;
            for (const BareRefusal& r : keptRefusals(slot)) {
                Death d;
                d.trial = n;
                d.key = r.key;
                d.target = p.target(n).text;
                d.what = slot.what;
                d.how = r.message;
                report.withoutReason.push_back(d);
            }
            const std::filesystem::path dir = scratch / std::to_string(n);
            // A death is every end but the child's own: a signal, the time
            // limit, and any exit before the trial's end (a library that
            // calls exit(0) inside a call).
            const bool normal = WIFEXITED(status) && WEXITSTATUS(status) == 0 && slot.ended != 0;
            Death d;
            if (!normal) {
                d.trial = n;
                d.key = slot.key;
                d.target = p.target(n).text;
                d.what = slot.what;
                d.how = WIFSIGNALED(status) ? (WTERMSIG(status) == SIGALRM ? "time limit" : "signal " + std::to_string(WTERMSIG(status)))
                        : WEXITSTATUS(status) == 0 ? "exit 0 before the trial's end"
                                                   : "exit " + std::to_string(WEXITSTATUS(status));
                d.log.assign(slot.text, std::min<std::size_t>(slot.length, sizeof slot.text));
                d.output = tail(dir / kOutput, 16 * 1024);
            }
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
            if (normal) break;
            // A time limit of a key known to be slow, or of a case that asks
            // for a huge count of work, is not counted as a fault.
            const bool slow = d.how == "time limit" && (isSlow(d.target) || (p.sweep && p.sweep->countsWork(n)));
            (slow ? report.slow : report.deaths).push_back(d);
            if (progress && !slow) progress(d);
            break;
        }
    }
    munmap(slots, sizeof(Slot) * jobs);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return report;
}

void list(const Settings& s, const std::function<void(std::size_t, const std::string&, const std::string&)>& each) {
    prepareProcess();
    Prepared p(s);
    for (std::size_t n : p.chosen(s))
        each(n, p.target(n).text, p.sweep ? p.sweep->describe(n) : "round " + std::to_string(n / p.probed.size()));
}

void checkTables(const Settings& s) {
    const testhost::Library lib(s.libraryPath);
    Tables t = readTables(lib, s.keysPath, s.classesPath);
    readDefinition(t, s.definitionPath);
    readKnowledge(s.valuesPath, s.keysPath, t);
    readReaders(s.readersPath, s.keysPath, t);
}

void runOne(const Settings& s, std::size_t trial) {
    prepareProcess();
    Prepared p(s);
    if (trial >= p.trials(s)) throw std::runtime_error("no trial " + std::to_string(trial) + " in this run");
    char pattern[] = "/tmp/qx_probe_XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) throw std::runtime_error("no scratch directory");
    std::printf("seed %llu, trial %zu (scratch directory %s)\n", static_cast<unsigned long long>(s.seed), trial, pattern);
    // The trial's slot keeps what it met, as a child's does.
    auto slot = std::make_unique<Slot>();
    gSlot = slot.get();
    gEcho = true;
    trialBody(p, s.seed, trial);
    gSlot = nullptr;
    std::printf("trial %zu ended normally\n", trial);
    for (const BareRefusal& r : keptRefusals(*slot)) std::printf("refusal without a reason: %s: %s\n", r.key, r.message);
}

}  // namespace probe
