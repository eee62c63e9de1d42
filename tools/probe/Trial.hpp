// One trial of the probe as the child process runs it: the values it draws
// from, the objects it makes through the library's own keys, the proxies it
// builds over matrices, and the log it writes to its slot in memory shared
// with the parent. Both modes (random and structured) make their inputs
// through this class.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>

#include "Tables.hpp"
#include "testhost/testhost.hpp"

namespace probe::detail {

using testhost::CallResult;
using testhost::HArray;

// ---- what a child tells its parent ----------------------------------------------------

// A refusal of the library's own without its reason that a child met: the
// key it called and the message.
struct BareRefusal {
    char key[1024];
    char message[128];
};

// One running child's record in memory shared with the parent: the key it
// is calling, the case it runs (structured mode), the log of what it made
// and called, whether it reached its trial's own end (a child that exits
// before that, even with status 0, died inside a call), and the refusals
// without a reason it met (each key and message once, the first
// kBareRefusals of them).
struct Slot {
    std::atomic<std::uint64_t> calls;
    std::atomic<std::uint32_t> ended;
    std::uint32_t length;
    char key[1024];
    char what[1024];
    char text[256 * 1024 - 2 * 1024 - 16];
    static constexpr std::uint32_t kBareRefusals = 64;
    std::atomic<std::uint32_t> bare;  // entries of bareRefusals written
    BareRefusal bareRefusals[kBareRefusals];
};

// The slot this process writes to (the parent's own for runOne).
inline Slot* gSlot = nullptr;
inline bool gEcho = false;  // runOne: print the log as it is written

inline void note(const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 2);
    line[len++] = '\n';
    if (gEcho) {
        std::fwrite(line, 1, len, stdout);
        std::fflush(stdout);
    }
    if (gSlot == nullptr) return;
    // A log that outgrows its slot keeps its last part: the steps just
    // before a death matter most.
    if (gSlot->length + len > sizeof gSlot->text) {
        static const char dropped[] = "(earlier steps dropped)\n";
        std::memcpy(gSlot->text, dropped, sizeof dropped - 1);
        gSlot->length = sizeof dropped - 1;
    }
    std::memcpy(gSlot->text + gSlot->length, line, len);
    gSlot->length += static_cast<std::uint32_t>(len);
}

// Whether a report is a refusal of the library's own whose message is its
// word alone ("InvalidArgument"), without ": " and the reason after it.
// "AccessViolation" is a fixed report of its own, never given a reason.
inline bool withoutReason(const std::string& id, const std::string& message) {
    if (id != "kxCppInterfaceException" || message == "AccessViolation") return false;
    const std::size_t colon = message.find(": ");
    return colon == std::string::npos || message.find_first_not_of(' ', colon + 2) == std::string::npos;
}

// Keeps a refusal without a reason in the slot, once for its key and
// message.
inline void keepBareRefusal(const std::string& key, const std::string& message) {
    if (gSlot == nullptr) return;
    const std::string k = key.substr(0, sizeof gSlot->bareRefusals[0].key - 1);
    const std::string m = message.substr(0, sizeof gSlot->bareRefusals[0].message - 1);
    const std::uint32_t n = std::min(gSlot->bare.load(), Slot::kBareRefusals);
    for (std::uint32_t i = 0; i < n; ++i)
        if (k == gSlot->bareRefusals[i].key && m == gSlot->bareRefusals[i].message) return;
    if (n == Slot::kBareRefusals) return;
    BareRefusal& r = gSlot->bareRefusals[n];
    std::memcpy(r.key, k.c_str(), k.size() + 1);
    std::memcpy(r.message, m.c_str(), m.size() + 1);
    gSlot->bare.store(n + 1);
}

// The one-line description of a structured trial's case, for the parent.
inline void describeCase(const std::string& what) {
    if (gSlot == nullptr) return;
    const std::size_t n = std::min(what.size(), sizeof gSlot->what - 1);
    std::memcpy(gSlot->what, what.data(), n);
    gSlot->what[n] = 0;
}

// ---- the values a trial draws from -------------------------------------------------------

