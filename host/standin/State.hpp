// Internal state of the stand-in host array library: the shared array data,
// the five handle types, the live-handle registry and the test controls.
// Everything here is guarded by one mutex, taken through Lock.
//
// As a host's C interface, no exported function lets an exception out: an
// operation that answers a code answers kAllocation where it ran short, one
// that answers a handle answers null, and one that answers nothing leaves
// its failure where the next use finds it (a name list that lost a name
// makes no struct). The releases neither allocate nor fail: what they
// record (the retired handles, the release functions due, the counts and
// the log) has its room before, reserved when what they release was made
// or held in fixed rings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qda_test.h"

namespace qda {

namespace fn = quilix::data::detail::fn;

// Error codes answered by the operations.
enum Code : int {
    kOk = 0,
    kIndexOutOfRange = 1,
    kIndexAfterField = 2,
    kNotStruct = 3,
    kTooFewIndices = 5,
    kTooManyIndices = 6,
    kSecondField = 7,
    kTypeMismatch = 8,
    kNotSlot = 9,
    kNoSuchField = 10,
    kDuplicateField = 18,
    kAllocation = 19,
    kBadHandle = 20,
    kEmptyArray = 21,
    kBadLayout = 23,
    kTooLarge = 26,
    kBadFieldName = 47,
};

constexpr int kCell = 23;
constexpr int kStruct = 24;
constexpr int kDouble = 3;
constexpr int kInt8 = 5;

// Largest element count of one array.
constexpr std::size_t kMaxElements = std::size_t{1} << 48;
// Requests for more bytes than this fail as allocation failures without asking
// the allocator, so that failure is deterministic (also under sanitizers).
constexpr std::size_t kMaxBytes = std::size_t{1} << 40;

// Bytes per element of a numeric or logical type; 0 for any other type.
std::size_t elementSize(int type);
inline bool isNumeric(int type) { return elementSize(type) != 0; }
// A field name: an ASCII letter, then ASCII letters, digits or '_', at most 63.
bool validFieldName(const std::string& name);

// Array data shared by handles and container slots.
struct Data {
    int type = kDouble;
    std::vector<std::size_t> dims;
    std::size_t numel = 0;
    // Numeric and logical storage, column-major. Freed by `release` when set
    // (a taken-over buffer), else by free().
    void* storage = nullptr;
    fn::BufferRelease release = nullptr;
    // Cell: one slot per element. Struct: fields.size() slots per element,
    // element-major (element i's fields at i*fields.size() ...).
    std::vector<Data*> slots;
    std::vector<std::string> fields;
    // Value owners: handles plus container slots. Decides copy-on-write.
    std::size_t owners = 0;
    // Everything keeping the data alive: owners plus references and iterators.
    std::size_t holds = 0;
};

}  // namespace qda

namespace quilix::data::impl {
struct ArrayImpl {
    qda::Data* data = nullptr;
};
struct ArrayFactoryImpl {
    int unused = 0;
};
}  // namespace quilix::data::impl

namespace quilix::data::detail {
// An element of an array: one linear index, or one subscript per dimension,
// optionally narrowed to a field of a struct element.
struct ReferenceImpl {
    qda::Data* data = nullptr;
    std::vector<std::size_t> indices;
    bool narrowed = false;
    std::size_t field = 0;
};
struct IteratorImpl {
    qda::Data* data = nullptr;
    std::size_t pos = 0;
    bool writable = false;
};
struct NameListImpl {
    std::vector<std::string> names;
    bool incomplete = false;  // a name could not be added: no struct is made of it
};
}  // namespace quilix::data::detail

namespace qda {

using quilix::data::detail::IteratorImpl;
using quilix::data::detail::NameListImpl;
using quilix::data::detail::ReferenceImpl;
using quilix::data::impl::ArrayFactoryImpl;
using quilix::data::impl::ArrayImpl;

struct Injection {
    int remaining;
    int code;
};

// Operation numbers below this are counted in fixed tables.
constexpr int kOperations = 128;
// Released handles kept before their memory is freed.
constexpr std::size_t kRetiredKept = std::size_t{1} << 16;
// Log entries kept: the latest, once more were made since the log was cleared.
constexpr std::size_t kLogKept = std::size_t{1} << 16;

struct State {
    std::mutex mu;

    std::array<std::unordered_set<const void*>, QDA_KIND_COUNT> live;
    // Buffers from operation 13 that an array has taken over.
    std::unordered_set<const void*> adoptedBuffers;
    // Released handle memory is kept for a while before it is freed, so a
    // stale handle is not mistaken for a new live one at the same address:
    // a ring of the latest releases, the oldest at retiredFirst.
    std::array<std::pair<int, void*>, kRetiredKept> retired{};
    std::size_t retiredFirst = 0;
    std::size_t retiredCount = 0;

    // Buffer releases due, run after the mutex is dropped (they may re-enter).
    // Its room holds one more entry for each live array data that owes its
    // buffer a release (owedReleases), so that a release never allocates.
    std::vector<std::pair<fn::BufferRelease, void*>> pending;
    std::size_t owedReleases = 0;

