// The documentation texts of the class, data-member and enumeration
// annotations, from the comments the headers give the declarations.
#pragma once

#include <clang/AST/ASTContext.h>

#include <string>

#include "document/DocumentView.hpp"

namespace clang::comments {
class Comment;
}  // namespace clang::comments

namespace bindgen::annotation {

class ClassComments {
public:
    ClassComments(clang::ASTContext& ctx, DocumentView& doc) : ctx_(ctx), doc_(doc) {}

    // The brief text (the \brief paragraph, or the first one) and the other
    // paragraphs, blank lines between them; parameter descriptions belong to
    // the functions' arguments and are left out here.
    struct Text {
        std::string brief, rest;
    };
    Text of(const clang::Decl* d) const;

    // Writes an annotation's description (`head`, and the brief text on a
    // line of its own) and its detailed description (the other paragraphs).
    void describe(DocumentView::Id a, const std::string& head, const clang::Decl* d) const;

private:
    std::string inlineText(const clang::comments::Comment* c) const;

    clang::ASTContext& ctx_;
    DocumentView& doc_;
};

}  // namespace bindgen::annotation
