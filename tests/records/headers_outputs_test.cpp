// The matrix headers' table (records/headerscene.hpp), its rows over
// headers a call leaves in a vector of matrices it writes (r.): pyramids
// whose level 0 is the input, a proxy's getMatVector, a pose solver's
// refined guess.
#include <functional>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/vectors.hpp"
#include "records/headerkeepers.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- r. headers a call leaves in a vector of matrices it writes -------------------------

// T over 1,600 host bytes, reshaped to 40x40, and R, its 20x20 region at
// (10,10), given as an input proxy to a call that leaves headers over R's
// bytes in the scene's second target, a host-side array of matrices; then
// R, the reshape and T are released. The referrer is an input proxy over
// the array; the array is given to F/cv::denoise_TVL1 as a parameter.
std::vector<Row> writtenHeaderRows() {
    struct Writer {
        std::string name;
        std::function<void(const HArray& r, const HArray& mats)> write;
        std::function<std::vector<cv::Mat>(const cv::Mat& r)> written;  // what OpenCV leaves there
    };
    const auto out = [](const HArray& mats) { return make("A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref", {&mats}); };
    const auto alone = [](const cv::Mat& r) { return std::vector<cv::Mat>{r}; };
    const std::vector<Writer> writers = {
        // Level 0 of a pyramid reused from the input, which has room for the
        // window around it (OpenCV sets that level to the input itself).
        {"F/cv::buildOpticalFlowPyramid, winSize 5x5, maxLevel 0, tryReuseInputImage",
         [out](const HArray& in, const HArray& mats) {
             Owned o;
             const HArray& pyramid = o.keep("cv::_OutputArray", out(mats));
             const HArray& win = o.make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {lit(i64(5)), lit(i64(5))});
             const CallResult r = call("F/cv::buildOpticalFlowPyramid@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,"
                                       "[cv::Size_<int>],[int],[bool],[int],[int],[bool]#[int]",
                                       {&in, &pyramid, &win, lit(i64(0)), lit(i64(0)), lit(i64(cv::BORDER_REFLECT_101)),
                                        lit(i64(cv::BORDER_CONSTANT)), lit(i64(1))});
             EXPECT_TRUE(r.ok()) << reportText(r);
         },
         alone},
        // OpenCV sets level 0 to the source.
        {"F/cv::buildPyramid, maxlevel 0",
         [out](const HArray& in, const HArray& mats) {
             Owned o;
             const HArray& pyramid = o.keep("cv::_OutputArray", out(mats));
             expectSilent(call("F/cv::buildPyramid@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
                               {&in, &pyramid, lit(i64(0))}));
         },
         alone},
        // A proxy over a matrix hands out headers of its rows.
        {"MF/cv::_InputArray/getMatVector into the array as a vector parameter",
         [](const HArray& in, const HArray& mats) {
             expectSilent(call("MF/cv::_InputArray/getMatVector@[" + vectors::kVecMat + "]Ref#[void]", {&in, &mats}));
         },
         [](const cv::Mat& r) {
             std::vector<cv::Mat> rows;
             for (int i = 0; i < r.rows; ++i) rows.push_back(r.row(i));
             return rows;
         }},
    };
    std::vector<unsigned char> bytes(1600);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>((k * 37 + k / 40 * 11) % 251);
    std::vector<Row> rows;
    for (const Writer& w : writers) {
        Row row;
        row.name = w.name + ", of R, a region of T over host bytes; R, the reshape and T released";
        row.make = [w, bytes](Scene& s) {
            s.target = &s.o.keepArray(
                "unsigned char", make("V/unsigned char/createByData", {lit(HArray::numeric<unsigned char>(bytes, {1, bytes.size()}))}));
            s.equal = cv::Mat(40, 40, CV_8U, const_cast<unsigned char*>(bytes.data()))(cv::Rect(10, 10, 20, 20)).clone();
            s.second = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat"));
            {
                Owned o;
                const HArray& t = o.keep("cv::Mat_<unsigned char>", make(kTypedBytes, {s.target, lit(i64(0))}));
                const HArray& square = o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&t, lit(i64(1)), lit(i64(40))}));
                const HArray& rect = o.make("cv::Rect_<int>", "A/cv::Rect_<int>@[int],[int],[int],[int]",
                                            {lit(i64(10)), lit(i64(10)), lit(i64(20)), lit(i64(20))});
                const HArray& r = o.make("cv::Mat", "A/cv::Mat@[cv::Mat]ConstRef,[cv::Rect_<int>]ConstRef", {&square, &rect});
                w.write(o.make("cv::_InputArray", kMatInput, {&r}), *s.second);
            }
            // OpenCV left a header over R's bytes in element 0.
            const auto& written = hostarrays::vectorOf<cv::Mat>(*s.second);
            ASSERT_FALSE(written.empty());
            EXPECT_EQ(static_cast<const void*>(written[0].data),
                      static_cast<const unsigned char*>(storageOf(vectorIn(*s.target))) + 10 * 40 + 10);
            s.object = vectorIn(*s.second);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {s.second});
        };
        const auto written = w.written;
        row.uses = {{"getMat of element 0, cloned", kGetMat, 0,
                     [](Scene& s) { return single(s, call(kGetMat, {&s.referrer, lit(i64(0))}), thenReleased(cloneText)); },
                     [written](Scene& s) { return matText(written(s.equal)[0].clone()); }},
                    denoiseOf([written](const Scene& s) { return written(s.equal); })};
        row.ends = viewEnds<unsigned char>(After::Refused);
        row.freed = freedOf<unsigned char>(bytes.size());
        row.freed.push_back(20 * sizeof(cv::Mat));
        rows.push_back(std::move(row));
    }
    return rows;
}

