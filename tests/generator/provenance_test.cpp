// The rows a generated passthrough cites under its key: each is the row of
// its table that the cited line holds, naming its function and selector, and
// it selects the key (or, for the rows its class is refused through, a
// refused-through line of its bound list names the row and reaches the key),
// and the tests under each row are those its group cites (for the key's
// class, under a refused-through row), each a test its file declares; no
// getter is reached by a refused-through line; every reader of the readers'
// list checks the text unless its key has an override; and the selectors the
// policy, guard and override tables share.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tables/KeyTable.hpp"
#include "tables/ReaderList.hpp"
#include "tables/TabTable.hpp"

namespace {
namespace QX_UNIT {

using quilix::tables::Key;
using quilix::tables::readKeyTable;
using quilix::tables::Selector;

struct Cited {
    std::string what, file, selector;
    int line;
    std::string function;            // of a reader, guard, override or refused-through row
    std::vector<std::string> tests;  // "<file> Suite.Name ...", as cited under the row
};

struct Passthrough {
    std::string unit;  // pt_<group>.cpp
    std::vector<Cited> rows;
};

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Every passthrough of the generated units, by key.
std::map<std::string, Passthrough> generated() {
    static const std::regex cite(R"(^// (bound|reader|guard|override|policy|refused through): (\S+):(\d+) (.+)$)");
    static const std::regex test(R"(^//   test: (\S+ .+)$)");
    // "<function> (<selector>)" of a row whose function the passthrough calls.
    static const std::regex called(R"(^([^(]+) \((.+)\)$)");
    std::map<std::string, Passthrough> out;
    for (const auto& entry : std::filesystem::directory_iterator(QX_GEN_DIR)) {
        const std::string unit = entry.path().filename().string();
        if (unit.rfind("pt_", 0) != 0) continue;
        const std::vector<std::string> lines = linesOf(entry.path().string());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("void ", 0) != 0 || lines[i].find("(KX_PT_PARAMS) {") == std::string::npos) continue;
            std::size_t j = i;
            std::vector<Cited> rows;
            std::vector<std::string> tests;  // under the row above them
            std::smatch m;
            for (; j > 0; --j) {
                if (std::regex_match(lines[j - 1], m, test)) {
                    tests.insert(tests.begin(), m[1]);
                    continue;
                }
                if (!std::regex_match(lines[j - 1], m, cite)) break;
                Cited c{m[1], m[2], m[4], std::stoi(m[3]), "", std::move(tests)};
                tests.clear();
                if (c.what != "bound" && c.what != "policy") {
                    const std::string rest = c.selector;
                    EXPECT_TRUE(std::regex_match(rest, m, called)) << unit << ":" << j << ": " << lines[j - 1];
                    c.function = m[1], c.selector = m[2];
                } else {
                    EXPECT_TRUE(c.tests.empty()) << unit << ":" << j << ": tests under " << lines[j - 1];
                }
                rows.insert(rows.begin(), std::move(c));
            }
            EXPECT_TRUE(tests.empty()) << unit << ":" << j << ": tests under no row";
            EXPECT_TRUE(j > 0 && lines[j - 1].rfind("// ", 0) == 0) << unit << ":" << i + 1 << ": no key above";
            if (j == 0) continue;
            EXPECT_TRUE(out.emplace(lines[j - 1].substr(3), Passthrough{unit, rows}).second) << lines[j - 1];
        }
    }
    return out;
}

// A field of a table row, as the tables' reader trims it.
std::string fieldOf(const std::string& row, std::size_t n) {
    std::stringstream in(row);
    std::string f;
    for (std::size_t i = 0; i <= n; ++i)
        if (!std::getline(in, f, '\t')) return "";
    while (!f.empty() && (f.back() == ' ' || f.back() == '\r')) f.pop_back();
    return f.substr(std::min(f.find_first_not_of(' '), f.size()));
}
std::string firstField(const std::string& row) { return fieldOf(row, 0); }

// A refused-through line of a bound list: its table, its entries (the
// selectors or functions of rows of the table) and its reach (classes and
// key patterns).
struct RefusedThrough {
    std::string table;
    std::set<std::string> entries, reach;

