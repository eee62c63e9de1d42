// The wrapper classes at C++ level, against what OpenCV computes directly.
#include <malloc.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "wrappers/samples.hpp"
#include "wrappers/getType.hpp"
#include "wrappers/imageFromMat.hpp"
#include "wrappers/imageFromMat3D.hpp"
#include "wrappers/imageFromMat4D.hpp"
#include "wrappers/nuImage2D.hpp"
#include "wrappers/nuImage3D.hpp"

namespace {
namespace QX_UNIT {

using samples::Elem;
using samples::rowMajor;
using samples::sample;

// A matrix with gaps between its rows is turned down at once, since one memcmp from a.data covers
// the elements only when they lie back to back. A length of 0 never reaches memcmp, so null
// pointers do no harm there.
bool sameBytes(const cv::Mat& a, const void* b, std::size_t bytes) {
    return a.isContinuous() && a.total() * a.elemSize() == bytes && (bytes == 0 || std::memcmp(a.data, b, bytes) == 0);
}

// A matrix of T's depth with the given sizes and channels, filled with
// sample values in its row-major order.
template <typename T>
cv::Mat sampleMat(const std::vector<int>& sizes, int channels) {
    // total() counts pixels, not channel values, hence the factor below: sizes {6, 7} with 3
    // channels need 42 * 3 = 126 samples. A freshly allocated matrix has no gaps, so one memcpy
    // fills it.
    cv::Mat m(static_cast<int>(sizes.size()), sizes.data(), CV_MAKETYPE(Elem<T>::depth, channels));
    const std::vector<T> v = rowMajor<T>(m.total() * static_cast<std::size_t>(channels));
    if (!v.empty()) std::memcpy(m.data, v.data(), v.size() * sizeof(T));
    return m;
}

// What a failing call of f reports, or "" when it does not fail.
std::string cvError(const std::function<void()>& f) {
    // Exceptions other than cv::Exception pass through to the calling test. A wrong error code is
    // recorded as a failure, yet the text is still returned.
    try {
        f();
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, cv::Error::StsAssert);
        return e.what();
    }
    // Callers look for a fragment of the message, and a search in an empty string finds none, so a
    // call that wrongly succeeds is reported too.
    return "";
}

template <typename T>
class Wrappers : public ::testing::Test {};
TYPED_TEST_SUITE(Wrappers, samples::ElementTypes);

// ---- host-image classes ---------------------------------------------------------------

TYPED_TEST(Wrappers, HostImage2DCopiesTheRowMajorBufferIntoItsMatrix) {
    using T = TypeParam;
    const std::vector<T> pixels = rowMajor<T>(3 * 5);
    nuImage2D<T> image(pixels.data(), 3, 5);
    EXPECT_EQ(image.OCVMat.type(), CV_MAKETYPE(Elem<T>::depth, 1));
    EXPECT_EQ(image.OCVMat.rows, 3);
    EXPECT_EQ(image.OCVMat.cols, 5);
    EXPECT_TRUE(sameBytes(image.OCVMat, pixels.data(), pixels.size() * sizeof(T)));

    // getVal: an independent deep copy.
    cv::Mat value = image.getVal();
    // Different addresses show separate storage; the later write to (1, 2) must then leave the old
    // pixel at offset 1 * 5 + 2 = 7. For unsigned char that is sample(7) = 16 against the written
    // sample(999) = 240, so the two can be told apart.
    EXPECT_NE(value.data, image.OCVMat.data);
    EXPECT_TRUE(sameBytes(value, pixels.data(), pixels.size() * sizeof(T)));
    image.OCVMat.template at<T>(1, 2) = sample<T>(999);
    EXPECT_EQ(value.at<T>(1, 2), pixels[1 * 5 + 2]);

    // Copies share the pixels.
    nuImage2D<T> copy(image);
    EXPECT_EQ(copy.OCVMat.data, image.OCVMat.data);
    image.OCVMat.template at<T>(0, 0) = sample<T>(1000);
    EXPECT_EQ(copy.OCVMat.template at<T>(0, 0), sample<T>(1000));
}

TYPED_TEST(Wrappers, HostImage3DInterleavesChannelsAndBoundsTheirCount) {
    using T = TypeParam;
    for (int channels : {1, 3, 4, 512}) {
        const std::vector<T> pixels = rowMajor<T>(2 * 3 * static_cast<std::size_t>(channels));
        nuImage3D<T> image(pixels.data(), 2, 3, channels);
        EXPECT_EQ(image.OCVMat.type(), CV_MAKETYPE(Elem<T>::depth, channels));
        EXPECT_EQ(image.OCVMat.size(), cv::Size(3, 2));
        EXPECT_TRUE(sameBytes(image.OCVMat, pixels.data(), pixels.size() * sizeof(T)));
        EXPECT_TRUE(sameBytes(image.getVal(), pixels.data(), pixels.size() * sizeof(T)));
    }
    const T one[1] = {};
    // 513 must not reach a type code: (513 - 1) << 3 is 4096, which lies outside the channel bits
    // and would read back as a single channel.
    for (int channels : {0, 513, -1})
        EXPECT_NE(cvError([&] { nuImage3D<T>(one, 1, 1, channels); }).find("channels >= 1"), std::string::npos);
    EXPECT_THROW(nuImage2D<T>(one, -1, 1), cv::Exception);
    EXPECT_THROW(nuImage3D<T>(one, 1, -1, 1), cv::Exception);
    // No pixels: an empty matrix, nothing read.
    for (auto [h, w] : {std::pair{0, 5}, std::pair{4, 0}, std::pair{0, 0}}) {
        // The null pointer makes the point: with either size 0 the constructor has nothing to copy
        // and must not touch its source.
        nuImage2D<T> empty(nullptr, h, w);
        EXPECT_TRUE(empty.OCVMat.empty());
        EXPECT_TRUE(empty.getVal().empty());
    }
}

TEST(HostImage, KnownLayouts) {
    const short six[] = {1, 2, 3, 4, 5, 6};
    nuImage2D<short> image(six, 2, 3);
    EXPECT_EQ(cv::countNonZero(image.OCVMat != (cv::Mat_<short>(2, 3) << 1, 2, 3, 4, 5, 6)), 0);
    const unsigned char rgb[] = {1, 2, 3};
    // A type code is depth + (channels - 1) * 8: here 0 + 2 * 8 = 16, then 6 + 3 * 8 = 30 for four
    // doubles and 4 + 511 * 8 = 4092 for 512 ints.
    EXPECT_EQ(nuImage3D<unsigned char>(rgb, 1, 1, 3).OCVMat.type(), 16);
    EXPECT_EQ(nuImage3D<unsigned char>(rgb, 1, 1, 1).OCVMat.type(), 0);
    const double four[] = {1, 2, 3, 4};
    EXPECT_EQ(nuImage3D<double>(four, 1, 1, 4).OCVMat.type(), 30);
    std::vector<int> many(512);
    EXPECT_EQ(nuImage3D<int>(many.data(), 1, 1, 512).OCVMat.type(), 4092);
}

// ---- matrix-to-host image classes -----------------------------------------------------

TYPED_TEST(Wrappers, MatrixToHostCopiesContinuousAndNonContinuousMatrices) {
    using T = TypeParam;
    for (int channels : {1, 3}) {
        const cv::Mat m = sampleMat<T>({6, 7}, channels);
        imageFromMat<T> image(m);
        EXPECT_EQ(image.dims, 2);
        EXPECT_EQ(image.height, 6);
        EXPECT_EQ(image.width, 7);
        EXPECT_EQ(image.channels, channels);
        EXPECT_EQ(image.getPtr(), image.Ptr);
        EXPECT_TRUE(sameBytes(m, image.Ptr, m.total() * m.elemSize()));

        // A region of interest: rows apart in memory, copied row by row.
        const cv::Mat roi = m(cv::Range(1, 5), cv::Range(2, 6));
        // Rows 1 to 4 and columns 2 to 5 give 4 x 4 pixels whose rows start 7 pixels apart. A
        // continuous view would leave that case untested, so the test stops. clone() packs the
        // view, which gives sameBytes the gapless matrix it needs.
        ASSERT_FALSE(roi.isContinuous());
        imageFromMat<T> part(roi);
        EXPECT_EQ(part.height, 4);
        EXPECT_EQ(part.width, 4);
        EXPECT_TRUE(sameBytes(roi.clone(), part.Ptr, roi.total() * roi.elemSize()));
        // A single column (step 7 elements apart).
        const cv::Mat column = m.col(3);
        imageFromMat<T> col(column);
        EXPECT_TRUE(sameBytes(column.clone(), col.Ptr, column.total() * column.elemSize()));
    }
}

TYPED_TEST(Wrappers, MatrixToHost3DAnd4DCopyEveryElementInLogicalOrder) {
    using T = TypeParam;
    for (int channels : {1, 2, 3}) {
        const cv::Mat m3 = sampleMat<T>({2, 3, 4}, channels);
        imageFromMat3D<T> a(m3);
        EXPECT_EQ(std::vector<int>({a.height, a.width, a.channels, a.dims, a.dims3}),
                  std::vector<int>({2, 3, channels, 3, 4}));
        EXPECT_TRUE(sameBytes(m3, a.Ptr, m3.total() * m3.elemSize()));

        const cv::Mat m4 = sampleMat<T>({2, 3, 4, 5}, channels);
        imageFromMat4D<T> b(m4);
        EXPECT_EQ(std::vector<int>({b.height, b.width, b.channels, b.dims, b.dims3, b.dims4}),
                  std::vector<int>({2, 3, channels, 4, 4, 5}));
        EXPECT_TRUE(sameBytes(m4, b.Ptr, m4.total() * m4.elemSize()));

        // Sub-blocks: planes apart from each other in memory.
        const cv::Range r3[] = {cv::Range(0, 2), cv::Range(1, 3), cv::Range(1, 4)};
        // A 2 x 2 x 3 block: 3 of the 4 elements along the last dimension are taken, so the runs
        // of 3 are separated by gaps and a plain copy from the data pointer would pick up elements
        // outside the block.
        const cv::Mat s3 = m3(r3);
        ASSERT_FALSE(s3.isContinuous());
        imageFromMat3D<T> c(s3);
        EXPECT_EQ(c.dims3, 3);
        EXPECT_TRUE(sameBytes(s3.clone(), c.Ptr, s3.total() * s3.elemSize()));
        const cv::Range r4[] = {cv::Range(1, 2), cv::Range::all(), cv::Range(2, 4), cv::Range(1, 4)};
        const cv::Mat s4 = m4(r4);
        ASSERT_FALSE(s4.isContinuous());
        imageFromMat4D<T> d(s4);
        EXPECT_TRUE(sameBytes(s4.clone(), d.Ptr, s4.total() * s4.elemSize()));
    }
}

TYPED_TEST(Wrappers, MatricesWithoutElementsGiveEmptyBuffersNeverNull) {
    using T = TypeParam;
    // The default matrix has no dimensions and type 0, whatever T is.
    imageFromMat<T> none{cv::Mat()};
    // A type code of 0 means one channel, hence the 1 beside three zeros. The braces around
    // cv::Mat() above matter: with parentheses the line would declare a function.
    EXPECT_EQ(std::vector<int>({none.dims, none.height, none.width, none.channels}), std::vector<int>({0, 0, 0, 1}));
    EXPECT_NE(none.Ptr, nullptr);
    imageFromMat<T> noRows(cv::Mat(0, 4, CV_MAKETYPE(Elem<T>::depth, 2)));
    EXPECT_EQ(std::vector<int>({noRows.height, noRows.width, noRows.channels}), std::vector<int>({0, 4, 2}));
    EXPECT_NE(noRows.Ptr, nullptr);
    const int s3[] = {2, 0, 4}, s4[] = {2, 3, 0, 5};
    // For T other than unsigned char the depth does not match, yet construction must succeed
    // because the matrix has no elements.
    imageFromMat3D<T> a(cv::Mat(3, s3, CV_8UC1));
    EXPECT_EQ(std::vector<int>({a.height, a.width, a.dims3}), std::vector<int>({2, 0, 4}));
    EXPECT_NE(a.Ptr, nullptr);
    imageFromMat4D<T> b(cv::Mat(4, s4, CV_MAKETYPE(Elem<T>::depth, 1)));
    EXPECT_EQ(std::vector<int>({b.dims3, b.dims4}), std::vector<int>({0, 5}));
    EXPECT_NE(b.Ptr, nullptr);
}

TYPED_TEST(Wrappers, MatrixOfAnotherDepthIsRefused) {
    using T = TypeParam;
    for (int depth = CV_8U; depth <= CV_64F; ++depth) {
        if (depth == Elem<T>::depth) continue;
        const int s3[] = {2, 2, 2}, s4[] = {2, 2, 2, 2};
        const cv::Mat m2(2, 2, CV_MAKETYPE(depth, 1), cv::Scalar(1));
        const cv::Mat m3(3, s3, CV_MAKETYPE(depth, 2), cv::Scalar(1));
        const cv::Mat m4(4, s4, depth, cv::Scalar(1));
        // Braces make these temporaries: imageFromMat<T>(m2); would declare a variable named m2
        // inside the lambda and never see the matrix.
        for (const std::string& what : {cvError([&] { imageFromMat<T>{m2}; }), cvError([&] { imageFromMat3D<T>{m3}; }),
                                        cvError([&] { imageFromMat4D<T>{m4}; })})
            EXPECT_NE(what.find("imgDepth == depth"), std::string::npos) << depth << ": " << what;
    }
    // 16F holds 2-byte elements but is no depth of these classes.
    EXPECT_NE(cvError([&] { imageFromMat<T>{cv::Mat(1, 1, CV_16F)}; }), "");
}

TEST(MatrixToHost, DimensionAssertionsNameTheirCheckAndLine) {
    const int s3[] = {2, 3, 4}, s4[] = {2, 3, 4, 5}, s5[] = {1, 2, 1, 2, 1};
    const cv::Mat m2(2, 3, CV_32S), m3(3, s3, CV_32S), m4(4, s4, CV_32S), m5(5, s5, CV_32S);
    struct Case {
        std::function<void()> f;
        const char* where;
    };
    // The number after each header name is the line of its assertion, so adding or removing lines
    // above that assertion changes what is expected here. A default matrix has 0 dimensions and is
    // refused by both classes, although imageFromMat accepts it.
    const std::vector<Case> cases = {
        {[&] { imageFromMat3D<int>{m2}; }, "imageFromMat3D.hpp:23"},
        {[&] { imageFromMat3D<int>{m4}; }, "imageFromMat3D.hpp:23"},
        {[&] { imageFromMat3D<double>{cv::Mat()}; }, "imageFromMat3D.hpp:23"},
        {[&] { imageFromMat4D<int>{m3}; }, "imageFromMat4D.hpp:24"},
        {[&] { imageFromMat4D<int>{m2}; }, "imageFromMat4D.hpp:24"},
        {[&] { imageFromMat4D<int>{m5}; }, "imageFromMat4D.hpp:24"},
        {[&] { imageFromMat4D<short>{cv::Mat()}; }, "imageFromMat4D.hpp:24"},
    };
    for (const Case& c : cases) {
        const std::string what = cvError(c.f);
        EXPECT_NE(what.find("(-215:Assertion failed) imgDims == dims in function"), std::string::npos) << what;
        EXPECT_NE(what.find(c.where), std::string::npos) << what;
        const std::string function = std::string(c.where).substr(0, 14);
        EXPECT_NE(what.find("'" + function + "'"), std::string::npos) << what;
    }
}

TEST(MatrixToHost, TwoDimensionalClassTakesTheFirstPlaneOfLargerMatrices) {
    const cv::Mat m = sampleMat<float>({4, 5, 6}, 1);
    imageFromMat<float> image(m);
    EXPECT_EQ(std::vector<int>({image.dims, image.height, image.width, image.channels}),
              std::vector<int>({3, 4, 5, 1}));
    // height x width is 4 * 5 = 20 elements, counted in logical order: three full runs of 6 along
    // the last dimension and 2 from the fourth run.
    EXPECT_EQ(std::memcmp(image.Ptr, m.data, 20 * sizeof(float)), 0);
    // Not continuous: still the first 20 elements in logical order.
    const cv::Range r[] = {cv::Range::all(), cv::Range::all(), cv::Range(1, 4)};
    // The last dimension now has 3 of 6 elements, so the 20 are spread over seven separate runs in
    // memory: six full ones and 2 elements of the next.
    const cv::Mat sub = m(r);
    imageFromMat<float> part(sub);
    EXPECT_EQ(std::memcmp(part.Ptr, sub.clone().data, 20 * sizeof(float)), 0);
    // A size of 0 further on leaves fewer elements than height x width.
    const int empty[] = {4, 5, 0};
    // Here height x width is still 20 while total() is 0, so the copy has to be refused rather
    // than read past the data.
    EXPECT_NE(cvError([&] { imageFromMat<float>{cv::Mat(3, empty, CV_32F)}; }).find("pixels <= OCVMat.total()"),
              std::string::npos);
}

// The pixel buffer is shared by copies and freed with the last of them.
TEST(MatrixToHost, BufferIsSharedByCopiesAndFreedWithTheLast) {
    cv::Mat m = sampleMat<double>({2, 3, 4}, 2);
    const cv::Mat snapshot = m.clone();
    auto* source = new imageFromMat3D<double>(m);
    imageFromMat3D<double> copy(*source);
    // assigned begins with a buffer of its own, so the assignment has to let that one go and take
    // up the shared one.
    imageFromMat3D<double> assigned(snapshot);
    assigned = copy;
    EXPECT_EQ(copy.Ptr, source->Ptr);
    EXPECT_EQ(assigned.Ptr, source->Ptr);
    m.setTo(0);  // the object keeps its own copy
    delete source;
    EXPECT_TRUE(sameBytes(snapshot, copy.Ptr, snapshot.total() * snapshot.elemSize()));
    EXPECT_TRUE(sameBytes(snapshot, assigned.Ptr, snapshot.total() * snapshot.elemSize()));
}

TEST(MatrixToHost, BufferMemoryIsReturnedWithTheLastOwner) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books; its leak check covers this";
#else
    // Bytes in use, from the heap and from mmap (one thread, one arena).
    const auto mapped = [] {
        const struct mallinfo2 mi = mallinfo2();
        return mi.uordblks + mi.hblkhd;
    };
    const cv::Mat big(2048, 1024, CV_64F, cv::Scalar(1.5));  // 16 MB
    // Taken after big exists, so the 2048 * 1024 * 8 = 16777216 bytes looked for from here on
    // belong to the wrapper's copy, not to the source matrix.
    const std::size_t before = mapped();
    auto* a = new imageFromMat<double>(big);
    EXPECT_GE(mapped(), before + big.total() * sizeof(double));
    auto* b = new imageFromMat<double>(*a);
    delete a;
    EXPECT_GE(mapped(), before + big.total() * sizeof(double));
    EXPECT_EQ(b->Ptr[big.total() - 1], 1.5);
    delete b;
    // An upper bound, not equality with before, as small allocations may remain; it fails if the
    // 16 MB stay allocated.
    EXPECT_LT(mapped(), before + big.total() * sizeof(double));
#endif
}

