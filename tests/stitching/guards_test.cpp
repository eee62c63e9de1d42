// Inputs on which the image library's stitcher, blender and seam finders
// crash: each is refused with one error report, in a child process so that a
// missing guard fails the test and not the suite.
#include <cctype>
#include <string>

#include "common/errors.hpp"
#include "common/onethread.hpp"
#include "stitching/support.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace stitchtest;
using checks::refusedWith;

// Drives the stitcher, the base blender and two kinds of seam finder into states or argument lists
// they cannot work with, and checks the report that comes back. A case runs in a callable given to
// expectSurvives: it builds a fresh object, brings it into the wanted state, makes the call to be
// refused and returns whether all of it went as expected. Because the object is new for each case,
// nothing left behind by one call sequence reaches another. The stitcher tests share the fixture's
// input and output proxies, while the blender and seam finder tests make their own data.
class StitchingGuards : public libtest::OneThreadTest {
protected:
    void SetUp() override {
        OneThreadTest::SetUp();
        in = p.in(images);
        out = p.out(pano);
    }
    // The proxies go first, then the two handles are replaced by empty arrays, so that neither
    // still names a cleared proxy when the base class tears down.
    void TearDown() override {
        p.clear();
        in = out = HArray();
        LibraryTest::TearDown();
    }
    // The tests rely on there being exactly two views: fixed report texts count 2 images, and the
    // camera and mask cases are short by one against that number.
    std::vector<cv::Mat> images = views();
    Proxies p;
    cv::Mat pano;
    HArray in, out;
};

// A host-side array of n camera records.
HArray cameraArray(long long n) { return newArray("cv::detail::CameraParams", {n}); }

// Goes through five ways for a stitcher's images, seam images, cameras and indices to be out of
// step. The calls of a case are joined by &&, so a later call runs only if the one before it
// answered as expected, and their order is part of the case.
TEST_F(StitchingGuards, ComposeWithoutATransform) {
    // A fresh stitcher holds no images: the blender would never be prepared.
    expectSurvives([&] {
        Factory f;
        // This proxy has no array behind it, so the second compose form brings no images of its
        // own and has to give the same reason as the first.
        HArray none = p.make("cv::_InputArray");
        const char* const reason =
            "InvalidArgument: the stitcher holds no transform to compose with: composePanorama comes after a successful "
            "estimateTransform or setTransform";
        return refusedWith(call(kCompose, {&f.stitcher, &out}), reason) &&
               refusedWith(call(kComposeImages, {&f.stitcher, &none, &out}), reason);
    });
    // A failed estimate on a fresh stitcher leaves images without cameras.
    expectSurvives([&] {
        Factory f;
        // The two crops come from different scenes and so have nothing to match. clone() gives
        // each crop its own pixels instead of a view into the larger scene.
        const std::vector<cv::Mat> unrelated = {scene(1)(cv::Rect(0, 0, 200, 160)).clone(), scene(2)(cv::Rect(0, 0, 200, 160)).clone()};
        HArray u = p.in(unrelated);
        // A failed estimate is an ordinary result with a nonzero status, not an error report. It
        // is the composition afterwards that has to be refused.
        return intOf(call(kEstimate, {&f.stitcher, &u})) != 0 &&
               refusedWith(call(kCompose, {&f.stitcher, &out}), kInvalidArgument);
    });
    // A one-image transform is not installed: the image stays without a camera.
    expectSurvives([&] {
        Factory f;
        const std::vector<cv::Mat> single = {images[0]};
        HArray s = p.in(single), cams = cameraArray(1);
        // One image with one camera passes the count check, so the call returns normally, with
        // status 1 instead of 0. The composition then shows that no camera was kept.
        return intOf(call(kSetTransform2, {&f.stitcher, &s, &cams})) == 1 &&
               refusedWith(call(kCompose, {&f.stitcher, &out}), kInvalidArgument);
    });
    // A composition releases the seam images: the next needs the images again.
    expectSurvives([&] {
        Factory f;
        // The first run succeeds and so proves the stitcher was complete. Afterwards the 2 images,
        // 2 sizes and 2 cameras are still there but the seam images number 0, which is the
        // mismatch reported. The last call hands the images over again and works, so the refusal
        // did no lasting harm.
        return intOf(call(kStitch, {&f.stitcher, &in, &out})) == 0 &&
               refusedWith(call(kCompose, {&f.stitcher, &out}),
                           "InvalidArgument: the stitcher's transform is not whole: 2 images but 0 seam images, 2 sizes "
                           "and 2 cameras (an estimate that failed, or a composition that released its seam images): "
                           "estimate or set the transform again") &&
               intOf(call(kComposeImages, {&f.stitcher, &in, &out})) == 0;
    });
    // Kept indices that point past the images kept (an unrelated view dropped).
    expectSurvives([&] {
        Factory f;
        const std::vector<cv::Mat> three = {images[0], scene(9)(cv::Rect(0, 0, 200, 160)).clone(), images[1]};
        HArray t = p.in(three);
        // The middle view is dropped, so the kept indices are 0 and 2 while the kept images number
        // two. The case means nothing without exactly this outcome, hence the early false.
        if (intOf(call(kEstimate, {&f.stitcher, &t})) != 0 || f.object().component() != std::vector<int>{0, 2}) return false;
        // Position 1 of the indices holds 2, and valid positions in a list of two images are 0 and
        // 1. Composing without new images still succeeds from the same state, so it is the handing
        // over of images that needs the check.
        return refusedWith(call(kComposeImages, {&f.stitcher, &in, &out}),
                           "IndexOutOfRange: index 1 of the stitcher's transform, 2, is outside its 2 images") &&
               intOf(call(kCompose, {&f.stitcher, &out})) == 0;
    });
}

