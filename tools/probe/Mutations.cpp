#include "Mutations.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <set>

namespace probe::detail {
namespace {

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }
bool spaceChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool base64Char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='; }

// The length of a number that starts at `i` (a sign, digits, a fraction, an
// exponent, or the storage's own .Nan and .Inf), 0 where none does.
std::size_t numberAt(const std::string& s, std::size_t i) {
    std::size_t j = i;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    for (const char* special : {".Nan", ".Inf", ".nan", ".inf"})
        if (s.compare(j, std::strlen(special), special) == 0) return j + std::strlen(special) - i;
    const std::size_t digits = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    bool any = j > digits;
    if (j < s.size() && s[j] == '.') {
        ++j;
        const std::size_t f = j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        any = any || j > f;
    }
    if (!any) return 0;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
        const std::size_t e = k;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
        if (k > e) j = k;
    }
    if (j < s.size() && (std::isalpha(static_cast<unsigned char>(s[j])) || s[j] == '_')) return 0;
    return j - i;
}

// The end of a quoted string that opens at `i` (past its closing quote).
std::size_t quotedEnd(const std::string& s, std::size_t i) {
    const char q = s[i];
    std::size_t j = i + 1;
    while (j < s.size() && s[j] != q && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
    return std::min(s.size(), j + 1);
}

class Scanner {
public:
    explicit Scanner(std::vector<Token>& out) : out_(out) {}
    void emit(Token::Kind kind, std::size_t at, std::size_t length, const std::string& context) {
        if (length == 0) return;
        const std::size_t n = counts_[{kind, context}]++;
        out_.push_back({kind, at, length, context, n});
    }
    // Numbers and bare words in [from, to) under `context`.
    void values(const std::string& s, std::size_t from, std::size_t to, const std::string& context) {
        for (std::size_t i = from; i < to;) {
            const bool boundary = i == 0 || !identifierChar(s[i - 1]);
            if (boundary) {
                if (const std::size_t n = numberAt(s, i); n > 0 && i + n <= to) {
                    emit(Token::Number, i, n, context);
                    i += n;
                    continue;
                }
                if (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_') {
                    std::size_t j = i;
                    while (j < to && identifierChar(s[j])) ++j;
                    emit(Token::Word, i, j - i, context);
                    i = j;
                    continue;
                }
            }
            ++i;
        }
    }

private:
    std::vector<Token>& out_;
    std::map<std::pair<int, std::string>, std::size_t> counts_;
};

// YAML as the storage writes it: block maps and sequences by indentation,
// flow sequences and maps, quoted strings, tags, comments and base64 blocks
// (`!!binary |` and the more indented lines after it).
void scanYaml(const std::string& s, Scanner& sc) {
    std::string context;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t eol = s.find('\n', i);
        if (eol == std::string::npos) eol = s.size();
        std::size_t p = i;
        while (p < eol && s[p] == ' ') ++p;
        const std::size_t indent = p - i;
        if (p < eol && (s[p] == '%' || s.compare(p, 3, "---") == 0 || s.compare(p, 3, "...") == 0)) {
            i = eol + 1;
            continue;
        }
        bool binary = false;
        while (p < eol) {
            const char c = s[p];
            if (c == '#' && (p == i || spaceChar(s[p - 1]))) break;
            if (c == '"' || c == '\'') {
                const std::size_t end = std::min(quotedEnd(s, p), eol);
                std::size_t after = end;
                while (after < eol && s[after] == ' ') ++after;
                if (after < eol && s[after] == ':') {
                    context = s.substr(p + 1, end - p - 2);
                    sc.emit(Token::Key, p + 1, end > p + 1 ? end - p - 2 : 0, context);
                    p = after + 1;
                } else {
                    sc.emit(Token::Word, p + 1, end > p + 1 ? end - p - 2 : 0, context);
                    p = end;
                }
                continue;
            }
            if (c == '!' ) {
                std::size_t j = p;
                while (j < eol && !spaceChar(s[j])) ++j;
                binary = s.compare(p, j - p, "!!binary") == 0;
                p = j;
                continue;
            }
            if (identifierChar(c) && (p == i || !identifierChar(s[p - 1]))) {
                std::size_t j = p;
                while (j < eol && identifierChar(s[j])) ++j;
                if (j < eol && s[j] == ':' && (j + 1 == eol || spaceChar(s[j + 1]))) {
                    context = s.substr(p, j - p);
                    sc.emit(Token::Key, p, j - p, context);
                    p = j + 1;
                    continue;
                }
                sc.values(s, p, j, context);
                p = j;
                continue;
            }
            ++p;
        }
        i = eol + 1;
        if (!binary) continue;
        // The base64 lines: indented deeper than the line of the tag.
        std::size_t from = std::string::npos, to = 0;
        while (i < s.size()) {
            std::size_t e = s.find('\n', i);
            if (e == std::string::npos) e = s.size();
            std::size_t q = i;
            while (q < e && s[q] == ' ') ++q;
            if (q == e || q - i <= indent || !base64Char(s[q])) break;
            if (from == std::string::npos) from = q;
            to = e;
            i = e + 1;
        }
        if (from != std::string::npos) sc.emit(Token::Base64, from, to - from, context);
    }
}

