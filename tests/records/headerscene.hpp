// A matrix header whose elements OpenCV does not count (a typed matrix made
// over a host-side vector without a copy, T below) is held to the storage it
// views however the view was reached: T handed back by reference or lent as
// a member, a row or a copy of that, a matrix the library owns given the
// view, a proxy over it, an element of a host-side array of matrices, a
// vector a library object lends, a typed matrix over a sparse matrix's pool,
// a device-side matrix over T's data, a member or an element given the view
// through its own handle, a vector of headers given as a parameter, cameras
// in a host-side array, objects that keep an input, an iterator over T,
// copies an array's own operations make of objects that keep or lay out
// headers, headers a call leaves in a vector of matrices, an object reached
// through another object's shared pointer. Each row makes the view and has
// every use served as OpenCV answers while the storage lives; once it went
// (the freed blocks taken back and overwritten) every use is refused,
// naming the use's input and what went. A header that took data of its own
// depends on nothing: a release, a create or a member set after the storage
// went is served; so are a header given the view of new storage at the gone
// storage's address, and an object whose state no longer shares the storage
// (replaced, never kept by a call that threw, copied or transposed). The
// rows of u. combine these as a host does: calls that replace or forget
// what an object kept, made once it went; trains after a setter; copies of
// elements of other arrays; interleaved operations on arrays of matchers,
// extractors and stitchers; views of lent storage and of elements; what an
// object alone keeps of a vector.
//
// The rows lie in one file a family of ways, over the fixtures here and in
// headerkeepers.hpp (the objects that keep an input):
//   headers_reached_test.cpp          a. b. c. h. p.  T reached again, matrices given its view,
//                                     proxies, a device-side matrix and an iterator over it
//   headers_arrays_test.cpp           d. k. l. m.     host-side arrays of matrices and of cameras
//   headers_lent_test.cpp             e. f.           a vector an object lends, a sparse pool
//   headers_members_test.cpp          i. j.           members, headers lying in objects
//   headers_kept_test.cpp             n.              objects that keep an input, or no longer do
//   headers_copies_test.cpp           q.              copies an array's own operations make
//   headers_outputs_test.cpp          r.              headers a call leaves in a vector of matrices
//   headers_held_test.cpp             s.              objects reached through a shared pointer
//   headers_served_test.cpp           g. o. t.        data of a header's own, sound uses once the
//                                                     storage went, new storage at its address
//   headers_combined_calls_test.cpp   u1. u2. u6. u8. u19. u21.  calls on what an object kept
//   headers_combined_copies_test.cpp  u3. u4. u5. u7. u12. u13. u15. u16.  copies, moves, clones
//                                     and shares of objects that keep
//   headers_combined_views_test.cpp   u9. u10. u11. u14. u17. u18. u20.  the views an object
//                                     keeps or lends
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <opencv2/video/tracking.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/vectors.hpp"
#include "records/referrertable.hpp"

