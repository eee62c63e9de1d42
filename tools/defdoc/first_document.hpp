// The definition document as far as it is fixed without the front end: the
// eleven fundamental-array records, the function-type annotation, and the
// project with its compilation unit and build information.
#pragma once

#include <cstdint>

#include "defdoc/kv0_writer.hpp"

namespace quilix::defdoc {

inline constexpr std::uint64_t kDocumentSeed = 0x7178646566646f63ULL;

// Writes every root and finishes the document.
void writeFirstDocument(Kv0Writer& w, std::uint64_t seed = kDocumentSeed);

}  // namespace quilix::defdoc
