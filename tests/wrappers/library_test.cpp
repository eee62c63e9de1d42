// The host-image, matrix-to-host image and type-constant keys, driven through
// the interface library. A key the library does not serve fails its test
// with "no passthrough for key ...".
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core/hal/interface.h>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/libtest.hpp"
#include "common/reasons.hpp"
#include "common/served.hpp"
#include "common/vectors.hpp"
#include "wrappers/samples.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace vectors;
using namespace libtest;
using Dims = std::vector<std::size_t>;
using samples::Elem;
using samples::hostSamples;
using samples::rowMajor;
using testhost::readHandle;

// Exactly this refusal of the library's own: its word and its reason.
void expectRefusal(const testhost::CallResult& r, const std::string& message) {
    // Checks the report's kind and text together, and that the inputs were released although the
    // call failed.
    reasons::expectReport(r, kInterface, message);
    EXPECT_TRUE(r.inputsReleased);
}


template <typename T>
std::string cls(const char* base) {
    // Builds the class name as the keys spell it, for example nuImage2D<unsigned char>. The
    // element name comes from Elem<T>, so it has to match the spelling in the key table exactly.
    return std::string(base) + "<" + Elem<T>::name + ">";
}
template <typename T>
std::string hostImageKey(bool threeD) {
    // For int and 2-D this gives "A/nuImage2D<int>@[int]ConstPtr,[int],[int]". The key names three
    // parameters, but the call takes one host array: the pointer and the extents are all taken
    // from it.
    const std::string k = cls<T>(threeD ? "nuImage3D" : "nuImage2D");
    return "A/" + k + "@[" + Elem<T>::name + "]ConstPtr,[int],[int]" + (threeD ? ",[int]" : "");
}
template <typename T>
std::string fromMatKey(const char* base) {
    // The element type appears only in the class name; the parameter is a plain cv::Mat, so the
    // element type of the matrix can be checked only when the call is made.
    return "A/" + cls<T>(base) + "@[cv::Mat]Const";
}
template <typename T>
std::string getKey(const char* base, const char* member) {
    // Gives keys such as "DM/?get/imageFromMat<float>/Ptr".
    return "DM/?get/" + cls<T>(base) + "/" + member;
}

// The class identifier of the image class `base` over T.
template <typename T>
std::uint32_t idOf(const std::string& base) {
    // The name is known at run time but the identifier is a compile-time constant per type, hence
    // the chain of comparisons. An unknown name records a failure and returns 0, and the test goes
    // on.
    if (base == "nuImage2D") return classid::of<nuImage2D<T>>;
    if (base == "nuImage3D") return classid::of<nuImage3D<T>>;
    if (base == "imageFromMat") return classid::of<imageFromMat<T>>;
    if (base == "imageFromMat3D") return classid::of<imageFromMat3D<T>>;
    if (base == "imageFromMat4D") return classid::of<imageFromMat4D<T>>;
    ADD_FAILURE() << "not an image class: " << base;
    return 0;
}

// The class name has to be the one the object was made with, because a handle of another class is
// refused. A successful release reports nothing.
void release(const std::string& klass, const HArray& h) { expectSilent(call("D/" + klass, {&h})); }

// A dense matrix of T from a host array through a host-image class.
template <typename T>
HArray matrixOf(const HArray& pixels, bool threeD) {
    // The image is only a step on the way. It is released before the matrix is returned, so
    // callers depend on the matrix keeping its pixels without the image, and they release the
    // matrix themselves.
    HArray image = one(call(hostImageKey<T>(threeD), {&pixels}));
    HArray m = one(call("MF/" + cls<T>(threeD ? "nuImage3D" : "nuImage2D") + "/getVal#[cv::Mat]", {&image}));
    release(cls<T>(threeD ? "nuImage3D" : "nuImage2D"), image);
    return m;
}
// The matrix reshaped to the given sizes, channels kept.
HArray reshaped(const HArray& m, const std::vector<int>& sizes) {
    // The new sizes have to hold as many elements as the matrix: 6 x 4 can become 2 x 3 x 4, both
    // 24. The leading 0 passed to reshape is OpenCV's way of saying that the channel count stays.
    // The size vector is a library object as well and is deleted once the call has used it.
    HArray values = HArray::numeric<int>(sizes, {1, sizes.size()});
    HArray shape = one(call("V/int/createByData", {&values}));
    HArray zero = i64(0);
    HArray r = one(call(std::string("MF/cv::Mat/reshape@[int],[") + kVecInt + "]ConstRef#[cv::Mat]",
                        {&m, &zero, &shape}));
    expectSilent(call("V/int/delete", {&shape}));
    return r;
}
// Ptr of a matrix-to-host image object made from the matrix.
template <typename T>
HArray pixelsOf(const char* base, const HArray& m) {
    // The object is released before the array is returned, so the callers' comparisons also show
    // that the host array does not depend on the object's buffer. The two identifier checks expect
    // the holder's number to be the class's plus 1.
    HArray image = one(call(fromMatKey<T>(base), {&m}));
    EXPECT_EQ(readHandle(image).classID, idOf<T>(base));
    EXPECT_EQ(readHandle(image).sharedPtrClassID, idOf<T>(base) + 1);
    HArray p = one(call(getKey<T>(base, "Ptr"), {&image}));
    release(cls<T>(base), image);
    return p;
}
// Reads a scalar member through its get key. The value is widened to long long, so that int
// members can be compared with plain constants.
long long field(const std::string& key, const HArray& h) { return one(call(key, {&h})).scalarValue<long long>(); }

class ImageKeys : public LibraryTest {};

template <typename T>
class ImageKeysTyped : public ImageKeys {};
TYPED_TEST_SUITE(ImageKeysTyped, samples::ElementTypes);