    bool reaches(const Key& k) const {
        if (k.family == quilix::tables::Family::F) return false;
        for (const std::string& r : reach)
            if (r.find('/') == std::string::npos ? r == quilix::tables::parseKey(k).scope : Selector(r).selects(k)) return true;
        return false;
    }
};
std::vector<RefusedThrough> refusedThroughOf(const std::vector<std::string>& boundList) {
    static const std::regex line(R"(^# refused through: (\S+) ([^(]+) \((.+)\)$)");
    std::vector<RefusedThrough> out;
    std::smatch m;
    for (const std::string& l : boundList) {
        if (!std::regex_match(l, m, line)) continue;
        RefusedThrough r{m[1], {}, {}};
        std::stringstream entries(m[2].str()), classes(m[3].str());
        for (std::string e; entries >> e;) r.entries.insert(e);
        for (std::string c; std::getline(classes, c, ',');) r.reach.insert(c.substr(c.find_first_not_of(' ')));
        out.push_back(r);
    }
    return out;
}

// A test citation of a group: as the passthroughs cite it (the file under
// tests/), and the classes it is for (none: all).
struct Citation {
    std::string text;
    std::set<std::string> classes;
};

// The citations of the group of the row at `line` (from 1) of a guard or
// override table: the "# test: <file> Suite.Name ... [(<class>, ...)]" lines
// of the comment block above the group's first row.
std::vector<Citation> groupCitations(const std::vector<std::string>& table, int line) {
    const auto isComment = [](const std::string& l) { return l.rfind('#', 0) == 0; };
    std::size_t first = static_cast<std::size_t>(line - 1);
    while (first > 0 && !table[first - 1].empty() && !isComment(table[first - 1])) --first;
    std::size_t top = first;
    while (top > 0 && isComment(table[top - 1])) --top;
    static const std::regex citation(R"(^# test: ([^(]*[^ (])(?: \((.+)\))?$)");
    std::vector<Citation> out;
    std::smatch m;
    for (std::size_t i = top; i < first; ++i) {
        if (table[i].rfind("# test: ", 0) != 0) continue;
        EXPECT_TRUE(std::regex_match(table[i], m, citation)) << table[i];
        Citation c{"tests/" + m[1].str(), {}};
        std::stringstream classes(m[2].str());
        for (std::string cls; std::getline(classes, cls, ',');) c.classes.insert(cls.substr(cls.find_first_not_of(' ')));
        out.push_back(c);
    }
    return out;
}

// Whether `file` (under the repository) declares each test of a citation's
// "Suite.Name ..." as a TEST, TEST_F, TEST_P or TYPED_TEST.
bool declares(const std::string& citation) {
    static std::map<std::string, std::string> sources;
    std::stringstream words(citation);
    std::string file;
    words >> file;
    auto [source, fresh] = sources.try_emplace(file);
    if (fresh) {
        std::stringstream text;
        text << std::ifstream(std::string(QX_SOURCE_DIR) + "/" + file).rdbuf();
        source->second = text.str();
    }
    for (std::string name; words >> name;) {
        const auto dot = name.find('.');
        const std::regex declared("\\b(TEST|TEST_F|TEST_P|TYPED_TEST)\\(\\s*" + name.substr(0, dot) + "\\s*,\\s*" +
                                  name.substr(dot + 1) + "\\s*\\)");
        if (!std::regex_search(source->second, declared)) return false;
    }
    return true;
}

// Whether a key is a getter: a data member's read, or a method named for
// what it returns (get..., is..., empty).
bool isGetter(const Key& k) {
    static const std::regex getter(R"(^(DM/(static/)?\?get/.*|MF/(static/)?[^@#]*/(get[^@#/]*|is[A-Z][^@#/]*|empty)[@#].*)$)");
    return std::regex_match(k.text, getter);
}

// The text check a reader row's way of reading calls (bindings/README.md).
std::string readerCheck(const std::string& how) {
    static const std::map<std::string, std::string> checks = {
        {"storage-file", "requireParsableStorage"}, {"storage-memory", "requireParsableStorage"},
        {"storage-open", "requireParsableReopen"},  {"static-load", "requireParsableFile"},
        {"construct", "requireParsableFile"},       {"convert", "requireParsableFile"},
        {"load-file", "requireParsableFileOf"},     {"read-file", "requireParsableFileOf"}};
    auto it = checks.find(how);
    return it == checks.end() ? "" : "bindings::core::" + it->second;
}

