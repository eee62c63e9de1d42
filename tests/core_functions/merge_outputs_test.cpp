// merge of one-channel planes sizes its copy by the result's element size,
// which the library reads from the step of the result's last dimension: a
// result without elements in a device matrix (no buffer) reads back as a
// matrix of no dimensions, whose element size is 0, and the library divides
// by it (an illegal instruction in its build). Each
// case runs the library directly in a child first: where it dies both merge
// keys refuse with one report; where it returns their result is the
// library's; where it throws they report its message.
#include <functional>
#include <string>
#include <vector>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/follows.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using namespace follows;
using namespace outcomes;

class MergeOutputs : public libtest::LibraryTest {};

const std::string kMerge = "F/cv::merge@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const std::string kMergeRun = "F/cv::merge@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]";

std::vector<cv::Mat> planes(int n, int rows, int cols, int cn = 1) {
    std::vector<cv::Mat> v;
    for (int i = 0; i < n; ++i)
        v.push_back(rows * cols == 0 ? cv::Mat(rows, cols, CV_32FC(cn)) : filled(rows, cols, CV_32FC(cn), 50 + i));
    return v;
}

// The result of a merge as a matrix, whatever the output holds.
enum class Into { Matrix, DeviceMatrix };
struct Output {
    cv::Mat m;
    cv::UMat u;
    cv::_OutputArray proxy(Into into) {
        if (into == Into::Matrix) return m;
        return u;
    }
    cv::Mat result(Into into) const {
        if (into == Into::Matrix) return m;
        return u.getMat(cv::ACCESS_READ).clone();
    }
};

TEST_F(MergeOutputs, PlanesWithoutElementsIntoADeviceMatrix) {
    struct Merge {
        std::string what;
        std::vector<cv::Mat> planes;
        Into into;
        End end;
        const char* message = nullptr;  // the refusal's whole text, where a case holds it to it
    };
    const std::vector<Merge> cases = {
        {"five rows of none into a device matrix", planes(5, 1, 0), Into::DeviceMatrix, End::Dies,
         "InvalidArgument: mv's 5 one-channel planes have no elements, and dst, a device matrix, reads the merged "
         "result back without dimensions, whose element size of 0 the library divides by; planes without elements "
         "merge only into a matrix"},
        {"two planes of no rows into a device matrix", planes(2, 0, 5), Into::DeviceMatrix, End::Dies},
        {"two planes of none into a matrix", planes(2, 1, 0), Into::Matrix, End::Returns},
        {"a lone plane of none into a device matrix", planes(1, 1, 0), Into::DeviceMatrix, End::Returns},
        {"two planes with elements into a device matrix", planes(2, 2, 3), Into::DeviceMatrix, End::Returns},
        {"planes of two channels and one of none into a device matrix",
         {planes(1, 1, 0, 2)[0], planes(1, 1, 0)[0]},
         Into::DeviceMatrix,
         End::Throws},
    };
    for (const Merge& k : cases) {
        SCOPED_TRACE(k.what);
        Objects o;
        Output& kept = o.make<Output>();
        const HArray out = o.handle(o.make<cv::_OutputArray>(kept.proxy(k.into)));
        std::vector<cv::Mat>& given = o.make<std::vector<cv::Mat>>(k.planes);
        const HArray p = o.inVec(given);
        const auto returned = [&](const testhost::CallResult& r) {
            expectSilent(r);
            Output expected;
            cv::merge(k.planes, expected.proxy(k.into));
            EXPECT_TRUE(sameMat(kept.result(k.into), expected.result(k.into)));
        };
        const auto direct = [&] {
            Output d;
            cv::merge(k.planes, d.proxy(k.into));
        };
        expectFollows(kMerge, {&p, &out}, k.end, direct, returned);
        SCOPED_TRACE("over a run");
        kept = Output();
        ClassVector<cv::Mat> run("cv::Mat", k.planes.size());
        for (std::size_t i = 0; i < k.planes.size(); ++i) run.vector()[i] = k.planes[i];
        const HArray first = run.element(0), count = i64(static_cast<long long>(k.planes.size()));
        expectFollows(kMergeRun, {&first, &count, &out}, k.end, direct, returned);
        if (k.message != nullptr)
            reasontable::expectExactly(
                {{kMerge, {&p, &out}, k.message}, {kMergeRun, {&first, &count, &out}, k.message}});
    }
}

}  // namespace QX_UNIT
}  // namespace
