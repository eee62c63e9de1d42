// Scalar and string arguments and results.
#include <cmath>
#include <cstring>
#include <limits>

#include <opencv2/core.hpp>
#include <sys/mman.h>

#include "common/errors.hpp"
#include "common/runtimetest.hpp"
#include "kx/Copy.hpp"
#include "kx/Scalars.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using kx::kxCppGetScalarValue;

class Scalars : public RuntimeTest {};

TEST_F(Scalars, IntegralArgumentsKeepTheLowBitsOfElementZero) {
    auto read = [](long long v) { return wrap(HArray::scalar<long long>(v)); };
    EXPECT_EQ(kxCppGetScalarValue<int>(read((1LL << 32) + 5)), 5);
    EXPECT_EQ(kxCppGetScalarValue<int>(read(-1)), -1);
    EXPECT_EQ(kxCppGetScalarValue<unsigned char>(read(300)), 44);
    EXPECT_EQ(kxCppGetScalarValue<char>(read(255)), -1);
    EXPECT_EQ(kxCppGetScalarValue<unsigned long>(read(-1)), 18446744073709551615UL);
    EXPECT_EQ(kxCppGetScalarValue<unsigned long long>(read(INT64_MIN)), 1ULL << 63);
    EXPECT_TRUE(kxCppGetScalarValue<bool>(read(2)));
    EXPECT_TRUE(kxCppGetScalarValue<bool>(read(-1)));
    EXPECT_FALSE(kxCppGetScalarValue<bool>(read(0)));
    EXPECT_EQ(kxCppGetScalarValue<cv::BorderTypes>(read(4)), cv::BORDER_REFLECT_101);
    // Only element 0 counts, whatever the shape.
    EXPECT_EQ(kxCppGetScalarValue<int>(wrap(HArray::numeric<long long>({7, 8, 9}, {3, 1}))), 7);
}

TEST_F(Scalars, FloatingArgumentsAndTheirRefusals) {
    EXPECT_EQ(kxCppGetScalarValue<float>(wrap(HArray::scalar<double>(0.1))), 0.1f);
    EXPECT_EQ(kxCppGetScalarValue<float>(wrap(HArray::scalar<double>(1e300))), std::numeric_limits<float>::infinity());
    EXPECT_EQ(kxCppGetScalarValue<double>(wrap(HArray::scalar<double>(-2.5))), -2.5);
    try {
        (void)kxCppGetScalarValue<double>(wrap(HArray::numeric<double>({}, {1, 0})));
        ADD_FAILURE();
    } catch (const quilix::Exception& e) {
        EXPECT_STREQ(e.what(), "Can't index into an empty array.");
    }
    try {
        (void)kxCppGetScalarValue<int>(wrap(HArray::scalar<double>(1)));
        ADD_FAILURE();
    } catch (const quilix::Exception& e) {
        EXPECT_STREQ(e.what(), kWrongType);
    }
}

