// The definition model's object store: typed objects by number, each with
// its property values in the order they were set, written through the KV0
// writer in the schema's property order. Shared by the rooms of the model
// (ModelBuilder.hpp) and the annotations, which see it as a DocumentView.
#pragma once

#include <clang/Basic/SourceLocation.h>
#include <llvm/ADT/StringRef.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "defdoc/kv0_writer.hpp"
#include "defdoc/schema.hpp"
#include "defdoc/uuid.hpp"
#include "document/DocumentView.hpp"

namespace bindgen::model {

namespace dd = quilix::defdoc;

// Objects are created in the deterministic order of the walk; identifiers
// are drawn in that order from the seeded generator, so the same headers give
// the same document.
enum class VK : std::uint8_t { Text, Int, Bool, Word, Own, Ref };
// One property value. prop is the property's index in the type's property list, and kind decides
// how v is read: the number itself for Int, 0 or 1 for Bool, an index into the store's strings for
// Text and Word, an object number for Own and Ref.
struct Val {
    std::uint16_t prop;
    VK kind;
    std::int64_t v;
};
// A property with several values has one Val for each, so a list is simply repeated entries with
// the same prop. owned records that some object contains this one.
struct Obj {
    const dd::Type* type;
    std::vector<Val> vals;
    bool owned = false;
};

// Object numbers are indices into objs_, and nothing is ever removed, so a number stays valid for
// the store's life. A C++ reference to an element does not: make() may reallocate the vector.
class Store {
public:
    explicit Store(const dd::Schema& s) : schema_(s) { strings_.emplace_back(); }

    std::uint32_t make(std::string_view type) {
        const dd::Type* t = schema_.find(type);
        if (!t) throw std::logic_error("no type " + std::string(type));
        // The new object belongs to nothing until own() attaches it; write() reaches it only
        // through an owner or when called on it as a root.
        objs_.push_back({t, {}, false});
        return static_cast<std::uint32_t>(objs_.size() - 1);
    }
    const std::string& typeName(std::uint32_t o) const { return objs_[o].type->name; }
    bool is(std::uint32_t o, std::string_view type) const { return objs_[o].type->name == type; }

