// Typical pipelines run through the keys as a host program runs them (its
// pixel arrays in, every object, proxy and value made and released through
// its key, the results back as host arrays), against the same OpenCV calls
// made directly on the same pixels, all measured in this run:
//   morphology  a BGR photo eroded, dilated, opened, closed, its gradient out
//   distance    grey, blurred, edges, inverted, distance transform; edges and distances out
//   flow        two frames, corners of the first tracked into the second
//   features    ORB keypoints and descriptors of two frames, cross-checked
//               brute-force matches read back match by match
//
//   build/bin/pipeline_bench build/lib/libquilix_opencv.so [OTHER.so ...]
//
// Each round runs the direct calls and every library's pipeline in turn (the
// order rotating from round to round), each the best of a few runs; a
// pipeline's ratio is the median of the rounds' ratios against the direct
// calls. The breakdown gives each part's median time: the pixels handed in
// (host image, getVal, their releases), the main OpenCV calls, the small
// calls around them (objects, proxies, values, releases) and the results
// handed back, with the calls and the host operations of each (counted in a
// run of their own); beside them the direct calls' times, for the
// hand-overs the transposing copies the host's layout prescribes, alone, and
// what the library adds over both (the median of the rounds' differences).
// The results of every run are compared with the direct calls' and nothing
// is reported when they differ.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "calls.hpp"
#include "kx/Copy.hpp"
#include "quilix/data/ArrayFactory.hpp"
#include "testhost/testhost.hpp"

