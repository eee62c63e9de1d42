// The runtime's pixel-array helpers: size adaptation, host array to row-major
// buffer, and buffer to host array.
#include <numeric>
#include <vector>

#include "common/errors.hpp"
#include "wrappers/fixture.hpp"
#include "kx/Images.hpp"
#include "wrappers/samples.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using Dims = std::vector<std::size_t>;
using samples::columnMajorOf;
using samples::product;
using samples::rowMajor;

// ---- kxCppConvertDimsFromNUtoCPP -----------------------------------------------------

TEST(AdaptSizes, LeadingOnesOrSurplusOnesRemoved) {
    // `in` holds the host sizes, `n` the number of dimensions wanted and `out` the sizes expected
    // after adaptation.
    struct Case {
        Dims in;
        std::size_t n;
        Dims out;
    };
    // Too few sizes are filled up with ones in front: {5} for 3 gives {1, 1, 5}. Too many lose
    // ones from the left until n remain: {1, 2, 1, 3, 1} for 3 has two to lose, drops the ones at
    // positions 0 and 2 and keeps the last, giving {2, 3, 1}. An extent of 0 is not a one, so it
    // stays where it is.
    const std::vector<Case> cases = {
        {{480, 640}, 2, {480, 640}},       {{480, 640}, 3, {1, 480, 640}},     {{480, 640, 3}, 3, {480, 640, 3}},
        {{1, 640, 3}, 2, {640, 3}},        {{1, 640, 3}, 3, {1, 640, 3}},      {{480, 1, 3}, 2, {480, 3}},
        {{480, 1, 3}, 3, {480, 1, 3}},     {{1, 1, 3}, 2, {1, 3}},             {{1, 1, 3}, 3, {1, 1, 3}},
        {{480, 640, 1, 7}, 3, {480, 640, 7}}, {{0, 0}, 2, {0, 0}},            {{0, 0}, 3, {1, 0, 0}},
        {{1, 1, 1, 1}, 2, {1, 1}},         {{2, 1, 1, 3}, 2, {2, 3}},          {{1, 2, 1, 3, 1}, 3, {2, 3, 1}},
        {{}, 2, {1, 1}},                   {{5}, 3, {1, 1, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(kx::kxCppConvertDimsFromNUtoCPP<false>(c.in, c.n, kx::InputName()), c.out);
}

// The reason names the sizes and the rule; outside a passthrough the array
// is "an input", in one its position.
TEST(AdaptSizes, MoreSizesOtherThanOneAreRefused) {
    // Position -1 stands for a call outside a passthrough. The sizes in the message are those
    // given, ones included: {2, 2, 1, 2} is reported as 2x2x1x2 although its 1 could be dropped. A
    // 0 counts as other than 1, which is why {0, 1, 3} does not fit one dimension.
    const struct {
        Dims in;
        std::size_t n;
        int position;
        const char* message;
    } refused[] = {
        {{480, 640, 3}, 2, -1, "InvalidSize: an input has sizes 480x640x3, more than 2 of them other than 1"},
        {{2, 2, 1, 2}, 2, 0, "InvalidSize: input 0 has sizes 2x2x1x2, more than 2 of them other than 1"},
        {{0, 1, 3}, 1, 3, "InvalidSize: input 3 has sizes 0x1x3, more than 1 of them other than 1"},
        {{480, 640, 0}, 2, 1, "InvalidSize: input 1 has sizes 480x640x0, more than 2 of them other than 1"},
        {{2, 3, 4, 5}, 3, 2, "InvalidSize: input 2 has sizes 2x3x4x5, more than 3 of them other than 1"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(refusal([&] { kx::kxCppConvertDimsFromNUtoCPP<false>(r.in, r.n, kx::InputName(r.position)); }),
                  r.message);
}

// ---- KxCppArrayForArgument ------------------------------------------------------------

class PixelsIn : public WrapperTest {};

// The host stores columns one after another, so {1, 4, 2, 5, 3, 6} of sizes 2 x 3 is the matrix
// with rows 1 2 3 and 4 5 6, and the buffer has to list those rows.
TEST_F(PixelsIn, ColumnMajorBecomesRowMajor) {
    HArray a = HArray::numeric<int>({1, 4, 2, 5, 3, 6}, {2, 3});
    kx::KxCppArrayForArgument<int, int, false> in(wrap(a), 2);
    EXPECT_EQ(std::vector<int>(in.buffer.get(), in.buffer.get() + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(in.nuDims, (Dims{2, 3}));
    EXPECT_EQ(in.cppDims, (Dims{2, 3}));
    EXPECT_EQ(a.values<int>(), (std::vector<int>{1, 4, 2, 5, 3, 6}));  // unchanged

    // Channels of one pixel end up side by side, rows outermost.
    HArray rgb = samples::hostSamples<unsigned char>({2, 2, 3});
    // Row 0, column 1, channel 2 lies at host index 0 + 2 * (1 + 2 * 2) = 10 and has to reach
    // buffer index (0 * 2 + 1) * 3 + 2 = 5.
    kx::KxCppArrayForArgument<unsigned char, unsigned char, false> px(wrap(rgb), 3);
    EXPECT_EQ(px.cppDims, (Dims{2, 2, 3}));
    EXPECT_EQ(std::vector<unsigned char>(px.buffer.get(), px.buffer.get() + 12), rowMajor<unsigned char>(12));
}

template <typename T>
class PixelsInTyped : public WrapperTest {};
TYPED_TEST_SUITE(PixelsInTyped, samples::ElementTypes);

TYPED_TEST(PixelsInTyped, EveryElementKeepsItsIndexUnderEveryAdaptation) {
    using T = TypeParam;
    struct Case {
        Dims host;
        std::size_t n;
        Dims cpp;
    };
    // Dropping or adding ones leaves the row-major order of the elements alone, so one expected
    // sequence serves each case, whatever cppDims becomes.
    const std::vector<Case> cases = {{{3, 4}, 2, {3, 4}},          {{3, 4}, 3, {1, 3, 4}},   {{3, 4, 5}, 3, {3, 4, 5}},
                                     {{1, 4, 5}, 2, {4, 5}},       {{3, 1, 5}, 2, {3, 5}},   {{3, 4, 1, 2}, 3, {3, 4, 2}},
                                     {{0, 0}, 2, {0, 0}},          {{0, 0}, 3, {1, 0, 0}},   {{2, 0, 3}, 3, {2, 0, 3}}};
    for (const Case& c : cases) {
        HArray a = samples::hostSamples<T>(c.host);
        kx::KxCppArrayForArgument<T, T, false> in(wrap(a), c.n);
        EXPECT_EQ(in.cppDims, c.cpp);
        // The buffer is expected to be non-null for the empty cases too. The assertion ends the
        // test before a null pointer could be read.
        ASSERT_NE(in.buffer, nullptr);
        const std::size_t n = product(c.host);
        EXPECT_EQ(std::vector<T>(in.buffer.get(), in.buffer.get() + n), rowMajor<T>(n));
    }
}

// Two kinds of exception are told apart: a wrong element type is reported by the host, sizes that
// do not fit by the runtime. Both helpers return an empty string when nothing is thrown, so an
// accepted array fails the comparison.
TEST_F(PixelsIn, WrongElementTypesAndUnadaptableSizesAreRefused) {
    HArray d = HArray::numeric<double>({1, 2}, {1, 2});
    EXPECT_EQ(hostError([&] { kx::KxCppArrayForArgument<int, int, false>(wrap(d), 2); }),
              kWrongType);
    HArray u8 = HArray::numeric<unsigned char>({1, 2}, {1, 2});
    // Both types are one byte wide, so this shows that signedness counts and not just the element
    // size.
    EXPECT_EQ(hostError([&] { kx::KxCppArrayForArgument<signed char, signed char, false>(wrap(u8), 2); }),
              kWrongType);
    HArray s = HArray::structure({1, 1}, {"x"}, {&d});
    EXPECT_EQ(hostError([&] { kx::KxCppArrayForArgument<double, double, false>(wrap(s), 2); }),
              kWrongType);
    HArray rgb = samples::hostSamples<unsigned char>({4, 5, 3});
    EXPECT_EQ(refusal([&] { kx::KxCppArrayForArgument<unsigned char, unsigned char, false>(wrap(rgb), 2); }),
              "InvalidSize: an input has sizes 4x5x3, more than 2 of them other than 1");
}

// ---- kxCppCreateArray -----------------------------------------------------------------

class PixelsOut : public WrapperTest {};

TEST_F(PixelsOut, KnownPlacements) {
    const int abc[] = {10, 11, 12, 13, 14, 15};  // rows 10 11 12 and 13 14 15
    HArray a = unwrap(kx::kxCppCreateArray<int>(abc, {2, 3}));
    EXPECT_EQ(a.type(), 9);
    EXPECT_EQ(a.dims(), (Dims{2, 3}));
    EXPECT_EQ(a.values<int>(), (std::vector<int>{10, 13, 11, 14, 12, 15}));

    // With extents {2, 2, 1, 3} the row-major strides are 6, 3, 3 and 1. The host varies the first
    // index fastest, so last index 0 gives 0, 6, 3, 9, and last index 1 gives the same four plus
    // 1.
    std::vector<short> twelve(12);
    std::iota(twelve.begin(), twelve.end(), short{0});
    HArray b = unwrap(kx::kxCppCreateArray<short>(twelve.data(), {2, 2, 1, 3}));
    EXPECT_EQ(b.values<short>(), (std::vector<short>{0, 6, 3, 9, 1, 7, 4, 10, 2, 8, 5, 11}));

    // A trailing extent of 1 changes no element's place.
    HArray c3 = unwrap(kx::kxCppCreateArray<short>(twelve.data(), {2, 2, 3}));
    HArray c4 = unwrap(kx::kxCppCreateArray<short>(twelve.data(), {2, 2, 3, 1}));
    EXPECT_EQ(c3.values<short>(), c4.values<short>());

    // Values above 255 and above the signed 16-bit range would change if an element were narrowed
    // or read with a sign. In a 4 x 1 column both storage orders agree, so the values alone are
    // tested.
    const unsigned short wide[] = {300, 65535, 256, 1};
    EXPECT_EQ(unwrap(kx::kxCppCreateArray<unsigned short>(wide, {4, 1})).values<unsigned short>(),
              (std::vector<unsigned short>{300, 65535, 256, 1}));
}

template <typename T>
class PixelsOutTyped : public WrapperTest {};
TYPED_TEST_SUITE(PixelsOutTyped, samples::ElementTypes);

TYPED_TEST(PixelsOutTyped, RowMajorBuffersArriveAtTheirLogicalIndices) {
    using T = TypeParam;
    for (const Dims& dims : {Dims{5}, Dims{3, 4}, Dims{3, 4, 2}, Dims{2, 3, 4, 5}, Dims{2, 3, 2, 2, 3}, Dims{1, 7, 1}}) {
        const std::vector<T> buffer = rowMajor<T>(product(dims));
        HArray a = unwrap(kx::kxCppCreateArray<T>(buffer.data(), dims));
        EXPECT_EQ(a.type(), samples::Elem<T>::host);
        EXPECT_EQ(a.values<T>(), columnMajorOf(buffer, dims)) << dims.size();
    }
    // Null buffer: a 0-by-0 double array, whatever T.
    HArray none = unwrap(kx::kxCppCreateArray<T>(static_cast<const T*>(nullptr), {3, 4}));
    EXPECT_EQ(none.type(), 3);
    EXPECT_EQ(none.dims(), (Dims{0, 0}));
    // An extent of 0 anywhere: an empty array of that shape, nothing read.
    const T* unreadable = reinterpret_cast<const T*>(alignof(T));  // never dereferenced
    // The pointer is non-null, so these calls cannot be answered by the null-buffer case above,
    // whose result is a double array. Here the element type of T has to be kept.
    for (const Dims& dims : {Dims{0, 4, 3}, Dims{4, 0, 3}, Dims{4, 3, 0}, Dims{2, 3, 1, 0}, Dims{0, 0}}) {
        HArray e = unwrap(kx::kxCppCreateArray<T>(unreadable, dims));
        EXPECT_EQ(e.type(), samples::Elem<T>::host);
        EXPECT_EQ(e.numel(), 0u);
        EXPECT_EQ(e.dims()[0], dims[0]);
    }
}

TYPED_TEST(PixelsOutTyped, StridesPlaceChannelsAtTheirOwnIndex) {
    using T = TypeParam;
    // A 2 x 3 x 4 matrix of 2 channels, buffer ((i*3 + j)*4 + l)*2 + k; the
    // host array is [2, 3, 2, 4] with (i, j, k, l).
    const std::size_t h = 2, w = 3, c = 2, d = 4;
    // The strides passed below are 24, 8, 1 and 2. Index (0, 1, 1, 2) reads buffer element 8 + 1 +
    // 4 = 13 and lands at host index 0 + 2 * (1 + 3 * (1 + 2 * 2)) = 32.
    const std::vector<T> buffer = rowMajor<T>(h * w * c * d);
    HArray a = unwrap(kx::kxCppCreateArray<T>(buffer.data(), {h, w, c, d}, {w * d * c, d * c, 1, c}));
    ASSERT_EQ(a.dims(), (Dims{h, w, c, d}));
    const std::vector<T> v = a.values<T>();
    for (std::size_t i = 0; i < h; ++i)
        for (std::size_t j = 0; j < w; ++j)
            for (std::size_t k = 0; k < c; ++k)
                for (std::size_t l = 0; l < d; ++l)
                    EXPECT_EQ(v[i + h * (j + w * (k + c * l))], buffer[((i * w + j) * d + l) * c + k]);
    // Row-major strides give the plain placement.
    HArray b = unwrap(kx::kxCppCreateArray<T>(buffer.data(), {h, w, c, d}, {w * c * d, c * d, d, 1}));
    EXPECT_EQ(b.values<T>(), unwrap(kx::kxCppCreateArray<T>(buffer.data(), {h, w, c, d})).template values<T>());
    // Two extents with one stride: the call is refused instead of deriving the second stride.
    EXPECT_EQ(refusal([&] { kx::kxCppCreateArray<T>(buffer.data(), {h, w}, {1}); }),
              "InvalidArgument: a result of extents 2x3 needs one stride per extent, but the count of strides given is 1");
}

// The product is 2^80, which wraps to 0 in a 64-bit size and would look like an empty array. The
// buffer holds a single int, so the refusal has to come before elements are read.
TEST_F(PixelsOut, ExtentsBeyondMemoryAreRefused) {
    const int one = 1;
    EXPECT_EQ(refusal([&] { kx::kxCppCreateArray<int>(&one, {std::size_t{1} << 40, std::size_t{1} << 40}); }),
              "InvalidSize: a result of extents 1099511627776x1099511627776 holds more elements than the address range");
}

}  // namespace QX_UNIT
}  // namespace
