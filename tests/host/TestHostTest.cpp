// The test host: array builders and readers, the handle and container
// structs, loading a library and calling its passthroughs.
#include <gtest/gtest.h>

#include "testhost/testhost.hpp"

namespace {
namespace QX_UNIT {

using testhost::CallResult;
using testhost::HArray;

class TestHost : public ::testing::Test {
protected:
    void SetUp() override {
        qdaTestReset();
        guard_.rebase();
    }
    void TearDown() override { EXPECT_EQ(guard_.check(), ""); }

private:
    testhost::LeakGuard guard_;
};

template <class T>
class NumericRoundTrip : public TestHost {};
using ElementTypes = ::testing::Types<bool, double, float, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t,
                                      int64_t, uint64_t>;
TYPED_TEST_SUITE(NumericRoundTrip, ElementTypes);

TYPED_TEST(NumericRoundTrip, ValuesTypeAndDims) {
    using T = TypeParam;
    const std::vector<T> v = {T(1), T(0), T(1), T(1), T(0), T(1)};
    HArray a = HArray::numeric<T>(v, {2, 3});
    EXPECT_EQ(a.type(), testhost::typeCode<T>());
    EXPECT_EQ(a.dims(), (std::vector<size_t>{2, 3}));
    EXPECT_EQ(a.numel(), 6u);
    EXPECT_EQ(a.values<T>(), v);
    HArray one = HArray::scalar<T>(T(1));
    EXPECT_EQ(one.scalarValue<T>(), T(1));
    // A reader of another type refuses.
    if constexpr (std::is_same_v<T, double>) {
        EXPECT_THROW(a.values<float>(), std::runtime_error);
    } else {
        EXPECT_THROW(a.values<double>(), std::runtime_error);
    }
}

TEST_F(TestHost, TypeCodes) {
    EXPECT_EQ(testhost::typeCode<bool>(), 0);
    EXPECT_EQ(testhost::typeCode<double>(), 3);
    EXPECT_EQ(testhost::typeCode<float>(), 4);
    EXPECT_EQ(testhost::typeCode<int8_t>(), 5);
    EXPECT_EQ(testhost::typeCode<uint8_t>(), 6);
    EXPECT_EQ(testhost::typeCode<int16_t>(), 7);
    EXPECT_EQ(testhost::typeCode<uint16_t>(), 8);
    EXPECT_EQ(testhost::typeCode<int32_t>(), 9);
    EXPECT_EQ(testhost::typeCode<uint32_t>(), 10);
    EXPECT_EQ(testhost::typeCode<int64_t>(), 11);
    EXPECT_EQ(testhost::typeCode<uint64_t>(), 12);
}

TEST_F(TestHost, BuildersCheckSizes) {
    EXPECT_THROW(HArray::numeric<double>({1, 2, 3}, {2, 2}), std::invalid_argument);
    HArray x = HArray::scalar(1.0);
    EXPECT_THROW(HArray::cell({1, 2}, {&x}), std::invalid_argument);
    EXPECT_THROW(HArray::structure({1, 1}, {"a", "b"}, {&x}), std::invalid_argument);
    EXPECT_THROW(HArray::structure({1, 1}, {"a", "a"}, {}), std::invalid_argument);
    EXPECT_THROW(HArray::scalar(1.0).scalarValue<float>(), std::runtime_error);
    EXPECT_THROW(HArray::numeric<double>({1, 2}, {1, 2}).scalarValue<double>(), std::runtime_error);
}

TEST_F(TestHost, StringsCellsAndStructs) {
    const std::string bytes("a\0b", 3);
    HArray s = HArray::str(bytes);
    EXPECT_EQ(s.type(), 5);
    EXPECT_EQ(s.dims(), (std::vector<size_t>{1, 3}));
    EXPECT_EQ(s.string(), bytes);
    EXPECT_EQ(HArray::str("").dims(), (std::vector<size_t>{1, 0}));
    EXPECT_THROW(HArray::scalar(1.0).string(), std::runtime_error);

    HArray x = HArray::scalar(2.5);
    HArray c = HArray::cell({2, 1}, {&s, &x});
    EXPECT_EQ(c.type(), 23);
    EXPECT_TRUE(c.cellAt(0).sameData(s));
    EXPECT_EQ(c.cellAt(1).scalarValue<double>(), 2.5);
    EXPECT_THROW(c.cellAt(2), std::runtime_error);

    HArray st = HArray::structure({1, 2}, {"name", "value"}, {&s, &x, nullptr, &c});
    EXPECT_EQ(st.type(), 24);
    EXPECT_EQ(st.fieldNames(), (std::vector<std::string>{"name", "value"}));
    EXPECT_EQ(st.field(0, "name").string(), bytes);
    EXPECT_EQ(st.field(1, "name").numel(), 0u);
    EXPECT_TRUE(st.field(1, "value").sameData(c));
    EXPECT_THROW(st.field(0, "other"), std::runtime_error);
}

TEST_F(TestHost, CopiesShareAndReleaseTheirOwnHandle) {
    const size_t before = qdaTestLive(QDA_KIND_ARRAY);
    HArray a = HArray::scalar(int32_t{4});
    {
        HArray b = a;
        EXPECT_NE(b.get(), a.get());
        EXPECT_TRUE(b.sameData(a));
        EXPECT_EQ(qdaTestLive(QDA_KIND_ARRAY), before + 2);
        HArray moved = std::move(b);
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_EQ(qdaTestLive(QDA_KIND_ARRAY), before + 2);
    }
    EXPECT_EQ(qdaTestLive(QDA_KIND_ARRAY), before + 1);
    a = HArray();
    EXPECT_EQ(qdaTestLive(QDA_KIND_ARRAY), before);
}

TEST_F(TestHost, HandleAndContainerStructsRoundTrip) {
    const testhost::HandleFields hf{0xfedcba9876543210u, 7, 0x1234, 9};
    HArray handle = testhost::makeHandle(hf);
    EXPECT_EQ(handle.fieldNames(),
              (std::vector<std::string>{"address", "classID", "sharedPtrAddress", "sharedPtrClassID"}));
    EXPECT_EQ(handle.field(0, "classID").type(), 10);
    EXPECT_EQ(testhost::readHandle(handle), hf);

    const testhost::ContainerFields cf{0xabc, 2, {3, 4, 5}, 11};
    HArray container = testhost::makeContainer(cf);
    EXPECT_EQ(container.fieldNames(), (std::vector<std::string>{"address", "addressType", "dimensions", "classID"}));
    EXPECT_EQ(container.field(0, "dimensions").dims(), (std::vector<size_t>{1, 3}));
    EXPECT_EQ(testhost::readContainer(container), cf);
}

TEST_F(TestHost, ReadersRejectMalformedStructs) {
    auto u64 = HArray::scalar<uint64_t>(1);
    auto u32 = HArray::scalar<uint32_t>(1);
    auto d = HArray::scalar(1.0);
    const std::vector<std::string> names{"address", "classID", "sharedPtrAddress", "sharedPtrClassID"};
    const std::vector<std::string> swapped{"classID", "address", "sharedPtrAddress", "sharedPtrClassID"};
    EXPECT_THROW(testhost::readHandle(HArray::structure({1, 1}, swapped, {&u32, &u64, &u64, &u32})),
                 std::runtime_error);
    EXPECT_THROW(testhost::readHandle(HArray::structure({1, 1}, names, {&u64, &d, &u64, &u32})), std::runtime_error);
    EXPECT_THROW(testhost::readHandle(HArray::structure({1, 2}, names, {})), std::runtime_error);
    EXPECT_THROW(testhost::readHandle(u64), std::runtime_error);
    auto column = HArray::numeric<int64_t>({1, 2}, {2, 1});
    EXPECT_THROW(testhost::readContainer(HArray::structure(
                     {1, 1}, {"address", "addressType", "dimensions", "classID"}, {&u64, &u64, &column, &u32})),
                 std::runtime_error);
}

TEST_F(TestHost, LeakGuardReportsWhatIsLeft) {
    testhost::LeakGuard g;
    HArray a = HArray::scalar(1.0);
    EXPECT_NE(g.check().find("arrays: "), std::string::npos);
    a = HArray();
    EXPECT_EQ(g.check(), "");
}

// ---- library and calls ----

class Calls : public TestHost {
protected:
    testhost::Library lib{QDA_ECHO_MODULE};
};

TEST_F(Calls, LookupAndLoadFailures) {
    EXPECT_NE(lib.handle(), nullptr);
    EXPECT_NE(lib.lookup("echo"), nullptr);
    EXPECT_EQ(lib.lookup("nope"), nullptr);
    EXPECT_THROW(testhost::call(lib, "nope", {}), std::runtime_error);
    try {
        testhost::Library missing("/nonexistent/libnothing.so");
        ADD_FAILURE() << "loaded a missing library";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("libnothing.so"), std::string::npos) << e.what();
    }
}

TEST_F(Calls, EchoReturnsRetainedOutputs) {
    HArray x = HArray::scalar(3.0), s = HArray::str("hi");
    CallResult r = testhost::call(lib, "echo", {&x, &s});
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.inputsReleased);
    EXPECT_EQ(r.outputCalls, 1);
    ASSERT_EQ(r.outputs.size(), 2u);
    EXPECT_TRUE(r.outputs[0].sameData(x));
    EXPECT_TRUE(r.outputs[1].sameData(s));
    EXPECT_NE(r.outputs[0].get(), x.get());
}

