// An in-memory KV0 document: what the reader produces, and what the writer
// can write back object by object.
#pragma once

#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "defdoc/kv0_writer.hpp"
#include "defdoc/schema.hpp"
#include "defdoc/uuid.hpp"

namespace quilix::defdoc {

struct Object;

// One value of a property: the written text of a scalar, or the object that
// a containment owns or a reference names.
struct Item {
    std::string text;
    Object* object = nullptr;
};

struct Object {
    const Type* type = nullptr;
    Uuid id;
    bool defined = false;
    // Per property, in the type's order; an empty list is the default.
    std::vector<std::vector<Item>> values;

    // The items of a property by name; throws DefdocError for an unknown name.
    const std::vector<Item>& operator[](std::string_view property) const;
};

class Document {
public:
    Object& create(const Type& type, const Uuid& id);
    std::vector<Object*> roots;
    std::size_t objectCount() const { return objects_.size(); }

private:
    std::deque<Object> objects_;
};

// Writes the object's element and its properties (roots pass no property).
void writeObject(Kv0Writer& w, const Object& o, std::string_view property = {});
// Writes the whole document, roots in order, and finishes it.
void writeDocument(std::ostream& out, const Document& doc, const Schema& schema = modelSchema());

}  // namespace quilix::defdoc
