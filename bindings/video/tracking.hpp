// The guards of the background-subtraction and tracker keys (listed in
// bindings/video/tracking.guards): checks before the call, and records kept
// once it returned.
//
// The library's subtractors and trackers crash on states that the host can
// reach through their ordinary keys: a KNN subtractor asked for its background
// before it has a model, a subtractor applied after its mixture or sample
// count was raised above the size of the model it already holds, a MIL tracker
// updated before a successful init. None of these states can be read back
// from the library objects, so this file keeps a small record per object: it
// is made when the object's handle is handed out (getBasePtr, create), is tied
// to the object's shared ownership so that a new object at a reused address is
// never taken for the old one, and is updated by the calls that change the
// state (apply, init).
#pragma once

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <opencv2/video.hpp>

#include "bindings/runtime.hpp"
#include "bindings/sweep.hpp"

namespace bindings::video {

// What the library object holds, as far as the guards need to know.
struct ModelState {
    bool ready = false;      // a model exists (subtractor applied, tracker initialised)
    int allocated = 0;       // mixtures or samples per pixel the model was built with
    cv::Size size;           // frame size and type the model was built for
    int type = -1;
    cv::Size frame;          // the frame size and type the subtractor walks its model by
    int frameType = -1;
};

// Records of live objects, keyed by the address their handles carry.
class LiveObjects {
public:
    // Records the object a shared pointer holds, unless the same object
    // (same ownership) is recorded already.
    template <typename T>
    void adopt(const void* address, const cv::Ptr<T>& ptr) {
        if (!ptr) return;
        const std::shared_ptr<const void> owner(ptr, address);
        std::lock_guard<std::mutex> lock(mutex_);
        prune();
        auto it = entries_.find(address);
        if (it != entries_.end()) {
            const std::shared_ptr<const void> old = it->second.owner.lock();
            if (old && !old.owner_before(owner) && !owner.owner_before(old)) return;
        }
        entries_[address] = Entry{owner, {}};
    }

