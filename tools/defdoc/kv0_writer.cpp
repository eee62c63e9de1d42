/*
 * Turns a sequence of calls into indented KV0 text, with the schema deciding order, defaults and
 * allowed targets. Each property call goes through enter(), which checks it against the object on
 * top of stack_; the text then gathers in buffer_ and goes to the stream in large pieces. An
 * object's start tag waits for its first written property, so that an object without one can still
 * become a single empty tag. Identifiers are only collected on the way and compared in finish(),
 * which has to be the last call. A call that throws may already have changed the state, so writing
 * cannot resume after it.
 */
#include "defdoc/kv0_writer.hpp"

#include <algorithm>

#include "defdoc/kv0_text.hpp"

namespace quilix::defdoc {

namespace {
constexpr std::size_t kFlushSize = 1 << 20;
}

// The whole text is checked before the first byte is added, so out is unchanged when this throws.
// One pass handles each input byte once, so the ampersand of an added entity is not escaped again.
void appendEscaped(std::string& out, std::string_view text) {
    if (std::string problem = checkCharacters(text); !problem.empty()) throw DefdocError(problem);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&apos;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
}

// The header goes to buffer_ only and ends without a line feed, because newline() puts one in
// front of each element. Frames keep pointers into the schema, which therefore has to outlive the
// writer.
Kv0Writer::Kv0Writer(std::ostream& out, const Schema& schema) : out_(out), schema_(schema) {
    buffer_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KV0 version=\"";
    buffer_ += kFormatVersion;
    buffer_ += "\" packageUris=\"";
    buffer_ += kFrontEndSchemaUri;
    buffer_ += ' ';
    buffer_ += kAnnotationSchemaUri;
    buffer_ += "\">";
}

std::string Kv0Writer::where() const {
    if (stack_.empty()) return "at the document's top level";
    const Frame& f = stack_.back();
    return "in " + f.type->name + " " + f.id.str();
}

void Kv0Writer::fail(const std::string& message) const { throw DefdocError(message + " (" + where() + ")"); }

void Kv0Writer::newline(std::size_t depth) {
    buffer_.push_back('\n');
    buffer_.append(2 * depth, ' ');
}

// Called after a complete element, so a piece can exceed 1048576 bytes by the length of the last
// one.
void Kv0Writer::flushIfLarge() {
    if (buffer_.size() < kFlushSize) return;
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
    if (!out_) throw DefdocError("writing the document failed");
}

// Objects below the top are already open, because beginObject() opens the parent before it pushes
// the child. A root is written at stack size 1, so it is indented by two blanks and its properties
// by four.
void Kv0Writer::openTop() {
    Frame& f = stack_.back();
    if (f.open) return;
    newline(stack_.size());
    buffer_ += '<';
    buffer_ += *f.element;
    buffer_ += " type=\"";
    buffer_ += f.type->name;
    buffer_ += "\" uuid=\"";
    f.id.appendTo(buffer_);
    buffer_ += "\">";
    f.open = true;
}

void Kv0Writer::writeScalar(Frame& f, int index, std::string_view text) {
    const Property& p = f.type->properties[index];
    openTop();
    newline(stack_.size() + 1);
    buffer_ += '<';
    buffer_ += p.name;
    buffer_ += '>';
    appendEscaped(buffer_, text);
    buffer_ += "</";
    buffer_ += p.name;
    buffer_ += '>';
    // The shift needs an index below 64; the largest type in modelSchema() has 25 properties.
    f.written |= std::uint64_t{1} << index;
    flushIfLarge();
}

// Has to run before a later property is written, or the filled-in one would come out of order. For
// an ArrayType given only its Type, last is -1 and upTo is 1, so Dimensions is written first as 0.
void Kv0Writer::fillAlways(Frame& f, int upTo) {
    for (int k = f.last + 1; k < upTo; ++k)
        if (f.type->properties[k].presence == Presence::Always) writeScalar(f, k, f.type->properties[k].defaultText);
}

const Property& Kv0Writer::enter(std::string_view property, Kind expected, bool anyScalar, int& index) {
    if (finished_) fail("document already finished");
    if (stack_.empty()) fail("property " + std::string(property) + " outside any object");
    Frame& f = stack_.back();
    index = f.type->find(property);
    if (index < 0) fail("type " + f.type->name + " has no property " + std::string(property));
    const Property& p = f.type->properties[index];
    if (anyScalar ? !p.isScalar() : p.kind != expected)
        fail("property " + p.name + " is a " + std::string(kindName(p.kind)) + " property");
    if (index < f.last) fail("property " + p.name + " given after " + f.type->properties[f.last].name);
    if (index == f.last && !p.repeated) fail("single-valued property " + p.name + " given twice");
    fillAlways(f, index);
    // Moves on even if the value is then dropped as a default, so giving a single-valued property
    // again is still refused.
    f.last = index;
    return p;
}

void Kv0Writer::scalar(std::string_view property, std::string_view text, Kind expected, bool anyScalar) {
    int index;
    const Property& p = enter(property, expected, anyScalar, index);
    // Comes before checkScalar() because a default such as "None" is not among the property's
    // words and would be refused there. Repeated values are kept even when equal to the default,
    // since dropping one would change their number.
    if (!p.repeated && p.presence == Presence::Normal && text == p.defaultText) return;
    if (std::string problem = checkScalar(p, text); !problem.empty()) fail(p.name + ": " + problem);
    writeScalar(stack_.back(), index, text);
}

void Kv0Writer::scalarText(std::string_view property, std::string_view text) {
    scalar(property, text, Kind::String, true);
}
void Kv0Writer::boolean(std::string_view property, bool value) {
    scalar(property, value ? "true" : "false", Kind::Boolean, false);
}
void Kv0Writer::integer(std::string_view property, std::int64_t value) {
    scalar(property, std::to_string(value), Kind::Integer, false);
}
void Kv0Writer::string(std::string_view property, std::string_view value) {
    scalar(property, value, Kind::String, false);
}
void Kv0Writer::word(std::string_view property, std::string_view enumerator) {
    scalar(property, enumerator, Kind::Enumeration, false);
}

void Kv0Writer::reference(std::string_view property, std::string_view type, const Uuid& id) {
    int index;
    const Property& p = enter(property, Kind::Reference, false, index);
    const Type* target = schema_.find(type);
    if (!target) fail("unknown type " + std::string(type));
    if (!p.targets.test(target->index)) fail("property " + p.name + " cannot name a " + target->name);
    Frame& f = stack_.back();
    openTop();
    newline(stack_.size() + 1);
    buffer_ += '<';
    buffer_ += p.name;
    buffer_ += " type=\"";
    buffer_ += target->name;
    buffer_ += "\" uuid=\"";
    id.appendTo(buffer_);
    buffer_ += "\"/>";
    f.written |= std::uint64_t{1} << index;
    // The target may be defined later in the document, so only finish() can check it.
    references_.emplace_back(id, target->index);
    flushIfLarge();
}

void Kv0Writer::beginRoot(std::string_view type, const Uuid& id) {
    if (finished_) fail("document already finished");
    if (!stack_.empty()) fail("a root begun inside an object");
    const Type* t = schema_.find(type);
    if (!t) fail("unknown type " + std::string(type));
    stack_.push_back({t, &t->name, id});
    definitions_.emplace_back(id, t->index);
}

void Kv0Writer::beginObject(std::string_view property, std::string_view type, const Uuid& id) {
    int index;
    const Property& p = enter(property, Kind::Containment, false, index);
    const Type* t = schema_.find(type);
    if (!t) fail("unknown type " + std::string(type));
    if (!p.targets.test(t->index)) fail("property " + p.name + " cannot hold a " + t->name);
    openTop();
    // Set before push_back, which may move the frames. The reference p stays valid because it
    // points into the schema.
    stack_.back().written |= std::uint64_t{1} << index;
    stack_.push_back({t, &p.name, id});
    definitions_.emplace_back(id, t->index);
}

void Kv0Writer::endObject() {
    if (stack_.empty()) fail("no object to end");
    Frame& f = stack_.back();
    // Has to precede the test of f.open, since a filled-in property opens the start tag.
    fillAlways(f, static_cast<int>(f.type->properties.size()));
    for (std::size_t k = 0; k < f.type->properties.size(); ++k) {
        const Property& p = f.type->properties[k];
        if (p.pairedWith < 0) continue;
        // One side of a pair is enough to catch both mismatches. An outerConstness given as false
        // is written, so without an outerStorage the two bits differ and the object is refused.
        const bool mine = (f.written >> k) & 1, theirs = (f.written >> p.pairedWith) & 1;
        if (mine != theirs)
            fail("property " + p.name + " must be written exactly when " +
                 f.type->properties[p.pairedWith].name + " is");
    }
    if (f.open) {
        newline(stack_.size());
        buffer_ += "</";
        buffer_ += *f.element;
        buffer_ += '>';
    } else {
        newline(stack_.size());
        buffer_ += '<';
        buffer_ += *f.element;
        buffer_ += " type=\"";
        buffer_ += f.type->name;
        buffer_ += "\" uuid=\"";
        f.id.appendTo(buffer_);
        buffer_ += "\"/>";
    }
    stack_.pop_back();
    flushIfLarge();
}

void Kv0Writer::finish() {
    if (finished_) fail("document already finished");
    if (!stack_.empty()) fail("document finished with an open object");
    finished_ = true;
    buffer_ += "\n</KV0>";
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
    out_.flush();
    if (!out_) throw DefdocError("writing the document failed");

    // Sorting puts equal identifiers next to each other. The full text has already gone to the
    // stream, so an exception from here on does not take it back.
    std::sort(definitions_.begin(), definitions_.end());
    for (std::size_t i = 1; i < definitions_.size(); ++i)
        if (definitions_[i].first == definitions_[i - 1].first)
            throw DefdocError("identifier " + definitions_[i].first.str() + " defined twice");
    for (const auto& [id, type] : references_) {
        // Zero is the lowest type index, so the search lands on the identifier's one definition
        // whatever its type.
        auto it = std::lower_bound(definitions_.begin(), definitions_.end(), std::make_pair(id, std::uint16_t{0}));
        if (it == definitions_.end() || it->first != id)
            throw DefdocError("reference to identifier " + id.str() + ", which is never defined");
        if (it->second != type)
            throw DefdocError("reference to " + id.str() + " names type " + schema_.type(type).name +
                           ", but it is defined as " + schema_.type(it->second).name);
    }
}

}  // namespace quilix::defdoc
