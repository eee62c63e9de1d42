// What the proxies and the matrices taken out of them keep alive. Each test
// releases an object before what refers to it, in the order a host may, and
// then uses the referring object: without the shares the library keeps, each
// case reads freed memory, or ends the process (a device-side buffer released
// while a dense matrix maps it). Each one passing, with the elements intact,
// shows the process survives.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "core_proxies/support.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using checks::expectRefused;
using namespace support;

class Lifetimes : public libtest::LibraryTest {};

const std::string kAdd =
    "F/cv::add@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]"
    "ConstRef,[int]#[void]";

HArray matRef(const HArray& out) { return make("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&out}); }

TEST_F(Lifetimes, ProxiesKeepTheirMatricesAfterTheHostReleasesThem) {
    Owned o;
    const std::vector<float> a = {1, 2, 3, 4, 5, 6};
    const HArray& src = denseMatrix<float>(o, 2, 3, a);
    const HArray& dst = o.make("cv::Mat", "A/cv::Mat");
    const HArray& in = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&src});
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&dst});
    const HArray& inCopy = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::_InputArray]ConstRef", {&in});
    o.releaseNow(src);
    o.releaseNow(dst);
    o.releaseNow(in);  // the copy keeps its source proxy, and so the matrix
    expectSilent(call(kAdd, {&inCopy, &inCopy, &out}));
    cv::Mat expected;
    cv::add(cvMatrix<float>(2, 3, a), cvMatrix<float>(2, 3, a), expected);
    EXPECT_EQ(elementsOf<float>(matRef(out)), elementsOf<float>(expected));
    EXPECT_EQ(elementsOf<float>(o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&inCopy})), a);
}

// What a call through an output proxy makes its target give up goes with it:
// the handle of a matrix's old storage record, once the call has given the
// matrix new storage; the handles of a vector's old elements and of their
// members, once the call has moved the vector. Each is refused instead of
// reading freed memory; what the target holds now is served.
TEST_F(Lifetimes, WhatACallThroughAProxyMakesItsTargetGiveUpGoes) {
    Owned o;
    const std::vector<float> a = {1, 2, 3, 4, 5, 6};
    const HArray& src = denseMatrix<float>(o, 2, 3, a);
    const HArray& in = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&src});
    const HArray& dst = denseMatrix<float>(o, 1, 1, {7});
    const HArray u = make("DM/?get/cv::Mat/u", {&dst});
    EXPECT_EQ(int64Of(make("DM/?get/cv::UMatData/refcount", {&u})), 1);
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&dst});
    expectSilent(call(kAdd, {&in, &in, &out}));
    expectRefused(call("DM/?get/cv::UMatData/refcount", {&u}), kUnknownHandle);
    const cv::Mat& target = *reinterpret_cast<const cv::Mat*>(readHandle(dst).address);
    EXPECT_EQ(int64Of(make("DM/?get/cv::UMatData/refcount", {lit(make("DM/?get/cv::Mat/u", {&dst}))})), target.u->refcount);
    // A vector of one matrix that a split makes three planes moves.
    const HArray& mats = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {lit(i64row({1}))}));
    std::vector<cv::Mat>& planes = hostarrays::vectorOf<cv::Mat>(mats);
    planes[0] = cvMatrix<float>(2, 3, a);
    const cv::Mat* before = planes.data();
    const HArray first = make("V/cv::Mat/getElem", {&mats, lit(i64(0))});
    const HArray size = make("DM/?get/cv::Mat/size", {&first});
    EXPECT_EQ(int64Of(make("MF/cv::MatSize/dims#[int]", {&size})), 2);
    const HArray& planesOut = o.make("cv::_OutputArray", "A/cv::_OutputArray@[" + kVecMat + "]Ref", {&mats});
    const cv::Mat rgb(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    const HArray& rgbMat = o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(rgb));
    const HArray& rgbIn = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&rgbMat});
    expectSilent(call("F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&rgbIn, &planesOut}));
    ASSERT_NE(planes.data(), before);
    expectRefused(call("MF/cv::MatSize/dims#[int]", {&size}), kUnknownHandle);
    expectRefused(call("DM/?get/cv::Mat/size", {&first}), kUnknownHandle);
    std::vector<cv::Mat> expected;
    cv::split(rgb, expected);
    for (long long i = 0; i < 3; ++i) {
        const HArray plane = make("V/cv::Mat/getElem", {&mats, lit(i64(i))});
        EXPECT_TRUE(checks::sameMat(planes[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)])) << i;
        EXPECT_EQ(readHandle(plane).address, reinterpret_cast<std::uint64_t>(&planes[static_cast<std::size_t>(i)]));
    }
}

