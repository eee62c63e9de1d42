// The key grammar of the tables library (tools/tables): the parts of a key
// of each family and shape, the keys it refuses, and every key of the table
// read back whole from its parts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/keytable.hpp"
#include "tables/KeyGrammar.hpp"

namespace {
namespace QX_UNIT {

namespace tables = quilix::tables;
using tables::Family;

// The parts as text: the parameters and the result as the key writes them.
struct Parts {
    Family family;
    bool isStatic;
    // For family F the scope is the namespace path, empty for a global function such as
    // "F/f#[int]". For the other families it is the class or type. The member stays empty for D
    // and A.
    std::string scope, member;
    std::vector<std::string> params;  // empty: no "@"
    std::string result;               // empty: no "#"
};

// Flattens each parsed element back to text so that the expected parts can be written as plain
// strings. The flag for parameters is not carried over, so the test compares it on its own. The
// result's text is read only when the key has one.
Parts partsOf(const tables::KeyParts& p) {
    Parts out{p.family, p.isStatic, p.scope, p.member, {}, p.hasResult ? p.result.text() : ""};
    for (const tables::Element& e : p.params) out.params.push_back(e.text());
    return out;
}

// The key the parts spell.
std::string spelled(const tables::KeyParts& p) {
    // Indexed by the numeric value of Family, so the order here must follow the order of the
    // enumerators: D, A, MF, DMG, DMS, V, F. A family added or moved there needs the same change
    // here, or keys are spelled with another family's prefix.
    static const char* const prefixes[] = {"D/", "A/", "MF/", "DM/?get/", "DM/?set/", "V/", "F/"};
    std::string key = prefixes[static_cast<int>(p.family)];
    // The marker goes right after the first slash, not at the end of the prefix. "MF/" becomes
    // "MF/static/", but "DM/?get/" becomes "DM/static/?get/".
    if (p.isStatic) key.insert(key.find('/') + 1, "static/");
    // A free function joins its namespace path and name with "::", and a name without a namespace
    // stands alone. The other families join with "/", and the slash is left out when there is no
    // member, as in "D/cv::Mat".
    if (p.family == Family::F) key += p.scope.empty() ? p.member : p.scope + "::" + p.member;
    else key += p.member.empty() ? p.scope : p.scope + "/" + p.member;
    // The "@" follows the flag and not the size of the list, so a parse whose flag and list
    // disagree spells a different key and fails the comparison.
    if (p.hasParams) key += "@";
    // The comma comes before every parameter but the first. Commas inside template arguments are
    // part of an element's own text and come back unchanged.
    for (std::size_t i = 0; i < p.params.size(); ++i) key += (i ? "," : "") + p.params[i].text();
    if (p.hasResult) key += "#" + p.result.text();
    return key;
}

// Each row is checked both ways: the parsed parts against the listed ones, then the key spelled
// from the parts against the key itself. A new row needs only the key and its parts.
TEST(KeyGrammar, PartsOfEachFamilyAndShape) {
    const struct {
        const char* key;
        Parts parts;
    } cases[] = {
        {"D/cv::Mat", {Family::D, false, "cv::Mat", "", {}, ""}},
        {"D/nuImage2D<int>", {Family::D, false, "nuImage2D<int>", "", {}, ""}},
        {"A/cv::Mat", {Family::A, false, "cv::Mat", "", {}, ""}},
        {"A/cv::Mat@[int],[int],[int]", {Family::A, false, "cv::Mat", "", {"[int]", "[int]", "[int]"}, ""}},
        {"A/imageFromMat<int>@[cv::Mat]Const", {Family::A, false, "imageFromMat<int>", "", {"[cv::Mat]Const"}, ""}},
        {"MF/cv::Mat/empty#[bool]", {Family::MF, false, "cv::Mat", "empty", {}, "[bool]"}},
        {"MF/cv::UMat/locateROI@[cv::Size_<int>]Ref,[cv::Point_<int>]Ref#[void]",
         {Family::MF, false, "cv::UMat", "locateROI", {"[cv::Size_<int>]Ref", "[cv::Point_<int>]Ref"}, "[void]"}},
        // A class and parameters whose template arguments hold commas.
        {"MF/cv::Matx<float, 1, 2>/dot@[cv::Matx<float, 1, 2>]ConstRef#[float]",
         {Family::MF, false, "cv::Matx<float, 1, 2>", "dot", {"[cv::Matx<float, 1, 2>]ConstRef"}, "[float]"}},
        {"MF/static/cv::KeyPoint/convert@[std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>]ConstRef,"
         "[std::__1::vector<cv::Point_<float>, std::__1::allocator<cv::Point_<float>>>]Ref,"
         "[std::__1::vector<int, std::__1::allocator<int>>]ConstRef#[void]",
         {Family::MF, true, "cv::KeyPoint", "convert",
          {"[std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>]ConstRef",
           "[std::__1::vector<cv::Point_<float>, std::__1::allocator<cv::Point_<float>>>]Ref",
           "[std::__1::vector<int, std::__1::allocator<int>>]ConstRef"},
          "[void]"}},
        {"MF/static/BasePtr<cv::AffineFeature>/getBasePtr@[cv::Ptr<cv::AffineFeature>]#[cv::AffineFeature]Ptr",
         {Family::MF, true, "BasePtr<cv::AffineFeature>", "getBasePtr", {"[cv::Ptr<cv::AffineFeature>]"},
          "[cv::AffineFeature]Ptr"}},
        {"DM/?get/cv::Mat/flags", {Family::DMG, false, "cv::Mat", "flags", {}, ""}},
        {"DM/?set/cv::Mat/flags", {Family::DMS, false, "cv::Mat", "flags", {}, ""}},
        {"DM/static/?get/cv::Stitcher/ORIG_RESOL", {Family::DMG, true, "cv::Stitcher", "ORIG_RESOL", {}, ""}},
        {"V/unsigned long/delete", {Family::V, false, "unsigned long", "delete", {}, ""}},
        {"V/cv::Point_<float>/append", {Family::V, false, "cv::Point_<float>", "append", {}, ""}},
        // A free function: its namespace path and its name.
        {"F/cv::HuMoments@[cv::Moments]ConstRef,[double]Arr7#[void]",
         {Family::F, false, "cv", "HuMoments", {"[cv::Moments]ConstRef", "[double]Arr7"}, "[void]"}},
        {"F/cv::fisheye::undistortPoints@[cv::_InputArray]ConstRef#[void]",
         {Family::F, false, "cv::fisheye", "undistortPoints", {"[cv::_InputArray]ConstRef"}, "[void]"}},
        {"F/ns::f<cv::a::B>#[int]", {Family::F, false, "ns", "f<cv::a::B>", {}, "[int]"}},
        {"F/f#[int]", {Family::F, false, "", "f", {}, "[int]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const tables::KeyParts p = tables::parseKey(c.key);
        const Parts got = partsOf(p);
        EXPECT_EQ(got.family, c.parts.family);
        EXPECT_EQ(got.isStatic, c.parts.isStatic);
        EXPECT_EQ(got.scope, c.parts.scope);
        // The cut between scope and member ignores "::" inside template brackets:
        // "F/ns::f<cv::a::B>#[int]" gives "ns" and "f<cv::a::B>", although the last "::" of the
        // key lies within the argument.
        EXPECT_EQ(got.member, c.parts.member);
        // The expected flag is taken from the key text itself, since the listed parts have no
        // field for it.
        EXPECT_EQ(p.hasParams, std::string(c.key).find('@') != std::string::npos);
        EXPECT_EQ(got.params, c.parts.params);
        // A result is never an empty text in the rows, so an empty string can stand for a key
        // without "#".
        EXPECT_EQ(p.hasResult, !c.parts.result.empty());
        EXPECT_EQ(got.result, c.parts.result);
        EXPECT_EQ(spelled(p), c.key);
    }
    // An element splits at its closing bracket: "[double]Arr7" has the type "double" and the word
    // "Arr7". The rows above compare whole element texts, so the split is checked here.
    const tables::Element e = tables::parseKey("F/cv::HuMoments@[cv::Moments]ConstRef,[double]Arr7#[void]").params[1];
    EXPECT_EQ(e.type, "double");
    EXPECT_EQ(e.word, "Arr7");
}

// Each key breaks one of the grammar's rules and must raise std::runtime_error rather than give
// partial parts. The key is printed on failure, because the loop gives no other sign of which one
// was accepted.
TEST(KeyGrammar, MalformedKeysRefused) {
    for (const char* key : {
             "", "cv::Mat", "X/cv::Mat", "d/cv::Mat", "DM/cv::Mat/rows", "DM/?put/cv::Mat/rows",
             // No class, or one whose brackets do not balance, or one with a bracket.
             "D/", "A/@[int]", "MF//empty#[bool]", "D/nuImage2D<int", "D/cv::Mat>", "D/cv::Mat>::T<", "D/cv::Mat[int]",
             // A signature, or more, where the family has none.
             "D/cv::Mat/x", "D/cv::Mat@[int]", "D/cv::Mat#[int]", "DM/?get/cv::Mat/rows@[int]",
             "DM/?set/cv::Mat/rows#[int]", "V/cv::Mat/append@[int]", "A/cv::Mat/x", "A/cv::Mat@[int]#[void]",
             // No member, or one with a '/'.
             "MF/cv::Mat", "MF/cv::Mat/", "MF/cv::Mat/@[int]#[int]", "DM/?get/cv::Mat", "DM/?get/cv::Mat/",
             "V/cv::Mat", "V/cv::Mat/a/b", "F/cv::", "F/@[int]#[int]", "F/cv::min[int]",
             // Elements that are not "[type]word".
             "A/cv::Mat@", "A/cv::Mat@[int],", "MF/cv::Mat/diag@int#[cv::Mat]", "MF/cv::Mat/diag@[int]#",
             "MF/cv::Mat/diag@[int]#[cv::Mat", "MF/cv::Mat/diag@[]#[int]", "MF/cv::Mat/diag@[int]x,y#[int]",
             "MF/cv::Mat/diag@[int]]#[int]", "MF/cv::Mat/diag@[[int]#[int]", "MF/cv::Mat/diag@[int]Const Ref#[int]",
             "MF/cv::Mat/diag@[int]#[int]#[int]"}) {
        EXPECT_THROW(tables::parseKey(key), std::runtime_error) << key;
    }
    // Elements parsed on their own, without a key around them. The type must be present and its
    // brackets balanced, nothing may precede the opening bracket, and the word after it may not
    // hold a hyphen.
    for (const char* element : {"", "int", "[int", "int]", "[]", "[int]]", "[[int]", "[int]Con-st", " [int]"})
        EXPECT_THROW(tables::parseElement(element), std::runtime_error) << element;
}

TEST(KeyGrammar, EveryTableKeyReadBackWholeFromItsParts) {
    const std::vector<std::string>& keys = keytable::keys();
    // Stops the test if the table was not read in full. With an empty list the loop below would
    // pass without checking anything.
    ASSERT_EQ(keys.size(), 5358u);
    for (const std::string& k : keys) {
        const tables::KeyParts p = tables::parseKey(k);
        // Any character that the parser drops or puts in the wrong part shows up here, so the
        // whole table is covered without listing the expected parts.
        EXPECT_EQ(spelled(p), k);
        // Methods and functions give a result; destructors and constructors
        // have no member.
        EXPECT_EQ(p.hasResult, p.family == Family::MF || p.family == Family::F) << k;
        // Both sides are compared as booleans, so the check works in two directions: D and A keys
        // must have no member, and keys of the other families must have one.
        EXPECT_EQ(p.member.empty(), p.family == Family::D || p.family == Family::A) << k;
    }
}

}  // namespace QX_UNIT
}  // namespace
