/*
 * Turns the readers' list into the rows that the binding rules use, joining two readings of one
 * file by line number: the citations first, then the rows, each of which picks up its group's
 * tests.
 */
#include "emit/Readers.hpp"

#include <map>
#include <stdexcept>

namespace bindgen {

using quilix::tables::Parse;

const char* const kReaderHeader = "bindings/core/documents.hpp";

std::string readerFunction(Parse p) {
    switch (p) {
        case Parse::Storage:
            return "bindings::core::requireParsableStorage";
        case Parse::Reopen:
            return "bindings::core::requireParsableReopen";
        case Parse::FileFirst:
            return "bindings::core::requireParsableFile";
        case Parse::FileOf:
            return "bindings::core::requireParsableFileOf";
        case Parse::None:
            break;
    }
    return "";
}

std::vector<ReaderRow> readReaders(const TableFile& file, TestFolder& tests) {
    const std::map<int, std::vector<Citation>> cited = readCitations(file, tests, Uncited::Allowed);
    std::vector<ReaderRow> out;
    for (const quilix::tables::ReaderRow& r : quilix::tables::readReaderList(file)) {
        const std::vector<Citation>& group = cited.at(r.row.line);
        // Uncited groups were let through above, so a row with a text check is held to having a
        // test here; a Parse::None row passes without one.
        if (r.parse != Parse::None && group.empty())
            throw std::runtime_error(r.row.where() + ": a reader whose text is checked, in a group that cites no test (a "
                                                     "'# test: <suite>/<file>.cpp Suite.Name' line in its comment)");
        // `used` starts false, and bindKeys throws at its end for a row still unmarked.
        out.push_back({r.selector, r.parse, r.row.where(), false, r.parse == Parse::None ? std::vector<Citation>{} : group});
    }
    return out;
}

}  // namespace bindgen
