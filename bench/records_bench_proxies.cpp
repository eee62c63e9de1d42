// Parts 5 to 8 and 11 of the records bench (records_bench.cpp): calls
// through proxies over host-side vectors of matrices, a call through an
// output proxy that writes every element of a vector, calls that make or use
// a referrer, headers viewing a point only a typed matrix keeps alive, and a
// call through an input-output proxy after which every element is noted.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "recordsbench.hpp"

namespace recordsbench {
namespace {

// The proxies over one host-side vector of empty matrices.
struct OverVector {
    HArray mats, out, io, in;
};

}  // namespace

// Calls through proxies over host-side vectors of 1 to 100,000 empty
// matrices, none of which touches more than one element: an output proxy's
// fixedSize and needed, its getMatRef of element 0 (the handle released), an
// input-output proxy's fixedType and an input proxy's kind. Every vector is
// live throughout, and the rows of all sizes take turns round by round.
void overVectors(Caller& c) {
    const std::vector<long long> sizes = {1, 1000, 10000, 100000};
    const HArray zero = HArray::scalar<long long>(0);
    std::vector<OverVector> over(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const HArray size = HArray::numeric<long long>({sizes[k]}, {1, 1});
        OverVector& v = over[k];
        v.mats = c.one("V/cv::Mat/createBySize", {&size});
        v.out = c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&v.mats});
        v.io = c.one("A/cv::_InputOutputArray@[" + kVecMat + "]Ref", {&v.mats});
        v.in = c.one("A/cv::_InputArray@[" + kVecMat + "]ConstRef", {&v.mats});
    }
    measureBySize<OverVector>("over a host-side vector of empty matrices (us a call)", sizes, over, {
        {"MF/cv::_OutputArray/fixedSize", [&](const OverVector& v) { c.run("MF/cv::_OutputArray/fixedSize#[bool]", {&v.out}); }},
        {"MF/cv::_OutputArray/needed", [&](const OverVector& v) { c.run("MF/cv::_OutputArray/needed#[bool]", {&v.out}); }},
        {"MF/cv::_OutputArray/getMatRef of element 0, released",
         [&](const OverVector& v) {
             HArray m = c.one("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&v.out, &zero});
             c.run("D/cv::Mat", {&m});
         }},
        {"MF/cv::_OutputArray/fixedType of an input-output proxy",
         [&](const OverVector& v) { c.run("MF/cv::_OutputArray/fixedType#[bool]", {&v.io}); }},
        {"for comparison: MF/cv::_InputArray/kind of an input proxy",
         [&](const OverVector& v) { c.run("MF/cv::_InputArray/kind#[cv::_InputArray::KindFlag]", {&v.in}); }},
    });
    for (OverVector& v : over) {
        c.run("D/cv::_OutputArray", {&v.out});
        c.run("D/cv::_InputOutputArray", {&v.io});
        c.run("D/cv::_InputArray", {&v.in});
        c.run("V/cv::Mat/delete", {&v.mats});
    }
}

