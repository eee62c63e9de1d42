// What the annotations write the model through. The object store
// (ObjectStore.hpp) implements it, so the store depends on nothing of the
// annotations that use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace clang {
class SourceLocation;
}  // namespace clang

namespace bindgen {

// The model's object store as the annotations see it: objects by number,
// written in the order of their properties.
class DocumentView {
public:
    using Id = std::uint32_t;
    virtual ~DocumentView() = default;
    virtual Id make(std::string_view type) = 0;
    virtual void text(Id o, std::string_view property, std::string_view value) = 0;
    virtual void flag(Id o, std::string_view property) = 0;
    virtual void integer(Id o, std::string_view property, std::int64_t value) = 0;
    virtual void word(Id o, std::string_view property, std::string_view value) = 0;
    virtual void own(Id o, std::string_view property, Id child) = 0;
    virtual void ref(Id o, std::string_view property, Id target) = 0;

    virtual const std::string& typeName(Id o) const = 0;
    virtual bool has(Id o, std::string_view property) const = 0;
    // The first text of a property, empty if none.
    virtual std::string textOf(Id o, std::string_view property) const = 0;
    // Every text of a property, in order.
    virtual std::vector<std::string> texts(Id o, std::string_view property) const = 0;
    // The objects a property holds, in order.
    virtual std::vector<Id> children(Id o, std::string_view property) const = 0;
    // Puts the objects a property owns in this order (the same objects).
    virtual void reorder(Id o, std::string_view property, const std::vector<Id>& order) = 0;
    // Every object in the order it is written; `leave` after its contents.
    virtual void visit(const std::function<void(Id)>& enter, const std::function<void(Id)>& leave) = 0;
    // The path of the source file a location lies in, as the document lists it.
    virtual std::string filePath(clang::SourceLocation loc) const = 0;
};

}  // namespace bindgen
