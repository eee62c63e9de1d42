/*
 * Holds a document as linked objects and replays it through Kv0Writer. writeDocument() starts at
 * the roots, and writeObject() descends through containments. References are written by type and
 * identifier only, so cycles among them do no harm.
 */
#include "defdoc/model.hpp"

#include <ostream>

namespace quilix::defdoc {

const std::vector<Item>& Object::operator[](std::string_view property) const {
    const int index = type->find(property);
    if (index < 0) throw DefdocError("type " + type->name + " has no property " + std::string(property));
    return values[index];
}

// The deque keeps earlier objects at their addresses as it grows, so pointers to them stay valid.
// Sizing values here is what lets operator[] index it unchecked.
Object& Document::create(const Type& type, const Uuid& id) {
    Object& o = objects_.emplace_back();
    o.type = &type;
    o.id = id;
    o.values.resize(type.properties.size());
    return o;
}

void writeObject(Kv0Writer& w, const Object& o, std::string_view property) {
    if (property.empty())
        w.beginRoot(o.type->name, o.id);
    else
        w.beginObject(property, o.type->name, o.id);
    // Index order is the order the writer demands.
    for (std::size_t k = 0; k < o.values.size(); ++k) {
        const Property& p = o.type->properties[k];
        for (const Item& item : o.values[k]) {
            switch (p.kind) {
                case Kind::Containment: writeObject(w, *item.object, p.name); break;
                case Kind::Reference: w.reference(p.name, item.object->type->name, item.object->id); break;
                default: w.scalarText(p.name, item.text);
            }
        }
    }
    w.endObject();
}

void writeDocument(std::ostream& out, const Document& doc, const Schema& schema) {
    Kv0Writer w(out, schema);
    for (const Object* root : doc.roots) writeObject(w, *root);
    w.finish();
}

}  // namespace quilix::defdoc
