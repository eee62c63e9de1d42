// The object model of the definition document: its 56 types, and for each
// type its properties in written order with kind, multiplicity and default.
// Writer and reader both work from this table alone.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quilix::defdoc {

// The format's fixed header values.
inline constexpr std::string_view kFormatVersion = "1.1";
inline constexpr std::string_view kFrontEndSchemaUri = "urn:quilix-opencv:tarsk.ast:1.1";
inline constexpr std::string_view kAnnotationSchemaUri = "urn:quilix-opencv:kxAnnotation:1.1";

inline constexpr std::size_t kMaxTypes = 64;
using TypeSet = std::bitset<kMaxTypes>;

enum class Kind : std::uint8_t { Boolean, Integer, String, Enumeration, Containment, Reference };

enum class Presence : std::uint8_t {
    Normal,   // written when it differs from its default
    Always,   // written also at its default; a reader requires it
    WhenSet,  // written whenever a value is given, its default included
};

struct Property {
    std::string name;
    Kind kind = Kind::String;
    bool repeated = false;
    Presence presence = Presence::Normal;
    // The value that is not written: "false" or "true", "0", "", or the
    // enumerator fixed as default.
    std::string defaultText;
    std::vector<std::string> words;  // enumerators that may be written
    TypeSet targets;                 // types a containment or reference may hold
    int pairedWith = -1;  // WhenSet: written exactly when this property is written

    bool isScalar() const { return kind != Kind::Containment && kind != Kind::Reference; }
    bool allowsWord(std::string_view w) const;
};

struct Type {
    std::string name;
    std::uint16_t index = 0;
    std::vector<Property> properties;
    std::unordered_map<std::string_view, int> byName;

    // Index of the property, or -1.
    int find(std::string_view property) const;
};

class Schema {
public:
    const Type* find(std::string_view name) const;
    const Type& type(std::uint16_t index) const { return types_[index]; }
    std::size_t size() const { return types_.size(); }

    // Builds the schema: types by name, each with its properties; property
    // targets are given as type names and resolved here.
    struct PropertyDef {
        std::string name;
        Kind kind;
        bool repeated;
        Presence presence;
        std::string defaultText;
        std::vector<std::string> words;
        std::vector<std::string> targets;  // empty: any type
        std::string pairedWith;
    };
    struct TypeDef {
        std::string name;
        std::vector<PropertyDef> properties;
    };
    explicit Schema(const std::vector<TypeDef>& defs);

private:
    std::vector<Type> types_;
    std::unordered_map<std::string_view, std::uint16_t> byName_;
};

// The model of this library's definition document.
const Schema& modelSchema();

std::string_view kindName(Kind kind);

}  // namespace quilix::defdoc
