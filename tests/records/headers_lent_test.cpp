// The matrix headers' table (records/headerscene.hpp), its rows over what
// a library object lends: e. a vector of matrices, once its last owner
// went; f. a typed matrix over the pool a sparse header lends.
#include <optional>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/vectors.hpp"
#include "records/headerscene.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- e. a vector a library object lends, once its last owner went -----------------------

std::vector<Row> lentVectorRows() {
    Row row;
    row.name = kMatsInput + " over MF/cv::DescriptorMatcher/getTrainDescriptors of a BFMatcher";
    row.make = [](Scene& s) {
        s.target =
            &s.o.make("cv::Ptr<cv::BFMatcher>", "MF/static/cv::BFMatcher/create@[int],[bool]#[cv::Ptr<cv::BFMatcher>]",
                      {lit(i64(cv::NORM_L2)), lit(i64(0))});
        const HArray matcher =
            make("MF/static/BasePtr<cv::BFMatcher>/getBasePtr@[cv::Ptr<cv::BFMatcher>]#[cv::BFMatcher]Ptr", {s.target});
        // The first descriptors are a view of a host-side vector of floats,
        // which the matcher keeps; the second own their data.
        const cv::Mat first = descriptors(4, 1);
        s.second = &s.o.keepArray(
            "float", make("V/float/createByData",
                          {lit(HArray::numeric<float>(std::vector<float>(first.begin<float>(), first.end<float>()),
                                                      {1, first.total()}))}));
        const HArray& typed =
            s.o.keep("cv::Mat_<float>", make("A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]", {s.second, lit(i64(0))}));
        const HArray& view = s.o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&typed, lit(i64(1)), lit(i64(4))}));
        {
            Owned o;
            const HArray& mats = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {2}));
            expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(0)), &view}));
            hostarrays::vectorOf<cv::Mat>(mats)[1] = descriptors(3, 2);
            const HArray& in = o.make("cv::_InputArray", kMatsInput, {&mats});
            expectSilent(call("MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]", {&matcher, &in}));
        }
        const HArray train =
            make("MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef", {&matcher});
        s.object = vectorIn(train);
        s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
        s.referrerClass = "cv::_InputArray";
        s.referrer = make(kMatsInput, {&train});
    };
    row.ends = {releaseOf("cv::Ptr<cv::BFMatcher>", After::Refused),
                {"V/float/delete of the first descriptors' vector", [](Scene& s) { s.o.releaseNow(*s.second); },
                 After::Refused, [](const Scene& s) {
                     return "the vector of float at " + hexAddress(vectorIn(*s.second)) +
                            ", which is gone: its host-side array was deleted";
                 }}};
    row.ends[0].gone = [](const Scene& s) {
        return "the vector of cv::Mat at " + hexAddress(s.object) + ", which is gone: the object that lent it is gone";
    };
    row.uses = {proxyGetMat(0), proxyTotal(), proxyKind()};
    row.freed = {sizeof(cv::BFMatcher),  sizeof(std::vector<cv::Mat>), 2 * sizeof(cv::Mat),
                 4 * sizeof(cv::Mat),    sizeof(cv::UMatData),         4 * 8 * sizeof(float),
                 sizeof(std::vector<float>)};
    return {row};
}

// ---- f. a typed matrix over the pool a sparse header lends --------------------------------

