// Detector settings read from documents (the detectors' own write, edited
// one way), through the node and the file reading keys, and then used once:
// the settings a read gives are those the setters give, and the checks of
// the detection refuse those the library dies on, as they refuse them set.
#include <functional>
#include <string>
#include <vector>

#include "common/documents.hpp"
#include "common/features2d.hpp"
#include "common/onethread.hpp"
#include "common/outcomes.hpp"
#include "common/scratch.hpp"

namespace {
namespace QX_UNIT {

using namespace ftest;
using outcomes::End;

// A chessboard of 8-pixel squares, as a small structured image for each
// detector (AKAZE finds corners near its edges on it).
cv::Mat chessboard() {
    cv::Mat m(64, 64, CV_8U);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) m.at<uchar>(y, x) = (x / 8 + y / 8) % 2 ? 230 : 20;
    return m;
}

// The document `f` writes, with `from` replaced by `to`.
std::string edited(const cv::Ptr<cv::Feature2D>& f, const std::string& from, const std::string& to) {
    return documents::edited(documents::writtenBy(*f), from, to);
}

struct DocumentCase {
    const char* what;
    std::string cls, factory;
    std::function<cv::Ptr<cv::Feature2D>()> reference;
    std::string text;
    End end;  // the detection of the image by the reference once it read the text
};

const std::string kKazeFactory =
    "MF/static/cv::KAZE/create@[bool],[bool],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::KAZE>]";
const std::string kAkazeFactory =
    "MF/static/cv::AKAZE/create@[cv::AKAZE::DescriptorType],[int],[int],[float],[int],[int],[cv::KAZE::DiffusivityType]#"
    "[cv::Ptr<cv::AKAZE>]";
const std::string kBlobFactory =
    "MF/static/cv::SimpleBlobDetector/create@[cv::SimpleBlobDetector::Params]ConstRef#[cv::Ptr<cv::SimpleBlobDetector>]";
const std::string kReadNode = "MF/cv::Feature2D/read@[cv::FileNode]ConstRef#[void]";
const std::string kReadFile = "MF/cv::Feature2D/read@[std::string]ConstRef#[void]";

class SettingsDocuments : public libtest::OneThreadTest {
protected:
    const cv::Mat image = chessboard();

