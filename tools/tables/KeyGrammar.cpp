/*
 * Splits a passthrough key into its parts and refuses any text that does not fit the grammar.
 * parseKey picks the family by prefix, cuts off the class or namespace and then the member, and
 * leaves a tail that starts at '@' or '#'. parseSignature divides that tail into parameters and
 * result, and parseElement reads each "[type]word" in it. Nothing is kept between calls, and each
 * failure is a std::runtime_error, so a caller gets either a complete KeyParts or an exception.
 */
#include "tables/KeyGrammar.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace quilix::tables {
namespace {

// The length of `text` is also the offset at which the class or function name starts in a key.
struct Prefix {
    const char* text;
    Family family;
    bool isStatic;
};
// A key's family is the first of these it begins with: "MF/static/" stands
// before "MF/", which it extends ("D/" cannot begin a "DM/" key).
constexpr Prefix kPrefixes[] = {
    {"MF/static/", Family::MF, true},       {"MF/", Family::MF, false},     {"DM/static/?get/", Family::DMG, true},
    {"DM/?get/", Family::DMG, false},       {"DM/?set/", Family::DMS, false}, {"D/", Family::D, false},
    {"A/", Family::A, false},               {"V/", Family::V, false},       {"F/", Family::F, false},
};

// Being noreturn, it ends parseKey at the point of the call, so the code after a check may rely on
// what was checked.
[[noreturn]] void refuse(const std::string& key, const std::string& why) {
    throw std::runtime_error("not a passthrough key (" + why + "): " + key);
}

// Where the class name that starts at `from` ends: at the first '/', '@' or
// '#' outside template brackets; npos where its brackets do not balance.
std::size_t classNameEnd(const std::string& text, std::size_t from) {
    // `depth` counts open '<', so in "D/P<a/b>" the second '/' sits at depth 1 and stays part of
    // the name.
    int depth = 0;
    std::size_t i = from;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') ++depth;
        // A '>' with no open '<' ends the scan at once, before a later '<' could make the count
        // balance again.
        if (c == '>' && --depth < 0) return std::string::npos;
        if (depth == 0 && (c == '/' || c == '@' || c == '#')) break;
    }
    // A name that runs to the end of the text gives text.size(); a '<' still open there gives
    // npos.
    return depth == 0 ? i : std::string::npos;
}

// Names never hold the brackets of an element.
bool hasBracket(const std::string& name) { return name.find_first_of("[]") != std::string::npos; }

// The elements of a parameter list, split at each ',' that a '[' follows (a
// type holds no '[').
std::vector<Element> parseParams(const std::string& list) {
    std::vector<Element> out;
    std::size_t start = 0;
    // In "[int],[Vec<int,3>]ConstRef" only the comma at index 5 has a '[' after it, so the one
    // inside Vec does not split its element.
    for (std::size_t comma = list.find(",["); comma != std::string::npos; comma = list.find(",[", start)) {
        out.push_back(parseElement(list.substr(start, comma - start)));
        // Steps over the comma alone, so that the next element keeps its '['.
        start = comma + 1;
    }
    // The last element has no comma after it. An empty list also arrives here and is refused by
    // parseElement, so a bare "@" is an error.
    out.push_back(parseElement(list.substr(start)));
    return out;
}

// The parameters ("@...") and result ("#...") that follow a name.
void parseSignature(const std::string& key, const std::string& tail, KeyParts& p) {
    // A key may end at its name; hasParams and hasResult then both stay false.
    if (tail.empty()) return;
    if (tail[0] != '@' && tail[0] != '#') refuse(key, "no '@' or '#' after the name");
    const std::size_t hash = tail.rfind('#');
    try {
        if (tail[0] == '@') {
            p.hasParams = true;
            // In "@[int],[double]#[bool]" the '#' is at 15, so 14 characters from index 1 are
            // taken: the list without '@' and '#'.
            p.params = parseParams(tail.substr(1, hash == std::string::npos ? std::string::npos : hash - 1));
        }
        if (hash != std::string::npos) {
            p.hasResult = true;
            p.result = parseElement(tail.substr(hash + 1));
        }
    } catch (const std::runtime_error& e) {
        // parseElement knows only its element, so its message is wrapped in one that names the
        // whole key.
        refuse(key, e.what());
    }
}

}  // namespace