// ---- all keys -----------------------------------------------------------------------

// The host-image classes of every element type and getType: rows 1 to 294
// and 660 to 716 of the table.
TEST_F(ImageKeys, EveryKeyOfTheseClassesIsServed) {
    // Five templates times seven element types, plus getType, make 36 class names. The names have
    // to be spelled as in the table, with a space in "unsigned char".
    std::set<std::string> classes = {"getType"};
    for (const char* image : {"nuImage2D", "nuImage3D", "imageFromMat", "imageFromMat3D", "imageFromMat4D"})
        for (const char* element :
             {"double", "float", "int", "short", "signed char", "unsigned char", "unsigned short"})
            classes.insert(std::string(image) + "<" + element + ">");
    const served::Coverage c = served::coverage(classes);
    // Rows 1 to 294 and 660 to 716 are 294 + 57 = 351 keys. The total is checked as well, because
    // a selection that matched no rows would also have no unserved keys.
    EXPECT_EQ(c.keys, 351u);
    EXPECT_EQ(c.missing.size(), 0u) << c.missing.size() << " keys not served:" << c.list();
}

// ---- round trips ----------------------------------------------------------------------

TYPED_TEST(ImageKeysTyped, PixelsRoundTripThroughBothHostImageClasses) {
    using T = TypeParam;
    // `height`, `width` and `channels` are what imageFromMat reports for the matrix, after the
    // host sizes were adapted to two or three dimensions.
    struct Case {
        Dims host;
        bool threeD;
        Dims back;  // Ptr's dimensions as the host keeps them (no trailing ones)
        long long height, width, channels;
    };
    // The 3-D class takes the last adapted size as the channel count. So {4, 5} becomes 1 x 4 x 5,
    // one row of 4 pixels with 5 channels, while the 2-D class would see 4 rows of 5 pixels. {6,
    // 3, 1, 2} loses its inner 1 and becomes 6 x 3 with 2 channels.
    const std::vector<Case> cases = {
        {{5, 7}, false, {5, 7}, 5, 7, 1},           {{4, 5, 3}, true, {4, 5, 3}, 4, 5, 3},
        {{1, 6, 3}, false, {6, 3}, 6, 3, 1},        {{4, 1, 3}, false, {4, 3}, 4, 3, 1},
        {{1, 1, 3}, false, {1, 3}, 1, 3, 1},        {{4, 5}, true, {1, 4, 5}, 1, 4, 5},
        {{6, 3, 1, 2}, true, {6, 3, 2}, 6, 3, 2},   {{1, 6, 3}, true, {1, 6, 3}, 1, 6, 3},
        {{40, 70}, false, {40, 70}, 40, 70, 1},     {{48, 64, 3}, true, {48, 64, 3}, 48, 64, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.host.size() << "-D host array, " << (c.threeD ? "3" : "2") << "-D class");
        HArray pixels = hostSamples<T>(c.host);
        HArray image = one(call(hostImageKey<T>(c.threeD), {&pixels}));
        const auto h = readHandle(image);
        EXPECT_EQ(h.classID, idOf<T>(c.threeD ? "nuImage3D" : "nuImage2D"));
        EXPECT_EQ(h.sharedPtrClassID, h.classID + 1);
        // From here the pixels travel through two more objects: getVal hands out a matrix, and
        // imageFromMat turns that matrix back into a host array.
        HArray m = one(call("MF/" + cls<T>(c.threeD ? "nuImage3D" : "nuImage2D") + "/getVal#[cv::Mat]", {&image}));
        EXPECT_EQ(readHandle(m).classID, classid::of<cv::Mat>);
        EXPECT_EQ(readHandle(m).sharedPtrClassID, classid::of<cv::Mat> + 1);

        HArray out = one(call(fromMatKey<T>("imageFromMat"), {&m}));
        EXPECT_EQ(field(getKey<T>("imageFromMat", "height"), out), c.height);
        EXPECT_EQ(field(getKey<T>("imageFromMat", "width"), out), c.width);
        EXPECT_EQ(field(getKey<T>("imageFromMat", "channels"), out), c.channels);
        // Channels are not a dimension in OpenCV, so a 48 x 64 matrix of 3 channels still reports
        // 2.
        EXPECT_EQ(field(getKey<T>("imageFromMat", "dims"), out), 2);
        HArray back = one(call(getKey<T>("imageFromMat", "Ptr"), {&out}));
        EXPECT_EQ(back.type(), Elem<T>::host);
        EXPECT_EQ(back.dims(), c.back);
        // Adapting sizes only adds or drops ones, so the host storage order of
        // every element is the same as in the input.
        EXPECT_EQ(back.values<T>(), pixels.values<T>());
        // The three objects made in this round are released before the next case starts.
        release(cls<T>("imageFromMat"), out);
        release("cv::Mat", m);
        release(cls<T>(c.threeD ? "nuImage3D" : "nuImage2D"), image);
    }
}

