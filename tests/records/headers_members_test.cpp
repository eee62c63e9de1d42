// The matrix headers' table (records/headerscene.hpp), its rows over
// headers that lie in an object: i. a member of an object the library
// holds, given T's view; j. a header lying in an object, given T's view
// through its own handle.
#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>
#include <string>
#include <vector>

#include "common/vectors.hpp"
#include "records/headerscene.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- i. a member of an object the library holds, given T's view --------------------------

// A Kalman filter's state is assigned a typed matrix over a host-side vector
// of floats without a copy: the filter's own calls read it where the view
// lies, so a use of the filter is refused once the vector goes.
std::vector<Row> memberRows() {
    const std::string typed = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]";
    const std::string predict = "MF/cv::KalmanFilter/predict@[cv::Mat]ConstRef#[cv::Mat]ConstRef";
    const std::string statePost = "DM/?get/cv::KalmanFilter/statePost";
    const std::vector<float> state = {1.5f, -2, 0, 4, 8, 0.25f};
    Row row;
    row.name = "DM/?set/cv::KalmanFilter/statePost with a typed matrix over a vector of float";
    row.make = [=](Scene& s) {
        s.target = &s.o.keepArray(
            "float", make("V/float/createByData", {lit(HArray::numeric<float>(state, {1, state.size()}))}));
        s.equal = cv::Mat(std::vector<float>(state), true);
        const HArray& t = s.o.keep("cv::Mat_<float>", make(typed, {s.target, lit(i64(0))}));
        s.referrerClass = "cv::KalmanFilter";
        s.referrer = make("A/cv::KalmanFilter@[int],[int],[int],[int]",
                          {lit(i64(6)), lit(i64(1)), lit(i64(0)), lit(i64(CV_32F))});
        expectSilent(call("DM/?set/cv::KalmanFilter/statePost", {&s.referrer, &t}));
    };
    row.ends = {deleteOf("float", After::Refused),
                appendsThatMove("float", [](Scene&) { return f64(5); }, After::Refused)};
    const auto direct = [](const Scene& s) {
        cv::KalmanFilter kf(6, 1, 0, CV_32F);
        s.equal.copyTo(kf.statePost);
        return matText(kf.predict());
    };
    row.uses = {{"MF/cv::KalmanFilter/predict", predict, 0,
                 [predict](Scene& s) {
                     return single(s, call(predict, {&s.referrer}),
                                   [](const HArray& m) { return matText(objectOf<cv::Mat>(m)); });
                 },
                 direct},
                {"DM/?get/cv::KalmanFilter/statePost", statePost, 0,
                 [statePost](Scene& s) {
                     return single(s, call(statePost, {&s.referrer}), [](const HArray& m) { return cloneText(m); });
                 },
                 [](Scene& s) { return matText(s.equal.clone()); }}};
    row.freed = {state.size() * sizeof(float), 2 * state.size() * sizeof(float), sizeof(std::vector<float>),
                 sizeof(cv::Mat), sizeof(cv::UMatData)};
    return {row};
}

// ---- j. a header lying in an object, given T's view through its own handle -----------------

// The filter's statePost, reached as a borrowed handle, is given T's view in
// each way an owned matrix is: the filter's own calls read it where it lies.
std::vector<Row> objectHeaderRows() {
    std::vector<Row> rows;
    for (const Given& g : viewGivers()) {
        Row row;
        row.name = g.name + " of T to DM/?get/cv::KalmanFilter/statePost";
        row.make = [g](Scene& s) {
            const HArray& t = typedOverVector(s);
            kalmanReferrer(s);
            const HArray state = make(kStatePost, {&s.referrer});
            g.give(s, t, state);
        };
        row.ends = vectorEnds(After::Refused);
        row.uses = kalmanUses();
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, MembersGivenTheViewAnswerAsOpenCVWhileTheVectorLives) { run(memberRows(), false); }
TEST_F(MatrixHeaders, ObjectsWhoseMemberWasGivenTheViewAreRefusedOnceTheVectorGoes) { run(memberRows(), true); }

TEST_F(MatrixHeaders, HeadersInObjectsGivenTheViewThroughTheirOwnHandleAnswerAsOpenCVWhileTheVectorLives) {
    run(objectHeaderRows(), false);
}
TEST_F(MatrixHeaders, ObjectsWhoseHeaderWasGivenTheViewThroughItsOwnHandleAreRefusedOnceTheVectorGoes) {
    run(objectHeaderRows(), true);
}

}  // namespace QX_UNIT
}  // namespace
