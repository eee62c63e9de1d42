/*
 * Sorts the match results into matched, excused by the allow list and unexcused, printing a line
 * for each unmatched key as it goes, and lets only the unexcused ones fail the run.
 */
#include "match/CheckReport.hpp"

#include <fstream>
#include <map>
#include <stdexcept>

namespace bindgen {

std::set<std::string> readAllowList(const std::string& path) {
    std::set<std::string> allowed;
    if (path.empty()) return allowed;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    // An entry is kept whole and must equal the key's text exactly, spaces included, to excuse it.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') allowed.insert(line);
    return allowed;
}

int reportMatches(const std::vector<Match>& matches, const std::set<std::string>& allowed, std::ostream& out) {
    std::size_t matched = 0, excused = 0;
    std::map<std::string, std::size_t> rules;
    for (const Match& m : matches) {
        if (m.matched) {
            ++matched;
            if (!m.rule.empty()) ++rules[m.rule];
        } else {
            const bool ok = allowed.count(m.key->text) > 0;
            excused += ok;
            out << (ok ? "allowed\t" : "unmatched\t") << m.key->text << "\t" << m.reason << "\n";
        }
    }
    for (const auto& [rule, n] : rules) out << "rule\t" << rule << "\t" << n << "\n";
    out << "matched " << matched << " of " << matches.size() << " keys\n";
    // With 10 keys, 8 matched and 1 excused, 9 differs from 10 and gives 1; no keys at all gives
    // 0.
    return matched + excused == matches.size() ? 0 : 1;
}

}  // namespace bindgen
