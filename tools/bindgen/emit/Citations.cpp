#include "emit/Citations.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bindgen {
namespace {

bool isIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "Suite.Name" of every test the source declares.
std::set<std::string> declaredTests(const std::string& text) {
    static const char* const kMacros[] = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"};
    std::set<std::string> out;
    for (std::size_t at = text.find("TEST"); at != std::string::npos; at = text.find("TEST", at + 1)) {
        // The whole word around it: TYPED_TEST holds TEST too.
        std::size_t b = at, p = at;
        while (b > 0 && identifierChar(text[b - 1])) --b;
        while (p < text.size() && identifierChar(text[p])) ++p;
        bool macro = false;
        for (const char* m : kMacros) macro = macro || text.compare(b, p - b, m) == 0;
        if (!macro || p >= text.size() || text[p] != '(') continue;
        // "(Suite, Name)", blanks allowed around either name.
        auto name = [&](char end) {
            ++p;
            while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
            const std::size_t b = p;
            while (p < text.size() && identifierChar(text[p])) ++p;
            const std::string n = text.substr(b, p - b);
            while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
            return p < text.size() && text[p] == end ? n : std::string();
        };
        const std::string suite = name(',');
        const std::string test = suite.empty() ? "" : name(')');
        if (!test.empty()) out.insert(suite + "." + test);
    }
    return out;
}

}  // namespace

const std::string& TestFolder::name(const std::string& where) const {
    if (!folder_) throw std::runtime_error(where + ": test citations need the tests folder (--tests)");
    return folder_->name;
}

void TestFolder::check(const std::string& file, const std::vector<std::string>& tests, const std::string& where,
                       const std::string& citation) {
    const std::string& folder = name(where);
    auto refuse = [&](const std::string& why) {
        throw std::runtime_error(where + ": test citation '" + citation + "': " + why);
    };
    const std::filesystem::path relative(file);
    if (relative.is_absolute() || relative.lexically_normal().string().rfind("..", 0) == 0)
        refuse("the file is not named relative to the tests folder");
    auto it = declared_.find(file);
    if (it == declared_.end()) {
        const std::filesystem::path path = std::filesystem::path(folder_->path) / relative;
        std::ifstream in(path);
        if (!std::filesystem::is_regular_file(path) || !in) refuse("no file " + folder + "/" + file);
        std::stringstream text;
        text << in.rdbuf();
        it = declared_.emplace(file, declaredTests(text.str())).first;
    }
    for (const std::string& t : tests)
        if (!it->second.count(t)) refuse("no test " + t + " in " + folder + "/" + file);
}

bool Citation::concerns(const std::string& cls) const {
    return classes.empty() || std::find(classes.begin(), classes.end(), cls) != classes.end();
}

std::map<int, std::vector<Citation>> readCitations(const TableFile& table, TestFolder& tests, Uncited uncited) {
    std::ifstream in(table.path);
    if (!in) throw std::runtime_error("cannot read " + table.path);
    std::map<int, std::vector<Citation>> out;
    std::vector<Citation> block, group;  // the comment block's citations; the group's
    int number = 0, blockStart = 0;
    enum { Blank, Comment, Row } previous = Blank;
    // A comment block that ends without rows under it cites nothing.
    auto endBlock = [&] {
        if (previous == Comment && !block.empty())
            throw std::runtime_error(table.name + ":" + std::to_string(blockStart) +
                                     ": test citation outside a group's comment (no rows follow it)");
    };
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string where = table.name + ":" + std::to_string(number);
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            endBlock();
            previous = Blank;
        } else if (line[first] == '#') {
            if (previous != Comment) block.clear(), blockStart = number;
            previous = Comment;
            std::string text = line.substr(first + 1);
            std::istringstream head(text);
            std::string tag;
            if (!(head >> tag) || tag != "test:") continue;
            // The classes it is for, in parentheses after the tests.
            std::vector<std::string> classes;
            if (const auto open = text.find('('); open != std::string::npos) {
                const auto close = text.rfind(')');
                bool malformed = close == std::string::npos || close < open || !trimmed(text.substr(close + 1)).empty();
                if (!malformed) {
                    std::istringstream list(text.substr(open + 1, close - open - 1));
                    for (std::string cls; std::getline(list, cls, ',');) classes.push_back(trimmed(cls));
                }
                for (const std::string& cls : classes) malformed = malformed || cls.empty();
                if (malformed || classes.empty())
                    throw std::runtime_error(where + ": test citation '" + trimmed(text.substr(text.find(':') + 1)) +
                                             "': expected (<class>, ...) after the tests");
                text.erase(open);
            }
            std::istringstream words(text);
            std::string file, t;
            words >> tag;
            std::vector<std::string> names;
            words >> file;
            std::string citation = file;
            while (words >> t) names.push_back(t), citation += " " + t;
            if (file.empty() || names.empty())
                throw std::runtime_error(where + ": test citation '" + citation + "': expected <suite>/<file>.cpp Suite.Name ...");
            for (const std::string& n : names) {
                const auto dot = n.find('.');
                if (dot == std::string::npos || !isIdentifier(n.substr(0, dot)) || !isIdentifier(n.substr(dot + 1)))
                    throw std::runtime_error(where + ": test citation '" + citation + "': " + n + " is not Suite.Name");
            }
            tests.check(file, names, where, citation);
            block.push_back({tests.name(where) + "/" + citation, classes, where});
        } else {
            if (previous == Comment) group = std::move(block), block.clear();
            if (group.empty() && uncited == Uncited::Refused)
                throw std::runtime_error((previous == Comment ? table.name + ":" + std::to_string(blockStart) : where) +
                                         ": a group of rows that cites no test (a '# test: <suite>/<file>.cpp "
                                         "Suite.Name' line in its comment)");
            out[number] = group;
            previous = Row;
        }
    }
    endBlock();
    return out;
}

}  // namespace bindgen