// ---- type constants ---------------------------------------------------------------

TEST(TypeConstants, EveryGetterGivesItsMacro) {
    struct Fixed {
        int (*get)();
        int expected;
        const char* name;
    };
// The operands of ## and # are used as written, while the plain m expands to its value. Passing
// the name through another macro first would expand it too early and break the pasted getter name.
#define FIXED(m) Fixed{&getType::get##m, m, #m}
    const std::vector<Fixed> fixed = {
        FIXED(CV_CN_MAX),   FIXED(CV_CN_SHIFT), FIXED(CV_DEPTH_MAX), FIXED(CV_8U),    FIXED(CV_8S),
        FIXED(CV_16U),      FIXED(CV_16S),      FIXED(CV_32S),       FIXED(CV_32F),   FIXED(CV_64F),
        FIXED(CV_16F),      FIXED(CV_MAT_DEPTH_MASK),
        FIXED(CV_8UC1),  FIXED(CV_8UC2),  FIXED(CV_8UC3),  FIXED(CV_8UC4),  FIXED(CV_8SC1),  FIXED(CV_8SC2),
        FIXED(CV_8SC3),  FIXED(CV_8SC4),  FIXED(CV_16UC1), FIXED(CV_16UC2), FIXED(CV_16UC3), FIXED(CV_16UC4),
        FIXED(CV_16SC1), FIXED(CV_16SC2), FIXED(CV_16SC3), FIXED(CV_16SC4), FIXED(CV_32FC1), FIXED(CV_32FC2),
        FIXED(CV_32FC3), FIXED(CV_32FC4), FIXED(CV_32SC1), FIXED(CV_32SC2), FIXED(CV_32SC3), FIXED(CV_32SC4),
        FIXED(CV_64FC1), FIXED(CV_64FC2), FIXED(CV_64FC3), FIXED(CV_64FC4), FIXED(CV_16FC1), FIXED(CV_16FC2),
        FIXED(CV_16FC3), FIXED(CV_16FC4),
    };
#undef FIXED
    // 12 single constants and 8 depths times 4 channel counts give 44; a new entry has to raise
    // this number.
    EXPECT_EQ(fixed.size(), 44u);
    for (const Fixed& f : fixed) EXPECT_EQ(f.get(), f.expected) << f.name;

    struct PerChannel {
        int (*get)(int);
        int depth;
    };
    const std::vector<PerChannel> perChannel = {
        {&getType::getCV_8UC, CV_8U},   {&getType::getCV_8SC, CV_8S},   {&getType::getCV_16UC, CV_16U},
        {&getType::getCV_16SC, CV_16S}, {&getType::getCV_32FC, CV_32F}, {&getType::getCV_32SC, CV_32S},
        {&getType::getCV_64FC, CV_64F}, {&getType::getCV_16FC, CV_16F},
    };
    for (const PerChannel& p : perChannel)
        for (int n = 1; n <= CV_CN_MAX; ++n) EXPECT_EQ(p.get(n), CV_MAKETYPE(p.depth, n));
    for (int depth = 0; depth < 8; ++depth)
        for (int cn = 1; cn <= CV_CN_MAX; ++cn) EXPECT_EQ(getType::getCV_MAKETYPE(depth, cn), CV_MAKETYPE(depth, cn));
    for (int flags : {0, 5, 21, 4092, 123456}) EXPECT_EQ(getType::getCV_MAT_DEPTH(flags), CV_MAT_DEPTH(flags));
}

