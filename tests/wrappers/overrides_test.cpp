// The named overrides of the wrapper keys, driven by hand through
// kx::runPassThrough, next to hand-written passthroughs of the uniform rules
// for the keys they work with, as the generator writes them.
#include <climits>
#include <cstring>
#include <vector>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/reasons.hpp"
// After the class identifiers, as in generated code.
#include "bindings/wrappers/images.hpp"
#include "wrappers/fixture.hpp"
#include "wrappers/samples.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using Dims = std::vector<std::size_t>;
using samples::Elem;
using samples::rowMajor;
using testhost::call;
using testhost::readHandle;
using PT = testhost::PassThroughFn;

// The body is a template argument rather than a parameter, so every body gets a function of its
// own with the host's plain signature; a function pointer has no room to carry the body along.
template <auto Body>
void passThrough(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, Body);
}
template <auto Body>
PT pt() {
    // Nothing checks this cast: it compiles for any pair of function types. The parameters behind
    // KX_PT_PARAMS must therefore stay compatible with testhost::PassThroughFn, or the calls below
    // pass their arguments wrongly.
    return reinterpret_cast<PT>(&passThrough<Body>);
}

// ---- uniform-rule passthroughs, as generated --------------------------------------------

template <typename K>
void getVal(kx::Call& c) {
    // The count is checked before input 0 is touched; on a mismatch the body simply returns.
    if (!kx::counts(c, 1, 1)) return;
    kx::Arg<K&> self(c, 0);
    return kx::ret(c, KX_CALL(self.get().getVal()));
}
template <typename K>
void copy(kx::Call& c) {
    // Unlike getVal, the input is taken as const K&, and construct builds a new K from it. The new
    // object has its own handle and needs its own release.
    if (!kx::counts(c, 1, 1)) return;
    kx::Arg<const K&> a0(c, 0);
    kx::construct<K>(c, a0.get());
}
template <typename K>
void release(kx::Call& c) {
    // Only a lower bound, unlike the exact counts of the other bodies. The raw input goes to
    // kxCppRelease without an Arg in between.
    if (c.count() < 1) return;
    kx::kxCppRelease<K>(c.input(0));
}
// (g++ 12 does not instantiate a non-dependent specialization that only
// appears as a template argument inside a template.)
template void release<cv::Mat>(kx::Call&);
template <typename K>
void fromMat(kx::Call& c) {
    // K must be constructible from a cv::Mat. Whatever K's constructor asserts about depth or
    // dimensions surfaces from here as an error report, as the last test of the file expects.
    if (!kx::counts(c, 1, 1)) return;
    kx::Arg<const cv::Mat> a0(c, 0);
    kx::construct<K>(c, a0.get());
}
template <typename K>
void getHeight(kx::Call& c) {
    if (!kx::counts(c, 1, 1)) return;
    kx::Arg<K&> self(c, 0);
    kx::getMember(c, self.get().height);
}
template <typename K>
void setDims(kx::Call& c) {
    // Input 0 is the object and input 1 the new value, hence exactly two inputs.
    if (!kx::counts(c, 2, 2)) return;
    kx::Arg<K&> self(c, 0);
    kx::setMember(c, self.get().dims);
}

// Runs a call that must succeed and passes on its first output. The default argument
// __builtin_LINE() is evaluated at the call site, so the trace names the test's line and not this
// one. The checks are EXPECT because ASSERT cannot be used in a function that returns a value;
// after a failure without outputs the caller goes on with an empty HArray.
HArray ok(const testhost::CallResult& r, int line = __builtin_LINE()) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(r.ok()) << r.errorId << ": " << r.errorMessage;
    EXPECT_TRUE(r.inputsReleased);
    return r.outputs.empty() ? HArray() : r.outputs[0];
}
// For calls that must end without a word to the host: no output set and no error raised. Releases
// end this way, and so do calls of the overrides with a wrong number of inputs.
void silent(const testhost::CallResult& r, int line = __builtin_LINE()) {
    SCOPED_TRACE(line);
    EXPECT_EQ(r.outputCalls + r.errorCalls, 0) << r.errorId << ": " << r.errorMessage;
    EXPECT_TRUE(r.inputsReleased);
}
// For calls that must be refused with the given identifier and text. The inputs have to be
// released here too, so an error path that skips the cleanup fails the test.
void error(const testhost::CallResult& r, const char* id, const std::string& part, int line = __builtin_LINE()) {
    SCOPED_TRACE(line);
    reasons::expectReport(r, id, part);
    EXPECT_TRUE(r.inputsReleased);
}
// The object a handle designates.
template <typename K>
K& object(const HArray& handle) {
    // The class identifier in the handle is not compared with K, so the caller must name the right
    // class. The reference is good only until the object is released.
    return *reinterpret_cast<K*>(readHandle(handle).address);
}