// XML as the storage writes it: elements (anonymous sequence elements `_`
// stand under their parent's name), their text, comments, and the text of
// elements whose type_id is binary as base64 blocks.
void scanXml(const std::string& s, Scanner& sc) {
    std::vector<std::pair<std::string, bool>> open;  // name, binary
    auto context = [&] {
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (it->first != "_") return it->first;
        return std::string();
    };
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            const std::size_t end = std::min(s.find('<', i), s.size());
            if (!open.empty() && open.back().second) {
                std::size_t a = i, b = end;
                while (a < b && spaceChar(s[a])) ++a;
                while (b > a && spaceChar(s[b - 1])) --b;
                sc.emit(Token::Base64, a, b - a, context());
            } else {
                for (std::size_t p = i; p < end;) {
                    if (s[p] == '"') {
                        const std::size_t q = std::min(quotedEnd(s, p), end);
                        sc.emit(Token::Word, p + 1, q > p + 1 ? q - p - 2 : 0, context());
                        p = q;
                        continue;
                    }
                    std::size_t q = p;
                    while (q < end && s[q] != '"') ++q;
                    sc.values(s, p, q, context());
                    p = q;
                }
            }
            i = end;
            continue;
        }
        if (s.compare(i, 4, "<!--") == 0) {
            const std::size_t e = s.find("-->", i);
            i = e == std::string::npos ? s.size() : e + 3;
            continue;
        }
        const std::size_t close = s.find('>', i);
        if (close == std::string::npos) break;
        if (s[i + 1] == '?' || s[i + 1] == '!') {
            i = close + 1;
            continue;
        }
        if (s[i + 1] == '/') {
            if (!open.empty()) open.pop_back();
            i = close + 1;
            continue;
        }
        std::size_t j = i + 1;
        while (j < close && identifierChar(s[j])) ++j;
        const std::string name = s.substr(i + 1, j - i - 1);
        const std::string tag = s.substr(i, close - i);
        if (name != "_" && name != "opencv_storage") sc.emit(Token::Key, i + 1, j - i - 1, name);
        if (s[close - 1] != '/') open.push_back({name, tag.find("type_id=\"binary\"") != std::string::npos});
        i = close + 1;
    }
}

// JSON as the storage writes it: keys, strings (`$base64$` ones are
// base64 blocks), numbers; values in arrays stand under the array's key.
void scanJson(const std::string& s, Scanner& sc) {
    std::vector<std::string> stack;
    std::string key;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"') {
            const std::size_t end = quotedEnd(s, i);
            std::size_t after = end;
            while (after < s.size() && spaceChar(s[after])) ++after;
            const std::size_t at = i + 1, length = end > i + 1 ? end - i - 2 : 0;
            if (after < s.size() && s[after] == ':') {
                key = s.substr(at, length);
                sc.emit(Token::Key, at, length, key);
            } else if (s.compare(at, 8, "$base64$") == 0) {
                sc.emit(Token::Base64, at + 8, length >= 8 ? length - 8 : 0, key);
            } else {
                sc.emit(Token::Word, at, length, key);
            }
            i = end;
            continue;
        }
        if (c == '{' || c == '[') stack.push_back(key);
        if ((c == '}' || c == ']') && !stack.empty()) {
            key = stack.back();
            stack.pop_back();
        }
        if (const std::size_t n = (i == 0 || !identifierChar(s[i - 1])) ? numberAt(s, i) : 0; n > 0) {
            sc.emit(Token::Number, i, n, key);
            i += n;
            continue;
        }
        ++i;
    }
}

std::size_t lineStart(const std::string& s, std::size_t i) {
    const std::size_t nl = s.rfind('\n', i == 0 ? 0 : i - 1);
    return i == 0 || nl == std::string::npos ? 0 : nl + 1;
}