// Needs "MF/cv::Mat/reshape@[int],[std::__1::vector<...>]ConstRef#[cv::Mat]".
TYPED_TEST(ImageKeysTyped, ThreeAndFourDimensionalMatricesComeBackAtTheirLogicalIndices) {
    using T = TypeParam;
    for (long long channels : {1, 2}) {
        // A 6 x 4 image of `channels` channels, reshaped to 2 x 3 x 4 and 2 x 3 x 2 x 2.
        HArray pixels = hostSamples<T>(channels == 1 ? Dims{6, 4} : Dims{6, 4, 2});
        // A single channel has to go through the 2-D class. The 3-D class would read {6, 4} as 1 x
        // 6 x 4, a matrix of 4 channels, and the reshaping below would no longer fit.
        HArray m = matrixOf<T>(pixels, channels > 1);
        const std::vector<T> flat = rowMajor<T>(6 * 4 * static_cast<std::size_t>(channels));
        const std::size_t c = static_cast<std::size_t>(channels);

        HArray m3 = reshaped(m, {2, 3, 4});
        // The host array is expected as [2, 3, channels, 4]: the channel index comes third, before
        // the matrix's own third dimension, although the channel varies fastest in the matrix.
        HArray p3 = pixelsOf<T>("imageFromMat3D", m3);
        ASSERT_EQ(p3.numel(), flat.size());
        // With two channels, index (i, j, k, l) = (1, 0, 1, 2) is element ((1 * 3 + 0) * 4 + 2) *
        // 2 + 1 = 29 of the matrix and element 1 + 2 * (0 + 3 * (1 + 2 * 2)) = 31 of the host
        // array.
        const std::vector<T> v3 = p3.values<T>();
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t k = 0; k < c; ++k)
                    for (std::size_t l = 0; l < 4; ++l)
                        EXPECT_EQ(v3[i + 2 * (j + 3 * (k + c * l))], flat[((i * 3 + j) * 4 + l) * c + k]);

        // This starts from the 2-D matrix again and not from m3. The same 24 pixels now have four
        // dimensions, so each set of four l values above splits into 2 x 2.
        HArray m4 = reshaped(m, {2, 3, 2, 2});
        // pixelsOf is not used here, because it releases the object and the members have to be
        // read first.
        HArray image4 = one(call(fromMatKey<T>("imageFromMat4D"), {&m4}));
        EXPECT_EQ(field(getKey<T>("imageFromMat4D", "dims"), image4), 4);
        EXPECT_EQ(field(getKey<T>("imageFromMat4D", "dims3"), image4), 2);
        EXPECT_EQ(field(getKey<T>("imageFromMat4D", "dims4"), image4), 2);
        EXPECT_EQ(field(getKey<T>("imageFromMat4D", "channels"), image4), channels);
        HArray p4 = one(call(getKey<T>("imageFromMat4D", "Ptr"), {&image4}));
        // The channel again comes third. With two channels, (a, b, k, d, e) = (0, 2, 1, 1, 0) is
        // matrix element ((2 * 2 + 1) * 2 + 0) * 2 + 1 = 21 and host element 0 + 2 * (2 + 3 * (1 +
        // 2 * (1 + 2 * 0))) = 22.
        const std::vector<T> v4 = p4.values<T>();
        ASSERT_EQ(v4.size(), flat.size());
        for (std::size_t a = 0; a < 2; ++a)
            for (std::size_t b = 0; b < 3; ++b)
                for (std::size_t k = 0; k < c; ++k)
                    for (std::size_t d = 0; d < 2; ++d)
                        for (std::size_t e = 0; e < 2; ++e)
                            EXPECT_EQ(v4[a + 2 * (b + 3 * (k + c * (d + 2 * e)))],
                                      flat[(((a * 3 + b) * 2 + d) * 2 + e) * c + k]);
        release(cls<T>("imageFromMat4D"), image4);
        for (HArray* h : {&m4, &m3, &m}) release("cv::Mat", *h);
    }
}

TYPED_TEST(ImageKeysTyped, DimensionAssertionsOfTheThreeAndFourDimensionalClasses) {
    using T = TypeParam;
    // The element type matches the classes tried below, so the number of dimensions is the one
    // thing wrong with this matrix.
    HArray m2 = matrixOf<T>(hostSamples<T>({3, 4}), false);
    for (const char* base : {"imageFromMat3D", "imageFromMat4D"}) {
        const auto r = call(fromMatKey<T>(base), {&m2});
        expectError(r, kStd, "imgDims == dims");
        EXPECT_NE(r.errorMessage.find(std::string("in function '") + base + "'"), std::string::npos) << r.errorMessage;
        // "imageFromMat" has 12 characters, so base[12] is the digit 3 or 4. The expected text
        // holds the source line of the assertion, 23 or 24: moving the assertion within its header
        // means changing the numbers here and in the next test.
        EXPECT_NE(r.errorMessage.find(std::string(base) + ".hpp:" + (base[12] == '3' ? "23" : "24")),
                  std::string::npos)
            << r.errorMessage;
    }
    release("cv::Mat", m2);
}

// Needs "MF/cv::Mat/reshape@[int],[std::__1::vector<...>]ConstRef#[cv::Mat]".
TYPED_TEST(ImageKeysTyped, ThreeDimensionalMatrixIsRefusedByTheFourDimensionalClass) {
    using T = TypeParam;
    HArray m2 = matrixOf<T>(hostSamples<T>({3, 4}), false);
    // Both shapes hold 12 elements. Three dimensions are still one short, which shows that the 4-D
    // class wants exactly its own count and not merely more than two.
    HArray m3 = reshaped(m2, {1, 3, 4});
    const auto r = call(fromMatKey<T>("imageFromMat4D"), {&m3});
    expectError(r, kStd, "imgDims == dims");
    EXPECT_NE(r.errorMessage.find("imageFromMat4D.hpp:24"), std::string::npos) << r.errorMessage;
    release("cv::Mat", m3);
    release("cv::Mat", m2);
}

// ---- refusals -------------------------------------------------------------------------

