// Guards of the matcher and bag-of-words keys (bindings/features2d/matchers.guards),
// each called with the converted arguments before the call, and how the
// library copies a nearest-neighbour matcher.
#pragma once

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/flann.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/algebra.hpp"
#include "bindings/features2d/features.hpp"

// cv::FlannBasedMatcher's copy constructor copies none of its merged
// descriptors' start indices while it shares the trained index, so the copy
// reads before them at its next match; its copy assignment copies them.
// Every copy the library makes of one (the copy constructor key, elements of
// its host-side arrays copied in or handed out, elements a growing array
// relocates) is an instance of the runtime's copy templates for this class,
// made in the unit of the class's keys (bindings/features2d/matchers.bound),
// whose guard rows bring this header in before those instances. The trait is
// the runtime's, specialised here by its qualified name.
template <>
inline constexpr bool kx::kCopyByAssignment<cv::FlannBasedMatcher> = true;

namespace bindings::features2d {

// add(descriptors) of a matcher.
inline void requireAddable(const cv::DescriptorMatcher& m, const cv::_InputArray& descriptors) {
    checkMatcherAdd(m, descriptors);
}

// train() and match(...) of a matcher.
inline void requireTrainable(const cv::DescriptorMatcher& m, const auto&...) { checkMatcherTraining(m); }

// BOWImgDescriptorExtractor::setVocabulary(vocabulary), through the matcher.
inline void requireVocabularyMatcher(const cv::BOWImgDescriptorExtractor& b, const auto&...) {
    checkVocabularyMatcher(b);
}

// BOWImgDescriptorExtractor::compute2(image, keypoints, imgDescriptor).
inline void requireBagOfWords(const cv::BOWImgDescriptorExtractor& b, const cv::Mat& image,
                              const std::vector<cv::KeyPoint>& keypoints, const auto&...) {
    checkBagOfWords(b, image, keypoints);
}

// BOWKMeansTrainer(clusterCount[, termcrit[, attempts[, flags]]]): cluster
// runs kmeans with these, which it cannot read back, so criteria with which
// kmeans reads unset labels (bindings/core/algebra.hpp) are refused where
// the trainer is made. Omitted, they are the declaration's (no epsilon).
inline void requireClusteringCriteria(int, const cv::TermCriteria& termcrit = cv::TermCriteria(), int = 3,
                                      int flags = cv::KMEANS_PP_CENTERS) {
    core::requireLabellingCriteria(termcrit, flags, "the termination criteria");
}

// ---- nearest-neighbour indices built from their parameters ---------------------------

namespace detail {

// Reaches the matcher's protected index and the counts that decide whether
// train() builds it anew.
struct FlannIndexParts : cv::FlannBasedMatcher {
    static bool keepsIndex(const cv::FlannBasedMatcher& m) {
        return m.*(&FlannIndexParts::flannIndex) &&
               (m.*(&FlannIndexParts::mergedDescriptors)).size() >= m.*(&FlannIndexParts::addedDescCount);
    }
};

// A setting of the index parameters as the index reads it: absent (its
// default), of the type it takes, or of another type (the index throws).
struct IndexSetting {
    enum { kAbsent, kTaken, kOtherType } state = kAbsent;
    double value = 0;
};
inline IndexSetting indexSetting(const cv::flann::IndexParams& params, const std::string& name,
                                 cv::flann::FlannIndexType type) {
    std::vector<cv::String> names, texts;
    std::vector<cv::flann::FlannIndexType> types;
    std::vector<double> numbers;
    params.getAll(names, types, texts, numbers);
    for (std::size_t i = 0; i < names.size() && i < types.size() && i < numbers.size(); ++i)
        if (names[i] == name) return {types[i] == type ? IndexSetting::kTaken : IndexSetting::kOtherType, numbers[i]};
    return {};
}

// The library's int of a float product, as x86 converts it (INT_MIN outside
// the int range).
inline int truncatedToInt(float f) {
    return f > -2147483649.f && f < 2147483648.f ? static_cast<int>(f) : INT_MIN;
}

// The descriptors a training merges, as the matcher's collection merges
// them (its assertions first): rows, and the columns and type of each.
struct Merged {
    long long rows = 0;
    int cols = -1, type = -1;
};
inline Merged merged(const std::vector<cv::Mat>& collection) {
    Merged m;
    if (collection.empty()) return m;
    for (std::size_t i = 0; i + 1 < collection.size(); ++i)
        if (!collection[i].empty()) m.cols = collection[i].cols, m.type = collection[i].type();
    if (collection.size() == 1 && !collection[0].empty()) m.cols = collection[0].cols, m.type = collection[0].type();
    if (m.cols <= 0) return {};
    for (const cv::Mat& d : collection) {
        if (d.empty()) continue;
        if (d.cols != m.cols || d.type() != m.type) return {};
        m.rows += d.rows;
    }
    return m;
}

}  // namespace detail

// The index the nearest-neighbour matcher builds over the merged train
// descriptors (an index over distances of floats takes 32-bit float
// descriptors only, its error otherwise), from its index parameters:
// - the autotuned index samples int(sample_fraction * rows) descriptors, and
//   tunes where a tenth of them (at most 1000) is 10 or more: its sampler
//   draws each descriptor once and then the row before the first, so more
//   samples than descriptors read before them; it estimates its checks by
//   doubling them while the precision found (a fraction, at most 1) is
//   below the target precision, there or, from 10 descriptors on, for its
//   search: a target above 1 never ends;
// - the single k-d tree splits its descriptors until a leaf holds no more
//   than leaf_max_size: of 0 or less it splits single descriptors without end
//   (the stack overflows); it reads each descriptor over "dim" values where
//   that is positive, past the descriptors where it is more than their
//   columns.
// A parameter of another type than the index reads makes it throw first.
inline void checkIndexBuild(const cv::flann::IndexParams& params, const detail::Merged& data) {
    using cv::flann::FlannIndexType;
    if (data.rows <= 0 || data.type != CV_32FC1) return;
    const detail::IndexSetting algorithm = detail::indexSetting(params, "algorithm", cv::flann::FLANN_INDEX_TYPE_ALGORITHM);
    if (algorithm.state != detail::IndexSetting::kTaken) return;  // linear by default, or the library's error
    const auto value = [&](const char* name, FlannIndexType type, double byDefault, bool& thrown) {
        const detail::IndexSetting s = detail::indexSetting(params, name, type);
        thrown = thrown || s.state == detail::IndexSetting::kOtherType;
        return s.state == detail::IndexSetting::kTaken ? s.value : byDefault;
    };
    bool thrown = false;
    if (algorithm.value == static_cast<double>(cvflann::FLANN_INDEX_AUTOTUNED)) {
        const auto real = cv::flann::FLANN_INDEX_TYPE_32F;
        const float target = static_cast<float>(value("target_precision", real, 0.8f, thrown));
        value("build_weight", real, 0, thrown);
        value("memory_weight", real, 0, thrown);
        const float fraction = static_cast<float>(value("sample_fraction", real, 0.1f, thrown));
        if (thrown) return;
        const int samples = detail::truncatedToInt(fraction * static_cast<float>(data.rows));
        const bool tunes = std::min(samples / 10, 1000) >= 10;
        if (tunes && samples > data.rows)
            refuse(refusal::kInvalidArgument,
                   "the autotuned index's sample_fraction %g samples %d of the %lld train descriptors: its sampler "
                   "draws each once and then reads before them; give a fraction of at most 1",
                   static_cast<double>(fraction), samples, data.rows);
        if (target > 1.f && (tunes || data.rows >= 10))
            refuse(refusal::kInvalidArgument,
                   "the autotuned index's target_precision %g exceeds 1, a precision its search never reaches, so its "
                   "estimation of the checks never ends; give at most 1",
                   static_cast<double>(target));
    } else if (algorithm.value == static_cast<double>(cvflann::FLANN_INDEX_KDTREE_SINGLE)) {
        const auto integer = cv::flann::FLANN_INDEX_TYPE_32S;
        const double dim = value("dim", integer, -1, thrown), leaf = value("leaf_max_size", integer, 10, thrown);
        value("reorder", cv::flann::FLANN_INDEX_TYPE_BOOL, 1, thrown);
        if (thrown) return;
        if (leaf <= 0)
            refuse(refusal::kInvalidArgument,
                   "the single k-d tree's leaf_max_size %g: it splits single descriptors without end (its stack "
                   "overflows); give 1 or more",
                   leaf);
        if (dim > data.cols)
            refuse(refusal::kInvalidArgument,
                   "the single k-d tree's dim %g exceeds the train descriptors' %d columns: it reads each descriptor "
                   "past its end; give at most the columns",
                   dim, data.cols);
    }
}

// The matcher's own index, which train() builds anew where it has none or
// descriptors were added since.
inline void checkMatcherIndex(const cv::DescriptorMatcher& m) {
    const auto* flann = dynamic_cast<const cv::FlannBasedMatcher*>(&m);
    if (!flann || detail::FlannIndexParts::keepsIndex(*flann)) return;
    const cv::Ptr<cv::flann::IndexParams>& params = detail::FlannParams::of(*flann);
    if (params) checkIndexBuild(*params, detail::merged(m.getTrainDescriptors()));
}

// train() of a matcher; match(query, matches[, masks]) trains it where it has
// train descriptors and the query has rows; match(query, train, matches[,
// mask]) trains a fresh matcher of the same parameters over `train` alone.
inline void requireBuildableIndex(const cv::DescriptorMatcher& m) { checkMatcherIndex(m); }
inline void requireBuildableIndex(const cv::DescriptorMatcher& m, const cv::_InputArray& query,
                                  std::vector<cv::DMatch>&, const auto&...) {
    if (!query.empty() && !m.empty()) checkMatcherIndex(m);
}
inline void requireBuildableIndex(const cv::DescriptorMatcher& m, const cv::_InputArray& query,
                                  const cv::_InputArray& train, std::vector<cv::DMatch>&, const auto&...) {
    const auto* flann = dynamic_cast<const cv::FlannBasedMatcher*>(&m);
    if (!flann || query.empty() || train.empty()) return;
    std::vector<cv::Mat> collection;
    if (train.isMatVector() || train.isUMatVector())
        train.getMatVector(collection);
    else
        collection.push_back(train.getMat());
    const cv::Ptr<cv::flann::IndexParams>& params = detail::FlannParams::of(*flann);
    if (params) checkIndexBuild(*params, detail::merged(collection));
}

// BOWImgDescriptorExtractor::compute2(image, keypoints, imgDescriptor)
// matches the keypoints' descriptions with its matcher's collection.
inline void requireBagOfWordsIndex(const cv::BOWImgDescriptorExtractor& b, const cv::Mat&,
                                   const std::vector<cv::KeyPoint>& keypoints, const auto&...) {
    const cv::Ptr<cv::DescriptorMatcher>& matcher = detail::BowParts::matcher(b);
    if (!keypoints.empty() && matcher && !matcher->empty()) checkMatcherIndex(*matcher);
}

// cluster() of a trainer merges its descriptors into a matrix of the rows
// its own count says (bagofwords.cpp:94-103), which only its add keeps: a
// host that changed the descriptors it lends (a removeLast, a setElem of
// other rows) leaves rows of the merge unfilled, which kmeans reads, or a
// descriptor of another width or type, which fills none of its rows.
template <typename T>
void requireMergeableDescriptors(const T& t) {
    const std::vector<cv::Mat>& d = t.getDescriptors();
    if (d.empty()) return;  // OpenCV refuses it
    long long rows = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d[i].cols != d[0].cols || d[i].type() != d[0].type())
            refuse(kx::refusal::kInvalidArgument,
                   "%s (%s) holds a descriptor %zu of %d columns of type %d, where its first is of %d columns of type %d: "
                   "its clustering would merge none of its rows",
                   kx::InputName::of(t).c_str(), classNameOf<T>(), i, d[i].cols, d[i].type(), d[0].cols, d[0].type());
        rows += d[i].rows;
    }
    if (rows != t.descriptorsCount())
        refuse(kx::refusal::kInvalidArgument,
               "%s (%s) holds descriptors of %lld rows where its count of them says %d (its descriptors were changed "
               "since its adds): its clustering would merge rows it never filled",
               kx::InputName::of(t).c_str(), classNameOf<T>(), rows, t.descriptorsCount());
}

