// Reading the objects of the definition document: a property's items, its
// first object or text, an object's type, an annotation's place in the
// interface, and every object of the document with its owner.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "defdoc/model.hpp"

namespace definition_test {

using quilix::defdoc::Document;
using quilix::defdoc::Item;
using quilix::defdoc::Object;

// The items of a property, none when the type has no such property.
inline const std::vector<Item>& items(const Object& o, const char* p) {
    static const std::vector<Item> none;
    return o.type->find(p) < 0 ? none : o[p];
}
inline const Object* one(const Object& o, const char* p) {
    const auto& v = items(o, p);
    return v.empty() ? nullptr : v[0].object;
}
inline std::string text(const Object& o, const char* p) {
    const auto& v = items(o, p);
    return v.empty() ? "" : v[0].text;
}
inline std::vector<std::string> texts(const Object& o, const char* p) {
    std::vector<std::string> out;
    for (const Item& i : items(o, p)) out.push_back(i.text);
    return out;
}
inline bool is(const Object* o, const std::string& type) { return o && o->type->name == type; }
inline bool inInterface(const Object& annotation) {
    const Object* st = one(annotation, "integrationStatus");
    return st && text(*st, "inInterface") == "true";
}

// Calls visit(object, owner) for every object of the document in document
// order, an owner before what it contains; a root's owner is null.
inline void forEachObject(const Document& doc, const std::function<void(const Object&, const Object*)>& visit) {
    std::function<void(const Object&, const Object*)> walk = [&](const Object& o, const Object* owner) {
        visit(o, owner);
        for (std::size_t k = 0; k < o.values.size(); ++k)
            if (o.type->properties[k].kind == quilix::defdoc::Kind::Containment)
                for (const Item& i : o.values[k]) walk(*i.object, &o);
    };
    for (const Object* r : doc.roots) walk(*r, nullptr);
}

// Every object of the document in document order, and each object's owner.
inline void indexObjects(const Document& doc, std::vector<const Object*>& all, std::map<const Object*, const Object*>& owner) {
    forEachObject(doc, [&](const Object& o, const Object* by) {
        all.push_back(&o);
        owner[&o] = by;
    });
}

}  // namespace definition_test
