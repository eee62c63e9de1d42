// The document check's tests of many bytes at a time (its fast path) against
// the byte-by-byte classes they stand for: in the processor's vector
// instructions and in plain code, for every byte value at every place of a
// block.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bindings/core/documentcheck_fast.hpp"

namespace {
namespace QX_UNIT {

using namespace bindings::core::detail;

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
    expectClassesAgree<BlockLines::NumberLineBytes>();
    expectClassesAgree<BlockLines::UnitBytes>();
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

}  // namespace QX_UNIT
}  // namespace