constexpr long long kIntMax = std::numeric_limits<int>::max(), kIntMin = std::numeric_limits<int>::min();
constexpr long long kLongMax = std::numeric_limits<long long>::max(), kLongMin = std::numeric_limits<long long>::min();

const long long kPlausibleInts[] = {0, 1, 2, 3, 4, 5, 8, 16, 32, 1, 2, 3};
const long long kAdversarialInts[] = {-1, -2, 0, 255, 256, 1000, 65535, 65536, kIntMax, kIntMin, kIntMax + 1LL,
                                      1LL << 32, 1LL << 62, kLongMax, kLongMin, -1000000, 7, 100000};
const double kPlausibleReals[] = {0.0, 0.5, 1.0, 2.0, 3.0, 10.0, 100.0, 0.01, 1.5, 0.25};
const double kAdversarialReals[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), 1e300, -1e300, 5e-324, 1e-300,
                                    -1.0, -0.0, 2147483647.0, 9.2233720368547758e18, 1e10, -1e10, 0.0};
const char* const kPlausibleStrings[] = {"", "a", "probe.yml", "probe.xml", "probe.json", "BruteForce",
                                         "BruteForce-Hamming", "FlannBased", "i", "u", "float", "name"};

inline std::string adversarialString(std::mt19937_64& rng) {
    switch (rng() % 9) {
        case 0: return std::string(5000, 'x');
        case 1: return "%s%s%n%x";
        case 2: return "\xff\xfe\x80";
        case 3: return std::string("a\0b", 3);
        case 4: return "..";
        case 5: return "missing/dir/probe.xml";
        case 6: return ".xml.gz";
        case 7: return "{";
        default: return " ";
    }
}

inline std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s.substr(0, 40)) {
        if (c >= 32 && c < 127 && c != '"') out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (s.size() > 40) out += "...(" + std::to_string(s.size()) + " bytes)";
    return out;
}