bool isFundamentalArray(const Key& k) {
    static const std::regex fundamental(
        R"(^V/(bool|char|double|float|int|short|signed char|unsigned char|unsigned long|unsigned short|std::string)/[A-Za-z]+$)");
    return std::regex_match(k.text, fundamental);
}

// The unit of bindings/<module>/<topic>.bound.
std::string unitOf(const std::string& boundList) {
    const std::filesystem::path p(boundList);
    return "pt_" + p.parent_path().filename().string() + "_" + p.stem().string() + ".cpp";
}

TEST(Provenance, EveryKeyCitesTheRowsThatSelectItWhereTheyStand) {
    const std::vector<Key> keys = readKeyTable(QX_KEY_TABLE);
    const std::map<std::string, Passthrough> units = generated();
    ASSERT_EQ(units.size(), keys.size());
    std::map<std::string, std::vector<std::string>> tables;  // file -> lines
    const auto linesOfTable = [&](const std::string& file) -> const std::vector<std::string>& {
        auto [table, fresh] = tables.try_emplace(file);
        if (fresh) table->second = linesOf(std::string(QX_SOURCE_DIR) + "/" + file);
        return table->second;
    };
    const std::map<std::string, int> order = {{"bound", 0}, {"reader", 1},         {"guard", 2},
                                              {"override", 2}, {"policy", 3}, {"refused through", 4}};
    std::map<std::string, std::size_t> cites;  // by what
    for (const Key& k : keys) {
        auto it = units.find(k.text);
        ASSERT_NE(it, units.end()) << k.text;
        const Passthrough& pt = it->second;
        if (isFundamentalArray(k)) {
            EXPECT_TRUE(pt.rows.empty()) << k.text;
            EXPECT_EQ(pt.unit, "pt_fundamental.cpp");
            continue;
        }
        ASSERT_FALSE(pt.rows.empty()) << k.text;
        EXPECT_EQ(pt.rows[0].what, "bound") << k.text;
        EXPECT_EQ(unitOf(pt.rows[0].file), pt.unit) << k.text;
        for (std::size_t i = 0; i < pt.rows.size(); ++i) {
            const Cited& r = pt.rows[i];
            if (i) {
                EXPECT_LE(order.at(pt.rows[i - 1].what), order.at(r.what)) << k.text;
            }
            EXPECT_TRUE(i == 0 || r.what != "bound") << k.text;
            ++cites[r.what];
            // Paths are the repository's own, never the checkout's.
            ASSERT_FALSE(std::filesystem::path(r.file).is_absolute()) << r.file;
            const std::vector<std::string>& table = linesOfTable(r.file);
            ASSERT_GE(r.line, 1) << r.file;
            ASSERT_LE(static_cast<std::size_t>(r.line), table.size()) << r.file;
            const std::string& row = table[static_cast<std::size_t>(r.line - 1)];
            EXPECT_EQ(r.what == "bound" ? row : firstField(row), r.selector) << r.file << ":" << r.line;
            // A called row names its function as the row does; a reader, the
            // text check its way of reading calls.
            if (r.what == "reader") {
                EXPECT_EQ(r.function, readerCheck(fieldOf(row, 1))) << r.file << ":" << r.line;
            } else if (r.what != "bound" && r.what != "policy") {
                EXPECT_EQ(r.function, fieldOf(row, 1)) << r.file << ":" << r.line;
            }
            if (r.what == "refused through") {
                // A line of the key's bound list names the row and reaches the key.
                bool named = false;
                for (const RefusedThrough& line : refusedThroughOf(linesOfTable(pt.rows[0].file)))
                    named = named || (line.table == r.file && line.reaches(k) &&
                                      (line.entries.count(r.selector) || line.entries.count(fieldOf(row, 1))));
                EXPECT_TRUE(named) << r.file << ":" << r.line << " cited for " << k.text;
            } else {
                const bool selects = r.selector.rfind("key ", 0) == 0 ? r.selector.substr(4) == k.text
                                                                      : Selector(r.selector).selects(k);
                EXPECT_TRUE(selects) << r.selector << " cited for " << k.text;
            }
            if (r.what != "bound" && r.what != "policy") {
                // Under the row, its group's tests (those for the key's
                // class, through a refused-through line), each declared.
                std::vector<std::string> group;
                for (const Citation& t : groupCitations(table, r.line))
                    if (r.what != "refused through" || t.classes.empty() ||
                        t.classes.count(quilix::tables::parseKey(k).scope))
                        group.push_back(t.text);
                EXPECT_FALSE(group.empty()) << r.file << ":" << r.line << " cites no test for " << k.text;
                EXPECT_EQ(r.tests, group) << r.file << ":" << r.line << " cited for " << k.text;
                for (const std::string& t : r.tests) EXPECT_TRUE(declares(t)) << t;
            }
        }
    }
    // Each kind of row is cited somewhere.
    for (const auto& [what, rank] : order) EXPECT_GT(cites[what], 0u) << what;
    // The class line, a pattern row and the policy rows in the order they apply.
    const auto rowsOf = [&](const std::string& key) {
        std::vector<std::string> out;
        for (const Cited& r : units.at(key).rows) out.push_back(r.what + " " + r.file + " " + r.selector);
        return out;
    };
    // The tests cited under any row of a key, each once.
    const auto testsOf = [&](const std::string& key) {
        std::vector<std::string> out;
        for (const Cited& r : units.at(key).rows)
            for (const std::string& t : r.tests)
                if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
        return out;
    };
    EXPECT_EQ(rowsOf("MF/cv::Mat/resize@[unsigned long]#[void]"),
              (std::vector<std::string>{"bound bindings/core/mat.bound class cv::Mat",
                                        "guard bindings/core/mat.guards MF/cv::Mat/resize@*",
                                        "policy registry/policies.tsv MF/cv::Mat/resize@[unsigned long]#[void]"}));
    EXPECT_EQ(units.at("MF/cv::Mat/resize@[unsigned long]#[void]").rows.at(1).tests,
              std::vector<std::string>{"tests/core_mat/guards_test.cpp MatGuards.GrowingRowsThatHoldNoElement"});
    EXPECT_EQ(rowsOf("D/cv::Feature2D"),
              (std::vector<std::string>{"bound bindings/features2d/detectors.bound class cv::Feature2D",
                                        "policy registry/policies.tsv class cv::Feature2D",
                                        "policy registry/policies.tsv D/cv::Feature2D"}));
    // A reader's text check first, before its guards.
    EXPECT_EQ(rowsOf("MF/static/cv::CascadeClassifier/convert@[std::string]ConstRef,[std::string]ConstRef#[bool]"),
              (std::vector<std::string>{
                  "bound bindings/objdetect/cascade.bound class cv::CascadeClassifier",
                  "reader registry/readers.tsv MF/static/cv::CascadeClassifier/convert@[std::string]ConstRef,[std::string]ConstRef#[bool]",
                  "guard bindings/objdetect/cascade.guards MF/static/cv::CascadeClassifier/convert@[std::string]ConstRef,[std::string]ConstRef#[bool]"}));
    // A descriptor's setter that a refused-through line reaches: after its
    // policy it cites the detection's rows, the channel check among them.
    const std::vector<std::string> akaze = rowsOf("MF/cv::AKAZE/setDescriptorChannels@[int]#[void]");
    ASSERT_GT(akaze.size(), 2u);
    EXPECT_EQ(akaze[0], "bound bindings/features2d/descriptors.bound class cv::AKAZE");
    EXPECT_EQ(akaze[1], "policy registry/policies.tsv class cv::AKAZE");
    for (std::size_t i = 2; i < akaze.size(); ++i)
        EXPECT_EQ(akaze[i].rfind("refused through bindings/features2d/detectors.guards MF/cv::Feature2D/", 0), 0u) << akaze[i];
    const std::vector<std::string> akazeTests = testsOf("MF/cv::AKAZE/setDescriptorChannels@[int]#[void]");
    EXPECT_NE(std::find(akazeTests.begin(), akazeTests.end(),
                        "tests/features2d_detectors/guards_test.cpp DetectorGuards.AkazeRefusesChannelCountsWhoseBitsWrap"),
              akazeTests.end());
    // The machine's load cites its override and the algorithm's read, with
    // the tests that load or read a machine and no other learner's.
    const std::string load = "MF/static/cv::ml::SVM/load@[std::string]ConstRef#[cv::Ptr<cv::ml::SVM>]";
    EXPECT_EQ(rowsOf(load), (std::vector<std::string>{
                                "bound bindings/ml/svm.bound class cv::ml::SVM",
                                "override bindings/ml/svm.overrides MF/static/cv::ml::SVM/load@*",
                                "refused through bindings/core/persistence.guards MF/cv::Algorithm/read@[cv::FileNode]ConstRef#[void]"}));
    EXPECT_EQ(testsOf(load),
              (std::vector<std::string>{
                  "tests/core_persistence/documents_test.cpp Documents.EveryLoadOfADocumentRefusesNestingPastTheLimit",
                  "tests/ml_models/svm_test.cpp Svm.MachinesWhoseSavedCountsContradictEachOtherAreRefused",
                  "tests/ml_models/svm_test.cpp Svm.MachinesOfConsistentSavedCountsReadAsTheLibraryReadsThem",
                  "tests/ml_models/svm_test.cpp Svm.MachinesTrainAndDecideAsTheLibraryDoes",
                  "tests/ml_models/svm_test.cpp Svm.MachinesWhoseReadFailsAreLeftCleared",
                  "tests/ml_models/learners_test.cpp Learners.ModelsWhoseMatricesOverrunTheMatrixReadAreRefused"}));
    // The model base's training row, reached from each learner's setter,
    // cites that learner's tests only; the row's own key cites them all.
    const auto trainingTests = [&](const std::string& key) {
        for (const Cited& r : units.at(key).rows)
            if (r.selector == "MF/cv::ml::StatModel/train@*") return r.tests;
        return std::vector<std::string>{};
    };
    EXPECT_EQ(trainingTests("MF/cv::ml::SVM/setTermCriteria@[cv::TermCriteria]ConstRef#[void]"),
              std::vector<std::string>{"tests/ml_models/svm_test.cpp Svm.TrainingNeedsCriteriaItsSolverCanMeet"});
    EXPECT_EQ(trainingTests("MF/cv::ml::ANN_MLP/setLayerSizes@[cv::_InputArray]ConstRef#[void]"),
              std::vector<std::string>{"tests/ml_models/mixtures_test.cpp Mixtures.AnnealingNeedsThreeLayers"});
    EXPECT_EQ(trainingTests("MF/cv::ml::StatModel/train@[cv::Ptr<cv::ml::TrainData>]ConstRef,[int]#[bool]").size(), 7u);
}