TEST_F(StitchingGuards, TransformIndicesAndCameraCounts) {
    // Fills a host-side int array in place: vectorOf gives access to the vector behind the handle,
    // and the values are moved into it before the handle is returned.
    auto components = [](std::vector<int> v) {
        HArray c = newArray("int");
        vectorOf<int>(c) = std::move(v);
        return c;
    };
    struct Case {
        const char* what;
        std::vector<int> component;
        long long cameras;
        const char* report;
    };
    // The first two cases supply 2 cameras for 2 indices, so the index is the only thing wrong: in
    // {0, 5} the 0 is accepted and position 1 is named. The last case has valid indices and is one
    // camera short.
    for (const Case& k :
         {Case{"index past the images", {0, 5}, 2, "IndexOutOfRange: component[1] is 5, outside the 2 images"},
          Case{"negative index", {-1, 1}, 2, "IndexOutOfRange: component[0] is -1, outside the 2 images"},
          Case{"no index", {}, 2, "InvalidArgument: component is empty: setTransform keeps the images it names, and needs one"},
          Case{"fewer cameras than indices", {0, 1}, 1,
               "IndexOutOfRange: 1 cameras for the 2 images component names: setTransform composes each with a camera"}}) {
        SCOPED_TRACE(k.what);
        expectSurvives([&] {
            Factory f;
            HArray cams = cameraArray(k.cameras), comp = components(k.component);
            return refusedWith(call(kSetTransform3, {&f.stitcher, &in, &cams, &comp}), k.report);
        });
    }
    // Without indices every image needs a camera.
    expectSurvives([&] {
        // With no index list the camera count is compared with the images themselves, here 1
        // against 2, and the report words it differently from the form with indices.
        Factory f;
        HArray cams = cameraArray(1);
        return refusedWith(call(kSetTransform2, {&f.stitcher, &in, &cams}),
                           "IndexOutOfRange: 1 cameras for 2 images: setTransform composes each image with a camera");
    });
}