inline std::string realText(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// One input and how it was made.
struct Input {
    HArray array;
    std::string what;
};

// The matrices that proxies and matrix parameters view, made in the parent
// through "A/cv::Mat" and set in process.
struct PoolMatrix {
    HArray handle;
    std::string what;
};

// A cv::Mat made by the library through "A/cv::Mat" and set to `m` in
// process (a header over m's data).
inline bool libraryMatrix(const Tables& t, const cv::Mat& m, HArray* handle) {
    const Key* make = t.find("A/cv::Mat");
    if (make == nullptr) return false;
    CallResult r = testhost::call(make->fn, {});
    if (!r.ok()) return false;
    *reinterpret_cast<cv::Mat*>(testhost::readHandle(r.outputs[0]).address) = m;
    *handle = r.outputs[0];
    return true;
}

inline std::vector<PoolMatrix> makePool(const Tables& t) {
    if (t.find("A/cv::Mat") == nullptr) return {};
    cv::RNG rng(0x5eed);
    std::vector<std::pair<cv::Mat, std::string>> mats;
    auto filled = [&](cv::Mat m) {
        rng.fill(m, cv::RNG::UNIFORM, 0, 255);
        return m;
    };
    mats.push_back({cv::Mat(), "empty"});
    mats.push_back({cv::Mat(0, 5, CV_8UC1), "0x5 8UC1"});
    mats.push_back({cv::Mat(5, 0, CV_32FC1), "5x0 32FC1"});
    mats.push_back({filled(cv::Mat(1, 1, CV_8UC1)), "1x1 8UC1"});
    mats.push_back({filled(cv::Mat(1, 1, CV_32FC1)), "1x1 32FC1"});
    mats.push_back({filled(cv::Mat(24, 32, CV_8UC1)), "24x32 8UC1"});
    mats.push_back({filled(cv::Mat(24, 32, CV_8UC3)), "24x32 8UC3"});
    mats.push_back({filled(cv::Mat(16, 16, CV_32FC1)), "16x16 32FC1"});
    mats.push_back({filled(cv::Mat(8, 8, CV_64FC1)), "8x8 64FC1"});
    cv::Mat camera = (cv::Mat_<double>(3, 3) << 500, 0, 16, 0, 500, 12, 0, 0, 1);
    mats.push_back({camera, "3x3 64FC1 camera matrix"});
    mats.push_back({filled(cv::Mat(3, 4, CV_64FC1)), "3x4 64FC1"});
    mats.push_back({filled(cv::Mat(3, 1, CV_64FC1)), "3x1 64FC1"});
    mats.push_back({filled(cv::Mat(10, 1, CV_32FC2)), "10x1 32FC2 points"});
    const int sizes[] = {2, 3, 4, 5};
    mats.push_back({filled(cv::Mat(4, sizes, CV_32FC1)), "2x3x4x5 32FC1"});
    cv::Mat big = filled(cv::Mat(40, 48, CV_8UC1));
    mats.push_back({big(cv::Rect(8, 4, 32, 24)), "24x32 8UC1 view of 40x48 (not continuous)"});
    mats.push_back({filled(cv::Mat(16, 16, CV_16UC1)), "16x16 16UC1"});
    mats.push_back({filled(cv::Mat(16, 16, CV_32SC1)), "16x16 32SC1"});
    mats.push_back({filled(cv::Mat(24, 32, CV_8UC4)), "24x32 8UC4"});
    std::vector<PoolMatrix> pool;
    for (auto& [m, what] : mats) {
        HArray h;
        if (libraryMatrix(t, m, &h)) pool.push_back({h, what});
    }
    return pool;
}

// Whether `a` reads as the struct `read` reads (a handle or a container),
// and its fields where `f` is given.
template <class Fields>
bool readsAs(Fields (*read)(const HArray&), const HArray& a, Fields* f) {
    try {
        const Fields fields = read(a);
        if (f) *f = fields;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
inline bool isHandle(const HArray& a, testhost::HandleFields* f = nullptr) { return readsAs(&testhost::readHandle, a, f); }
inline bool isContainer(const HArray& a, testhost::ContainerFields* f = nullptr) {
    return readsAs(&testhost::readContainer, a, f);
}

inline bool isProxy(const std::string& cls) {
    return cls == "cv::_InputArray" || cls == "cv::_OutputArray" || cls == "cv::_InputOutputArray";
}

// ---- one trial ----------------------------------------------------------------------------

constexpr int kDepth = 3;  // constructor arguments made by constructors, at most this deep

class Trial {
public:
    Trial(const Tables& t, const std::vector<PoolMatrix>& pool, std::uint64_t seed, std::size_t n)
        : t_(t), pool_(pool) {
        std::seed_seq s{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                        static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n >> 32)};
        rng_.seed(s);
    }

    // Calls the trial's key with inputs made for it.
    void run(const Key& key, std::size_t round) {
        int count = key.counts.empty() ? key.fullCount() : key.counts[round % key.counts.size()];
        if (round >= key.counts.size() && !key.counts.empty()) count = key.counts[rng_() % key.counts.size()];
        note("target %s with %d input%s", key.text.c_str(), count, count == 1 ? "" : "s");
        std::vector<Input> inputs = inputsFor(key, count, /*adversarial=*/true, 0);
        call(key, inputs);
        // Again on the same inputs: state the first call left, a release
        // of a released object.
        if (rng_() % (key.family == Family::Release ? 3 : 10) == 0) call(key, inputs);
    }

    // ---- the steps both modes build on ----
    std::mt19937_64& rng() { return rng_; }
    bool chance(unsigned percent) { return rng_() % 100 < percent; }
    template <class T, std::size_t N>
    const T& pick(const T (&a)[N]) {
        return a[rng_() % N];
    }

    CallResult call(const Key& key, const std::vector<Input>& inputs) {
        std::string list;
        for (std::size_t i = 0; i < inputs.size(); ++i) list += "\n    in" + std::to_string(i) + ": " + inputs[i].what;
        note("call %s%s", key.text.c_str(), list.c_str());
        if (gSlot) {
            const std::size_t n = std::min(key.text.size(), sizeof gSlot->key - 1);
            std::memcpy(gSlot->key, key.text.data(), n);
            gSlot->key[n] = 0;
            gSlot->calls.fetch_add(1);
        }
        std::vector<const HArray*> ptrs;
        for (const Input& in : inputs) ptrs.push_back(&in.array);
        CallResult r = testhost::call(key.fn, ptrs);
        if (r.errorCalls) note("  -> %s: %s", r.errorId.c_str(), printable(r.errorMessage).c_str());
        else if (r.outputCalls) note("  -> %zu output%s", r.outputs.size(), r.outputs.size() == 1 ? "" : "s");
        else note("  -> nothing");
        if (r.errorCalls && withoutReason(r.errorId, r.errorMessage)) keepBareRefusal(key.text, r.errorMessage);
        for (const HArray& o : r.outputs) kept_.push_back(o);
        return r;
    }

    // Inputs for `count` inputs of `key`: the object first for members.
    std::vector<Input> inputsFor(const Key& key, int count, bool adversarial, int depth) {
        std::vector<Input> in;
        if (count <= 0) return in;
        switch (key.family) {
            case Family::Array: return arrayInputs(key, count, adversarial, depth);
            case Family::Release:
                in.push_back(object(key.scope, depth, false));
                break;
            case Family::Get:
            case Family::Method:
                in.push_back(object(key.scope, depth, false));
                if (key.family == Family::Method && depth == 0) prepare(key, in[0]);
                break;
            case Family::Set: {
                in.push_back(object(key.scope, depth, false));
                if (count > 1) in.push_back(memberValue(key, in[0], adversarial, depth));
                break;
            }
            default: break;
        }
        for (std::size_t i = 0; static_cast<int>(in.size()) < count; ++i) {
            if (i < key.params.size()) in.push_back(argument(key.params[i], adversarial && chance(50), depth));
            else in.push_back({HArray::scalar<long long>(1), "int64 1 (beyond the parameters)"});
        }
        return in;
    }

    // Before a method: other methods of the object with plausible
    // arguments, or its release (the method then meets a released object).
    void prepare(const Key& key, const Input& self) {
        if (chance(5)) {
            if (const Key* release = t_.find("D/" + key.scope)) {
                note("release the object first");
                if (testhost::HandleFields f; isHandle(self.array, &f)) released_.insert(f.address);
                call(*release, {self});
            }
            return;
        }
        if (!chance(30)) return;
        const auto it = t_.methodsOf.find(key.scope);
        if (it == t_.methodsOf.end()) return;
        for (int i = 1 + static_cast<int>(rng_() % 2); i > 0; --i) {
            const Key& m = t_.keys[it->second[rng_() % it->second.size()]];
            if (m.counts.empty()) continue;
            const int count = m.counts[rng_() % m.counts.size()];
            std::vector<Input> in{self};
            for (std::size_t j = 1; j < static_cast<std::size_t>(count); ++j)
                in.push_back(j - 1 < m.params.size() ? argument(m.params[j - 1], false, 1) : integer(false));
            note("prepare the object");
            call(m, in);
        }
    }

    // ---- numbers and strings ----
    Input integer(bool adversarial) {
        const long long v = adversarial ? pick(kAdversarialInts) : pick(kPlausibleInts);
        return {HArray::scalar<long long>(v), "int64 " + std::to_string(v)};
    }
    Input real(bool adversarial) {
        const double v = adversarial ? pick(kAdversarialReals) : pick(kPlausibleReals);
        return {HArray::scalar<double>(v), "double " + realText(v)};
    }
    Input text(bool adversarial) {
        const std::string s = adversarial ? adversarialString(rng_) : pick(kPlausibleStrings);
        return {HArray::str(s), "string \"" + printable(s) + "\""};
    }
    // Host arrays of other shapes where one number is read.
    Input oddNumber() {
        switch (rng_() % 3) {
            case 0: return {HArray::numeric<double>({}, {0, 0}), "double 0x0"};
            case 1: return {HArray::numeric<long long>({3, 4, 5}, {1, 3}), "int64 1x3 [3 4 5]"};
            default: return {HArray::numeric<double>({1.5}, {1, 1}), "double 1.5 (where an integer is read)"};
        }
    }

    Input argument(const Type& type, bool adversarial, int depth) {
        if (adversarial && chance(4) && type.kind != Kind::Object) return oddNumber();
        switch (type.kind) {
            case Kind::Integer: return integer(adversarial);
            case Kind::Enumeration: {
                if (!adversarial) {
                    const long long v = static_cast<long long>(rng_() % 4);
                    return {HArray::scalar<long long>(v), "int64 " + std::to_string(v) + " (enumeration)"};
                }
                Input i = integer(true);
                i.what += " (enumeration)";
                return i;
            }
            case Kind::Floating: return real(adversarial);
            case Kind::Boolean: {
                const long long v = adversarial && chance(30) ? 2 : static_cast<long long>(rng_() % 2);
                return {HArray::scalar<long long>(v), "int64 " + std::to_string(v) + " (bool)"};
            }
            case Kind::String: return text(adversarial);
            case Kind::Object: return object(type.name, depth, type.pointer);
            case Kind::Shared: return object(type.name, depth, false);
            case Kind::Vector: return vector(type.name, adversarial ? pick(kCounts) : 1 + rng_() % 3, depth);
            case Kind::Fixed: return vector(type.name, adversarial && chance(50) ? type.fixed - 1 : type.fixed, depth);
            case Kind::Void: break;
        }
        return {HArray::numeric<double>({}, {0, 0}), "double 0x0"};
    }
    static constexpr std::size_t kCounts[] = {0, 1, 3};

    // ---- objects ----
    Input nullHandle(const std::string& cls, const char* why) {
        const std::uint32_t id = t_.classes.count(cls) ? t_.classes.at(cls).id : 0;
        return {testhost::makeHandle({0, id, 0, id + 1}), "handle of address 0 (" + cls + ", " + why + ")"};
    }

    Input poolMatrix() {
        const PoolMatrix& m = pool_[rng_() % pool_.size()];
        return {m.handle, "cv::Mat " + m.what};
    }

    // A UMat made by the library, holding a copy of a pool matrix.
    Input poolUMat() {
        const Key* make = t_.find("A/cv::UMat@[cv::UMatUsageFlags]");
        const PoolMatrix& m = pool_[rng_() % pool_.size()];
        if (make == nullptr) return nullHandle("cv::UMat", "no constructor");
        // The copy reads the pool matrix in process, which a released one no longer is.
        if (released_.count(testhost::readHandle(m.handle).address)) return nullHandle("cv::UMat", "its matrix released");
        CallResult r = testhost::call(make->fn, {});
        testhost::HandleFields f;
        if (!r.ok() || !isHandle(r.outputs[0], &f)) return nullHandle("cv::UMat", "constructor failed");
        reinterpret_cast<const cv::Mat*>(testhost::readHandle(m.handle).address)
            ->copyTo(*reinterpret_cast<cv::UMat*>(f.address));
        kept_.push_back(r.outputs[0]);
        return {r.outputs[0], "cv::UMat copy of " + m.what};
    }

    // An array proxy over a pool matrix, a vector of them, a UMat, a
    // number, or none (the library's no-array).
    Input proxy(const std::string& cls, int depth) {
        const bool input = cls == "cv::_InputArray";
        const std::string form = input ? "ConstRef" : "Ref";
        const unsigned which = rng_() % 100;
        Input source;
        std::string key;
        if (which < 60) {
            source = poolMatrix();
            key = "A/" + cls + "@[cv::Mat]" + form;
        } else if (which < 72) {
            source = vector("cv::Mat", pick(kCounts), depth + 1);
            key = "A/" + cls + "@[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]" + form;
        } else if (which < 80) {
            source = poolUMat();
            key = "A/" + cls + "@[cv::UMat]" + form;
        } else if (which < 86 && input) {
            source = real(chance(50));
            key = "A/cv::_InputArray@[double]ConstRef";
        } else if (which < 93) {
            key = "A/" + cls;
        } else {
            key = "F/cv::noArray#[cv::_InputOutputArray]ConstRef";
        }
        const Key* make = t_.find(key);
        if (make == nullptr) return nullHandle(cls, "no proxy constructor");
        std::vector<Input> in;
        if (!source.what.empty()) in.push_back(source);
        CallResult r = call(*make, in);
        if (!r.ok() || !isHandle(r.outputs[0])) return nullHandle(cls, "proxy constructor failed");
        return {r.outputs[0], cls + " over " + (source.what.empty() ? std::string("nothing") : source.what) +
                                  " (" + make->text + ")"};
    }

    // An object of class `cls` (or of a class derived from it) made through
    // one of the keys that make one.
    Input object(const std::string& cls, int depth, bool pointer) {
        if (pointer && chance(10)) return nullHandle(cls, "null pointer");
        if (cls == "cv::Mat" && !chance(15)) return poolMatrix();
        if (cls == "cv::UMat" && !chance(25)) return poolUMat();
        if (isProxy(cls)) return proxy(cls, depth);
        if (depth > kDepth + 2) return nullHandle(cls, "made too deep");
        struct Choice {
            const Producer* p;
            unsigned weight;
        };
        std::vector<Choice> choices;
        unsigned total = 0;
        auto add = [&](const std::string& c, unsigned ownWeight) {
            auto it = t_.producers.find(c);
            if (it == t_.producers.end()) return;
            for (const Producer& p : it->second) {
                const Key& k = t_.keys[p.key];
                if (k.counts.empty()) continue;
                // Deep down only keys that need no further objects.
                if (depth >= kDepth && !k.counts.empty() && k.counts[0] > 0 &&
                    (p.way == Producer::Method || p.way == Producer::Adaptor))
                    continue;
                // Methods and empty shared pointers now and then; mostly
                // constructors and factories.
                const bool emptyPtr = p.way == Producer::Construct && k.scope.rfind("cv::Ptr<", 0) == 0;
                const unsigned w = ownWeight * (p.way == Producer::Method || emptyPtr ? 1 : 4);
                choices.push_back({&p, w});
                total += w;
            }
        };
        add(cls, 3);
        if (t_.classes.count(cls))
            for (std::uint32_t d : t_.classes.at(cls).derived)
                if (t_.nameOfId.count(d)) add(t_.nameOfId.at(d), 1);
        for (int attempt = 0; attempt < 3 && total > 0; ++attempt) {
            unsigned drawn = static_cast<unsigned>(rng_() % total);
            const Producer* p = nullptr;
            for (const Choice& c : choices) {
                if (drawn < c.weight) {
                    p = c.p;
                    break;
                }
                drawn -= c.weight;
            }
            const Key& k = t_.keys[p->key];
            // The fewest inputs half of the time: defaults give objects that
            // work.
            int count = k.counts[0];
            if (depth >= kDepth) {
                if (count > 0 && k.family == Family::Constructor) {
                    bool needsObject = false;
                    for (int i = 0; i < count; ++i)
                        needsObject |= k.params[static_cast<std::size_t>(i)].kind == Kind::Object;
                    if (needsObject) continue;
                }
            } else if (chance(50)) {
                count = k.counts[rng_() % k.counts.size()];
            }
            if (Input made; make(cls, k, count, chance(10), depth, &made)) return made;
        }
        return nullHandle(cls, "nothing made one");
    }

    // An object of class `cls` made through key `k` with `count` inputs.
    bool make(const std::string& cls, const Key& k, int count, bool adversarial, int depth, Input* made) {
        note("make %s through %s", cls.c_str(), k.text.c_str());
        std::vector<Input> in = inputsFor(k, count, adversarial, depth + 1);
        CallResult r = call(k, in);
        if (!r.ok() || !isHandle(r.outputs[0])) return false;
        *made = {r.outputs[0], cls + " made by " + k.text};
        return true;
    }

    // A library cv::Mat holding `m`, and a host-side array of them.
    Input matrix(const cv::Mat& m, const std::string& what) {
        HArray h;
        if (!libraryMatrix(t_, m, &h)) return nullHandle("cv::Mat", "no matrix constructor");
        kept_.push_back(h);
        return {h, "cv::Mat " + what};
    }
    Input matrices(const std::vector<cv::Mat>& ms, const std::string& what) {
        const Key* bySize = t_.find("V/cv::Mat/createBySize");
        const Key* set = t_.find("V/cv::Mat/setElem");
        if (bySize == nullptr || set == nullptr) return nullHandle("cv::Mat", "no array of matrices");
        const long long n = static_cast<long long>(ms.size());
        CallResult r = call(*bySize, {{HArray::numeric<long long>({n}, {1, 1}), "int64 " + std::to_string(n)}});
        if (!r.ok() || !isContainer(r.outputs[0])) return nullHandle("cv::Mat", "createBySize failed");
        Input v{r.outputs[0], "cv::Mat array of " + what};
        for (std::size_t i = 0; i < ms.size(); ++i)
            call(*set, {v, {HArray::scalar<long long>(static_cast<long long>(i)), "int64 " + std::to_string(i)},
                        matrix(ms[i], "element " + std::to_string(i))});
        return v;
    }

    // An array proxy of class `cls` made by the key "A/cls@[source]form"
    // over `source` (`sourceType` empty: the key "A/cls", no array).
    Input proxyOver(const std::string& cls, const std::string& sourceType, const Input* source) {
        const std::string form = cls == "cv::_InputArray" ? "ConstRef" : "Ref";
        const std::string text = "A/" + cls + (sourceType.empty() ? "" : "@[" + sourceType + "]" + form);
        const Key* make = t_.find(text);
        if (make == nullptr) return nullHandle(cls, "no proxy constructor");
        std::vector<Input> in;
        if (source != nullptr) in.push_back(*source);
        CallResult r = call(*make, in);
        if (!r.ok() || !isHandle(r.outputs[0])) return nullHandle(cls, "proxy constructor failed");
        return {r.outputs[0], cls + " over " + (source ? source->what : std::string("nothing")) + " (" + text + ")"};
    }

    // ---- host-side arrays ----
    // A host-side array of `n` elements of `element`, made by createBySize
    // and filled with setElem, or createByData for numbers.
    Input vector(const std::string& element, std::size_t n, int depth) {
        const std::string base = "V/" + element + "/";
        const Key* byData = t_.find(base + "createByData");
        if (byData != nullptr && element != "std::string") {
            Input data = numbers(element, n);
            CallResult r = call(*byData, {data});
            if (r.ok() && isContainer(r.outputs[0])) return {r.outputs[0], element + " array of " + data.what};
            return nullHandle(element, "createByData failed");
        }
        const Key* bySize = t_.find(base + "createBySize");
        const Key* set = t_.find(base + "setElem");
        if (bySize == nullptr) return {HArray::numeric<double>({}, {0, 0}), "double 0x0 (no array of " + element + ")"};
        std::vector<long long> size{static_cast<long long>(n)};
        CallResult r = call(*bySize, {{HArray::numeric<long long>(size, {1, 1}), "int64 " + std::to_string(n)}});
        if (!r.ok() || !isContainer(r.outputs[0])) return nullHandle(element, "createBySize failed");
        Input v{r.outputs[0], element + " array of " + std::to_string(n)};
        if (set == nullptr) return v;
        std::string values;
        for (std::size_t i = 0; i < n; ++i) {
            Input e = element == "std::string" ? text(chance(20)) : object(element, depth + 1, false);
            call(*set, {v, {HArray::scalar<long long>(static_cast<long long>(i)), "int64 " + std::to_string(i)}, e});
            values += (i ? ", " : ": ") + e.what;
        }
        v.what += values;
        return v;
    }

    // A host array of `n` numbers of the element type, in a row.
    Input numbers(const std::string& element, std::size_t n) {
        std::vector<double> v;
        for (std::size_t i = 0; i < n; ++i)
            v.push_back(chance(70) ? static_cast<double>(pick(kPlausibleInts)) : static_cast<double>(rng_() % 300) - 20);
        return numbersOf(element, v);
    }
    // A host array of the numbers `v` as the element type, in a row
    // (integers through int64, so that values out of the type's range wrap).
    static Input numbersOf(const std::string& element, const std::vector<double>& v) {
        std::string list;
        for (double x : v) list += (list.empty() ? "" : " ") + realText(x);
        const std::vector<std::size_t> dims{1, v.size()};
        auto as = [&](auto zero, const char* name) {
            using T = decltype(zero);
            std::vector<T> cast;
            for (double x : v) {
                if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) cast.push_back(static_cast<T>(static_cast<long long>(x)));
                else cast.push_back(static_cast<T>(x));
            }
            return Input{HArray::numeric<T>(cast, dims), std::string(name) + " 1x" + std::to_string(v.size()) + " [" + list + "]"};
        };
        if (element == "bool") return as(false, "logical");
        if (element == "double") return as(0.0, "double");
        if (element == "float") return as(0.0f, "single");
        if (element == "int") return as(std::int32_t{}, "int32");
        if (element == "short") return as(std::int16_t{}, "int16");
        if (element == "unsigned short") return as(std::uint16_t{}, "uint16");
        if (element == "unsigned char") return as(std::uint8_t{}, "uint8");
        if (element == "unsigned long") return as(std::uint64_t{}, "uint64");
        return as(std::int8_t{}, "int8");  // char, signed char
    }

    std::vector<Input> arrayInputs(const Key& key, int count, bool adversarial, int depth) {
        const std::string& e = key.scope;
        const std::string& op = key.member;
        std::vector<Input> in;
        auto index = [&]() -> Input {
            static const long long kIndices[] = {0, 1, 2, -1, 3, kIntMax, kLongMax};
            const long long v = adversarial && chance(50) ? pick(kIndices) : static_cast<long long>(rng_() % 3);
            return {HArray::scalar<long long>(v), "int64 " + std::to_string(v)};
        };
        auto element = [&]() -> Input {
            if (t_.find("V/" + e + "/createByData") != nullptr) {
                Input n = numbers(e, 1);
                return n;
            }
            if (e == "std::string") return text(adversarial);
            return object(e, depth + 1, false);
        };
        if (op == "createBySize") {
            static const std::vector<long long> kSizes[] = {{}, {0}, {1}, {3}, {2, 3}, {0, 4}, {-1}, {kIntMax, kIntMax}, {1LL << 62}};
            const auto& s = adversarial && chance(40) ? kSizes[5 + rng_() % 4] : kSizes[rng_() % 5];
            std::string list;
            for (long long x : s) list += (list.empty() ? "" : " ") + std::to_string(x);
            in.push_back({HArray::numeric<long long>(s, {1, s.size()}), "int64 1x" + std::to_string(s.size()) + " [" + list + "]"});
        } else if (op == "createByData") {
            in.push_back(numbers(e, pick(kCounts)));
        } else {
            in.push_back(vector(e, pick(kCounts), depth));
            if (op == "append") in.push_back(element());
            if (op == "getElem") in.push_back(index());
            if (op == "setElem") {
                in.push_back(index());
                in.push_back(element());
            }
            if (op == "isSameArray") in.push_back(chance(50) ? in[0] : vector(e, pick(kCounts), depth));
        }
        while (static_cast<int>(in.size()) < count) in.push_back(index());
        in.resize(static_cast<std::size_t>(count));
        return in;
    }

    // A value for a data member of the kind its read key gives.
    Input memberValue(const Key& key, const Input& self, bool adversarial, int depth) {
        const std::string getText = "DM/?get/" + key.scope + "/" + key.member;
        const Key* get = t_.find(getText);
        if (get == nullptr) return integer(adversarial);
        CallResult r = call(*get, {self});
        if (!r.ok()) return chance(50) ? integer(adversarial) : real(adversarial);
        const HArray& v = r.outputs[0];
        testhost::HandleFields h;
        testhost::ContainerFields c;
        if (isHandle(v, &h)) {
            auto name = t_.nameOfId.find(h.classID);
            if (name == t_.nameOfId.end() || chance(20)) return {v, "the member's own value"};
            return object(name->second, depth, false);
        }
        if (isContainer(v, &c)) {
            auto name = t_.elementOfContainer.find(c.classID);
            if (name == t_.elementOfContainer.end() || chance(20)) return {v, "the member's own array"};
            return vector(name->second, pick(kCounts), depth);
        }
        switch (v.type()) {
            case 3:
            case 4: return real(adversarial);
            case 5: return text(adversarial);
            case 0: return {HArray::scalar<bool>(rng_() % 2 != 0), "logical"};
            default: return integer(adversarial);
        }
    }

private:
    const Tables& t_;
    const std::vector<PoolMatrix>& pool_;
    std::mt19937_64 rng_;
    std::vector<HArray> kept_;  // every object made lives to the end of the child
    std::set<std::uint64_t> released_;  // addresses of the objects released on purpose
};

}  // namespace probe::detail
