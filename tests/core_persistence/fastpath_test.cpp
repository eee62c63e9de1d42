// The document check's tests of many bytes at a time (its fast path) against
// the byte-by-byte classes they stand for: in the processor's vector
// instructions and in plain code, for every byte value at every place of a
// block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bindings/core/documentcheck_fast.hpp"

namespace {
namespace QX_UNIT {

using namespace bindings::core::detail;

// The classing a processor takes is a function of its features alone: the
// halves only where it has every feature their code is compiled for.
TEST(DocumentFastPath, TheHalvesAreChosenOnlyWithEveryFeatureTheirCodeUses) {
    using kx::processor::featuresOf;
    const kx::processor::Features avx2 = featuresOf(KX_TARGET_AVX2);
    const struct {
        const char* what;
        kx::processor::Features features;
        Classing expected;
    } cases[] = {
        {"none", 0, Classing::Sse2},
        {"all of the halves' features", avx2, Classing::Halves},
        {"all of them and more", ~kx::processor::Features{0}, Classing::Halves},
        {"AVX2 without BMI2", avx2 & ~featuresOf("bmi2"), Classing::Sse2},
        {"AVX2 without LZCNT", avx2 & ~featuresOf("lzcnt"), Classing::Sse2},
        {"AVX2 without BMI", avx2 & ~featuresOf("bmi"), Classing::Sse2},
        {"AVX2 without POPCNT", avx2 & ~featuresOf("popcnt"), Classing::Sse2},
        {"the bit instructions without AVX2", avx2 & ~featuresOf("avx2"), Classing::Sse2},
        {"AVX2 alone", featuresOf("avx2,avx"), Classing::Sse2},
    };
    for (const auto& c : cases) EXPECT_EQ(classingFor(c.features), c.expected) << c.what;
    EXPECT_EQ(processorClassing(), classingFor(kx::processor::features()));
}

// Blocks of 64 bytes (with 16 more after, as a scan may read): every byte
// value at every place, amid random bytes and amid the bytes the classes
// tell apart.
std::vector<std::array<char, 80>> blocks() {
    std::vector<std::array<char, 80>> all;
    std::mt19937 random(7);
    const char usual[] = " \t\n0123456789+-.,eE:#'\"![]{}<>&a_";
    for (int value = 0; value < 256; ++value)
        for (int at = 0; at < 64; at += 5) {
            std::array<char, 80> b{};
            for (std::size_t i = 0; i < b.size(); ++i)
                b[i] = (value + at) % 2 == 0 ? static_cast<char>(random()) : usual[random() % (sizeof usual - 1)];
            b[static_cast<std::size_t>(at)] = static_cast<char>(value);
            all.push_back(b);
        }
    return all;
}

// Each way of classing bytes the processor runs.
std::vector<Classing> classings() {
    std::vector<Classing> all{Classing::Portable, Classing::Sse2};
    if (processorClassing() == Classing::Halves) all.push_back(Classing::Halves);
    return all;
}

template <class Classes>
void expectClassesAgree() {
    for (const auto& b : blocks()) {
        std::uint64_t plain[Classes::kCount], vector[Classes::kCount];
        Classes::template classify<Portable16>(b.data(), plain);
        Classes::template classify<Fast16>(b.data(), vector);
        for (int k = 0; k < Classes::kCount; ++k) ASSERT_EQ(plain[k], vector[k]) << "class " << k;
    }
}

TEST(DocumentFastPath, ByteClassesAreTheSameInVectorAndPlainCode) {
    expectClassesAgree<XmlElementBytes>();
    expectClassesAgree<XmlBlockBytes>();
#if defined(QX_HALVES_BLOCKS)
    if (processorClassing() == Classing::Halves)
        for (const auto& b : blocks()) {
            std::uint64_t plain[XmlBlockBytes::kCount], halves[XmlBlockBytes::kCount];
            XmlBlockBytes::classify<Portable16>(b.data(), plain);
            halves::classifyCalled(b.data(), halves);
            for (int k = 0; k < XmlBlockBytes::kCount; ++k) ASSERT_EQ(plain[k], halves[k]) << "class " << k << " in halves";
        }
#endif
    expectClassesAgree<BlockLines::NumberLineBytes>();
    expectClassesAgree<BlockLines::UnitBytes>();
    if (processorClassing() == Classing::Halves)
        for (const auto& b : blocks()) {
            std::uint64_t plain[BlockLines::UnitBytes::kCount], halves[BlockLines::UnitBytes::kCount];
            BlockLines::UnitBytes::classify<Portable16>(b.data(), plain);
            BlockLines::classifyUnitBytesByHalves(b.data(), halves);
            for (int k = 0; k < BlockLines::UnitBytes::kCount; ++k) ASSERT_EQ(plain[k], halves[k]) << "unit class " << k;
            std::uint64_t plainNumbers[BlockLines::NumberLineBytes::kCount], halvesNumbers[BlockLines::NumberLineBytes::kCount];
            BlockLines::NumberLineBytes::classify<Portable16>(b.data(), plainNumbers);
            BlockLines::classifyNumberLineBytesByHalves(b.data(), halvesNumbers);
            for (int k = 0; k < BlockLines::NumberLineBytes::kCount; ++k)
                ASSERT_EQ(plainNumbers[k], halvesNumbers[k]) << "number line class " << k;
        }
}

// The nesting a block's tags leave, summed in vectors (in halves of 32,
// where the processor has the instructions), is the nesting byte by byte:
// random tags, from no child open to the limit, the limit from none to past
// the block's reach.
TEST(DocumentFastPath, BlockNestingIsTheNestingByteByByte) {
    std::mt19937_64 random(5);
    for (int trial = 0; trial < 200000; ++trial) {
        const std::uint64_t tags = random() & random() & (trial % 3 == 0 ? random() : ~std::uint64_t{0});
        const std::uint64_t opens = tags & random(), closes = tags & ~opens;
        const int room = static_cast<int>(random() % 70), open = static_cast<int>(random() % (room + 1));
        BlockNesting expected{true, 0};
        for (int k = 0, depth = open; k < 64; ++k) {
            depth += static_cast<int>(opens >> k & 1) - static_cast<int>(closes >> k & 1);
            expected.within = expected.within && depth >= 0 && depth <= room;
            expected.outside |= std::uint64_t{depth == 0} << k;
        }
#if defined(QX_HALVES_BLOCKS)
        if (processorClassing() == Classing::Halves) {
            const BlockNesting summed = halves::nesting(opens, closes, open, room);
            ASSERT_EQ(summed.within, expected.within) << trial << " in halves";
            ASSERT_EQ(summed.outside, expected.outside) << trial << " in halves";
        }
#endif
    }
}

// Each 16-byte test picks exactly the bytes its byte-by-byte rule accepts.
template <class Bytes, class B>
void expectBytesAsAccepted() {
    for (int value = 0; value < 256; ++value) {
        char block[16];
        std::memset(block, value, sizeof block);
        const bool all = B::bits(Bytes::template bytes<B>(B::load(block))) == 0xffffu;
        ASSERT_EQ(all, Bytes::accepts(static_cast<char>(value))) << "byte " << value;
    }
}

TEST(DocumentFastPath, LineScansAcceptTheBytesOfTheirRule) {
    expectBytesAsAccepted<NumberBytes, Portable16>();
    expectBytesAsAccepted<NumberBytes, Fast16>();
    expectBytesAsAccepted<PrintableBytes, Portable16>();
    expectBytesAsAccepted<PrintableBytes, Fast16>();
    // A line's length as the byte-by-byte walk finds it, for lines of every
    // length to 40 and every byte value at their end or inside them.
    const auto byByte = [](const char* p, std::size_t avail) -> std::size_t {
        for (std::size_t i = 0; i < avail; ++i) {
            if (p[i] == '\n') return i + 1;
            if (!NumberBytes::accepts(p[i])) return 0;
        }
        return 0;
    };
    for (std::size_t length = 1; length <= 40; ++length)
        for (int value = 0; value < 256; ++value)
            for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
                std::vector<char> line(length + 8, '7');
                line[length - 1] = '\n';
                line[at] = static_cast<char>(value);
                for (std::size_t avail : {length, length + 8}) {
                    const std::size_t expected = byByte(line.data(), avail);
                    ASSERT_EQ((acceptedLine<NumberBytes, Portable16>(line.data(), avail)), expected) << length << " " << value;
                    ASSERT_EQ((acceptedLine<NumberBytes, Fast16>(line.data(), avail)), expected) << length << " " << value;
                }
            }
}

TEST(DocumentFastPath, SpaceScansEndWhereTheByteByByteWalkEnds) {
    for (std::size_t spaces = 0; spaces < 40; ++spaces)
        for (const char end : {'\0', '\t', 'x', '#', '\n'}) {
            std::vector<char> buffer(spaces + 1 + 16, '\0');
            std::memset(buffer.data(), ' ', spaces);
            buffer[spaces] = end;
            char* p = buffer.data();
            ASSERT_EQ(spacesEnd16<Portable16>(p), DocumentReader::spacesEnd(p));
            ASSERT_EQ(spacesEnd16<Fast16>(p), DocumentReader::spacesEnd(p));
        }
}

// An XML element's children walked with its blocks of 64 read at once
// (where the processor has the instructions) end where the walk stop by stop
// ends, with the same lines told and the same bytes charged: random
// children of tags, text, blanks, "\r\n" and comments across the blocks'
// bounds, amid now and then a byte or tag the steps stop at.
TEST(DocumentFastPath, ElementBlocksEndWhereTheStepsEnd) {
    const std::vector<std::string> names = {"_", "internalNodes", "a-9_Z", "rects_with_a_rather_long_name-0123456789"};
    const std::vector<std::string> blanks = {"\n", "\r\n", " ", "    ", "\t", "<!-- tree 12 -->", "<!---->", "<!--->-->"};
    const std::vector<std::string> words = {"0 -1 46 -67130709", "3.5e-2", "x", ">", "/", "-", " ", "\n", "\r\n"};
    const std::vector<std::string> stops = {"<!-->", "<!- x -->", "<a b=\"1\">", "<1a>", "</>", "< a>", "&amp;", "\r",
                                            std::string(1, '\x01'), "<_", "<!-- a < b -->", "<!-- <a> -->",
                                            "<!-- a\nb -->", "<!-- &  -->", "<?x?>", "<a/>", std::string(1, '\0'),
                                            "</_>", std::string(300, 'y')};
    std::mt19937 random(11);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    unsigned stopOdds = 1;
    // Children one after another, each nested at most `depth` deep, now and
    // then with a stop among them.
    std::function<std::string(int, int)> children = [&](int depth, int count) {
        std::string out;
        for (int k = 0; k < count; ++k) {
            out += pick(blanks);
            if (random() % stopOdds == 0) out += pick(stops);
            const std::string name = pick(names);
            out += "<" + name + ">";
            if (depth > 0 && random() % 2 == 0)
                out += children(depth - 1, 1 + static_cast<int>(random() % 3));
            else
                for (int w = static_cast<int>(random() % 6); w > 0; --w) out += pick(words);
            out += "</" + name + ">" + pick(blanks);
        }
        return out;
    };
    int whole = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        stopOdds = 1 + random() % 400;
        const std::string text = children(static_cast<int>(random() % 5), 2 + static_cast<int>(random() % 12));
        const std::size_t longest = std::vector<std::size_t>{24, 60, 200, 4096}[random() % 4];
        const int room = static_cast<int>(random() % 6);
        XmlElementLines::Walk steps;
        ByteClasses<XmlElementBytes> bytes(text.data(), text.size(), &XmlElementBytes::classify<Portable16>);
        XmlElementLines::steps(steps, bytes, text.data(), text.size(), longest, room, text.size());
        XmlElementLines::throughClose(steps, text.data(), text.size(), longest);
        UnitBudget expected;
        expected.charge(steps.whole, std::max(steps.i, steps.whole));

        for (const Classing kind : classings()) {
            XmlElementLines lines{kind};
            UnitLines told;
            const std::size_t end = lines(text.data(), text.size(), longest, Kind::Map, room, told);
            ASSERT_EQ(end, steps.whole) << trial << " " << static_cast<int>(kind) << ": " << text;
            ASSERT_EQ(told.count, steps.told.count) << trial;
            ASSERT_EQ(told.widest, steps.told.widest) << trial;
            ASSERT_EQ(told.resume, steps.told.resume) << trial;
            ASSERT_EQ(lines.budget.read, expected.read) << trial;
            ASSERT_EQ(lines.budget.scanned, expected.scanned) << trial;
            whole += end > 256;
        }
    }
    EXPECT_GT(whole, 2000);  // many walks read several blocks whole
}

