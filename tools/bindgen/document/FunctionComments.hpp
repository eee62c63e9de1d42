// The documentation texts of the function annotations, from the comments
// the headers give the declarations: line breaks kept, parameter
// descriptions by name.
#pragma once

#include <map>
#include <string>

namespace clang {
class ASTContext;
class Decl;
class Preprocessor;
namespace comments {
class Comment;
}  // namespace comments
}  // namespace clang

namespace bindgen {

class FunctionComments {
public:
    FunctionComments(clang::ASTContext& ctx, clang::Preprocessor& pp) : ctx_(ctx), pp_(pp) {}

    // The brief text (the \brief paragraph, or the first one), the other
    // paragraphs with blank lines between them, and each parameter's
    // description; valid UTF-8 without control characters.
    struct Text {
        std::string brief, rest;
        std::map<std::string, std::string> params;
    };
    Text of(const clang::Decl* d) const;

private:
    std::string inlineText(const clang::comments::Comment* c) const;

    clang::ASTContext& ctx_;
    clang::Preprocessor& pp_;
};

}  // namespace bindgen