class Overrides : public WrapperTest {};

// Tests of this suite run once for each type in samples::ElementTypes; tests that fix their
// element type use the plain fixture.
template <typename T>
class OverridesTyped : public Overrides {};
TYPED_TEST_SUITE(OverridesTyped, samples::ElementTypes);

// A matrix as OpenCV builds it from the same row-major values.
template <typename T>
cv::Mat expectedMat(int rows, int cols, int channels) {
    // A freshly created matrix is continuous, so one memcpy fills it: 4 by 5 with 3 channels takes
    // 60 values. With no rows there is nothing to copy and the data pointer may be null, hence the
    // check for an empty vector.
    cv::Mat m(rows, cols, CV_MAKETYPE(Elem<T>::depth, channels));
    const std::vector<T> v = rowMajor<T>(m.total() * static_cast<std::size_t>(channels));
    if (!v.empty()) std::memcpy(m.data, v.data(), v.size() * sizeof(T));
    return m;
}
// Equal elements, sizes and type; any two empty matrices are alike (copying
// an empty matrix gives the default one).
bool sameMat(const cv::Mat& a, const cv::Mat& b) {
    // This comes before the type comparison on purpose: two empty matrices count as equal even if
    // their types differ.
    if (a.empty() && b.empty()) return true;
    // Type and size are compared first, so the memcmp covers the same number of bytes on both
    // sides. The clones are continuous even if a or b is a view with gaps between its rows.
    return a.type() == b.type() && a.size == b.size &&
           (a.empty() || std::memcmp(a.clone().data, b.clone().data, a.total() * a.elemSize()) == 0);
}

TYPED_TEST(OverridesTyped, HostImagesTakeTheirSizesFromThePixelArray) {
    using T = TypeParam;
    using K2 = nuImage2D<T>;
    using K3 = nuImage3D<T>;
    struct Case {
        Dims host;
        bool threeD;
        int rows, cols, channels;
    };
    // The two-dimensional class drops sizes of 1, so 1x6x3 becomes 6 by 3 and 4x1x3 becomes 4 by
    // 3, but a 1 is put back where fewer than two sizes remain: 1x1x3 gives 1 by 3. The
    // three-dimensional class reads the last size as channels: 4x5 gains a leading 1 and becomes 1
    // by 4 with 5 channels, 1x6x3 stays as it is, and 4x5x1x2 loses its 1 to become 4 by 5 with 2
    // channels.
    const std::vector<Case> cases = {
        {{4, 5}, false, 4, 5, 1},    {{1, 6, 3}, false, 6, 3, 1}, {{4, 1, 3}, false, 4, 3, 1},
        {{1, 1, 3}, false, 1, 3, 1}, {{0, 0}, false, 0, 0, 1},    {{4, 5, 3}, true, 4, 5, 3},
        {{4, 5}, true, 1, 4, 5},     {{1, 6, 3}, true, 1, 6, 3},  {{4, 5, 1, 2}, true, 4, 5, 2},
    };
    for (const Case& c : cases) {
        HArray pixels = samples::hostSamples<T>(c.host);
        const PT construct = c.threeD ? pt<bindings::wrappers::constructHostImage<K3>>()
                                      : pt<bindings::wrappers::constructHostImage<K2>>();
        HArray image = ok(call(construct, {&pixels}));
        const auto h = readHandle(image);
        EXPECT_EQ(h.classID, c.threeD ? classid::of<K3> : classid::of<K2>);
        // The shared pointer's class identifier is expected right after that of the class itself;
        // handles forged in later tests follow the same numbering.
        EXPECT_EQ(h.sharedPtrClassID, h.classID + 1);
        EXPECT_NE(h.sharedPtrAddress, 0u);
        // getVal hands out the matrix OpenCV builds from the same values.
        HArray value = ok(call(c.threeD ? pt<getVal<K3>>() : pt<getVal<K2>>(), {&image}));
        // The matrix comes back as an object with a handle of its own, so it is released
        // separately from the image below.
        EXPECT_EQ(readHandle(value).classID, classid::of<cv::Mat>);
        EXPECT_TRUE(sameMat(object<cv::Mat>(value), expectedMat<T>(c.rows, c.cols, c.channels))) << c.host.size();
        silent(call(pt<release<cv::Mat>>(), {&value}));
        silent(call(c.threeD ? pt<release<K3>>() : pt<release<K2>>(), {&image}));
    }
}

