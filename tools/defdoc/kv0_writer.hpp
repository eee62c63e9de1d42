// Streaming writer of KV0 documents.
//
// Objects are written as they are begun; nothing but the chain of open
// objects is held. The writer takes each property by name, in the type's
// written order, and decides from the schema what is written: defaults are
// dropped, always-written properties are filled in, and an object that ends
// without a written property becomes one empty-element tag. Every value is
// checked before it is written, and finish() checks that each identifier is
// defined once and each reference names a defined object of its type; any
// breach throws DefdocError.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "defdoc/error.hpp"
#include "defdoc/schema.hpp"
#include "defdoc/uuid.hpp"

namespace quilix::defdoc {

class Kv0Writer {
public:
    // Writes the declaration and the root start tag at once.
    explicit Kv0Writer(std::ostream& out, const Schema& schema = modelSchema());
    Kv0Writer(const Kv0Writer&) = delete;
    Kv0Writer& operator=(const Kv0Writer&) = delete;

    // A root of the document (an element named after its type).
    void beginRoot(std::string_view type, const Uuid& id);
    // An object owned by a containment property of the current object.
    void beginObject(std::string_view property, std::string_view type, const Uuid& id);
    void endObject();

    void boolean(std::string_view property, bool value);
    void integer(std::string_view property, std::int64_t value);
    void string(std::string_view property, std::string_view value);
    void word(std::string_view property, std::string_view enumerator);
    // A scalar of any kind from its written text (checked against the kind).
    void scalarText(std::string_view property, std::string_view text);
    void reference(std::string_view property, std::string_view type, const Uuid& id);

    // Closes the root (no line feed after it), flushes and verifies identifiers.
    void finish();

    std::uint64_t objectCount() const { return definitions_.size(); }

private:
    struct Frame {
        const Type* type;
        const std::string* element;  // property name or type name
        Uuid id;
        bool open = false;  // start tag written
        int last = -1;      // index of the last property given
        std::uint64_t written = 0;
    };

    const Property& enter(std::string_view property, Kind expected, bool anyScalar, int& index);
    void scalar(std::string_view property, std::string_view text, Kind expected, bool anyScalar);
    void fillAlways(Frame& f, int upTo);
    void writeScalar(Frame& f, int index, std::string_view text);
    void openTop();
    void newline(std::size_t depth);
    void flushIfLarge();
    [[noreturn]] void fail(const std::string& message) const;
    std::string where() const;

    std::ostream& out_;
    const Schema& schema_;
    std::string buffer_;
    std::vector<Frame> stack_;
    std::vector<std::pair<Uuid, std::uint16_t>> definitions_;
    std::vector<std::pair<Uuid, std::uint16_t>> references_;
    bool finished_ = false;
};

// Appends the value text with the five characters escaped. Refuses text that
// the format cannot carry: invalid UTF-8, control characters other than tab
// and line feed, and a blank directly before a line feed.
void appendEscaped(std::string& out, std::string_view text);

}  // namespace quilix::defdoc
