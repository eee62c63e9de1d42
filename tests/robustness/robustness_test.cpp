// Every served key called with malformed inputs, in two modes; no trial may
// end its process.
//
// Forged inputs: wrong host types, empty arrays, handles and containers with
// forged addresses, wrong or foreign class identifiers, sizes that overflow
// and released handles. The trials run in child processes, one child after
// another; a child that dies names its trial, and the next child goes on
// after it. Everything is drawn from fixed seeds, so a failing trial is
// reproduced by its printed number:
//
//   QX_ROBUST_TRIAL=<n> build/bin/robustness_tests --gtest_filter='*Malformed*'
//
// Real objects and adversarial values (tools/probe, random mode): objects of the
// parameter classes made through the library's own keys, proxies over
// matrices of unusual shapes, adversarial numbers, odd strings, host-side
// arrays of 0, 1 and 3 elements and every accepted input count, each trial
// in its own child process under a time limit. The suite runs a small
// budget; build/bin/probe runs any. A death prints the seed, the trial and
// what the child made and called; it is reproduced in this process by
//
//   QX_PROBE_SEED=<s> QX_PROBE_TRIAL=<n> build/bin/robustness_tests --gtest_filter='*RealObject*'
//
// Structured cases (tools/probe, structured mode): each array proxy
// position given each special array with the others ordinary, mismatched
// pairs and pairs without elements of the first two array inputs, and named
// integer parameters swept.
// The suite runs a fixed share of the sweep (every kStructuredStride-th
// trial); build/bin/probe --structured runs all of it. A death is
// reproduced by
//
//   QX_PROBE_TRIAL=<n> build/bin/robustness_tests --gtest_filter='*StructuredCase*'
//
// Structured values (tools/probe, value mode): arrays held ordinary (images
// with structure), each other parameter position given each special value
// with the others benign, and the settings of every class with main methods
// given each special value before its main methods. The suite runs every
// kValueStride-th trial; build/bin/probe --values runs all of it. A death is
// reproduced by
//
//   QX_PROBE_TRIAL=<n> build/bin/robustness_tests --gtest_filter='*StructuredValue*'
//
// Documents (tools/probe, document mode): documents written through the
// library's keys (storage documents, models, settings, cascades, CSV,
// optical flow files, deep and long generated documents), each changed one
// way at a time, read through every reading key and used once. The suite
// runs every kDocumentStride-th trial; build/bin/probe --documents runs all
// of it. A death is reproduced by
//
//   QX_PROBE_TRIAL=<n> build/bin/robustness_tests --gtest_filter='*Document*'
//
// Every mode also counts the refusals of the library's own whose message is
// its word alone, without the reason after it: printed as a count, and
// failed one by one (every refusal carries its reason).
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Probe.hpp"
#include "Tables.hpp"
#include "Trial.hpp"
#include "common/errors.hpp"
#include "common/keytable.hpp"
#include "common/libtest.hpp"
#include "testhost/timelimit.hpp"
#include "common/scratch.hpp"