// Every key a refused-through line of its bound list reaches carries the
// line's rows and their tests for its class, and no other key carries a
// refused-through row: no getter, destructor or host-side array key, which
// no refusal concerns. The model base is bound beside its header.
TEST(Provenance, RefusedThroughRowsReachTheKeysTheirLinesName) {
    std::map<std::string, std::vector<RefusedThrough>> lines;  // by bound list
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(QX_SOURCE_DIR) + "/bindings"))
        if (entry.path().extension() == ".bound")
            lines["bindings/" + entry.path().parent_path().filename().string() + "/" + entry.path().filename().string()] =
                refusedThroughOf(linesOf(entry.path().string()));
    const std::map<std::string, Passthrough> units = generated();
    std::size_t reached = 0, getters = 0;
    for (const Key& k : readKeyTable(QX_KEY_TABLE)) {
        const Passthrough& pt = units.at(k.text);
        if (pt.rows.empty()) continue;
        bool reaches = false;
        for (const RefusedThrough& line : lines[pt.rows[0].file]) reaches = reaches || line.reaches(k);
        const bool carries =
            std::any_of(pt.rows.begin(), pt.rows.end(), [](const Cited& r) { return r.what == "refused through"; });
        EXPECT_EQ(carries, reaches) << k.text;
        reached += reaches;
        if (isGetter(k)) {
            ++getters;
            EXPECT_FALSE(carries) << k.text;
        }
        if (k.family == quilix::tables::Family::D || k.family == quilix::tables::Family::V) {
            EXPECT_FALSE(carries) << k.text;
        }
    }
    EXPECT_GT(reached, 100u);
    EXPECT_GT(getters, 1000u);
    EXPECT_EQ(units.at("D/cv::ml::StatModel").unit, "pt_ml_statmodel.cpp");
    EXPECT_TRUE(std::filesystem::exists(std::string(QX_SOURCE_DIR) + "/bindings/ml/statmodel.hpp"));
}