// What every file of the table shares: its fixture, T and its ends, the
// uses of a matrix, views over host-side vectors of other element types,
// and the objects more than one family gives a view: a matrix handle, a
// filter's statePost, cameras, an array of matrices given as a parameter,
// new storage at a gone vector's address.
namespace records_headers {

using namespace records_table;

class MatrixHeaders : public Table {};

inline const std::string kTyped = "A/cv::Mat_<double>@[" + vectors::kVecDouble + "]ConstRef,[bool]";
inline const std::string kClone = "MF/cv::Mat/clone#[cv::Mat]";
inline const std::string kRow = "MF/cv::Mat/row@[int]#[cv::Mat]";
inline const std::string kCopy = "A/cv::Mat@[cv::Mat]ConstRef";
inline const std::string kSetTo = "MF/cv::Mat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]Ref";
inline const std::string kAdjustROI = "MF/cv::Mat/adjustROI@[int],[int],[int],[int]#[cv::Mat]Ref";
inline const std::string kMatInput = "A/cv::_InputArray@[cv::Mat]ConstRef";
inline const std::string kMatsInput = "A/cv::_InputArray@[" + vectors::kVecMat + "]ConstRef";
inline const std::string kNumberInput = "A/cv::_InputArray@[double]ConstRef";
inline const std::vector<double> kValues = {3, 0, 2.5, 9, 0, 1};

// ---- T and its ends ------------------------------------------------------------------------

// A host-side vector of kValues as the scene's target, and OpenCV's matrix equal to it.
inline void vectorOfValues(Scene& s) {
    s.target = &s.o.keepArray(
        "double", make("V/double/createByData", {lit(HArray::numeric<double>(kValues, {1, kValues.size()}))}));
    s.equal = cv::Mat(std::vector<double>(kValues), true);
}
// T over the scene's vector, without a copy.
inline HArray typedOver(const Scene& s) { return make(kTyped, {s.target, lit(i64(0))}); }
// T over a fresh vector, kept by the scene.
inline const HArray& typedOverVector(Scene& s) {
    vectorOfValues(s);
    return s.o.keep("cv::Mat_<double>", typedOver(s));
}

// The vector deleted, and appends that move its elements.
inline std::vector<End> vectorEnds(After after) {
    return {deleteOf("double", after), appendsThatMove("double", [](Scene&) { return f64(5); }, after)};
}
inline const std::vector<std::size_t> kFreed = {kValues.size() * sizeof(double), 2 * kValues.size() * sizeof(double),
                                         sizeof(std::vector<double>), sizeof(cv::Mat), sizeof(cv::UMat),
                                         sizeof(cv::UMatData)};

// ---- uses of a matrix ----------------------------------------------------------------------

// A matrix's elements as its clone has them.
inline std::string cloneText(const HArray& m) {
    const HArray c = make(kClone, {&m});
    std::string text = matText(objectOf<cv::Mat>(c));
    libtest::release("cv::Mat", c);
    return text;
}
// A matrix's sum through an input proxy over it.
inline std::string sumText(const HArray& m) {
    const HArray p = make(kMatInput, {&m});
    const HArray sum = make(kSum, {&p});
    std::string text = scalarText(objectOf<cv::Scalar>(sum));
    libtest::release("cv::Scalar_<double>", sum);
    libtest::release("cv::_InputArray", p);
    return text;
}
// `read` of an owning matrix a key answered, which is then released.
inline std::function<std::string(const HArray&)> thenReleased(std::string (*read)(const HArray&)) {
    return [read](const HArray& m) {
        std::string text = read(m);
        libtest::release("cv::Mat", m);
        return text;
    };
}

inline Use cloned() {
    return {"clone", kClone, 0,
            [](Scene& s) { return single(s, call(kClone, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
            [](Scene& s) { return matText(s.equal.clone()); }};
}
inline Use rowCloned(int i) {
    return {"a row of it, cloned", kRow, 0,
            [i](Scene& s) { return single(s, call(kRow, {&s.referrer, lit(i64(i))}), thenReleased(cloneText)); },
            [i](Scene& s) { return matText(s.equal.row(i).clone()); }};
}
inline Use copySummed() {
    return {"a copy of it, summed through a proxy", kCopy, 0,
            [](Scene& s) { return single(s, call(kCopy, {&s.referrer}), thenReleased(sumText)); },
            [](Scene& s) { return scalarText(cv::sum(cv::Mat(s.equal))); }};
}
// A write of `value` to every element: what the referrer holds then, held to
// OpenCV's write in the equal matrix, which the later uses read.
inline Use setToValue(double value) {
    return {"setTo", kSetTo, 0,
            [value](Scene& s) {
                Owned o;
                const HArray& v = o.make("cv::_InputArray", kNumberInput, {lit(f64(value))});
                return single(s, call(kSetTo, {&s.referrer, &v}),
                              [](const HArray& self) { return matText(objectOf<cv::Mat>(self)); });
            },
            [value](Scene& s) {
                s.equal.setTo(value);
                return matText(s.equal);
            }};
}
inline Use rowCount() {
    const std::string rows = "DM/?get/cv::Mat/rows";
    return {"rows", rows, 0, [rows](Scene& s) { return single(s, call(rows, {&s.referrer}), numberOf); },
            [](Scene& s) { return num(s.equal.rows); }};
}

// Uses of a proxy, the referrer, over a vector of matrices whose element
// `i` is the equal matrix: that element, summed through a proxy over it;
// cloned; its total.
inline Use getMatSummed(int i) {
    return {"getMat, summed through a proxy", kGetMat, 0,
            [i](Scene& s) {
                return single(s, call(kGetMat, {&s.referrer, lit(i64(i))}), thenReleased(sumText));
            },
            [](Scene& s) { return scalarText(cv::sum(s.equal)); }};
}
inline Use getMatCloned(int i) {
    return {"getMat, cloned", kGetMat, 0,
            [i](Scene& s) {
                return single(s, call(kGetMat, {&s.referrer, lit(i64(i))}), thenReleased(cloneText));
            },
            [](Scene& s) { return matText(s.equal.clone()); }};
}
inline Use totalOf(int i) {
    return {"total of an element", kTotal, 0,
            [i](Scene& s) {
                return single(s, call(kTotal, {&s.referrer, lit(i64(i))}), numberOf);
            },
            [i](Scene& s) { return num(directProxy(s).total(i)); }};
}

// What every header over T's elements is asked; `row` is a row it has.
inline std::vector<Use> matrixUses(int row) {
    return {cloned(), sumThrough(kMatInput), rowCloned(row), copySummed(), setToValue(4)};
}

// ---- the ways a matrix handle is given T's view (b., j.) ----------------------------------

// The ways a matrix handle `m` is given T's view: the matrix's own calls,
// a swap with a copy of T, an output proxy over `m`.
struct Given {
    std::string name;
    std::function<void(Scene&, const HArray& typed, const HArray& m)> give;
};
inline const std::vector<Given>& viewGivers() {
    static const std::vector<Given> all = [] {
        const std::string assignKey = "MF/cv::_OutputArray/assign@[cv::Mat]ConstRef#[void]",
                          moveKey = "MF/cv::_OutputArray/move@[cv::Mat]Ref#[void]";
        // `view` handed through an output proxy over `m` by `key`.
        const auto throughOutput = [](const std::string& key, const HArray& m, const HArray& view) {
            const HArray out = make("A/cv::_OutputArray@[cv::Mat]Ref", {&m});
            expectSilent(call(key, {&out, &view}));
            libtest::release("cv::_OutputArray", out);
        };
        return std::vector<Given>{
            {"MF/cv::Mat/assignTo",
             [](Scene&, const HArray& t, const HArray& m) {
                 expectSilent(call("MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]", {&t, &m, lit(i64(-1))}));
             }},
            {"F/cv::swap with a copy",
             [](Scene& s, const HArray& t, const HArray& m) {
                 const HArray& copy = s.o.make("cv::Mat", kCopy, {&t});
                 expectSilent(call("F/cv::swap@[cv::Mat]Ref,[cv::Mat]Ref#[void]", {&m, &copy}));
             }},
            {"MF/cv::_OutputArray/assign",
             [=](Scene&, const HArray& t, const HArray& m) { throughOutput(assignKey, m, t); }},
            {"MF/cv::_OutputArray/move of a copy",
             [=](Scene& s, const HArray& t, const HArray& m) {
                 throughOutput(moveKey, m, s.o.make("cv::Mat", kCopy, {&t}));
             }},
        };
    }();
    return all;
}

// ---- descriptors ------------------------------------------------------------------------

// Descriptors of `n` rows of 8 floats, distinct for each seed.
inline cv::Mat descriptors(int n, int seed) {
    cv::Mat m(n, 8, CV_32F);
    for (int k = 0; k < n * 8; ++k) m.at<float>(k / 8, k % 8) = static_cast<float>(seed * 100 + k) * 0.25f;
    return m;
}

// ---- views over other host-side vectors ----------------------------------------------------

// A typed matrix over a fresh host-side vector of `values`, the scene's
// target, reshaped to `rows` rows: a header over the vector's elements,
// which the scene keeps (T of another element type, in another shape).
template <typename E>
const HArray& viewOver(Scene& s, const std::vector<E>& values, int rows) {
    const std::string elem = hostimages::Elem<E>::name;
    s.target = &s.o.keepArray(
        elem, make("V/" + elem + "/createByData", {lit(HArray::numeric<E>(values, {1, values.size()}))}));
    s.equal = cv::Mat(std::vector<E>(values), true).reshape(1, rows);
    const HArray& typed =
        s.o.keep("cv::Mat_<" + elem + ">", make("A/cv::Mat_<" + elem + ">@[std::__1::vector<" + elem +
                                                    ", std::__1::allocator<" + elem + ">>]ConstRef,[bool]",
                                                {s.target, lit(i64(0))}));
    return s.o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&typed, lit(i64(1)), lit(i64(rows))}));
}
template <typename E>
std::vector<End> viewEnds(After after) {
    const std::string elem = hostimages::Elem<E>::name;
    return {deleteOf(elem, after),
            appendsThatMove(
                elem, [](Scene&) { return std::is_floating_point_v<E> ? f64(5) : i64(5); }, after)};
}
template <typename E>
std::vector<std::size_t> freedOf(std::size_t n) {
    return {n * sizeof(E), 2 * n * sizeof(E), sizeof(std::vector<E>), sizeof(cv::Mat), sizeof(cv::UMatData)};
}

// ---- a filter whose statePost is given a view (j., o., t.) ------------------------------

inline const std::string kKalman = "A/cv::KalmanFilter@[int],[int],[int],[int]";
inline const std::string kPredict = "MF/cv::KalmanFilter/predict@[cv::Mat]ConstRef#[cv::Mat]ConstRef";
inline const std::string kStatePost = "DM/?get/cv::KalmanFilter/statePost";
inline const std::string kSetStatePost = "DM/?set/cv::KalmanFilter/statePost";

// A filter of six states over doubles, as the referrer.
inline void kalmanReferrer(Scene& s) {
    s.referrerClass = "cv::KalmanFilter";
    s.referrer = make(kKalman, {lit(i64(6)), lit(i64(1)), lit(i64(0)), lit(i64(CV_64F))});
}
// The filter's predict, held to OpenCV's filter whose statePost holds the
// equal matrix's values, and its statePost cloned.
inline std::vector<Use> kalmanUses() {
    return {{"MF/cv::KalmanFilter/predict", kPredict, 0,
             [](Scene& s) {
                 return single(s, call(kPredict, {&s.referrer}),
                               [](const HArray& m) { return matText(objectOf<cv::Mat>(m)); });
             },
             [](Scene& s) {
                 cv::KalmanFilter kf(6, 1, 0, CV_64F);
                 s.equal.copyTo(kf.statePost);
                 return matText(kf.predict());
             }},
            {"DM/?get/cv::KalmanFilter/statePost, cloned", kStatePost, 0,
             [](Scene& s) { return single(s, call(kStatePost, {&s.referrer}), cloneText); },
             [](Scene& s) { return matText(s.equal.clone()); }}};
}

// ---- F/cv::denoise_TVL1 of an array of matrices given as a parameter (l., r., t., u9.) ---

inline const std::string kDenoise = "F/cv::denoise_TVL1@[" + vectors::kVecMat + "]ConstRef,[cv::Mat]Ref,[double],[int]#[void]";
// F/cv::denoise_TVL1 of the scene's second target, an array of matrices,
// held to OpenCV's of `observations`: the scene's equal matrix alone unless
// a row says otherwise.
inline Use denoiseOf(std::function<std::vector<cv::Mat>(const Scene&)> observations = [](const Scene& s) {
    return std::vector<cv::Mat>{s.equal};
}) {
    return {"F/cv::denoise_TVL1 of it", kDenoise, 0,
            [](Scene& s) {
                Owned o;
                const HArray& result = o.make("cv::Mat", "A/cv::Mat");
                return effect(s, call(kDenoise, {s.second, &result, lit(f64(1)), lit(i64(3))}),
                              [&] { return matText(objectOf<cv::Mat>(result)); });
            },
            [observations](Scene& s) {
                cv::Mat result;
                cv::denoise_TVL1(observations(s), result, 1, 3);
                return matText(result);
            }};
}

// ---- cameras whose R is a view (m., q., u12., u13.) ---------------------------------------

inline const std::string kCamera = "cv::detail::CameraParams";
inline const std::string kSetR = "DM/?set/cv::detail::CameraParams/R";
inline const std::vector<double> kRotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};

