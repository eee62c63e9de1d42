// Where the generator says each header member path and each checked shared
// pointer lies (headerpaths.hpp, and classinfo.hpp's assertions that the
// layouts name those pointers in held): run over a fixture of its own
// (layouts_fixture.hpp) in a scratch folder, with every offset and size
// compared with what this compiler gives the same classes. The fixture
// reaches headers through bases (after a base of no headers, and a virtual
// one met twice), members of members, vectors, a vector of vectors,
// std::array and C arrays of arrays; and shared pointers to a class that
// holds headers, to one that keeps its input, to a base of a bound class
// that holds headers, to the class a keeping factory returns, through a
// member and through a base. A shared pointer in a vector, a plain pointer,
// and shared pointers to a class of neither kind, to an unbound class that
// holds headers and to a header are not flagged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generator/command.hpp"
#include "generator/layouts_fixture.hpp"

namespace {
namespace QX_UNIT {

std::uint64_t offsetIn(const void* object, const void* member) {
    return static_cast<std::uint64_t>(static_cast<const char*>(member) - static_cast<const char*>(object));
}

// A step of a path as the table writes it.
struct Step {
    std::string name;
    std::uint64_t offset;
    std::string container = "None", element;
    std::uint64_t size = 0, extent = 0;
};
std::string pathRow(int id, const std::string& cls, const std::string& path, const char* kind, const std::vector<Step>& steps) {
    std::ostringstream o;
    o << "    {" << id << ", \"" << cls << "\", \"" << path << "\", HeaderKind::" << kind << ", " << steps.size() << ", {{";
    for (std::size_t i = 0; i < steps.size(); ++i)
        o << (i ? ", " : "") << "{\"" << steps[i].name << "\", " << steps[i].offset << ", Container::" << steps[i].container
          << ", \"" << steps[i].element << "\", " << steps[i].size << ", " << steps[i].extent << "}";
    o << "}}},";
    return o.str();
}
std::string heldRow(int id, const std::string& cls, const std::string& path, std::uint64_t offset, const std::string& pointee) {
    return "    {" + std::to_string(id) + ", \"" + cls + "\", \"" + path + "\", " + std::to_string(offset) + ", \"" + pointee +
           "\"},";
}
std::string heldAssert(const std::string& cls, const std::string& pointee, const std::string& path) {
    return "static_assert(kx::HoldsThrough<" + cls + ", " + pointee + ">, \"" + cls + " holds a " + pointee +
           " through its shared pointer member " + path + ": say so in bindings/layouts.hpp (held)\");";
}

// The classes of the table (identifiers 3, 6, ...) and the keys that bind
// them; the keeper's add keeps its input, the factory's result keeps its.
const char* const kClasses[] = {"fy::Outer", "fy::Diamond", "fy::Holder", "fy::Keeper", "fy::Iface",
                                "fy::Impl",  "fy::Made",    "fy::Quiet",  "fy::Unbound"};
const char* const kAdd = "MF/fy::Keeper/add@[cv::Mat]ConstRef#[void]";
const char* const kCreate = "MF/static/fy::Made/create@[cv::Mat]ConstRef#[cv::Ptr<fy::Made>]";
int idOf(const std::string& cls) {
    for (std::size_t i = 0; i < std::size(kClasses); ++i)
        if (cls == kClasses[i]) return 3 * static_cast<int>(i + 1);
    return 0;
}

TEST(HeaderLayouts, PathsAndSharedPointersLieWhereTheCompilerPutsThem) {
    const command::Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    const std::filesystem::path& dir = scratch.dir;
    std::filesystem::create_directories(dir / "gen");
    std::filesystem::copy_file(std::filesystem::path(QX_SOURCE_DIR) / "tests/generator/layouts_fixture.hpp", dir / "fixture.hpp");
    {
        std::ofstream keys(dir / "keys.txt"), table(dir / "classes.tsv"), policies(dir / "policies.tsv");
        table << "# class\tid\tderived\tcontainer\tvirtual\n";
        for (const char* c : kClasses) {
            const std::string cls = c;
            if (cls == "fy::Keeper")
                keys << kAdd << "\n";
            else if (cls == "fy::Made")
                keys << kCreate << "\n";
            else if (cls != "fy::Unbound")
                keys << "D/" << cls << "\n";
            table << cls << "\t" << idOf(cls) << "\t" << (cls == "fy::Iface" ? std::to_string(idOf("fy::Impl")) : "-")
                  << "\t-\t-\n";
        }
        policies << "# selector\tsettings\twhy\n"
                 << kAdd << "\tkeeps=2\tthe matrix's header is kept\n"
                 << kCreate << "\tkeeps=1,keptBy=result\tthe matrix's header is kept by the result\n";
    }
    const std::vector<std::string> args = {"--keys",     (dir / "keys.txt").string(),     "--classes",
                                           (dir / "classes.tsv").string(), "--policies", (dir / "policies.tsv").string(),
                                           "--headers",  "fixture.hpp",                   "--out",
                                           (dir / "gen").string()};
    const auto [status, out] = command::bindgen(args, dir);
    ASSERT_EQ(status, 0) << out;

    // Where this compiler puts the same members.
    const fy::Outer o{};
    const fy::Diamond d{};
    const fy::Inner inner{};
    const fy::Parts parts{};
    const fy::Holder holder{};
    const fy::Impl impl{};
    const std::uint64_t u = offsetIn(&inner, &inner.u);
    const std::string vectorOfInner = "std::vector<fy::Inner, std::allocator<fy::Inner>>";
    const std::vector<std::string> paths = {
        pathRow(3, "fy::Outer", "m", "Mat", {{"m", offsetIn(&o, &o.m)}}),
        pathRow(3, "fy::Outer", "in.u", "UMat", {{"in", offsetIn(&o, &o.in)}, {"u", u}}),
        pathRow(3, "fy::Outer", "many[].u", "UMat",
                {{"many", offsetIn(&o, &o.many), "Vector", "fy::Inner", sizeof(fy::Inner)}, {"u", u}}),
        pathRow(3, "fy::Outer", "nested[].u", "UMat",
                {{"nested", offsetIn(&o, &o.nested), "Vector", vectorOfInner, sizeof(std::vector<fy::Inner>)},
                 {"", 0, "Vector", "fy::Inner", sizeof(fy::Inner)},
                 {"u", u}}),
        pathRow(3, "fy::Outer", "pair[].u", "UMat",
                {{"pair", offsetIn(&o, o.pair.data()), "Array", "fy::Inner", sizeof(fy::Inner), 2}, {"u", u}}),
        pathRow(3, "fy::Outer", "grid", "Mat",
                {{"grid", offsetIn(&o, &o.grid), "Array", "cv::Mat[3]", sizeof(o.grid[0]), 2},
                 {"", 0, "Array", "cv::Mat", sizeof(cv::Mat), 3}}),
        pathRow(3, "fy::Outer", "parts.in.u", "UMat",
                {{"parts", offsetIn(&o, &o.parts)}, {"in", offsetIn(&parts, &parts.in)}, {"u", u}}),
        pathRow(6, "fy::Diamond", "m", "Mat", {{"m", offsetIn(&d, &d.m)}}),
        pathRow(9, "fy::Holder", "held", "Mat", {{"held", offsetIn(&holder, &holder.held)}}),
        pathRow(18, "fy::Impl", "m", "Mat", {{"m", offsetIn(&impl, &impl.m)}}),
    };
    const std::vector<std::string> held = {
        heldRow(3, "fy::Outer", "holder", offsetIn(&o, &o.holder), "fy::Holder"),
        heldRow(3, "fy::Outer", "keeper", offsetIn(&o, &o.keeper), "fy::Keeper"),
        heldRow(3, "fy::Outer", "iface", offsetIn(&o, &o.iface), "fy::Iface"),
        heldRow(3, "fy::Outer", "made", offsetIn(&o, &o.made), "fy::Made"),
        heldRow(3, "fy::Outer", "parts.impl", offsetIn(&o, &o.parts.impl), "fy::Impl"),
        heldRow(6, "fy::Diamond", "right", offsetIn(&d, &d.right), "fy::Holder"),
    };
    const std::vector<std::string> asserts = {
        heldAssert("fy::Outer", "fy::Holder", "holder"), heldAssert("fy::Outer", "fy::Keeper", "keeper"),
        heldAssert("fy::Outer", "fy::Iface", "iface"),   heldAssert("fy::Outer", "fy::Made", "made"),
        heldAssert("fy::Outer", "fy::Impl", "parts.impl"), heldAssert("fy::Diamond", "fy::Holder", "right"),
    };

    // The rows of the two tables, and the assertions about shared pointers.
    std::vector<std::string> pathRows, heldRows, heldAsserts;
    {
        std::ifstream in(dir / "gen/headerpaths.hpp");
        std::vector<std::string>* rows = nullptr;
        for (std::string line; std::getline(in, line);) {
            if (line.find("kHeaderPaths = {{") != std::string::npos) rows = &pathRows;
            else if (line.find("kHeldMembers = {{") != std::string::npos) rows = &heldRows;
            else if (line == "}};") rows = nullptr;
            else if (rows) rows->push_back(line);
        }
    }
    {
        std::ifstream in(dir / "gen/classinfo.hpp");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("static_assert(kx::HoldsThrough<", 0) == 0) heldAsserts.push_back(line);
    }
    EXPECT_EQ(pathRows, paths);
    EXPECT_EQ(heldRows, held);
    EXPECT_EQ(heldAsserts, asserts);

    // A run that changes nothing leaves the table alone.
    const auto written = std::filesystem::last_write_time(dir / "gen/headerpaths.hpp");
    const auto again = command::bindgen(args, dir);
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(std::filesystem::last_write_time(dir / "gen/headerpaths.hpp"), written);
}

}  // namespace QX_UNIT
}  // namespace