TEST(TypeConstants, OutOfRangeArgumentsWrapWithoutTests) {
    // The depth is masked to three bits, so -1 becomes 7 and 9 becomes 1; with 3 channels the
    // latter gives 1 + 2 * 8 = 17. The channel part is not masked: 0 channels give (0 - 1) * 8 =
    // -8.
    EXPECT_EQ(getType::getCV_MAT_DEPTH(-1), 7);
    EXPECT_EQ(getType::getCV_MAKETYPE(9, 3), 17);
    EXPECT_EQ(getType::getCV_MAKETYPE(0, 0), -8);
    EXPECT_EQ(getType::getCV_8UC(0), -8);
    EXPECT_EQ(getType::getCV_16FC(1), 7);
    EXPECT_EQ(getType::getCV_8UC(513), 4096);
    // 2^28 shifted left by 3 is 2^31, which wraps to the smallest int. In the next line the
    // smallest int minus 1 wraps to the largest, and shifting that leaves -8.
    EXPECT_EQ(getType::getCV_8UC((1 << 28) + 1), std::numeric_limits<int>::min());
    EXPECT_EQ(getType::getCV_8UC(std::numeric_limits<int>::min()), -8);  // wraps, no overflow
    // Depth -1 masks to 7 and 2147483646 << 3 wraps to -16, which adds up to -9.
    EXPECT_EQ(getType::getCV_MAKETYPE(-1, std::numeric_limits<int>::max()), -9);
    const getType a;
    const getType b(a);
    (void)b;
}

}  // namespace QX_UNIT
}  // namespace