TYPED_TEST(OverridesTyped, HostImageRefusals) {
    using T = TypeParam;
    const PT make2 = pt<bindings::wrappers::constructHostImage<nuImage2D<T>>>();
    const PT make3 = pt<bindings::wrappers::constructHostImage<nuImage3D<T>>>();
    HArray rgb = samples::hostSamples<T>({4, 5, 3});
    // Three sizes differ from 1, so no choice of dropped sizes leaves a two-dimensional image.
    error(call(make2, {&rgb}), kInterface, "InvalidSize: input 0 has sizes 4x5x3, more than 2 of them other than 1");
    // By the rule for two sizes this would be 1 by 2 with 600 channels, above OpenCV's limit of
    // 512. The 0x0 array below fails at the other end, with 0 channels.
    HArray wide = samples::hostSamples<T>({2, 600});  // 600 channels
    error(call(make3, {&wide}), kStd, "channels >= 1");
    HArray none = samples::hostSamples<T>({0, 0});  // no channels
    error(call(make3, {&none}), kStd, "channels >= 1");
    // Picks a numeric type that is certain to differ from T: float when T is the host's double
    // (type 3), double otherwise.
    HArray other = Elem<T>::host == 3 ? HArray::numeric<float>({1}, {1, 1}) : HArray::numeric<double>({1}, {1, 1});
    error(call(make2, {&other}), kHostError, kWrongType);
    error(call(make3, {&other}), kHostError, kWrongType);
    // A handle is no pixel array, so the wrong type is what gets reported, even though the address
    // is 0 as well.
    HArray handle = testhost::makeHandle({0, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1});
    error(call(make2, {&handle}), kHostError, kWrongType);
    HArray px = samples::hostSamples<T>({2, 2});
    silent(call(make2, {}));
    silent(call(make2, {&px, &px}));
    silent(call(make3, {&px, &px}));
}