// MF/cv::_OutputArray/assign of a host-side vector of n 1 x 1 matrices
// through an output proxy over another vector of n matrices: OpenCV copies
// each element into the target's own (copyTo), so the call writes every
// element of the vector, as a split into it does. A split cannot fill these
// vectors: it writes as many elements as its input has channels, and a
// matrix has CV_CN_MAX (512) at most. The first call gives each target
// element its storage, the others copy into it. Both sizes are live
// throughout and take turns round by round. The row's target is an earlier
// build's figure an element, not its growth.
void writtenVectors(Caller& c) {
    const std::string assign = "MF/cv::_OutputArray/assign@[" + kVecMat + "]ConstRef#[void]";
    const std::vector<long long> sizes = {1000, 100000};
    HArray one = matrixOf(c, 1, 1, CV_8UC1);
    std::vector<HArray> sources, targets, outs;
    std::vector<Row> timed;
    for (long long n : sizes) {
        const HArray size = HArray::numeric<long long>({n}, {1, 1});
        sources.push_back(c.one("V/cv::Mat/createBySize", {&size}));
        for (long long i = 0; i < n; ++i) {
            const HArray at = HArray::scalar<long long>(i);
            c.run("V/cv::Mat/setElem", {&sources.back(), &at, &one});
        }
        targets.push_back(c.one("V/cv::Mat/createBySize", {&size}));
        outs.push_back(c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&targets.back()}));
    }
    for (std::size_t k = 0; k < sizes.size(); ++k)
        timed.push_back({"", [&c, &outs, &sources, &assign, k] { c.run(assign, {&outs[k], &sources[k]}); }, {}, true});
    measure(timed);
    // Every element of each target holds the source's matrix.
    Row written{"MF/cv::_OutputArray/assign of n 1 x 1 matrices (per element)", {}, {}};
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const auto& t = *reinterpret_cast<const std::vector<cv::Mat>*>(testhost::readContainer(targets[k]).address);
        for (const cv::Mat& m : t)
            if (m.rows != 1 || m.cols != 1 || m.at<uchar>(0, 0) != 1)
                throw std::runtime_error("the assign left an element of the vector unwritten");
        written.figures.push_back(timed[k].figures[0] / static_cast<double>(sizes[k]));
    }
    std::vector<std::string> points;
    for (long long n : sizes) points.push_back(std::to_string(n));
    printRows("written through an output proxy (us an element)", points, {written}, 3, false);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        c.run("D/cv::_OutputArray", {&outs[k]});
        c.run("V/cv::Mat/delete", {&targets[k]});
        c.run("V/cv::Mat/delete", {&sources[k]});
    }
    c.run("D/cv::Mat", {&one});
}

// For each size, a point whose only keeper is a typed matrix over it (the
// point's own handle released), `n` elements of a host-side array given the
// typed matrix (each a header over the point's bytes), an output proxy over
// that array, and an array of one matrix to give it once more. The rows set
// that one element (its view is resolved to the point the typed matrix
// keeps) and read it back (the view checked), beside the n other headers
// over the point, and ask the proxy over the n headers a question that reads
// none of them; all sizes are live throughout and take turns round by round.
void besideViews(Caller& c) {
    const std::vector<long long> sizes = {1, 1000, 10000};
    const HArray zero = HArray::scalar<long long>(0), noCopy = HArray::scalar<long long>(0),
                 one = HArray::numeric<long long>({1}, {1, 1}), x = HArray::scalar<double>(1), y = HArray::scalar<double>(2);
    struct OverPoint {
        HArray typed, many, single, out;
    };
    std::vector<OverPoint> over(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        OverPoint& v = over[k];
        HArray point = c.one("A/cv::Point_<float>@[float],[float]", {&x, &y});
        v.typed = c.one("A/cv::Mat_<float>@[cv::Point_<float>]ConstRef,[bool]", {&point, &noCopy});
        c.run("D/cv::Point_<float>", {&point});
        const HArray size = HArray::numeric<long long>({sizes[k]}, {1, 1});
        v.many = c.one("V/cv::Mat/createBySize", {&size});
        for (long long i = 0; i < sizes[k]; ++i) {
            const HArray at = HArray::scalar<long long>(i);
            c.run("V/cv::Mat/setElem", {&v.many, &at, &v.typed});
        }
        v.single = c.one("V/cv::Mat/createBySize", {&one});
        v.out = c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&v.many});
    }
    measureBySize<OverPoint>("beside headers viewing one kept point (us a call)", sizes, over, {
        {"V/cv::Mat/setElem of the typed matrix",
         [&](const OverPoint& v) { c.run("V/cv::Mat/setElem", {&v.single, &zero, &v.typed}); }},
        {"V/cv::Mat/getElem of that element, released",
         [&](const OverPoint& v) {
             HArray m = c.one("V/cv::Mat/getElem", {&v.single, &zero});
             c.run("D/cv::Mat", {&m});
         }},
        {"MF/cv::_OutputArray/fixedSize of a proxy over the n headers",
         [&](const OverPoint& v) { c.run("MF/cv::_OutputArray/fixedSize#[bool]", {&v.out}); }},
    });
    for (OverPoint& v : over) {
        c.run("D/cv::_OutputArray", {&v.out});
        c.run("V/cv::Mat/delete", {&v.single});
        c.run("V/cv::Mat/delete", {&v.many});
        c.run("D/cv::Mat_<float>", {&v.typed});
    }
}