// What is taken from a matrix of a host-side array depends on the array,
// whichever handle of the matrix it was taken through: the sizes and the
// storage record taken through getMatRef of a proxy over the array stay
// once the proxy is released (the array still holds the matrix), and go
// when the array gives the matrix up.
TEST_F(Lifetimes, WhatIsTakenFromAnArraysMatrixThroughAProxyLivesAsTheArrayHoldsIt) {
    Owned o;
    const HArray& mats = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {lit(i64row({1}))}));
    std::vector<cv::Mat>& planes = hostarrays::vectorOf<cv::Mat>(mats);
    const HArray& planesOut = o.make("cv::_OutputArray", "A/cv::_OutputArray@[" + kVecMat + "]Ref", {&mats});
    const cv::Mat rgb(2, 5, CV_8UC3, cv::Scalar(1, 2, 3));
    const HArray& rgbMat = o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(rgb));
    const HArray& rgbIn = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&rgbMat});
    expectSilent(call("F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&rgbIn, &planesOut}));
    ASSERT_EQ(planes.size(), 3u);
    // The proxy's handle of the first plane before the array's own.
    const HArray viaProxy = make("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&planesOut, lit(i64(0))});
    const HArray element = make("V/cv::Mat/getElem", {&mats, lit(i64(0))});
    EXPECT_EQ(readHandle(viaProxy).address, readHandle(element).address);
    const HArray size = make("DM/?get/cv::Mat/size", {&viaProxy});
    const HArray u = make("DM/?get/cv::Mat/u", {&viaProxy});
    o.releaseNow(planesOut);
    EXPECT_EQ(int64Of(make("MF/cv::MatSize/dims#[int]", {&size})), planes[0].dims);
    EXPECT_EQ(int64Of(make("DM/?get/cv::UMatData/refcount", {&u})), planes[0].u->refcount);
    expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(0)), &rgbMat}));
    expectRefused(call("DM/?get/cv::UMatData/refcount", {&u}), kUnknownHandle);
    for (int i = 0; i < 3; ++i) o.keep("cv::Mat", make("V/cv::Mat/removeLast", {&mats}));
    expectRefused(call("MF/cv::MatSize/dims#[int]", {&size}), kUnknownHandle);
}

// A proxy keeps the owner its object's read admitted: the handle struct is
// viewed once and each field the read needs is read once (a field read is
// host operation 19 followed by 97; the result's fields are stored, 19 then
// 102).
TEST_F(Lifetimes, ProxiesReadTheHandleOfWhatTheyKeepOnce) {
    const struct {
        const char *cls, *key;
    } proxies[] = {{"cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef"},
                   {"cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref"},
                   {"cv::_InputOutputArray", "A/cv::_InputOutputArray@[cv::Mat]Ref"}};
    for (const auto& p : proxies) {
        SCOPED_TRACE(p.key);
        Owned o;
        const HArray& m = o.make("cv::Mat", "A/cv::Mat");
        qdaTestLogClear();
        qdaTestLogEnable(1);
        (void)o.make(p.cls, p.key, {&m});
        qdaTestLogEnable(0);
        std::map<std::string, int> reads;
        int views = 0;
        for (std::size_t i = 0; i < qdaTestLogSize(); ++i) {
            QdaLogEntry e, next;
            qdaTestLogEntry(i, &e);
            views += e.operation == 59;
            if (e.operation == 19 && qdaTestLogEntry(i + 1, &next) && next.operation == 97)
                ++reads[std::string(e.text, std::min<std::size_t>(e.textLength, sizeof e.text))];
        }
        qdaTestLogClear();
        EXPECT_EQ(views, 1);
        EXPECT_EQ(reads, (std::map<std::string, int>{{"address", 1}, {"classID", 1}, {"sharedPtrAddress", 1}}));
    }
}

