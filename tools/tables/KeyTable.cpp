/*
 * Reads the key table into Key records and derives each passthrough's name from its family and
 * number. readKeyTable has parseKey check every non-empty line and numbers the keys in the order
 * they stand, so moving or inserting a key renumbers the later ones of its family. The first bad
 * line ends the read with an exception.
 */
#include "tables/KeyTable.hpp"

#include <fstream>
#include <stdexcept>
#include <unordered_set>

namespace quilix::tables {

const char* familyName(Family f) {
    switch (f) {
        case Family::D: return "D";
        case Family::A: return "A";
        case Family::MF: return "MF";
        case Family::DMG: return "DMG";
        case Family::DMS: return "DMS";
        case Family::V: return "V";
        case Family::F: return "F";
    }
    return "?";
}

// A read and its write share a number; the family in front keeps their names apart.
std::string passThroughName(const Key& k) { return std::string(familyName(k.family)) + "PassThrough" + std::to_string(k.number); }

std::vector<Key> readKeyTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read key table " + path);
    std::vector<Key> keys;
    std::unordered_set<std::string> seen;
    // One counter for each Family enumerator, indexed by its value, so a new family needs a larger
    // array.
    int counters[7] = {};
    std::string line;
    std::size_t lineNo = 0;
    std::string lastMember;  // of the last key, a data member's read
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty()) continue;
        const std::string where = path + ":" + std::to_string(lineNo) + ": ";
        KeyParts parts;
        try {
            parts = parseKey(line);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(where + e.what());
        }
        Key k{line, parts.family, 0, parts.isStatic};
        if (!seen.insert(line).second) throw std::runtime_error(where + "duplicate key");
        const std::string member = parts.scope + "/" + parts.member;
        if (k.family == Family::DMS) {
            // A write key follows the read key of the same member.
            if (keys.empty() || keys.back().family != Family::DMG || keys.back().isStatic || lastMember != member)
                throw std::runtime_error(where + "write key without its read key");
            // If "DM/?get/C/x" is DMG 3, the "DM/?set/C/x" after it becomes DMS 3.
            k.number = keys.back().number;
        } else {
            // Incremented before use, so numbers start at 1.
            k.number = ++counters[static_cast<int>(k.family)];
        }
        // Set only after the check above, which needs the previous key's member.
        lastMember = member;
        keys.push_back(std::move(k));
    }
    return keys;
}

}  // namespace quilix::tables
