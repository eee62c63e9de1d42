/*
 * Names fundamental types in two steps: a clang builtin kind becomes the word the keys use, and
 * such a word in turn selects a host numeric type. Both functions answer null for what they do not
 * cover, so a caller has to test the result before making a string of it. The second step compares
 * exact text, so a word changed in the switch must change in the table too.
 */
#pragma once

#include <clang/AST/Type.h>

#include <map>
#include <string_view>

namespace bindgen {

// A builtin type as the keys and the definition document write it; null for
// a builtin they have no word for.
inline const char* builtinName(const clang::BuiltinType* bt) {
    using clang::BuiltinType;
    switch (bt->getKind()) {
        case BuiltinType::Void: return "void";
        case BuiltinType::Bool: return "bool";
        // Plain char has one kind where the target makes it signed and another where it is
        // unsigned. Both give "char", so a key does not depend on the target; wchar_t is handled
        // the same way.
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
        default: return nullptr;
    }
}

// The host numeric type of a fundamental type as the keys write it; null
// for another type.
inline const char* hostNumericType(std::string_view keyName) {
    // The widths are fixed here and not asked of the target: "long" is int64 like "long long".
    // "long double" and "wchar_t" have no entry and so give null.
    static const std::map<std::string_view, const char*> kTypes = {
        {"bool", "logical"},         {"char", "int8"},           {"signed char", "int8"},
        {"unsigned char", "uint8"},  {"short", "int16"},         {"unsigned short", "uint16"},
        {"int", "int32"},            {"unsigned int", "uint32"}, {"long", "int64"},
        {"unsigned long", "uint64"}, {"long long", "int64"},     {"unsigned long long", "uint64"},
        {"float", "single"},         {"double", "double"},
    };
    auto it = kTypes.find(keyName);
    return it == kTypes.end() ? nullptr : it->second;
}

}  // namespace bindgen
