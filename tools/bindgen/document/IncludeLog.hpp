// The files the preprocessor entered and the include directives it met, as
// the definition document lists them: recorded while the front end reads the
// headers, read when the model is built.
#pragma once

#include <clang/Basic/SourceManager.h>
#include <clang/Lex/PPCallbacks.h>

#include <map>
#include <string>
#include <vector>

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

}  // namespace bindgen