// The end of the JSON value that starts at `i`.
std::size_t jsonValueEnd(const std::string& s, std::size_t i) {
    int depth = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            i = quotedEnd(s, i);
            if (depth == 0) return i;
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') {
            if (depth == 0) return i;
            if (--depth == 0) return i + 1;
        }
        if (depth == 0 && (c == ',' || c == '\n')) return i;
        ++i;
    }
    return s.size();
}

const char* const kSizeWords[] = {"row",   "col",   "dt",    "size", "count",   "num",    "total", "idx",  "index",
                                  "var",   "class", "layer", "node", "stage",   "feature", "rect", "split", "width",
                                  "height", "depth", "dim",  "len",  "level",   "bin",    "cell",  "block", "stride",
                                  "win",   "weak",  "cat",   "ofs",  "type",    "cluster", "vector", "sv",  "label"};

// The numbers a size-stating key gets, and the fewer the others get.
const std::vector<std::string>& sizeNumbers() {
    static const std::vector<std::string> v{"0",          "-1",         "10000000000", "2147483647", "2147483648",
                                            "4294967296", "-2147483648", ".Nan",       ".Inf",       "-.Inf",
                                            std::string(400, '9'),      "3.5"};
    return v;
}
const std::vector<std::string>& otherNumbers() {
    static const std::vector<std::string> v{"0", "-1", "2147483648", ".Nan", "1e300"};
    return v;
}
// The element types a matrix's `dt` gets.
const std::vector<std::string>& elementTypes() {
    static const std::vector<std::string> v{"u", "c", "w", "s", "i", "f", "d", "h", "r", "3d", "2000000000u",
                                            "0f", "", "x", std::string(200, 'f'), "4294967297u"};
    return v;
}
const std::vector<std::pair<std::string, const char*>>& otherWords() {
    static const std::vector<std::pair<std::string, const char*>> v{
        {"", "empty"}, {std::string(65536, 'x'), "65,536 bytes"}, {"\xff\xfe\x80", "bytes that are not UTF-8"}, {"0", "0"}};
    return v;
}

// The base64 text of `bytes`.
std::string base64(const std::string& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A base64 block's header as the storage writes it: the element types,
// padded with spaces to 24 bytes (32 base64 characters).
std::string base64Header(const std::string& types) {
    std::string h = types.substr(0, 24);
    h.resize(24, ' ');
    return base64(h);
}

}  // namespace

Format formatOf(const std::string& text) {
    std::size_t i = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    if (text.compare(i, 5, "%YAML") == 0) return Format::Yaml;
    if (text.compare(i, 1, "{") == 0) return Format::Json;
    if (text.compare(i, 5, "<?xml") == 0) return Format::Xml;
    return Format::Other;
}

std::vector<Token> scan(const std::string& text, Format f) {
    std::vector<Token> out;
    Scanner sc(out);
    if (f == Format::Yaml) scanYaml(text, sc);
    if (f == Format::Xml) scanXml(text, sc);
    if (f == Format::Json) scanJson(text, sc);
    return out;
}

std::vector<Entry> entries(const std::string& text, Format f) {
    std::vector<Entry> out;
    for (const Token& k : scan(text, f)) {
        if (k.kind != Token::Key) continue;
        std::size_t from = k.at, to = k.at;
        if (f == Format::Yaml) {
            // A block map's entry: its line and the more indented lines after it.
            from = lineStart(text, k.at);
            const std::size_t indent = k.at - from;
            if (text.find_first_not_of(' ', from) != k.at) continue;  // not the first thing on its line
            to = text.find('\n', k.at);
            while (to != std::string::npos && to + 1 < text.size()) {
                const std::size_t next = to + 1;
                const std::size_t q = text.find_first_not_of(' ', next);
                if (q == std::string::npos) break;
                if (text[q] != '\n' && q - next <= indent) break;
                to = text.find('\n', next);
            }
            to = to == std::string::npos ? text.size() : to + 1;
        } else if (f == Format::Xml) {
            from = k.at - 1;
            const std::string open = "<" + k.context, close = "</" + k.context + ">";
            int depth = 0;
            std::size_t i = from;
            to = std::string::npos;
            while (i < text.size()) {
                const std::size_t a = text.find(open, i), b = text.find(close, i);
                if (b == std::string::npos) break;
                if (a != std::string::npos && a < b && !identifierChar(text[a + open.size()])) {
                    ++depth;
                    i = a + open.size();
                    continue;
                }
                if (--depth <= 0) {
                    to = b + close.size();
                    break;
                }
                i = b + close.size();
            }
            if (to == std::string::npos) continue;
            if (to < text.size() && text[to] == '\n') ++to;
        } else if (f == Format::Json) {
            from = k.at - 1;
            std::size_t v = text.find(':', k.at + k.length);
            if (v == std::string::npos) continue;
            ++v;
            while (v < text.size() && spaceChar(text[v])) ++v;
            to = jsonValueEnd(text, v);
            std::size_t after = to;
            while (after < text.size() && spaceChar(text[after])) ++after;
            if (after < text.size() && text[after] == ',') {
                to = after + 1;
            } else {
                std::size_t before = from;
                while (before > 0 && spaceChar(text[before - 1])) --before;
                if (before > 0 && text[before - 1] == ',') from = before - 1;
            }
        } else {
            continue;
        }
        out.push_back({k.context, from, to - from});
    }
    return out;
}

