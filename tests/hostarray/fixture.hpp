// Shared fixture of the host array layer tests: every test starts with clean
// test controls and must end with no host handle leaked or released twice.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/inchild.hpp"
#include "qda_test.h"
#include "quilix/data/ArrayFactory.hpp"

namespace qd = quilix::data;

class HostArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdaTestReset();
        for (int k = 0; k < QDA_KIND_COUNT; ++k) live_[k] = qdaTestLive(k);
    }
    void TearDown() override {
        for (int k = 0; k < QDA_KIND_COUNT; ++k) EXPECT_EQ(qdaTestLive(k), live_[k]) << "handle kind " << k;
        EXPECT_EQ(qdaTestBadReleases(), 0u);
        EXPECT_EQ(qdaTestBadHandles(), 0u);
        qdaTestReset();
    }

    // Operations logged since logging was switched on, in call order.
    static std::vector<QdaLogEntry> log() {
        std::vector<QdaLogEntry> out(qdaTestLogSize());
        for (size_t i = 0; i < out.size(); ++i) qdaTestLogEntry(i, &out[i]);
        return out;
    }
    static std::vector<int> loggedOps() {
        std::vector<int> ops;
        for (const auto& e : log()) ops.push_back(e.operation);
        return ops;
    }
    static std::vector<QdaLogEntry> logOf(int op) {
        std::vector<QdaLogEntry> out;
        for (const auto& e : log())
            if (e.operation == op) out.push_back(e);
        return out;
    }

private:
    std::array<size_t, QDA_KIND_COUNT> live_{};
};

// Host-made arrays wrapped as library arrays (the library adopts the handle).
template <typename T>
qd::Array hostNumeric(std::vector<T> values, std::vector<size_t> dims) {
    return qd::Array(qdaHostCreateNumeric(qd::detail::typeCode<T>, dims.data(), dims.size(), values.data()));
}
inline qd::Array hostLogical(std::vector<unsigned char> values, std::vector<size_t> dims) {
    return qd::Array(qdaHostCreateNumeric(0, dims.data(), dims.size(), values.data()));
}
template <typename T>
qd::Array hostScalar(T v) {
    return hostNumeric<T>({v}, {1, 1});
}

// Expects `expr` to throw the host exception of type N with message `msg`.
#define EXPECT_HOST_ERROR(expr, N, msg)                                                              \
    do {                                                                                             \
        try {                                                                                        \
            (void)(expr);                                                                            \
            ADD_FAILURE() << "no exception from " #expr;                                             \
        } catch (const qd::detail::HostException<static_cast<qd::ExceptionType>(N)>& e) {           \
            EXPECT_STREQ(e.what(), msg);                                                             \
        } catch (const quilix::Exception& e) {                                                       \
            ADD_FAILURE() << "wrong exception type from " #expr ": " << e.what();                    \
        }                                                                                            \
    } while (0)