TYPED_TEST(OverridesTyped, PixelReadsPutEveryElementAtItsLogicalIndex) {
    using T = TypeParam;
    for (int channels : {1, 3}) {
        // 2-D: [h, w, c] with (i, j, k) = channel k of element (i, j).
        cv::Mat m2 = expectedMat<T>(4, 5, channels);
        // Declared after m2 and so destroyed before it, while the matrix still exists. The other
        // tests keep the same order.
        const RecordsGoWith m2Records(m2);
        // The handle refers to the local m2 and does not own it, so the test never releases mh;
        // the image made from it is a separate object and is released.
        HArray mh = unwrap(kx::kxCppCreateStructFromReference(m2));
        HArray image = ok(call(pt<fromMat<imageFromMat<T>>>(), {&mh}));
        EXPECT_EQ(readHandle(image).classID, classid::of<imageFromMat<T>>);
        HArray a = ok(call(pt<bindings::wrappers::getImagePixels<imageFromMat<T>>>(), {&image}));
        EXPECT_EQ(a.type(), Elem<T>::host);
        const std::vector<T> v = a.values<T>();
        // An ASSERT, because the loops below index v directly and would run past its end if it
        // were too short.
        ASSERT_EQ(v.size(), 20u * channels);
        // Host arrays are column-major with the channel as third index, while OpenCV stores rows
        // of interleaved channels. With 3 channels, (i, j, k) = (1, 2, 1) is host element 1 + 4 *
        // (2 + 5 * 1) = 29, but value (1 * 5 + 2) * 3 + 1 = 22 in the matrix.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 5; ++j)
                for (int k = 0; k < channels; ++k)
                    EXPECT_EQ(v[i + 4 * (j + 5 * k)], m2.ptr<T>(i, j)[k]);
        // Every read is a fresh array with the same contents.
        HArray again = ok(call(pt<bindings::wrappers::getImagePixels<imageFromMat<T>>>(), {&image}));
        EXPECT_FALSE(again.sameData(a));
        EXPECT_EQ(again.values<T>(), v);
        silent(call(pt<release<imageFromMat<T>>>(), {&image}));

        // 3-D: [h, w, c, d3] with (i, j, k, l) = channel k of element (i, j, l).
        const int s3[] = {2, 3, 4};
        cv::Mat m3(3, s3, CV_MAKETYPE(Elem<T>::depth, channels));
        const RecordsGoWith m3Records(m3);
        // total() counts elements without their channels, so the number of values is total() times
        // channels; for 3 channels that is 24 * 3 = 72.
        std::vector<T> v3 = rowMajor<T>(m3.total() * channels);
        std::memcpy(m3.data, v3.data(), v3.size() * sizeof(T));
        HArray h3 = unwrap(kx::kxCppCreateStructFromReference(m3));
        HArray i3 = ok(call(pt<fromMat<imageFromMat3D<T>>>(), {&h3}));
        HArray a3 = ok(call(pt<bindings::wrappers::getImagePixels<imageFromMat3D<T>>>(), {&i3}));
        const std::vector<T> w3 = a3.values<T>();
        ASSERT_EQ(w3.size(), m3.total() * channels);
        // The channel stays third and the matrix's last dimension moves behind it. With 3
        // channels, (i, j, k, l) = (1, 2, 0, 3) is host element 1 + 2 * (2 + 3 * (0 + 3 * 3)) =
        // 59, and value ((1 * 3 + 2) * 4 + 3) * 3 = 69 in the matrix.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < channels; ++k)
                    for (int l = 0; l < 4; ++l)
                        EXPECT_EQ(w3[i + 2 * (j + 3 * (k + channels * l))], m3.ptr<T>(i, j, l)[k]);
        silent(call(pt<release<imageFromMat3D<T>>>(), {&i3}));

        // 4-D: [h, w, c, d3, d4] with (a, b, k, d, e) = channel k of (a, b, d, e).
        const int s4[] = {2, 2, 3, 2};
        cv::Mat m4(4, s4, CV_MAKETYPE(Elem<T>::depth, channels));
        const RecordsGoWith m4Records(m4);
        std::vector<T> v4 = rowMajor<T>(m4.total() * channels);
        std::memcpy(m4.data, v4.data(), v4.size() * sizeof(T));
        HArray h4 = unwrap(kx::kxCppCreateStructFromReference(m4));
        HArray i4 = ok(call(pt<fromMat<imageFromMat4D<T>>>(), {&h4}));
        HArray a4 = ok(call(pt<bindings::wrappers::getImagePixels<imageFromMat4D<T>>>(), {&i4}));
        const std::vector<T> w4 = a4.values<T>();
        ASSERT_EQ(w4.size(), m4.total() * channels);
        for (int p = 0; p < 2; ++p)
            for (int q = 0; q < 2; ++q)
                for (int k = 0; k < channels; ++k)
                    for (int d = 0; d < 3; ++d)
                        for (int e = 0; e < 2; ++e) {
                            // The matrix is addressed without the channel, which then selects a
                            // value inside the element. With 3 channels, (p, q, k, d, e) = (1, 0,
                            // 2, 1, 1) is host element 1 + 2 * (0 + 2 * (2 + 3 * (1 + 3 * 1))) =
                            // 57.
                            const int idx[] = {p, q, d, e};
                            EXPECT_EQ(w4[p + 2 * (q + 2 * (k + channels * (d + 3 * e)))], m4.ptr<T>(idx)[k]);
                        }
        silent(call(pt<release<imageFromMat4D<T>>>(), {&i4}));
    }
}

