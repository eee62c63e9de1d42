// Strict reader of KV0 documents.
//
// Reads exactly the form the writer produces: the declaration, the root with
// its version and schema identifiers, elements laid out one a line with two
// blanks per level, values with the five entity references. Objects are
// created on first sight, by definition or by reference, so forward
// references need no second pass; at the end every identifier must have been
// defined exactly once, with the type that its references name. No document
// type, entity declaration, character reference, comment, character data
// section or processing instruction is accepted, so nothing is ever expanded.
// Any breach throws DefdocError naming the line.
#pragma once

#include <istream>
#include <string_view>

#include "defdoc/model.hpp"

namespace quilix::defdoc {

Document readDocument(std::istream& in, const Schema& schema = modelSchema());
Document readDocument(std::string_view text, const Schema& schema = modelSchema());

}  // namespace quilix::defdoc