// Calls that make or use a referrer, each over a target that lives.
void referrerCalls(Caller& c) {
    const std::string vecDouble = "std::__1::vector<double, std::__1::allocator<double>>";
    const HArray zero = HArray::scalar<long long>(0), noCopy = HArray::scalar<long long>(0),
                 three = HArray::numeric<long long>({3}, {1, 1});
    HArray mats = c.one("V/cv::Mat/createBySize", {&three});
    HArray out = c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&mats});
    HArray element = c.one("V/cv::Mat/getElem", {&mats, &zero});
    const HArray data = HArray::numeric<double>({1, 2, 3, 4}, {1, 4});
    HArray doubles = c.one("V/double/createByData", {&data});
    HArray typed = c.one("A/cv::Mat_<double>@[" + vecDouble + "]ConstRef,[bool]", {&doubles, &noCopy});
    HArray dense = denseMatrix(c, 3, 4);
    HArray sparse = c.one("A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
    HArray iterator = c.one("MF/cv::SparseMat/begin#[cv::SparseMatIterator]", {&sparse});
    HArray size = c.one("DM/?get/cv::Mat/size", {&dense});
    HArray sizeCopy = c.one("A/cv::MatSize@[cv::MatSize]ConstRef", {&size});
    const char* const sum = "F/cv::sum@[cv::_InputArray]ConstRef#[cv::Scalar_<double>]";
    std::vector<Row> rows = {
        {"an output proxy over a host-side vector made, released",
         [&] {
             HArray p = c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&mats});
             c.run("D/cv::_OutputArray", {&p});
         }, {}},
        {"MF/cv::_OutputArray/fixedSize of that proxy", [&] { c.run("MF/cv::_OutputArray/fixedSize#[bool]", {&out}); }, {}},
        {"an input proxy over its element made, F/cv::sum, released",
         [&] {
             HArray p = c.one("A/cv::_InputArray@[cv::Mat]ConstRef", {&element});
             c.run(sum, {&p});
             c.run("D/cv::_InputArray", {&p});
         }, {}},
        {"A/cv::Mat_<double> over a vector without copying, released",
         [&] {
             HArray m = c.one("A/cv::Mat_<double>@[" + vecDouble + "]ConstRef,[bool]", {&doubles, &noCopy});
             c.run("D/cv::Mat_<double>", {&m});
         }, {}},
        {"an input proxy over the typed matrix made, F/cv::sum, released",
         [&] {
             HArray p = c.one("A/cv::_InputArray@[cv::Mat]ConstRef", {&typed});
             c.run(sum, {&p});
             c.run("D/cv::_InputArray", {&p});
         }, {}},
        {"MF/cv::SparseMat/begin, released",
         [&] {
             HArray it = c.one("MF/cv::SparseMat/begin#[cv::SparseMatIterator]", {&sparse});
             c.run("D/cv::SparseMatIterator", {&it});
         }, {}},
        {"MF/cv::SparseMatIterator/node", [&] { c.run("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&iterator}); }, {}},
        {"A/cv::MatConstIterator over a matrix, released",
         [&] {
             HArray it = c.one("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {&dense});
             c.run("D/cv::MatConstIterator", {&it});
         }, {}},
        {"A/cv::MatSize copy of a matrix's size, released",
         [&] {
             HArray s = c.one("A/cv::MatSize@[cv::MatSize]ConstRef", {&size});
             c.run("D/cv::MatSize", {&s});
         }, {}},
        {"MF/cv::MatSize/dims of that copy", [&] { c.run("MF/cv::MatSize/dims#[int]", {&sizeCopy}); }, {}},
    };
    measure(rows);
    printRows("making or using a referrer (us a call)", {"call"}, rows, 1, false);
    c.run("D/cv::MatSize", {&sizeCopy});
    c.run("D/cv::SparseMatIterator", {&iterator});
    c.run("D/cv::SparseMat", {&sparse});
    c.run("D/cv::Mat", {&dense});
    c.run("D/cv::Mat_<double>", {&typed});
    c.run("V/double/delete", {&doubles});
    c.run("D/cv::_OutputArray", {&out});
    c.run("V/cv::Mat/delete", {&mats});
}

// Part 11: F/cv::mixChannels through an input-output proxy over a host-side
// vector of n matrices, 1 to 100,000, which copies the one channel of a 1 x 1
// matrix into element 0 and leaves the vector at its n elements (a split
// cannot: it resizes the vector to its input's channels). The call is not
// one of the proxy's own methods, so after it the library notes the headers
// of every element of the vector, as after any call that may fill a vector's
// elements. Element 0 is a 1 x 1 matrix and the others are empty, as
// mixChannels takes them (it reads every element, and writes those the pairs
// name). All sizes are live throughout and take turns round by round. The
// growth is printed but not held to the target: the library's notes and
// OpenCV's own call both visit every element. At 100,000 each call takes and
// gives back blocks of megabytes: run alone, on a heap that returns them to
// the system, the figure includes their page faults, which it does not after
// Parts that held more.
void notedVectors(Caller& c) {
    const std::string mix = "F/cv::mixChannels@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,"
                            "[std::__1::vector<int, std::__1::allocator<int>>]ConstRef#[void]";
    const std::vector<long long> sizes = {1, 1000, 10000, 100000};
    const HArray zero = HArray::scalar<long long>(0), pairs = HArray::numeric<int>({0, 0}, {1, 2});
    HArray source = matrixOf(c, 1, 1, CV_8UC1), fromTo = c.one("V/int/createByData", {&pairs});
    objectOf<cv::Mat>(source)->at<uchar>(0, 0) = 7;
    HArray in = c.one("A/cv::_InputArray@[cv::Mat]ConstRef", {&source});
    std::vector<HArray> mats, ios, firsts;
    for (long long n : sizes) {
        const HArray size = HArray::numeric<long long>({n}, {1, 1});
        mats.push_back(c.one("V/cv::Mat/createBySize", {&size}));
        firsts.push_back(matrixOf(c, 1, 1, CV_8UC1));
        c.run("V/cv::Mat/setElem", {&mats.back(), &zero, &firsts.back()});
        ios.push_back(c.one("A/cv::_InputOutputArray@[" + kVecMat + "]Ref", {&mats.back()}));
    }
    std::vector<Row> timed;
    for (std::size_t k = 0; k < sizes.size(); ++k)
        timed.push_back({"", [&c, &mix, &in, &ios, &fromTo, k] { c.run(mix, {&in, &ios[k], &fromTo}); }, {}, true});
    measure(timed);
    // Each vector still holds its n elements, element 0 the source's value.
    Row noted{"F/cv::mixChannels into element 0, every element noted", {}, {}};
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const auto& v = *reinterpret_cast<const std::vector<cv::Mat>*>(testhost::readContainer(mats[k]).address);
        if (v.size() != static_cast<std::size_t>(sizes[k]) || v[0].at<uchar>(0, 0) != 7)
            throw std::runtime_error("the mixChannels left the vector otherwise than its n elements, element 0 written");
        noted.figures.push_back(timed[k].figures[0]);
    }
    std::vector<std::string> points;
    for (long long n : sizes) points.push_back(std::to_string(n));
    printRows("through an input-output proxy, then noted (us a call)", points, {noted}, 1, false);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        c.run("D/cv::_InputOutputArray", {&ios[k]});
        c.run("V/cv::Mat/delete", {&mats[k]});
        c.run("D/cv::Mat", {&firsts[k]});
    }
    c.run("D/cv::_InputArray", {&in});
    c.run("V/int/delete", {&fromTo});
    c.run("D/cv::Mat", {&source});
}

}  // namespace recordsbench
