// The generator finds where each bound class holds matrix headers and makes
// classinfo.hpp assert that each such class has its layout: run over a small
// header of its own, in a scratch folder, whose classes hold headers in each
// way the search follows (private members, bases virtual or not, members of
// members, vectors, arrays, template instances, a header class as a base)
// and views or owners of headers elsewhere that are no headers of theirs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generator/command.hpp"

namespace {
namespace QX_UNIT {

const char* const kHeader = R"(#pragma once
#include <array>
#include <memory>
#include <vector>
#include <opencv2/core.hpp>
namespace fx {
struct Plain {
    int n;
    cv::Mat* p;
    const cv::UMat& r;
    cv::Ptr<cv::Mat> q;
    std::shared_ptr<cv::MatExpr> s;
    cv::_InputArray a;
    static cv::Mat shared;
};
class Hidden { cv::Mat_<float> f; };
struct Inner { cv::UMat u; };
struct Base { cv::Mat m; };
struct Outer : private Base { Inner in; std::vector<Inner> many; };
struct Arrays { std::vector<cv::Mat> v; std::array<cv::MatExpr, 2> a; const cv::UMat c[3]; };
struct Tree { std::vector<Tree> children; cv::Mat value; };
struct Left : virtual Base {};
struct Right : virtual Base {};
struct Diamond : Left, Right {};
struct Many { cv::Mat a, b, c, d, e, f, g; };
struct Sub : private cv::UMat {};
template <class T> struct Box { T value; };
}  // namespace fx
)";

// The classes of the table, in its order (identifiers 3, 6, ...), each with
// its derived list and the member paths its assertion names; none for a
// class that holds no headers of its own.
struct Case {
    const char* cls;
    const char* derived;
    const char* paths;
};
const Case kCases[] = {
    {"cv::Mat", "6", nullptr},
    {"cv::Mat_<float>", "-", nullptr},
    {"cv::UMat", "-", nullptr},
    {"cv::MatExpr", "-", nullptr},
    {"fx::Plain", "-", nullptr},
    {"fx::Hidden", "-", "f"},
    {"fx::Outer", "-", "m, in.u, many[].u"},
    {"fx::Arrays", "-", "v, a, c"},
    {"fx::Tree", "-", "value"},
    {"fx::Diamond", "-", "m"},
    {"fx::Many", "-", "a, b, c, d, e, f, ..."},
    {"fx::Sub", "-", "cv::UMat"},
    {"fx::Box<cv::UMat>", "-", "value"},
};

TEST(HeaderMembers, EachClassHoldingMatrixHeadersMustHaveItsLayout) {
    const command::Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    const std::filesystem::path& dir = scratch.dir;
    std::filesystem::create_directories(dir / "gen");
    std::ofstream(dir / "fixture.hpp") << kHeader;
    {
        std::ofstream keys(dir / "keys.txt"), table(dir / "classes.tsv");
        table << "# class\tid\tderived\tcontainer\tvirtual\n";
        int id = 3;
        for (const Case& c : kCases) {
            keys << "D/" << c.cls << "\n";
            table << c.cls << "\t" << id << "\t" << c.derived << "\t-\t-\n";
            id += 3;
        }
    }
    const auto [status, out] = command::bindgen({"--keys", (dir / "keys.txt").string(), "--classes",
                                                 (dir / "classes.tsv").string(), "--headers", "fixture.hpp", "--out",
                                                 (dir / "gen").string()},
                                                dir);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> expected, asserted;
    for (const Case& c : kCases)
        if (c.paths)
            expected.push_back("static_assert(kx::kLaysOutHeaders<" + std::string(c.cls) + ">, \"" + c.cls +
                               " holds matrix headers (" + c.paths + "): say where they lie in bindings/layouts.hpp\");");
    std::ifstream in(dir / "gen/classinfo.hpp");
    bool layouts = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("static_assert(", 0) == 0) asserted.push_back(line);
        if (line == "#include \"bindings/layouts.hpp\"") layouts = true;
    }
    EXPECT_TRUE(layouts);
    EXPECT_EQ(asserted, expected);
}

}  // namespace QX_UNIT
}  // namespace
