/*
 * Turns a key element into the C++ type it declares: the written name is normalised first, then
 * wrapped in the const, reference, pointer or array form of its qualifier word.
 */
#include "match/TypeSpelling.hpp"

#include <regex>
#include <stdexcept>

namespace bindgen {
namespace {

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement is not scanned again.
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}

}  // namespace

std::string cxxTypeName(const std::string& written) {
    std::string s = replaceAll(written, "std::__1::", "std::");
    // The keys were formed where uint64 is "unsigned long long" and int64
    // "long long"; here both are the image library's own typedefs.
    static const std::regex u64("\\bunsigned long long\\b"), i64("\\blong long\\b");
    // The unsigned form must go first; the second pattern would otherwise leave "unsigned int64".
    s = std::regex_replace(s, u64, "uint64");
    s = std::regex_replace(s, i64, "int64");
    return s;
}

int arrayExtent(const Element& e) {
    static const std::regex arr("^(Const)?Arr([0-9]+)$");
    std::smatch m;
    if (std::regex_match(e.word, m, arr)) return std::stoi(m[2]);
    return -1;
}

std::string cxxDeclaredType(const Element& e) {
    const std::string t = cxxTypeName(e.type);
    const std::string& w = e.word;
    if (w.empty()) return t;
    if (w == "Const") return "const " + t;
    if (w == "Ref") return t + "&";
    if (w == "ConstRef") return "const " + t + "&";
    if (w == "Ptr") return t + "*";
    if (w == "ConstPtr") return "const " + t + "*";
    if (w == "PtrPtr") return t + "**";
    if (w == "ConstPtrPtr") return "const " + t + "**";
    // "ConstArr3" over "double" gives "const double[3]". A bare "Arr" has no digits, so
    // arrayExtent returns -1 and the tests below take it.
    if (const int n = arrayExtent(e); n >= 0) return (w.rfind("Const", 0) == 0 ? "const " : "") + t + "[" + std::to_string(n) + "]";
    if (w == "Arr") return t + "[]";
    if (w == "ConstArr") return "const " + t + "[]";
    throw std::runtime_error("unknown qualifier word " + w);
}

}  // namespace bindgen