std::vector<Row> sparsePoolRows() {
    const std::size_t pool = cv::SparseMat(sparseSource()).hdr->pool.size();
    Row row;
    row.name = "A/cv::Mat_<unsigned char> over DM/?get/cv::SparseMat::Hdr/pool";
    row.make = [](Scene& s) {
        const HArray& dense = s.o.keep("cv::Mat", hostimages::matrixOf<float>(sparseSource()));
        s.second = &s.o.make("cv::SparseMat", "A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
        s.equalSparse = cv::SparseMat(sparseSource());
        s.equal = cv::Mat(s.equalSparse.hdr->pool, true);
        const HArray hdr = make("DM/?get/cv::SparseMat/hdr", {s.second});
        s.lent = make("DM/?get/cv::SparseMat::Hdr/pool", {&hdr});
        s.target = &s.lent;
        s.referrerClass = "cv::Mat_<unsigned char>";
        s.referrer = make("A/cv::Mat_<unsigned char>@[std::__1::vector<unsigned char, "
                          "std::__1::allocator<unsigned char>>]ConstRef,[bool]",
                          {s.target, lit(i64(0))});
    };
    row.ends = {{"D/cv::SparseMat", [](Scene& s) { s.o.releaseNow(*s.second); }, After::Refused,
                 [](const Scene& s) {
                     return "the vector of unsigned char at " + hexAddress(vectorIn(*s.target)) +
                            ", which is gone: its owner was released";
                 }},
                appendsThatMove("unsigned char", [](Scene&) { return i64(5); }, After::Refused)};
    row.uses = {cloned(), rowCount(), sumThrough(kMatInput)};
    row.freed = {pool, 2 * pool, sizeof(cv::SparseMat), sizeof(cv::SparseMat::Hdr), 8 * sizeof(std::size_t)};
    // The pool lent before the matrix's own call moved it (a copy of a fuller
    // matrix into it refills the pool, here into blocks freed below where it
    // was): the typed matrix over the pool's container views it where it is
    // now.
    Row moved = row;
    moved.name = row.name + ", lent before F/cv::SparseMat/copyTo into the matrix moved it";
    moved.make = [](Scene& s) {
        const cv::Mat full = cv::Mat::ones(4, 5, CV_32F);
        const HArray& dense = s.o.keep("cv::Mat", hostimages::matrixOf<float>(sparseSource()));
        const HArray& fuller = s.o.keep("cv::Mat", hostimages::matrixOf<float>(full));
        const HArray& source = s.o.make("cv::SparseMat", "A/cv::SparseMat@[cv::Mat]ConstRef", {&fuller});
        std::optional<HeapTakenBack> below(std::in_place, std::vector<std::size_t>{});
        s.second = &s.o.make("cv::SparseMat", "A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
        const HArray hdr = make("DM/?get/cv::SparseMat/hdr", {s.second});
        s.lent = make("DM/?get/cv::SparseMat::Hdr/pool", {&hdr});
        below.reset();
        expectSilent(call("MF/cv::SparseMat/copyTo@[cv::SparseMat]Ref#[void]", {&source, s.second}));
        s.equalSparse = cv::SparseMat(sparseSource());
        cv::SparseMat(full).copyTo(s.equalSparse);
        s.equal = cv::Mat(s.equalSparse.hdr->pool, true);
        s.target = &s.lent;
        s.referrerClass = "cv::Mat_<unsigned char>";
        s.referrer = make("A/cv::Mat_<unsigned char>@[std::__1::vector<unsigned char, "
                          "std::__1::allocator<unsigned char>>]ConstRef,[bool]",
                          {s.target, lit(i64(0))});
    };
    moved.ends = {row.ends[0]};  // the refilled pool has room for many appends
    moved.freed.push_back(cv::SparseMat(cv::Mat::ones(4, 5, CV_32F)).hdr->pool.size());
    return {row, moved};
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, VectorsAnObjectLendsAnswerAsOpenCVWhileItLives) { run(lentVectorRows(), false); }
TEST_F(MatrixHeaders, VectorsAnObjectLendsAreRefusedOnceItsLastOwnerGoes) { run(lentVectorRows(), true); }

TEST_F(MatrixHeaders, TypedMatricesOverASparsePoolAnswerAsOpenCVWhileItLives) { run(sparsePoolRows(), false); }
TEST_F(MatrixHeaders, TypedMatricesOverASparsePoolAreRefusedOnceItGoesOrMoves) { run(sparsePoolRows(), true); }

}  // namespace QX_UNIT
}  // namespace