TEST_F(Calls, OutputsOutliveTheLibrarysHandles) {
    HArray x = HArray::scalar(3.0);
    CallResult r = testhost::call(lib, "make", {&x, nullptr, &x});
    ASSERT_TRUE(r.ok()) << r.errorMessage;
    EXPECT_TRUE(r.inputsReleased);
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(r.outputs[0].scalarValue<double>(), 3.0);
}

TEST_F(Calls, ErrorsAreCaptured) {
    HArray x = HArray::scalar(3.0);
    CallResult r = testhost::call(lib, "fail", {&x});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.errorCalls, 1);
    EXPECT_EQ(r.outputCalls, 0);
    EXPECT_EQ(r.errorId, "test:fail");
    EXPECT_EQ(r.errorMessage, "deliberate failure");
    EXPECT_TRUE(r.inputsReleased);
}

TEST_F(Calls, UnreleasedInputsAreReportedAndCleanedUp) {
    HArray x = HArray::scalar(3.0);
    CallResult r = testhost::call(lib, "silent", {&x, &x});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.outputCalls + r.errorCalls, 0);
    EXPECT_FALSE(r.inputsReleased);
    EXPECT_TRUE(testhost::call(lib, "silent", {}).inputsReleased);
}

}  // namespace QX_UNIT
}  // namespace
