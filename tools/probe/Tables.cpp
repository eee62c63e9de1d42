#include "Tables.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>

#include "tables/ClassTable.hpp"
#include "tables/KeyTable.hpp"

namespace probe {
namespace {

// The first template argument of "prefix<...>".
std::string firstArgument(const std::string& type, const std::string& prefix) {
    int depth = 0;
    const std::size_t from = prefix.size();
    for (std::size_t i = from; i < type.size(); ++i) {
        if (type[i] == '<') ++depth;
        if (type[i] == '>') {
            if (depth == 0) return type.substr(from, i - from);
            --depth;
        }
        if (depth == 0 && type[i] == ',') return type.substr(from, i - from);
    }
    return type.substr(from);
}

// The probe's family of a key.
Family familyOf(const quilix::tables::KeyParts& p) {
    using Grammar = quilix::tables::Family;
    switch (p.family) {
        case Grammar::D: return Family::Release;
        case Grammar::A: return Family::Constructor;
        case Grammar::MF: return p.isStatic ? Family::StaticMethod : Family::Method;
        case Grammar::DMG: return p.isStatic ? Family::StaticGet : Family::Get;
        case Grammar::DMS: return Family::Set;
        case Grammar::V: return Family::Array;
        case Grammar::F: return Family::Function;
    }
    return Family::Function;
}

// How an element of a key crosses, by its type and qualifier word.
Type typeOf(const quilix::tables::Element& element, const std::map<std::string, ClassRow>& classes) {
    const std::string &name = element.type, &form = element.word;
    Type t;
    t.name = name;
    t.pointer = form == "Ptr" || form == "ConstPtr";
    t.reference = form == "Ref";
    static const std::set<std::string> integers = {"char", "signed char", "unsigned char", "short",
                                                    "unsigned short", "int", "unsigned int", "long",
                                                    "unsigned long", "long long", "unsigned long long"};
    if (form.rfind("Arr", 0) == 0) {
        t.kind = Kind::Fixed;
        t.fixed = std::stoul(form.substr(3));
    } else if (name == "void") {
        t.kind = Kind::Void;
    } else if (name == "bool") {
        t.kind = Kind::Boolean;
    } else if (name == "float" || name == "double") {
        t.kind = Kind::Floating;
    } else if (integers.count(name)) {
        t.kind = Kind::Integer;
    } else if (name == "std::string") {
        t.kind = Kind::String;
    } else if (name.rfind("std::__1::vector<", 0) == 0) {
        t.kind = Kind::Vector;
        t.name = firstArgument(name, "std::__1::vector<");
        if (t.name.rfind("std::__1::basic_string<", 0) == 0) t.name = "std::string";
    } else if (name.rfind("std::__1::shared_ptr<", 0) == 0) {
        t.kind = Kind::Shared;
        t.name = firstArgument(name, "std::__1::shared_ptr<");
    } else if (classes.count(name) && classes.at(name).id != 0) {
        t.kind = Kind::Object;
    } else {
        t.kind = Kind::Enumeration;  // the types of the keys that no class row names
    }
    return t;
}

// The text of "<tag>text</tag>" on a line, with the document's escapes
// undone; false when the line holds no such element.
bool element(const std::string& line, const char* tag, std::string* text) {
    const std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
    const std::size_t from = line.find(open);
    if (from == std::string::npos) return false;
    const std::size_t to = line.find(close, from);
    if (to == std::string::npos) return false;
    const std::string raw = line.substr(from + open.size(), to - from - open.size());
    static const std::pair<const char*, char> escapes[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    text->clear();
    for (std::size_t i = 0; i < raw.size();) {
        bool replaced = false;
        for (const auto& [word, c] : escapes) {
            const std::size_t n = std::strlen(word);
            if (raw.compare(i, n, word) == 0) {
                *text += c;
                i += n;
                replaced = true;
                break;
            }
        }
        if (!replaced) *text += raw[i++];
    }
    return true;
}

// The parameters of a C++ signature ("R f(T a,U b = 3)"), split at the
// commas outside brackets.
std::vector<std::string> signatureParameters(const std::string& signature) {
    std::vector<std::string> out;
    const std::size_t open = signature.find('(');
    if (open == std::string::npos) return out;
    int depth = 0;
    std::string piece;
    for (std::size_t i = open + 1; i < signature.size(); ++i) {
        const char c = signature[i];
        if (c == '(' || c == '<') ++depth;
        if ((c == ')' || c == '>') && depth > 0) {
            --depth;
        } else if (c == ')' && depth == 0) {
            if (!piece.empty()) out.push_back(piece);
            break;
        }
        if (c == ',' && depth == 0) {
            out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    return out;
}

// Whether a parameter is an array of arrays, and its default ("= 3").
bool ofArraysParameter(const std::string& parameter) { return parameter.find("ArrayOfArrays") != std::string::npos; }
std::string defaultOf(const std::string& parameter) {
    const std::size_t eq = parameter.find(" = ");
    return eq == std::string::npos ? std::string() : parameter.substr(eq + 3);
}

}  // namespace

std::size_t readDefinition(Tables& t, const std::string& documentPath) {
    std::ifstream doc(documentPath);
    if (!doc) throw std::runtime_error("cannot read " + documentPath);
    // A function's annotation lists its arguments (position and name), then
    // its passthrough key.
    // A data member's annotation gives its type, then its keys.
    std::map<int, std::string> names;
    std::string signature, text, line, memberType;
    bool inArgument = false, inVariable = false;
    int position = -1;
    std::size_t described = 0;
    while (std::getline(doc, line)) {
        if (line.find("<Annotations type=\"kxAnnotation.FunctionAnnotation\"") != std::string::npos) {
            names.clear();
            signature.clear();
            inVariable = false;
        } else if (line.find("<Annotations type=\"kxAnnotation.VariableAnnotation\"") != std::string::npos) {
            inVariable = true;
            memberType.clear();
        } else if (inVariable && element(line, "cppType", &text)) {
            memberType = text;
        } else if (inVariable && (element(line, "getterPTKey", &text) || element(line, "setterPTKey", &text))) {
            auto it = t.byText.find(text);
            if (it != t.byText.end() && !memberType.empty()) {
                try {
                    t.keys[it->second].memberType = typeOf(quilix::tables::parseElement(memberType), t.classes);
                } catch (const std::exception&) {
                }
            }
        } else if (inVariable && line.find("</Annotations>") != std::string::npos) {
            inVariable = false;
        } else if (line.find("<inputs type=\"kxAnnotation.Argument\"") != std::string::npos) {
            inArgument = true;
            position = -1;
        } else if (inArgument && line.find("</inputs>") != std::string::npos) {
            inArgument = false;
        } else if (inArgument && element(line, "cppPosition", &text)) {
            position = std::atoi(text.c_str());
        } else if (inArgument && position > 0 && element(line, "name", &text)) {
            names[position] = text;
        } else if (!inArgument && element(line, "cppSignature", &text)) {
            signature = text;
        } else if (!inArgument && element(line, "ptKey", &text)) {
            auto it = t.byText.find(text);
            if (it != t.byText.end()) {
                Key& k = t.keys[it->second];
                k.names.assign(k.params.size(), std::string());
                for (const auto& [p, name] : names)
                    if (p >= 1 && static_cast<std::size_t>(p) <= k.params.size()) k.names[static_cast<std::size_t>(p - 1)] = name;
                const std::vector<std::string> declared = signatureParameters(signature);
                k.ofArrays.assign(k.params.size(), false);
                k.defaults.assign(k.params.size(), std::string());
                for (std::size_t i = 0; i < declared.size() && i < k.params.size(); ++i) {
                    k.ofArrays[i] = ofArraysParameter(declared[i]);
                    k.defaults[i] = defaultOf(declared[i]);
                }
                ++described;
            }
            names.clear();
            signature.clear();
        }
    }
    return described;
}

int Key::fullCount() const {
    if (family == Family::Array) {
        if (member == "setElem") return 3;
        if (member == "append" || member == "getElem" || member == "isSameArray") return 2;
        return 1;
    }
    const bool self = family == Family::Method || family == Family::Release || family == Family::Get ||
                      family == Family::Set;
    return static_cast<int>(params.size()) + (self ? 1 : 0);
}

std::map<std::string, ClassRow> readClasses(const std::string& classesPath) {
    const quilix::tables::ClassTable table = quilix::tables::readClassTable(classesPath);
    std::map<std::string, ClassRow> rows;
    for (const quilix::tables::ClassRow& r : table.rows) rows[r.name] = {r.id, r.container, r.derived};
    // Fundamental element types have a container identifier only.
    for (const quilix::tables::ElementRow& e : table.elements) rows[e.name] = {0, e.container, {}};
    return rows;
}

Tables readTables(const testhost::Library& lib, const std::string& keysPath, const std::string& classesPath) {
    Tables t;
    t.classes = readClasses(classesPath);
    for (const auto& [name, row] : t.classes) {
        if (row.id != 0) t.nameOfId[row.id] = name;
        if (row.container != 0) t.elementOfContainer[row.container] = name;
    }
    for (const quilix::tables::Key& row : quilix::tables::readKeyTable(keysPath)) {
        Key k;
        k.text = row.text;
        k.fn = lib.lookup(row.text.c_str());
        if (k.fn == nullptr) continue;
        const quilix::tables::KeyParts p = quilix::tables::parseKey(row);
        k.family = familyOf(p);
        if (k.family == Family::Function) {
            k.member = p.scope.empty() ? p.member : p.scope + "::" + p.member;  // the qualified name
        } else {
            k.scope = p.scope;
            k.member = p.member;
        }
        for (const quilix::tables::Element& e : p.params) k.params.push_back(typeOf(e, t.classes));
        if (p.hasResult) k.result = typeOf(p.result, t.classes);
        if (k.family == Family::Constructor) k.result = {Kind::Object, k.scope};
        t.byText[k.text] = t.keys.size();
        t.keys.push_back(std::move(k));
    }

    for (std::size_t i = 0; i < t.keys.size(); ++i) {
        const Key& k = t.keys[i];
        if (k.family == Family::Method) t.methodsOf[k.scope].push_back(i);
        if (k.family == Family::Constructor) t.producers[k.scope].push_back({Producer::Construct, i});
        if (k.result.kind != Kind::Object) continue;
        if (k.family == Family::StaticMethod && k.member == "getBasePtr")
            t.producers[k.result.name].push_back({Producer::Adaptor, i});
        else if (k.family == Family::StaticMethod || k.family == Family::Function)
            t.producers[k.result.name].push_back({Producer::Factory, i});
        else if (k.family == Family::Method && k.result.name != k.scope)
            t.producers[k.result.name].push_back({Producer::Method, i});
    }
    return t;
}

}  // namespace probe