// Element 0 of the scene's array of cameras (its second target), its R set
// to `view`.
inline void viewAsR(const Scene& s, const HArray& view) {
    const HArray camera = make("V/" + kCamera + "/getElem", {s.second, lit(i64(0))});
    expectSilent(call(kSetR, {&camera, &view}));
}
// An array of one camera whose R is a 3x3 view over host doubles, which it
// answers; the camera's copy clones its R, reading what it views.
inline const HArray& camerasWithViewAsR(Scene& s) {
    const HArray& view = viewOver<double>(s, kRotation, 3);
    s.second = &s.o.keepArray(kCamera, hostarrays::newArray(kCamera, {1}));
    viewAsR(s, view);
    return view;
}
inline std::vector<cv::detail::CameraParams>& camerasOf(const Scene& s) {
    return hostarrays::vectorOf<cv::detail::CameraParams>(*s.second);
}

// A camera's K, and its R cloned, held to OpenCV's camera whose R is the
// equal matrix.
inline std::vector<Use> cameraUses() {
    const std::string getR = "DM/?get/cv::detail::CameraParams/R", K = "MF/cv::detail::CameraParams/K#[cv::Mat]";
    return {{"MF/cv::detail::CameraParams/K", K, 0,
             [K](Scene& s) { return single(s, call(K, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
             [](Scene& s) {
                 cv::detail::CameraParams c;
                 c.R = s.equal;
                 return matText(c.K());
             }},
            {"DM/?get/cv::detail::CameraParams/R, cloned", getR, 0,
             [getR](Scene& s) { return single(s, call(getR, {&s.referrer}), cloneText); },
             [](Scene& s) { return matText(s.equal.clone()); }}};
}

// ---- new storage at a gone vector's elements' old address (t., u1.) -----------------------

// A sanitizer's quarantine holds freed blocks back, so new storage may not
// land where old storage lay. Its allocator is the process's where its
// runtime is linked in (the sanitizer build links the suite's plain objects).
inline bool quarantined() { return dlsym(RTLD_DEFAULT, "__asan_init") != nullptr; }

// New host-side vectors of `values` (the host's array, made before the old
// vector went so that it does not take the freed block itself) are made
// until one's elements lie at `old`, the elements' address of a vector that
// went. Each try first takes blocks of the elements' size until the
// allocator hands out `old` (so it is free), then gives back `old` and, at
// the i-th try, i mod 8 of the others above it, so that the next block of
// that size the make takes after those is `old`; the rest go back once it
// is made, and one that misses is deleted. Where the allocator no longer
// hands out `old` (a sanitizer's quarantine holds it, or an allocation of
// the library's took it), the row says so and the new storage is checked
// where it lies. The one that landed
// there, or the last one made.
template <typename E>
const HArray& landedAt(Scene& s, const void* old, const HArray& values, std::size_t bytes) {
    const std::string elem = hostimages::Elem<E>::name;
    HArray made;
    bool free = false, any = false;
    for (int i = 0; i < 64; ++i) {
        std::vector<void*> held;
        void* at = nullptr;
        for (int k = 0; k < 4096 && at == nullptr; ++k) {
            void* b = std::malloc(bytes);
            if (b == old)
                at = b;
            else
                held.push_back(b);
        }
        // Try i: `old`, then i others on top of it, for the make's first allocations of that size.
        // The others stay taken until the make is done (a bin holds few blocks).
        const std::size_t above = std::min<std::size_t>(static_cast<std::size_t>(i % 8), held.size());
        if (any) hostarrays::deleteArray(elem, made);
        free = at != nullptr;
        std::free(at);
        for (std::size_t k = 0; k < above; ++k) std::free(held[k]);
        made = make("V/" + elem + "/createByData", {&values});
        any = true;
        for (std::size_t k = above; k < held.size(); ++k) std::free(held[k]);
        if (storageOf(vectorIn(made)) == old || at == nullptr) break;
    }
    if (storageOf(vectorIn(made)) != old) {
        if (quarantined() || !free)
            std::printf("note: no new vector of %s landed at the old elements' address %s (%s): the new storage lies "
                        "elsewhere, and its uses are checked there\n",
                        elem.c_str(), hexAddress(old).c_str(), free ? "the sanitizer's quarantine" : "the block is in use");
        else
            ADD_FAILURE() << "no new vector of " << elem << " landed at the old elements' address " << hexAddress(old);
    }
    return s.o.keepArray(elem, std::move(made));
}
// Each end of the view's vector, then new storage of `values` at its
// elements' old address, which `give` hands the referrer: the scene's
// equal matrix is then `equal` over the new values.
template <typename E>
std::vector<End> landingEnds(const std::vector<E>& values, int rows,
                             std::function<void(Scene&, const HArray& typedOverNew)> give) {
    // Appends stop at the one that moves the storage, so that no later call
    // takes the freed block first.
    const std::string elem = hostimages::Elem<E>::name;
    const End moved = {"an append that moves the storage",
                       [elem](Scene& s) {
                           const HArray e = std::is_floating_point_v<E> ? f64(5) : i64(5);
                           const void* vector = vectorIn(*s.target);
                           const void* storage = storageOf(vector);
                           for (int i = 0; i < 256 && storageOf(vector) == storage; ++i)
                               expectSilent(call("V/" + elem + "/append", {s.target, &e}));
                           ASSERT_NE(storageOf(vector), storage) << "the storage did not move";
                       },
                       After::AsNow};
    std::vector<End> ends;
    for (const End& e : {deleteOf(elem, After::AsNow), moved})
        ends.push_back({e.name + ", then a new vector at its elements' old address given to it",
                        [e, values, rows, give](Scene& s) {
                            const void* old = storageOf(vectorIn(*s.target));
                            const HArray host = HArray::numeric<E>(values, {1, values.size()});
                            e.act(s);
                            if (::testing::Test::HasFatalFailure()) return;
                            const HArray& fresh = landedAt<E>(s, old, host, values.size() * sizeof(E));
                            const std::string elem = hostimages::Elem<E>::name;
                            const HArray& typed = s.o.keep(
                                "cv::Mat_<" + elem + ">",
                                make("A/cv::Mat_<" + elem + ">@[std::__1::vector<" + elem + ", std::__1::allocator<" + elem +
                                         ">>]ConstRef,[bool]",
                                     {&fresh, lit(i64(0))}));
                            s.equal = cv::Mat(std::vector<E>(values), true).reshape(1, rows);
                            give(s, typed);
                        },
                        After::AsNow});
    return ends;
}

}  // namespace records_headers