// Every reader of the list whose text is checked calls its check: its
// passthrough cites the reader's row, or its override checks the text.
TEST(Provenance, EveryReaderWithATextCheckCitesItsRowOrItsOverride) {
    const std::vector<Key> keys = readKeyTable(QX_KEY_TABLE);
    const std::map<std::string, Passthrough> units = generated();
    const std::string list = "registry/readers.tsv";
    std::size_t checked = 0;
    for (const quilix::tables::ReaderRow& r : quilix::tables::readReaderList({std::string(QX_SOURCE_DIR) + "/" + list, list}))
        for (const Key& k : keys) {
            if (!r.selector.selects(k)) continue;
            const Passthrough& pt = units.at(k.text);
            const auto cites = [&](const std::string& what, const std::string& where) {
                return std::any_of(pt.rows.begin(), pt.rows.end(), [&](const Cited& c) {
                    return c.what == what && (where.empty() || c.file + ":" + std::to_string(c.line) == where);
                });
            };
            if (r.parse == quilix::tables::Parse::None) {
                EXPECT_FALSE(cites("reader", r.row.where())) << k.text;
                continue;
            }
            ++checked;
            EXPECT_NE(cites("reader", r.row.where()), cites("override", "")) << k.text;
        }
    EXPECT_GE(checked, 22u);
}

