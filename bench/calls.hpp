// Passthroughs called as a host calls them, for the benchmarks: each input a
// handle of its own, an output callback that keeps the first result, and a
// refusal turned into an exception (a benchmark measures served calls).
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "testhost/testhost.hpp"

namespace bench {

using testhost::ArrayImpl;
using testhost::HArray;

// Calls `fn` with `inputs`; the first result, retained, goes to `*output`
// where given.
inline void rawCall(testhost::PassThroughFn fn, std::initializer_list<const HArray*> inputs,
                    ArrayImpl** output = nullptr, bool refusal = false) {
    ArrayImpl* handles[8];
    int n = 0;
    for (const HArray* a : inputs) handles[n++] = qdaHostRetain(a->get());
    struct Seen {
        ArrayImpl** output;
        std::string error;
        bool failed = false;
    } seen{output, {}, false};
    fn(
        &seen,
        [](void* context, int count, ArrayImpl** results) {
            auto* s = static_cast<Seen*>(context);
            if (s->output != nullptr && count > 0) *s->output = qdaHostRetain(results[0]);
        },
        n, handles, [](void* context, const char*, const char* message) {
            auto* s = static_cast<Seen*>(context);
            s->failed = true;
            s->error = message;
        });
    if (seen.failed && !refusal) throw std::runtime_error("a benchmarked call was refused: " + seen.error);
    if (refusal && !seen.failed) throw std::runtime_error("a benchmarked refusal was served");
}

// The keys of one library, looked up once each.
class Caller {
public:
    explicit Caller(const testhost::Library& lib) : lib_(lib) {}

    testhost::PassThroughFn fn(const std::string& key) {
        auto it = fns_.find(key);
        if (it != fns_.end()) return it->second;
        const testhost::PassThroughFn f = lib_.lookup(key.c_str());
        if (f == nullptr) throw std::runtime_error("no key " + key);
        return fns_.emplace(key, f).first->second;
    }
    // A call whose results are dropped.
    void run(const std::string& key, std::initializer_list<const HArray*> inputs) { rawCall(fn(key), inputs); }
    // A call that must be refused (a refusal's own cost benchmarked).
    void refused(const std::string& key, std::initializer_list<const HArray*> inputs) {
        rawCall(fn(key), inputs, nullptr, true);
    }
    // A call's first result.
    HArray one(const std::string& key, std::initializer_list<const HArray*> inputs) {
        ArrayImpl* out = nullptr;
        rawCall(fn(key), inputs, &out);
        if (out == nullptr) throw std::runtime_error(key + " gave no result");
        return HArray::adopt(out);
    }

private:
    const testhost::Library& lib_;
    std::unordered_map<std::string, testhost::PassThroughFn> fns_;
};

}  // namespace bench
