// The access layer while memory runs short, the host's and its own: each
// allocation of a use failing in turn, alone and from it on, the use ends
// with std::bad_alloc or the host's allocation failure ("Not enough memory
// available to support the request."), never with another host error and
// never with a missing handle passed on to the host (which counts it); and
// every handle goes back. A program of its own, whose allocation functions
// fail on demand (common/shortheap.hpp).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/shortheap.hpp"
#include "hostarray/fixture.hpp"

namespace {
namespace QX_UNIT {

using OutOfMemory = qd::detail::HostException<qd::ExceptionType::OutOfMemory>;

class ShortLayer : public HostArrayTest {
protected:
    // Runs `use` with its allocations failing at each point, alone and from
    // it on, until one fails none, which must succeed.
    void sweep(const std::function<void()>& use) {
        use();  // resolves what the use needs first
        for (const bool on : {false, true}) {
            for (long at = 0;; ++at) {
                SCOPED_TRACE((on ? "allocations from " : "allocation ") + std::to_string(at));
                ASSERT_LT(at, 1000);
                const std::size_t badHandles = qdaTestBadHandles();
                std::string other;
                shortheap::arm(at, on);
                try {
                    use();
                } catch (const std::bad_alloc&) {
                } catch (const OutOfMemory&) {
                } catch (const std::exception& e) {
                    shortheap::disarm();
                    other = e.what();
                }
                shortheap::disarm();
                EXPECT_EQ(other, "") << "the use ended otherwise than short of memory";
                EXPECT_EQ(qdaTestBadHandles(), badHandles) << "a missing handle reached the host";
                if (HasFailure() || shortheap::failed() == 0) break;
            }
        }
    }
};

TEST_F(ShortLayer, EveryUseEndsShortOfMemoryOrServed) {
    qd::ArrayFactory f;
    qd::TypedArray<qd::Array> cells = f.createArray<qd::Array>({1, 2});
    cells[0] = f.createScalar<double>(1.5);
    cells[1] = f.createScalar<double>(2.5);
    const qd::StructArray fields = f.createStruct({"dimensions", "name"}, {f.createArray<long long>({1, 3}), f.createScalar<int>(3)});
    const qd::Array doubles = hostNumeric<double>({1, 2, 3}, {1, 3});
    const struct {
        const char* name;
        std::function<void()> use;
    } uses[] = {
        {"a field's array as int64 (operations 90 and 97)",
         [&] { (void)qd::detail::castTo<qd::TypedArray<long long>, false>(fields[0]["dimensions"]); }},
        {"a field's array (97) and its element", [&] {
             const qd::Array value = fields[0]["name"];
             (void)qd::detail::castTo<unsigned int, false>(value[0]);
         }},
        {"a cell's array (97)", [&] { (void)static_cast<qd::Array>(std::as_const(cells)[1]); }},
        {"a walk over the cells: begin, end, a copy, each cell (57/114, 58/115, 63, 72)",
         [&] {
             const qd::TypedArray<qd::Array> view(cells);
             double sum = 0;
             for (auto it = view.begin(), end = view.end(); it != end; ++it) {
                 const qd::TypedArray<double> d(it.getRef());
                 sum += d[0];
             }
             EXPECT_EQ(sum, 4);
         }},
        {"a walk over numbers, read and written (55, 57/114, 58/115)",
         [&] {
             const qd::TypedArray<double> read(doubles);
             double sum = 0;
             for (double v : read) sum += v;
             EXPECT_EQ(sum, 6);
             qd::TypedArray<double> written(doubles);  // shares the handle: the host copies first
             for (double& v : written) v = -v;
             EXPECT_EQ(static_cast<const double*>(qdaHostData(doubles.handle()))[0], 1);
         }},
        {"dimensions", [&] { EXPECT_EQ(doubles.getDimensions(), (std::vector<std::size_t>{1, 3})); }},
        {"a struct array (17, 8, 10)", [&] { (void)f.createStructArray({1, 1}, {"a", "a_rather_long_field_name"}); }},
        {"a filled array (13, 110)",
         [&] {
             (void)f.createFilledArray<int>({2, 2}, [](int* e) {
                 for (int i = 0; i < 4; ++i) e[i] = i;
             });
         }},
    };
    for (const auto& u : uses) {
        SCOPED_TRACE(u.name);
        sweep(u.use);
    }
}

// A host without a release operation keeps the handle and the process
// goes on; the release is asked for again at the next one.
TEST_F(ShortLayer, AReleaseTheHostDoesNotOfferKeepsTheHandle) {
    IN_FRESH_PROCESS({
        qdaTestReset();
        QdaArray* raw = qdaHostCreateNumeric(3, nullptr, 0, nullptr);
        qdaTestSetAbsent(50, 1);
        { qd::Array a(raw); }
        EXPECT_TRUE(qdaTestIsLive(QDA_KIND_ARRAY, raw));
        qdaTestSetAbsent(50, 0);
        { qd::Array a(raw); }
        EXPECT_FALSE(qdaTestIsLive(QDA_KIND_ARRAY, raw));
        EXPECT_EQ(qdaTestLookups(50), 2u);
    });
}

// The queries without an error code of their own report a missing
// operation as every other use does.
TEST_F(ShortLayer, QueriesOfAHostWithoutThemReport) {
    IN_FRESH_PROCESS({
        qdaTestReset();
        const qd::Array a = hostScalar(1.0);
        qdaTestSetAbsent(51, 1);
        qdaTestSetAbsent(52, 1);
        EXPECT_HOST_ERROR(a.getDimensions(), 22, "This feature requires array library 1.0");
        EXPECT_HOST_ERROR(a.getNumberOfElements(), 22, "This feature requires array library 1.0");
        qdaTestSetAbsent(51, 0);
        qdaTestSetAbsent(52, 0);
        EXPECT_EQ(a.getNumberOfElements(), 1u);
    });
}

}  // namespace QX_UNIT
}  // namespace