namespace {

using testhost::ArrayImpl;
using testhost::HArray;
using Clock = std::chrono::steady_clock;

// ---- the parts of a pipeline ------------------------------------------------

enum Part { kIn, kMain, kSmall, kOut, kParts };
const char* const kPartNames[kParts] = {"pixels in", "main calls", "small calls", "results out"};

// Time, calls and host operations of one run, by part.
struct Tally {
    double ms[kParts] = {};
    std::size_t calls[kParts] = {};
    std::size_t ops[kParts] = {};
    double total = 0;
};

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// ---- the test frames --------------------------------------------------------

// A deterministic photo-like BGR frame: a lit gradient, soft shapes of many
// colours and a little texture, smoothed as a lens would; the second frame is
// the first moved by a fraction of a pixel.
cv::Mat photo(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<uchar>(90 + 100 * r / rows), static_cast<uchar>(60 + 80 * c / cols),
                                              static_cast<uchar>(140 - 60 * (r + c) / (rows + cols)));
    cv::RNG rng(20240611);
    for (int i = 0; i < 60; ++i) {
        const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
        const cv::Point centre(rng.uniform(0, cols), rng.uniform(0, rows));
        if (i % 3 == 0)
            cv::rectangle(m, cv::Rect(centre, cv::Size(rng.uniform(10, cols / 5), rng.uniform(10, rows / 5))), colour, -1);
        else if (i % 3 == 1)
            cv::circle(m, centre, rng.uniform(5, rows / 8), colour, -1);
        else
            cv::ellipse(m, centre, cv::Size(rng.uniform(8, cols / 6), rng.uniform(4, rows / 10)), rng.uniform(0, 180), 0,
                        360, colour, -1);
    }
    cv::Mat noise(rows, cols, CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    m += noise;
    cv::Mat smooth;
    cv::GaussianBlur(m, smooth, cv::Size(3, 3), 0.8);
    return smooth;
}

cv::Mat moved(const cv::Mat& m, double dx, double dy) {
    cv::Mat out;
    const cv::Mat t = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::warpAffine(m, out, t, m.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

// A matrix of two dimensions as the host holds it: column-major, the
// channels last (rows x cols, or rows x cols x channels).
template <typename T>
HArray hostArrayOf(const cv::Mat& m) {
    const std::size_t rows = static_cast<std::size_t>(m.rows), cols = static_cast<std::size_t>(m.cols),
                      cn = static_cast<std::size_t>(m.channels());
    std::vector<T> v(rows * cols * cn);
    for (std::size_t k = 0; k < cn; ++k)
        for (std::size_t j = 0; j < cols; ++j)
            for (std::size_t i = 0; i < rows; ++i) v[i + rows * (j + cols * k)] = m.ptr<T>(static_cast<int>(i))[j * cn + k];
    std::vector<std::size_t> dims = {rows, cols};
    if (cn > 1) dims.push_back(cn);
    return HArray::numeric<T>(std::move(v), dims);
}

// Whether a host array holds exactly the elements of `m` at their indices,
// with the sizes imageFromMat gives (rows x cols x channels); where `where`
// is given (a matrix of bytes, one per element of `m`), only at its nonzero
// elements.
template <typename T>
bool sameAs(const HArray& host, const cv::Mat& m, const cv::Mat& where = cv::Mat()) {
    const std::vector<std::size_t> dims = host.dims();
    const std::size_t rows = static_cast<std::size_t>(m.rows), cols = static_cast<std::size_t>(m.cols),
                      cn = static_cast<std::size_t>(m.channels());
    if (dims.size() < 2 || dims[0] != rows || dims[1] != cols || host.numel() != rows * cols * cn) return false;
    const std::vector<T> v = host.values<T>();
    for (std::size_t k = 0; k < cn; ++k)
        for (std::size_t j = 0; j < cols; ++j)
            for (std::size_t i = 0; i < rows; ++i)
                if ((where.empty() || where.ptr<std::uint8_t>(static_cast<int>(i))[j] != 0) &&
                    std::memcmp(&v[i + rows * (j + cols * k)], &m.ptr<T>(static_cast<int>(i))[j * cn + k], sizeof(T)) != 0)
                    return false;
    return true;
}

// ---- a host program's calls -------------------------------------------------

// One library as a host program drives it: keys looked up once, each call
// made with a fresh handle per input, timed and charged to its part, its
// host operations counted when `counting` (in a run of their own, since the
// host's call log costs time).
class Host {
public:
    Host(const testhost::Library& lib, Tally& tally, bool counting) : keys_(lib), tally_(tally), counting_(counting) {}

    // A call that makes one result.
    HArray one(Part part, const std::string& key, std::initializer_list<const HArray*> inputs) {
        return run(part, key, inputs, true);
    }
    // A call that makes none.
    void none(Part part, const std::string& key, std::initializer_list<const HArray*> inputs) {
        (void)run(part, key, inputs, false);
    }
    // "D/<cls>" of an object the host owns.
    void release(Part part, const std::string& cls, const HArray& handle) { none(part, "D/" + cls, {&handle}); }

private:
    HArray run(Part part, const std::string& key, std::initializer_list<const HArray*> inputs, bool result) {
        const testhost::PassThroughFn f = keys_.fn(key);
        ArrayImpl* handles[12];
        int n = 0;
        for (const HArray* a : inputs) handles[n++] = qdaHostRetain(a->get());
        struct Seen {
            int outputs = 0;
            ArrayImpl* first = nullptr;
            std::string error;
        } seen;
        if (counting_) {
            qdaTestLogClear();
            qdaTestLogEnable(1);
        }
        const Clock::time_point t0 = Clock::now();
        f(
            &seen,
            [](void* context, int count, ArrayImpl** results) {
                auto* s = static_cast<Seen*>(context);
                s->outputs += count;
                if (count > 0 && s->first == nullptr) s->first = qdaHostRetain(results[0]);
            },
            n, handles,
            [](void* context, const char* id, const char* message) {
                static_cast<Seen*>(context)->error = std::string(id) + " " + message;
            });
        tally_.ms[part] += msSince(t0);
        ++tally_.calls[part];
        if (counting_) {
            qdaTestLogEnable(0);
            tally_.ops[part] += qdaTestLogSize();
            qdaTestLogClear();
        }
        HArray first = HArray::adopt(seen.first);
        if (!seen.error.empty()) throw std::runtime_error(key + ": " + seen.error);
        if (seen.outputs != (result ? 1 : 0)) throw std::runtime_error(key + ": " + std::to_string(seen.outputs) + " results");
        return first;
    }

    bench::Caller keys_;
    Tally& tally_;
    bool counting_;
};

// The direct calls, each timed and charged to its part.
struct Direct {
    Tally& tally;
    template <typename F>
    auto operator()(Part part, F&& f) {
        const Clock::time_point t0 = Clock::now();
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            tally.ms[part] += msSince(t0);
            ++tally.calls[part];
        } else {
            auto r = f();
            tally.ms[part] += msSince(t0);
            ++tally.calls[part];
            return r;
        }
    }
};

HArray i64(long long v) { return HArray::scalar<long long>(v); }
HArray f64(double v) { return HArray::scalar<double>(v); }

const std::string kIn3 = "A/nuImage3D<unsigned char>@[unsigned char]ConstPtr,[int],[int],[int]";
const std::string kGetVal = "MF/nuImage3D<unsigned char>/getVal#[cv::Mat]";
const std::string kInProxy = "A/cv::_InputArray@[cv::Mat]ConstRef", kOutProxy = "A/cv::_OutputArray@[cv::Mat]Ref",
                  kIoProxy = "A/cv::_InputOutputArray@[cv::Mat]Ref";
const std::string kVecKeyPoint = "std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>";
const std::string kVecDMatch = "std::__1::vector<cv::DMatch, std::__1::allocator<cv::DMatch>>";
const std::string kCvtColor = "F/cv::cvtColor@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]";
const std::string kStructuring = "F/cv::getStructuringElement@[int],[cv::Size_<int>],[cv::Point_<int>]#[cv::Mat]";
const std::string kErode =
    "F/cv::erode@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],"
    "[int],[cv::Scalar_<double>]ConstRef#[void]";
const std::string kDilate =
    "F/cv::dilate@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],"
    "[int],[cv::Scalar_<double>]ConstRef#[void]";
const std::string kMorphology =
    "F/cv::morphologyEx@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
    "[cv::Point_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]";
const std::string kGaussian =
    "F/cv::GaussianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[double],[double],[int]#[void]";
const std::string kCanny =
    "F/cv::Canny@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int],[bool]#[void]";
const std::string kThreshold =
    "F/cv::threshold@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int]#[double]";
const std::string kDistance =
    "F/cv::distanceTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]";
const std::string kCorners =
    "F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],"
    "[cv::_InputArray]ConstRef,[int],[bool],[double]#[void]";
const std::string kPyrLK =
    "F/cv::calcOpticalFlowPyrLK@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
    "[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[int],"
    "[cv::TermCriteria],[int],[double]#[void]";
const std::string kOrbCreate =
    "MF/static/cv::ORB/create@[int],[float],[int],[int],[int],[int],[cv::ORB::ScoreType],[int],[int]#[cv::Ptr<cv::ORB>]";
const std::string kOrbObject = "MF/static/BasePtr<cv::ORB>/getBasePtr@[cv::Ptr<cv::ORB>]#[cv::ORB]Ptr";
const std::string kDetectAndCompute = "MF/cv::Feature2D/detectAndCompute@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[" +
                                      kVecKeyPoint + "]Ref,[cv::_OutputArray]ConstRef,[bool]#[void]";
const std::string kMatch = "MF/cv::DescriptorMatcher/match@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[" + kVecDMatch +
                           "]Ref,[cv::_InputArray]ConstRef#[void]";

// The host's values, made once: a host program holds its numbers as arrays.
struct Values {
    HArray bgr2gray = i64(cv::COLOR_BGR2GRAY), ellipse = i64(cv::MORPH_ELLIPSE), open = i64(cv::MORPH_OPEN),
           close = i64(cv::MORPH_CLOSE), gradient = i64(cv::MORPH_GRADIENT), five = i64(5), sigma = f64(1.5),
           low = f64(50), high = f64(150), half = f64(127), full = f64(255), inverse = i64(cv::THRESH_BINARY_INV),
           l2 = i64(cv::DIST_L2), mask3 = i64(3), corners = i64(200), quality = f64(0.01), spacing = f64(10),
           hamming = i64(cv::NORM_HAMMING), crossCheck = i64(1),
           none = HArray::numeric<long long>({}, {1, 0});
};

// What a host program made for a stretch of its work (proxies over one
// call, the matrices of a pipeline), released through its release key when
// the stretch ends, the last made first.
class Scope {
public:
    explicit Scope(Host& h) : h_(h) {}
    ~Scope() noexcept(false) {
        if (std::uncaught_exceptions() > 0) return;  // the run is abandoned
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) h_.none(kSmall, it->first, {&it->second});
    }
    const HArray& keep(const std::string& releaseKey, HArray handle) {
        owned_.emplace_back(releaseKey, std::move(handle));
        return owned_.back().second;
    }
    const HArray& make(const std::string& cls, const std::string& key, std::initializer_list<const HArray*> in) {
        return keep("D/" + cls, h_.one(kSmall, key, in));
    }
    // A host-side array of `element`s, empty.
    const HArray& array(const std::string& element, const HArray& noSizes) {
        return keep("V/" + element + "/delete", h_.one(kSmall, "V/" + element + "/createBySize", {&noSizes}));
    }
    const HArray& matrix(HArray m) { return keep("D/cv::Mat", std::move(m)); }
    const HArray& mat() { return make("cv::Mat", "A/cv::Mat", {}); }
    const HArray& in(const HArray& m) { return make("cv::_InputArray", kInProxy, {&m}); }
    const HArray& out(const HArray& m) { return make("cv::_OutputArray", kOutProxy, {&m}); }
    const HArray& io(const HArray& m) { return make("cv::_InputOutputArray", kIoProxy, {&m}); }
    const HArray& size(const HArray& w, const HArray& hgt) { return make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {&w, &hgt}); }

private:
    Host& h_;
    std::deque<std::pair<std::string, HArray>> owned_;  // references stay valid as it grows
};

