#include "State.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace qda {

namespace {
void freeHandleMemory(int kind, void* p) {
    switch (kind) {
    case QDA_KIND_ARRAY: delete static_cast<ArrayImpl*>(p); break;
    case QDA_KIND_REFERENCE: delete static_cast<ReferenceImpl*>(p); break;
    case QDA_KIND_ITERATOR: delete static_cast<IteratorImpl*>(p); break;
    case QDA_KIND_FACTORY: delete static_cast<ArrayFactoryImpl*>(p); break;
    case QDA_KIND_NAME_LIST: delete static_cast<NameListImpl*>(p); break;
    default: break;
    }
}

void* allocateZeroed(std::size_t numel, std::size_t elemSize) {
    if (numel > kMaxBytes / elemSize) return nullptr;
    // At least one byte, so that storage has an address even when empty.
    return std::calloc(numel ? numel : 1, elemSize);
}
}  // namespace

std::size_t elementSize(int type) {
    switch (type) {
    case 0: case 5: case 6: return 1;
    case 7: case 8: return 2;
    case 4: case 9: case 10: return 4;
    case 3: case 11: case 12: return 8;
    default: return 0;
    }
}

bool validFieldName(const std::string& n) {
    auto letter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
    if (n.empty() || n.size() > 63 || !letter(n[0])) return false;
    for (char ch : n)
        if (!letter(ch) && !(ch >= '0' && ch <= '9') && ch != '_') return false;
    return true;
}

State& st() {
    static State* s = new State;
    return *s;
}

int caughtCode() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return kAllocation;
    } catch (const std::length_error&) {
        return kAllocation;
    } catch (...) {
        return kBadHandle;
    }
}

Lock::Lock() : lock_(st().mu) {}

// The releases due are taken a few at a time, so that the list keeps its
// room for the releases still owed.
Lock::~Lock() {
    State& s = st();
    while (!s.pending.empty()) {
        constexpr std::size_t kAtOnce = 16;
        std::pair<fn::BufferRelease, void*> due[kAtOnce];
        const std::size_t n = std::min(kAtOnce, s.pending.size());
        std::copy_n(s.pending.begin(), n, due);
        s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(n));
        lock_.unlock();
        for (std::size_t i = 0; i < n; ++i) due[i].first(due[i].second);
        lock_.lock();
    }
    lock_.unlock();
}

void destroy(Data* d) {
    for (Data* s : d->slots) dropOwner(s);
    if (d->storage) {
        if (d->release) {
            // Room reserved by oweRelease when the buffer was taken over.
            State& s = st();
            --s.owedReleases;
            s.pending.emplace_back(d->release, d->storage);
        } else {
            std::free(d->storage);
        }
    }
    delete d;
}

void oweRelease() {
    State& s = st();
    s.pending.reserve(s.pending.size() + s.owedReleases + 1);
    ++s.owedReleases;
}

void addOwner(Data* d) {
    ++d->owners;
    ++d->holds;
}

void dropOwner(Data* d) {
    --d->owners;
    dropHold(d);
}

void addHold(Data* d) { ++d->holds; }

void dropHold(Data* d) {
    if (--d->holds == 0) destroy(d);
}

int normaliseDims(const std::size_t* dims, std::size_t ndims, std::vector<std::size_t>& out,
                  std::size_t& numel) {
    if (ndims && !dims) return kTooLarge;
    out.assign(dims, dims + ndims);
    while (out.size() < 2) out.push_back(1);
    while (out.size() > 2 && out.back() == 1) out.pop_back();
    if (std::find(out.begin(), out.end(), std::size_t{0}) != out.end()) {
        numel = 0;
        return kOk;
    }
    std::size_t n = 1;
    for (std::size_t d : out) {
        if (__builtin_mul_overflow(n, d, &n)) return kTooLarge;
    }
    if (n > kMaxElements) return kTooLarge;
    numel = n;
    return kOk;
}

int newNumeric(int type, std::vector<std::size_t> dims, std::size_t numel, Data*& out) {
    void* storage = allocateZeroed(numel, elementSize(type));
    if (!storage) return kAllocation;
    try {
        out = new Data{type, std::move(dims), numel, storage, nullptr, {}, {}, 0, 0};
    } catch (const std::bad_alloc&) {
        std::free(storage);
        return kAllocation;
    }
    return kOk;
}

int newContainer(int type, std::vector<std::size_t> dims, std::size_t numel,
                 std::vector<std::string> fields, Data*& out) {
    std::size_t nslots = numel;
    if (type == kStruct && __builtin_mul_overflow(numel, fields.size(), &nslots)) return kTooLarge;
    if (nslots > kMaxBytes / sizeof(Data*)) return kAllocation;
    Data* empty = nullptr;
    if (nslots) {
        if (int rc = newNumeric(kDouble, {0, 0}, 0, empty); rc != kOk) return rc;
    }
    try {
        out = new Data{type, std::move(dims), numel, nullptr, nullptr, {}, std::move(fields), 0, 0};
        out->slots.assign(nslots, empty);
    } catch (const std::bad_alloc&) {
        if (empty) destroy(empty);
        delete out;
        out = nullptr;
        return kAllocation;
    }
    // The fresh empty value is shared by every slot, as copy-on-write allows.
    if (empty) {
        empty->owners = nslots;
        empty->holds = nslots;
    }
    return kOk;
}