    // Runs f(ModelState*) under the lock: the state of the live object at
    // `address`, or null when none is recorded.
    template <typename F>
    decltype(auto) with(const void* address, F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        ModelState* state = nullptr;
        auto it = entries_.find(address);
        if (it != entries_.end()) {
            const std::shared_ptr<const void> owner = it->second.owner.lock();
            if (owner && owner.get() == address)
                state = &it->second.state;
            else
                entries_.erase(it);
        }
        return f(state);
    }

private:
    struct Entry {
        std::weak_ptr<const void> owner;
        ModelState state;
    };
    // Drops the records of objects that are gone, once the records have
    // doubled (a record is dropped anyway where its address is used again).
    void prune() {
        sweep_(entries_, [](const auto& e) { return e.second.owner.expired(); });
    }
    std::mutex mutex_;
    std::map<const void*, Entry> entries_;
    DoublingSweep sweep_;
};

inline LiveObjects& liveObjects() {
    static LiveObjects* objects = new LiveObjects;  // never destroyed: passthroughs may run during exit
    return *objects;
}

// ---- handles handed out -------------------------------------------------------------

// The interface through which the checks below see an object of class T.
template <typename T>
using Checked = std::conditional_t<std::is_base_of_v<cv::Tracker, T>, cv::Tracker, cv::BackgroundSubtractor>;

// Records the object a shared pointer holds, under the address its handles
// carry as the checked interface.
template <typename T>
void adopt(T* object, const cv::Ptr<T>& ptr) {
    liveObjects().adopt(static_cast<const void*>(static_cast<Checked<T>*>(object)), ptr);
}

// getBasePtr of a subtractor or tracker adaptor: once the call returned, the
// record of the object the pointer holds is made.
template <typename T>
struct [[nodiscard]] Adopted {
    const cv::Ptr<T>& ptr;
    void after(T* object) const { adopt(object, ptr); }
};
template <typename T>
Adopted<T> adoptHeld(const cv::Ptr<T>& ptr) {
    return {ptr};
}

// The tracker factories: the new tracker's record is made with its handle.
struct [[nodiscard]] NewTracker {
    template <typename T>
    void after(const cv::Ptr<T>& tracker) const {
        adopt(tracker.get(), tracker);
    }
};
inline NewTracker adoptCreated() { return {}; }
// A MIL record asking for no features makes the library's init dereference
// an empty feature set.
inline NewTracker adoptCreated(const cv::TrackerMIL::Params& params) {
    if (params.featureSetNumFeatures == 0)
        refuse(refusal::kInvalidArgument,
               "featureSetNumFeatures of the MIL parameters is 0: the tracker's init dereferences an empty feature set; "
               "ask for 1 or more");
    return {};
}
inline NewTracker adoptCreated(const auto&) { return {}; }

// ---- trackers ---------------------------------------------------------------------------

namespace detail {

// Whether a box leaves room for one Haar feature of the MIL tracker. Its
// feature generator draws random two-rectangle features (two halves stacked
// or side by side) of at least 9 pixels that lie strictly inside a patch the
// size of the box, and draws again until one does: in a box too small for any
// such feature it never returns.
inline bool roomForMilFeature(const cv::Rect_<int>& box) {
    if (box.width <= 0 || box.height <= 0) return true;  // the library refuses an empty patch itself
    const long long h = box.height - 1LL, w = box.width - 1LL;
    const auto area = [](long long h, long long w, long long sh, long long sw) {
        return (h / sh) * sh * ((w / sw) * sw);
    };
    return area(h, w, 2, 1) >= 9 || area(h, w, 1, 2) >= 9;
}

}  // namespace detail

// init: a MIL tracker's feature generator loops forever on a box without
// room for a feature; a tracker whose init returned is ready for update.
struct [[nodiscard]] Initialised {
    cv::Tracker& tracker;
    void after() const {
        liveObjects().with(&tracker, [](ModelState* s) {
            if (s) s->ready = true;
        });
    }
};
inline Initialised initialising(cv::Tracker& t, const cv::_InputArray&, const cv::Rect_<int>& box) {
    if (dynamic_cast<cv::TrackerMIL*>(&t) != nullptr && !detail::roomForMilFeature(box))
        refuse(refusal::kInvalidArgument,
               "boundingBox of %dx%d leaves no room for a feature of the MIL tracker, two halves of at least 9 pixels "
               "inside it: its feature generator would draw forever",
               box.width, box.height);
    return {t};
}

// update: only on a tracker that was initialised.
inline void requireInitialised(cv::Tracker& t, const auto&...) {
    const bool ready = liveObjects().with(&t, [](ModelState* s) { return s && s->ready; });
    if (!ready)
        refuse(refusal::kInvalidArgument,
               "the tracker has no model to update: update comes after an init that returned");
}

// ---- background subtractors ----------------------------------------------------------

namespace detail {

// Mixtures (MOG2) or samples (KNN) per pixel that the next model would have,
// and the setting that says so; none for another kind of subtractor.
struct ModelDepth {
    int count;
    const char* setting;
};
inline std::optional<ModelDepth> modelDepth(cv::BackgroundSubtractor& s) {
    if (auto* mog = dynamic_cast<cv::BackgroundSubtractorMOG2*>(&s)) return ModelDepth{mog->getNMixtures(), "NMixtures"};
    if (auto* knn = dynamic_cast<cv::BackgroundSubtractorKNN*>(&s)) return ModelDepth{knn->getNSamples(), "NSamples"};
    return std::nullopt;
}

// Mixtures or samples per pixel of the next model, checked: zero divide and
// index by zero; a negative count indexes the existing model with it.
inline int checkedDepth(cv::BackgroundSubtractor& s) {
    const std::optional<ModelDepth> known = modelDepth(s);
    if (known && known->count < 1)
        refuse(refusal::kInvalidArgument, "%s %d of the subtractor is below 1: its model needs a count of 1 or more",
               known->setting, known->count);
    return known ? known->count : -1;
}

// A model read or used with more mixtures or samples than it was built with.
inline void requireDepthWithinModel(cv::BackgroundSubtractor& s, int depth, int allocated) {
    if (depth > allocated)
        refuse(refusal::kInvalidArgument,
               "%s %d of the subtractor exceeds the %d its model was built with, which it would then read past: "
               "apply a frame with learningRate 1 to rebuild the model first",
               modelDepth(s)->setting, depth, allocated);
}

// A KNN model is one row of (samples * 3) * (channels + 1) * pixels bytes,
// that product in int: where it wraps to a size the library makes (a
// negative one is its error), the model is smaller than the samples it then
// writes.
inline bool knnModelWraps(cv::BackgroundSubtractor& s, int depth, cv::Size size, int type) {
    if (dynamic_cast<cv::BackgroundSubtractorKNN*>(&s) == nullptr || depth < 1) return false;
    const long long bytes = 3LL * depth * (CV_MAT_CN(type) + 1) * size.area();
    return bytes > INT_MAX && static_cast<int>(static_cast<unsigned>(static_cast<unsigned long long>(bytes))) >= 0;
}

// MOG2 rebuilds its model for a frame by recording the frame's size and type
// first and asserting then that it has at most 255 mixtures: with more, the
// call fails with the frame recorded over the model it had (or none).
inline bool failsItsRebuild(cv::BackgroundSubtractor& s, int depth) {
    return dynamic_cast<cv::BackgroundSubtractorMOG2*>(&s) != nullptr && depth > 255;
}

}  // namespace detail

// apply(image, mask[, learningRate]): a model is rebuilt when the frame's
// size or type changes or the call forces it; otherwise the existing model
// is used and must be deep enough for the present parameter. Once the call
// returned, the record follows the model it built. A frame without pixels
// rebuilds the model for no pixels before the call fails, so the record
// loses its model before the call: a KNN subtractor then crashes reading
// its background; a MOG2 rebuild of more than 255 mixtures fails once it
// recorded the frame. A KNN model whose int size wraps is refused.
struct [[nodiscard]] Applied {
    cv::BackgroundSubtractor& subtractor;
    bool rebuild;
    ModelState next;
    void after() const {
        liveObjects().with(&subtractor, [&](ModelState* st) {
            if (!st || (st->ready && !rebuild)) return;
            *st = next;
        });
    }
};
inline Applied applying(cv::BackgroundSubtractor& s, const cv::_InputArray& image, bool forcesRebuild) {
    const int depth = detail::checkedDepth(s);
    const cv::Size size = image.size();
    const int type = image.type();
    bool rebuild = true;
    liveObjects().with(&s, [&](ModelState* st) {
        if (!st) return;
        if (st->ready) {
            rebuild = forcesRebuild || size != st->size || type != st->type;
            if (!rebuild) detail::requireDepthWithinModel(s, depth, st->allocated);
            if (size.area() == 0) st->ready = false;
        }
        // The rebuilds that fail once the frame is recorded.
        if (rebuild && (size.area() == 0 || detail::failsItsRebuild(s, depth))) st->frame = size, st->frameType = type;
    });
    if (rebuild && detail::knnModelWraps(s, depth, size, type))
        refuse(refusal::kInvalidArgument,
               "the KNN model of %d samples for %dx%d frames of %d channels has %lld bytes, which its int size wraps: "
               "the samples would be written past it",
               depth, size.width, size.height, CV_MAT_CN(type), 3LL * depth * (CV_MAT_CN(type) + 1) * size.area());
    return {s, rebuild, ModelState{size.area() > 0, depth, size, type, size, type}};
}
// A learning rate of 1 or more rebuilds the model; the declaration's
// automatic rate (the rate omitted) does not.
inline Applied requireApplicable(cv::BackgroundSubtractor& s, const cv::_InputArray& image, const cv::_OutputArray&) {
    return applying(s, image, false);
}
inline Applied requireApplicable(cv::BackgroundSubtractor& s, const cv::_InputArray& image, const cv::_OutputArray&,
                                 double rate) {
    return applying(s, image, rate >= 1);
}

// getBackgroundImage walks the model pixel by pixel of the frame it recorded,
// at steps of its present mixture or sample count: a KNN subtractor needs a
// model, and reads it with no more samples than it was built with; MOG2
// (which first asserts a frame of one or three 8-bit or float channels)
// reads its model with no more mixtures than it was built with, and none
// fewer than 0 (whose steps go back before it), and a frame recorded by a
// rebuild that failed (above) over no model, whose pixels it reads from none.
inline void requireBackground(cv::BackgroundSubtractor& s, const auto&...) {
    const auto known = detail::modelDepth(s);
    const int depth = known ? known->count : -1;
    const bool knn = dynamic_cast<cv::BackgroundSubtractorKNN*>(&s) != nullptr;
    const bool mog = dynamic_cast<cv::BackgroundSubtractorMOG2*>(&s) != nullptr;
    liveObjects().with(&s, [&](ModelState* st) {
        if (knn) {
            if (!st || !st->ready)
                refuse(refusal::kInvalidArgument,
                       "the KNN subtractor has no model to read its background from: getBackgroundImage comes after "
                       "an apply that built one");
            detail::requireDepthWithinModel(s, depth, st->allocated);
        }
        if (!mog || !st) return;
        const int t = st->frameType;
        if (t != CV_8UC1 && t != CV_8UC3 && t != CV_32FC1 && t != CV_32FC3) return;  // its assertion
        if (st->ready) {
            detail::requireDepthWithinModel(s, depth, st->allocated);
            if (depth < 0)
                refuse(refusal::kInvalidArgument,
                       "NMixtures %d of the subtractor is negative: getBackgroundImage would step back before its model",
                       depth);
        } else if (st->frame.area() > 0) {
            refuse(refusal::kInvalidArgument,
                   "the MOG2 subtractor recorded a %dx%d frame for a model it failed to build: getBackgroundImage "
                   "would read that frame's pixels from no model",
                   st->frame.width, st->frame.height);
        }
    });
}

}  // namespace bindings::video