TYPED_TEST(ImageKeysTyped, PixelArraysOfAnotherElementTypeAreRefused) {
    using T = TypeParam;
    // One array of each numeric type the tests use, a logical one and an object handle. The sizes
    // are 1 x 1 throughout, so a refusal cannot come from the sizes.
    const std::vector<HArray> others = {
        HArray::numeric<int>({1}, {1, 1}),           HArray::numeric<double>({1}, {1, 1}),
        HArray::numeric<float>({1}, {1, 1}),         HArray::numeric<unsigned char>({1}, {1, 1}),
        HArray::numeric<unsigned short>({1}, {1, 1}), HArray::numeric<signed char>({1}, {1, 1}),
        HArray::numeric<short>({1}, {1, 1}),         HArray::numeric<long long>({1}, {1, 1}),
        HArray::numeric<bool>({true}, {1, 1}),
        testhost::makeHandle({0, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1})};
    for (const HArray& a : others) {
        // The list is shared by all element types, so the entry that matches T has to be skipped:
        // that one would be accepted.
        if (a.type() == Elem<T>::host) continue;
        for (bool threeD : {false, true})
            expectError(call(hostImageKey<T>(threeD), {&a}), kHostError,
                        kWrongType);
    }
    // Sizes that do not adapt, channel counts out of range.
    HArray rgb = hostSamples<T>({4, 5, 3});
    expectRefusal(call(hostImageKey<T>(false), {&rgb}),
                  "InvalidSize: input 0 has sizes 4x5x3, more than 2 of them other than 1");
    // The 3-D class reads 2 x 513 as 1 x 2 pixels of 513 channels, one more than OpenCV's limit of
    // 512.
    HArray wide = hostSamples<T>({2, 513});
    expectError(call(hostImageKey<T>(true), {&wide}), kStd, "channels");
    // The sizes become 1 x 0 x 0, so the channel count is 0, which is out of range as well. The
    // 2-D class has one channel whatever the sizes are, so the same array is accepted below.
    HArray empty = hostSamples<T>({0, 0});
    expectError(call(hostImageKey<T>(true), {&empty}), kStd, "channels");
    HArray image = one(call(hostImageKey<T>(false), {&empty}));  // an empty image is fine in 2-D
    release(cls<T>("nuImage2D"), image);
}

TYPED_TEST(ImageKeysTyped, HandlesOfOtherClassesAreAccessViolations) {
    using T = TypeParam;
    // Three live objects of different classes are needed here: a host image, a matrix and an
    // imageFromMat. Each is passed where another is expected.
    HArray pixels = hostSamples<T>({2, 2});
    HArray image = one(call(hostImageKey<T>(false), {&pixels}));
    HArray m = one(call("MF/" + cls<T>("nuImage2D") + "/getVal#[cv::Mat]", {&image}));
    HArray out = one(call(fromMatKey<T>("imageFromMat"), {&m}));
    // A real address is used, so that the identifier is all that is wrong with the forged handles.
    const std::uint64_t address = readHandle(image).address;
    // The same object under every other identifier of these classes.
    for (std::uint32_t id = classid::of<nuImage2D<int>>; id <= classid::of<imageFromMat4D<short>> + 2; id += 1) {
        // The walk goes in steps of 1, so it also tries the holder identifiers between the
        // classes. The one correct identifier is left out.
        if (id == idOf<T>("nuImage2D")) continue;
        // The holder address is 0, so the forged handle owns nothing and the object still belongs
        // to `image`.
        HArray forged = testhost::makeHandle({address, id, 0, id + 1});
        expectError(call("MF/" + cls<T>("nuImage2D") + "/getVal#[cv::Mat]", {&forged}), kInterface,
                    kAccessViolation);
    }
    // `out` is an imageFromMat<T>, and each key here wants another class. The last entries show
    // that the same element type does not make the 3-D and 4-D classes interchangeable with it.
    const std::vector<std::string> objectKeys = {
        "A/" + cls<T>("nuImage2D") + "@[" + cls<T>("nuImage2D") + "]ConstRef",
        "DM/?get/" + cls<T>("nuImage2D") + "/OCVMat",
        "A/" + cls<T>("nuImage3D") + "@[" + cls<T>("nuImage3D") + "]ConstRef",
        "MF/" + cls<T>("nuImage3D") + "/getVal#[cv::Mat]",
        "A/" + cls<T>("imageFromMat3D") + "@[" + cls<T>("imageFromMat3D") + "]ConstRef",
        getKey<T>("imageFromMat4D", "Ptr"),
        getKey<T>("imageFromMat3D", "height"),
    };
    for (const std::string& key : objectKeys)
        expectError(call(key, {&out}), kInterface, kAccessViolation);
    // A host image or a getType object is no matrix.
    expectError(call(fromMatKey<T>("imageFromMat"), {&image}), kInterface, kAccessViolation);
    HArray nine = i64(9);
    // The object is right and the value is wrong here; in the next call it is the other way round.
    // Both inputs of a set key are therefore checked.
    expectError(call("DM/?set/" + cls<T>("nuImage2D") + "/OCVMat", {&image, &image}), kInterface,
                kAccessViolation);
    expectError(call("DM/?set/" + cls<T>("imageFromMat") + "/dims", {&m, &nine}), kInterface,
                kAccessViolation);
    // A release with another class's holder identifier frees nothing.
    auto h = readHandle(out);
    // readHandle returned a copy, so `out` keeps its correct holder identifier. The changed handle
    // carries the class's own number where that number plus 1 belongs.
    h.sharedPtrClassID = idOf<T>("imageFromMat");
    HArray wrongHolder = testhost::makeHandle(h);
    expectError(call("D/" + cls<T>("imageFromMat"), {&wrongHolder}), kInterface, kAccessViolation);
    // Reading the height of 2 shows that the object survived the refused release, and the proper
    // release below then has to succeed.
    EXPECT_EQ(field(getKey<T>("imageFromMat", "height"), out), 2);
    release(cls<T>("imageFromMat"), out);
    release("cv::Mat", m);
    release(cls<T>("nuImage2D"), image);
}