// ---- what a matcher's calls read of what its adds kept ------------------------------

// A matcher's train, match and clone read the descriptors it kept only in
// some states or given some values (OpenCV 4.6.0, matchers.cpp): their
// policy leaves the matcher untouched (registry/policies.tsv), and these read
// it as a use where the call does read what it kept.
//
// Whether a matcher reads its collection where it matches: a brute-force
// matcher reads each kept header (852-864); a FLANN matcher only where its
// index is not built over all it was given (an add or a read since, or none
// yet: 1164), else it searches its own merged copy (1431-1442); neither
// where it holds nothing (652-653).
namespace detail {
// The matcher as a FLANN matcher, where its key's class says it is one or
// its dynamic type does; else null.
template <typename M>
const cv::FlannBasedMatcher* asFlann(const M& m) {
    if constexpr (std::is_base_of_v<cv::FlannBasedMatcher, M>)
        return &m;
    else
        return dynamic_cast<const cv::FlannBasedMatcher*>(&m);
}
}  // namespace detail

inline bool matchingReadsKept(const cv::DescriptorMatcher& m) {
    if (m.empty()) return false;
    const cv::FlannBasedMatcher* f = detail::asFlann(m);
    return f == nullptr || !detail::FlannIndexParts::keepsIndex(*f);
}

