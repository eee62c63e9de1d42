#pragma once

#include <stdexcept>
#include <string>

namespace quilix::defdoc {

// Every refusal of the document writer and reader, the archive packer and the
// build tools: the build stops rather than produce a bad resource.
class DefdocError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quilix::defdoc