// The library's matrix of a host BGR photo: host image, getVal, release.
HArray photoIn(Host& h, const HArray& pixels) {
    const HArray image = h.one(kIn, kIn3, {&pixels});
    HArray m = h.one(kIn, kGetVal, {&image});
    h.release(kIn, "nuImage3D<unsigned char>", image);
    return m;
}

// A matrix of T back as a host array: matrix-to-host image, its pixels, release.
template <typename T>
HArray resultOut(Host& h, const HArray& m) {
    const std::string cls = std::is_same_v<T, float> ? "imageFromMat<float>" : "imageFromMat<unsigned char>";
    const HArray image = h.one(kOut, "A/" + cls + "@[cv::Mat]Const", {&m});
    HArray pixels = h.one(kOut, "DM/?get/" + cls + "/Ptr", {&image});
    h.release(kOut, cls, image);
    return pixels;
}

// The frames as the direct calls take them and as the host holds them.
struct Frames {
    cv::Mat first, second;
    HArray hostFirst, hostSecond;
};

// A pipeline's results: the direct calls' matrices and what the host got.
struct Results {
    std::vector<cv::Mat> direct;
    std::vector<HArray> host;
    std::vector<cv::DMatch> directMatches;
    std::vector<long long> hostMatches;  // queryIdx, trainIdx and distance (as float bits) of each
};