// An object the construction passthrough makes for the host and one made
// with the default store, from the same matrix, read the same; the host's
// object hands out its own array at the first read and copies afterwards.
template <typename C>
void expectHostOrderReadsLikeDefault(const cv::Mat& source) {
    using T = std::remove_pointer_t<decltype(C::Ptr)>;
    // Copying a cv::Mat copies only the header: the pixels, and any gaps of a view, stay those of
    // source. The named local gives the handle something to refer to.
    cv::Mat header = source;
    const RecordsGoWith records(header);
    HArray mh = unwrap(kx::kxCppCreateStructFromReference(header));
    HArray plain = ok(call(pt<fromMat<C>>(), {&mh}));
    HArray host = ok(call(pt<bindings::wrappers::constructImageForHost<C>>(), {&mh}));
    const PT read = pt<bindings::wrappers::getImagePixels<C>>();
    // Both objects are read through the same passthrough, so a difference can only come from how
    // their pixels are stored.
    const HArray expected = ok(call(read, {&plain}));
    const HArray first = ok(call(read, {&host}));
    EXPECT_EQ(first.type(), expected.type());
    EXPECT_EQ(first.dims(), expected.dims());
    EXPECT_EQ(first.values<T>(), expected.values<T>());
    // No elements, or the first pixels of a larger matrix that are no grid: the default store.
    const bool hostOrder = std::get_deleter<bindings::wrappers::detail::HostPixels<T>>(object<C>(host).buffer()) != nullptr;
    // The two-dimensional class is recognized by having no dims3 field. The store itself is told
    // by the deleter of the object's buffer: std::get_deleter gives null unless the deleter has
    // exactly the type asked for.
    constexpr bool twoD = !requires(const C& x) { x.dims3; };
    // A 4 by 4 view of a 6 by 7 matrix has gaps but only two dimensions, so it gets host order.
    // The two-dimensional class over a whole 3-D matrix gets it because the matrix is continuous;
    // over a 3-D view with gaps it does not. The classes with dims3 need only some elements.
    EXPECT_EQ(hostOrder, first.numel() > 0 && (!twoD || source.dims <= 2 || source.isContinuous()));
    if (hostOrder) {
        // The first read hands out the very memory Ptr points to, without a copy.
        EXPECT_EQ(qdaHostData(first.get()), static_cast<const void*>(object<C>(host).Ptr));
    }
    // A copy shares the pixels; every later read is a fresh array.
    HArray copied = ok(call(pt<copy<C>>(), {&host}));
    // The original goes before the copy is read, so the reads that follow also show that the copy
    // alone keeps the pixels alive.
    silent(call(pt<release<C>>(), {&host}));
    const HArray second = ok(call(read, {&copied}));
    EXPECT_FALSE(second.sameData(first));
    EXPECT_EQ(second.dims(), expected.dims());
    EXPECT_EQ(second.values<T>(), expected.values<T>());
    // A write to the first answer (the host's arrays are copy-on-write) gives
    // the writer a copy of its own: the object reads as before.
    if (hostOrder) {
        // The wrapper starts out sharing its data with first. Taking a writable iterator has to
        // separate the two before the write lands, or the change would reach both first and the
        // object's pixels.
        quilix::data::TypedArray<T> written(wrap(first));
        *written.begin() = static_cast<T>(*written.begin() + 1);
        EXPECT_FALSE(qdaHostSameData(written.handle(), first.get()));
    }
    // Checked on both sides: the array handed out earlier and a new read of the object must still
    // hold the old values.
    EXPECT_EQ(first.values<T>(), expected.values<T>());
    EXPECT_EQ(ok(call(read, {&copied})).values<T>(), expected.values<T>());
    silent(call(pt<release<C>>(), {&copied}));
    silent(call(pt<release<C>>(), {&plain}));
}

