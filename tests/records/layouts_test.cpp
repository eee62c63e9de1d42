// Each bound class's layout (kx::Headers, bindings/layouts.hpp) held to the
// members the generator found in its class (headerpaths.hpp, from clang's
// record layouts): every matrix header member path is named by the layout
// exactly once (laid out by of(), listed in kOwn, or in kUnread), every name
// in those lists is such a path, of() lays out nothing else, and every
// shared pointer through which a use reaches an object it checks is in
// held(), at its member's address. The objects are made here, directly;
// every vector member a path runs through is given one element first, since
// of() lays out no run of an empty vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/stitching.hpp>
#include <opencv2/stitching/detail/motion_estimators.hpp>

#include "classinfo.hpp"
#include "headerpaths.hpp"
#include "records/places.hpp"

namespace {
namespace QX_UNIT {

using kx::gen::Container;
using kx::gen::HeaderKind;
using kx::gen::HeaderPath;

// ---- an object of each class -------------------------------------------------------------

// An object of bound class C, or of a concrete class derived from it whose C
// part lies at its start (for a class without objects of its own). A class
// the generator finds holding headers needs one here, or this does not
// build.
template <class C>
struct Sample;

template <class C, class Made = C>
struct Made_ {
    explicit Made_(std::shared_ptr<Made> m = std::make_shared<Made>()) : made(std::move(m)) {}
    const C& object() const { return *made; }
    std::shared_ptr<Made> made;
};
template <class T>
struct Sample<nuImage2D<T>> : Made_<nuImage2D<T>> {
    static constexpr T kPixels[6] = {};
    Sample() : Made_<nuImage2D<T>>(std::make_shared<nuImage2D<T>>(kPixels, 2, 3)) {}
};
template <class T>
struct Sample<nuImage3D<T>> : Made_<nuImage3D<T>> {
    static constexpr T kPixels[12] = {};
    Sample() : Made_<nuImage3D<T>>(std::make_shared<nuImage3D<T>>(kPixels, 2, 3, 2)) {}
};
template <>
struct Sample<cv::DescriptorMatcher> : Made_<cv::DescriptorMatcher, cv::BFMatcher> {};
template <>
struct Sample<cv::BFMatcher> : Made_<cv::BFMatcher> {};
template <>
struct Sample<cv::FlannBasedMatcher> : Made_<cv::FlannBasedMatcher> {};
template <>
struct Sample<cv::Stitcher> : Made_<cv::Stitcher> {
    Sample() : Made_<cv::Stitcher>(cv::Stitcher::create()) {}
};
template <>
struct Sample<cv::PCA> : Made_<cv::PCA> {};
template <>
struct Sample<cv::LDA> : Made_<cv::LDA> {};
template <>
struct Sample<cv::SVD> : Made_<cv::SVD> {};
template <>
struct Sample<cv::BOWTrainer> : Made_<cv::BOWTrainer, cv::BOWKMeansTrainer> {
    Sample() : Made_<cv::BOWTrainer, cv::BOWKMeansTrainer>(std::make_shared<cv::BOWKMeansTrainer>(2)) {}
};
template <>
struct Sample<cv::BOWKMeansTrainer> : Made_<cv::BOWKMeansTrainer> {
    Sample() : Made_<cv::BOWKMeansTrainer>(std::make_shared<cv::BOWKMeansTrainer>(2)) {}
};
template <>
struct Sample<cv::BOWImgDescriptorExtractor> : Made_<cv::BOWImgDescriptorExtractor> {
    Sample()
        : Made_<cv::BOWImgDescriptorExtractor>(
              std::make_shared<cv::BOWImgDescriptorExtractor>(cv::Ptr<cv::DescriptorMatcher>(cv::BFMatcher::create()))) {}
};
template <>
struct Sample<cv::HOGDescriptor> : Made_<cv::HOGDescriptor> {};
template <>
struct Sample<cv::KalmanFilter> : Made_<cv::KalmanFilter> {
    Sample() : Made_<cv::KalmanFilter>(std::make_shared<cv::KalmanFilter>(2, 1, 1)) {}
};
template <>
struct Sample<cv::detail::Blender> : Made_<cv::detail::Blender> {};
template <>
struct Sample<cv::detail::CameraParams> : Made_<cv::detail::CameraParams> {};
template <>
struct Sample<cv::detail::BundleAdjusterBase> : Made_<cv::detail::BundleAdjusterBase, cv::detail::BundleAdjusterRay> {};
template <>
struct Sample<cv::detail::Timelapser> : Made_<cv::detail::Timelapser> {};
template <>
struct Sample<cv::detail::TimelapserCrop> : Made_<cv::detail::TimelapserCrop> {};

// ---- what a path's headers are laid out as -------------------------------------------

using places::fillVectors;
using places::headerOffsets;
using places::Place;
using places::placeOf;

kx::detail::HeaderViewFn viewOf(HeaderKind kind) {
    return kind == HeaderKind::UMat ? &kx::detail::umatView : &kx::detail::matView;
}

// ---- the checks --------------------------------------------------------------------------

template <class C>
std::vector<std::string_view> listed(bool own) {
    std::vector<std::string_view> names;
    if (own) {
        if constexpr (requires { kx::Headers<C>::kOwn; })
            for (std::string_view n : kx::Headers<C>::kOwn) names.push_back(n);
    } else {
        if constexpr (requires { kx::Headers<C>::kUnread; })
            for (std::string_view n : kx::Headers<C>::kUnread) names.push_back(n);
    }
    return names;
}

template <class C>
std::vector<std::uint64_t> heldAddresses(const C& object) {
    std::vector<std::uint64_t> out;
    if constexpr (kx::HoldsObjects<C>)
        std::apply([&](const auto*... p) { (out.push_back(reinterpret_cast<std::uint64_t>(p)), ...); },
                   kx::Headers<C>::held(object));
    return out;
}

// What a class's layout and the generated table say of one object of it.
template <class C>
void holdLayoutToClass(std::vector<std::string>& problems) {
    const std::uint32_t id = kx::ClassInfo<C>::id;
    const std::string cls = kx::ClassInfo<C>::name;
    const auto problem = [&](const std::string& what) { problems.push_back(cls + ": " + what); };
    const std::vector<const HeaderPath*> paths = places::pathsOf(id);

    Sample<C> sample;
    const C& object = sample.object();
    const auto base = reinterpret_cast<std::uint64_t>(&object);
    if (static_cast<const void*>(sample.made.get()) != static_cast<const void*>(&object))
        problem("the sample's part of this class does not lie at its start");
    for (const HeaderPath* p : paths)
        if (!fillVectors(*p, base)) return;
    const kx::detail::HeaderList l = kx::Headers<C>::of(object);

    const std::vector<std::string_view> own = listed<C>(true), unread = listed<C>(false);
    std::vector<bool> directUsed(l.count, false);
    std::vector<std::vector<bool>> runOffsetUsed(l.runCount);
    for (std::uint8_t k = 0; k < l.runCount; ++k) runOffsetUsed[k].assign(l.runs[k].count, false);

    for (const HeaderPath* p : paths) {
        const std::string path(p->path);
        const Place at = placeOf(*p, base);
        // Laid out by of(): each header of the path's kind where it lies.
        bool laidOut = false;
        if (at.kind == Container::None) {
            bool all = true;
            for (std::uint64_t off : headerOffsets(p->kind)) {
                bool found = false;
                for (std::uint8_t i = 0; i < l.count; ++i)
                    if (reinterpret_cast<std::uint64_t>(l.headers[i].at) == at.header + off) {
                        found = directUsed[i] = true;
                        if (l.headers[i].view != viewOf(p->kind)) problem(path + " is laid out as another kind of header");
                    }
                all = all && found;
            }
            laidOut = all;
        } else if (!at.nested) {
            for (std::uint8_t k = 0; k < l.runCount; ++k) {
                const kx::detail::HeaderRun& r = l.runs[k];
                const bool same = at.kind == Container::Vector
                                      ? r.vector == at.container
                                      : r.vector == 0 && r.elements.first == at.container;
                if (!same) continue;
                if (r.elementSize != at.elementSize) problem(path + ": its run's elements are not of the member's element size");
                if (at.kind == Container::Vector && r.elements.first != at.elements)
                    problem(path + ": its run does not start at the vector's elements");
                bool all = true;
                for (std::uint64_t off : headerOffsets(p->kind)) {
                    bool found = false;
                    for (std::uint8_t j = 0; j < r.count; ++j)
                        if (r.offsets[j] == at.inElement + off) {
                            found = runOffsetUsed[k][j] = true;
                            if (r.views[j] != viewOf(p->kind)) problem(path + " is laid out as another kind of header");
                        }
                    all = all && found;
                }
                laidOut = laidOut || all;
            }
            // A fixed array laid out as headers one by one.
            if (!laidOut && at.kind == Container::Array && at.extent > 0) {
                bool all = true;
                for (std::uint64_t e = 0; e < at.extent; ++e)
                    for (std::uint64_t off : headerOffsets(p->kind)) {
                        bool found = false;
                        for (std::uint8_t i = 0; i < l.count; ++i)
                            if (reinterpret_cast<std::uint64_t>(l.headers[i].at) ==
                                at.container + e * at.elementSize + at.inElement + off)
                                found = directUsed[i] = true;
                        all = all && found;
                    }
                laidOut = all;
            }
        }
        const int named = int(laidOut) + int(std::count(own.begin(), own.end(), p->path)) +
                          int(std::count(unread.begin(), unread.end(), p->path));
        if (named != 1)
            problem(path + " is named " + std::to_string(named) + " times by the layout (laid out by of(): " +
                    (laidOut ? "yes" : "no") + ", in kOwn: " + std::to_string(std::count(own.begin(), own.end(), p->path)) +
                    ", in kUnread: " + std::to_string(std::count(unread.begin(), unread.end(), p->path)) + ")");
    }
    // Nothing else: of() lays out members only, and the lists name paths.
    for (std::uint8_t i = 0; i < l.count; ++i)
        if (!directUsed[i])
            problem("of() lays out a header at offset " +
                    std::to_string(static_cast<long long>(reinterpret_cast<std::uint64_t>(l.headers[i].at) - base)) +
                    ", which is no header member path");
    for (std::uint8_t k = 0; k < l.runCount; ++k)
        for (std::uint8_t j = 0; j < l.runs[k].count; ++j)
            if (!runOffsetUsed[k][j])
                problem("of() lays out a run of headers at " + std::to_string(l.runs[k].offsets[j]) +
                        " in each element that no header member path names");
    for (const auto* names : {&own, &unread})
        for (std::string_view n : *names)
            if (std::none_of(paths.begin(), paths.end(), [&](const HeaderPath* p) { return p->path == n; }))
                problem(std::string(n) + " is listed but is no header member path");

    // Every shared pointer a use reaches, at its member's address, and no other.
    std::vector<std::uint64_t> held = heldAddresses(object);
    for (const kx::gen::HeldMember& h : kx::gen::kHeldMembers) {
        if (h.classId != id) continue;
        const auto it = std::find(held.begin(), held.end(), base + h.offset);
        if (it == held.end())
            problem("held() does not name its shared pointer member " + std::string(h.path));
        else
            held.erase(it);
    }
    for (std::uint64_t a : held) problem("held() names a pointer at offset " + std::to_string(a - base) + ", which is no shared pointer member found");
}

template <class... C>
std::vector<std::string> holdEach(kx::Types<C...>) {
    std::vector<std::string> problems;
    (holdLayoutToClass<C>(problems), ...);
    return problems;
}

TEST(Layouts, EachLayoutNamesEveryHeaderMemberOfItsClassOnce) {
    ASSERT_FALSE(kx::gen::kHeaderPaths.empty());
    const std::vector<std::string> problems = holdEach(kx::gen::Classes{});
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << problems.size() << " differences between the layouts and their classes:" << all;
}

// The table's offsets are clang's: where a member is public, they are the
// compiler's too.
TEST(Layouts, GeneratedOffsetsAreWhereTheMembersLie) {
    const auto offsetIn = [](const void* object, const void* member) {
        return static_cast<std::uint64_t>(static_cast<const char*>(member) - static_cast<const char*>(object));
    };
    const cv::KalmanFilter k;
    const cv::detail::CameraParams c;
    const cv::PCA pca;
    struct Expected {
        std::uint32_t classId;
        std::string_view path;
        std::uint64_t offset;
    };
    const Expected cases[] = {
        {kx::ClassInfo<cv::KalmanFilter>::id, "statePre", offsetIn(&k, &k.statePre)},
        {kx::ClassInfo<cv::KalmanFilter>::id, "temp5", offsetIn(&k, &k.temp5)},
        {kx::ClassInfo<cv::detail::CameraParams>::id, "t", offsetIn(&c, &c.t)},
        {kx::ClassInfo<cv::PCA>::id, "mean", offsetIn(&pca, &pca.mean)},
    };
    for (const Expected& e : cases) {
        const auto p = std::find_if(kx::gen::kHeaderPaths.begin(), kx::gen::kHeaderPaths.end(),
                                    [&](const HeaderPath& h) { return h.classId == e.classId && h.path == e.path; });
        ASSERT_NE(p, kx::gen::kHeaderPaths.end()) << e.path;
        EXPECT_EQ(p->segmentCount, 1u) << e.path;
        EXPECT_EQ(p->segments[0].offset, e.offset) << e.path;
    }
    // A vector of objects: the vector's place, its element's size and the
    // header's place in an element.
    const auto cams = std::find_if(kx::gen::kHeaderPaths.begin(), kx::gen::kHeaderPaths.end(), [](const HeaderPath& h) {
        return h.classId == kx::ClassInfo<cv::Stitcher>::id && h.path == "cameras_[].t";
    });
    ASSERT_NE(cams, kx::gen::kHeaderPaths.end());
    ASSERT_EQ(cams->segmentCount, 2u);
    EXPECT_EQ(cams->segments[0].container, Container::Vector);
    EXPECT_EQ(cams->segments[0].elementSize, sizeof(cv::detail::CameraParams));
    EXPECT_EQ(cams->segments[0].elementType, "cv::detail::CameraParams");
    EXPECT_EQ(cams->segments[1].offset, offsetIn(&c, &c.t));
    // The stitcher's cameras, as its getter copies them from that member.
    const cv::Ptr<cv::Stitcher> s = cv::Stitcher::create();
    auto& member = *reinterpret_cast<std::vector<cv::detail::CameraParams>*>(reinterpret_cast<char*>(s.get()) +
                                                                              cams->segments[0].offset);
    member.resize(2);
    member[1].focal = 321.5;
    const std::vector<cv::detail::CameraParams> copied = s->cameras();
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[1].focal, 321.5);
}

}  // namespace QX_UNIT
}  // namespace
