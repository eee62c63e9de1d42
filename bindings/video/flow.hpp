// Guards of the optical-flow keys (bindings/video/flow.guards), each called
// with the converted arguments before the call (and one that also records
// what the call did once it returned).
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/video.hpp>

#include "bindings/arrays/arrays.hpp"
#include "bindings/runtime.hpp"
#include "bindings/sweep.hpp"

namespace bindings::video {

namespace detail {

// buildOpticalFlowPyramid's first level, the image bordered by the window on
// each side, past INT_MAX (so never the image itself, which no parent that
// large holds): made in its wrapped size and bordered as copyMakeBorder
// borders, or without a border copied into a view of it at the window's
// offset.
// `name` names the image.
inline void requirePyramidBaseInIntRange(const cv::Mat& image, cv::Size win, int pyrBorder, const char* name) {
    const long long rows = image.rows + 2LL * win.height, cols = image.cols + 2LL * win.width;
    if (rows <= INT_MAX && cols <= INT_MAX) return;
    if (pyrBorder == cv::BORDER_TRANSPARENT ? arrays::borderedSizeWraps(rows, cols)
                                            : arrays::borderFaults(image, win.height, win.height, win.width, win.width, pyrBorder))
        refuse(refusal::kInvalidArgument,
               "%s of %dx%d bordered by winSize %dx%d on each side makes a first pyramid level of %lldx%lld, past the "
               "int range, whose wrapped size the pyramid then writes outside",
               name, image.cols, image.rows, win.width, win.height, cols, rows);
}

using Wide = long long;

inline bool fitsInt(Wide v) { return v >= INT_MIN && v <= INT_MAX; }

// The library's (int) of a double, as x86 converts it: a value outside the
// int range (or NaN) becomes INT_MIN.
inline int truncated(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT_MIN;
    return static_cast<int>(d);
}

}  // namespace detail

// The DIS method keeps one variational refinement per pyramid level in a table
// of this many entries, filled when the object is made and indexed from the
// finest to the coarsest level of every computation.
inline constexpr int kDisRefinementLevels = 10;

// Weights of the variational refinement inside the DIS method beyond this
// magnitude overflow its float arithmetic into NaN flow vectors, which the
// method then uses as pixel indices.
inline constexpr float kRefinementWeightLimit = 1e30f;

// cv::DISOpticalFlow::calc divides by the patch size and the patch stride, and
// indexes images with flow vectors: a patch size or stride of 0, a negative
// finest scale, a coarsest pyramid level past its refinement table (images of
// some 23000 pixels and more) or smaller than the patch, a stride larger than
// the patch (pixels no patch covers get NaN flow), non-finite or overflowing
// refinement weights and a NaN in the initial flow crash it. The effective patch size and finest scale are those the
// library itself selects when the finest scale lies below the coarsest one.
// Images that fail the library's own checks are left to them.
inline void checkDis(const cv::DISOpticalFlow& dis, const cv::_InputArray& i0, const cv::_InputArray& i1,
                     const cv::_InputOutputArray& flow) {
    using namespace detail;
    if (i0.empty() || i0.depth() != CV_8U || i0.channels() != 1 || i1.empty() || i1.depth() != CV_8U ||
        i1.channels() != 1 || !i0.sameSize(i1) || !i0.isContinuous() || !i1.isContinuous())
        return;
    const cv::Size size = i0.size();
    int patch = dis.getPatchSize();
    if (patch == 0) refuse(refusal::kInvalidArgument, "the patch size of DISOpticalFlow is 0, which calc divides by");
    const int coarsest = std::min(
        truncated(std::log(std::max(size.width, size.height) / (4.0 * patch)) / std::log(2.0) + 0.5),
        truncated(std::log(static_cast<double>(std::min(size.width, size.height) / patch)) / std::log(2.0)));
    if (coarsest < 0) return;  // the library reports the image as too small
    int finest = dis.getFinestScale(), levels = coarsest;
    if (coarsest < finest) {
        patch = (finest == 3 || finest == 4) ? 12 : 8;
        const int reduction = finest == 3 ? 4 : finest == 4 ? 5 : 2;
        levels = std::max(0, truncated(std::floor(std::log2((2.0f * static_cast<float>(size.width)) /
                                                            (5.0f * static_cast<float>(patch))))));
        finest = std::max(levels - reduction, 0);
    }
    const int stride = dis.getPatchStride();
    if (finest < 0)
        refuse(refusal::kInvalidArgument, "the finest scale %d of DISOpticalFlow is negative: calc indexes its levels by it",
               finest);
    if (levels >= kDisRefinementLevels)
        refuse(refusal::kInvalidArgument,
               "the %dx%d images give DISOpticalFlow a coarsest level of %d, past its %d refinement levels",
               size.width, size.height, levels, kDisRefinementLevels);
    if (stride < 1 || stride > patch)
        refuse(refusal::kInvalidArgument,
               "the patch stride %d of DISOpticalFlow lies outside 1 to its patch size %d: calc divides by it, and "
               "pixels no patch covers get NaN flow",
               stride, patch);
    // The selection looks at the width alone: on a wide, low image (or a
    // narrow, high one) its coarsest level can be smaller than the patch,
    // whose reads then leave the level.
    if ((size.width >> levels) < patch || (size.height >> levels) < patch)
        refuse(refusal::kInvalidArgument,
               "the coarsest pyramid level of the %dx%d images, level %d of %dx%d, is smaller than DISOpticalFlow's "
               "patch size %d, whose reads then leave the level",
               size.width, size.height, levels, size.width >> levels, size.height >> levels, patch);
    if (dis.getVariationalRefinementIterations() > 0) {
        const std::pair<const char*, float> weights[] = {{"alpha", dis.getVariationalRefinementAlpha()},
                                                         {"delta", dis.getVariationalRefinementDelta()},
                                                         {"gamma", dis.getVariationalRefinementGamma()}};
        for (const auto& [name, w] : weights)
            if (!(std::fabs(w) <= kRefinementWeightLimit))
                refuse(refusal::kInvalidArgument,
                       "the variational refinement's %s %g of DISOpticalFlow lies outside -%g to %g: its float "
                       "arithmetic then gives NaN flow, which calc uses as pixel indices",
                       name, static_cast<double>(w), static_cast<double>(kRefinementWeightLimit),
                       static_cast<double>(kRefinementWeightLimit));
    }
    // The flow given in is the initial flow when it has the images' size and
    // two float channels; a NaN in it survives the clamping of the indices.
    if (flow.sameSize(i0) && flow.depth() == CV_32F && flow.channels() == 2) {
        const cv::Mat values = flow.getMat();
        for (int r = 0; r < values.rows; ++r) {
            const float* row = values.ptr<float>(r);
            for (int i = 0; i < values.cols * 2; ++i)
                if (std::isnan(row[i]))
                    refuse(refusal::kInvalidArgument,
                           "the initial flow holds NaN at row %d, column %d: DISOpticalFlow uses its vectors as pixel "
                           "indices",
                           r, i / 2);
        }
    }
}

// cv::FarnebackOpticalFlow::calc sizes its row buffers with 32-bit arithmetic
// on the polynomial neighbourhood (polyN) and the averaging window (winSize):
// where that arithmetic overflows, the buffers come out too small and are
// overrun. Its box averaging also offsets into its column sums by half the
// window: a negative window reads before them and, from -4 on, writes there.
// Its Gaussian weights also square the offsets of the neighbourhood in int:
// past 46340 the squares overflow, the weights come out infinite and the flow
// NaN (after a time quadratic in polyN). Such values are refused; other
// negative neighbourhoods are left to the library, whose allocation then
// fails cleanly. (Also the check of the free function, which runs the class's
// computation.)
// The sizes by the names the call gives them.
struct FarnebackSizes {
    int polyN, winSize;
    const char *polyName, *winName;
};
inline void checkFarnebackSizes(const FarnebackSizes& f, const cv::_InputArray& i0) {
    using namespace detail;
    if (f.winSize < 0)
        refuse(refusal::kInvalidArgument,
               "%s %d is negative: Farneback's box averaging offsets before its column sums by half the window",
               f.winName, f.winSize);
    if (f.polyN > 46340)
        refuse(refusal::kInvalidArgument,
               "%s %d exceeds 46340: Farneback's Gaussian weights square the neighbourhood's offsets in int, which "
               "overflow",
               f.polyName, f.polyN);
    const Wide width = i0.empty() ? 0 : i0.size().width;
    const Wide n = f.polyN, m = f.winSize / 2;
    const bool fits = fitsInt(n * 6 + 3) && fitsInt((width + n * 2) * 3) && fitsInt(n * 2 + 1) &&
                      fitsInt((width + m * 2 + 2) * 5 + 16) && fitsInt((m + 1) * 5 + 16) && fitsInt(m * 2 + 1);
    if (!fits)
        refuse(refusal::kInvalidArgument,
               "%s %d and %s %d over images %lld wide pass the int range of Farneback's row buffer sizes, which then "
               "come out too small",
               f.polyName, f.polyN, f.winName, f.winSize, width);
}
inline void checkFarneback(const cv::FarnebackOpticalFlow& fb, const cv::_InputArray& i0) {
    checkFarnebackSizes({fb.getPolyN(), fb.getWinSize(), "polyN", "winSize"}, i0);
}

// calcOpticalFlowFarneback(prev, next, flow, pyrScale, levels, winsize,
// iterations, polyN, polySigma, flags): the class's computation as above,
// and an averaging window below 1 divides by a zero window area.
inline void requireFarnebackArguments(const cv::_InputArray& prev, const cv::_InputArray&, const cv::_InputOutputArray&,
                                      double, int, int winsize, int, int polyN, double, int) {
    if (winsize < 1)
        refuse(refusal::kInvalidArgument, "winsize %d is below 1: the averaging divides by a window area of 0", winsize);
    checkFarnebackSizes({polyN, winsize, "poly_n", "winsize"}, prev);
}

// cv::SparsePyrLKOpticalFlow::calc never returns when an image given as a
// single matrix is empty. An image given as a pyramid (a matrix vector, with
// or without the interleaved derivative levels the library's own pyramids
// carry) is read up to the window size past every level's edges, and each
// derivative level within the image level's bounds; the library checks the
// border of one level only. Levels the tracking uses without that border, and
// derivative levels of another size than their image, are refused. Settings
// and pyramids that fail the library's own checks are left to them.
namespace detail {

// The levels of an image given as a matrix vector, as the library reads them:
// derivative levels interleave when their count is odd and the second matrix
// has twice the channels, in 16-bit signed depth.
struct Pyramid {
    std::vector<cv::Mat> mats;
    int step = 1, levels = -1;
    explicit Pyramid(const cv::_InputArray& image) {
        image.getMatVector(mats);
        levels = static_cast<int>(mats.size()) - 1;
        if (levels % 2 == 1 && mats[0].channels() * 2 == mats[1].channels() && mats[1].depth() == CV_16S) {
            step = 2;
            levels /= 2;
        }
    }
};

// A level the tracker reads up to the window size past its edges.
inline bool bordered(const cv::Mat& m, const cv::Size& win) {
    if (m.empty()) return true;  // no point lies inside it: nothing is read
    if (m.dims > 2) return false;
    cv::Size whole;
    cv::Point offset;
    m.locateROI(whole, offset);
    return offset.x >= win.width && offset.y >= win.height && Wide(offset.x) + m.cols + win.width <= whole.width &&
           Wide(offset.y) + m.rows + win.height <= whole.height;
}

}  // namespace detail

// The same for a window size and a highest level given directly (the free
// function takes them as arguments).
inline void checkPyrLK(const cv::_InputArray& prev, const cv::_InputArray& next, const cv::Size win, int maxLevel) {
    using namespace detail;
    struct Named {
        const cv::_InputArray& image;
        const char* name;
    };
    const Named images[] = {{prev, "prevImg"}, {next, "nextImg"}};
    std::vector<std::pair<Pyramid, const char*>> pyramids;
    for (const auto& [image, name] : images) {
        if (image.kind() != cv::_InputArray::STD_VECTOR_MAT) {
            if (image.empty())
                refuse(refusal::kEmptyArray, "%s is empty: the pyramidal Lucas-Kanade tracker never returns on it", name);
        } else if (image.total() != 0) {  // an empty vector is the library's own error
            pyramids.emplace_back(Pyramid(image), name);
        }
    }
    int used = maxLevel;
    if (used < 0 || win.width <= 2 || win.height <= 2) return;  // the library's own error
    // Images are made into pyramids with the declaration's border.
    for (const auto& [image, name] : images)
        if (image.kind() != cv::_InputArray::STD_VECTOR_MAT && image.depth() == CV_8U)
            detail::requirePyramidBaseInIntRange(image.getMat(), win, cv::BORDER_REFLECT_101, name);
    for (const auto& [p, name] : pyramids) used = std::min(used, p.levels);
    for (const auto& [p, name] : pyramids) {
        for (int level = 0; level <= used; ++level) {
            const cv::Mat& image = p.mats[static_cast<std::size_t>(level * p.step)];
            if (!bordered(image, win))
                refuse(refusal::kInvalidArgument,
                       "level %d of the pyramid %s, %dx%d, lacks a border of winSize %dx%d, which the tracker reads "
                       "past its edges",
                       level, name, image.cols, image.rows, win.width, win.height);
            if (p.step == 2) {
                const cv::Mat& derivative = p.mats[static_cast<std::size_t>(level * p.step + 1)];
                if (derivative.size() != image.size() || !bordered(derivative, win))
                    refuse(refusal::kInvalidArgument,
                           "the derivatives of level %d of the pyramid %s, %dx%d beside a level of %dx%d, lack its size "
                           "or a border of winSize %dx%d, which the tracker reads",
                           level, name, derivative.cols, derivative.rows, image.cols, image.rows, win.width, win.height);
            }
        }
    }
}

inline void checkPyrLK(const cv::SparsePyrLKOpticalFlow& lk, const cv::_InputArray& prev, const cv::_InputArray& next) {
    checkPyrLK(prev, next, lk.getWinSize(), lk.getMaxLevel());
}

// calcOpticalFlowPyrLK(prevImg, nextImg, prevPts, nextPts, status, err[,
// winSize[, maxLevel[, criteria[, flags[, minEigThreshold]]]]]): the library
// makes the class's tracker from these settings and runs its calc, so the
// check is the class's, on a tracker made from the settings given (the
// factory's declaration fills those omitted, with the free function's
// values). Without image elements the tracker's pyramid loop never ends: an
// image given as a pyramid (a vector of levels) whose first level is empty
// is refused as well.
inline bool withoutImage(const cv::_InputArray& img) {
    if (img.empty()) return true;
    return img.kind() == cv::_InputArray::STD_VECTOR_MAT && img.getMat(0).empty();
}
template <typename... Settings>
void requirePyrLKArguments(const cv::_InputArray& prevImg, const cv::_InputArray& nextImg, const cv::_InputArray&,
                           const cv::_InputOutputArray&, const cv::_OutputArray&, const cv::_OutputArray&,
                           const Settings&... settings) {
    if (withoutImage(prevImg) || withoutImage(nextImg))
        refuse(refusal::kEmptyArray,
               "%s has no elements (or is a pyramid whose first level has none): the tracker's pyramid loop never ends",
               withoutImage(prevImg) ? "prevImg" : "nextImg");
    checkPyrLK(*cv::SparsePyrLKOpticalFlow::create(settings...), prevImg, nextImg);
}

// The DIS method's collectGarbage walks its per-level refinement table from
// the finest to the coarsest level of the last computation and then empties
// it: on a new object (whose coarsest level lies one past the table), with a
// negative finest scale, or a second time it indexes outside the table, and
// every computation after it indexes the empty table. That state is private,
// so what each DIS object has done is kept here, for the life of the object
// (its shared ownership, as the records follow it: a new object at a reused
// address starts afresh).
enum class DisStage : std::uint8_t { Fresh, Computed, Collected };

class DisStages {
public:
    DisStage of(const cv::DISOpticalFlow& dis) {
        const std::weak_ptr<const void> life = kx::detail::sharedLifeOf(&dis);
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = stages_.find(&dis);
        if (it == stages_.end() || life.expired() || !same(it->second.life, life)) return DisStage::Fresh;
        return it->second.stage;
    }
    void set(const cv::DISOpticalFlow& dis, DisStage stage) {
        std::weak_ptr<const void> life = kx::detail::sharedLifeOf(&dis);
        if (life.expired()) return;  // not reached through a shared pointer: stays unknown
        std::lock_guard<std::mutex> lock(mutex_);
        sweep_(stages_, [](const auto& e) { return e.second.life.expired(); });
        stages_[&dis] = Entry{std::move(life), stage};
    }

private:
    static bool same(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    }
    struct Entry {
        std::weak_ptr<const void> life;
        DisStage stage;
    };
    std::mutex mutex_;
    std::map<const void*, Entry> stages_;
    DoublingSweep sweep_;
};

inline DisStages& disStages() {
    static DisStages* stages = new DisStages;  // never destroyed: passthroughs may run during exit
    return *stages;
}

// collectGarbage: for a DIS object, only after a computation (with a finest
// scale of 0 or more) and not again; the other methods release their buffers
// as usual. The collection is recorded here, before the call: the library's
// collection cannot fail before it empties the table.
inline void requireCollectable(const cv::DenseOpticalFlow& f) {
    const auto* dis = dynamic_cast<const cv::DISOpticalFlow*>(&f);
    if (dis == nullptr) return;
    switch (disStages().of(*dis)) {
        case DisStage::Fresh:
            refuse(refusal::kInvalidArgument,
                   "collectGarbage of a DISOpticalFlow before any computation reads past its refinement table: it "
                   "comes after a calc");
        case DisStage::Collected:
            refuse(refusal::kInvalidArgument,
                   "collectGarbage of a DISOpticalFlow a second time reads its emptied refinement table: it comes "
                   "once after a calc");
        case DisStage::Computed: break;
    }
    if (const int finest = dis->getFinestScale(); finest < 0)
        refuse(refusal::kInvalidArgument,
               "collectGarbage of a DISOpticalFlow with the finest scale %d reads before its refinement table", finest);
    disStages().set(*dis, DisStage::Collected);
}

// DenseOpticalFlow::calc(I0, I1, flow): no DIS computation after a
// collection, and the parameter values each method crashes on. Once the call
// returned, a DIS object's computation is recorded, which only a call that
// returned has made (one that failed before choosing its levels, on a flow it
// cannot create, leaves the new object's levels past the table).
struct [[nodiscard]] Computed {
    const cv::DISOpticalFlow* dis;
    void after() const {
        if (dis != nullptr) disStages().set(*dis, DisStage::Computed);
    }
};
inline Computed requireComputable(const cv::DenseOpticalFlow& f, const cv::_InputArray& i0, const cv::_InputArray& i1,
                                  const cv::_InputOutputArray& flow) {
    const auto* dis = dynamic_cast<const cv::DISOpticalFlow*>(&f);
    if (dis != nullptr) {
        if (disStages().of(*dis) == DisStage::Collected)
            refuse(refusal::kInvalidArgument,
                   "calc of a DISOpticalFlow after its collectGarbage indexes the emptied refinement table: make a new "
                   "object");
        checkDis(*dis, i0, i1, flow);
    } else if (const auto* fb = dynamic_cast<const cv::FarnebackOpticalFlow*>(&f)) {
        checkFarneback(*fb, i0);
    }
    return {dis};
}

// SparseOpticalFlow::calc(prevImg, nextImg, prevPts, nextPts, status[, err]).
inline void requireTrackable(const cv::SparseOpticalFlow& f, const cv::_InputArray& prev, const cv::_InputArray& next,
                             const auto&...) {
    if (const auto* lucasKanade = dynamic_cast<const cv::SparsePyrLKOpticalFlow*>(&f))
        checkPyrLK(*lucasKanade, prev, next);
}

// ---- pyramids ---------------------------------------------------------------------


// The optical-flow pyramid borders its first level by the window size with
// the pyramid border, and each level's derivatives with the derivative
// border (isolated): an 8-bit image without rows or columns faults there as
// bordering does (see bindings/arrays/arrays.hpp), reflection never ending and
// replication reading outside. An image without pixels stops the pyramid
// after the first level. A first level whose size passes INT_MAX wraps as
// copyMakeBorder's does (see bindings/arrays/arrays.hpp). Depths, windows and
// pyramids the library refuses before it borders stay its own errors. buildOpticalFlowPyramid(img,
// pyramid, winSize, maxLevel[, withDerivatives[, pyrBorder[, derivBorder[,
// tryReuseInputImage]]]])
namespace detail {
inline void requireBorderableLevels(const cv::_InputArray& img, const cv::_OutputArray& pyramid, cv::Size win, int maxLevel,
                                    bool withDerivatives, int pyrBorder, int derivBorder, bool tryReuse) {
    const cv::Mat image = img.getMat();
    if (image.depth() != CV_8U || win.width <= 2 || win.height <= 2) return;
    if (maxLevel < 0 || pyramid.kind() != cv::_InputArray::STD_VECTOR_MAT) return;  // no level 0 to make
    requirePyramidBaseInIntRange(image, win, pyrBorder, "img");
    if (!image.size().empty()) return;
    if (tryReuse && image.isSubmatrix() && (pyrBorder & cv::BORDER_ISOLATED) == 0) {
        cv::Size whole;
        cv::Point ofs;
        image.locateROI(whole, ofs);
        if (ofs.x >= win.width && ofs.y >= win.height && ofs.x + image.cols + win.width <= whole.width &&
            ofs.y + image.rows + win.height <= whole.height)
            return;  // the level is the image itself: nothing bordered
    }
    if (pyrBorder != cv::BORDER_TRANSPARENT &&
        arrays::borderFaults(image, win.height, win.height, win.width, win.width, pyrBorder))
        refuse(refusal::kInvalidArgument,
               "img of %d rows and %d columns has no pixels: bordering the first pyramid level by winSize %dx%d with "
               "pyrBorder %d never ends (reflection) or reads outside it (replication)",
               image.rows, image.cols, win.width, win.height, pyrBorder);
    // The derivatives of an empty level: a region of no pixels.
    if (withDerivatives && derivBorder != cv::BORDER_TRANSPARENT &&
        arrays::borderFaults(cv::Mat(), win.height, win.height, win.width, win.width, derivBorder | cv::BORDER_ISOLATED))
        refuse(refusal::kInvalidArgument,
               "img of %d rows and %d columns has no pixels: bordering the derivatives of its first pyramid level by "
               "winSize %dx%d with derivBorder %d never ends (reflection) or reads outside them (replication)",
               image.rows, image.cols, win.width, win.height, derivBorder);
}
}  // namespace detail
inline void requireBorderablePyramid(const cv::_InputArray& img, const cv::_OutputArray& pyramid, cv::Size winSize,
                                     int maxLevel, const auto&... rest) {
    // The declaration's choices where omitted: derivatives, BORDER_REFLECT_101,
    // BORDER_CONSTANT, reuse of the image.
    const auto given = std::forward_as_tuple(rest...);
    constexpr std::size_t n = sizeof...(rest);
    bool withDerivatives = true, tryReuse = true;
    int pyrBorder = cv::BORDER_REFLECT_101, derivBorder = cv::BORDER_CONSTANT;
    if constexpr (n > 0) withDerivatives = std::get<0>(given);
    if constexpr (n > 1) pyrBorder = std::get<1>(given);
    if constexpr (n > 2) derivBorder = std::get<2>(given);
    if constexpr (n > 3) tryReuse = std::get<3>(given);
    onTheLibrarysPath([&] {
        detail::requireBorderableLevels(img, pyramid, winSize, maxLevel, withDerivatives, pyrBorder, derivBorder, tryReuse);
    });
}

// ---- flow files ----------------------------------------------------------------------

// readOpticalFlow reads a tag, the width and the height (ints), creates a
// height-by-width matrix of float pairs and fills it pair by pair, in order,
// until the file ends (then it returns an empty matrix). It reads the header
// without looking whether the file held it: a file of fewer than the tag's 4
// bytes has it compare a tag it never read, and one of the flow tag and fewer
// than 12 bytes has it size the matrix by a width and a height it never read
// (what its stack held); both are refused. The matrix's bytes,
// 8 * width * height, are counted in 64 bits, which the product of two int
// sizes near INT_MAX wraps (the library's check of the count compares it with
// itself): its storage is then the wrapped count, and the pairs the file
// holds past it are written outside it. Refused where the file holds more
// pairs than that storage. A count that does not wrap, and a file that ends
// within the storage, stay the library's (a failed allocation, an empty
// matrix); so do files that are not regular files, which reading here would
// consume before the call reads them.
inline constexpr float kFlowTag = 202021.25f;
inline void requireReadableFlow(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error) return;
    std::ifstream file(path, std::ios::binary);
    if (!file.good()) return;  // the library's empty matrix for a file it cannot open
    char header[12];
    file.read(header, sizeof header);
    const auto held = static_cast<std::size_t>(file.gcount());
    if (held < sizeof(float))
        refuse(refusal::kInvalidArgument,
               "the flow file holds %zu bytes, fewer than the 4 of its tag: readOpticalFlow would compare a tag it "
               "never read",
               held);
    float tag = 0;
    std::int32_t width = 0, height = 0;
    std::memcpy(&tag, header, sizeof tag);
    if (tag != kFlowTag) return;
    if (held < sizeof header)
        refuse(refusal::kInvalidArgument,
               "the flow file holds %zu bytes, the flow tag and fewer than the 8 of its width and height: "
               "readOpticalFlow would size its matrix by a width and a height it never read",
               held);
    std::memcpy(&width, header + 4, sizeof width);
    std::memcpy(&height, header + 8, sizeof height);
    if (width < 0 || height < 0) return;  // the library's assertion
    const unsigned __int128 count = static_cast<unsigned __int128>(8) * static_cast<std::uint32_t>(width) *
                                    static_cast<std::uint32_t>(height);
    if ((count >> 64) == 0) return;
    const std::uint64_t storage = static_cast<std::uint64_t>(count);
    const std::uintmax_t pairs = (bytes - 12) / 8;
    if (pairs > storage / 8)
        refuse(refusal::kInvalidArgument,
               "the flow file states a matrix of %d rows and %d columns, whose 8 * rows * columns bytes wrap in 64 "
               "bits to %llu, and holds %ju pairs, more than that storage: readOpticalFlow would write them past it",
               height, width, static_cast<unsigned long long>(storage), pairs);
}

}  // namespace bindings::video
