#include "quilix/data/Resolve.hpp"

#include <utility>
#include <vector>

namespace quilix::data::detail {

const std::string& releaseLabel(FunctionType operation) {
    // Threshold (first operation number of a release) and the release's label,
    // in ascending order; numbers from 124 up belong to no release yet.
    static const std::vector<std::pair<FunctionType, std::string>> minRelease = {
        {static_cast<FunctionType>(0), "array library 1.0"},
        {static_cast<FunctionType>(109), "array library 1.1"},
        {static_cast<FunctionType>(110), "array library 1.2"},
        {static_cast<FunctionType>(118), "array library 1.3"},
        {static_cast<FunctionType>(123), "array library 1.4"},
        {static_cast<FunctionType>(124), "FUTURE"},
    };
    for (auto it = minRelease.rbegin(); it != minRelease.rend(); ++it)
        if (static_cast<int>(it->first) <= static_cast<int>(operation)) return it->second;
    return minRelease.front().second;  // negative numbers: the earliest release
}

const char* rowMajorReleaseName() { return "array library 1.2"; }

void throwMissingOperation(FunctionType operation) {
    throw HostException<ExceptionType::FeatureNotSupported>("This feature requires " + releaseLabel(operation));
}

}  // namespace quilix::data::detail