TYPED_TEST(OverridesTyped, HostOrderObjectsReadLikeDefaultOnes) {
    using T = TypeParam;
    for (int channels : {1, 3}) {
        SCOPED_TRACE(channels);
        const int type = CV_MAKETYPE(Elem<T>::depth, channels);
        const cv::Mat m2 = expectedMat<T>(6, 7, channels);
        expectHostOrderReadsLikeDefault<imageFromMat<T>>(m2);
        // Rows 1 to 4 and columns 2 to 5, since the end of a cv::Range is exclusive: a 4 by 4 view
        // whose rows lie 7 elements apart. The single column below has the same gaps.
        expectHostOrderReadsLikeDefault<imageFromMat<T>>(m2(cv::Range(1, 5), cv::Range(2, 6)));
        expectHostOrderReadsLikeDefault<imageFromMat<T>>(m2.col(3));
        const int s3[] = {3, 4, 5}, s4[] = {2, 3, 4, 3};
        cv::Mat m3(3, s3, type), m4(4, s4, type);
        const std::vector<T> v3 = rowMajor<T>(m3.total() * channels), v4 = rowMajor<T>(m4.total() * channels);
        std::memcpy(m3.data, v3.data(), v3.size() * sizeof(T));
        std::memcpy(m4.data, v4.data(), v4.size() * sizeof(T));
        expectHostOrderReadsLikeDefault<imageFromMat3D<T>>(m3);
        const cv::Range r3[] = {cv::Range(1, 3), cv::Range(0, 4), cv::Range(1, 4)};
        expectHostOrderReadsLikeDefault<imageFromMat3D<T>>(m3(r3));
        expectHostOrderReadsLikeDefault<imageFromMat4D<T>>(m4);
        const cv::Range r4[] = {cv::Range::all(), cv::Range(1, 3), cv::Range(1, 4), cv::Range(0, 2)};
        // The ranges leave 2x2x3x2 out of 2x3x4x3, so the view has gaps in several dimensions at
        // once.
        expectHostOrderReadsLikeDefault<imageFromMat4D<T>>(m4(r4));
        // The two-dimensional class over a larger matrix: its first pixels,
        // continuous or not.
        expectHostOrderReadsLikeDefault<imageFromMat<T>>(m3);
        expectHostOrderReadsLikeDefault<imageFromMat<T>>(m3(r3));
        // No elements: the default store.
        expectHostOrderReadsLikeDefault<imageFromMat<T>>(cv::Mat(0, 4, type));

        // The pixels are copied when the object is made.
        cv::Mat fresh = expectedMat<T>(4, 5, channels);
        const RecordsGoWith freshRecords(fresh);
        HArray fh = unwrap(kx::kxCppCreateStructFromReference(fresh));
        HArray plain = ok(call(pt<fromMat<imageFromMat<T>>>(), {&fh}));
        HArray image = ok(call(pt<bindings::wrappers::constructImageForHost<imageFromMat<T>>>(), {&fh}));
        // The source is cleared after both objects are made and before either is read. Comparing
        // them shows that they agree; that the default store keeps its own copy is checked against
        // values saved beforehand in CopiesShareTheBufferWhichOutlivesTheSource.
        fresh.setTo(0);
        const PT read = pt<bindings::wrappers::getImagePixels<imageFromMat<T>>>();
        EXPECT_EQ(ok(call(read, {&image})).values<T>(), ok(call(read, {&plain})).values<T>());
        silent(call(pt<release<imageFromMat<T>>>(), {&image}));
        silent(call(pt<release<imageFromMat<T>>>(), {&plain}));
    }
}

