// The definition document's declaration, type and constant model, built from
// the front end's reading of the headers in the same run that matches the
// keys, and written through the KV0 writer. The model itself lives in the
// document's rooms (ModelBuilder.hpp); this is what the generator drives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "match/KeyMatcher.hpp"

namespace clang {
class ASTContext;
class CompilerInstance;
class PPCallbacks;
class SourceManager;
}  // namespace clang

namespace bindgen {

struct IncludeLog;

// The definition document of one reading of the headers, tied to the key
// table `tableKeys` (in its order) and written to `path`.
class DefinitionDocument {
public:
    DefinitionDocument(std::string path, std::vector<std::string> tableKeys);
    ~DefinitionDocument();

    // Records the files and include directives the document lists; attached
    // to the preprocessor before it reads the source.
    std::unique_ptr<clang::PPCallbacks> includeRecorder(clang::SourceManager& sm);

    // Builds the model of everything the front end met (within the boundary
    // of recordedDeclaration), marks what the matched keys call as in the
    // interface, and writes the document, leaving an unchanged file
    // untouched. Throws on any failure.
    void write(clang::CompilerInstance& ci, clang::ASTContext& ctx, const std::vector<Match>& matches) const;

private:
    std::string path_;
    std::vector<std::string> tableKeys_;
    std::unique_ptr<IncludeLog> log_;
};

}  // namespace bindgen