TEST_F(Scalars, StringsAreTheBytesInHostOrder) {
    EXPECT_EQ(kxCppGetScalarValue<std::string>(wrap(HArray::numeric<std::int8_t>({}, {1, 0}))), "");
    EXPECT_EQ(kxCppGetScalarValue<std::string>(wrap(HArray::numeric<std::int8_t>({'a', 0, 'b'}, {1, 3}))),
              std::string("a\0b", 3));
    // A 2-by-2 array [a b; c d] reads column by column.
    EXPECT_EQ(kxCppGetScalarValue<std::string>(wrap(HArray::numeric<std::int8_t>({'a', 'c', 'b', 'd'}, {2, 2}))),
              "acbd");
    HArray row = unwrap(kx::kxCppCreateArray("hi"));
    EXPECT_EQ(row.dims(), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(row.string(), "hi");
    EXPECT_EQ(unwrap(kx::kxCppCreateArray("")).dims(), (std::vector<std::size_t>{1, 0}));
}

TEST_F(Scalars, ResultsLeaveAsInt64OrDouble) {
    EXPECT_EQ(unwrap(kx::toHostScalar<unsigned long>(1UL << 63)).scalarValue<long long>(), INT64_MIN);
    EXPECT_EQ(unwrap(kx::toHostScalar<unsigned int>(4294967295u)).scalarValue<long long>(), 4294967295LL);
    EXPECT_EQ(unwrap(kx::toHostScalar<int>(-5)).scalarValue<long long>(), -5);
    HArray b = unwrap(kx::toHostScalar<bool>(true));
    EXPECT_EQ(b.type(), 11);
    EXPECT_EQ(b.scalarValue<long long>(), 1);
    EXPECT_EQ(unwrap(kx::toHostScalar<float>(0.1f)).scalarValue<double>(), static_cast<double>(0.1f));
    EXPECT_EQ(unwrap(kx::toHostScalar<cv::BorderTypes>(cv::BORDER_WRAP)).scalarValue<long long>(), 3);
}

// ---- element copies ----

std::vector<double> fromHost(const std::vector<double>& colMajor, const std::vector<std::size_t>& dims) {
    std::size_t n = 1;
    for (auto d : dims) n *= d;
    std::vector<double> out(n, -1);
    kx::kxCppCopyArrayFromNU(colMajor.data(), out.data(), dims);
    return out;
}

TEST(Copy, ColumnMajorToRowMajorKeepsEveryIndex) {
    EXPECT_EQ(fromHost({1, 4, 2, 5, 3, 6}, {2, 3}), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(fromHost({0, 1, 2, 3, 4, 5, 6, 7}, {2, 2, 2}), (std::vector<double>{0, 4, 2, 6, 1, 5, 3, 7}));
    EXPECT_EQ(fromHost({1, 2, 3}, {1, 3}), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(fromHost({1, 2, 3}, {3, 1}), (std::vector<double>{1, 2, 3}));
    // (2, 2, 1, 2): (i0, i1, 0, i3) moves from i0 + 2 i1 + 4 i3 to 4 i0 + 2 i1 + i3.
    std::vector<double> src(8);
    for (int i = 0; i < 8; ++i) src[static_cast<std::size_t>(i)] = i;
    const auto dst = fromHost(src, {2, 2, 1, 2});
    for (int i0 = 0; i0 < 2; ++i0)
        for (int i1 = 0; i1 < 2; ++i1)
            for (int i3 = 0; i3 < 2; ++i3)
                EXPECT_EQ(dst[static_cast<std::size_t>(4 * i0 + 2 * i1 + i3)], i0 + 2 * i1 + 4 * i3);
    // A zero extent writes nothing.
    std::vector<double> untouched{9};
    kx::kxCppCopyArrayFromNU(src.data(), untouched.data(), {3, 0});
    kx::kxCppCopyArrayFromNU(src.data(), untouched.data(), {2, 2, 0, 2});
    EXPECT_EQ(untouched[0], 9);
}

TEST(Copy, CopyOutIsTheInverseForManyShapes) {
    const std::vector<std::vector<std::size_t>> shapes = {{7}, {1, 9}, {40, 33}, {3, 4, 5}, {2, 3, 1, 4}, {2, 1, 3, 2, 2}, {65, 1, 3}};
    for (const auto& dims : shapes) {
        std::size_t n = 1;
        for (auto d : dims) n *= d;
        std::vector<double> host(n), row(n), back(n);
        for (std::size_t i = 0; i < n; ++i) host[i] = static_cast<double>(i * 7 % 101);
        kx::kxCppCopyArrayFromNU(host.data(), row.data(), dims);
        kx::kxCppCopyArrayToNU(row.data(), back.data(), dims);
        EXPECT_EQ(back, host);
    }
}

// The tiled copy against the index mapping itself, element by element, for
// shapes that cover several tiles with partial tiles at the edges, short
// channel axes and axes of 1, in both directions and two element sizes.
template <typename T>
void expectTiledCopyKeepsEveryIndex(const std::vector<std::size_t>& dims) {
    std::size_t n = 1;
    for (auto d : dims) n *= d;
    std::vector<T> host(n), row(n), back(n);
    for (std::size_t i = 0; i < n; ++i) host[i] = static_cast<T>(i * 31 % 251);
    kx::kxCppCopyArrayFromNU(host.data(), row.data(), dims);
    std::vector<std::size_t> index(dims.size(), 0);
    for (std::size_t column = 0; column < n; ++column) {
        std::size_t r = 0;
        for (std::size_t j = 0; j < dims.size(); ++j) r = r * dims[j] + index[j];
        ASSERT_EQ(row[r], host[column]) << "shape of " << dims.size() << " axes, element " << column;
        for (std::size_t j = 0; j < dims.size() && ++index[j] == dims[j]; ++j) index[j] = 0;
    }
    kx::kxCppCopyArrayToNU(row.data(), back.data(), dims);
    EXPECT_EQ(back, host);
}

TEST(Copy, TiledCopyKeepsEveryIndex) {
    const std::vector<std::vector<std::size_t>> shapes = {
        {70, 45}, {3, 200}, {200, 3}, {33, 130, 3}, {130, 33, 4}, {17, 5, 3, 9}, {1, 77, 1, 2}, {9, 8, 7, 6, 5}, {300, 1, 70}};
    for (const auto& dims : shapes) {
        expectTiledCopyKeepsEveryIndex<unsigned char>(dims);
        expectTiledCopyKeepsEveryIndex<double>(dims);
    }
    // Images of bytes, copied 16 by 16 pixels: whole blocks, blocks with
    // rows or columns left over (the last block over the one before), fewer
    // than 16 of either, one to four channels (five are copied element by
    // element), bands of rows past 64, strips of 256 columns with a part
    // strip after them.
    const std::vector<std::vector<std::size_t>> images = {
        {16, 16}, {16, 16, 3}, {32, 48, 2}, {17, 33, 3}, {48, 31, 4}, {15, 40, 3}, {40, 15, 1}, {130, 70, 3},
        {100, 80, 1, 4}, {64, 64, 4}, {33, 47, 5}, {1, 16, 3}, {200, 17, 3}, {40, 300, 3}, {17, 529, 1},
        {19, 273, 4}, {16, 257, 2}};
    for (const auto& dims : images) {
        expectTiledCopyKeepsEveryIndex<unsigned char>(dims);
        expectTiledCopyKeepsEveryIndex<signed char>(dims);
    }
}

// A view's rows, farther apart than its pixels (a region of a larger
// image), copied to the host's planes element for element.
TEST(Copy, ImageRowsOfAViewCopyToPlanes) {
    for (const std::size_t channels : {std::size_t{1}, std::size_t{3}, std::size_t{4}}) {
        const std::size_t rows = 37, cols = 45, step = cols * channels + 29;
        std::vector<unsigned char> view(rows * step), host(rows * cols * channels);
        for (std::size_t i = 0; i < view.size(); ++i) view[i] = static_cast<unsigned char>(i * 13 % 251);
        kx::detail::copyToColumnMajor(view.data(), host.data(), {rows, cols, channels}, {step, channels, 1});
        for (std::size_t y = 0; y < rows; ++y)
            for (std::size_t x = 0; x < cols; ++x)
                for (std::size_t k = 0; k < channels; ++k)
                    ASSERT_EQ(host[y + rows * (x + cols * k)], view[y * step + x * channels + k]) << channels << " " << y << " " << x;
    }
}

// Destinations of a quarter megabyte and more in memory mapped just before
// the copy (none of its pages made yet), starting inside a page (aligned
// for their elements): every element arrives, in both directions and
// through the byte images' and the general copy, and the bytes of the
// mapping around the destination stay zero.
template <typename T>
void expectFreshDestinationsCopyWhole(const std::vector<std::size_t>& dims) {
    std::size_t n = 1;
    for (auto d : dims) n *= d;
    std::vector<T> host(n), row(n);
    for (std::size_t i = 0; i < n; ++i) host[i] = static_cast<T>(i * 31 % 251);
    kx::kxCppCopyArrayFromNU(host.data(), row.data(), dims);
    const std::size_t offset = 100 - 100 % alignof(T), bytes = n * sizeof(T), mapped = bytes + 2 * offset + 8192;
    for (const bool toRows : {true, false}) {
        void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(m, MAP_FAILED);
        auto* base = static_cast<unsigned char*>(m);
        T* d = reinterpret_cast<T*>(base + offset);
        if (toRows)
            kx::kxCppCopyArrayFromNU(host.data(), d, dims);
        else
            kx::kxCppCopyArrayToNU(row.data(), d, dims);
        EXPECT_EQ(std::memcmp(d, toRows ? row.data() : host.data(), bytes), 0) << (toRows ? "to rows" : "to planes");
        for (std::size_t k = 0; k < mapped; ++k)
            if (k < offset || k >= offset + bytes) ASSERT_EQ(base[k], 0) << "byte " << k << " outside the destination";
        munmap(m, mapped);
    }
}

TEST(Copy, FreshDestinationsCopyWhole) {
    expectFreshDestinationsCopyWhole<unsigned char>({600, 700, 3});
    expectFreshDestinationsCopyWhole<unsigned char>({1100, 1000});
    expectFreshDestinationsCopyWhole<double>({400, 410});
    expectFreshDestinationsCopyWhole<float>({300, 200, 3});
}

#if defined(__SSE2__)
// The three channels' pixels interleaved and split again by the byte
// shuffles agree with the byte-by-byte walk, for random bytes.
TEST(Copy, ThreeChannelShufflesAgreeWithTheBytes) {
    using kx::detail::ImageBlocks;
    if (!ImageBlocks::shufflesRunOn(kx::processor::features())) GTEST_SKIP() << "no byte shuffles on this processor";
    unsigned state = 5;
    for (int trial = 0; trial < 200; ++trial) {
        alignas(16) unsigned char bytes[48];
        for (auto& b : bytes) b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 23);
        __m128i plain[3], shuffled[3];
        ImageBlocks::deinterleavePlain(bytes, plain);
        ImageBlocks::deinterleaveShuffled(ImageBlocks::shuffles(), bytes, shuffled);
        unsigned char a[48], b[48];
        for (int k = 0; k < 3; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 16 * k), plain[k]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 16 * k), shuffled[k]);
        }
        ASSERT_EQ(std::memcmp(a, b, 48), 0);
        ImageBlocks::interleavePlain(plain, a);
        ImageBlocks::interleaveShuffled(ImageBlocks::shuffles(), plain, b);
        ASSERT_EQ(std::memcmp(a, bytes, 48), 0);
        ASSERT_EQ(std::memcmp(b, bytes, 48), 0);
    }
}
#endif

TEST_F(Scalars, ProductOfDimensions) {
    auto prod = [](std::vector<long long> v) {
        const std::size_t n = v.size();
        const quilix::data::TypedArray<long long> a(wrap(HArray::numeric<long long>(std::move(v), {1, n})));
        return kx::kxProdArray(a);
    };
    EXPECT_EQ(prod({}), 1);
    EXPECT_EQ(prod({2, 3, 4}), 24);
    EXPECT_EQ(prod({5, 0, 7}), 0);
}

}  // namespace QX_UNIT
}  // namespace
