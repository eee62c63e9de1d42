// The definition document as far as it is fixed without the front end: the
// eleven fundamental-array records, the function-type annotation, and the
// project with its compilation unit and build information.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "defdoc/kv0_writer.hpp"

namespace quilix::defdoc {

struct FundamentalArrayRecord {
    std::string_view cppElemType, nuElemType, name;
};
// In the order of the build information's list, which is the key table's.
extern const std::array<FundamentalArrayRecord, 11> kFundamentalArrays;
// Module libraries as the build information lists them (stitching before photo).
extern const std::array<std::string_view, 10> kBuildLibraries;

// The texts of the one function-type annotation (the stream callback).
struct FunctionTypeRecord {
    std::string_view cppName, cppSignature, cppSignatureFcnType, cppWrapperName, description, name;
};
extern const FunctionTypeRecord kStreamCallback;

inline constexpr std::uint64_t kDocumentSeed = 0x7178646566646f63ULL;

// Writes every root and finishes the document.
void writeFirstDocument(Kv0Writer& w, std::uint64_t seed = kDocumentSeed);

}  // namespace quilix::defdoc