    void text(std::uint32_t o, std::string_view p, std::string_view s) { add(o, p, VK::Text, intern(s)); }
    void integer(std::uint32_t o, std::string_view p, std::int64_t v) { add(o, p, VK::Int, v); }
    void flag(std::uint32_t o, std::string_view p, bool v = true) { add(o, p, VK::Bool, v); }
    void word(std::uint32_t o, std::string_view p, std::string_view w) { add(o, p, VK::Word, intern(w)); }
    void own(std::uint32_t o, std::string_view p, std::uint32_t child) {
        // A single owner keeps containment from sharing objects, so a walk from the roots meets
        // each object once and write() gives it one body.
        if (objs_[child].owned) throw std::logic_error("object owned twice: " + typeName(child));
        objs_[child].owned = true;
        add(o, p, VK::Own, child);
    }
    // Leaves the owned mark alone, so an object may be referenced many times, before or after it
    // gets an owner.
    void ref(std::uint32_t o, std::string_view p, std::uint32_t target) { add(o, p, VK::Ref, target); }
    bool owned(std::uint32_t o) const { return objs_[o].owned; }
    bool has(std::uint32_t o, std::string_view p) const {
        // Throws when the type lacks the property; false means only that the property exists and
        // has no value yet.
        const int k = prop(o, p);
        for (const Val& v : objs_[o].vals)
            if (v.prop == k) return true;
        return false;
    }
    // The object a single reference or containment names, or -1.
    std::int64_t target(std::uint32_t o, std::string_view p) const {
        const int k = prop(o, p);
        for (const Val& v : objs_[o].vals)
            if (v.prop == k && (v.kind == VK::Own || v.kind == VK::Ref)) return v.v;
        return -1;
    }
    std::size_t size() const { return objs_.size(); }
    std::string textOf(std::uint32_t o, std::string_view p) const {
        const int k = prop(o, p);
        // The first text set wins, and Word values are passed over even though they share the
        // string table.
        for (const Val& v : objs_[o].vals)
            if (v.prop == k && v.kind == VK::Text) return strings_[v.v];
        return {};
    }
    std::vector<std::string> texts(std::uint32_t o, std::string_view p) const {
        std::vector<std::string> out;
        // A type without the property gives an empty list here, where textOf() would throw, so
        // callers can ask this of objects of differing types.
        if (objs_[o].type->find(p) < 0) return out;
        const int k = prop(o, p);
        for (const Val& v : objs_[o].vals)
            if (v.prop == k && v.kind == VK::Text) out.push_back(strings_[v.v]);
        return out;
    }
    std::vector<std::uint32_t> children(std::uint32_t o, std::string_view p) const {
        std::vector<std::uint32_t> out;
        if (objs_[o].type->find(p) < 0) return out;
        const int k = prop(o, p);
        for (const Val& v : objs_[o].vals)
            if (v.prop == k && (v.kind == VK::Own || v.kind == VK::Ref)) out.push_back(static_cast<std::uint32_t>(v.v));
        return out;
    }
    // Puts the objects a property owns in this order.
    void reorder(std::uint32_t o, std::string_view p, const std::vector<std::uint32_t>& order) {
        const int k = prop(o, p);
        std::size_t i = 0;
        // The slots stay where they are and only their object numbers change: owned children 5, 7,
        // 9 with order 9, 5, 7 become 9, 5, 7. The order must be a permutation of the present
        // children, as neither that nor the owned marks are checked; one that is too short makes
        // at() throw.
        for (Val& v : objs_[o].vals)
            if (v.prop == k && v.kind == VK::Own) v.v = order.at(i++);
    }
    // Every object under `o` in the order write() writes them.
    template <class Enter, class Leave>
    void visit(std::uint32_t o, const Enter& enter, const Leave& leave) {
        enter(o);
        Obj& ob = objs_[o];
        // Sorting by index gives schema order, and stability keeps the values of one property in
        // the order they were set.
        std::stable_sort(ob.vals.begin(), ob.vals.end(), [](const Val& a, const Val& b) { return a.prop < b.prop; });
        // The object is looked up again on each turn and the value copied, because a callback may
        // create objects or add values and so move either vector.
        for (std::size_t i = 0; i < objs_[o].vals.size(); ++i) {
            const Val v = objs_[o].vals[i];
            if (v.kind == VK::Own) visit(static_cast<std::uint32_t>(v.v), enter, leave);
        }
        leave(o);
    }

    // Writes the object under the property name (a root: empty name).
    void write(dd::Kv0Writer& w, std::uint32_t o, const std::string& property, const std::vector<dd::Uuid>& ids) {
        // ids is indexed by object number, so it must cover every object that is written or
        // referenced. Nothing may be created during the recursion, which holds a reference into
        // objs_.
        Obj& ob = objs_[o];
        if (property.empty())
            w.beginRoot(ob.type->name, ids[o]);
        else
            w.beginObject(property, ob.type->name, ids[o]);
        ++counts_[ob.type->name];
        std::stable_sort(ob.vals.begin(), ob.vals.end(), [](const Val& a, const Val& b) { return a.prop < b.prop; });
        for (const Val& v : ob.vals) {
            const std::string& name = ob.type->properties[v.prop].name;
            switch (v.kind) {
                case VK::Text: w.string(name, strings_[v.v]); break;
                case VK::Int: w.integer(name, v.v); break;
                case VK::Bool: w.boolean(name, v.v != 0); break;
                case VK::Word: w.word(name, strings_[v.v]); break;
                case VK::Own: write(w, static_cast<std::uint32_t>(v.v), name, ids); break;
                // Only the target's type name and identifier are written, not its contents, so
                // references may form cycles without endless recursion.
                case VK::Ref:
                    w.reference(name, objs_[v.v].type->name, ids[v.v]);
                    ++references_;
                    break;
            }
        }
        w.endObject();
    }
    const std::map<std::string, std::uint64_t>& counts() const { return counts_; }
    std::uint64_t references() const { return references_; }

private:
    int prop(std::uint32_t o, std::string_view p) const {
        // Turns an unknown property name into an exception at the call that used it, before a bad
        // index can be stored.
        const int k = objs_[o].type->find(p);
        if (k < 0) throw std::logic_error(objs_[o].type->name + " has no property " + std::string(p));
        return k;
    }
    void add(std::uint32_t o, std::string_view p, VK kind, std::int64_t v) {
        // Appends without looking for an earlier value, so setting a property twice stores two
        // values.
        objs_[o].vals.push_back({static_cast<std::uint16_t>(prop(o, p)), kind, v});
    }
    // Equal strings share one slot. Slots are only appended, so an index held in a Val stays good.
    std::int64_t intern(std::string_view s) {
        auto it = stringIndex_.find(std::string(s));
        if (it != stringIndex_.end()) return it->second;
        strings_.emplace_back(s);
        stringIndex_.emplace(strings_.back(), strings_.size() - 1);
        return static_cast<std::int64_t>(strings_.size() - 1);
    }

