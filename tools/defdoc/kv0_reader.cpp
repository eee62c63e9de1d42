/*
 * Reads KV0 text in one forward pass and builds a Document checked against the schema, accepting
 * only one strict layout of line feeds, indentation, attribute order and property order.
 * Characters come through a small lookahead buffer, and elements are read by recursive descent.
 * Objects are entered in a table by identifier at their first mention, whether definition or
 * reference, so references may point forward; what is still undefined is reported after the root
 * closes. The first violation throws a DefdocError, so no partial document is returned.
 */
#include "defdoc/kv0_reader.hpp"

#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "defdoc/kv0_text.hpp"

namespace quilix::defdoc {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Lies outside 0 to 255, the values a real byte can take in peek().
constexpr int kEnd = -1;

// Buffered character input with line counting and a few characters of lookahead.
class Input {
public:
    explicit Input(std::istream& in) : in_(in), buffer_(1 << 16) {}

    int peek(std::size_t ahead = 0) {
        // Refills only when the wanted character is not buffered yet, and consumes nothing.
        if (pos_ + ahead >= end_ && !fill(ahead + 1)) return kEnd;
        // Without the unsigned cast, bytes from 0x80 up could turn negative and be taken for the
        // end or for control characters.
        return static_cast<unsigned char>(buffer_[pos_ + ahead]);
    }
    int get() {
        const int c = peek();
        if (c == kEnd) return c;
        ++pos_;
        // The count rises once the line feed is consumed, so a failure reported after that names
        // the following line.
        if (c == '\n') ++line_;
        return c;
    }
    std::uint64_t line() const { return line_; }

private:
    // Moves the unread characters to the front and reads on until `need` are there. `need` has to
    // stay within the buffer size; the callers here look at most two characters ahead.
    bool fill(std::size_t need) {
        if (pos_ > 0) {
            std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
            end_ -= pos_;
            pos_ = 0;
        }
        while (end_ < need && in_) {
            in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
            // A short read at the end of input puts the stream in a failed state but still
            // delivers characters, so they are counted before the loop tests the stream again.
            end_ += static_cast<std::size_t>(in_.gcount());
        }
        return end_ >= need;
    }

    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t line_ = 1;
};

// ASCII only, and a colon is not a name character, which lets readName spot a namespace prefix.
bool isNameStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(int c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

struct Tag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    bool empty = false;  // closed by "/>"
};

// Serves for one run, since run() moves the document out. Types are compared by address, so the
// same schema has to be used throughout.
class Reader {
public:
    Reader(std::istream& in, const Schema& schema) : in_(in), schema_(schema) {}

    Document run() {
        for (char c : kDeclaration)
            if (in_.get() != static_cast<unsigned char>(c))
                fail("the document must begin with the declaration " + std::string(kDeclaration));
        if (in_.get() != '\n') fail("the declaration must stand alone on line 1");
        // The opening bracket is consumed here, because readTag starts at the name.
        if (in_.get() != '<' || in_.peek() == '!')
            fail("line 2 must hold the start tag of the root element KV0 (no document type)");
        Tag root = readTag();
        if (root.name != "KV0") fail("the root element must be KV0, not " + root.name);
        checkRootAttributes(root);
        if (root.empty) fail("the root element KV0 must have an end tag");
        for (;;) {
            // Each pass begins with the line feed that ends the previous element's line; the
            // elements themselves stop right behind their closing bracket.
            if (in_.get() != '\n') fail("text beside child elements of KV0");
            const std::size_t indent = readIndent();
            // Two characters of lookahead tell the root's end tag from a child without consuming
            // either.
            if (indent == 0 && in_.peek() == '<' && in_.peek(1) == '/') {
                expectLiteral("</KV0>");
                if (in_.peek() != kEnd)
                    fail("nothing may follow the root end tag, not even a line feed");
                break;
            }
            if (indent != 2) fail("a root object must be indented by 2 blanks");
            startElement();
            readElement(1, nullptr);
        }
        // Undefined identifiers can be judged only now, as a definition may follow its references
        // anywhere in the document.
        finishTable();
        return std::move(doc_);
    }

private:
    // The line is that of the first reference until define() replaces it with the line of the
    // definition; the messages about duplicates and missing definitions rely on this.
    struct Entry {
        Object* object;
        std::uint64_t line;  // where it was first seen
    };

