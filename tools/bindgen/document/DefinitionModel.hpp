// The definition document's declaration, type and constant model, built from
// the front end's reading of the headers in the same run that matches the
// keys, and written through the KV0 writer.
#pragma once

#include <clang/Basic/SourceManager.h>
#include <clang/Frontend/CompilerInstance.h>
#include <clang/Lex/PPCallbacks.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "match/KeyMatcher.hpp"

namespace bindgen {

// Every file the preprocessor entered and every include directive it met,
// in the order met.
struct IncludeLog {
    struct File {
        const clang::FileEntry* entry = nullptr;
        std::string path;         // as the front end opened it
        std::string writtenName;  // of the first directive in a recorded file
        std::string umbrellaName; // of the umbrella's directive, if any
        bool system = false;      // found in a system include folder
        bool included = false;    // reached by a directive of a recorded file
        bool angled = false;      // ... written with angle brackets
        bool topLevel = false;    // included by the umbrella header
        std::vector<std::string> directives;              // names written in this file
        std::vector<const clang::FileEntry*> includes;    // what they resolved to, each once
    };
    std::vector<File> files;                      // in the order first met
    std::map<const clang::FileEntry*, std::size_t> index;
    const clang::FileEntry* mainFile = nullptr;   // the synthetic source
    std::vector<const clang::FileEntry*> umbrella;  // main file and the headers it includes
    std::vector<const clang::FileEntry*> topLevel;  // the umbrella header's includes, in order

    File& at(const clang::FileEntry* fe);
    bool isUmbrella(const clang::FileEntry* fe) const;
};

class IncludeRecorder : public clang::PPCallbacks {
public:
    IncludeRecorder(clang::SourceManager& sm, IncludeLog& log) : sm_(sm), log_(log) {}
    void FileChanged(clang::SourceLocation loc, FileChangeReason reason, clang::SrcMgr::CharacteristicKind kind,
                     clang::FileID prev) override;
    void InclusionDirective(clang::SourceLocation hash, const clang::Token& tok, llvm::StringRef fileName,
                            bool angled, clang::CharSourceRange range, const clang::FileEntry* file,
                            llvm::StringRef searchPath, llvm::StringRef relativePath, const clang::Module* imported,
                            clang::SrcMgr::CharacteristicKind kind) override;

private:
    clang::SourceManager& sm_;
    IncludeLog& log_;
};

// The definition document of one reading of the headers, tied to the key
// table `tableKeys` (in its order) and written to `path`.
class DefinitionDocument {
public:
    DefinitionDocument(std::string path, std::vector<std::string> tableKeys)
        : path_(std::move(path)), tableKeys_(std::move(tableKeys)) {}

    // Records the files and include directives the document lists; attached
    // to the preprocessor before it reads the source.
    std::unique_ptr<clang::PPCallbacks> includeRecorder(clang::SourceManager& sm) {
        return std::make_unique<IncludeRecorder>(sm, log_);
    }

    // Builds the model of everything the front end met (within the boundary
    // of recordedDeclaration), marks what the matched keys call as in the
    // interface, and writes the document, leaving an unchanged file
    // untouched. Throws on any failure.
    void write(clang::CompilerInstance& ci, clang::ASTContext& ctx, const std::vector<Match>& matches) const;

private:
    std::string path_;
    std::vector<std::string> tableKeys_;
    IncludeLog log_;
};

}  // namespace bindgen