TEST(Selector, ClassPatternAndKey) {
    std::map<std::string, Key> byText;
    for (const Key& k : readKeyTable(QX_KEY_TABLE)) byText.emplace(k.text, k);
    const struct {
        const char* selector;
        const char* key;
        bool selects;
    } cases[] = {
        // A class: every family of its keys, static members included, and no
        // other class whose name it begins.
        {"class cv::Mat", "D/cv::Mat", true},
        {"class cv::Mat", "A/cv::Mat@[int],[int],[int]", true},
        {"class cv::Mat", "MF/cv::Mat/diag@[int]#[cv::Mat]", true},
        {"class cv::Mat", "MF/static/cv::Mat/zeros@[int],[int],[int]#[cv::MatExpr]", true},
        {"class cv::Mat", "DM/?get/cv::Mat/rows", true},
        {"class cv::Mat", "V/cv::Mat/append", true},
        {"class cv::Mat", "D/cv::MatExpr", false},
        {"class cv::Mat", "D/cv::Mat_<float>", false},
        {"class cv::ORB", "DM/static/?get/cv::ORB/kBytes", true},
        {"class cv::SimpleBlobDetector", "D/cv::SimpleBlobDetector::Params", false},
        {"class cv::SimpleBlobDetector::Params", "MF/cv::SimpleBlobDetector::Params/read@[cv::FileNode]ConstRef#[void]", true},
        // A free function has no class, whatever its namespace.
        {"class cv", "F/cv::min@[cv::Mat]ConstRef,[double]#[cv::MatExpr]", false},
        // A pattern: '*' for any run of characters, also none, anywhere.
        {"V/cv::Mat/*", "V/cv::Mat/append", true},
        {"V/cv::Mat/*", "V/cv::MatOp/delete", false},
        {"V/cv::Mat*", "V/cv::MatOp/delete", true},
        {"MF/cv::Mat/*@[int]#*", "MF/cv::Mat/diag@[int]#[cv::Mat]", true},
        {"*/cv::Mat/diag@*", "MF/cv::Mat/diag@[int]#[cv::Mat]", true},
        {"MF/cv::Mat/diag@[int]#[cv::Mat]*", "MF/cv::Mat/diag@[int]#[cv::Mat]", true},
        {"MF/cv::Mat/diag*]", "MF/cv::Mat/diag@[int]#[cv::Mat]", true},
        {"MF/cv::Mat/diag*[int]", "MF/cv::Mat/diag@[int]#[cv::Mat]", false},
        // A key: the whole text, nothing longer.
        {"D/cv::Mat", "D/cv::Mat", true},
        {"D/cv::Mat", "D/cv::Mat_<float>", false},
        {"MF/cv::Mat/diag@[int]", "MF/cv::Mat/diag@[int]#[cv::Mat]", false},
    };
    for (const auto& c : cases) {
        auto it = byText.find(c.key);
        ASSERT_NE(it, byText.end()) << c.key;
        EXPECT_EQ(Selector(c.selector).selects(it->second), c.selects) << c.selector << " / " << c.key;
    }
    EXPECT_EQ(Selector("class cv::Mat").kind(), Selector::Kind::Class);
    EXPECT_EQ(Selector("V/cv::Mat/*").kind(), Selector::Kind::Pattern);
    EXPECT_EQ(Selector("D/cv::Mat").kind(), Selector::Kind::Key);
}

}  // namespace QX_UNIT
}  // namespace
