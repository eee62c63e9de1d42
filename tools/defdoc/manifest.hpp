// The archive's manifest, "quilixdata/manifest.json".
#pragma once

#include <string>
#include <string_view>

namespace quilix::defdoc {

inline constexpr std::string_view kArchiveFolder = "quilixdata/";
inline constexpr std::string_view kManifestEntry = "quilixdata/manifest.json";
inline constexpr std::string_view kDocumentName = "opencvData.xml";
inline constexpr std::string_view kDocumentEntry = "quilixdata/opencvData.xml";

// The manifest text: members in their fixed order, one tab per nesting
// level, one member or element a line, an object or array opening on the
// line after its key (whose line ends in ": "), a final line feed.
std::string manifestJson();

}  // namespace quilix::defdoc