// The refusal names the input and the class its parameter takes, whatever
// identifier the handle of address 0 carries.
TEST_F(ImageKeys, AddressZeroIsRefusedWhereAnObjectIsNeeded) {
    // `id` is the identifier put into the null handle and `named` the class expected in the
    // message. They differ on purpose in two entries: a cv::Mat_<float> handle where cv::Mat is
    // taken, and identifier 1 for imageFromMat<short>. The address is therefore judged before the
    // identifier.
    const struct {
        std::string key;
        std::uint32_t id;
        std::string named;  // the class the reason names
    } keys[] = {
        {"MF/nuImage2D<int>/getVal#[cv::Mat]", classid::of<nuImage2D<int>>, "nuImage2D<int>"},
        {"A/nuImage2D<double>@[nuImage2D<double>]ConstRef", classid::of<nuImage2D<double>>, "nuImage2D<double>"},
        {"DM/?get/nuImage3D<short>/OCVMat", classid::of<nuImage3D<short>>, "nuImage3D<short>"},
        {"A/imageFromMat<float>@[cv::Mat]Const", classid::of<cv::Mat>, "cv::Mat"},
        {"A/imageFromMat3D<int>@[cv::Mat]Const", classid::of<cv::Mat_<float>>, "cv::Mat"},
        {"A/imageFromMat4D<short>@[cv::Mat]Const", classid::of<cv::Mat>, "cv::Mat"},
        {"A/imageFromMat<int>@[imageFromMat<int>]ConstRef", classid::of<imageFromMat<int>>, "imageFromMat<int>"},
        {"DM/?get/imageFromMat<unsigned char>/height", classid::of<imageFromMat<unsigned char>>,
         "imageFromMat<unsigned char>"},
        {"DM/?get/imageFromMat3D<float>/dims3", classid::of<imageFromMat3D<float>>, "imageFromMat3D<float>"},
        {"DM/?get/imageFromMat4D<signed char>/Ptr", classid::of<imageFromMat4D<signed char>>,
         "imageFromMat4D<signed char>"},
        {"DM/?get/imageFromMat<short>/Ptr", 1, "imageFromMat<short>"},  // any identifier with address 0
        {"A/getType@[getType]ConstRef", classid::of<getType>, "getType"},
    };
    for (const auto& k : keys) {
        HArray null = testhost::makeHandle({0, k.id, 0, k.id + 1});
        expectRefusal(call(k.key, {&null}), "NullObject: input 0 (" + k.named + ") is a handle of address 0");
    }
    HArray null = testhost::makeHandle({0, classid::of<nuImage2D<int>>, 0, classid::of<nuImage2D<int>> + 1});
    // A valid value beside the null object, so that the object alone can cause the refusal.
    HArray seven = i64(7);
    const char* nullImage = "NullObject: input 0 (imageFromMat<int>) is a handle of address 0";
    expectRefusal(call("DM/?set/imageFromMat<int>/dims", {&null, &seven}), nullImage);
    // The object first, then the value: a null object is what is reported.
    HArray notInt = f64(7);
    expectRefusal(call("DM/?set/imageFromMat<int>/dims", {&null, &notInt}), nullImage);
    HArray pixels = hostSamples<int>({2, 2});
    // A live image is needed to reach the second input: with a null object in front, input 0 is
    // reported, as the call after the next one shows.
    HArray image = one(call(hostImageKey<int>(false), {&pixels}));
    HArray nullMat = testhost::makeHandle({0, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1});
    expectRefusal(call("DM/?set/nuImage2D<int>/OCVMat", {&image, &nullMat}),
                  "NullObject: input 1 (cv::Mat) is a handle of address 0");
    expectRefusal(call("DM/?set/nuImage2D<int>/OCVMat", {&null, &nullMat}),
                  "NullObject: input 0 (nuImage2D<int>) is a handle of address 0");
    // A release of address 0 without a holder does nothing.
    for (const char* d : {"D/nuImage2D<int>", "D/imageFromMat4D<double>", "D/getType"})
        expectSilent(call(d, {&null}));
    release("nuImage2D<int>", image);
}

TEST_F(ImageKeys, WrongInputCountsAreSilent) {
    struct Case {
        std::string key;
        int accepted;  // -1: one or more
    };
    // `accepted` counts host arrays, not the parameters in the key: "[int]ConstPtr,[int],[int]"
    // takes a single one. A set key takes two, the object and the value.
    const std::vector<Case> cases = {
        {"A/nuImage2D<int>@[int]ConstPtr,[int],[int]", 1},
        {"A/nuImage3D<short>@[short]ConstPtr,[int],[int],[int]", 1},
        {"MF/nuImage2D<float>/getVal#[cv::Mat]", 1},
        {"A/nuImage3D<double>@[nuImage3D<double>]ConstRef", 1},
        {"DM/?get/nuImage2D<signed char>/OCVMat", 1},
        {"DM/?set/nuImage3D<unsigned char>/OCVMat", 2},
        {"A/imageFromMat<double>@[cv::Mat]Const", 1},
        {"A/imageFromMat3D<unsigned short>@[imageFromMat3D<unsigned short>]ConstRef", 1},
        {"DM/?get/imageFromMat<int>/width", 1},
        {"DM/?set/imageFromMat4D<float>/dims", 2},
        {"DM/?get/imageFromMat3D<short>/Ptr", 1},
        {"DM/?get/imageFromMat4D<unsigned char>/dims4", 1},
        {"D/imageFromMat<int>", -1},
        {"D/nuImage3D<int>", -1},
        {"A/getType", 0},
        {"A/getType@[getType]ConstRef", 1},
        {"MF/static/getType/getCV_CN_MAX#[int]", 0},
        {"MF/static/getType/getCV_8UC@[int]#[int]", 1},
        {"MF/static/getType/getCV_MAKETYPE@[int],[int]#[int]", 2},
    };
    // An integer is no valid handle for the keys that take an object. That those calls stay silent
    // shows that the count is judged before the inputs are read.
    HArray x = i64(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<const HArray*> inputs;
        // Release keys take one input or more, so having none is the one wrong count to try.
        if (c.accepted < 0) {
            expectSilent(call(c.key, {}));
            continue;
        }
        // One too few, one too many and two too many. For keys without inputs the first would be
        // -1 and is skipped.
        for (int n : {c.accepted - 1, c.accepted + 1, c.accepted + 2}) {
            if (n < 0) continue;
            expectSilent(call(c.key, std::vector<const HArray*>(static_cast<std::size_t>(n), &x)));
        }
    }
}