// A YAML block collection's elements read as units end where they end line
// by line, with the same lines told and the same bytes scanned, where an
// element's deeper lines are read a block at a time: random elements of
// deeper lines, blanks, brackets and long lines across the blocks' bounds,
// amid now and then a line the walk stops at.
TEST(DocumentFastPath, BlockUnitsEndWhereTheirLinesEnd) {
    const std::vector<std::string> words = {"depth: 3", "value: 2.", "{ var:9, quality:3.39e+02,", "le:3.3e-01 }",
                                            "- [ 1, 2 ]", "x", "-", "a b c d e f g h i j k l m n o p"};
    const std::string wide = "[ 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4 ]";  // past a block
    const std::vector<std::string> stops = {"# note", "\"q\"", "'q'", "!!str x", "\tx", std::string(1, '\x01'), "",
                                            std::string(90, 'y')};
    std::mt19937 random(13);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    DocumentReader reader;
    // Both ways over the text, the same.
    const auto expectSame = [&](const std::string& text, int indent, bool seq, std::size_t longest, const Nesting& nesting,
                                std::size_t spare, bool ends, int trial) {
        UnitBudget budget;
        std::size_t scannedByLines = 0, scannedByBlocks = 0;
        UnitLines byLines, byBlocks;
        const std::size_t wholeByLines = BlockLines{nesting, indent, seq, budget, Classing::Portable, false}.units(
            text.data(), text.size(), longest, ends, spare, scannedByLines, byLines);
        // Each way of classing the blocks the processor has.
        for (const Classing kind : classings()) {
            scannedByBlocks = 0;
            byBlocks = {};
            const std::size_t wholeByBlocks = BlockLines{nesting, indent, seq, budget, kind, true}.units(
                text.data(), text.size(), longest, ends, spare, scannedByBlocks, byBlocks);
            EXPECT_EQ(wholeByBlocks, wholeByLines) << trial << " " << static_cast<int>(kind) << ": " << text;
            EXPECT_EQ(scannedByBlocks, scannedByLines) << trial;
            EXPECT_EQ(byBlocks.count, byLines.count) << trial;
            EXPECT_EQ(byBlocks.widest, byLines.widest) << trial;
        }
        return wholeByLines;
    };
    // A line that ends the second block of the two read at once, then more.
    const Nesting deep(reader, 1000);
    std::string ending = "- a\n" + std::string(80, ' ') + std::string(43, 'x') + "\n";
    for (int l = 0; l < 40; ++l) ending += "  b: 1\n";
    EXPECT_EQ(expectSame(ending + "- c\n", 0, true, 4096, deep, 1 << 20, false, -1), ending.size());
    int read = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const int indent = static_cast<int>(random() % 2 == 0 ? random() % 4 : random() % 70);
        const bool seq = random() % 2 == 0;
        const unsigned stopOdds = 1 + random() % 1000;
        const std::size_t longest = std::vector<std::size_t>{24, 60, 120, 4096}[random() % 4];
        // Elements at the collection's indentation, each of a few lines
        // deeper or blank; the text goes on past the last whole line or not.
        std::string text;
        for (int e = 1 + static_cast<int>(random() % 8); e > 0; --e) {
            text += std::string(static_cast<std::size_t>(indent), ' ') + (seq ? "-" : "key:") + (random() % 3 ? "\n" : " x\n");
            for (int l = static_cast<int>(random() % 40); l > 0; --l) {
                const unsigned kind = random() % 40;
                if (kind == 0)
                    text += std::string(random() % (indent + 3), ' ') + "\n";  // blank, or empty
                else if (random() % stopOdds == 0)
                    text += std::string(static_cast<std::size_t>(indent) + 1 + random() % 4, ' ') + pick(stops) + "\n";
                else if (random() % stopOdds == 0)
                    text += std::string(random() % (indent + 1), ' ') + pick(words) + "\n";  // no deeper
                else
                    text += std::string(static_cast<std::size_t>(indent) + 1 + random() % 12, ' ') +
                            (longest > 100 && random() % 16 == 0 ? wide : pick(words)) + "\n";
            }
        }
        if (random() % 2 == 0) text += std::string(static_cast<std::size_t>(indent) + 2, ' ') + "tail";
        const Nesting nesting(reader, static_cast<int>(random() % 3 == 0 ? random() % 12 : 64));
        const std::size_t spare = std::vector<std::size_t>{0, 100, 2000, ~std::size_t{0} / 4}[random() % 4];
        const bool ends = random() % 2 == 0;
        read += expectSame(text, indent, seq, longest, nesting, spare, ends, trial) > 512;
        if (HasFailure()) return;
    }
    EXPECT_GT(read, 500);  // many walks read several blocks whole
}

}  // namespace QX_UNIT
}  // namespace