TEST_F(StitchingGuards, RunsWithAnEmptySlot) {
    // A constructed stitcher has every slot empty.
    expectSurvives([&] {
        HArray bare = one(call("A/cv::Stitcher", {}));
        const char* const noFinder =
            "InvalidArgument: the stitcher's featuresFinder is empty: its registration dereferences it; set one first";
        // A full run registers before it composes, so it names the first missing registration
        // part. Composition alone names the warper, although this stitcher has no transform
        // either: the slot check comes before the transform check.
        return refusedWith(call(kStitch, {&bare, &in, &out}), noFinder) && refusedWith(call(kEstimate, {&bare, &in}), noFinder) &&
               refusedWith(call(kCompose, {&bare, &out}),
                           "InvalidArgument: the stitcher's warper is empty: its composition dereferences it; set one first");
    });
    // Each slot emptied in a working stitcher: the runs that use it refuse.
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        const auto& [slot, cls] = kSlots[i];
        SCOPED_TRACE(slot);
        // Relies on the order of kSlots: indices 0 to 3 are the slots registration uses and the
        // rest belong to composition. An entry added or moved across that border would make the
        // test expect the wrong reason.
        const bool registration = i < 4;
        expectSurvives([&] {
            Factory f;
            // For a composition slot the transform is estimated while all slots are still filled.
            // Otherwise the composition could be refused for lack of a transform and the empty
            // slot would go untested.
            if (!registration && intOf(call(kEstimate, {&f.stitcher, &in})) != 0) return false;
            HArray empty = one(call("A/" + ptrOf(cls), {}));
            // Setting an empty pointer is itself accepted without a report; the refusal is left to
            // the runs that would use the slot.
            expectSilent(call(slotSetter(slot, cls), {&f.stitcher, &empty}));
            std::string getter = slot;
            // The report spells the slot with a small first letter, so FeaturesFinder becomes
            // featuresFinder. The cast to unsigned char is needed because tolower is undefined for
            // negative char values.
            getter[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(getter[0])));
            const std::string reason = "InvalidArgument: the stitcher's " + getter + " is empty: its " +
                                       (registration ? "registration" : "composition") + " dereferences it; set one first";
            // A full run goes through both stages and so must refuse whichever slot is empty. The
            // separate calls below are chosen by the stage that the slot belongs to.
            const bool runs = refusedWith(call(kStitch, {&f.stitcher, &in, &out}), reason);
            return runs && (registration ? refusedWith(call(kEstimate, {&f.stitcher, &in}), reason)
                                         : refusedWith(call(kCompose, {&f.stitcher, &out}), reason) &&
                                               refusedWith(call(kComposeImages, {&f.stitcher, &in, &out}), reason));
        });
    }
}

TEST_F(StitchingGuards, FewerMasksThanImages) {
    expectSurvives([&] {
        Factory f;
        // The single mask has the size of the first image and 8-bit values, which leaves the
        // count, 1 for 2 images, as the fault.
        const std::vector<cv::Mat> masks = {cv::Mat(images[0].size(), CV_8U, cv::Scalar(255))};
        HArray m = p.in(masks);
        const char* const reason =
            "IndexOutOfRange: 1 masks for 2 images: the registration reads one mask for each image";
        return refusedWith(call(kEstimate, {&f.stitcher, &in, &m}), reason) &&
               refusedWith(call(kStitchMasks, {&f.stitcher, &in, &m, &out}), reason);
    });
}

// ---- blender -------------------------------------------------------------------------------

const std::string kFeed = "MF/cv::detail::Blender/feed@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]";
// prepare has another overload that takes lists of corners and sizes; the argument list in the key
// selects the one that takes a rectangle.
const std::string kPrepareRect = "MF/cv::detail::Blender/prepare@[cv::Rect_<int>]#[void]";
const std::string kBlend = "MF/cv::detail::Blender/blend@[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]";

TEST_F(StitchingGuards, BlenderFedOutsideItsDestination) {
    // cv::Mat takes rows before columns, so img is 30 wide and 20 high, which the reports print as
    // 30x20. Its type and that of the full mask are the ones OpenCV's feed asks for, so a refusal
    // cannot come from them.
    cv::Mat img(20, 30, CV_16SC3, cv::Scalar(5, 6, 7)), mask(20, 30, CV_8U, cv::Scalar(255)), small(5, 5, CV_8U, cv::Scalar(1)),
        noMask;
    HArray hi = p.in(img), hm = p.in(mask), hs = p.in(small), hnone = p.in(noMask);
    // Covers x and y from 10 up to but not including 50. A 30x20 image therefore fits with its
    // corner at x 10 to 20 and y 10 to 30.
    const cv::Rect region(10, 10, 40, 40);
    struct Case {
        const char* what;
        bool prepare, blendFirst;
        cv::Point tl;
        HArray* mask;
        const char* report;
    };
    const char* const noDestination =
        "InvalidArgument: the blender has no destination to feed: feed comes after prepare and before blend";
    // Past the right edge, 25 + 30 = 55 exceeds 50; past the bottom, 40 + 20 = 60 does; above the
    // region, row 9 misses the start by one. The far corner lies 47 below the largest int, so the
    // bounds check also meets coordinates with hardly any room for further sums.
    for (const Case& k :
         {Case{"before prepare", false, false, {10, 10}, &hm, noDestination},
          Case{"after blend", true, true, {10, 10}, &hm, noDestination},
          Case{"past the right edge", true, false, {25, 10}, &hm,
               "IndexOutOfRange: img of 30x20 at tl (25, 10) reaches outside the region the blender was prepared for, "
               "40x40 at (10, 10)"},
          Case{"past the bottom", true, false, {10, 40}, &hm, kIndexOutOfRange},
          Case{"left of the region", true, false, {-3000, 10}, &hm, kIndexOutOfRange},
          Case{"above the region", true, false, {10, 9}, &hm, kIndexOutOfRange},
          Case{"far outside", true, false, {2147483600, 2147483600}, &hm,
               "IndexOutOfRange: img of 30x20 at tl (2147483600, 2147483600) reaches outside the region the blender was "
               "prepared for, 40x40 at (10, 10)"},
          Case{"mask smaller than the image", true, false, {10, 10}, &hs,
               "InvalidArgument: mask of 5x5 (2 dimensions) is not the size of img, 30x20: the blender reads it over the "
               "image"},
          Case{"no mask", true, false, {10, 10}, &hnone, kInvalidArgument}}) {
        SCOPED_TRACE(k.what);
        expectSurvives([&] {
            HArray b = one(call("A/cv::detail::Blender", {}));
            HArray r = p.value(region);
            if (k.prepare) expectSilent(call(kPrepareRect, {&b, &r}));
            cv::Mat dst, dstMask;
            HArray hd = p.io(dst), hdm = p.io(dstMask);
            // Blending hands the destination over and leaves the blender without one, so the feed
            // that follows gets the same report as one that was never prepared.
            if (k.blendFirst) expectSilent(call(kBlend, {&b, &hd, &hdm}));
            HArray tl = p.value(k.tl);
            return refusedWith(call(kFeed, {&b, &hi, k.mask, &tl}), k.report);
        });
    }
}