    // Test controls and counters.
    std::set<int> absent;
    std::map<int, std::vector<Injection>> injections;
    int unshareMode = 0;
    std::size_t badReleases = 0;
    std::size_t badHandles = 0;
    std::array<std::size_t, kOperations> lookups{};
    std::map<int, std::size_t> otherLookups;  // numbers outside the table
    std::array<std::size_t, kOperations> calls{};
    bool logOn = false;
    // A ring of log entries, made when logging is first switched on; the
    // entries made since the log was cleared are logCount.
    std::unique_ptr<QdaLogEntry[]> log;
    std::size_t logCount = 0;
};

// The one state object. Never destroyed, so releases from static destructors
// of other modules still find it. Made by the first call of any exported
// function, which fails where it cannot be made.
State& st();

// What an operation answers for the exception it caught: kAllocation for
// an allocation failure, kBadHandle (the system error) for any other. Call
// only from inside a catch handler.
int caughtCode() noexcept;

// Holds the state mutex; on destruction drops it and then runs the buffer
// releases that became due.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
};

// ---- data (call with the lock held) ----
void addOwner(Data* d);
void dropOwner(Data* d);
void addHold(Data* d);
void dropHold(Data* d);

// Normalises dimensions and computes the element count: kOk or kTooLarge.
int normaliseDims(const std::size_t* dims, std::size_t ndims, std::vector<std::size_t>& out,
                  std::size_t& numel);
// A new numeric array, zero-filled: kOk, kAllocation.
int newNumeric(int type, std::vector<std::size_t> dims, std::size_t numel, Data*& out);
// A new cell array (fields empty) or struct array with empty 0-by-0 double
// slots: kOk, kAllocation, kTooLarge.
int newContainer(int type, std::vector<std::size_t> dims, std::size_t numel,
                 std::vector<std::string> fields, Data*& out);
// A copy: numeric storage duplicated, slots shared. Null on allocation failure.
Data* shallowCopy(const Data* d);
// Whether `target` is `from` or is held, at any depth, in a slot of `from`.
bool reaches(const Data* from, const Data* target);
// A copy of `v` in which no slot at any depth holds `target`. Null on
// allocation failure.
Data* detachedCopy(Data* v, const Data* target);
// Frees data that nothing owns or holds, with what it holds.
void destroy(Data* d);

// ---- handles (call with the lock held) ----
bool isLive(int kind, const void* p);
// isLive, counting a bad handle when not.
bool checkLive(int kind, const void* p);
// A new handle of `d`; throws std::bad_alloc, having changed nothing, where
// it cannot be made.
ArrayImpl* newHandle(Data* d);
// The same for data nothing owns yet, which goes where no handle is made.
ArrayImpl* handOut(Data* fresh);
// Never allocates.
void releaseHandle(ArrayImpl* h);
// Registers a new handle object of a kind other than array; throws
// std::bad_alloc, having registered nothing, where it cannot.
void track(int kind, void* p);
// Unregisters and schedules the memory of a released handle for freeing.
// Never allocates.
void retire(int kind, void* p);
// Makes room for the release of one more buffer an array data takes over
// (throws std::bad_alloc where there is none), and counts it as owed.
void oweRelease();

// ---- controls (call with the lock held) ----
// Counts the call of `op`, logs it, and answers an injected code (0: none).
// Never allocates.
struct [[maybe_unused]] Call {
    Call(int op, const void* handle, std::int64_t a = 0, std::int64_t b = 0, const char* text = nullptr,
         std::size_t textLength = 0) noexcept;
    void setB(std::int64_t b) noexcept;
    int injected = 0;
    std::size_t logIndex = SIZE_MAX;  // the entry's number since the log was cleared
};
// The log entry of number `i` since the log was cleared, while the ring
// keeps it; null otherwise.
QdaLogEntry* logEntry(std::size_t i) noexcept;
// The entries the ring keeps, and the number of the oldest.
std::size_t logKept() noexcept;
std::size_t logFirst() noexcept;

// Resolves a reference to a linear element index: kOk or kTooFewIndices.
int resolve(const ReferenceImpl* r, std::size_t& linear);
// The slot a reference designates (cell element, or field of a struct
// element), or null when it designates no slot.
Data** slotOf(ReferenceImpl* r, std::size_t linear);

// Release function handed out by operation 13. Never allocates.
void bufferRelease(void* buffer);

// A buffer release a call owes, run once the call has dropped the lock (a
// release may re-enter): declared before the call's Lock.
class ReleaseAfter {
public:
    ReleaseAfter() noexcept = default;
    ~ReleaseAfter() {
        if (release_ != nullptr && buffer_ != nullptr) release_(buffer_);
    }
    ReleaseAfter(const ReleaseAfter&) = delete;
    ReleaseAfter& operator=(const ReleaseAfter&) = delete;
    void set(fn::BufferRelease release, void* buffer) noexcept {
        release_ = release;
        buffer_ = buffer;
    }

private:
    fn::BufferRelease release_ = nullptr;
    void* buffer_ = nullptr;
};

}  // namespace qda