    [[noreturn]] void fail(const std::string& message) {
        const bool atEnd = in_.peek() == kEnd;
        throw DefdocError("line " + std::to_string(in_.line()) + ": " + message +
                          (atEnd ? " (unexpected end of document)" : ""));
    }

    void expectLiteral(std::string_view s) {
        for (char c : s)
            if (in_.get() != static_cast<unsigned char>(c)) fail("expected " + std::string(s));
    }

    std::size_t readIndent() {
        std::size_t n = 0;
        while (in_.peek() == ' ') {
            in_.get();
            ++n;
        }
        // Other characters are left for the caller, which knows what may follow the indentation.
        if (in_.peek() == '\t') fail("indentation must use blanks");
        return n;
    }

    // Consumes the '<' of a start tag and refuses markup other than elements.
    void startElement() {
        if (in_.get() != '<') fail("expected an element");
        const int c = in_.peek();
        if (c == '!') fail("comments, document types and character data sections are not allowed");
        if (c == '?') fail("processing instructions other than the declaration are not allowed");
        if (c == '/') fail("unexpected end tag");
    }

    std::string readName() {
        std::string name;
        if (!isNameStart(in_.peek())) fail("expected an element or attribute name");
        while (isNameChar(in_.peek())) name.push_back(static_cast<char>(in_.get()));
        if (in_.peek() == ':') fail("XML namespaces are not used (in " + name + ":...)");
        return name;
    }

    // After '<': the name, attributes and the closing "/>" or ">".
    Tag readTag() {
        Tag tag;
        tag.name = readName();
        // Exactly one blank precedes each attribute. A second blank, or one before the closing
        // bracket, fails in readName.
        while (in_.peek() == ' ') {
            in_.get();
            std::string attr = readName();
            if (in_.get() != '=' || in_.get() != '"')
                fail("attribute " + attr + " must be written as " + attr + "=\"value\"");
            std::string value;
            for (int c = in_.get(); c != '"'; c = in_.get()) {
                // Tested before the range check, since the end marker is also below 0x20. Entity
                // references are not decoded in attributes; the ampersand itself is refused.
                if (c == kEnd) fail("unexpected end of document in an attribute");
                if (c == '<' || c == '&' || c < 0x20) fail("attribute " + attr + " holds a character it may not hold");
                value.push_back(static_cast<char>(c));
            }
            tag.attributes.emplace_back(std::move(attr), std::move(value));
        }
        const int c = in_.get();
        // A slash without a closing bracket behind it falls through to the failure below, because
        // `c` is still the slash.
        if (c == '/' && in_.get() == '>') {
            tag.empty = true;
        } else if (c != '>') {
            fail("malformed tag " + tag.name);
        }
        return tag;
    }

    void checkRootAttributes(const Tag& root) {
        const auto& a = root.attributes;
        // Checked ahead of the attribute list, so that a document of another version is reported
        // as such even if its other attributes differ too.
        if (!a.empty() && a[0].first == "version" && a[0].second != kFormatVersion)
            fail("unsupported version \"" + a[0].second + "\" (this reader reads " + std::string(kFormatVersion) + ")");
        const std::string uris = std::string(kFrontEndSchemaUri) + " " + std::string(kAnnotationSchemaUri);
        if (a.size() != 2 || a[0].first != "version" || a[1].first != "packageUris")
            fail("KV0 must carry exactly the attributes version and packageUris, in this order");
        if (a[1].second != uris) fail("unknown schema identifiers \"" + a[1].second + "\"");
    }

