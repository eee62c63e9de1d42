// The registry's build list: one entry per bound key, sorted by bytewise key
// order (unsigned bytes; a prefix sorts first). Generated at build time.
#pragma once

#include <cstddef>

#include "quilix/data/HostAbi.hpp"

namespace quilix::registry {

using OutputFn = void (*)(void* context, int count, data::impl::ArrayImpl** results);
using ErrorFn = void (*)(void* context, const char* identifier, const char* message);
using PassThroughFn = void (*)(void* context, OutputFn output, int count, data::impl::ArrayImpl** inputs,
                               ErrorFn error);

struct Entry {
    const char* key;
    std::size_t length;
    PassThroughFn fn;
};

extern const Entry kEntries[];
extern const std::size_t kEntryCount;

}  // namespace quilix::registry