namespace {
namespace QX_UNIT {

using testhost::HArray;

struct Key {
    std::string text;
    int inputs = 0;                      // the count the key accepts when all its arguments are given
    std::vector<std::uint32_t> classes;  // per input: the class identifier it names, 0 when none
};

// Class -> (identifier, container identifier).
std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> readClasses() {
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> ids;
    for (const auto& [name, row] : probe::readClasses(QX_CLASSES_PATH)) ids[name] = {row.id, row.container};
    return ids;
}

// The served keys with the inputs their key text names.
std::vector<Key> servedKeys() {
    const auto classes = readClasses();
    auto idOf = [&](const std::string& name) {
        auto it = classes.find(name);
        return it == classes.end() ? 0u : it->second.first;
    };
    std::vector<Key> keys;
    for (std::size_t i = 0; i < keytable::keys().size(); ++i) {
        const std::string& text = keytable::keys()[i];
        if (libtest::lib().lookup(text.c_str()) == nullptr) continue;
        const quilix::tables::KeyParts& p = keytable::parts()[i];
        using quilix::tables::Family;
        Key k;
        k.text = text;
        // The object of a method or data member comes first.
        std::uint32_t self = 0;
        if ((p.family == Family::MF || p.family == Family::DMG || p.family == Family::DMS) && !p.isStatic) {
            self = idOf(p.scope);
            k.classes.push_back(self == 0 ? 1u : self);
            if (p.family == Family::DMS) k.classes.push_back(0);
        } else if (p.family == Family::D) {
            k.classes.push_back(idOf(p.scope));
        } else if (p.family == Family::V) {
            const auto it = classes.find(p.scope);
            k.classes = {it == classes.end() ? 0u : it->second.second, 0, 0};
        }
        // Parameters: the types of the "[type]" elements.
        for (const quilix::tables::Element& e : p.params) k.classes.push_back(idOf(e.type));
        k.inputs = static_cast<int>(k.classes.size());
        keys.push_back(std::move(k));
    }
    return keys;
}

HArray handle(std::uint64_t address, std::uint32_t id, std::uint64_t holder, std::uint32_t holderId) {
    return testhost::makeHandle({address, id, holder, holderId});
}

// Addresses the library never handed out: unmapped pages, odd values, and
// readable memory that holds no object of the class.
std::uint64_t forgedAddress(std::mt19937_64& rng) {
    static long long stackWord = 0;
    static std::vector<char>* heap = new std::vector<char>(4096, 'x');
    switch (rng() % 6) {
        case 0: return 0x10 + (rng() % 0xff0);
        case 1: return 0xdead0000ull + (rng() % 0x10000) * 8;
        case 2: return reinterpret_cast<std::uint64_t>(&stackWord);
        case 3: return reinterpret_cast<std::uint64_t>(heap->data()) + (rng() % 512) * 8;
        case 4: return ~0ull - (rng() % 4096);
        default: return rng();
    }
}

// What the child process keeps for all of its trials: a live matrix and the
// handle of a released one.
struct Objects {
    HArray liveMat;
    HArray releasedMat;
    HArray releasedVector;
};

Objects& objects() {
    static Objects* o = [] {
        auto* objects = new Objects();
        HArray rows = HArray::scalar<long long>(3), cols = HArray::scalar<long long>(4),
               type = HArray::scalar<long long>(0);
        objects->liveMat = libtest::call("A/cv::Mat@[int],[int],[int]", {&rows, &cols, &type}).outputs.at(0);
        objects->releasedMat = libtest::call("A/cv::Mat@[int],[int],[int]", {&rows, &cols, &type}).outputs.at(0);
        libtest::call("D/cv::Mat", {&objects->releasedMat});
        HArray sizes = HArray::numeric<long long>({2}, {1, 1});
        objects->releasedVector = libtest::call("V/cv::KeyPoint/createBySize", {&sizes}).outputs.at(0);
        libtest::call("V/cv::KeyPoint/delete", {&objects->releasedVector});
        return objects;
    }();
    return *o;
}

// One malformed (or plausible) input for a parameter of class `id` (0: not a
// class).
HArray input(std::mt19937_64& rng, std::uint32_t id, const std::vector<std::uint32_t>& allIds) {
    const std::uint32_t anyId = allIds[rng() % allIds.size()];
    const std::uint32_t cls = id != 0 && rng() % 4 != 0 ? id : anyId;
    // A class parameter mostly gets handles and containers, any other mostly
    // plausible scalars, so that trials reach the later inputs as well.
    const std::uint64_t pick = rng() % 10;
    const std::uint64_t kind = id != 0 ? (pick < 7 ? rng() % 7 : 7 + rng() % 7) : (pick < 6 ? 11 + rng() % 3 : rng() % 11);
    switch (kind) {
        case 0: return handle(forgedAddress(rng), cls, 0, cls + 1);                       // borrowed, forged
        case 1: return handle(forgedAddress(rng), cls, 0, cls + 2);                       // const, forged
        case 2: return handle(forgedAddress(rng), cls, forgedAddress(rng), cls + 1);      // forged holder
        case 3: return objects().releasedMat;                                             // released
        case 4: {                                                                          // foreign class
            testhost::HandleFields f = testhost::readHandle(objects().liveMat);
            f.classID = cls;
            if (rng() % 2) f.sharedPtrAddress = 0;
            return testhost::makeHandle(f);
        }
        case 5: {                                                                          // forged container
            std::vector<std::int64_t> dims;
            const int k = static_cast<int>(rng() % 3);
            for (int i = 0; i < k; ++i)
                dims.push_back(rng() % 2 ? static_cast<std::int64_t>(rng() % 4) : static_cast<std::int64_t>(rng()));
            return testhost::makeContainer({forgedAddress(rng), rng() % 2, dims, cls});
        }
        case 6: return objects().releasedVector;                                          // deleted container
        case 7: return HArray::numeric<double>({}, {0, 0});                                // empty
        case 8: return HArray::str("x");                                                   // wrong host type
        case 9: {
            HArray e = HArray::scalar<double>(1);
            return HArray::cell({1, 1}, {&e});
        }
        case 10: {                                                                         // sizes that overflow
            const long long values[] = {-1, 1LL << 62, -(1LL << 62), 0x7fffffffLL, static_cast<long long>(0x80000000LL)};
            return HArray::numeric<long long>({values[rng() % 5], values[rng() % 5]}, {1, 2});
        }
        case 11: {
            const long long values[] = {0, 1, 2, -1, 3};
            return HArray::scalar<long long>(values[rng() % 5]);
        }
        case 12: return HArray::scalar<double>(rng() % 2 ? 0.5 : -1.0);
        default: return HArray::scalar<bool>(rng() % 2 != 0);
    }
}

// Trial n: its key and its inputs are drawn from seed n alone.
void runTrial(const std::vector<Key>& keys, const std::vector<std::uint32_t>& ids, std::size_t n) {
    std::mt19937_64 rng(0x5eed0000ull + n);
    const Key& key = keys[n % keys.size()];
    int count = key.inputs;
    if (rng() % 8 == 0) count = static_cast<int>(rng() % 4);
    std::vector<HArray> inputs;
    for (int i = 0; i < count; ++i)
        inputs.push_back(input(rng, i < key.inputs ? key.classes[static_cast<std::size_t>(i)] : 0, ids));
    std::vector<const HArray*> ptrs;
    for (const HArray& a : inputs) ptrs.push_back(&a);
    const testhost::CallResult r = libtest::call(key.text, ptrs);
    if (std::getenv("QX_ROBUST_TRACE") != nullptr)
        std::printf("%zu %s: %s %s\n", n, key.text.c_str(), r.errorId.c_str(), r.errorMessage.c_str());
}

constexpr std::size_t kTrialsPerKey = 2;

TEST(Robustness, NoMalformedInputEndsTheProcess) {
    const std::vector<Key> keys = servedKeys();
    ASSERT_GT(keys.size(), 1000u);
    std::vector<std::uint32_t> ids;
    for (const auto& [name, id] : readClasses())
        if (id.first != 0) ids.push_back(id.first);
    const std::size_t trials = keys.size() * kTrialsPerKey;

    if (const char* one = std::getenv("QX_ROBUST_TRIAL")) {  // reproduce one trial in this process
        const std::size_t n = std::stoul(one);
        std::printf("trial %zu: %s\n", n, keys[n % keys.size()].text.c_str());
        runTrial(keys, ids, n);
        return;
    }

    // The trial a child is running, shared with the parent.
    auto* progress = static_cast<std::atomic<std::size_t>*>(
        mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(progress, MAP_FAILED);
    std::vector<std::string> failures;
    for (std::size_t next = 0; next < trials;) {
        progress->store(next);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (std::size_t n = next; n < trials; ++n) {
                progress->store(n);
                testhost::limitCallTime(30);  // a trial that never ends fails as well
                runTrial(keys, ids, n);
            }
            progress->store(trials);
            _exit(0);  // no exit-time work: the child's objects are left to the process end
        }
        int status = 0;
        waitpid(child, &status, 0);
        const std::size_t stopped = progress->load();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && stopped == trials) break;
        std::ostringstream what;
        what << "trial " << stopped << " (" << keys[stopped % keys.size()].text << "): "
             << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                     : "exit " + std::to_string(WEXITSTATUS(status)));
        failures.push_back(what.str());
        next = stopped + 1;
    }
    munmap(progress, sizeof(std::atomic<std::size_t>));
    std::printf("%zu trials over %zu served keys, %zu ended their process\n", trials, keys.size(), failures.size());
    for (const std::string& f : failures) ADD_FAILURE() << f << "; reproduce with QX_ROBUST_TRIAL";
}

