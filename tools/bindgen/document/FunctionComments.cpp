/*
 * Turns the documentation comment that Clang attaches to a declaration into plain strings: a
 * brief, the remaining text and a description per parameter. The entry point walks the top-level
 * blocks of the parsed comment once, sorts each by its kind, and flattens paragraphs through a
 * recursive helper that rebuilds line breaks from source positions. Each paragraph's text is then
 * trimmed, and control characters are removed as the last step. A declaration without a comment
 * gives an empty result.
 */
#include "document/FunctionComments.hpp"

#include <clang/AST/ASTContext.h>
#include <clang/AST/Comment.h>
#include <clang/AST/CommentCommandTraits.h>
#include <clang/Lex/Preprocessor.h>

#include <vector>

namespace bindgen {

using namespace clang;

namespace {

// Lines trimmed, empty lines at the ends dropped.
std::string tidy(const std::string& s) {
    // Blank lines between text survive, so paragraph breaks are kept: "  a\n\n b \n\n" splits into
    // "a", "", "b", "", "" and comes back as "a\n\nb". Input of blanks alone gives an empty
    // string.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = s.find('\n', start);
        std::string l = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        const auto b = l.find_first_not_of(" \t"), e = l.find_last_not_of(" \t");
        l = b == std::string::npos ? std::string() : l.substr(b, e - b + 1);
        lines.push_back(l);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) out += (i > first ? "\n" : "") + lines[i];
    return out;
}

// The document's text: valid UTF-8 without control characters.
std::string clean(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The unsigned cast matters: where char is signed, the bytes of a multibyte character
        // would be negative, pass the test below 0x20 and be dropped.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\r') continue;
        if (c < 0x20 && c != '\n' && c != '\t') continue;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

}  // namespace

std::string FunctionComments::inlineText(const comments::Comment* c) const {
    std::string out;
    unsigned line = 0;
    const SourceManager& sm = ctx_.getSourceManager();
    for (auto it = c->child_begin(); it != c->child_end(); ++it) {
        const comments::Comment* k = *it;
        std::string piece;
        if (auto* t = dyn_cast<comments::TextComment>(k)) piece = t->getText().str();
        else if (auto* ic = dyn_cast<comments::InlineCommandComment>(k)) {
            for (unsigned a = 0; a < ic->getNumArgs(); ++a) piece += (a ? " " : "") + ic->getArgText(a).str();
        } else if (isa<comments::HTMLTagComment>(k)) {
            // Drops the tag alone; the text between an opening and a closing tag is a sibling node
            // and is still collected.
            continue;
        } else {
            piece = inlineText(k);
        }
        const unsigned l = k->getBeginLoc().isValid() ? sm.getExpansionLineNumber(k->getBeginLoc()) : line;
        if (!out.empty() && line && l != line) out += "\n";
        line = l;
        out += piece;
    }
    return out;
}

FunctionComments::Text FunctionComments::of(const Decl* d) const {
    Text out;
    const comments::FullComment* fc = ctx_.getCommentForDecl(d, &pp_);
    if (!fc) return out;
    const comments::CommandTraits& traits = ctx_.getCommentCommandTraits();
    std::vector<std::string> rest;
    const comments::ParagraphComment* firstPara = nullptr;
    bool haveBrief = false;
    for (auto it = fc->child_begin(); it != fc->child_end(); ++it) {
        const comments::Comment* c = *it;
        // Parameter commands derive from BlockCommandComment, so this test and the next must
        // precede the general one, or their text would land in the brief or the rest.
        if (auto* pc = dyn_cast<comments::ParamCommandComment>(c)) {
            if (pc->hasParamName() && pc->getParagraph())
                out.params.emplace(pc->getParamNameAsWritten().str(), tidy(inlineText(pc->getParagraph())));
            continue;
        }
        if (isa<comments::TParamCommandComment>(c)) continue;
        if (auto* bc = dyn_cast<comments::BlockCommandComment>(c)) {
            const llvm::StringRef name = bc->getCommandName(traits);
            const std::string text = bc->getParagraph() ? tidy(inlineText(bc->getParagraph())) : std::string();
            // The first brief wins, even when empty; a later one joins the rest like any other
            // command, whose name is not kept.
            if ((name == "brief" || name == "short") && !haveBrief) {
                out.brief = text;
                haveBrief = true;
            } else if (!text.empty()) {
                rest.push_back(text);
            }
            continue;
        }
        if (auto* para = dyn_cast<comments::ParagraphComment>(c)) {
            if (para->isWhitespace()) continue;
            // Held back because a brief command may still follow. For paragraphs A and B, the
            // brief is A and the rest B; if a brief command C comes after them, the brief is C and
            // the rest starts with A, then B.
            if (!firstPara && !haveBrief) {
                firstPara = para;
                continue;
            }
            const std::string text = tidy(inlineText(para));
            if (!text.empty()) rest.push_back(text);
            continue;
        }
        if (auto* vb = dyn_cast<comments::VerbatimBlockComment>(c)) {
            std::string text;
            for (unsigned i = 0; i < vb->getNumLines(); ++i) text += (i ? "\n" : "") + vb->getText(i).str();
            if (!tidy(text).empty()) rest.push_back(tidy(text));
            continue;
        }
        if (auto* vl = dyn_cast<comments::VerbatimLineComment>(c)) {
            if (!tidy(vl->getText().str()).empty()) rest.push_back(tidy(vl->getText().str()));
            continue;
        }
    }
    if (!haveBrief && firstPara) out.brief = tidy(inlineText(firstPara));
    else if (haveBrief && firstPara) rest.insert(rest.begin(), tidy(inlineText(firstPara)));
    for (const std::string& r : rest) out.rest += (out.rest.empty() ? "" : "\n\n") + r;
    out.brief = clean(out.brief);
    out.rest = clean(out.rest);
    for (auto& [k, v] : out.params) v = clean(v);
    return out;
}

}  // namespace bindgen