TEST_F(Overrides, PixelReadsOfEmptyAndNullBuffers) {
    // An empty matrix: an empty host array, no null pointer read.
    cv::Mat empty;
    const RecordsGoWith emptyRecords(empty);
    HArray eh = unwrap(kx::kxCppCreateStructFromReference(empty));
    HArray image = ok(call(pt<fromMat<imageFromMat<int>>>(), {&eh}));
    HArray a = ok(call(pt<bindings::wrappers::getImagePixels<imageFromMat<int>>>(), {&image}));
    EXPECT_EQ(a.numel(), 0u);
    // An empty answer still carries the element type of the class, unlike the null Ptr case below,
    // which falls back to double.
    EXPECT_EQ(a.type(), 9);
    silent(call(pt<release<imageFromMat<int>>>(), {&image}));

    cv::Mat noRows(0, 4, CV_16UC2);
    const RecordsGoWith noRowsRecords(noRows);
    HArray nh = unwrap(kx::kxCppCreateStructFromReference(noRows));
    HArray image2 = ok(call(pt<fromMat<imageFromMat<unsigned short>>>(), {&nh}));
    HArray b = ok(call(pt<bindings::wrappers::getImagePixels<imageFromMat<unsigned short>>>(), {&image2}));
    // The missing rows do not collapse the other extents: width 4 and the 2 channels are still
    // reported.
    EXPECT_EQ(b.dims(), (Dims{0, 4, 2}));
    silent(call(pt<release<imageFromMat<unsigned short>>>(), {&image2}));

    // An object whose Ptr is null (not made by its constructor): 0-by-0 double.
    imageFromMat<float> local{cv::Mat(2, 2, CV_32F, cv::Scalar(1))};
    // Only the pointer is cleared; the object was built from a 2 by 2 matrix. The answer is 0 by 0
    // all the same, so a null Ptr outweighs the extents.
    local.Ptr = nullptr;
    const RecordsGoWith localRecords(local);
    HArray borrowed = unwrap(kx::kxCppCreateStructFromReference(local));
    HArray c = ok(call(pt<bindings::wrappers::getImagePixels<imageFromMat<float>>>(), {&borrowed}));
    EXPECT_EQ(c.type(), 3);
    EXPECT_EQ(c.dims(), (Dims{0, 0}));
}

TEST_F(Overrides, PixelReadRefusesForeignNullAndMiscountedInputs) {
    cv::Mat m(2, 2, CV_32S, cv::Scalar(7));
    const RecordsGoWith records(m);
    HArray mh = unwrap(kx::kxCppCreateStructFromReference(m));
    HArray image = ok(call(pt<fromMat<imageFromMat<int>>>(), {&mh}));
    const auto f = readHandle(image);
    const PT read = pt<bindings::wrappers::getImagePixels<imageFromMat<int>>>();
    // The address is that of a live imageFromMat<int>, so only the class identifier can cause the
    // refusal. Neighbouring identifiers, the same class with another element type and the classes
    // of more dimensions are all turned away: the match has to be exact.
    for (std::uint32_t id : {classid::of<imageFromMat<double>>, classid::of<imageFromMat<int>> + 1,
                             classid::of<imageFromMat<int>> + 2, classid::of<imageFromMat3D<int>>,
                             classid::of<imageFromMat4D<int>>, classid::of<cv::Mat>}) {
        HArray other = testhost::makeHandle({f.address, id, 0, id + 1});
        error(call(read, {&other}), kInterface, kAccessViolation);
    }
    HArray null = testhost::makeHandle({0, classid::of<imageFromMat<int>>, 0, classid::of<imageFromMat<int>> + 1});
    error(call(read, {&null}), kInterface, "NullObject: input 0 (imageFromMat<int>) is a handle of address 0");
    // Both the address and the class are wrong here, and the null address is what gets reported,
    // so it takes precedence over the class.
    HArray nullOther = testhost::makeHandle({0, 1234, 0, 0});
    error(call(read, {&nullOther}), kInterface, errors::kNullObject);
    HArray notHandle = HArray::scalar<double>(1);
    error(call(read, {&notHandle}), kHostError, kWrongType);
    silent(call(read, {}));
    silent(call(read, {&image, &image}));
    // The matrix constructor refuses address 0 and non-matrices alike.
    HArray nullMat = testhost::makeHandle({0, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1});
    error(call(pt<fromMat<imageFromMat<int>>>(), {&nullMat}), kInterface, "NullObject: input 0 (cv::Mat) is a handle of address 0");
    // The reverse mix-up: an image handle where a matrix is expected.
    error(call(pt<fromMat<imageFromMat<int>>>(), {&image}), kInterface, kAccessViolation);
    silent(call(pt<release<imageFromMat<int>>>(), {&image}));
}