// Trials of every key in the suite: enough for each key to meet its
// objects with plausible and adversarial values, within a few CPU-minutes.
constexpr std::size_t kProbeCallsPerKey = 2;

probe::Settings probeSettings() {
    probe::Settings s;
    s.libraryPath = libtest::libraryPath();
    s.keysPath = QX_KEY_TABLE;
    s.classesPath = QX_CLASSES_PATH;
    s.definitionPath = QX_DEFINITION_PATH;
    s.valuesPath = QX_PROBE_VALUES_PATH;
    s.readersPath = QX_PROBE_READERS_PATH;
    s.jobs = 2;
    s.timeLimit = 60;
    s.memoryLimitMiB = 2048;
    s.quiet = true;
    return s;
}

// The probe's own tables (tools/probe/values.tsv, readers.tsv), read with
// the guard and policy tables' selectors: every row of the shipped tables
// selects a key of the key table and names what the keys it selects have,
// and a row that does not stops the probe, naming its place.
std::string textOf(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Robustness, ProbeTablesHaveNoDeadRow) { EXPECT_NO_THROW(probe::checkTables(probeSettings())); }

TEST(Robustness, ProbeTableRowThatMatchesNothingIsReported) {
    struct Case {
        bool values;       // appended to values.tsv, else to readers.tsv
        const char* row;
        const char* said;  // what the report says after the row's place
    };
    const Case cases[] = {
        {true, "MF/cv::NoSuchClass/setNothing@*\tsetting\ta setter of no class",
         "MF/cv::NoSuchClass/setNothing@* matches no key of "},
        {true, "*\tinteger\tnoSuchName\t1\ta name no parameter has",
         "no key that * selects has a parameter named noSuchName of a type integer rows serve"},
        {true, "F/cv::medianBlur@*\tinteger\tthreshold\t1\ta name its parameters lack",
         "no key that F/cv::medianBlur@* selects has a parameter named threshold"},
        {true, "F/cv::findCirclesGrid@*\tsize\tradius\ta word its names lack",
         "no key that F/cv::findCirclesGrid@* selects has radius in a name"},
        {true, "*\tmain\tnoSuchMethod\tuses\t0\ta main method of no class", "* selects no served method noSuchMethod"},
        {false, "MF/cv::NoSuchReader/read@*\tread-node\t-\tsettings\tany\ta reader of no class",
         "MF/cv::NoSuchReader/read@* matches no key of "},
    };
    for (const Case& c : cases) {
        probe::Settings s = probeSettings();
        std::string& path = c.values ? s.valuesPath : s.readersPath;
        const std::string shipped = textOf(path);
        const scratch::File table(c.values ? "values.tsv" : "readers.tsv", shipped + c.row + "\n");
        path = table.path;
        const std::string place = table.path + ":" + std::to_string(std::count(shipped.begin(), shipped.end(), '\n') + 1) + ": ";
        try {
            probe::checkTables(s);
            ADD_FAILURE() << c.row << ": not reported";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(place + c.said, 0), 0u) << e.what();
        }
    }
}