    // Held by reference, and each Obj points to a type found in it, so the schema must outlive the
    // store.
    const dd::Schema& schema_;
    std::vector<Obj> objs_;
    std::vector<std::string> strings_;
    std::unordered_map<std::string, std::int64_t> stringIndex_;
    std::map<std::string, std::uint64_t> counts_;
    std::uint64_t references_ = 0;
};

using Id = std::uint32_t;
// The largest 32-bit number marks the absence of an object. Test for it before calling the store,
// whose indexing has no range check.
constexpr Id kNone = 0xffffffffu;

// The store as the class annotations see it.
class StoreView : public DocumentView {
public:
    // Keeps references to the store and the root list, so both must outlive the view, and roots
    // added after construction are still seen by visit().
    StoreView(Store& s, std::vector<Id>& roots, std::function<std::string(clang::SourceLocation)> path)
        : s_(s), roots_(roots), path_(std::move(path)) {}
    Id make(std::string_view type) override { return s_.make(type); }
    void text(Id o, std::string_view p, std::string_view v) override { s_.text(o, p, v); }
    // Takes no value and relies on the store's default, so through the view a flag can only be set
    // to true.
    void flag(Id o, std::string_view p) override { s_.flag(o, p); }
    void integer(Id o, std::string_view p, std::int64_t v) override { s_.integer(o, p, v); }
    void word(Id o, std::string_view p, std::string_view v) override { s_.word(o, p, v); }
    void own(Id o, std::string_view p, Id child) override { s_.own(o, p, child); }
    void ref(Id o, std::string_view p, Id target) override { s_.ref(o, p, target); }
    const std::string& typeName(Id o) const override { return s_.typeName(o); }
    bool has(Id o, std::string_view p) const override { return s_.has(o, p); }
    std::string textOf(Id o, std::string_view p) const override { return s_.textOf(o, p); }
    std::vector<std::string> texts(Id o, std::string_view p) const override { return s_.texts(o, p); }
    std::vector<Id> children(Id o, std::string_view p) const override { return s_.children(o, p); }
    void reorder(Id o, std::string_view p, const std::vector<Id>& order) override { s_.reorder(o, p, order); }
    void visit(const std::function<void(Id)>& enter, const std::function<void(Id)>& leave) override {
        for (Id r : roots_) s_.visit(r, enter, leave);
    }
    std::string filePath(clang::SourceLocation loc) const override { return path_(loc); }

private:
    Store& s_;
    std::vector<Id>& roots_;
    std::function<std::string(clang::SourceLocation)> path_;
};

// Text as the document can carry it: no carriage return, no blank or tab
// before a line feed, no control character but tab and line feed, valid UTF-8
// (anything else becomes U+FFFD). The only change made to the headers' text.
std::string normalised(llvm::StringRef in);

}  // namespace bindgen::model