std::string applied(const std::string& text, const Mutation& m) {
    if (m.kind != Mutation::Replace || m.at > text.size()) return text;
    std::string out = text;
    out.replace(m.at, std::min(m.length, text.size() - m.at), m.with);
    return out;
}

bool statesSize(const std::string& key) {
    std::string lower;
    for (char c : key) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "k" || lower == "n" || lower == "x" || lower == "y" || lower == "w" || lower == "h") return true;
    for (const char* w : kSizeWords)
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes.substr(0, 24)) {
        if (c >= 32 && c < 127 && c != '"') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (bytes.size() > 24) out += "...(" + std::to_string(bytes.size()) + " bytes)";
    return "\"" + out + "\"";
}

std::vector<Mutation> mutationsOf(const std::string& text, std::uint64_t seed) {
    const Format f = formatOf(text);
    const std::vector<Token> tokens = scan(text, f);
    std::vector<Mutation> sized, blocks, others, bytes;
    auto replace = [](std::vector<Mutation>& into, std::size_t at, std::size_t length, std::string with, std::string what) {
        into.push_back({Mutation::Replace, at, length, std::move(with), std::move(what)});
    };
    // The last occurrence of each kind under each key.
    std::map<std::pair<int, std::string>, std::size_t> last;
    for (const Token& t : tokens) last[{t.kind, t.context}] = std::max(last[{t.kind, t.context}], t.occurrence);
    for (const Token& t : tokens) {
        const bool sizeKey = statesSize(t.context);
        const bool isLast = t.occurrence == last[{t.kind, t.context}];
        const std::string place = "\"" + t.context + "\" #" + std::to_string(t.occurrence);
        const std::string was = shown(text.substr(t.at, t.length));
        if (t.kind == Token::Number) {
            if (!(t.occurrence < (sizeKey ? 4u : 1u) || isLast)) continue;
            for (const std::string& v : sizeKey ? sizeNumbers() : otherNumbers()) {
                std::vector<Mutation>& into = sizeKey ? sized : others;
                replace(into, t.at, t.length, v, "number " + was + " of " + place + " -> " + shown(v));
                into.back().context = t.context;
                into.back().huge = v.size() >= 10 || v == ".Inf" || v == "1e300";
            }
        } else if (t.kind == Token::Word) {
            if (t.occurrence > 0) continue;
            if (t.context == "dt") {
                for (const std::string& v : elementTypes())
                    replace(sized, t.at, t.length, v, "element types " + was + " of " + place + " -> " + shown(v));
            } else {
                for (const auto& [v, name] : otherWords())
                    replace(sizeKey ? sized : others, t.at, t.length, v, "word " + was + " of " + place + " -> " + name);
            }
        } else if (t.kind == Token::Base64 && t.occurrence < 2) {
            const std::string block = "base64 block of " + place;
            const std::string header = text.substr(t.at, std::min<std::size_t>(32, t.length));
            for (const char* types : {"", "u", "x", "9f", "3d", "2000000000d", "4294967297u", "0f", "ii", "iiiiiiiiii"})
                if (t.length >= 32)
                    replace(blocks, t.at, 32, base64Header(types), block + ": header of element types " + shown(types));
            if (t.length >= 32) {
                std::string flipped = header;
                flipped[3] = flipped[3] == 'A' ? 'B' : 'A';
                replace(blocks, t.at, 32, flipped, block + ": one header character changed");
                replace(blocks, t.at + 32, t.length - 32, "", block + ": the header alone");
            }
            replace(blocks, t.at + t.length - std::min<std::size_t>(4, t.length), std::min<std::size_t>(4, t.length), "",
                    block + ": shortened by 4 characters");
            replace(blocks, t.at + t.length / 2, t.length - t.length / 2, "", block + ": cut in half");
            replace(blocks, t.at + t.length, 0, "AAAA", block + ": lengthened by 4 characters");
            replace(blocks, t.at + t.length, 0, std::string(1000, 'A'), block + ": lengthened by 1,000 characters");
            replace(blocks, t.at + t.length / 2, 0, "*", block + ": a character that is not base64");
            replace(blocks, t.at + t.length / 2, 0, "==", block + ": padding in its middle");
            replace(blocks, t.at, t.length, "", block + ": empty");
        } else if (t.kind == Token::Key && t.occurrence == 0 && t.context == tokens.front().context) {
            replace(others, t.at, t.length, std::string(65536, 'k'), "key " + place + " -> 65,536 bytes");
            replace(others, t.at, t.length, "\xff\xfe", "key " + place + " -> bytes that are not UTF-8");
        }
    }
    // Entries: the first of each key removed, and duplicated.
    std::set<std::string> seen;
    for (const Entry& e : entries(text, f)) {
        if (!seen.insert(e.key).second) continue;
        std::vector<Mutation>& into = statesSize(e.key) ? sized : others;
        replace(into, e.at, e.length, "", "entry \"" + e.key + "\" removed");
        replace(into, e.at + e.length, 0, text.substr(e.at, e.length), "entry \"" + e.key + "\" duplicated");
    }
    // Cuts, flips, insertions and deletions at places the seed draws.
    std::mt19937_64 rng(seed);
    const std::size_t n = text.size();
    if (n > 0) {
        for (int k = 1; k < 32; ++k) {
            const std::size_t at = n * static_cast<std::size_t>(k) / 32;
            replace(bytes, at, n - at, "", "cut at byte " + std::to_string(at) + " of " + std::to_string(n));
        }
        for (int k = 0; k < 8; ++k) {
            const std::size_t at = rng() % n;
            replace(bytes, at, n - at, "", "cut at byte " + std::to_string(at) + " of " + std::to_string(n));
        }
        for (int k = 0; k < 24; ++k) {
            const std::size_t at = rng() % n;
            const std::string with(1, static_cast<char>(text[at] ^ static_cast<char>(1 + rng() % 255)));
            replace(bytes, at, 1, with, "byte " + std::to_string(at) + " " + shown(text.substr(at, 1)) + " -> " + shown(with));
        }
        static const char* const kInserted[] = {"[", "{", "<", "\"", "\n", "-", ":", " ", "\xff", "'", "!!binary ", "&"};
        for (int k = 0; k < 16; ++k) {
            const std::size_t at = rng() % n;
            const std::string with = k == 0 ? std::string(1, '\0') : kInserted[rng() % (sizeof kInserted / sizeof *kInserted)];
            replace(bytes, at, 0, with, shown(with) + " inserted at byte " + std::to_string(at));
        }
        for (int k = 0; k < 16; ++k) {
            const std::size_t at = rng() % n, length = 1 + rng() % 8;
            replace(bytes, at, length, "", std::to_string(length) + " bytes deleted at byte " + std::to_string(at));
        }
    }
    std::vector<Mutation> out{{Mutation::None, 0, 0, "", "as written"}};
    for (auto* part : {&sized, &blocks, &others, &bytes}) out.insert(out.end(), part->begin(), part->end());
    return out;
}

std::vector<Mutation> compressedMutations(std::size_t compressedSize, std::uint64_t seed) {
    std::vector<Mutation> out;
    std::mt19937_64 rng(seed);
    const std::size_t n = compressedSize;
    for (int k = 1; k < 8 && n > 0; ++k) {
        const std::size_t at = n * static_cast<std::size_t>(k) / 8;
        out.push_back({Mutation::ReplaceCompressed, at, n - at, "", "compressed bytes cut at " + std::to_string(at) + " of " + std::to_string(n)});
    }
    for (int k = 0; k < 8 && n > 0; ++k) {
        const std::size_t at = rng() % n;
        out.push_back({Mutation::ReplaceCompressed, at, 1, std::string(1, static_cast<char>(1 + rng() % 255)),
                       "compressed byte " + std::to_string(at) + " changed"});
    }
    out.push_back({Mutation::Rename, 0, 0, "", "compressed bytes under a plain name"});
    return out;
}

}  // namespace probe::detail