// The extents a read takes from the object's fields, which the host may
// set: a negative one, or ones whose product passes the address range, are
// refused with the field and its value, before anything is read.
TEST_F(Overrides, PixelReadsRefuseExtentsThatDescribeNoBuffer) {
    imageFromMat4D<int> local{cv::Mat(std::vector<int>{2, 2, 2, 2}, CV_32S, cv::Scalar(1))};
    const RecordsGoWith records(local);
    HArray borrowed = unwrap(kx::kxCppCreateStructFromReference(local));
    const PT read = pt<bindings::wrappers::getImagePixels<imageFromMat4D<int>>>();
    // The cases point straight into local. The borrowed handle refers to that same object, so a
    // value written through field is what the next read sees.
    const struct {
        int* field;
        int value;
        const char* message;
    } cases[] = {
        {&local.height, -2, "InvalidSize: input 0's height -2 is negative"},
        {&local.channels, -1, "InvalidSize: input 0's channels -1 is negative"},
        {&local.dims4, INT_MIN, "InvalidSize: input 0's dims4 -2147483648 is negative"},
    };
    for (const auto& c : cases) {
        // The old value is put back after the call, so one field at a time is bad and the message
        // can only be about that one.
        const int kept = *c.field;
        *c.field = c.value;
        error(call(read, {&borrowed}), kInterface, c.message);
        *c.field = kept;
    }
    // None of these is negative, so the sign check lets them through and the product has to be
    // caught: five factors of nearly 2^31 make about 2^155, far beyond 64 bits.
    local.height = local.width = local.channels = local.dims3 = local.dims4 = INT_MAX;
    error(call(read, {&borrowed}), kInterface,
          "InvalidSize: a result of extents 2147483647x2147483647x2147483647x2147483647x2147483647 holds more elements "
          "than the address range");
}

TEST_F(Overrides, CopiesShareTheBufferWhichOutlivesTheSource) {
    cv::Mat m(3, 3, CV_16SC3);
    const RecordsGoWith records(m);
    // The values are random, so the test compares with a read taken before the source changes
    // instead of with fixed numbers.
    cv::randu(m, -1000, 1000);
    HArray mh = unwrap(kx::kxCppCreateStructFromReference(m));
    HArray source = ok(call(pt<fromMat<imageFromMat<short>>>(), {&mh}));
    HArray copied = ok(call(pt<copy<imageFromMat<short>>>(), {&source}));
    // Equal pointers show that copying the object shares the buffer and duplicates no pixels.
    EXPECT_EQ(object<imageFromMat<short>>(copied).Ptr, object<imageFromMat<short>>(source).Ptr);
    const PT read = pt<bindings::wrappers::getImagePixels<imageFromMat<short>>>();
    const std::vector<short> before = ok(call(read, {&source})).values<short>();
    m.setTo(0);  // the object has its own copy
    // From here on the copy is the only owner of the buffer, and the matrix it came from has been
    // cleared.
    silent(call(pt<release<imageFromMat<short>>>(), {&source}));
    EXPECT_EQ(ok(call(read, {&copied})).values<short>(), before);
    // dims is writable and changes nothing else.
    HArray seven = HArray::scalar<long long>((1LL << 32) + 7);
    // The value is 4294967303, too large for an int. The setter keeps the low 32 bits, which are
    // 7, and raises no error.
    silent(call(pt<setDims<imageFromMat<short>>>(), {&copied, &seven}));
    EXPECT_EQ(object<imageFromMat<short>>(copied).dims, 7);
    EXPECT_EQ(ok(call(pt<getHeight<imageFromMat<short>>>(), {&copied})).scalarValue<long long>(), 3);
    EXPECT_EQ(ok(call(read, {&copied})).values<short>(), before);
    silent(call(pt<release<imageFromMat<short>>>(), {&copied}));
}

TEST_F(Overrides, MatrixOfAnotherDepthIsRefusedThroughTheErrorProtocol) {
    cv::Mat m(2, 2, CV_8U, cv::Scalar(1));
    const RecordsGoWith records(m);
    HArray mh = unwrap(kx::kxCppCreateStructFromReference(m));
    // CV_8U and signed char have elements of the same size, so only the comparison of depths can
    // tell them apart. In the next call the depth fits, and the 2 dimensions are refused where 3
    // are needed.
    error(call(pt<fromMat<imageFromMat<signed char>>>(), {&mh}), kStd, "imgDepth == depth");
    error(call(pt<fromMat<imageFromMat3D<unsigned char>>>(), {&mh}), kStd, "imgDims == dims");
}

}  // namespace QX_UNIT
}  // namespace