struct Pipeline {
    const char* name;
    int frames;
    std::function<void(Direct&, const Frames&, Results&)> direct;
    std::function<void(Host&, const Values&, const Frames&, Results&)> library;
    // Element types of the results, in order: 'b' bytes, 'f' floats; 'e'
    // floats compared only where the result before them is nonzero (the
    // tracker's errors, which it leaves unwritten for points it lost).
    std::string types;
};

// ---- the pipelines ----------------------------------------------------------

void morphologyDirect(Direct& d, const Frames& f, Results& r) {
    const cv::Mat kernel = d(kMain, [] { return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)); });
    cv::Mat e, di, o, c, g;
    d(kMain, [&] { cv::erode(f.first, e, kernel); });
    d(kMain, [&] { cv::dilate(e, di, kernel); });
    d(kMain, [&] { cv::morphologyEx(di, o, cv::MORPH_OPEN, kernel); });
    d(kMain, [&] { cv::morphologyEx(o, c, cv::MORPH_CLOSE, kernel); });
    d(kMain, [&] { cv::morphologyEx(c, g, cv::MORPH_GRADIENT, kernel); });
    r.direct = {g};
}

void morphologyLibrary(Host& h, const Values& v, const Frames& f, Results& r) {
    Scope s(h);
    const HArray& src = s.matrix(photoIn(h, f.hostFirst));
    const HArray& ksize = s.size(v.five, v.five);
    const HArray& kernel = s.matrix(h.one(kMain, kStructuring, {&v.ellipse, &ksize}));
    const HArray& k = s.in(kernel);
    const HArray *previous = &src, *last = nullptr;
    auto step = [&](const std::string& key, const HArray* op) {
        Scope call(h);
        const HArray& dst = s.mat();
        const HArray &in = call.in(*previous), &out = call.out(dst);
        if (op == nullptr)
            h.none(kMain, key, {&in, &out, &k});
        else
            h.none(kMain, key, {&in, &out, op, &k});
        previous = last = &dst;
    };
    step(kErode, nullptr);
    step(kDilate, nullptr);
    step(kMorphology, &v.open);
    step(kMorphology, &v.close);
    step(kMorphology, &v.gradient);
    r.host = {resultOut<unsigned char>(h, *last)};
}

