/*
 * Runs Clang in memory over the source text the matcher supplies and returns the matches and
 * header members found, optionally writing a definition document from the same parse. readHeaders
 * keeps the result and the collected errors in local variables and hands references to them
 * through Action to Consumer, so both must outlive the tool run. Consumer fills the result once
 * the translation unit is parsed. After the run, readHeaders decides which failures become
 * exceptions and which errors are printed as notes.
 */
#include "Frontend.hpp"

#include <clang/AST/ASTConsumer.h>
#include <clang/Basic/Diagnostic.h>
#include <clang/Frontend/CompilerInstance.h>
#include <clang/Frontend/FrontendAction.h>
#include <clang/Tooling/Tooling.h>
#include <llvm/Support/raw_ostream.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "document/DefinitionModel.hpp"
#include "match/DerivedLists.hpp"

namespace bindgen {
namespace {

using namespace clang;

// Collects the front end's errors instead of printing them.
class QuietDiagnostics : public DiagnosticConsumer {
public:
    void HandleDiagnostic(DiagnosticsEngine::Level level, const Diagnostic& info) override {
        // The base class keeps the counts of errors and warnings. The list below stops at 50
        // entries; later errors are still counted but their text is dropped.
        DiagnosticConsumer::HandleDiagnostic(level, info);
        if (level >= DiagnosticsEngine::Error && errors.size() < 50) {
            llvm::SmallString<256> msg;
            info.FormatDiagnostic(msg);
            std::string where;
            if (info.hasSourceManager() && info.getLocation().isValid())
                where = info.getLocation().printToString(info.getSourceManager()) + ": ";
            errors.push_back(where + std::string(msg));
        }
    }
    std::vector<std::string> errors;
};

// What the rooms make of one reading of the headers. A failure is carried
// out of the front end as text, never thrown through it.
struct Reading {
    HeadersRead read;
    std::optional<std::string> matchFailure, documentFailure;
};

Reading readTranslationUnit(CompilerInstance& ci, ASTContext& ctx, const KeyMatcher& matcher,
                            const quilix::tables::ClassTable& classes, const KeepingKeys& keeping,
                            DefinitionDocument* document) {
    Reading r;
    try {
        // The matches must come first: the derived-list check and the search for header members
        // both work from them. If one of the three throws, the document is not attempted.
        r.read.matches = matcher.match(ci, ctx);
        checkDerivedLists(classes, r.read.matches);
        r.read.headerMembers = findHeaderMembers(classes, r.read.matches, keeping);
    } catch (const std::exception& e) {
        r.matchFailure = e.what();
        return r;
    }
    // The definition document is built from the same reading of the headers.
    if (document) try {
            document->write(ci, ctx, r.read.matches);
        } catch (const std::exception& e) {
            // An exception with empty text still has to leave a readable reason.
            r.documentFailure = *e.what() ? e.what() : "unknown failure";
        }
    return r;
}

class Consumer : public ASTConsumer {
public:
    Consumer(CompilerInstance& ci, const KeyMatcher& matcher, const quilix::tables::ClassTable& classes,
             const KeepingKeys& keeping, DefinitionDocument* document, Reading& out)
        : ci_(ci), matcher_(matcher), classes_(classes), keeping_(keeping), document_(document), out_(out) {}
    void HandleTranslationUnit(ASTContext& ctx) override {
        out_ = readTranslationUnit(ci_, ctx, matcher_, classes_, keeping_, document_);
    }

private:
    CompilerInstance& ci_;
    const KeyMatcher& matcher_;
    const quilix::tables::ClassTable& classes_;
    const KeepingKeys& keeping_;
    DefinitionDocument* document_;
    Reading& out_;
};

class Action : public ASTFrontendAction {
public:
    Action(const KeyMatcher& matcher, const quilix::tables::ClassTable& classes, const KeepingKeys& keeping,
           DefinitionDocument* document, Reading& out, QuietDiagnostics& diags)
        : matcher_(matcher), classes_(classes), keeping_(keeping), document_(document), out_(out), diags_(diags) {}
    std::unique_ptr<ASTConsumer> CreateASTConsumer(CompilerInstance& ci, llvm::StringRef) override {
        // false leaves ownership with readHeaders, whose local variable this is; an owning engine
        // would delete a stack object.
        ci.getDiagnostics().setClient(&diags_, false);
        return std::make_unique<Consumer>(ci, matcher_, classes_, keeping_, document_, out_);
    }
    bool BeginSourceFileAction(CompilerInstance& ci) override {
        // Registered before parsing starts, as includes processed earlier would not be reported.
        if (document_) ci.getPreprocessor().addPPCallbacks(document_->includeRecorder(ci.getSourceManager()));
        return true;
    }

private:
    const KeyMatcher& matcher_;
    const quilix::tables::ClassTable& classes_;
    const KeepingKeys& keeping_;
    DefinitionDocument* document_;
    Reading& out_;
    QuietDiagnostics& diags_;
};

}  // namespace

HeadersRead readHeaders(const KeyMatcher& matcher, const quilix::tables::ClassTable& classes,
                        const KeepingKeys& keeping, DefinitionDocument* document, const std::vector<std::string>& args) {
    // Written before the run, so the generated source is at hand even when the front end fails on
    // it.
    if (const char* dump = std::getenv("BINDGEN_DUMP_SOURCE")) {
        std::ofstream(dump) << matcher.source();
    }
    Reading reading;
    QuietDiagnostics diags;
    // Every error is collected; a type that does not resolve must not stop the rest.
    std::vector<std::string> frontendArgs = args;
    frontendArgs.push_back("-ferror-limit=0");
    const bool ran = tooling::runToolOnCodeWithArgs(std::make_unique<Action>(matcher, classes, keeping, document, reading, diags),
                                                    matcher.source(), frontendArgs, "bindgen-synthetic.cpp");
    if (reading.matchFailure) throw std::runtime_error(*reading.matchFailure);
    // ran is false as soon as the source has an error. Errors are tolerated while some keys
    // matched, and then printed as notes; with no match at all they become the exception's text.
    if (!ran && reading.read.matches.empty()) {
        std::string msg = "the front end failed:";
        for (const std::string& e : diags.errors) msg += "\n  " + e;
        throw std::runtime_error(msg);
    }
    for (const std::string& e : diags.errors) llvm::errs() << "bindgen: note: " << e << "\n";
    if (reading.documentFailure) throw std::runtime_error("definition document: " + *reading.documentFailure);
    // reading.read is a member, so without std::move the return would copy it.
    return std::move(reading.read);
}

}  // namespace bindgen