// Each is given the matcher as its key's class, which a refusal names.
//
// train(): a FLANN matcher's builds its index where the index is not
// current; a brute-force matcher's does nothing (576-577).
template <typename M>
void admitTrainReads(const M& m) {
    if (detail::asFlann(m) != nullptr && matchingReadsKept(m)) kx::kxCppAdmitAsUse(m);
}
// match(query, matches[, masks]): nothing is read of an empty query (652).
template <typename M>
void admitMatchReads(const M& m, const cv::_InputArray& query, const auto&...) {
    if (!query.empty() && matchingReadsKept(m)) kx::kxCppAdmitAsUse(m);
}
// clone([emptyTrainData]): a brute-force matcher's full clone clones each
// kept header (721-729); an empty one copies parameters, and a FLANN
// matcher's full one throws before it reads (1391-1395).
template <typename M>
void admitCloneReads(const M& m, bool emptyTrainData = false) {
    if (!emptyTrainData && !m.empty() && detail::asFlann(m) == nullptr) kx::kxCppAdmitAsUse(m);
}
// compute2(image, keypoints, imgDescriptor): the extractor reads its
// vocabulary's sizes alone; where there are keypoints, its matcher matches
// their descriptors (bagofwords.cpp:150-186), reading what it kept as its
// match does. The matcher is named as the extractor's input.
inline void admitBagOfWordsReads(const cv::BOWImgDescriptorExtractor& b, const cv::Mat&,
                                 const std::vector<cv::KeyPoint>& keypoints, const auto&...) {
    const cv::Ptr<cv::DescriptorMatcher>& matcher = detail::BowParts::matcher(b);
    if (!keypoints.empty() && matcher && matchingReadsKept(*matcher))
        kx::kxCppAdmitAsUse(*matcher, kx::InputName::of(b), kx::classNameOf<cv::BOWImgDescriptorExtractor>());
}

// clear() through the algorithm interface: a matcher's is its own (the
// method is virtual) and empties its collections (matchers.cpp:565-569,
// 1150-1158), so what its adds kept is forgotten as its own clear's policy
// forgets it. Other algorithms' clears keep what their setters kept (a
// machine's class weights, a tree's priors).
struct [[nodiscard]] ClearedMatcher {
    const cv::Algorithm& algorithm;
    void after() const {
        if (const auto* m = dynamic_cast<const cv::DescriptorMatcher*>(&algorithm)) kx::detail::forgetKept(m);
    }
};
inline ClearedMatcher clearingMatcher(const cv::Algorithm& a) { return {a}; }

// write() and save() through the algorithm interface: a matcher's write is
// its own (the method is virtual) and writes its parameters alone
// (matchers.cpp:683-685, 1267-1382); another algorithm's is read as a use.
inline void admitWriteReads(const cv::Algorithm& a, const auto&...) {
    if (dynamic_cast<const cv::DescriptorMatcher*>(&a) == nullptr) kx::kxCppAdmitAsUse(a);
}

}  // namespace bindings::features2d
