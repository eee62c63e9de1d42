/*
 * Turns preprocessor callbacks into a record of the files read and how they include each other.
 * FileChanged and InclusionDirective both write through at(), which makes a file's entry on first
 * request, so either may be the first to meet a file. The main file and the headers it includes
 * are sifted out beforehand by the umbrella list.
 */
#include "document/IncludeLog.hpp"

#include <algorithm>

namespace bindgen {

using namespace clang;

// The reference holds until a later call adds a file, since the vector may then move its elements.
IncludeLog::File& IncludeLog::at(const FileEntry* fe) {
    auto it = index.find(fe);
    if (it != index.end()) return files[it->second];
    // The size is read before the vector grows, so it is the new entry's position: with three
    // files recorded, the fourth gets 3.
    index.emplace(fe, files.size());
    files.emplace_back();
    files.back().entry = fe;
    return files.back();
}

bool IncludeLog::isUmbrella(const FileEntry* fe) const {
    return std::find(umbrella.begin(), umbrella.end(), fe) != umbrella.end();
}

void IncludeRecorder::FileChanged(SourceLocation loc, FileChangeReason reason, SrcMgr::CharacteristicKind kind,
                                  FileID) {
    if (reason != EnterFile) return;
    const FileEntry* fe = sm_.getFileEntryForID(sm_.getFileID(loc));
    if (!fe) return;
    if (!log_.mainFile) {
        log_.mainFile = fe;
        log_.umbrella.push_back(fe);
        return;
    }
    if (log_.isUmbrella(fe)) return;
    IncludeLog::File& f = log_.at(fe);
    if (f.path.empty()) f.path = sm_.getFileEntryRefForID(sm_.getFileID(loc))->getName().str();
    f.system = SrcMgr::isSystem(kind);
}

void IncludeRecorder::InclusionDirective(SourceLocation hash, const Token&, llvm::StringRef fileName, bool angled,
                                         CharSourceRange, const FileEntry* file, llvm::StringRef,
                                         llvm::StringRef, const Module*, SrcMgr::CharacteristicKind) {
    if (!file) return;
    const FileEntry* from = sm_.getFileEntryForID(sm_.getFileID(sm_.getExpansionLoc(hash)));
    const FileEntry* to = file;
    if (from == log_.mainFile) {
        // The synthetic source includes the umbrella header, which is not recorded.
        if (!log_.isUmbrella(to)) log_.umbrella.push_back(to);
        return;
    }
    if (log_.isUmbrella(to)) return;
    IncludeLog::File& f = log_.at(to);
    if (f.path.empty()) f.path = file->getName().str();
    if (log_.isUmbrella(from)) {
        if (!f.topLevel) log_.topLevel.push_back(to);
        f.topLevel = true;
        if (f.umbrellaName.empty()) f.umbrellaName = fileName.str();
        return;
    }
    // Tested before the flag is set, so the first directive's spelling stays when later ones
    // differ.
    if (!f.included) f.writtenName = fileName.str();
    f.included = true;
    f.angled = f.angled || angled;
    // f is not used past this point, because at() may add an entry and move the others.
    IncludeLog::File& src = log_.at(from);
    src.directives.push_back(fileName.str());
    if (std::find(src.includes.begin(), src.includes.end(), to) == src.includes.end()) src.includes.push_back(to);
}

}  // namespace bindgen
