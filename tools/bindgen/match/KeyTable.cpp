#include "match/KeyTable.hpp"

#include <fstream>
#include <stdexcept>
#include <unordered_set>

namespace bindgen {
namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The member name of a data member key, after its class.
std::string memberOf(const std::string& key, std::size_t prefixLength) { return key.substr(prefixLength); }

}  // namespace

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

std::string passThroughName(const Key& k) { return std::string(familyName(k.family)) + "PassThrough" + std::to_string(k.number); }

std::vector<Key> readKeyTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read key table " + path);
    std::vector<Key> keys;
    std::unordered_set<std::string> seen;
    int counters[7] = {};
    std::string line;
    std::size_t lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty()) continue;
        Key k{line, Family::D, 0, false};
        if (startsWith(line, "D/")) {
            k.family = Family::D;
        } else if (startsWith(line, "A/")) {
            k.family = Family::A;
        } else if (startsWith(line, "MF/")) {
            k.family = Family::MF;
            k.isStatic = startsWith(line, "MF/static/");
        } else if (startsWith(line, "DM/?get/") || startsWith(line, "DM/static/?get/")) {
            k.family = Family::DMG;
            k.isStatic = startsWith(line, "DM/static/");
        } else if (startsWith(line, "DM/?set/")) {
            k.family = Family::DMS;
        } else if (startsWith(line, "V/")) {
            k.family = Family::V;
        } else if (startsWith(line, "F/")) {
            k.family = Family::F;
        } else {
            throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": not a passthrough key");
        }
        if (!seen.insert(line).second) throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": duplicate key");
        if (k.family == Family::DMS) {
            // A write key follows the read key of the same member.
            if (keys.empty() || keys.back().family != Family::DMG || keys.back().isStatic ||
                memberOf(keys.back().text, 8) != memberOf(line, 8))
                throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": write key without its read key");
            k.number = keys.back().number;
        } else {
            k.number = ++counters[static_cast<int>(k.family)];
        }
        keys.push_back(std::move(k));
    }
    return keys;
}

}  // namespace bindgen
