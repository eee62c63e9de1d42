/*
 * Reads the reader list into rows that carry a ready selector and parse kind. readTabTable splits
 * the lines, the first field becomes the Selector, and parseOf translates the second.
 */
#include "tables/ReaderList.hpp"

#include <map>
#include <stdexcept>
#include <utility>

namespace quilix::tables {

Parse parseOf(const std::string& how) {
    static const std::map<std::string, Parse> kParses = {
        {"storage-file", Parse::Storage}, {"storage-memory", Parse::Storage}, {"storage-open", Parse::Reopen},
        {"static-load", Parse::FileFirst}, {"construct", Parse::FileFirst},    {"convert", Parse::FileFirst},
        {"load-file", Parse::FileOf},      {"read-file", Parse::FileOf},       {"read-node", Parse::None},
        {"load-storage", Parse::None},     {"csv", Parse::None},               {"flow", Parse::None}};
    const auto it = kParses.find(how);
    if (it == kParses.end()) throw std::runtime_error("no reader reads as " + how);
    return it->second;
}

std::vector<ReaderRow> readReaderList(const TableFile& file) {
    std::vector<ReaderRow> out;
    // Exactly six non-empty fields are required, so fields[0] and fields[1] exist below.
    for (TabRow& row : readTabTable(file, 6, 6, "selector, how, class, documents, whose and reason")) {
        Parse parse;
        try {
            parse = parseOf(row.fields[1]);
        } catch (const std::runtime_error& e) {
            // parseOf knows only the word, so the row's place is added here.
            throw std::runtime_error(row.where() + ": " + e.what());
        }
        // Built before the push_back below, which moves the row and its fields away.
        Selector selector(row.fields[0]);
        out.push_back({std::move(row), std::move(selector), parse});
    }
    return out;
}

}  // namespace quilix::tables
