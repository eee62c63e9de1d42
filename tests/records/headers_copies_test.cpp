// The matrix headers' table (records/headerscene.hpp), its rows over
// objects copied by a host-side array's own operations (q.): matchers
// whose add was given a view and stitchers estimated over views, which
// keep them; cameras whose R is a view, whose copy clones it.
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <string>
#include <vector>

#include "records/headerkeepers.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- q. objects copied by a host-side array's own operations ----------------------------

// A matcher M whose add was given a 4x8 view is copied by each of its
// array's operations, then released: the copy keeps what M kept, so its
// match and its train descriptors read the view where it lies. (A FLANN
// copy's match, made while the view lived, built its index: once the view
// went, it searches that index alone, and is served.)
std::vector<Row> copiedMatcherRows() {
    struct Kind {
        std::string cls;
        std::function<HArray()> make;
        std::function<cv::Ptr<cv::DescriptorMatcher>()> direct;
    };
    const std::vector<Kind> kinds = {
        {"cv::BFMatcher", [] { return make("A/cv::BFMatcher@[int],[bool]", {lit(i64(cv::NORM_L2)), lit(i64(0))}); },
         bruteForceL2},
        {"cv::FlannBasedMatcher",
         [] {
             return make("A/cv::FlannBasedMatcher@[cv::Ptr<cv::flann::IndexParams>]ConstRef,[cv::Ptr<cv::flann::"
                         "SearchParams>]ConstRef",
                         {});
         },
         [] { return cv::Ptr<cv::DescriptorMatcher>(cv::makePtr<cv::FlannBasedMatcher>()); }},
    };
    std::vector<Row> rows;
    for (const Kind& k : kinds)
        for (const ArrayCopy& c : arrayCopies())
            // Each use in a row of its own, as for the matcher itself.
            for (const Use& use : {matchUse(givenEqual(k.direct)), trainUse()}) {
                Row row;
                row.name = "V/" + k.cls + "/" + c.name + " of A/" + k.cls + " its add was given a view, released; " +
                           use.name;
                row.make = [k, c](Scene& s) {
                    const HArray& view = descriptorView(s);
                    const HArray& m = s.o.keep(k.cls, k.make());
                    {
                        Owned o;
                        expectSilent(call(kAdd, {&m, &o.make("cv::_InputArray", kMatInput, {&view})}));
                    }
                    s.referrerClass = k.cls;
                    c.copy(s, k.cls, m);
                    s.o.releaseNow(m);
                };
                row.uses = {use};
                if (k.cls == "cv::FlannBasedMatcher" && use.key == kMatch) row.uses[0].readsWhatWent = false;
                row.ends = viewEnds<float>(After::Refused);
                row.freed = freedOf<float>(32);
                for (std::size_t size : {sizeof(cv::BFMatcher), sizeof(cv::FlannBasedMatcher), 2 * sizeof(cv::Mat)})
                    row.freed.push_back(size);
                rows.push_back(std::move(row));
            }
    return rows;
}

// A stitcher whose transform was estimated over images viewing a host-side
// vector is copied by each of its array's operations, and its factory's
// pointer released: the copy keeps the images, so its compose reads them.
std::vector<Row> copiedStitcherRows() {
    std::vector<Row> rows;
    for (const ArrayCopy& c : arrayCopies()) {
        Row row;
        row.name = "V/cv::Stitcher/" + c.name + " of a stitcher whose estimateTransform was given views, released";
        row.make = [c](Scene& s) {
            const Images images = imagesOver(s, 0);
            s.target = images.vector;
            const MadeStitcher m = stitcherMade(s);
            estimated(m.stitcher, images);
            if (::testing::Test::HasFatalFailure()) return;
            s.referrerClass = "cv::Stitcher";
            c.copy(s, "cv::Stitcher", m.stitcher);
            s.o.releaseNow(*m.ptr);
        };
        row.uses = {composeCopyUse([] { return directPanorama(0, 0, true); })};
        row.ends = viewEnds<unsigned char>(After::Refused);
        row.freed = freedOfImages();
        rows.push_back(std::move(row));
    }
    return rows;
}

// A camera whose R is a view is copied by each of its array's operations,
// and released: the camera's copy clones its R, so the copy depends on
// nothing and is served as OpenCV answers once the vector went.
std::vector<Row> copiedCameraRows() {
    std::vector<Row> rows;
    for (const ArrayCopy& c : arrayCopies()) {
        Row row;
        row.name = "V/" + kCamera + "/" + c.name + " of a camera whose R is a view, released";
        row.make = [c](Scene& s) {
            const HArray& view = viewOver<double>(s, kRotation, 3);
            const HArray& camera = s.o.make(kCamera, "A/" + kCamera);
            expectSilent(call(kSetR, {&camera, &view}));
            s.referrerClass = kCamera;
            c.copy(s, kCamera, camera);
            s.o.releaseNow(camera);
        };
        row.uses = cameraUses();
        row.ends = viewEnds<double>(After::AsNow);
        row.freed = freedOf<double>(kRotation.size());
        row.freed.push_back(sizeof(cv::detail::CameraParams));
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, CopiesMadeByAHostArraysOwnOperationsAnswerAsOpenCVWhileTheVectorLives) {
    run(copiedMatcherRows(), false);
    run(copiedStitcherRows(), false);
}
TEST_F(MatrixHeaders, CopiesMadeByAHostArraysOwnOperationsAreRefusedOnceTheVectorGoes) {
    run(copiedMatcherRows(), true);
    run(copiedStitcherRows(), true);
}

TEST_F(MatrixHeaders, CamerasCopiedByTheirArraysOwnOperationsAnswerAsOpenCVWhileTheVectorLives) {
    run(copiedCameraRows(), false);
}
TEST_F(MatrixHeaders, CamerasCopiedByTheirArraysOwnOperationsAreServedOnceTheVectorGoes) { run(copiedCameraRows(), true); }

}  // namespace QX_UNIT
}  // namespace