// ---- behaviour of objects ---------------------------------------------------------------

TEST_F(ImageKeys, MatrixMemberIsReadInPlaceAndReplacedBySharing) {
    HArray a = hostSamples<int>({3, 4});
    HArray image = one(call(hostImageKey<int>(false), {&a}));
    HArray member = one(call("DM/?get/nuImage2D<int>/OCVMat", {&image}));
    const auto mh = readHandle(member);
    // The member handle points into the image, and the two addresses are equal because the matrix
    // lies at the very start of the object. A member placed in front of it would break this
    // expectation.
    EXPECT_EQ(mh.address, readHandle(image).address);
    EXPECT_EQ(mh.classID, classid::of<cv::Mat>);
    // No holder: the handle does not keep the image alive, so it may be used only while the image
    // exists.
    EXPECT_EQ(mh.sharedPtrAddress, 0u);
    EXPECT_EQ(readHandle(one(call("DM/?get/nuImage2D<int>/OCVMat", {&image}))), mh);

    // Replace the member by a double matrix; getVal then copies that one.
    HArray d = hostSamples<double>({2, 5});
    // The image was made for int, yet a 2 x 5 double matrix is stored in it. The set key does not
    // compare element types, so the matrix alone decides what getVal returns.
    HArray dm = matrixOf<double>(d, false);
    expectSilent(call("DM/?set/nuImage2D<int>/OCVMat", {&image, &dm}));
    release("cv::Mat", dm);  // the member keeps the pixels
    HArray copy = one(call("MF/nuImage2D<int>/getVal#[cv::Mat]", {&image}));
    HArray back = pixelsOf<double>("imageFromMat", copy);
    EXPECT_EQ(back.values<double>(), d.values<double>());
    // The member handle shows the new matrix; writing it back changes nothing.
    expectSilent(call("DM/?set/nuImage2D<int>/OCVMat", {&image, &member}));
    // `member` still refers to the image's own matrix, so the assignment before this was one of
    // the matrix to itself, and the pixels have to survive it.
    HArray same = one(call("MF/nuImage2D<int>/getVal#[cv::Mat]", {&image}));
    EXPECT_EQ(pixelsOf<double>("imageFromMat", same).values<double>(), d.values<double>());
    release("cv::Mat", same);
    release("cv::Mat", copy);
    expectSilent(call("D/cv::Mat", {&member}));  // owns nothing
    // The image goes last, because `member` points into it.
    release("nuImage2D<int>", image);
}

TEST_F(ImageKeys, CopiesOfHostImagesSharePixelsAndOutliveTheirSource) {
    HArray a = hostSamples<unsigned short>({3, 4, 2});
    HArray source = one(call(hostImageKey<unsigned short>(true), {&a}));
    HArray copy = one(call("A/nuImage3D<unsigned short>@[nuImage3D<unsigned short>]ConstRef", {&source}));
    // A copy is an object of its own, at another address and with its own holder, even though the
    // pixels are shared.
    EXPECT_NE(readHandle(copy).address, readHandle(source).address);
    EXPECT_EQ(readHandle(copy).classID, classid::of<nuImage3D<unsigned short>>);
    // The source is released before the copy is read, so the values compared below have to come
    // from pixels the copy keeps alive.
    release("nuImage3D<unsigned short>", source);
    HArray m = one(call("MF/nuImage3D<unsigned short>/getVal#[cv::Mat]", {&copy}));
    EXPECT_EQ(pixelsOf<unsigned short>("imageFromMat", m).values<unsigned short>(), a.values<unsigned short>());
    release("cv::Mat", m);
    release("nuImage3D<unsigned short>", copy);
}