    // Starts behind the start tag and consumes the value and the end tag. Entity references are
    // decoded on the way, and the character check then sees the decoded text.
    std::string readText(const std::string& element) {
        std::string text;
        for (;;) {
            const int c = in_.get();
            if (c == kEnd) fail("unexpected end of document in " + element);
            if (c == '<') break;
            if (c == '&') {
                std::string ref;
                // The limit of six characters makes an ampersand with no semicolon fail early; the
                // longest accepted names, "apos" and "quot", have four.
                for (int k = 0; k < 6 && in_.peek() != ';' && in_.peek() != kEnd; ++k)
                    ref.push_back(static_cast<char>(in_.get()));
                if (in_.get() != ';' || ref.empty()) fail("malformed entity reference in " + element);
                if (ref[0] == '#') fail("character references are not used (&" + ref + ";)");
                if (ref == "amp") text.push_back('&');
                else if (ref == "lt") text.push_back('<');
                else if (ref == "gt") text.push_back('>');
                else if (ref == "apos") text.push_back('\'');
                else if (ref == "quot") text.push_back('"');
                else fail("unknown entity reference &" + ref + "; (no entities are declared or expanded)");
                continue;
            }
            // Together with the handling of the ampersand and the opening bracket, this leaves
            // these characters only their entity form in a value.
            if (c == '>' || c == '"' || c == '\'')
                fail(std::string("character ") + static_cast<char>(c) + " in " + element +
                     " must be written as an entity reference");
            if (c == '\r') fail("carriage return in " + element + ": lines end in a line feed alone");
            text.push_back(static_cast<char>(c));
        }
        if (in_.get() != '/') fail("element " + element + " holds markup inside its value");
        if (readName() != element || in_.get() != '>') fail("end tag does not match " + element);
        if (std::string problem = checkCharacters(text); !problem.empty()) fail(element + ": " + problem);
        return text;
    }

    // Also fixes the positions of both attributes, which objectId relies on, so it has to be
    // called first.
    const Type& objectType(const Tag& tag) {
        const auto& a = tag.attributes;
        if (a.size() != 2 || a[0].first != "type" || a[1].first != "uuid")
            fail("element " + tag.name + " must carry exactly the attributes type and uuid, in this order");
        const Type* t = schema_.find(a[0].second);
        if (!t) fail("unknown type " + a[0].second);
        return *t;
    }

    Uuid objectId(const Tag& tag) {
        auto id = Uuid::parse(tag.attributes[1].second);
        if (!id) fail("\"" + tag.attributes[1].second + "\" is not a version-4 identifier in lower-case form");
        return *id;
    }

    // A new identifier creates the object. One known only from references is completed in place,
    // so pointers already stored in items stay valid. One already defined is refused, and so is a
    // type other than the one the references gave.
    Object& define(const Type& type, const Uuid& id) {
        auto [it, inserted] = table_.try_emplace(id, Entry{nullptr, in_.line()});
        if (inserted) {
            it->second.object = &doc_.create(type, id);
        } else {
            Object& o = *it->second.object;
            if (o.defined)
                fail("identifier " + id.str() + " defined twice (first at line " + std::to_string(it->second.line) + ")");
            if (o.type != &type)
                fail("identifier " + id.str() + " is defined as " + type.name + " but referenced as " + o.type->name +
                     " (line " + std::to_string(it->second.line) + ")");
        }
        // Set before the object's properties are read, so an object nested inside itself under the
        // same identifier is refused as a duplicate.
        it->second.object->defined = true;
        it->second.line = in_.line();
        return *it->second.object;
    }

    // Creates an undefined object on first mention and leaves its `defined` flag alone; only
    // define() sets it.
    Object& refer(const Type& type, const Uuid& id) {
        auto [it, inserted] = table_.try_emplace(id, Entry{nullptr, in_.line()});
        if (inserted) return *(it->second.object = &doc_.create(type, id));
        Object& o = *it->second.object;
        if (o.type != &type)
            fail("reference names " + id.str() + " as " + type.name + ", but it is a " + o.type->name + " (line " +
                 std::to_string(it->second.line) + ")");
        return o;
    }

    void finishTable() {
        const Entry* first = nullptr;
        // The table has no order, so the earliest line is searched for and the message does not
        // depend on hashing.
        for (const auto& [id, e] : table_)
            if (!e.object->defined && (!first || e.line < first->line)) first = &e;
        if (first)
            throw DefdocError("identifier " + first->object->id.str() + " referenced at line " +
                           std::to_string(first->line) + " is never defined");
    }

