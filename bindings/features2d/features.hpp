// Checks of the feature detector, descriptor and matcher bindings: inputs on
// which the image library reads or writes outside its buffers, follows an
// empty pointer or aborts are refused ("InvalidArgument") before the call.
// Each check names the library behaviour it stands in front of. The guards
// of bindings/features2d/*.guards call them; a guard of another module that
// needs one names this header.
#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/flann.hpp>

#include "bindings/arrays/arrays.hpp"
#include "bindings/core/reasons.hpp"
#include "bindings/core/storage.hpp"
#include "bindings/features2d/scalespace.hpp"
#include "bindings/imgproc/filters.hpp"
#include "bindings/runtime.hpp"

namespace bindings::features2d {

// ---- detection ---------------------------------------------------------------------

// Detection masks: the detectors filter what they find through the mask by
// pixel position without checking the mask's size, so a mask smaller than
// the image (or one of more than two dimensions) is read outside its data.
inline void checkMask(const cv::_InputArray& image, const cv::_InputArray& mask) {
    if (mask.empty() || image.empty()) return;
    if (mask.dims() > 2)
        refuse(refusal::kInvalidArgument,
               "mask has %d dimensions: the detectors read it by pixel position as an image of two", mask.dims());
    const cv::Size m = mask.size(), i = image.size();
    if (m.height < i.height || m.width < i.width)
        refuse(refusal::kInvalidArgument,
               "mask of %dx%d is smaller than the %dx%d image: the detectors read it at every pixel position of the "
               "image without checking its size; give a mask at least as large as the image",
               m.width, m.height, i.width, i.height);
}

// Settings with which a detector's scale space breaks down: ORB's detection
// indexes a pyramid of no levels at level 0, sizes its per-level tables from
// a negative level count, and reserves a negative count of keypoints for a
// negative feature count (the last two throw where the process terminates).
inline void checkOrbLevels(const cv::Feature2D& f) {
    const auto* orb = dynamic_cast<const cv::ORB*>(&f);
    if (!orb) return;
    if (orb->getNLevels() < 1)
        refuse(refusal::kInvalidArgument,
               "ORB's nlevels is %d: its detection indexes a pyramid of no levels at level 0 and sizes its per-level "
               "tables from the count; give 1 or more levels",
               orb->getNLevels());
    if (orb->getMaxFeatures() < 0)
        refuse(refusal::kInvalidArgument,
               "ORB's nfeatures is %d: its detection reserves that negative count of keypoints; give 0 or more",
               orb->getMaxFeatures());
}
// KAZE's nonlinear scale space, built for detections and descriptions alike,
// over more than 15 octaves overflows its step counts.
inline void checkKazeOctaves(const cv::Feature2D& f) {
    if (const auto* kaze = dynamic_cast<const cv::KAZE*>(&f); kaze && kaze->getNOctaves() > 15)
        refuse(refusal::kInvalidArgument,
               "KAZE's nOctaves %d exceeds 15: its nonlinear scale space over more octaves overflows its step counts",
               kaze->getNOctaves());
}

// AKAZE's binary descriptor of fewer bits than the full one: every AKAZE
// detection or description first draws the bit subset, for any descriptor
// type from DESCRIPTOR_MLDB_UPRIGHT up, and that draw writes three
// comparison rows per pick whatever the channel count, past its table for
// one or two channels (heap corruption). Types above DESCRIPTOR_MLDB then
// read the subset outside its image buffers.
inline void checkAkaze(const cv::Feature2D& f) {
    const auto* akaze = dynamic_cast<const cv::AKAZE*>(&f);
    if (!akaze || akaze->getDescriptorSize() <= 0) return;
    const int type = static_cast<int>(akaze->getDescriptorType());
    if (type < cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT) return;
    const int channels = akaze->getDescriptorChannels();
    if (type > cv::AKAZE::DESCRIPTOR_MLDB)
        refuse(refusal::kInvalidArgument,
               "AKAZE's descriptor_type %d with descriptor_size %d: above DESCRIPTOR_MLDB (5) the bit subset it draws "
               "is read outside its image buffers; give a type from 2 to 5",
               type, akaze->getDescriptorSize());
    if (channels == 1 || channels == 2)
        refuse(refusal::kInvalidArgument,
               "AKAZE's descriptor_size %d with descriptor_channels %d: the bit subset drawn for a descriptor of fewer "
               "bits writes three comparison rows a pick, past its table for %d channel%s; give 3 channels or "
               "descriptor_size 0",
               akaze->getDescriptorSize(), channels, channels, core::plural(channels));
}

// The values of KAZE's and AKAZE's scale spaces (bindings/features2d/
// scalespace.hpp), built for every detection and description: a float image
// whose gradients are not numbers or overflow makes the contrast factor's
// histogram be written at INT_MIN (KAZE over any scale space, AKAZE over one
// of more than one level). The library's own errors (no level, an image it
// does not take) stay its own.
[[noreturn]] inline void refuseContrastFactor(const char* detector, cv::Size size) {
    refuse(refusal::kInvalidArgument,
           "the %dx%d float image has gradients that are not numbers or overflow the float range: %s's contrast "
           "factor then writes its histogram at index INT_MIN; give finite values of moderate size",
           size.width, size.height, detector);
}
inline void checkScaleSpaceValues(const cv::Feature2D& f, const cv::_InputArray& image) {
    cv::Mat grey;
    onTheLibrarysPath([&] {
        if (const auto* kaze = dynamic_cast<const cv::KAZE*>(&f)) {
            if (kaze->getNOctaves() >= 1 && kaze->getNOctaveLayers() >= 1 && greyFloat(image, grey) &&
                kazeContrastFaults(grey))
                refuseContrastFactor("KAZE", image.size());
        } else if (const auto* akaze = dynamic_cast<const cv::AKAZE*>(&f)) {
            if (akazeLevels(*akaze, image.size()) > 1 && greyFloat(image, grey) && akazeContrastFaults(grey))
                refuseContrastFactor("AKAZE", image.size());
        }
    });
}

// The AKAZE that `f` is, where it builds its scale space over `image`, which
// it takes; null for any other detector, and where the library's own error
// comes first.
inline const cv::AKAZE* akazeBuildingOver(const cv::Feature2D& f, const cv::_InputArray& image) {
    const auto* akaze = dynamic_cast<const cv::AKAZE*>(&f);
    bool builds = false;
    if (!onTheLibrarysPath([&] { builds = akaze && akazeBuilds(*akaze, akazeLevels(*akaze, image.size())) && takesImage(image); }))
        return nullptr;
    return builds ? akaze : nullptr;
}

// AKAZE's detection, once its scale space is built, searches each level for
// keypoints inside a border sized for the descriptor's sampling radius,
// which only the four descriptor types have: for any other type the border
// is one pixel, and the search for neighbouring keypoints, and the
// orientation's sampling, read (and clear marks) outside the level's buffers
// wherever a keypoint comes near an edge; refused wherever the level is
// searched at all (3 or more rows and columns), since where keypoints come
// cannot be known before the search.
inline void checkAkazeSearchBorder(const cv::Feature2D& f, const cv::_InputArray& image) {
    const cv::AKAZE* akaze = akazeBuildingOver(f, image);
    if (!akaze || knownAkazeType(static_cast<int>(akaze->getDescriptorType()))) return;
    const cv::Size size = image.size();
    if (size.height >= 3 && size.width >= 3)
        refuse(refusal::kInvalidArgument,
               "AKAZE's descriptor_type %d is none of the four it sizes a search border for (2 to 5): its detection "
               "searches the %dx%d image's levels inside a border of one pixel and reads outside them near the edges",
               static_cast<int>(akaze->getDescriptorType()), size.width, size.height);
}

// AKAZE's detection over a search border it sizes (the other types are
// checkAkazeSearchBorder's): a keypoint refined from a determinant that is
// not a number, or overflows, gets a position that is not a number, at which
// the orientation samples the level (akazeFirstLevelFaults).
inline void checkAkazeFirstLevel(const cv::Feature2D& f, const cv::_InputArray& image) {
    const cv::AKAZE* akaze = akazeBuildingOver(f, image);
    if (!akaze) return;
    const int type = static_cast<int>(akaze->getDescriptorType());
    if (!knownAkazeType(type)) return;
    onTheLibrarysPath([&] {
        cv::Mat grey;
        if (greyFloat(image, grey) && akazeFirstLevelFaults(grey, type, static_cast<float>(akaze->getThreshold())))
            refuse(refusal::kInvalidArgument,
                   "the %dx%d float image gives AKAZE (threshold %g) a keypoint refined from a determinant that is not "
                   "a number or overflows: its orientation then samples the level at a position that is not a number; "
                   "give finite values of moderate size",
                   grey.cols, grey.rows, akaze->getThreshold());
    });
}

// Whether the library's parallel loops run a range of two in one piece (one
// thread) rather than stripe by stripe, each stripe to its end even where
// another throws.
inline bool loopsRunWhole() {
    struct Pieces : cv::ParallelLoopBody {
        mutable std::atomic<int> count{0};
        void operator()(const cv::Range&) const override { ++count; }
    } pieces;
    cv::parallel_for_(cv::Range(0, 2), pieces);
    return pieces.count == 1;
}

// The same AKAZE over three descriptor channels, its full descriptor: it
// detects as `a` does (the channels do not take part in detection), and its
// descriptor has the bits a count that fits gives.
inline cv::Ptr<cv::AKAZE> threeChannelTwin(const cv::AKAZE& a) {
    return cv::AKAZE::create(a.getDescriptorType(), 0, 3, static_cast<float>(a.getThreshold()), a.getNOctaves(),
                             a.getNOctaveLayers(), a.getDiffusivity());
}

// AKAZE's full upright binary descriptor (DESCRIPTOR_MLDB_UPRIGHT of size 0)
// sets bits of 486 comparisons, over all three channels whatever its channel
// count, from the start of each keypoint's row, in rows sized for the
// channels it has (162 bits each, counted in int and rounded up in
// unsigned, so that a negative count makes rows of half a gigabyte, which
// hold the bits, or of a few bytes where the product wraps to -7 bits or
// more; none, or no data at all, for no bits), and then throws where they
// are fewer than 61 bytes. Described are every keypoint where the loop runs stripe by
// stripe, else the first one; a bit set at or past the end of the matrix is
// written outside it. The bits are those the same description over three
// channels sets (the comparisons do not depend on the channel count), of the
// keypoints the library describes: the given ones (through the mask) or
// those its detection keeps.
inline void checkAkazeDescription(const cv::Feature2D& f, const cv::_InputArray& image, const cv::_InputArray& mask,
                                  const std::vector<cv::KeyPoint>& keypoints, bool provided) {
    const auto* akaze = dynamic_cast<const cv::AKAZE*>(&f);
    if (!akaze || akaze->getDescriptorType() != cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT || akaze->getDescriptorSize() != 0)
        return;
    const long long rowBits = arrays::wrapped(162LL * akaze->getDescriptorChannels()), rowBytes = (rowBits + 7) / 8;
    if (rowBits < -7 || rowBytes >= 61 || (provided && keypoints.empty())) return;
    std::vector<cv::KeyPoint> described = keypoints;
    cv::Mat bits;
    if (!onTheLibrarysPath([&] { threeChannelTwin(*akaze)->detectAndCompute(image, mask, described, bits, provided); }))
        return;  // before any description
    const long long rows = static_cast<long long>(described.size());
    const long long written = rows > 1 && !loopsRunWhole() ? rows : std::min(rows, 1LL);
    for (long long i = 0; i < written; ++i) {
        const uchar* row = bits.ptr<uchar>(static_cast<int>(i));
        for (long long b = std::max(0LL, (rows - i) * rowBytes); b < bits.cols; ++b)
            if (row[b] != 0)
                refuse(refusal::kInvalidArgument,
                       "AKAZE's full upright descriptor (DESCRIPTOR_MLDB_UPRIGHT, descriptor_size 0) over "
                       "descriptor_channels %d has rows of %lld bytes, fewer than the 61 its 486 comparisons fill: "
                       "keypoint %lld of %lld sets bits past the end of the descriptors; give 3 channels",
                       akaze->getDescriptorChannels(), rowBytes, i, rows);
    }
}

// AKAZE's full binary descriptor DESCRIPTOR_MLDB (of size 0) stores each
// keypoint's sampled values at steps of its channel count from the start of
// a buffer on the stack: a negative count stores them before it (a few
// floats for -1, the stack guard's abort from -3, SIGSEGV where the steps
// are huge). Its rows are 162 bits per channel, counted in int and rounded
// up in unsigned, so that a negative count makes rows of half a gigabyte (or
// none, where the product wraps to -7 or more), which the library allocates
// before the loop. The upright descriptor stores them by three channels
// whatever the count (above). Described are the given keypoints that the
// mask keeps, where all of them name a level of the scale space (the library
// refuses the others first), or those its detection keeps (its three-channel
// twin's).
inline void checkAkazeChannels(const cv::Feature2D& f, const cv::_InputArray& image, const cv::_InputArray& mask,
                               const std::vector<cv::KeyPoint>& keypoints, bool provided) {
    const auto* akaze = dynamic_cast<const cv::AKAZE*>(&f);
    if (!akaze || akaze->getDescriptorSize() != 0) return;
    const int type = static_cast<int>(akaze->getDescriptorType()), channels = akaze->getDescriptorChannels();
    if (type != cv::AKAZE::DESCRIPTOR_MLDB || channels >= 0) return;
    std::vector<cv::KeyPoint> described = keypoints;
    if (!onTheLibrarysPath([&] {
            if (!provided) threeChannelTwin(*akaze)->detect(image, described);
            if (!mask.empty()) cv::KeyPointsFilter::runByPixelsMask(described, mask.getMat());
        }))
        return;  // before any description
    const long long levels = akazeLevels(*akaze, image.size());
    if (described.empty() || std::any_of(described.begin(), described.end(), [&](const cv::KeyPoint& k) {
            return k.class_id < 0 || k.class_id >= levels;
        }))
        return;
    refuse(refusal::kInvalidArgument,
           "AKAZE's full descriptor (DESCRIPTOR_MLDB, descriptor_size 0) over descriptor_channels %d stores the samples "
           "of each of the %zu keypoints it describes at steps of that negative count, before its buffer; give 1 to 3 "
           "channels",
           channels, described.size());
}

// The blob detector thresholds the image from minThreshold up to
// maxThreshold in steps of thresholdStep (a double sum of the float
// settings): a step too small to change the sum, at the largest magnitude
// the sum passes, or an infinite end, keeps it thresholding for ever (the
// library itself refuses steps that are not positive). Its settings are
// read back as it writes them.
inline void checkBlobThresholds(const cv::Feature2D& f) {
    const auto* blob = dynamic_cast<const cv::SimpleBlobDetector*>(&f);
    if (!blob) return;
    cv::FileStorage out(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    blob->write(out);
    const std::string text = out.releaseAndGetString();
    cv::FileStorage in(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    cv::SimpleBlobDetector::Params p;
    p.read(in.root());
    const double lo = p.minThreshold, hi = p.maxThreshold, step = p.thresholdStep;
    if (!(lo < hi) || !(step > 0)) return;
    const double largest = std::max(std::fabs(lo), std::fabs(hi));
    if (std::isinf(largest) || largest + step == largest)
        refuse(refusal::kInvalidArgument,
               "the blob detector's thresholds from minThreshold %g to maxThreshold %g in steps of thresholdStep %g "
               "never end: an end is infinite or the step does not change a sum of that magnitude",
               lo, hi, step);
}

// The corner detector's detection is goodFeaturesToTrack over the image
// (turned grey where it is not of one 8-bit channel) with its settings, whose
// grid of corners has no cells for minimum distances from near INT_MAX on
// (bindings/imgproc/filters.hpp). Whether the first corner is then placed is
// the same detection without a minimum distance, made by the detector itself
// (its gradient size cannot be read back), which keeps its distance.
inline void checkCornerGrid(const cv::Feature2D& f, const cv::_InputArray& image, const cv::_InputArray& mask) {
    const auto* found = dynamic_cast<const cv::GFTTDetector*>(&f);
    if (!found || image.empty() || !imgproc::cornerGridEmpty(image.size(), found->getMinDistance())) return;
    auto& gftt = const_cast<cv::GFTTDetector&>(*found);
    struct Restore {
        cv::GFTTDetector& gftt;
        const double minDistance;
        ~Restore() { gftt.setMinDistance(minDistance); }
    } restore{gftt, gftt.getMinDistance()};
    std::vector<cv::KeyPoint> corners;
    if (!onTheLibrarysPath([&] {
            gftt.setMinDistance(0);
            gftt.detect(image, corners, mask);
        }))
        return;  // the library's own error
    if (!corners.empty()) imgproc::refuseCornerWithoutCell(image.size(), restore.minDistance);
}

// FAST, its detector's and the free function's, indexes a matrix of more
// than two dimensions as an image, and aborts when it frees its buffers.
// (Also the guard of the free function's keys.)
inline void requireFastImage(const cv::_InputArray& image, const auto&...) {
    if (!image.empty() && image.dims() > 2)
        refuse(refusal::kInvalidArgument,
               "image has %d dimensions: FAST indexes it as an image of two and aborts when it frees its buffers",
               image.dims());
}

// AGAST scores each corner it finds by bisecting in int between its
// threshold and 255, and compares pixels with the pixel plus and minus the
// threshold: a threshold within 255 of INT_MAX, or below INT_MIN / 2 - 1,
// overflows the sums and the bisection never ends. (Also the guard of the
// free function's keys.)
inline void requireBisectingThreshold(int threshold, const char* name) {
    if (threshold > INT_MAX - 255 || threshold < INT_MIN / 2 - 1)
        refuse(refusal::kInvalidArgument,
               "%s %d lies outside %d to %d: AGAST's sums of a pixel and the threshold overflow, and its bisection "
               "of each corner's score never ends",
               name, threshold, INT_MIN / 2 - 1, INT_MAX - 255);
}
inline void requireAgastThreshold(const cv::_InputArray&, const std::vector<cv::KeyPoint>&, int threshold,
                                  const auto&...) {
    requireBisectingThreshold(threshold, "threshold");
}

// The images of FAST's and AGAST's detectors: FAST indexes a matrix of more
// than two dimensions as an image, and AGAST reads the grey image of a
// multi-channel image of other than 8-bit depth as 8-bit pixels (and its
// threshold is the free function's).
inline void checkFastAndAgastImage(const cv::Feature2D& f, const cv::_InputArray& image) {
    if (dynamic_cast<const cv::FastFeatureDetector*>(&f)) requireFastImage(image);
    if (const auto* agast = dynamic_cast<const cv::AgastFeatureDetector*>(&f)) {
        if (image.depth() != CV_8U)
            refuse(refusal::kInvalidArgument,
                   "image of type %sC%d: AGAST reads its grey image as 8-bit pixels; give an 8-bit image",
                   core::depthName(image.type()), image.channels());
        requireBisectingThreshold(agast->getThreshold(), "the AGAST detector's threshold");
    }
}

// Before a detection on a non-empty `image` (its mask is checked apart):
// the scale-space settings and values, AKAZE's descriptor types, the blob
// detector's thresholds and FAST's and AGAST's images above, in this order.
inline void checkDetection(const cv::Feature2D& f, const cv::_InputArray& image) {
    if (image.empty()) return;
    checkOrbLevels(f);
    checkKazeOctaves(f);
    checkAkaze(f);
    checkScaleSpaceValues(f, image);
    checkAkazeSearchBorder(f, image);
    checkAkazeFirstLevel(f, image);
    checkBlobThresholds(f);
    checkFastAndAgastImage(f, image);
}

// ---- description of given keypoints ----------------------------------------------

// SIFT's descriptor of one keypoint: its sampling radius (from the size
// and the pyramid level the octave field selects, clipped to that level's
// diagonal) sizes buffers that must hold the 128 descriptor values, so a
// radius under 6 pixels, or one beyond an int, overruns them; an
// orientation outside [-360, 720) degrees indexes before or past the
// orientation histogram.
inline void checkSiftKeypoints(const cv::_InputArray& image, const std::vector<cv::KeyPoint>& keypoints) {
    if (keypoints.empty() || image.empty() || image.dims() > 2) return;
    const auto octaveOf = [](const cv::KeyPoint& k) {
        const int o = k.octave & 255;
        return o < 128 ? o : (-128 | o);
    };
    int firstOctave = 0;
    for (const cv::KeyPoint& k : keypoints) firstOctave = std::min(firstOctave, octaveOf(k));
    if (firstOctave < -1) return;  // the library refuses such keypoints itself
    const cv::Size size = image.size();
    const long long baseWidth = firstOctave < 0 ? 2LL * size.width : size.width;
    const long long baseHeight = firstOctave < 0 ? 2LL * size.height : size.height;
    for (std::size_t n = 0; n < keypoints.size(); ++n) {
        const cv::KeyPoint& k = keypoints[n];
        const int octave = octaveOf(k);
        const int level = octave - firstOctave;
        const long long w = level < 62 ? baseWidth >> level : 0, h = level < 62 ? baseHeight >> level : 0;
        const int diagonal = static_cast<int>(std::sqrt(static_cast<double>(w * w + h * h)));
        const float scale = std::ldexp(1.f, -octave);
        const float radius = 3.f * (k.size * scale * 0.5f) * 1.4142135623730951f * 5 * 0.5f;
        if (!(radius > -1e9f && radius < 2e9f))
            refuse(refusal::kInvalidArgument,
                   "keypoint %zu's size %g at octave %d gives SIFT a sampling radius of %g pixels, beyond the int "
                   "range its buffers are sized in",
                   n, static_cast<double>(k.size), octave, static_cast<double>(radius));
        if (std::min(cvRound(radius), diagonal) < 6)
            refuse(refusal::kInvalidArgument,
                   "keypoint %zu's size %g at octave %d gives SIFT a sampling radius of %d pixels (at most its level's "
                   "diagonal, %d), under the 6 that hold its 128 descriptor values",
                   n, static_cast<double>(k.size), octave, std::min(cvRound(radius), diagonal), diagonal);
        if (!(k.angle >= -360.f && k.angle < 720.f))
            refuse(refusal::kInvalidArgument,
                   "keypoint %zu's angle %g lies outside [-360, 720) degrees, by which SIFT indexes its orientation "
                   "histogram",
                   n, static_cast<double>(k.angle));
    }
}

// The pixel-mask filter reads the mask at each keypoint's rounded position
// ((int)(y + 0.5f), (int)(x + 0.5f)) without a bounds check.
inline void checkPixelsMask(const std::vector<cv::KeyPoint>& keypoints, const cv::Mat& mask) {
    if (mask.empty()) return;  // the library keeps every keypoint then
    if (mask.dims > 2)
        refuse(refusal::kInvalidArgument,
               "mask has %d dimensions: the pixel-mask filter reads it as an image of two", mask.dims);
    for (std::size_t n = 0; n < keypoints.size(); ++n) {
        const cv::KeyPoint& k = keypoints[n];
        const double y = static_cast<double>(k.pt.y + 0.5f), x = static_cast<double>(k.pt.x + 0.5f);
        if (!(y > -1.0 && y < mask.rows && x > -1.0 && x < mask.cols))
            refuse(refusal::kInvalidArgument,
                   "keypoint %zu at (%g, %g) lies outside the %dx%d mask, which the pixel-mask filter reads at each "
                   "keypoint's rounded position without a bounds check",
                   n, static_cast<double>(k.pt.x), static_cast<double>(k.pt.y), mask.cols, mask.rows);
    }
}

// Keypoints given to a description: ORB turns a non-finite orientation,
// BRISK a non-finite position and SIFT a non-finite size into indices
// outside their buffers.
inline void checkFiniteKeypoints(const std::vector<cv::KeyPoint>& keypoints) {
    for (std::size_t n = 0; n < keypoints.size(); ++n) {
        const cv::KeyPoint& k = keypoints[n];
        if (!std::isfinite(k.pt.x) || !std::isfinite(k.pt.y) || !std::isfinite(k.size) || !std::isfinite(k.angle))
            refuse(refusal::kInvalidArgument,
                   "keypoint %zu has a field that is not finite (pt (%g, %g), size %g, angle %g), which the "
                   "descriptors turn into indices outside their buffers",
                   n, static_cast<double>(k.pt.x), static_cast<double>(k.pt.y), static_cast<double>(k.size),
                   static_cast<double>(k.angle));
    }
}

// KAZE and AKAZE filter the keypoints they describe through a mask
// (checkPixelsMask), where they build their scale space over the image.
inline void checkKeypointsInMask(const cv::Feature2D& f, const cv::_InputArray& image,
                                 const std::vector<cv::KeyPoint>& keypoints, const cv::_InputArray& mask) {
    if (!mask.empty() && buildsScaleSpace(f, image)) checkPixelsMask(keypoints, mask.getMat());
}

// Keypoints given to a description: non-finite fields (above), SIFT's
// sampling (checkSiftKeypoints); KAZE's and AKAZE's scale spaces, built for
// descriptions too, the keypoints outside the mask, and AKAZE's full
// descriptors; `describes` is whether descriptors are asked for (an output
// the host gave).
inline void checkDescription(const cv::Feature2D& f, const cv::_InputArray& image,
                             const std::vector<cv::KeyPoint>& keypoints, const cv::_InputArray& mask = cv::noArray(),
                             bool describes = true) {
    checkFiniteKeypoints(keypoints);
    if (dynamic_cast<const cv::SIFT*>(&f)) checkSiftKeypoints(image, keypoints);
    if (!image.empty()) {
        checkKazeOctaves(f);
        checkAkaze(f);
        checkScaleSpaceValues(f, image);
        checkKeypointsInMask(f, image, keypoints, mask);
        if (describes) {
            checkAkazeDescription(f, image, mask, keypoints, true);
            checkAkazeChannels(f, image, mask, keypoints, true);
        }
    }
}

// ---- BRISK sampling patterns ---------------------------------------------------------

// The short pairs of a BRISK pattern (point pairs closer than dMax and not
// farther than dMin), counted as the library finds them: over the points of
// the unscaled, unrotated pattern, ring by ring, in single precision.
inline std::size_t briskShortPairs(const std::vector<float>& radiusList, const std::vector<int>& numberList, float dMax,
                                   float dMin) {
    std::vector<float> x, y;
    for (std::size_t ring = 0; ring < radiusList.size(); ++ring)
        for (int num = 0; num < numberList[ring]; ++num) {
            const double alpha = double(num) * 2 * CV_PI / double(numberList[ring]);
            x.push_back(static_cast<float>(1.0f * radiusList[ring] * std::cos(alpha)));
            y.push_back(static_cast<float>(1.0f * radiusList[ring] * std::sin(alpha)));
        }
    const float dMinSq = dMin * dMin, dMaxSq = dMax * dMax;
    std::size_t shorts = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const float dx = x[j] - x[i], dy = y[j] - y[i];
            const float normSq = dx * dx + dy * dy;
            if (!(normSq > dMinSq) && normSq < dMaxSq) ++shorts;
        }
    return shorts;
}

// A pattern from ring radii and point counts (the library refuses lists of
// unequal or no length itself, -1 then; else the pattern's point count):
// - a negative count makes the point table smaller than the points written
//   into it, and a negative radius smoothing kernels read outside the image;
// - the pattern table holds 65536 entries (scales times rotations) per
//   point, sized in 32 bits: 65536 points or more wrap it.
inline long long checkBriskRings(const std::vector<float>& radiusList, const std::vector<int>& numberList) {
    if (radiusList.empty() || radiusList.size() != numberList.size()) return -1;
    long long points = 0;
    for (std::size_t ring = 0; ring < numberList.size(); ++ring) {
        if (numberList[ring] < 0)
            refuse(refusal::kInvalidArgument,
                   "numberList[%zu] is %d: a negative count makes BRISK's point table smaller than the points it "
                   "writes into it",
                   ring, numberList[ring]);
        if (radiusList[ring] < 0)
            refuse(refusal::kInvalidArgument,
                   "radiusList[%zu] is %g: a negative radius makes BRISK's smoothing kernels read outside the image",
                   ring, static_cast<double>(radiusList[ring]));
        points += numberList[ring];
    }
    if (points > 65535)
        refuse(refusal::kInvalidArgument,
               "numberList counts %lld points, past the 65535 whose pattern table (65536 entries a point) a 32-bit "
               "size holds",
               points);
    return points;
}

// The same pattern with an index change list: each index change places the
// next short pair at that index of the table of n * (n - 1) / 2 pairs
// without a bounds check, and the short pairs then read are the first of
// that table: where the list places every short pair, its first entries must
// place them in those first places, each once, or uninitialised pairs index
// the pattern.
inline void checkBriskIndexChange(const std::vector<float>& radiusList, const std::vector<int>& numberList, float dMax,
                                  float dMin, const std::vector<int>& indexChange) {
    const long long points = checkBriskRings(radiusList, numberList);
    if (points < 0 || indexChange.empty()) return;  // without a list the library places the pairs in order
    const long long pairs = points * (points - 1) / 2;
    for (std::size_t k = 0; k < indexChange.size(); ++k)
        if (indexChange[k] < 0 || indexChange[k] >= pairs)
            refuse(refusal::kInvalidArgument,
                   "indexChange[%zu] is %d, outside the %lld pairs of the pattern's %lld points", k, indexChange[k],
                   pairs, points);
    const std::size_t shorts = briskShortPairs(radiusList, numberList, dMax, dMin);
    if (indexChange.size() < shorts) return;  // the library stops at the first pair without a place
    std::vector<bool> placed(shorts, false);
    for (std::size_t k = 0; k < shorts; ++k) {
        const auto i = static_cast<std::size_t>(indexChange[k]);
        if (i >= shorts || placed[i])
            refuse(refusal::kInvalidArgument,
                   "indexChange[%zu] is %d: its first %zu entries must place the pattern's %zu short pairs in the "
                   "first %zu places, each once, or pairs never set index the pattern",
                   k, indexChange[k], shorts, shorts, shorts);
        placed[i] = true;
    }
}

// ---- library pointers ----------------------------------------------------------------

// A library shared pointer that the called code dereferences unchecked;
// `name` names it in the reason.
template <typename T>
void checkPointer(const cv::Ptr<T>& p, const char* name) {
    if (!p)
        refuse(refusal::kInvalidArgument, "%s is an empty pointer, which the library dereferences unchecked", name);
}
// The same for an argument, the parameter `name`: named with its input.
template <typename T>
void checkPointerArgument(const cv::Ptr<T>& p, const char* name) {
    if (!p)
        refuse(refusal::kInvalidArgument, "%s (%s) is an empty pointer, which the library dereferences unchecked", name,
               InputName::of(p).c_str());
}

// An algorithm's write through a storage pointer (the name, when given, is
// the call's): the library writes through the pointer unchecked, and through
// the storage's implementation object, which must be there ("NullObject").
inline void requireStoragePointer(const auto&, const cv::Ptr<cv::FileStorage>& storage, const auto&...) {
    checkPointerArgument(storage, "fs");
    core::requireUsable(*storage);
}

// ---- nearest-neighbour matcher -----------------------------------------------------

namespace detail {
// Reaches the matcher's protected index parameters.
struct FlannParams : cv::FlannBasedMatcher {
    static const cv::Ptr<cv::flann::IndexParams>& of(const cv::FlannBasedMatcher& m) {
        return m.*(&FlannParams::indexParams);
    }
};
// Reaches the bag-of-words extractor's protected feature extractor and matcher.
struct BowParts : cv::BOWImgDescriptorExtractor {
    static const cv::Ptr<cv::Feature2D>& extractor(const cv::BOWImgDescriptorExtractor& b) {
        return b.*(&BowParts::dextractor);
    }
    static const cv::Ptr<cv::DescriptorMatcher>& matcher(const cv::BOWImgDescriptorExtractor& b) {
        return b.*(&BowParts::dmatcher);
    }
};
}  // namespace detail

// Training or matching with a nearest-neighbour matcher whose index
// parameters select a saved index: the index is then loaded from the file
// the parameters name, and a missing file or one saved over other data
// leaves the matcher searching an index that does not exist.
inline void checkMatcherTraining(const cv::DescriptorMatcher& m) {
    const auto* flann = dynamic_cast<const cv::FlannBasedMatcher*>(&m);
    if (!flann) return;
    const cv::Ptr<cv::flann::IndexParams>& params = detail::FlannParams::of(*flann);
    if (!params) return;  // the library refuses empty parameters itself
    std::vector<cv::String> names, texts;
    std::vector<cv::flann::FlannIndexType> types;
    std::vector<double> numbers;
    params->getAll(names, types, texts, numbers);
    for (std::size_t i = 0; i < names.size() && i < types.size() && i < numbers.size(); ++i)
        if (names[i] == "algorithm" && types[i] == cv::flann::FLANN_INDEX_TYPE_ALGORITHM &&
            numbers[i] == static_cast<double>(cvflann::FLANN_INDEX_SAVED))
            refuse(refusal::kInvalidArgument,
                   "the matcher's index parameters select a saved index (algorithm FLANN_INDEX_SAVED, %d), which "
                   "training loads from the file they name: a missing file, or one saved over other data, leaves the "
                   "matcher searching an index that does not exist",
                   static_cast<int>(cvflann::FLANN_INDEX_SAVED));
}

// Adding device-side matrices to a nearest-neighbour matcher: training
// keeps host views of them, and whichever of the matrix and the matcher's
// copy of it goes last then finds its buffer still mapped and aborts.
inline void checkMatcherAdd(const cv::DescriptorMatcher& m, const cv::_InputArray& descriptors) {
    if (dynamic_cast<const cv::FlannBasedMatcher*>(&m) && (descriptors.isUMat() || descriptors.isUMatVector()))
        refuse(refusal::kInvalidArgument,
               "descriptors are device matrices (cv::UMat), of which a nearest-neighbour matcher's training keeps host "
               "views: whichever of them and the matcher's copy goes last aborts; give host matrices (cv::Mat)");
}

// ---- bag of words ----------------------------------------------------------------------

namespace detail {
// Reaches a matcher's protected collection of device-side train descriptors.
struct MatcherParts : cv::DescriptorMatcher {
    static const std::vector<cv::UMat>& deviceTrain(const cv::DescriptorMatcher& m) {
        return m.*(&MatcherParts::utrainDescCollection);
    }
};
}  // namespace detail

// A vocabulary through the extractor's matcher: setVocabulary clears the
// matcher and adds the vocabulary to it through the pointer unchecked (an
// extractor can be made with an empty one).
inline void checkVocabularyMatcher(const cv::BOWImgDescriptorExtractor& b) {
    checkPointer(detail::BowParts::matcher(b), "the extractor's matcher (made with an empty one)");
}

// An image's bag-of-words descriptor: the extractor's feature extractor
// describes the keypoints (an extractor made from a matcher alone has none)
// and its matcher matches the descriptions with its train collection, both
// through their pointers unchecked. The histogram has one bin per vocabulary
// row and is indexed by the matched train row: the matcher is shared with the
// host, so descriptors added to it since, or a vocabulary changed in place
// through its handle, give train rows past the histogram.
inline void checkBagOfWords(const cv::BOWImgDescriptorExtractor& b, const cv::Mat& image,
                            const std::vector<cv::KeyPoint>& keypoints) {
    if (keypoints.empty()) return;  // the library returns at once
    const cv::Ptr<cv::Feature2D>& extractor = detail::BowParts::extractor(b);
    const cv::Ptr<cv::DescriptorMatcher>& matcher = detail::BowParts::matcher(b);
    checkPointer(extractor, "the extractor's feature extractor (made from a matcher alone)");
    checkPointer(matcher, "the extractor's matcher (made with an empty one)");
    checkDescription(*extractor, image, keypoints);
    checkMatcherTraining(*matcher);
    const int words = b.getVocabulary().rows;
    const auto requireWords = [words](int rows) {
        if (rows > words)
            refuse(refusal::kInvalidArgument,
                   "a matrix of the matcher's train descriptors has %d rows, past the vocabulary's %d words (a "
                   "histogram bin each): descriptors added to the shared matcher, or a vocabulary changed in place, "
                   "index past the histogram",
                   rows, words);
    };
    for (const cv::Mat& m : matcher->getTrainDescriptors()) requireWords(m.rows);
    for (const cv::UMat& m : detail::MatcherParts::deviceTrain(*matcher)) requireWords(m.rows);
}

}  // namespace bindings::features2d