Element parseElement(const std::string& text) {
    const std::size_t close = text.find(']');
    bool word = close != std::string::npos;
    // Without a ']' `close` is npos and close + 1 wraps to 0, but `word` is then false and the
    // loop does not run. The cast matters because std::isalnum is undefined for negative char
    // values.
    for (std::size_t i = close + 1; word && i < text.size(); ++i) word = std::isalnum(static_cast<unsigned char>(text[i]));
    // `close < 2` refuses an empty type, as in "[]Ref", and the last test a second '[' inside the
    // brackets. An empty word is allowed.
    if (text.empty() || text[0] != '[' || !word || close < 2 || text.find('[', 1) < close)
        throw std::runtime_error("not a [type]word element: '" + text + "'");
    // "[Mat]ConstRef" has its ']' at 4, which gives the type "Mat" and the word "ConstRef".
    return {text.substr(1, close - 1), text.substr(close + 1)};
}

KeyParts parseKey(const std::string& text) {
    const Prefix* prefix = nullptr;
    for (const Prefix& f : kPrefixes)
        if (text.compare(0, std::char_traits<char>::length(f.text), f.text) == 0) {
            prefix = &f;
            break;
        }
    if (prefix == nullptr) refuse(text, "unknown family");
    KeyParts p;
    p.family = prefix->family;
    p.isStatic = prefix->isStatic;
    const std::size_t from = std::char_traits<char>::length(prefix->text);
    if (p.family == Family::F) {
        // The function's name, split at its last "::" outside template brackets.
        const std::size_t end = std::min(text.find_first_of("@#", from), text.size());
        int depth = 0;
        std::size_t colons = std::string::npos;
        for (std::size_t i = from; i < end; ++i) {
            if (text[i] == '<') ++depth;
            if (text[i] == '>') --depth;
            // Each match overwrites the one before, so the last "::" wins. "F/cv::detail::f@[int]"
            // ends with colons at 12: scope "cv::detail", member "f".
            if (depth == 0 && text.compare(i, 2, "::") == 0) colons = i;
        }
        p.scope = colons == std::string::npos ? "" : text.substr(from, colons - from);
        p.member = colons == std::string::npos ? text.substr(from, end - from) : text.substr(colons + 2, end - colons - 2);
        if (p.member.empty()) refuse(text, "no function name");
        if (hasBracket(p.scope) || hasBracket(p.member)) refuse(text, "a '[' or ']' in the name");
        parseSignature(text, text.substr(end), p);
        return p;
    }
    const std::size_t end = classNameEnd(text, from);
    if (end == std::string::npos) refuse(text, "unbalanced template brackets");
    p.scope = text.substr(from, end - from);
    if (p.scope.empty()) refuse(text, "no class");
    if (hasBracket(p.scope)) refuse(text, "a '[' or ']' in the name");
    std::string tail = text.substr(end);
    // D and A keys name no member, so what follows their class goes straight to the switch below.
    if (p.family != Family::D && p.family != Family::A) {
        if (tail.empty() || tail[0] != '/') refuse(text, "no member");
        const std::size_t memberEnd = std::min(tail.find_first_of("@#"), tail.size());
        p.member = tail.substr(1, memberEnd - 1);
        // A second '/' is refused as well: "MF/C/a/b" is not a key.
        if (p.member.empty() || p.member.find('/') != std::string::npos) refuse(text, "no member");
        if (hasBracket(p.member)) refuse(text, "a '[' or ']' in the name");
        // For "MF/C/m@[int]#[bool]" the member is now "m" and the tail "@[int]#[bool]".
        tail = tail.substr(memberEnd);
    }
    switch (p.family) {
        case Family::A:
            parseSignature(text, tail, p);
            // parseSignature accepts a result for any family, so a constructor's has to be refused
            // after it.
            if (p.hasResult) refuse(text, "a constructor's result");
            break;
        case Family::MF:
            parseSignature(text, tail, p);
            break;
        default:  // destructors, data members and host-side array operations have no signature
            if (!tail.empty()) refuse(text, "a signature where the family has none");
    }
    return p;
}

}  // namespace quilix::tables
