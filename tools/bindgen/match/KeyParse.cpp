#include "match/KeyParse.hpp"

#include <regex>
#include <stdexcept>

namespace bindgen {
namespace {

Element parseElement(const std::string& s) {
    const auto close = s.rfind(']');
    if (s.empty() || s[0] != '[' || close == std::string::npos) throw std::runtime_error("bad element " + s);
    return {s.substr(1, close - 1), s.substr(close + 1)};
}

// Splits a parameter list at each "," followed directly by "[".
std::vector<Element> parseParams(const std::string& s) {
    std::vector<Element> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == ',' && s[i + 1] == '[') {
            out.push_back(parseElement(s.substr(start, i - start)));
            start = i + 1;
        }
    out.push_back(parseElement(s.substr(start)));
    return out;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}

}  // namespace

ParsedKey parseKey(const Key& k) {
    const std::string& t = k.text;
    ParsedKey p;
    auto afterPrefix = [&](const char* prefix) { return t.substr(std::char_traits<char>::length(prefix)); };
    // Splits "rest" of a function key into its name part, parameters and result.
    auto splitFunction = [&](const std::string& rest, std::string& head) {
        const auto hash = rest.rfind('#');
        const auto at = rest.find('@');
        if (hash != std::string::npos && (at == std::string::npos || hash > at)) {
            p.hasResult = true;
            p.result = parseElement(rest.substr(hash + 1));
        }
        const std::string body = hash == std::string::npos ? rest : rest.substr(0, hash);
        if (at != std::string::npos && at < body.size()) {
            p.hasParams = true;
            p.params = parseParams(body.substr(at + 1));
            head = body.substr(0, at);
        } else {
            head = body;
        }
    };
    switch (k.family) {
        case Family::D:
            p.scope = afterPrefix("D/");
            break;
        case Family::A: {
            std::string head;
            splitFunction(afterPrefix("A/"), head);
            p.scope = head;
            break;
        }
        case Family::MF: {
            std::string rest = k.isStatic ? afterPrefix("MF/static/") : afterPrefix("MF/");
            std::string head;
            splitFunction(rest, head);
            const auto slash = head.rfind('/');
            if (slash == std::string::npos) throw std::runtime_error("no method in " + t);
            p.scope = head.substr(0, slash);
            p.name = head.substr(slash + 1);
            break;
        }
        case Family::DMG:
        case Family::DMS:
        case Family::V: {
            const char* prefix = k.family == Family::V ? "V/" : k.family == Family::DMS ? "DM/?set/" : k.isStatic ? "DM/static/?get/" : "DM/?get/";
            const std::string rest = afterPrefix(prefix);
            const auto slash = rest.rfind('/');
            if (slash == std::string::npos) throw std::runtime_error("no member in " + t);
            p.scope = rest.substr(0, slash);
            p.name = rest.substr(slash + 1);
            break;
        }
        case Family::F: {
            std::string head;
            splitFunction(afterPrefix("F/"), head);
            const auto colons = head.rfind("::");
            p.scope = colons == std::string::npos ? "" : head.substr(0, colons);
            p.name = colons == std::string::npos ? head : head.substr(colons + 2);
            break;
        }
    }
    return p;
}

std::string cxxTypeName(const std::string& written) {
    std::string s = replaceAll(written, "std::__1::", "std::");
    // The keys were formed where uint64 is "unsigned long long" and int64
    // "long long"; here both are the image library's own typedefs.
    static const std::regex u64("\\bunsigned long long\\b"), i64("\\blong long\\b");
    s = std::regex_replace(s, u64, "uint64");
    s = std::regex_replace(s, i64, "int64");
    return s;
}

int arrayExtent(const Element& e) {
    static const std::regex arr("^(Const)?Arr([0-9]+)$");
    std::smatch m;
    if (std::regex_match(e.word, m, arr)) return std::stoi(m[2]);
    return -1;
}

std::string cxxDeclaredType(const Element& e) {
    const std::string t = cxxTypeName(e.type);
    const std::string& w = e.word;
    if (w.empty()) return t;
    if (w == "Const") return "const " + t;
    if (w == "Ref") return t + "&";
    if (w == "ConstRef") return "const " + t + "&";
    if (w == "Ptr") return t + "*";
    if (w == "ConstPtr") return "const " + t + "*";
    if (w == "PtrPtr") return t + "**";
    if (w == "ConstPtrPtr") return "const " + t + "**";
    if (const int n = arrayExtent(e); n >= 0) return (w.rfind("Const", 0) == 0 ? "const " : "") + t + "[" + std::to_string(n) + "]";
    if (w == "Arr") return t + "[]";
    if (w == "ConstArr") return "const " + t + "[]";
    throw std::runtime_error("unknown qualifier word " + w);
}

}  // namespace bindgen
