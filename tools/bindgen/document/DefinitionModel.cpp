/*
 * Drives the definition document: a log of includes, filled while the preprocessor reads the
 * source, goes with the matches and table keys to a builder that makes and writes the model. The
 * recorder must therefore have run before write(). Statistics land beside the document, with a
 * summary on standard error.
 */
#include "document/DefinitionModel.hpp"

#include <chrono>
#include <fstream>
#include <iostream>

#include "document/IncludeLog.hpp"
#include "document/ModelBuilder.hpp"

namespace bindgen {

DefinitionDocument::DefinitionDocument(std::string path, std::vector<std::string> tableKeys)
    : path_(std::move(path)), tableKeys_(std::move(tableKeys)), log_(std::make_unique<IncludeLog>()) {}

// Defined here, where IncludeLog is complete: the header only forward-declares it, and unique_ptr
// cannot delete an incomplete type.
DefinitionDocument::~DefinitionDocument() = default;

std::unique_ptr<clang::PPCallbacks> DefinitionDocument::includeRecorder(clang::SourceManager& sm) {
    return std::make_unique<IncludeRecorder>(sm, *log_);
}

void DefinitionDocument::write(clang::CompilerInstance& ci, clang::ASTContext& ctx,
                               const std::vector<Match>& matches) const {
    const std::string& path = path_;
    const auto start = std::chrono::steady_clock::now();
    model::ModelBuilder b(ci, ctx, *log_, matches, tableKeys_);
    b.build();
    b.tie(matches);
    // The model time covers tie() as well as build().
    const auto built = std::chrono::steady_clock::now();
    b.write(path);
    const auto written = std::chrono::steady_clock::now();
    // Drops fractions: 1999 microseconds count as 1.
    auto ms = [](auto a, auto z) { return std::chrono::duration_cast<std::chrono::milliseconds>(z - a).count(); };
    // Opening truncates the file; as this follows the document's write, a throw above leaves
    // earlier statistics in place.
    std::ofstream stats(path + ".stats.txt");
    std::uint64_t total = 0;
    for (const auto& [type, n] : b.store().counts()) {
        stats << type << "\t" << n << "\n";
        total += n;
    }
    stats << "objects\t" << total << "\nreferences\t" << b.store().references() << "\nunmapped builtin types\t"
          << b.unmappedBuiltins() << "\nunmapped type classes\t" << b.unmappedTypes() << "\nmodel ms\t" << ms(start, built)
          << "\nwrite ms\t" << ms(built, written) << "\n";
    // Keys of this release's declarations that the table writes as before.
    for (const std::string& k : b.keyDrifts()) stats << "key drift\t" << k << "\n";
    std::cerr << "bindgen: definition document: " << total << " objects, model " << ms(start, built) << " ms, written "
              << ms(built, written) << " ms\n";
}

}  // namespace bindgen
