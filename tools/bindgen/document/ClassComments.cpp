/*
 * Turns the parsed documentation comment of a declaration into a brief text and the remaining
 * paragraphs, and writes both into an annotation. Running text is flattened to single spaces,
 * while verbatim blocks keep their lines and relative indentation. The result depends on the order
 * of the type tests over the comment's blocks, since several block kinds derive from the general
 * command block.
 */
#include "document/ClassComments.hpp"

#include <clang/AST/Comment.h>
#include <clang/AST/CommentCommandTraits.h>

#include <algorithm>
#include <vector>

namespace bindgen::annotation {

using namespace clang;

namespace {

// Appends to what out already holds, so a run of blanks shrinks to one space even across two
// calls, and blanks at the very start vanish. Other control characters are dropped. The cast keeps
// bytes from 0x80 up, which as a signed char would be negative and fail the test, so UTF-8 text
// survives.
void collapse(std::string& out, llvm::StringRef s) {
    for (char c : s) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
            out.push_back(c);
        }
    }
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// The lines of a verbatim block, less their common indentation and their
// trailing blanks, without empty lines at either end.
std::string verbatimText(const comments::VerbatimBlockComment* v) {
    std::vector<std::string> lines;
    std::size_t indent = std::string::npos;
    for (unsigned i = 0; i < v->getNumLines(); ++i) {
        std::string l = v->getText(i).str();
        for (char& c : l)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        while (!l.empty() && l.back() == ' ') l.pop_back();
        // The smallest indentation of the lines with text. Lines indented by 4 and 6 give 4, so
        // the first loses all its indentation and the second keeps 2.
        if (!l.empty()) indent = std::min(indent, l.find_first_not_of(' '));
        lines.push_back(std::move(l));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    std::string out;
    // An empty line is copied as it is, because substr with a start past the end of the string
    // throws.
    for (std::size_t i = first; i < lines.size(); ++i)
        out += (i > first ? "\n" : "") + (lines[i].empty() ? lines[i] : lines[i].substr(indent));
    return out;
}

}  // namespace

std::string ClassComments::inlineText(const comments::Comment* c) const {
    std::string out;
    for (auto it = c->child_begin(); it != c->child_end(); ++it) {
        const comments::Comment* k = *it;
        if (auto* t = dyn_cast<comments::TextComment>(k)) {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
            collapse(out, t->getText());
        } else if (auto* ic = dyn_cast<comments::InlineCommandComment>(k)) {
            // An anchor names a place in the documentation, not text of it.
            if (ic->getCommandName(ctx_.getCommentCommandTraits()) == "anchor") continue;
            // Of an inline command the arguments are kept and the name is dropped, so "\c foo"
            // leaves "foo".
            for (unsigned i = 0; i < ic->getNumArgs(); ++i) {
                if (!out.empty() && out.back() != ' ') out.push_back(' ');
                collapse(out, ic->getArgText(i));
            }
        }
    }
    return trimmed(out);
}

ClassComments::Text ClassComments::of(const Decl* d) const {
    Text out;
    // Only a comment of the declaration's own: the front end would lend
    // a class without one the comment of a base class.
    if (!ctx_.getRawCommentForAnyRedecl(d)) return out;
    const comments::FullComment* fc = ctx_.getCommentForDecl(d, nullptr);
    if (!fc) return out;
    const comments::CommandTraits& traits = ctx_.getCommentCommandTraits();
    std::vector<std::string> paragraphs;
    for (const comments::BlockContentComment* b : fc->getBlocks()) {
        std::string t;
        // Parameter and verbatim blocks are block commands too, so they have to be tested before
        // the general case below, which would take them for ordinary commands.
        if (isa<comments::ParamCommandComment>(b) || isa<comments::TParamCommandComment>(b)) continue;
        if (auto* p = dyn_cast<comments::ParagraphComment>(b)) {
            t = inlineText(p);
        } else if (auto* v = dyn_cast<comments::VerbatimBlockComment>(b)) {
            // A formula or a code block: its lines, as indented
            // relative to each other.
            t = verbatimText(v);
        } else if (auto* bc = dyn_cast<comments::BlockCommandComment>(b)) {
            const std::string name = bc->getCommandName(traits).str();
            t = bc->getParagraph() ? inlineText(bc->getParagraph()) : "";
            // The first brief with text wins wherever it stands; a later one joins the other
            // paragraphs.
            if ((name == "brief" || name == "short") && out.brief.empty()) {
                out.brief = t;
                continue;
            }
        }
        if (!t.empty()) paragraphs.push_back(t);
    }
    std::size_t first = 0;
    // Paragraphs A, B and C without a brief give brief A and rest "B", blank line, "C"; starting
    // at 1 keeps A from appearing twice.
    if (out.brief.empty() && !paragraphs.empty()) {
        out.brief = paragraphs[0];
        first = 1;
    }
    for (std::size_t i = first; i < paragraphs.size(); ++i) out.rest += (out.rest.empty() ? "" : "\n\n") + paragraphs[i];
    return out;
}

void ClassComments::describe(DocumentView::Id a, const std::string& head, const Decl* d) const {
    const Text t = of(d);
    doc_.text(a, "description", t.brief.empty() ? head : head + "\n" + t.brief);
    if (!t.rest.empty())
        doc_.text(a, "detailedDescription", "This content is from the external library documentation.\n\n" + t.rest);
}

}  // namespace bindgen::annotation