Data* shallowCopy(const Data* d) {
    Data* c = nullptr;
    try {
        c = new Data{d->type, d->dims, d->numel, nullptr, nullptr, d->slots, d->fields, 0, 0};
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (isNumeric(d->type)) {
        c->storage = allocateZeroed(d->numel, elementSize(d->type));
        if (!c->storage) {
            delete c;
            return nullptr;
        }
        std::memcpy(c->storage, d->storage, d->numel * elementSize(d->type));
    }
    for (Data* s : c->slots) addOwner(s);
    return c;
}

bool reaches(const Data* from, const Data* target) {
    if (from == target) return true;
    for (const Data* s : from->slots)
        if (reaches(s, target)) return true;
    return false;
}

Data* detachedCopy(Data* v, const Data* target) {
    Data* c = shallowCopy(v);
    if (!c) return nullptr;
    for (Data*& s : c->slots) {
        if (!reaches(s, target)) continue;
        Data* detached = detachedCopy(s, target);
        if (!detached) {
            destroy(c);
            return nullptr;
        }
        addOwner(detached);
        dropOwner(s);
        s = detached;
    }
    return c;
}

bool isLive(int kind, const void* p) {
    return p && kind >= 0 && kind < QDA_KIND_COUNT && st().live[kind].count(p);
}

bool checkLive(int kind, const void* p) {
    if (isLive(kind, p)) return true;
    ++st().badHandles;
    return false;
}

ArrayImpl* newHandle(Data* d) {
    auto* h = new ArrayImpl{d};
    try {
        track(QDA_KIND_ARRAY, h);
    } catch (...) {
        delete h;
        throw;
    }
    addOwner(d);
    return h;
}

ArrayImpl* handOut(Data* fresh) {
    try {
        return newHandle(fresh);
    } catch (...) {
        destroy(fresh);
        throw;
    }
}

void releaseHandle(ArrayImpl* h) {
    Data* d = h->data;
    h->data = nullptr;
    retire(QDA_KIND_ARRAY, h);
    dropOwner(d);
}

void track(int kind, void* p) { st().live[kind].insert(p); }

void retire(int kind, void* p) {
    State& s = st();
    s.live[kind].erase(p);
    if (s.retiredCount == kRetiredKept) {
        auto [k, old] = s.retired[s.retiredFirst];
        freeHandleMemory(k, old);
        s.retired[s.retiredFirst] = {kind, p};
        s.retiredFirst = (s.retiredFirst + 1) % kRetiredKept;
        return;
    }
    s.retired[(s.retiredFirst + s.retiredCount++) % kRetiredKept] = {kind, p};
}

Call::Call(int op, const void* handle, std::int64_t a, std::int64_t b, const char* text,
           std::size_t textLength) noexcept {
    State& s = st();
    if (op >= 0 && op < kOperations) ++s.calls[op];
    if (auto it = s.injections.find(op); it != s.injections.end()) {
        auto& list = it->second;
        for (auto& inj : list) {
            if (inj.remaining > 1) {
                --inj.remaining;
            } else if (!injected) {
                injected = inj.code;
                inj.remaining = 0;
            }
            // An injection due on a call another injection already took
            // stays due for the next call.
        }
        std::erase_if(list, [](const Injection& i) { return i.remaining == 0; });
        if (list.empty()) s.injections.erase(it);
    }
    if (s.logOn && s.log) {
        QdaLogEntry& e = s.log[s.logCount % kLogKept];
        e = QdaLogEntry{};
        e.operation = op;
        e.a = a;
        e.b = b;
        e.handle = handle;
        if (text) {
            e.textLength = textLength;
            std::memcpy(e.text, text, std::min(textLength, sizeof e.text));
        }
        logIndex = s.logCount++;
    }
}

void Call::setB(std::int64_t b) noexcept {
    if (QdaLogEntry* e = logIndex != SIZE_MAX ? logEntry(logIndex) : nullptr) e->b = b;
}

std::size_t logKept() noexcept { return std::min(st().logCount, kLogKept); }
std::size_t logFirst() noexcept { return st().logCount - logKept(); }
QdaLogEntry* logEntry(std::size_t i) noexcept {
    State& s = st();
    if (!s.log || i >= s.logCount || i < logFirst()) return nullptr;
    return &s.log[i % kLogKept];
}

int resolve(const ReferenceImpl* r, std::size_t& linear) {
    const auto& idx = r->indices;
    const auto& dims = r->data->dims;
    if (idx.size() == 1) {
        linear = idx[0];
        return kOk;
    }
    if (idx.size() < dims.size()) return kTooFewIndices;
    std::size_t lin = 0, stride = 1;
    for (std::size_t k = 0; k < idx.size(); ++k) {
        lin += idx[k] * stride;
        stride *= dims[k];
    }
    linear = lin;
    return kOk;
}

Data** slotOf(ReferenceImpl* r, std::size_t linear) {
    Data* d = r->data;
    if (r->narrowed) return &d->slots[linear * d->fields.size() + r->field];
    if (d->type == kCell) return &d->slots[linear];
    return nullptr;
}

void bufferRelease(void* buffer) {
    Lock lock;
    State& s = st();
    if (s.live[QDA_KIND_BUFFER].erase(buffer) || s.adoptedBuffers.erase(buffer)) {
        std::free(buffer);
    } else if (buffer) {
        ++s.badReleases;
    }
}

}  // namespace qda