// What the probe counts as a refusal without a reason: one of the library's
// own whose message is its word alone, or its word and ": " with nothing
// after; never "AccessViolation" (a fixed report), a refusal with its reason
// or another kind of report.
TEST(Robustness, ProbeTellsRefusalsWithoutAReason) {
    struct Case {
        const char* id;
        const char* message;
        bool withoutReason;
    };
    const Case cases[] = {
        {errors::kInterface, errors::kInvalidArgument, true},
        {errors::kInterface, errors::kNullObject, true},
        {errors::kInterface, "InvalidArgument: ", true},
        {errors::kInterface, "InvalidArgument:   ", true},
        {errors::kInterface, "InvalidArgument:the reason", true},
        {errors::kInterface, "", true},
        {errors::kInterface, "InvalidArgument: ksize is 0; it must be odd and positive", false},
        {errors::kInterface, "IndexOutOfRange: index 3 is past the 2 elements", false},
        {errors::kInterface, errors::kAccessViolation, false},
        {errors::kFunctionType, errors::kFunctionType, false},
        {errors::kStd, "OpenCV(4.6.0) error", false},
        {errors::kHostError, errors::kWrongType, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe::detail::withoutReason(c.id, c.message), c.withoutReason) << c.id << " \"" << c.message << "\"";
}

// Deaths fail the suite, and so do refusals without a reason: every refusal
// of the library's own carries one, so each run's report holds none.
void reportDeaths(const probe::Settings& s, const probe::Report& r, const char* reproduce) {
    std::printf("%s, seed %llu: %zu trials over %zu keys, %zu calls, %zu ended their process, %zu refusals without a reason\n",
                s.documents ? "documents" : s.values ? "values" : s.structured ? "structured" : "random", static_cast<unsigned long long>(s.seed), r.trials, r.keys,
                r.calls, r.deaths.size(), r.withoutReason.size());
    auto reproduced = [&](const probe::Death& d) {
        return "reproduce with " + (s.structured || s.values || s.documents ? "" : "QX_PROBE_SEED=" + std::to_string(s.seed) + " ") +
               "QX_PROBE_TRIAL=" + std::to_string(d.trial) + " " + reproduce;
    };
    EXPECT_TRUE(r.withoutReason.empty()) << r.withoutReason.size() << " refusals without a reason";
    for (const probe::Death& d : r.withoutReason)
        ADD_FAILURE() << "seed " << s.seed << ", trial " << d.trial << ", " << d.key << ": a refusal without a reason: "
                      << d.how << "\n" << (d.what.empty() ? "" : "case: " + d.what + "\n") << reproduced(d);
    for (const probe::Death& d : r.deaths)
        ADD_FAILURE() << "seed " << s.seed << ", trial " << d.trial << ", " << d.key << ": " << d.how << "\n"
                      << (d.what.empty() ? "" : "case: " + d.what + "\n") << d.log << d.output << reproduced(d);
}

TEST(Robustness, NoRealObjectOrAdversarialValueEndsTheProcess) {
    probe::Settings s = probeSettings();
    s.seed = std::getenv("QX_PROBE_SEED") ? std::stoull(std::getenv("QX_PROBE_SEED")) : 1;
    s.callsPerKey = kProbeCallsPerKey;
    if (const char* one = std::getenv("QX_PROBE_TRIAL")) {
        probe::runOne(s, std::stoul(one));
        return;
    }
    const probe::Report r = probe::run(s);
    EXPECT_GT(r.keys, 5000u);
    reportDeaths(s, r, "build/bin/robustness_tests --gtest_filter='*RealObject*'");
}

// A share of a structured sweep (or its trial QX_PROBE_TRIAL alone, in this
// process): over at least `keys` keys and `trials` trials, none of which dies.
void runShare(const probe::Settings& s, std::size_t keys, std::size_t trials, const char* reproduce) {
    if (const char* one = std::getenv("QX_PROBE_TRIAL")) {
        probe::runOne(s, std::stoul(one));
        return;
    }
    const probe::Report r = probe::run(s);
    EXPECT_GT(r.keys, keys);
    EXPECT_GT(r.trials, trials);
    reportDeaths(s, r, reproduce);
}

// A fixed share of the structured sweep, spread over all its keys: under a
// minute and a half on two cores. The full sweep is build/bin/probe --structured.
constexpr std::size_t kStructuredStride = 24;

TEST(Robustness, NoStructuredCaseEndsTheProcess) {
    probe::Settings s = probeSettings();
    s.structured = true;
    s.stride = kStructuredStride;
    s.timeLimit = 20;
    runShare(s, 500, 10000, "build/bin/robustness_tests --gtest_filter='*StructuredCase*'");
}

// A fixed share of the structured value sweep, spread over all its keys and
// settings: about a minute on two cores once no case dies. The full sweep is
// build/bin/probe --values.
constexpr std::size_t kValueStride = 40;

TEST(Robustness, NoStructuredValueEndsTheProcess) {
    probe::Settings s = probeSettings();
    s.values = true;
    s.stride = kValueStride;
    s.timeLimit = 20;
    s.workLimit = 2;  // a huge count of work is slow, not a death: no need to wait for it
    runShare(s, 2000, 4000, "build/bin/robustness_tests --gtest_filter='*StructuredValue*'");
}

// A fixed share of the document mode, spread over all its seeds, changes
// and readers: about two minutes on two cores once no document kills. The
// full run is build/bin/probe --documents.
constexpr std::size_t kDocumentStride = 40;

TEST(Robustness, NoDocumentEndsTheProcess) {
    probe::Settings s = probeSettings();
    s.documents = true;
    s.stride = kDocumentStride;
    s.timeLimit = 20;
    s.workLimit = 2;  // a document asking for a huge count of work is slow, not a death
    runShare(s, 25, 3000, "build/bin/robustness_tests --gtest_filter='*Document*'");
}

}  // namespace QX_UNIT
}  // namespace