    // After the element's '<'; depth is its level below the root.
    void readElement(std::size_t depth, Object* parent, int* last = nullptr) {
        Tag tag = readTag();
        // A root has no property to belong to, so its element is named after its type, and `last`
        // is not used.
        if (!parent) {
            const Type& t = objectType(tag);
            if (t.name != tag.name) fail("root element " + tag.name + " carries type " + t.name);
            Object& o = define(t, objectId(tag));
            doc_.roots.push_back(&o);
            if (!tag.empty) readProperties(o, depth, tag.name);
            checkObject(o);
            return;
        }
        const int index = parent->type->find(tag.name);
        if (index < 0) fail("type " + parent->type->name + " has no property " + tag.name);
        const Property& p = parent->type->properties[index];
        // Properties must follow schema order. After index 3, index 5 is accepted, 2 is refused,
        // and 3 again is accepted only if the property is repeated.
        if (index < *last) fail("property " + p.name + " stands after " + parent->type->properties[*last].name);
        if (index == *last && !p.repeated) fail("single-valued property " + p.name + " written twice");
        *last = index;
        auto& items = parent->values[index];
        if (p.isScalar()) {
            if (!tag.attributes.empty()) fail("scalar property " + p.name + " carries attributes");
            // An empty value has to be written with a start and an end tag; checkScalar then
            // decides whether it is allowed.
            if (tag.empty) fail("scalar property " + p.name + " written as an empty element");
            Item item{readText(p.name)};
            if (std::string problem = checkScalar(p, item.text); !problem.empty()) fail(p.name + ": " + problem);
            // Leaving out the property already means the default, so writing it is refused.
            // Repeated properties and those of another presence are exempt.
            if (!p.repeated && p.presence == Presence::Normal && item.text == p.defaultText)
                fail("property " + p.name + " written at its default value");
            items.push_back(std::move(item));
            return;
        }
        const Type& t = objectType(tag);
        // The type is checked before the table is touched, for references and contained objects
        // alike.
        if (!p.targets.test(t.index)) fail("property " + p.name + " cannot hold a " + t.name);
        const Uuid id = objectId(tag);
        if (p.kind == Kind::Reference) {
            if (!tag.empty) fail("reference " + p.name + " must be an empty element");
            // The target may still be undefined here; finishTable settles that.
            items.push_back({{}, &refer(t, id)});
            return;
        }
        Object& o = define(t, id);
        items.push_back({{}, &o});
        if (!tag.empty) readProperties(o, depth, tag.name);
        // Runs after the children, since it looks for missing properties, and also for an empty
        // element, which may lack one that is always written.
        checkObject(o);
    }

    // The child elements of an object's start tag, through its end tag.
    void readProperties(Object& o, std::size_t depth, const std::string& element) {
        // Starting at -1 lets the first property, index 0, pass the order test.
        int last = -1;
        bool any = false;
        for (;;) {
            if (in_.get() != '\n') fail("text beside child elements of a " + o.type->name);
            const std::size_t indent = readIndent();
            // The end tag lines up with its start tag and children stand two blanks deeper: at
            // depth 1 the end tag has 2 blanks and a child has 4.
            if (indent == 2 * depth && in_.peek() == '<' && in_.peek(1) == '/') {
                in_.get();
                in_.get();
                if (readName() != element || in_.get() != '>') fail("end tag does not match " + element);
                break;
            }
            if (indent != 2 * (depth + 1))
                fail("element indented by " + std::to_string(indent) + " blanks where " +
                     std::to_string(2 * (depth + 1)) + " are due");
            startElement();
            readElement(depth + 1, &o, &last);
            any = true;
        }
        // An object without properties thus has a single accepted form, the self-closing tag.
        if (!any) fail("a " + o.type->name + " with no written property must be an empty element");
    }

    void checkObject(const Object& o) {
        for (std::size_t k = 0; k < o.values.size(); ++k) {
            const Property& p = o.type->properties[k];
            if (p.presence == Presence::Always && o.values[k].empty())
                fail(o.type->name + " " + o.id.str() + " lacks property " + p.name + ", which is always written");
            // A negative index means the property has no partner. Otherwise both are present or
            // both absent; the number of values is not compared.
            if (p.pairedWith >= 0 && o.values[k].empty() != o.values[p.pairedWith].empty())
                fail(o.type->name + " " + o.id.str() + ": " + p.name + " must be written exactly when " +
                     o.type->properties[p.pairedWith].name + " is");
        }
    }

    Input in_;
    const Schema& schema_;
    Document doc_;
    // The entries point to objects created by `doc_`, so those must keep their addresses while
    // reading goes on.
    std::unordered_map<Uuid, Entry, UuidHash> table_;
};

}  // namespace

Document readDocument(std::istream& in, const Schema& schema) { return Reader(in, schema).run(); }

Document readDocument(std::string_view text, const Schema& schema) {
    // The text is copied into the stream, so the view is needed only during this call.
    std::istringstream in{std::string(text)};
    return readDocument(in, schema);
}

}  // namespace quilix::defdoc
