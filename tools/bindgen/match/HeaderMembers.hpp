// Where the bound classes hold matrix headers, as the front end sees their
// members.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "match/KeyMatcher.hpp"
#include "tables/ClassTable.hpp"

namespace bindgen {

// The member paths ("statePre", "params.priors", "cameras_[].R") of the
// matrix headers each bound class holds, by class identifier; a class that
// holds none has no entry.
using HeaderMembers = std::map<std::uint32_t, std::vector<std::string>>;

// For every bound class (a row of `classes` whose class a key of `matches`
// resolves to a C++ record), the non-static data members, of any access and
// of any base, that are matrix headers (cv::Mat, cv::Mat_<T>, cv::UMat,
// cv::MatExpr, or a vector, std::array or C array of them) or values of a
// class that holds some, found again within it; pointers, references and
// shared pointers are no members' headers. A header class as a base is
// named by its class ("cv::UMat"). The header classes themselves hold none:
// the runtime lays them out. Runs while the front end's records live.
HeaderMembers findHeaderMembers(const quilix::tables::ClassTable& classes, const std::vector<Match>& matches);

}  // namespace bindgen