TEST_F(ImageKeys, MatrixToHostObjectsKeepTheirOwnSharedBuffer) {
    HArray a = hostSamples<float>({4, 6});
    HArray m = matrixOf<float>(a, false);
    HArray source = one(call(fromMatKey<float>("imageFromMat"), {&m}));
    HArray copy = one(call("A/imageFromMat<float>@[imageFromMat<float>]ConstRef", {&source}));
    // Both the matrix and the first object are gone before the copy is read. The copy has to hold
    // a share of the buffer, not a pointer into either of them.
    release("cv::Mat", m);
    release("imageFromMat<float>", source);
    HArray first = one(call(getKey<float>("imageFromMat", "Ptr"), {&copy}));
    HArray second = one(call(getKey<float>("imageFromMat", "Ptr"), {&copy}));
    EXPECT_EQ(first.values<float>(), a.values<float>());
    // Each read of Ptr has to give a new host array; otherwise changing one result could change
    // another.
    EXPECT_FALSE(first.sameData(second));
    EXPECT_EQ(second.values<float>(), a.values<float>());

    // dims alone is writable, modulo 2^32; nothing else changes.
    const std::string set = "DM/?set/imageFromMat<float>/dims", get = getKey<float>("imageFromMat", "dims");
    // The value is read as 64 bits and stored in 32: 2^32 + 5 becomes 5, and -1 stays -1. Neither
    // is refused, although no matrix has -1 dimensions.
    for (auto [value, stored] : {std::pair{7LL, 7LL}, std::pair{(1LL << 32) + 5, 5LL}, std::pair{-1LL, -1LL}}) {
        HArray v = i64(value);
        expectSilent(call(set, {&copy, &v}));
        EXPECT_EQ(field(get, copy), stored);
    }
    HArray notInt = f64(3);
    expectError(call(set, {&copy, &notInt}), kHostError, kWrongType);
    // The refused value left the member at the -1 stored last.
    EXPECT_EQ(field(get, copy), -1);
    EXPECT_EQ(field(getKey<float>("imageFromMat", "height"), copy), 4);
    // With dims at -1 the array still comes back complete, so Ptr does not depend on the writable
    // member.
    EXPECT_EQ(one(call(getKey<float>("imageFromMat", "Ptr"), {&copy})).values<float>(), a.values<float>());
    // The key is looked up and not called, because calling a key the library does not serve would
    // fail the test.
    EXPECT_EQ(lib().lookup("DM/?set/imageFromMat<float>/height"), nullptr);
    release("imageFromMat<float>", copy);
}

// ---- mended faults ---------------------------------------------------------------------

TEST_F(ImageKeys, MatrixOfAnotherDepthIsRefused) {
    // The matrix is 2-D, as imageFromMat wants, so the depth check is the one that refuses it. An
    // int is as wide as a float, so the float entry shows that the type is compared and not the
    // element size.
    HArray m = matrixOf<int>(hostSamples<int>({2, 3}), false);
    for (const char* key : {"A/imageFromMat<double>@[cv::Mat]Const", "A/imageFromMat<unsigned char>@[cv::Mat]Const",
                            "A/imageFromMat<float>@[cv::Mat]Const"})
        expectError(call(key, {&m}), kStd, "imgDepth == depth");
    release("cv::Mat", m);
}

// Needs "MF/cv::Mat/reshape@[int],[std::__1::vector<...>]ConstRef#[cv::Mat]".
TEST_F(ImageKeys, ThreeDimensionalMatrixOfAnotherDepthIsRefused) {
    HArray m = matrixOf<int>(hostSamples<int>({2, 3}), false);
    // Without the reshape the 2-D matrix would already fail on its number of dimensions, and the
    // depth check would not be reached.
    HArray m3 = reshaped(m, {1, 2, 3});
    expectError(call("A/imageFromMat3D<short>@[cv::Mat]Const", {&m3}), kStd, "imgDepth == depth");
    release("cv::Mat", m3);
    release("cv::Mat", m);
}

// Needs "MF/cv::Mat/colRange@[int],[int]#[cv::Mat]".
TEST_F(ImageKeys, NonContinuousMatrixIsCopiedElementByElement) {
    HArray a = hostSamples<short>({5, 6});
    HArray m = matrixOf<short>(a, false);
    HArray two = i64(2), five = i64(5);
    // The end of a column range is exclusive in OpenCV, so 2 to 5 selects columns 2, 3 and 4. The
    // rows of the selection stay 6 elements apart in memory but are 3 long, so one block copy of
    // 15 elements would pick up wrong pixels.
    HArray columns = one(call("MF/cv::Mat/colRange@[int],[int]#[cv::Mat]", {&m, &two, &five}));
    HArray back = pixelsOf<short>("imageFromMat", columns);
    EXPECT_EQ(back.dims(), (Dims{5, 3}));
    const std::vector<short> all = a.values<short>(), part = back.values<short>();
    // Column 0 of the result is column 2 of the source: part[1] has to equal all[1 + 5 * 2], which
    // is all[11].
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(part[i + 5 * j], all[i + 5 * (j + 2)]);
    release("cv::Mat", columns);
    release("cv::Mat", m);
}

TEST_F(ImageKeys, EmptyMatrixGivesAnEmptyHostArray) {
    // An extent of 0 is tried in both places, in one, and in the other. Just the element count is
    // compared, not the shape.
    for (const Dims& dims : {Dims{0, 0}, Dims{0, 4}, Dims{3, 0}}) {
        HArray m = matrixOf<double>(hostSamples<double>(dims), false);
        HArray back = pixelsOf<double>("imageFromMat", m);
        EXPECT_EQ(back.numel(), 0u);
        release("cv::Mat", m);
    }
}

// ---- type constants ---------------------------------------------------------------------