void distanceDirect(Direct& d, const Frames& f, Results& r) {
    cv::Mat gray, blurred, edges, inverted, distances;
    d(kMain, [&] { cv::cvtColor(f.first, gray, cv::COLOR_BGR2GRAY); });
    d(kMain, [&] { cv::GaussianBlur(gray, blurred, cv::Size(5, 5), 1.5); });
    d(kMain, [&] { cv::Canny(blurred, edges, 50, 150); });
    d(kMain, [&] { (void)cv::threshold(edges, inverted, 127, 255, cv::THRESH_BINARY_INV); });
    d(kMain, [&] { cv::distanceTransform(inverted, distances, cv::DIST_L2, 3); });
    r.direct = {edges, distances};
}

void distanceLibrary(Host& h, const Values& v, const Frames& f, Results& r) {
    Scope s(h);
    const HArray& src = s.matrix(photoIn(h, f.hostFirst));
    const HArray &gray = s.mat(), &blurred = s.mat(), &edges = s.mat(), &inverted = s.mat(), &distances = s.mat();
    {
        Scope call(h);
        h.none(kMain, kCvtColor, {&call.in(src), &call.out(gray), &v.bgr2gray});
    }
    {
        Scope call(h);
        h.none(kMain, kGaussian, {&call.in(gray), &call.out(blurred), &call.size(v.five, v.five), &v.sigma});
    }
    {
        Scope call(h);
        h.none(kMain, kCanny, {&call.in(blurred), &call.out(edges), &v.low, &v.high});
    }
    {
        Scope call(h);
        (void)h.one(kMain, kThreshold, {&call.in(edges), &call.out(inverted), &v.half, &v.full, &v.inverse});
    }
    {
        Scope call(h);
        h.none(kMain, kDistance, {&call.in(inverted), &call.out(distances), &v.l2, &v.mask3});
    }
    r.host = {resultOut<unsigned char>(h, edges), resultOut<float>(h, distances)};
}

void flowDirect(Direct& d, const Frames& f, Results& r) {
    cv::Mat g0, g1, corners, next, status, err;
    d(kMain, [&] { cv::cvtColor(f.first, g0, cv::COLOR_BGR2GRAY); });
    d(kMain, [&] { cv::cvtColor(f.second, g1, cv::COLOR_BGR2GRAY); });
    d(kMain, [&] { cv::goodFeaturesToTrack(g0, corners, 200, 0.01, 10); });
    d(kMain, [&] { cv::calcOpticalFlowPyrLK(g0, g1, corners, next, status, err); });
    r.direct = {next, status, err};
}

void flowLibrary(Host& h, const Values& v, const Frames& f, Results& r) {
    Scope s(h);
    const HArray& first = s.matrix(photoIn(h, f.hostFirst));
    const HArray& second = s.matrix(photoIn(h, f.hostSecond));
    const HArray &g0 = s.mat(), &g1 = s.mat(), &corners = s.mat(), &next = s.mat(), &status = s.mat(), &err = s.mat();
    for (auto [src, dst] : {std::pair{&first, &g0}, std::pair{&second, &g1}}) {
        Scope call(h);
        h.none(kMain, kCvtColor, {&call.in(*src), &call.out(*dst), &v.bgr2gray});
    }
    {
        Scope call(h);
        h.none(kMain, kCorners, {&call.in(g0), &call.out(corners), &v.corners, &v.quality, &v.spacing});
    }
    {
        Scope call(h);
        h.none(kMain, kPyrLK, {&call.in(g0), &call.in(g1), &call.in(corners), &call.io(next), &call.out(status), &call.out(err)});
    }
    r.host = {resultOut<float>(h, next), resultOut<unsigned char>(h, status), resultOut<float>(h, err)};
}