    std::vector<DocumentCase> cases() const {
        const auto kaze = [] { return cv::Ptr<cv::Feature2D>(cv::KAZE::create()); };
        const auto akaze = [] { return cv::Ptr<cv::Feature2D>(cv::AKAZE::create()); };
        const auto blob = [] { return cv::Ptr<cv::Feature2D>(cv::SimpleBlobDetector::create()); };
        return {
            // KAZE's scale space over more than 15 octaves overflows its step counts.
            {"KAZE, 16 octaves", "cv::KAZE", kKazeFactory, kaze, edited(kaze(), "octaves: 4", "octaves: 16"), End::Dies},
            {"KAZE, 2 octaves", "cv::KAZE", kKazeFactory, kaze, edited(kaze(), "octaves: 4", "octaves: 2"), End::Returns},
            // AKAZE sizes no search border for descriptor types it does not know
            // (a type removed reads as 0).
            {"AKAZE, type 0", "cv::AKAZE", kAkazeFactory, akaze, edited(akaze(), "descriptor: 5\n", ""), End::Dies},
            {"AKAZE, type 9", "cv::AKAZE", kAkazeFactory, akaze, edited(akaze(), "descriptor: 5", "descriptor: 9"), End::Dies},
            {"AKAZE, as written", "cv::AKAZE", kAkazeFactory, akaze, edited(akaze(), "", ""), End::Returns},
            {"AKAZE, type 3", "cv::AKAZE", kAkazeFactory, akaze, edited(akaze(), "descriptor: 5", "descriptor: 3"), End::Returns},
            // The blob detector never steps past a threshold the step cannot change.
            {"blobs, step 1e-45", "cv::SimpleBlobDetector", kBlobFactory, blob,
             edited(blob(), "thresholdStep: 10.", "thresholdStep: 1e-45"), End::Hangs},
            {"blobs, no end", "cv::SimpleBlobDetector", kBlobFactory, blob,
             edited(blob(), "maxThreshold: 220.", "maxThreshold: .inf"), End::Hangs},
            {"blobs, step 0", "cv::SimpleBlobDetector", kBlobFactory, blob,
             edited(blob(), "thresholdStep: 10.", "thresholdStep: 0."), End::Throws},
            {"blobs, step 40", "cv::SimpleBlobDetector", kBlobFactory, blob,
             edited(blob(), "thresholdStep: 10.", "thresholdStep: 40."), End::Returns},
        };
    }
};

// Each case read through the node key (a storage in memory) and the file key
// (a file of the text), then detected, described and both.
TEST_F(SettingsDocuments, ReadSettingsMeetTheChecksOfTheirDetection) {
    const scratch::File file("settings.yml");
    for (const DocumentCase& c : cases()) {
        SCOPED_TRACE(c.what);
        { std::ofstream(file.path, std::ios::trunc) << c.text; }
        const auto direct = [&](std::vector<cv::KeyPoint>& found) {
            cv::Ptr<cv::Feature2D> f = c.reference();
            documents::readDirectly(*f, c.text);
            f->detect(image, found);
        };
        ASSERT_EQ(outcomes::directEnd([&] {
                      std::vector<cv::KeyPoint> found;
                      direct(found);
                  }),
                  c.end);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "file" : "node");
            const auto readThen = [&](Owned& o, const std::function<void(const Made&)>& use) {
                const Made made = create(o, c.cls, c.factory);
                if (fromFile) {
                    const HArray path = file.str();
                    expectSilent(call(kReadFile, {&made.object, &path}));
                } else {
                    expectSilent(call(kReadNode, {&made.object, &o.readBack(c.text)}));
                }
                use(made);
            };
            if (outcomes::ends(c.end)) {
                EXPECT_TRUE(checks::survivesInChild(
                    [&] {
                        Owned o;
                        bool refused = false;
                        readThen(o, [&](const Made& made) {
                            const HArray& in = o.input(image);
                            const HArray none = noArray();
                            const HArray& kp = keypointArray(o, {cv::KeyPoint(32, 32, 12)});
                            cv::Mat desc;
                            const HArray& out = o.output(desc);
                            refused = checks::refusedWith(call(kDetect, {&made.object, &in, &kp}), kInvalidArgument) &&
                                      checks::refusedWith(call(kDetectAndCompute, {&made.object, &in, &none, &kp, &out}),
                                                          kInvalidArgument) &&
                                      keypointsIn(kp).size() == 1u;
                        });
                        return refused;
                    },
                    30));
                continue;
            }
            Owned o;
            readThen(o, [&](const Made& made) {
                const HArray& in = o.input(image);
                const HArray& kp = o.array("cv::KeyPoint");
                const auto r = call(kDetect, {&made.object, &in, &kp});
                std::vector<cv::KeyPoint> expected;
                if (c.end == End::Throws) {
                    expectError(r, kStd, checks::opencvError([&] { direct(expected); }));
                } else {
                    expectSilent(r);
                    direct(expected);
                    EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
                }
            });
        }
    }
}

// The blob detector's parameter record reads the same settings through its
// own key; a detector made from it is checked as the detector reading them.
TEST_F(SettingsDocuments, BlobRecordsReadFromDocumentsMeetTheSameChecks) {
    const std::string params = "cv::SimpleBlobDetector::Params";
    const std::string readParams = "MF/" + params + "/read@[cv::FileNode]ConstRef#[void]";
    const auto text = [](const std::string& from, const std::string& to) {
        return documents::edited(documents::writtenBy(cv::SimpleBlobDetector::Params()), from, to);
    };
    const auto direct = [&](const std::string& t, std::vector<cv::KeyPoint>& found) {
        cv::SimpleBlobDetector::Params p;
        documents::readDirectly(p, t);
        cv::SimpleBlobDetector::create(p)->detect(image, found);
    };
    const auto detectorOf = [&](Owned& o, const std::string& t) {
        const HArray& p = o.make(params, "A/" + params);
        expectSilent(call(readParams, {&p, &o.readBack(t)}));
        return create(o, "cv::SimpleBlobDetector", kBlobFactory, {&p});
    };
    const std::string stalled = text("minThreshold: 50.", "minThreshold: -1e30");
    ASSERT_EQ(outcomes::directEnd([&] {
                  std::vector<cv::KeyPoint> found;
                  direct(stalled, found);
              }),
              End::Hangs);
    EXPECT_TRUE(checks::survivesInChild(
        [&] {
            Owned o;
            const Made d = detectorOf(o, stalled);
            const HArray& in = o.input(image);
            const HArray& kp = o.array("cv::KeyPoint");
            return checks::refusedWith(call(kDetect, {&d.object, &in, &kp}), kInvalidArgument);
        },
        30));
    const std::string sound = text("thresholdStep: 10.", "thresholdStep: 25.");
    Owned o;
    const Made d = detectorOf(o, sound);
    const HArray& in = o.input(image);
    const HArray& kp = o.array("cv::KeyPoint");
    expectSilent(call(kDetect, {&d.object, &in, &kp}));
    std::vector<cv::KeyPoint> expected;
    direct(sound, expected);
    EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
}

}  // namespace QX_UNIT
}  // namespace