TEST_F(ImageKeys, TypeConstantsAreOpenCVsOwn) {
    // The expected values are the macros of the OpenCV headers this test is compiled with, so the
    // test also fails if the library was built with different constants.
    const std::vector<std::pair<std::string, long long>> fixed = {
        {"CN_MAX", CV_CN_MAX}, {"CN_SHIFT", CV_CN_SHIFT}, {"DEPTH_MAX", CV_DEPTH_MAX}, {"8U", CV_8U},
        {"8S", CV_8S},         {"16U", CV_16U},           {"16S", CV_16S},             {"32S", CV_32S},
        {"32F", CV_32F},       {"64F", CV_64F},           {"16F", CV_16F},             {"MAT_DEPTH_MASK", CV_MAT_DEPTH_MASK},
    };
    for (const auto& [suffix, value] : fixed)
        EXPECT_EQ(one(call("MF/static/getType/getCV_" + suffix + "#[int]", {})).scalarValue<long long>(), value)
            << suffix;
    const std::vector<std::pair<std::string, int>> depths = {{"8U", CV_8U},   {"8S", CV_8S},   {"16U", CV_16U},
                                                             {"16S", CV_16S}, {"32F", CV_32F}, {"32S", CV_32S},
                                                             {"64F", CV_64F}, {"16F", CV_16F}};
    // Each depth has four fixed names, such as getCV_8UC1 to getCV_8UC4, and one key that takes
    // the channel count. A type is the depth plus (channels - 1) * 8: CV_16S is 3, so three
    // channels give 3 + 16 = 19.
    for (const auto& [suffix, depth] : depths) {
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(one(call("MF/static/getType/getCV_" + suffix + "C" + std::to_string(c) + "#[int]", {}))
                          .scalarValue<long long>(),
                      CV_MAKETYPE(depth, c))
                << suffix << c;
        // 512 is the largest channel count OpenCV allows; 3 overlaps with the fixed names, so both
        // forms are held to the same result.
        for (int n : {1, 2, 3, 7, 512}) {
            HArray nh = i64(n);
            EXPECT_EQ(one(call("MF/static/getType/getCV_" + suffix + "C@[int]#[int]", {&nh})).scalarValue<long long>(),
                      CV_MAKETYPE(depth, n));
        }
    }
    const std::string make = "MF/static/getType/getCV_MAKETYPE@[int],[int]#[int]";
    for (int depth = 0; depth < 8; ++depth)
        for (int cn : {1, 2, 3, 4, 100, 512}) {
            HArray d = i64(depth), c = i64(cn);
            EXPECT_EQ(one(call(make, {&d, &c})).scalarValue<long long>(), CV_MAKETYPE(depth, cn));
        }
    // The depth is the low three bits: 21 is 2 * 8 + 5 and gives 5, and 4092 is 511 * 8 + 4 and
    // gives 4.
    for (int flags : {0, 5, 21, 4092}) {
        HArray f = i64(flags);
        EXPECT_EQ(one(call("MF/static/getType/getCV_MAT_DEPTH@[int]#[int]", {&f})).scalarValue<long long>(),
                  CV_MAT_DEPTH(flags));
    }
}

TEST_F(ImageKeys, TypeConstantArgumentsWrapAndAreReadAsInt64) {
    struct Case {
        std::string key;
        std::vector<long long> args;
        long long result;
    };
    // Arguments are cut to 32 bits and not range-checked. Depth 9 keeps its low three bits, 1, and
    // 3 channels add 16, giving 17. 0 channels give (0 - 1) * 8 = -8. 2^32 + 2 is read as 2
    // channels and gives 8. 2^28 + 1 channels give 2^31, which wraps to -2^31.
    const std::vector<Case> cases = {
        {"MF/static/getType/getCV_MAT_DEPTH@[int]#[int]", {-1}, 7},
        {"MF/static/getType/getCV_MAKETYPE@[int],[int]#[int]", {9, 3}, 17},
        {"MF/static/getType/getCV_MAKETYPE@[int],[int]#[int]", {0, 0}, -8},
        {"MF/static/getType/getCV_8UC@[int]#[int]", {0}, -8},
        {"MF/static/getType/getCV_16FC@[int]#[int]", {1}, 7},
        {"MF/static/getType/getCV_8UC@[int]#[int]", {513}, 4096},
        {"MF/static/getType/getCV_8UC@[int]#[int]", {(1LL << 32) + 2}, 8},
        {"MF/static/getType/getCV_8UC@[int]#[int]", {(1LL << 28) + 1}, -(1LL << 31)},
    };
    for (const Case& c : cases) {
        std::vector<HArray> args;
        for (long long v : c.args) args.push_back(i64(v));
        std::vector<const HArray*> inputs;
        // The pointers are collected in a second loop because push_back may move the arrays while
        // `args` still grows, which would leave earlier pointers dangling.
        for (const HArray& a : args) inputs.push_back(&a);
        EXPECT_EQ(one(call(c.key, inputs)).scalarValue<long long>(), c.result) << c.key;
    }
    // The value 2 is a whole number, but the array is a double one: the element type is checked
    // and no conversion is made.
    HArray asDouble = f64(2);
    expectError(call("MF/static/getType/getCV_8UC@[int]#[int]", {&asDouble}), kHostError,
                kWrongType);
    // Here the element type is right, but there is no element to read.
    HArray empty = HArray::numeric<long long>({}, {0, 0});
    expectError(call("MF/static/getType/getCV_8UC@[int]#[int]", {&empty}), kHostError, "");
    HArray three = i64(3);
    expectError(call("MF/static/getType/getCV_MAKETYPE@[int],[int]#[int]", {&asDouble, &three}), kHostError,
                kWrongType);
}

TEST_F(ImageKeys, TypeConstantObjects) {
    // The constants are reached through static keys and need no object. The class can still be
    // made, copied and released like any other, which is what this test covers.
    HArray object = one(call("A/getType", {}));
    EXPECT_EQ(readHandle(object).classID, classid::of<getType>);
    EXPECT_EQ(readHandle(object).sharedPtrClassID, classid::of<getType> + 1);
    HArray copy = one(call("A/getType@[getType]ConstRef", {&object}));
    EXPECT_NE(readHandle(copy).address, readHandle(object).address);
    EXPECT_EQ(readHandle(copy).sharedPtrClassID, classid::of<getType> + 1);
    HArray m = matrixOf<int>(hostSamples<int>({1, 1}), false);
    // The live matrix has a valid address, so its class identifier is the reason for the refusal.
    expectError(call("A/getType@[getType]ConstRef", {&m}), kInterface, kAccessViolation);
    release("cv::Mat", m);
    // The first object is released before its copy, and both releases have to succeed: the two do
    // not share a holder.
    release("getType", object);
    release("getType", copy);
}

}  // namespace QX_UNIT
}  // namespace
