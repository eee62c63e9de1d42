/*
 * Reads tab-separated tables and decides which keys a row is about. readTabTable and readComments
 * each go through the whole file, one keeping the rows and the other the '#' lines, and both count
 * every line so that their numbers agree. A Selector settles its kind once, when it is built, and
 * selects then compares keys by class, pattern or exact text.
 */
#include "tables/TabTable.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace quilix::tables {
namespace {

const std::string kClassWord = "class ";

}  // namespace

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    const auto e = s.find_last_not_of(" \t\r");
    // Text made only of blanks has no first non-blank, so it becomes empty.
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Walks both strings once and, on a mismatch, goes back only to the latest '*'. For "a*b" and
// "axbb" the star first takes "x", then "xb" once the first 'b' proves not to be the end.
bool patternMatches(const std::string& pattern, const std::string& text) {
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            // Lets the latest '*' take one more character and tries the rest of the pattern again.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The whole text must match; only trailing '*' may be left over, as they match nothing.
    return p == pattern.size();
}

std::string TabRow::where() const { return file + ":" + std::to_string(line); }

std::vector<TabRow> readTabTable(const TableFile& file, std::size_t minFields, std::size_t maxFields, const std::string& columns) {
    std::ifstream in(file.path);
    if (!in) throw std::runtime_error("cannot read " + file.path);
    std::vector<TabRow> rows;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        TabRow r{file.name, number, {}};
        // Splits the untrimmed line: trimming would drop a leading tab and shift the columns,
        // while here the first field comes out empty and is refused.
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, '\t');) r.fields.push_back(trimmed(f));
        bool empty = false;
        for (const std::string& f : r.fields) empty = empty || f.empty();
        if (r.fields.size() < minFields || r.fields.size() > maxFields || empty)
            throw std::runtime_error(r.where() + ": expected " + columns + ": " + line);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<Comment> readComments(const TableFile& file) {
    std::ifstream in(file.path);
    if (!in) throw std::runtime_error("cannot read " + file.path);
    std::vector<Comment> out;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string text = trimmed(line);
        if (!text.empty() && text[0] == '#') out.push_back({number, trimmed(text.substr(1))});
    }
    return out;
}

Selector::Selector(std::string text) : text_(std::move(text)) {
    if (text_.compare(0, kClassWord.size(), kClassWord) == 0) {
        kind_ = Kind::Class;
        what_ = trimmed(text_.substr(kClassWord.size()));
    } else {
        // Reached only without the "class " prefix, so a '*' in a class name is an ordinary
        // character.
        kind_ = text_.find('*') == std::string::npos ? Kind::Key : Kind::Pattern;
        what_ = text_;
    }
    if (what_.empty()) throw std::runtime_error("empty selector: " + text_);
}

bool Selector::selects(const Key& k) const {
    switch (kind_) {
        case Kind::Class:
            // A free function's scope is its namespace path, which must not be taken for a class
            // of the same spelling.
            return k.family != Family::F && parseKey(k).scope == what_;
        case Kind::Pattern:
            return patternMatches(what_, k.text);
        case Kind::Key:
            return k.text == what_;
    }
    return false;
}

}  // namespace quilix::tables
