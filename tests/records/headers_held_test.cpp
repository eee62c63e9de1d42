// The matrix headers' table (records/headerscene.hpp), its rows over an
// object reached through another object's shared pointer (s.): the
// matcher an extractor holds, given a view through its own pointer; and a
// stitcher, through its factory's pointer, keeping the images its last
// call given images took.
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/stitching.hpp>
#include <vector>

#include "common/hostimages.hpp"
#include "records/headerkeepers.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- s. an object reached through another object's shared pointer -----------------------

// An extractor over an ORB and a Hamming matcher, both made by their
// factories, has an owned vocabulary; the host gives the matcher, through
// its pointer's adaptor, a 1x32 view of host bytes: the extractor's
// compute2 matches with that matcher, and is refused once the bytes went,
// as the matcher's own match is.
std::vector<Row> sharedMatcherRows() {
    const auto direct = [](const Scene& s) {
        cv::Ptr<cv::DescriptorMatcher> m = cv::DescriptorMatcher::create("BruteForce-Hamming");
        auto e = cv::makePtr<cv::BOWImgDescriptorExtractor>(cv::ORB::create(), m);
        e->setVocabulary(bytesOf(2, 1));
        m->add(s.equal);
        return e;
    };
    Row row;
    row.name = "A/cv::BOWImgDescriptorExtractor over an ORB and a Hamming matcher the host gave a view by add";
    row.make = [](Scene& s) {
        const cv::Mat word = bytesOf(1, 2);
        const HArray& view = viewOver<unsigned char>(s, std::vector<unsigned char>(word.datastart, word.dataend), 1);
        // The ORB the stitcher's factory makes as its feature finder: the keys
        // give an ORB's own factory pointer no pointer to its base class.
        const HArray& stitcher = s.o.make("cv::Ptr<cv::Stitcher>", kStitcherCreate, {lit(i64(cv::Stitcher::PANORAMA))});
        const HArray stitcherObject = make(kStitcherBase, {&stitcher});
        const HArray& finder =
            s.o.make("cv::Ptr<cv::Feature2D>", "MF/cv::Stitcher/featuresFinder#[cv::Ptr<cv::Feature2D>]", {&stitcherObject});
        const HArray& matcher = s.o.make("cv::Ptr<cv::DescriptorMatcher>",
                                         "MF/static/cv::DescriptorMatcher/create@[std::string]ConstRef#[cv::Ptr<cv::DescriptorMatcher>]",
                                         {lit(HArray::str("BruteForce-Hamming"))});
        s.referrerClass = "cv::BOWImgDescriptorExtractor";
        s.referrer = make("A/cv::BOWImgDescriptorExtractor@[cv::Ptr<cv::Feature2D>]ConstRef,[cv::Ptr<cv::DescriptorMatcher>]ConstRef",
                          {&finder, &matcher});
        Owned o;
        expectSilent(call(kSetVocabulary, {&s.referrer, &o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(bytesOf(2, 1)))}));
        s.lent = make("MF/static/BasePtr<cv::DescriptorMatcher>/getBasePtr@[cv::Ptr<cv::DescriptorMatcher>]#[cv::DescriptorMatcher]Ptr",
                      {&matcher});
        expectSilent(call(kAdd, {&s.lent, &o.make("cv::_InputArray", kMatInput, {&view})}));
    };
    // The matcher's collection: the vocabulary, then the view.
    const auto directMatcher = [](const Scene& s) {
        cv::Ptr<cv::DescriptorMatcher> m = cv::DescriptorMatcher::create("BruteForce-Hamming");
        m->add(bytesOf(2, 1));
        m->add(s.equal);
        return m;
    };
    row.uses = {compute2Use(direct),
                matchUse(directMatcher, bytesOf(2, 3), [](const Scene& s) -> const HArray& { return s.lent; })};
    row.ends = viewEnds<unsigned char>(After::Refused);
    row.freed = freedOf<unsigned char>(32);
    row.freed.push_back(sizeof(cv::BOWImgDescriptorExtractor));
    return {row};
}

// A stitcher keeps the images its last call given images took: those of a
// compose given views of V2, and, where a compose given no images followed
// its estimate, the estimated ones. Once they went, its uses are refused.
// (OpenCV's compose releases the seam images it composes from, so a
// compose given no images can only follow an estimate.)
std::vector<Row> lastImagesRows() {
    Row composed;
    composed.name = "a stitcher whose composePanorama was given views of V2 after its estimate; V2 ends";
    composed.make = [](Scene& s) { composedAnew(s, true, false, 2); };
    composed.uses = stitcherQueries([] { return directStitcher(1, 40, false); });
    Row alone;
    alone.name = "a stitcher whose composePanorama was given no images after its estimate over views of V1; V1 ends";
    alone.make = [](Scene& s) { composedAnew(s, false, true, 1); };
    alone.uses = stitcherQueries([] { return directStitcher(0, 0, true); });
    std::vector<Row> rows = {composed, alone};
    for (Row& row : rows) {
        row.ends = viewEnds<unsigned char>(After::Refused);
        row.freed = freedOfImages();
    }
    return rows;
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, ObjectsReachedThroughASharedPointerAnswerAsOpenCVWhileTheVectorLives) {
    run(sharedMatcherRows(), false);
    run(lastImagesRows(), false);
}
TEST_F(MatrixHeaders, ObjectsReachedThroughASharedPointerAreRefusedOnceTheVectorGoes) {
    run(sharedMatcherRows(), true);
    run(lastImagesRows(), true);
}

}  // namespace QX_UNIT
}  // namespace