// ---- seam finder ---------------------------------------------------------------------------

const std::string kFind =
    "MF/cv::detail::SeamFinder/find@[std::__1::vector<cv::UMat, std::__1::allocator<cv::UMat>>]ConstRef,"
    "[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]ConstRef,"
    "[std::__1::vector<cv::UMat, std::__1::allocator<cv::UMat>>]Ref#[void]";

TEST_F(StitchingGuards, SeamFinderListsAndMasks) {
    struct Case {
        const char* what;
        std::size_t corners, masks;
        cv::Size maskSize;
        int maskType;
        const char* report;
    };
    // Both kinds of finder that createDefault builds from these numbers must give the same
    // reports, so the whole table runs once for each.
    for (long long type : {1, 2}) {
        // The images are 30x20, and cv::Size takes the width first, so {30, 20} matches them. The
        // float masks have the right size and fail by type alone; the "type 0" in the report for
        // small masks is the numeric value of CV_8U.
        for (const Case& k :
             {Case{"fewer corners", 1, 2, {30, 20}, CV_8U,
                   "IndexOutOfRange: 1 corners and 2 masks for 2 images of src: the seam finder reads a corner and a mask "
                   "for each image"},
              Case{"fewer masks", 2, 1, {30, 20}, CV_8U, kIndexOutOfRange},
              Case{"no masks", 2, 0, {30, 20}, CV_8U, kIndexOutOfRange},
              Case{"smaller masks", 2, 2, {5, 5}, CV_8U,
                   "InvalidArgument: masks[0] is 5x5 of type 0 (2 dimensions) where src[0] is 30x20: the seam finder "
                   "reads each mask over its image as 8-bit values"},
              Case{"masks of floats", 2, 2, {30, 20}, CV_32F, kInvalidArgument}}) {
            SCOPED_TRACE(std::string(k.what) + " " + std::to_string(type));
            expectSurvives([&] {
                HArray t = i64(type);
                HArray ptr = one(call("MF/static/cv::detail::SeamFinder/createDefault@[int]#[cv::Ptr<cv::detail::SeamFinder>]", {&t}));
                // createDefault returns a shared pointer, whereas find is called on the finder
                // itself, so the handle is converted first.
                HArray finder = one(call(basePtrKey("cv::detail::SeamFinder"), {&ptr}));
                HArray src = newArray("cv::UMat", {2}), corners = newArray("cv::Point_<int>", {static_cast<long long>(k.corners)}),
                       masks = newArray("cv::UMat", {static_cast<long long>(k.masks)});
                for (cv::UMat& s : vectorOf<cv::UMat>(src)) cv::Mat(20, 30, CV_32FC3, cv::Scalar(1, 2, 3)).copyTo(s);
                // The masks are written through references into the array's own vector. With a
                // count of zero the loop does nothing and find receives an empty list.
                for (cv::UMat& m : vectorOf<cv::UMat>(masks)) cv::Mat(k.maskSize, k.maskType, cv::Scalar(255)).copyTo(m);
                return refusedWith(call(kFind, {&finder, &src, &corners, &masks}), k.report);
            });
        }
    }
}

}  // namespace QX_UNIT
}  // namespace