TEST_F(Lifetimes, ProxiesKeepTheirDeviceMatrices) {
    Owned o;
    const HArray& um = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::Scalar_<double>]ConstRef,[cv::UMatUsageFlags]",
                              {lit(i64(2)), lit(i64(2)), lit(i64(CV_8U)),
                               &o.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double]", {lit(f64(9))})});
    const HArray& out = o.make("cv::_InputOutputArray", "A/cv::_InputOutputArray@[cv::UMat]Ref", {&um});
    o.releaseNow(um);
    const HArray ref = make("MF/cv::_OutputArray/getUMatRef@[int]#[cv::UMat]Ref", {&out});
    const HArray& m = o.make("cv::Mat", "MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]", {&ref, lit(i64(cv::ACCESS_READ))});
    EXPECT_EQ(elementsOf<unsigned char>(m), std::vector<unsigned char>(4, 9));
}

TEST_F(Lifetimes, CopiesOfANumberProxyKeepTheNumber) {
    Owned o;
    const HArray& num = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(-7.25))});
    const HArray& copy = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::_InputArray]ConstRef", {&num});
    o.releaseNow(num);
    EXPECT_EQ(elementsOf<double>(o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&copy})),
              std::vector<double>{-7.25});
}

TEST_F(Lifetimes, MatricesOverAFixedSizeVectorKeepTheVector) {
    Owned o;
    const HArray& sc = o.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double],[double],[double],[double]",
                              {lit(f64(1)), lit(f64(2)), lit(f64(3)), lit(f64(4))});
    const HArray& p = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Matx<double, 4, 1>]ConstRef", {&sc});
    const HArray& m = o.make("cv::Mat", "MF/cv::_InputArray/getMat_@[int]#[cv::Mat]", {&p});
    const HArray& u = o.make("cv::UMat", "MF/cv::_InputArray/getUMat@[int]#[cv::UMat]", {&p});
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& rows = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&none}));
    expectSilent(call("MF/cv::_InputArray/getMatVector@[" + kVecMat + "]Ref#[void]", {&p, &rows}));
    o.releaseNow(p);
    o.releaseNow(sc);
    EXPECT_EQ(elementsOf<double>(m), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(elementsOf<double>(o.make("cv::Mat", "MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]",
                                        {&u, lit(i64(cv::ACCESS_READ))})),
              (std::vector<double>{1, 2, 3, 4}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(elementsOf<double>(make("V/cv::Mat/getElem", {&rows, lit(i64(i))})),
                  std::vector<double>{double(i + 1)});
}

TEST_F(Lifetimes, RowsOfAMatrixKeepItsElements) {
    Owned o;
    const HArray& m = denseMatrix<int>(o, 3, 2, {1, 2, 3, 4, 5, 6});
    const HArray& p = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&m});
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& rows = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&none}));
    expectSilent(call("MF/cv::_InputArray/getMatVector@[" + kVecMat + "]Ref#[void]", {&p, &rows}));
    // Reallocating the matrix through another proxy and releasing it leave the
    // rows over the elements they were taken from.
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&m});
    expectSilent(call("MF/cv::_OutputArray/create@[int],[int],[int],[int],[bool],[cv::_OutputArray::DepthMask]#[void]",
                      {&out, lit(i64(50)), lit(i64(50)), lit(i64(CV_64F))}));
    o.releaseNow(out);
    o.releaseNow(p);
    o.releaseNow(m);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(elementsOf<int>(make("V/cv::Mat/getElem", {&rows, lit(i64(i))})),
                  (std::vector<int>{2 * i + 1, 2 * i + 2}));
}