void featuresDirect(Direct& d, const Frames& f, Results& r) {
    cv::Mat g0, g1, d0, d1;
    std::vector<cv::KeyPoint> k0, k1;
    d(kMain, [&] { cv::cvtColor(f.first, g0, cv::COLOR_BGR2GRAY); });
    d(kMain, [&] { cv::cvtColor(f.second, g1, cv::COLOR_BGR2GRAY); });
    const cv::Ptr<cv::ORB> orb = d(kSmall, [] { return cv::ORB::create(); });
    d(kMain, [&] { orb->detectAndCompute(g0, cv::noArray(), k0, d0); });
    d(kMain, [&] { orb->detectAndCompute(g1, cv::noArray(), k1, d1); });
    const auto matcher = d(kSmall, [] { return std::make_unique<cv::BFMatcher>(cv::NORM_HAMMING, true); });
    std::vector<cv::DMatch> matches;
    d(kMain, [&] { matcher->match(d0, d1, matches); });
    r.direct = {d0, d1};
    r.directMatches = matches;
}

void featuresLibrary(Host& h, const Values& v, const Frames& f, Results& r) {
    Scope s(h);
    const HArray& first = s.matrix(photoIn(h, f.hostFirst));
    const HArray& second = s.matrix(photoIn(h, f.hostSecond));
    const HArray &g0 = s.mat(), &g1 = s.mat(), &d0 = s.mat(), &d1 = s.mat();
    for (auto [src, dst] : {std::pair{&first, &g0}, std::pair{&second, &g1}}) {
        Scope call(h);
        h.none(kMain, kCvtColor, {&call.in(*src), &call.out(*dst), &v.bgr2gray});
    }
    const HArray& orbPtr = s.make("cv::Ptr<cv::ORB>", kOrbCreate, {});
    const HArray orb = h.one(kSmall, kOrbObject, {&orbPtr});  // borrowed: nothing to release
    const HArray noMask = h.one(kSmall, "F/cv::noArray#[cv::_InputOutputArray]ConstRef", {});
    const HArray &k0 = s.array("cv::KeyPoint", v.none), &k1 = s.array("cv::KeyPoint", v.none);
    for (auto [g, k, d] : {std::tuple{&g0, &k0, &d0}, std::tuple{&g1, &k1, &d1}}) {
        Scope call(h);
        h.none(kMain, kDetectAndCompute, {&orb, &call.in(*g), &noMask, k, &call.out(*d)});
    }
    const HArray& matcher = s.make("cv::BFMatcher", "A/cv::BFMatcher@[int],[bool]", {&v.hamming, &v.crossCheck});
    const HArray& matches = s.array("cv::DMatch", v.none);
    {
        Scope call(h);
        h.none(kMain, kMatch, {&matcher, &call.in(d0), &call.in(d1), &matches});
    }
    // The matches back, as a host program reads them: the array's size,
    // then each match's indices and distance.
    const HArray sized = h.one(kOut, "V/cv::DMatch/updateQDA", {&matches});
    const std::int64_t count = testhost::readContainer(sized).dimensions.at(0);
    r.hostMatches.clear();
    for (std::int64_t i = 0; i < count; ++i) {
        const HArray index = i64(i);
        const HArray match = h.one(kOut, "V/cv::DMatch/getElem", {&sized, &index});
        r.hostMatches.push_back(h.one(kOut, "DM/?get/cv::DMatch/queryIdx", {&match}).scalarValue<long long>());
        r.hostMatches.push_back(h.one(kOut, "DM/?get/cv::DMatch/trainIdx", {&match}).scalarValue<long long>());
        const float distance = static_cast<float>(h.one(kOut, "DM/?get/cv::DMatch/distance", {&match}).scalarValue<double>());
        std::uint32_t bits = 0;
        std::memcpy(&bits, &distance, sizeof bits);
        r.hostMatches.push_back(bits);
    }
    r.host = {resultOut<unsigned char>(h, d0), resultOut<unsigned char>(h, d1)};
}

