/*
 * Maps the kind of a Clang builtin type to its C++ spelling with a switch. The results are string
 * literals, so callers have nothing to free, but they must test for null before using one as text.
 */
#pragma once

#include <clang/AST/Type.h>

namespace bindgen {

// A builtin type as the keys and the definition document write it; null for
// a builtin they have no word for.
inline const char* builtinName(const clang::BuiltinType* bt) {
    using clang::BuiltinType;
    switch (bt->getKind()) {
        case BuiltinType::Void: return "void";
        case BuiltinType::Bool: return "bool";
        // Plain char has one of two kinds, depending on whether the target makes it signed; both
        // give "char", which stays apart from signed char and unsigned char.
        case BuiltinType::Char_S:
        case BuiltinType::Char_U: return "char";
        case BuiltinType::SChar: return "signed char";
        case BuiltinType::UChar: return "unsigned char";
        case BuiltinType::Short: return "short";
        case BuiltinType::UShort: return "unsigned short";
        case BuiltinType::Int: return "int";
        case BuiltinType::UInt: return "unsigned int";
        case BuiltinType::Long: return "long";
        case BuiltinType::ULong: return "unsigned long";
        case BuiltinType::LongLong: return "long long";
        case BuiltinType::ULongLong: return "unsigned long long";
        case BuiltinType::Float: return "float";
        case BuiltinType::Double: return "double";
        case BuiltinType::LongDouble: return "long double";
        case BuiltinType::WChar_S:
        case BuiltinType::WChar_U: return "wchar_t";
        case BuiltinType::Char16: return "char16_t";
        case BuiltinType::Char32: return "char32_t";
        case BuiltinType::NullPtr: return "std::nullptr_t";
        // Reached by __int128 and half-precision floats, for example.
        default: return nullptr;
    }
}

}  // namespace bindgen