// The library ends the process (an assertion in a destructor) when the last
// device-side header of a buffer goes while a dense matrix maps it.
TEST_F(Lifetimes, MappedMatricesKeepTheirDeviceBuffer) {
    Owned o;
    const HArray& um = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                              {lit(i64(3)), lit(i64(4)), lit(i64(CV_32F))});
    const HArray& fill = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(0.5))});
    release("cv::UMat", make("MF/cv::UMat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::UMat]Ref",
                             {&um, &fill}));
    const HArray& mapped = o.make("cv::Mat", "MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]", {&um, lit(i64(cv::ACCESS_RW))});
    const HArray& copy = o.make("cv::Mat", "A/cv::Mat@[cv::Mat]ConstRef", {&mapped});
    const HArray& row = o.make("cv::Mat", "MF/cv::Mat/row@[int]#[cv::Mat]", {&mapped, lit(i64(2))});
    const HArray& p = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::UMat]ConstRef", {&um});
    const HArray& viaProxy = o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&p});
    o.releaseNow(p);
    o.releaseNow(um);
    o.releaseNow(mapped);
    EXPECT_EQ(elementsOf<float>(copy), std::vector<float>(12, 0.5f));
    EXPECT_EQ(elementsOf<float>(row), std::vector<float>(4, 0.5f));
    EXPECT_EQ(elementsOf<float>(viaProxy), std::vector<float>(12, 0.5f));
    // A device-side matrix made from a mapped matrix keeps it in turn.
    const HArray& back = o.make("cv::UMat", "MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                                {&copy, lit(i64(cv::ACCESS_READ))});
    o.releaseNow(copy);
    o.releaseNow(viaProxy);
    EXPECT_EQ(elementsOf<float>(o.make("cv::Mat", "MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]",
                                       {&back, lit(i64(cv::ACCESS_READ))})),
              std::vector<float>(12, 0.5f));
}

TEST_F(Lifetimes, MappedMatricesOfADeviceVectorOutliveTheVector) {
    Owned o;
    HArray umats = make("V/cv::UMat/createBySize", {lit(i64row({2}))});
    for (int i = 0; i < 2; ++i) {
        const HArray e = make("V/cv::UMat/getElem", {&umats, lit(i64(i))});
        expectSilent(call("MF/cv::UMat/create@[int],[int],[int],[cv::UMatUsageFlags]#[void]",
                          {&e, lit(i64(1)), lit(i64(3)), lit(i64(CV_8U))}));
        const HArray& v = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(10 + i))});
        release("cv::UMat", make("MF/cv::UMat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::UMat]Ref",
                                 {&e, &v}));
    }
    const HArray& p = o.make("cv::_InputArray", "A/cv::_InputArray@[" + kVecUMat + "]ConstRef", {&umats});
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& mats = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&none}));
    expectSilent(call("MF/cv::_InputArray/getMatVector@[" + kVecMat + "]Ref#[void]", {&p, &mats}));
    const HArray& single = o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&p, lit(i64(1))});
    // Without an index the library's own default names no element of a vector.
    for (const char* k : {"MF/cv::_InputArray/getMat@[int]#[cv::Mat]", "MF/cv::_InputArray/getMat_@[int]#[cv::Mat]",
                          "MF/cv::_InputArray/getUMat@[int]#[cv::UMat]"}) {
        SCOPED_TRACE(k);
        expectError(call(k, {&p}), kStd, "0 <= i");
    }
    o.releaseNow(p);
    expectSilent(call("V/cv::UMat/delete", {&umats}));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(elementsOf<unsigned char>(make("V/cv::Mat/getElem", {&mats, lit(i64(i))})),
                  std::vector<unsigned char>(3, static_cast<unsigned char>(10 + i)));
    EXPECT_EQ(elementsOf<unsigned char>(single), std::vector<unsigned char>(3, 11));
}

TEST_F(Lifetimes, AcceleratorVectorsStayTheirArraysAndAreNotReadOnceDeleted) {
    Owned o;
    HArray gmats = make("V/cv::cuda::GpuMat/createBySize", {lit(i64row({3}))});
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[" + kVecGpuMat + "]Ref", {&gmats});
    const HArray lent = make("MF/cv::_OutputArray/getGpuMatVecRef#[" + kVecGpuMat + "]Ref", {&out});
    EXPECT_EQ(readContainer(lent).dimensions, std::vector<std::int64_t>{3});
    EXPECT_EQ(readContainer(make("V/cv::cuda::GpuMat/updateQDA", {&lent})).dimensions, std::vector<std::int64_t>{3});
    // The array that made the vector still owns it.
    expectSilent(call("V/cv::cuda::GpuMat/delete", {&gmats}));
    expectError(call("MF/cv::_OutputArray/getGpuMatVecRef#[" + kVecGpuMat + "]Ref", {&out}), kInterface,
                errors::kUnknownHandle);
    expectError(call("V/cv::cuda::GpuMat/updateQDA", {&lent}), kInterface, errors::kUnknownHandle);
}

}  // namespace QX_UNIT
}  // namespace