// Whether the host got what the direct calls computed; what differs.
std::string differences(const Results& r, const std::string& types) {
    if (r.host.size() != r.direct.size() || types.size() != r.direct.size()) return "result counts differ";
    for (std::size_t i = 0; i < r.direct.size(); ++i) {
        const bool same = types[i] == 'b'   ? sameAs<std::uint8_t>(r.host[i], r.direct[i])
                          : types[i] == 'f' ? sameAs<float>(r.host[i], r.direct[i])
                                            : sameAs<float>(r.host[i], r.direct[i], r.direct.at(i - 1));
        if (!same) return "result " + std::to_string(i) + " differs";
    }
    if (r.hostMatches.size() != 3 * r.directMatches.size()) return "match counts differ";
    for (std::size_t i = 0; i < r.directMatches.size(); ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &r.directMatches[i].distance, sizeof bits);
        if (r.hostMatches[3 * i] != r.directMatches[i].queryIdx || r.hostMatches[3 * i + 1] != r.directMatches[i].trainIdx ||
            r.hostMatches[3 * i + 2] != static_cast<long long>(bits))
            return "match " + std::to_string(i) + " differs";
    }
    return "";
}

// The transposing copies the host's layout prescribes, alone: each frame
// from the host's order into a new matrix, each result into a new host array.
void prescribedCopies(const Pipeline& p, const Frames& f, const Results& r, Tally& t) {
    for (int i = 0; i < p.frames; ++i) {
        const HArray& host = i == 0 ? f.hostFirst : f.hostSecond;
        const Clock::time_point t0 = Clock::now();
        cv::Mat m(f.first.rows, f.first.cols, CV_8UC3);
        kx::kxCppCopyArrayFromNU(static_cast<const std::uint8_t*>(qdaHostData(host.get())), m.data, host.dims());
        t.ms[kIn] += msSince(t0);
    }
    for (std::size_t i = 0; i < r.direct.size(); ++i) {
        const cv::Mat& m = r.direct[i];
        std::vector<std::size_t> extents = {static_cast<std::size_t>(m.rows), static_cast<std::size_t>(m.cols),
                                            static_cast<std::size_t>(m.channels())};
        const Clock::time_point t0 = Clock::now();
        quilix::data::ArrayFactory factory;
        auto copy = [&](auto* destination) {
            using T = std::remove_pointer_t<decltype(destination)>;
            kx::detail::copyToColumnMajor(reinterpret_cast<const T*>(m.data), destination, extents,
                                          kx::detail::rowMajorStrides(extents));
        };
        if (p.types[i] != 'b')
            (void)factory.createFilledArray<float>(extents, copy);
        else
            (void)factory.createFilledArray<std::uint8_t>(extents, copy);
        t.ms[kOut] += msSince(t0);
    }
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void fail(const char* what, const std::string& why) {
    std::fprintf(stderr, "%s: %s; nothing reported\n", what, why.c_str());
    std::exit(1);
}

void measure(const Pipeline& p, const Frames& f, const std::vector<const testhost::Library*>& libs, const Values& v) {
    constexpr int kRounds = 15, kRuns = 3;
    const std::size_t n = libs.size();
    // What the direct calls compute, which every library run must give.
    Results reference;
    {
        Tally ignored;
        Direct d{ignored};
        p.direct(d, f, reference);
    }
    auto runLibrary = [&](std::size_t l, Tally& t, bool counting) {
        Results r;
        r.direct = reference.direct;
        r.directMatches = reference.directMatches;
        Host h(*libs[l], t, counting);
        const Clock::time_point t0 = Clock::now();
        p.library(h, v, f, r);
        t.total = msSince(t0);
        const std::string differs = differences(r, p.types);
        if (!differs.empty()) fail(p.name, "library " + std::to_string(l + 1) + ": " + differs);
    };
    // The calls and host operations of each part, counted in a run of their
    // own, which also shows that a run leaves no handle behind.
    std::vector<Tally> counted(n);
    for (std::size_t l = 0; l < n; ++l) {
        const testhost::LeakGuard guard;
        runLibrary(l, counted[l], true);
        const std::string leaks = guard.check();
        if (!leaks.empty()) fail(p.name, "library " + std::to_string(l + 1) + " left handles: " + leaks);
    }
    // Timed rounds: the direct calls, the prescribed copies and each library
    // in turn, the order rotating; each the best of its runs.
    std::vector<double> directTotal, directParts[kParts], copyParts[kParts];
    std::vector<std::vector<double>> ratios(n), libTotal(n), libParts(n * kParts), extras(n * kParts);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Tally> best(n + 2);
        for (Tally& t : best) t.total = 1e300;
        for (std::size_t turn = 0; turn < n + 2; ++turn) {
            const std::size_t who = (turn + static_cast<std::size_t>(round)) % (n + 2);  // n: direct, n + 1: copies
            for (int run = 0; run < kRuns; ++run) {
                Tally t;
                if (who < n) {
                    runLibrary(who, t, false);
                } else if (who == n) {
                    Results r;
                    Direct d{t};
                    const Clock::time_point t0 = Clock::now();
                    p.direct(d, f, r);
                    t.total = msSince(t0);
                } else {
                    prescribedCopies(p, f, reference, t);
                    t.total = t.ms[kIn] + t.ms[kOut];
                }
                if (t.total < best[who].total) best[who] = t;
            }
        }
        directTotal.push_back(best[n].total);
        for (int k = 0; k < kParts; ++k) {
            directParts[k].push_back(best[n].ms[k]);
            copyParts[k].push_back(best[n + 1].ms[k]);
        }
        for (std::size_t l = 0; l < n; ++l) {
            ratios[l].push_back(best[l].total / best[n].total);
            libTotal[l].push_back(best[l].total);
            for (int k = 0; k < kParts; ++k) {
                libParts[l * kParts + k].push_back(best[l].ms[k]);
                extras[l * kParts + k].push_back(best[l].ms[k] - best[n].ms[k] - best[n + 1].ms[k]);
            }
        }
    }
    std::printf("\n%s (%dx%dx3, %d frame%s): direct calls %.3f ms\n", p.name, f.first.rows, f.first.cols, p.frames,
                p.frames > 1 ? "s" : "", median(directTotal));
    for (std::size_t l = 0; l < n; ++l) {
        std::printf("  library %zu: %.3f ms, ratio %.3f (median of %d rounds' ratios)\n", l + 1, median(libTotal[l]),
                    median(ratios[l]), kRounds);
        std::printf("    %-12s %5s %10s %10s %9s %9s %8s %8s %7s\n", "part", "calls", "library ms", "direct ms", "copies ms",
                    "extra ms", "us/call", "host ops", "ops/call");
        for (int k = 0; k < kParts; ++k) {
            const double lib = median(libParts[l * kParts + k]), dir = median(directParts[k]), copy = median(copyParts[k]);
            const double extra = median(extras[l * kParts + k]);  // paired within each round
            const std::size_t calls = counted[l].calls[k], ops = counted[l].ops[k];
            std::printf("    %-12s %5zu %10.3f %10.3f %9.3f %9.3f %8.1f %8zu %7.1f\n", kPartNames[k], calls, lib, dir, copy,
                        extra, calls ? 1000 * extra / static_cast<double>(calls) : 0.0, ops,
                        calls ? static_cast<double>(ops) / static_cast<double>(calls) : 0.0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pipeline_bench LIBRARY [LIBRARY...]\n");
        return 2;
    }
    if (argc > 9) {
        std::fprintf(stderr, "pipeline_bench: at most 8 libraries\n");
        return 2;
    }
    cv::setNumThreads(1);
    std::vector<std::unique_ptr<testhost::Library>> owned;
    std::vector<const testhost::Library*> libs;
    for (int i = 1; i < argc; ++i) {
        owned.push_back(std::make_unique<testhost::Library>(argv[i]));
        libs.push_back(owned.back().get());
        std::printf("library %d: %s\n", i, argv[i]);
    }
    std::printf("OpenCV on one thread; times are medians of rounds, each the best of its runs\n");
    const Values v;
    Frames f;
    f.first = photo(480, 640);
    f.second = moved(f.first, 1.5, 0.75);
    f.hostFirst = hostArrayOf<std::uint8_t>(f.first);
    f.hostSecond = hostArrayOf<std::uint8_t>(f.second);
    const Pipeline pipelines[] = {
        {"morphology", 1, morphologyDirect, morphologyLibrary, "b"},
        {"distance", 1, distanceDirect, distanceLibrary, "bf"},
        {"flow", 2, flowDirect, flowLibrary, "fbe"},
        {"features", 2, featuresDirect, featuresLibrary, "bb"},
    };
    try {
        for (const Pipeline& p : pipelines) measure(p, f, libs, v);
    } catch (const std::exception& e) {
        fail("pipeline_bench", e.what());
    }
    return 0;
}