// An iterative pose solver given an extrinsic guess refines the guess in
// place and hands its header out as the first solution (OpenCV's
// solvePnPGeneric): the rotation guess is a 3x1 view of host doubles, T
// over them; once T and the proxies are released, the solutions' array
// holds a header over the host's doubles. The referrer is an input proxy
// over that array.
std::vector<Row> refinedGuessRows() {
    const cv::Mat objects = (cv::Mat_<double>(6, 3) << 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5, 0.5, 0, 1, 0, 0.5, 1.5);
    const cv::Mat camera = (cv::Mat_<double>(3, 3) << 500, 0, 160, 0, 500, 120, 0, 0, 1);
    const cv::Mat rotation = (cv::Mat_<double>(3, 1) << 0.1, -0.2, 0.05), translation = (cv::Mat_<double>(3, 1) << 0.2, -0.1, 5);
    cv::Mat images;
    cv::projectPoints(objects.reshape(3, 6), rotation, translation, camera, cv::noArray(), images);
    images = images.reshape(1, 6).clone();
    const std::vector<double> guess = {0.12, -0.18, 0.06};
    const cv::Mat translationGuess = (cv::Mat_<double>(3, 1) << 0.25, -0.05, 4.8);
    const std::string solve =
        "F/cv::solvePnPGeneric@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
        "ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool],[cv::SolvePnPMethod],[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[int]";
    // OpenCV's first rotation solution from the same guess.
    const auto direct = [=](const Scene&) {
        cv::Mat r = cv::Mat(std::vector<double>(guess), true), t = translationGuess.clone();
        std::vector<cv::Mat> rotations, translations;
        cv::solvePnPGeneric(objects, images, camera, cv::noArray(), rotations, translations, true, cv::SOLVEPNP_ITERATIVE, r, t);
        return rotations.at(0).clone();
    };
    Row row;
    row.name = "F/cv::solvePnPGeneric, iterative, given a rotation guess that is a view of host doubles; T released";
    row.make = [=](Scene& s) {
        s.target = &s.o.keepArray("double", make("V/double/createByData", {lit(HArray::numeric<double>(guess, {1, guess.size()}))}));
        s.second = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat"));
        {
            Owned o;
            const auto in = [&o](const cv::Mat& m) -> const HArray& {
                return o.make("cv::_InputArray", kMatInput, {&o.keep("cv::Mat", hostimages::matrixOf<double>(m))});
            };
            const HArray& t = o.keep("cv::Mat_<double>", make(kTyped, {s.target, lit(i64(0))}));
            const HArray& translations = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat"));
            const std::string out = "A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref";
            const HArray useGuess = i64(1), iterative = i64(cv::SOLVEPNP_ITERATIVE);
            const CallResult r = call(solve, {&in(objects), &in(images), &in(camera), &o.make("cv::_InputArray", "A/cv::_InputArray"),
                                              &o.make("cv::_OutputArray", out, {s.second}),
                                              &o.make("cv::_OutputArray", out, {&translations}), &useGuess, &iterative,
                                              &o.make("cv::_InputArray", kMatInput, {&t}), &in(translationGuess)});
            ASSERT_TRUE(r.ok()) << reportText(r);
        }
        // OpenCV left the guess's header, over the host's doubles, as the first solution.
        const auto& solutions = hostarrays::vectorOf<cv::Mat>(*s.second);
        ASSERT_EQ(solutions.size(), 1u);
        EXPECT_EQ(static_cast<const void*>(solutions[0].data), storageOf(vectorIn(*s.target)));
        s.object = vectorIn(*s.second);
        s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
        s.referrerClass = "cv::_InputArray";
        s.referrer = make(kMatsInput, {s.second});
    };
    row.uses = {{"getMat of the first solution, cloned", kGetMat, 0,
                 [](Scene& s) { return single(s, call(kGetMat, {&s.referrer, lit(i64(0))}), thenReleased(cloneText)); },
                 [direct](Scene& s) { return matText(direct(s)); }},
                totalOf(0)};
    row.ends = viewEnds<double>(After::Refused);
    row.freed = freedOf<double>(guess.size());
    return {row};
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, HeadersACallLeavesInAVectorOfMatricesAnswerAsOpenCVWhileTheVectorLives) {
    run(writtenHeaderRows(), false);
    run(refinedGuessRows(), false);
}
TEST_F(MatrixHeaders, HeadersACallLeavesInAVectorOfMatricesAreRefusedOnceTheVectorGoes) {
    run(writtenHeaderRows(), true);
    run(refinedGuessRows(), true);
}

}  // namespace QX_UNIT
}  // namespace
