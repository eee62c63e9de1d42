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
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <optional>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/stitching.hpp>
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
#include "stitching/support.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;

class MatrixHeaders : public Table {};

const std::string kTyped = "A/cv::Mat_<double>@[" + vectors::kVecDouble + "]ConstRef,[bool]";
const std::string kClone = "MF/cv::Mat/clone#[cv::Mat]";
const std::string kRow = "MF/cv::Mat/row@[int]#[cv::Mat]";
const std::string kCopy = "A/cv::Mat@[cv::Mat]ConstRef";
const std::string kSetTo = "MF/cv::Mat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]Ref";
const std::string kAdjustROI = "MF/cv::Mat/adjustROI@[int],[int],[int],[int]#[cv::Mat]Ref";
const std::string kMatInput = "A/cv::_InputArray@[cv::Mat]ConstRef";
const std::string kMatsInput = "A/cv::_InputArray@[" + vectors::kVecMat + "]ConstRef";
const std::string kNumberInput = "A/cv::_InputArray@[double]ConstRef";
const std::vector<double> kValues = {3, 0, 2.5, 9, 0, 1};

// ---- T and its ends ------------------------------------------------------------------------

// A host-side vector of kValues as the scene's target, and OpenCV's matrix equal to it.
void vectorOfValues(Scene& s) {
    s.target = &s.o.keepArray(
        "double", make("V/double/createByData", {lit(HArray::numeric<double>(kValues, {1, kValues.size()}))}));
    s.equal = cv::Mat(std::vector<double>(kValues), true);
}
// T over the scene's vector, without a copy.
HArray typedOver(const Scene& s) { return make(kTyped, {s.target, lit(i64(0))}); }
// T over a fresh vector, kept by the scene.
const HArray& typedOverVector(Scene& s) {
    vectorOfValues(s);
    return s.o.keep("cv::Mat_<double>", typedOver(s));
}

// The vector deleted, and appends that move its elements.
std::vector<End> vectorEnds(After after) {
    return {deleteOf("double", after), appendsThatMove("double", [](Scene&) { return f64(5); }, after)};
}
const std::vector<std::size_t> kFreed = {kValues.size() * sizeof(double), 2 * kValues.size() * sizeof(double),
                                         sizeof(std::vector<double>), sizeof(cv::Mat), sizeof(cv::UMat),
                                         sizeof(cv::UMatData)};

// ---- uses of a matrix ----------------------------------------------------------------------

// A matrix's elements as its clone has them.
std::string cloneText(const HArray& m) {
    const HArray c = make(kClone, {&m});
    std::string text = matText(objectOf<cv::Mat>(c));
    libtest::release("cv::Mat", c);
    return text;
}
// A matrix's sum through an input proxy over it.
std::string sumText(const HArray& m) {
    const HArray p = make(kMatInput, {&m});
    const HArray sum = make(kSum, {&p});
    std::string text = scalarText(objectOf<cv::Scalar>(sum));
    libtest::release("cv::Scalar_<double>", sum);
    libtest::release("cv::_InputArray", p);
    return text;
}
// `read` of an owning matrix a key answered, which is then released.
std::function<std::string(const HArray&)> thenReleased(std::string (*read)(const HArray&)) {
    return [read](const HArray& m) {
        std::string text = read(m);
        libtest::release("cv::Mat", m);
        return text;
    };
}

Use cloned() {
    return {"clone", kClone, 0,
            [](Scene& s) { return single(s, call(kClone, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
            [](Scene& s) { return matText(s.equal.clone()); }};
}
Use rowCloned(int i) {
    return {"a row of it, cloned", kRow, 0,
            [i](Scene& s) { return single(s, call(kRow, {&s.referrer, lit(i64(i))}), thenReleased(cloneText)); },
            [i](Scene& s) { return matText(s.equal.row(i).clone()); }};
}
Use copySummed() {
    return {"a copy of it, summed through a proxy", kCopy, 0,
            [](Scene& s) { return single(s, call(kCopy, {&s.referrer}), thenReleased(sumText)); },
            [](Scene& s) { return scalarText(cv::sum(cv::Mat(s.equal))); }};
}
// A write of `value` to every element: what the referrer holds then, held to
// OpenCV's write in the equal matrix, which the later uses read.
Use setToValue(double value) {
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
Use rowCount() {
    const std::string rows = "DM/?get/cv::Mat/rows";
    return {"rows", rows, 0, [rows](Scene& s) { return single(s, call(rows, {&s.referrer}), numberOf); },
            [](Scene& s) { return num(s.equal.rows); }};
}

// Uses of a proxy, the referrer, over a vector of matrices whose element
// `i` is the equal matrix: that element, summed through a proxy over it;
// cloned; its total.
Use getMatSummed(int i) {
    return {"getMat, summed through a proxy", kGetMat, 0,
            [i](Scene& s) {
                return single(s, call(kGetMat, {&s.referrer, lit(i64(i))}), thenReleased(sumText));
            },
            [](Scene& s) { return scalarText(cv::sum(s.equal)); }};
}
Use getMatCloned(int i) {
    return {"getMat, cloned", kGetMat, 0,
            [i](Scene& s) {
                return single(s, call(kGetMat, {&s.referrer, lit(i64(i))}), thenReleased(cloneText));
            },
            [](Scene& s) { return matText(s.equal.clone()); }};
}
Use totalOf(int i) {
    return {"total of an element", kTotal, 0,
            [i](Scene& s) {
                return single(s, call(kTotal, {&s.referrer, lit(i64(i))}), numberOf);
            },
            [i](Scene& s) { return num(directProxy(s).total(i)); }};
}

// What every header over T's elements is asked; `row` is a row it has.
std::vector<Use> matrixUses(int row) {
    return {cloned(), sumThrough(kMatInput), rowCloned(row), copySummed(), setToValue(4)};
}

// ---- a. T reached again as a borrowed handle, and holders made from it -------------------

struct Reach {
    std::string name;
    std::string cls;  // the class of the handle it answers
    std::function<HArray(Scene&, const HArray& typed)> reach;
};

const std::vector<Reach>& reaches() {
    static const std::vector<Reach> all = {
        {"MF/cv::Mat/adjustROI", "cv::Mat",
         [](Scene&, const HArray& t) {
             return make(kAdjustROI, {&t, lit(i64(0)), lit(i64(0)), lit(i64(0)), lit(i64(0))});
         }},
        {"MF/cv::_OutputArray/getMatRef of a proxy over it", "cv::Mat",
         [](Scene& s, const HArray& t) {
             const HArray& out = s.o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&t});
             return make("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&out, lit(i64(-1))});
         }},
        {"DM/?get/cv::MatExpr/a of MF/cv::Mat/t", "cv::Mat",
         [](Scene& s, const HArray& t) {
             const HArray& e = s.o.make("cv::MatExpr", "MF/cv::Mat/t#[cv::MatExpr]", {&t});
             return make("DM/?get/cv::MatExpr/a", {&e});
         }},
        {"MF/cv::Mat/setTo through a mask", "cv::Mat",
         [](Scene& s, const HArray& t) {
             const cv::Mat mask = (cv::Mat_<unsigned char>(6, 1) << 1, 0, 1, 0, 0, 1);
             const HArray& m = s.o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(mask));
             const HArray& value = s.o.make("cv::_InputArray", kNumberInput, {lit(f64(7))});
             const HArray& masked = s.o.make("cv::_InputArray", kMatInput, {&m});
             s.equal.setTo(7, mask);
             return make(kSetTo, {&t, &value, &masked});
         }},
        {"MF/cv::Mat_<double>/adjustROI", "cv::Mat_<double>",
         [](Scene&, const HArray& t) {
             return make("MF/cv::Mat_<double>/adjustROI@[int],[int],[int],[int]#[cv::Mat_<double>]Ref",
                         {&t, lit(i64(0)), lit(i64(0)), lit(i64(0)), lit(i64(0))});
         }},
    };
    return all;
}

std::vector<Row> reachedRows() {
    // Owning headers made from the reached handle while T lives.
    struct Made {
        std::string name;
        std::function<HArray(const HArray& reached)> make;
        std::function<cv::Mat(const cv::Mat& equal)> equal;
        int row;  // a row of what it made
    };
    const std::vector<Made> made = {
        {"MF/cv::Mat/row", [](const HArray& r) { return make(kRow, {&r, lit(i64(3))}); },
         [](const cv::Mat& e) { return e.row(3); }, 0},
        {"A/cv::Mat copy", [](const HArray& r) { return make(kCopy, {&r}); }, [](const cv::Mat& e) { return e; }, 3},
    };
    std::vector<Row> rows;
    for (const Reach& r : reaches()) {
        Row row;
        row.name = r.name + " of T";
        row.make = [r](Scene& s) {
            const HArray& t = typedOverVector(s);
            s.referrerClass = r.cls;
            s.referrer = r.reach(s, t);
            s.borrowed = true;
        };
        row.ends = vectorEnds(After::Refused);
        row.uses = matrixUses(3);
        row.freed = kFreed;
        rows.push_back(row);
        for (const Made& m : made) {
            Row held;
            held.name = m.name + " of " + row.name;
            held.make = [r, m](Scene& s) {
                const HArray& t = typedOverVector(s);
                const HArray reached = r.reach(s, t);
                s.equal = m.equal(s.equal);
                s.referrerClass = "cv::Mat";
                s.referrer = m.make(reached);
            };
            held.ends = row.ends;
            held.uses = matrixUses(m.row);
            held.freed = kFreed;
            rows.push_back(std::move(held));
        }
    }
    return rows;
}

// ---- b. a matrix the library owns given T's view ------------------------------------------

// The ways a matrix handle `m` is given T's view: the matrix's own calls,
// a swap with a copy of T, an output proxy over `m`.
struct Given {
    std::string name;
    std::function<void(Scene&, const HArray& typed, const HArray& m)> give;
};
const std::vector<Given>& viewGivers() {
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

std::vector<Row> givenViewRows() {
    std::vector<Row> rows;
    for (const Given& g : viewGivers())
        for (bool typedReleased : {false, true}) {
            Row row;
            row.name = g.name + " of T to an owned 2x3 matrix" + (typedReleased ? ", T released" : "");
            row.make = [g, typedReleased](Scene& s) {
                const HArray& t = typedOverVector(s);
                s.referrerClass = "cv::Mat";
                s.referrer = make("A/cv::Mat@[int],[int],[int]", {lit(i64(2)), lit(i64(3)), lit(i64(CV_64F))});
                g.give(s, t, s.referrer);
                if (typedReleased) s.o.releaseNow(t);
            };
            row.ends = vectorEnds(After::Refused);
            row.uses = matrixUses(3);
            row.freed = kFreed;
            rows.push_back(std::move(row));
        }
    return rows;
}

// ---- c. proxies over a reached handle -----------------------------------------------------

std::vector<Row> proxyOverReachedRows() {
    struct Wrap {
        std::string proxyClass, key;
        int (*flags)(void*);
    };
    const std::vector<Wrap> wraps = {
        {"cv::_InputArray", kMatInput, flagsOver<cv::_InputArray, const cv::Mat>},
        {"cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", flagsOver<cv::_OutputArray, cv::Mat>},
        {"cv::_InputOutputArray", "A/cv::_InputOutputArray@[cv::Mat]Ref", flagsOver<cv::_InputOutputArray, cv::Mat>},
    };
    std::vector<Row> rows;
    for (const Wrap& w : wraps) {
        Row row;
        row.name = w.key + " over MF/cv::Mat/adjustROI of T";
        row.make = [w](Scene& s) {
            const HArray& t = typedOverVector(s);
            const HArray reached = make(kAdjustROI, {&t, lit(i64(0)), lit(i64(0)), lit(i64(0)), lit(i64(0))});
            s.object = &objectOf<cv::Mat>(reached);
            s.flags = w.flags(s.object);
            s.referrerClass = w.proxyClass;
            s.referrer = make(w.key, {&reached});
        };
        row.ends = vectorEnds(After::Refused);
        row.uses = {proxyGetMat(-1), proxyTotal(), proxySum()};
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- d. a host-side array of matrices holding T's view ------------------------------------

std::vector<Row> hostArrayRows() {
    struct Put {
        std::string name;
        long long size;   // the array's before
        long long index;  // where T's view lands
        std::function<void(const HArray& mats, long long index, const HArray& typed)> put;
    };
    const std::vector<Put> puts = {
        {"V/cv::Mat/setElem", 3, 1,
         [](const HArray& mats, long long i, const HArray& t) {
             expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(i)), &t}));
         }},
        {"V/cv::Mat/append", 2, 2,
         [](const HArray& mats, long long, const HArray& t) { expectSilent(call("V/cv::Mat/append", {&mats, &t})); }},
    };
    const std::string getElem = "V/cv::Mat/getElem";
    std::vector<Row> rows;
    for (const Put& p : puts) {
        // The array, given T's view; the scene keeps both.
        const auto holding = [p](Scene& s) -> const HArray& {
            const HArray& t = typedOverVector(s);
            const HArray& mats = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {p.size}));
            p.put(mats, p.index, t);
            return mats;
        };
        Row element;
        element.name = "V/cv::Mat/getElem of T put by " + p.name;
        element.make = [holding, p, getElem](Scene& s) {
            const HArray& mats = holding(s);
            s.referrerClass = "cv::Mat";
            s.referrer = make(getElem, {&mats, lit(i64(p.index))});
            s.borrowed = true;
        };
        element.ends = vectorEnds(After::Refused);
        element.uses = matrixUses(3);
        element.freed = kFreed;
        rows.push_back(std::move(element));

        Row proxy;
        proxy.name = kMatsInput + " over the array T was put in by " + p.name;
        proxy.make = [holding](Scene& s) {
            const HArray& mats = holding(s);
            s.object = vectorIn(mats);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {&mats});
        };
        proxy.ends = vectorEnds(After::Refused);
        const long long i = p.index;
        proxy.uses = {proxyGetMat(static_cast<int>(i)), getMatSummed(static_cast<int>(i))};
        proxy.freed = kFreed;
        rows.push_back(std::move(proxy));
    }
    return rows;
}

// ---- e. a vector a library object lends, once its last owner went -----------------------

// Descriptors of `n` rows of 8 floats, distinct for each seed.
cv::Mat descriptors(int n, int seed) {
    cv::Mat m(n, 8, CV_32F);
    for (int k = 0; k < n * 8; ++k) m.at<float>(k / 8, k % 8) = static_cast<float>(seed * 100 + k) * 0.25f;
    return m;
}

std::vector<Row> lentVectorRows() {
    Row row;
    row.name = kMatsInput + " over MF/cv::DescriptorMatcher/getTrainDescriptors of a BFMatcher";
    row.make = [](Scene& s) {
        s.target =
            &s.o.make("cv::Ptr<cv::BFMatcher>", "MF/static/cv::BFMatcher/create@[int],[bool]#[cv::Ptr<cv::BFMatcher>]",
                      {lit(i64(cv::NORM_L2)), lit(i64(0))});
        const HArray matcher =
            make("MF/static/BasePtr<cv::BFMatcher>/getBasePtr@[cv::Ptr<cv::BFMatcher>]#[cv::BFMatcher]Ptr", {s.target});
        // The first descriptors are a view of a host-side vector of floats,
        // which the matcher keeps; the second own their data.
        const cv::Mat first = descriptors(4, 1);
        s.second = &s.o.keepArray(
            "float", make("V/float/createByData",
                          {lit(HArray::numeric<float>(std::vector<float>(first.begin<float>(), first.end<float>()),
                                                      {1, first.total()}))}));
        const HArray& typed =
            s.o.keep("cv::Mat_<float>", make("A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]", {s.second, lit(i64(0))}));
        const HArray& view = s.o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&typed, lit(i64(1)), lit(i64(4))}));
        {
            Owned o;
            const HArray& mats = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {2}));
            expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(0)), &view}));
            hostarrays::vectorOf<cv::Mat>(mats)[1] = descriptors(3, 2);
            const HArray& in = o.make("cv::_InputArray", kMatsInput, {&mats});
            expectSilent(call("MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]", {&matcher, &in}));
        }
        const HArray train =
            make("MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef", {&matcher});
        s.object = vectorIn(train);
        s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
        s.referrerClass = "cv::_InputArray";
        s.referrer = make(kMatsInput, {&train});
    };
    row.ends = {releaseOf("cv::Ptr<cv::BFMatcher>", After::Refused),
                {"V/float/delete of the first descriptors' vector", [](Scene& s) { s.o.releaseNow(*s.second); },
                 After::Refused, [](const Scene& s) {
                     return "the vector of float at " + hexAddress(vectorIn(*s.second)) +
                            ", which is gone: its host-side array was deleted";
                 }}};
    row.ends[0].gone = [](const Scene& s) {
        return "the vector of cv::Mat at " + hexAddress(s.object) + ", which is gone: the object that lent it is gone";
    };
    row.uses = {proxyGetMat(0), proxyTotal(), proxyKind()};
    row.freed = {sizeof(cv::BFMatcher),  sizeof(std::vector<cv::Mat>), 2 * sizeof(cv::Mat),
                 4 * sizeof(cv::Mat),    sizeof(cv::UMatData),         4 * 8 * sizeof(float),
                 sizeof(std::vector<float>)};
    return {row};
}

// ---- f. a typed matrix over the pool a sparse header lends --------------------------------

std::vector<Row> sparsePoolRows() {
    const std::size_t pool = cv::SparseMat(sparseSource()).hdr->pool.size();
    Row row;
    row.name = "A/cv::Mat_<unsigned char> over DM/?get/cv::SparseMat::Hdr/pool";
    row.make = [](Scene& s) {
        const HArray& dense = s.o.keep("cv::Mat", hostimages::matrixOf<float>(sparseSource()));
        s.second = &s.o.make("cv::SparseMat", "A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
        s.equalSparse = cv::SparseMat(sparseSource());
        s.equal = cv::Mat(s.equalSparse.hdr->pool, true);
        const HArray hdr = make("DM/?get/cv::SparseMat/hdr", {s.second});
        s.lent = make("DM/?get/cv::SparseMat::Hdr/pool", {&hdr});
        s.target = &s.lent;
        s.referrerClass = "cv::Mat_<unsigned char>";
        s.referrer = make("A/cv::Mat_<unsigned char>@[std::__1::vector<unsigned char, "
                          "std::__1::allocator<unsigned char>>]ConstRef,[bool]",
                          {s.target, lit(i64(0))});
    };
    row.ends = {{"D/cv::SparseMat", [](Scene& s) { s.o.releaseNow(*s.second); }, After::Refused,
                 [](const Scene& s) {
                     return "the vector of unsigned char at " + hexAddress(vectorIn(*s.target)) +
                            ", which is gone: its owner was released";
                 }},
                appendsThatMove("unsigned char", [](Scene&) { return i64(5); }, After::Refused)};
    row.uses = {cloned(), rowCount(), sumThrough(kMatInput)};
    row.freed = {pool, 2 * pool, sizeof(cv::SparseMat), sizeof(cv::SparseMat::Hdr), 8 * sizeof(std::size_t)};
    // The pool lent before the matrix's own call moved it (a copy of a fuller
    // matrix into it refills the pool, here into blocks freed below where it
    // was): the typed matrix over the pool's container views it where it is
    // now.
    Row moved = row;
    moved.name = row.name + ", lent before F/cv::SparseMat/copyTo into the matrix moved it";
    moved.make = [](Scene& s) {
        const cv::Mat full = cv::Mat::ones(4, 5, CV_32F);
        const HArray& dense = s.o.keep("cv::Mat", hostimages::matrixOf<float>(sparseSource()));
        const HArray& fuller = s.o.keep("cv::Mat", hostimages::matrixOf<float>(full));
        const HArray& source = s.o.make("cv::SparseMat", "A/cv::SparseMat@[cv::Mat]ConstRef", {&fuller});
        std::optional<HeapTakenBack> below(std::in_place, std::vector<std::size_t>{});
        s.second = &s.o.make("cv::SparseMat", "A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
        const HArray hdr = make("DM/?get/cv::SparseMat/hdr", {s.second});
        s.lent = make("DM/?get/cv::SparseMat::Hdr/pool", {&hdr});
        below.reset();
        expectSilent(call("MF/cv::SparseMat/copyTo@[cv::SparseMat]Ref#[void]", {&source, s.second}));
        s.equalSparse = cv::SparseMat(sparseSource());
        cv::SparseMat(full).copyTo(s.equalSparse);
        s.equal = cv::Mat(s.equalSparse.hdr->pool, true);
        s.target = &s.lent;
        s.referrerClass = "cv::Mat_<unsigned char>";
        s.referrer = make("A/cv::Mat_<unsigned char>@[std::__1::vector<unsigned char, "
                          "std::__1::allocator<unsigned char>>]ConstRef,[bool]",
                          {s.target, lit(i64(0))});
    };
    moved.ends = {row.ends[0]};  // the refilled pool has room for many appends
    moved.freed.push_back(cv::SparseMat(cv::Mat::ones(4, 5, CV_32F)).hdr->pool.size());
    return {row, moved};
}

// ---- g. T with data of its own -----------------------------------------------------------

std::vector<Row> ownDataRows() {
    struct Own {
        std::string name;
        std::function<void(Scene&)> change;  // what T is made to do, and its equal matrix with it
        std::vector<Use> uses;
    };
    const std::vector<Own> owns = {
        {"MF/cv::Mat/create of 10x10 on T, then setTo",
         [](Scene& s) {
             expectSilent(call("MF/cv::Mat/create@[int],[int],[int]#[void]",
                               {&s.referrer, lit(i64(10)), lit(i64(10)), lit(i64(CV_64F))}));
             Owned o;
             const HArray& v = o.make("cv::_InputArray", kNumberInput, {lit(f64(1.5))});
             (void)make(kSetTo, {&s.referrer, &v});
             s.equal = cv::Mat(10, 10, CV_64F, cv::Scalar(1.5));
         },
         matrixUses(3)},
        // Empty: no row to take.
        {"MF/cv::Mat/release of T",
         [](Scene& s) {
             expectSilent(call("MF/cv::Mat/release#[void]", {&s.referrer}));
             s.equal.release();
         },
         {cloned(), sumThrough(kMatInput), copySummed(), setToValue(4)}},
    };
    std::vector<Row> rows;
    for (const Own& own : owns) {
        Row row;
        row.name = own.name;
        row.make = [own](Scene& s) {
            vectorOfValues(s);
            s.referrerClass = "cv::Mat_<double>";
            s.referrer = typedOver(s);
            own.change(s);
        };
        row.ends = vectorEnds(After::AsNow);
        row.uses = own.uses;
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- h. a device-side matrix over T's data -----------------------------------------------

std::vector<Row> deviceRows() {
    const std::string clone = "MF/cv::UMat/clone#[cv::UMat]";
    std::vector<Row> rows;
    for (int access : {static_cast<int>(cv::ACCESS_READ), static_cast<int>(cv::ACCESS_RW)}) {
        Row row;
        row.name = "MF/cv::Mat/getUMat of T with access " + num(access);
        row.make = [access](Scene& s) {
            const HArray& t = typedOverVector(s);
            s.referrerClass = "cv::UMat";
            s.referrer = make("MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                              {&t, lit(i64(access)), lit(i64(cv::USAGE_DEFAULT))});
        };
        row.ends = vectorEnds(After::Refused);
        row.uses = {{"clone", clone, 0,
                     [clone](Scene& s) {
                         return single(s, call(clone, {&s.referrer}), readAndRelease<cv::UMat>("cv::UMat", umatText));
                     },
                     [](Scene& s) { return matText(s.equal.clone()); }},
                    sumThrough("A/cv::_InputArray@[cv::UMat]ConstRef")};
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- i. a member of an object the library holds, given T's view --------------------------

// A Kalman filter's state is assigned a typed matrix over a host-side vector
// of floats without a copy: the filter's own calls read it where the view
// lies, so a use of the filter is refused once the vector goes.
std::vector<Row> memberRows() {
    const std::string typed = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]";
    const std::string predict = "MF/cv::KalmanFilter/predict@[cv::Mat]ConstRef#[cv::Mat]ConstRef";
    const std::string statePost = "DM/?get/cv::KalmanFilter/statePost";
    const std::vector<float> state = {1.5f, -2, 0, 4, 8, 0.25f};
    Row row;
    row.name = "DM/?set/cv::KalmanFilter/statePost with a typed matrix over a vector of float";
    row.make = [=](Scene& s) {
        s.target = &s.o.keepArray(
            "float", make("V/float/createByData", {lit(HArray::numeric<float>(state, {1, state.size()}))}));
        s.equal = cv::Mat(std::vector<float>(state), true);
        const HArray& t = s.o.keep("cv::Mat_<float>", make(typed, {s.target, lit(i64(0))}));
        s.referrerClass = "cv::KalmanFilter";
        s.referrer = make("A/cv::KalmanFilter@[int],[int],[int],[int]",
                          {lit(i64(6)), lit(i64(1)), lit(i64(0)), lit(i64(CV_32F))});
        expectSilent(call("DM/?set/cv::KalmanFilter/statePost", {&s.referrer, &t}));
    };
    row.ends = {deleteOf("float", After::Refused),
                appendsThatMove("float", [](Scene&) { return f64(5); }, After::Refused)};
    const auto direct = [](const Scene& s) {
        cv::KalmanFilter kf(6, 1, 0, CV_32F);
        s.equal.copyTo(kf.statePost);
        return matText(kf.predict());
    };
    row.uses = {{"MF/cv::KalmanFilter/predict", predict, 0,
                 [predict](Scene& s) {
                     return single(s, call(predict, {&s.referrer}),
                                   [](const HArray& m) { return matText(objectOf<cv::Mat>(m)); });
                 },
                 direct},
                {"DM/?get/cv::KalmanFilter/statePost", statePost, 0,
                 [statePost](Scene& s) {
                     return single(s, call(statePost, {&s.referrer}), [](const HArray& m) { return cloneText(m); });
                 },
                 [](Scene& s) { return matText(s.equal.clone()); }}};
    row.freed = {state.size() * sizeof(float), 2 * state.size() * sizeof(float), sizeof(std::vector<float>),
                 sizeof(cv::Mat), sizeof(cv::UMatData)};
    return {row};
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

// ---- j. a header lying in an object, given T's view through its own handle -----------------

const std::string kKalman = "A/cv::KalmanFilter@[int],[int],[int],[int]";
const std::string kPredict = "MF/cv::KalmanFilter/predict@[cv::Mat]ConstRef#[cv::Mat]ConstRef";
const std::string kStatePost = "DM/?get/cv::KalmanFilter/statePost";
const std::string kSetStatePost = "DM/?set/cv::KalmanFilter/statePost";

// A filter of six states over doubles, as the referrer.
void kalmanReferrer(Scene& s) {
    s.referrerClass = "cv::KalmanFilter";
    s.referrer = make(kKalman, {lit(i64(6)), lit(i64(1)), lit(i64(0)), lit(i64(CV_64F))});
}
// The filter's predict, held to OpenCV's filter whose statePost holds the
// equal matrix's values, and its statePost cloned.
std::vector<Use> kalmanUses() {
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

// The filter's statePost, reached as a borrowed handle, is given T's view in
// each way an owned matrix is: the filter's own calls read it where it lies.
std::vector<Row> objectHeaderRows() {
    std::vector<Row> rows;
    for (const Given& g : viewGivers()) {
        Row row;
        row.name = g.name + " of T to DM/?get/cv::KalmanFilter/statePost";
        row.make = [g](Scene& s) {
            const HArray& t = typedOverVector(s);
            kalmanReferrer(s);
            const HArray state = make(kStatePost, {&s.referrer});
            g.give(s, t, state);
        };
        row.ends = vectorEnds(After::Refused);
        row.uses = kalmanUses();
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- k. an element of a host-side array of matrices, given T's view through its own handle ---


// Element 0 of an array of two matrices, reached as a borrowed handle, is
// given T's view by MF/cv::Mat/assignTo; a proxy over the array reads it.
// Element 1 has data of its own, of T's size and type, so that F/cv::merge
// takes both.
std::vector<Row> elementHeaderRows() {
    struct Reach {
        std::string name;
        std::function<HArray(Scene&, const HArray& mats)> element;
    };
    const std::vector<Reach> reaches = {
        {"V/cv::Mat/getElem",
         [](Scene&, const HArray& mats) {
             return make("V/cv::Mat/getElem", {&mats, lit(i64(0))});
         }},
        {"MF/cv::_OutputArray/getMatRef of a proxy over the array",
         [](Scene& s, const HArray& mats) {
             const HArray& out =
                 s.o.make("cv::_OutputArray", "A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref", {&mats});
             return make("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&out, lit(i64(0))});
         }},
    };
    const Use merge = proxyMerge();
    std::vector<Row> rows;
    for (const Reach& r : reaches) {
        Row row;
        row.name = kMatsInput + " over an array whose element 0, reached by " + r.name + ", T was assigned to";
        row.make = [r](Scene& s) {
            const HArray& t = typedOverVector(s);
            const HArray& mats = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {2}));
            const HArray& own = s.o.keep("cv::Mat", hostimages::matrixOf<double>(cv::Mat(s.equal * 2)));
            expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(1)), &own}));
            const HArray element = r.element(s, mats);
            expectSilent(call("MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]", {&t, &element, lit(i64(-1))}));
            s.object = vectorIn(mats);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {&mats});
        };
        row.ends = vectorEnds(After::Refused);
        row.uses = {proxyGetMat(0), getMatCloned(0), totalOf(0), merge};
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- l. a host-side array of matrices given as a parameter of its own ----------------------

// Element 0 of an array of one matrix is set to a 3x4 view of host bytes
// (F/cv::denoise_TVL1 reads its observations as bytes); the calls that take
// the array read the element where it lies. The referrer is the output
// proxy, over an owned array, that the array is assigned through.
const std::string kDenoise = "F/cv::denoise_TVL1@[" + vectors::kVecMat + "]ConstRef,[cv::Mat]Ref,[double],[int]#[void]";
// F/cv::denoise_TVL1 of the scene's second target, an array of matrices,
// held to OpenCV's of `observations`: the scene's equal matrix alone unless
// a row says otherwise.
Use denoiseOf(std::function<std::vector<cv::Mat>(const Scene&)> observations = [](const Scene& s) {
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

std::vector<Row> vectorParameterRows() {
    const std::string assign = "MF/cv::_OutputArray/assign@[" + vectors::kVecMat + "]ConstRef#[void]";
    const std::vector<unsigned char> bytes = {10, 200, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    Row row;
    row.name = "an array of matrices whose element V/cv::Mat/setElem set to a view of host bytes";
    row.make = [bytes](Scene& s) {
        const HArray& view = viewOver<unsigned char>(s, bytes, 3);
        s.second = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
        expectSilent(call("V/cv::Mat/setElem", {s.second, lit(i64(0)), &view}));
        const HArray& into = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
        s.object = vectorIn(into);
        s.referrerClass = "cv::_OutputArray";
        s.referrer = make("A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref", {&into});
    };
    row.ends = viewEnds<unsigned char>(After::Refused);
    row.uses = {denoiseOf(),
                {"MF/cv::_OutputArray/assign of it", assign, 1,
                 [assign](Scene& s) {
                     return effect(s, call(assign, {&s.referrer, s.second}),
                                   [&] { return matText(static_cast<const std::vector<cv::Mat>*>(s.object)->at(0)); });
                 },
                 [](Scene& s) {
                     std::vector<cv::Mat> into(1);
                     cv::_OutputArray(into).assign(std::vector<cv::Mat>{s.equal});
                     return matText(into[0]);
                 }}};
    row.freed = freedOf<unsigned char>(bytes.size());
    return {row};
}

// ---- m. a host-side array of cameras, one of which holds a view as its R -------------------

const std::string kCamera = "cv::detail::CameraParams";
const std::string kSetR = "DM/?set/cv::detail::CameraParams/R";
const std::vector<double> kRotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};

// Element 0 of the scene's array of cameras (its second target), its R set
// to `view`.
void viewAsR(const Scene& s, const HArray& view) {
    const HArray camera = make("V/" + kCamera + "/getElem", {s.second, lit(i64(0))});
    expectSilent(call(kSetR, {&camera, &view}));
}
// An array of one camera whose R is a 3x3 view over host doubles, which it
// answers; the camera's copy clones its R, reading what it views.
const HArray& camerasWithViewAsR(Scene& s) {
    const HArray& view = viewOver<double>(s, kRotation, 3);
    s.second = &s.o.keepArray(kCamera, hostarrays::newArray(kCamera, {1}));
    viewAsR(s, view);
    return view;
}
std::vector<cv::detail::CameraParams>& camerasOf(const Scene& s) {
    return hostarrays::vectorOf<cv::detail::CameraParams>(*s.second);
}

// A camera's K, and its R cloned, held to OpenCV's camera whose R is the
// equal matrix.
std::vector<Use> cameraUses() {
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

std::vector<Row> cameraRows() {
    const std::string removeLast = "V/" + kCamera + "/removeLast", append = "V/" + kCamera + "/append";
    Row element;
    element.name = "V/" + kCamera + "/getElem of a camera whose R is a view";
    element.make = [](Scene& s) {
        (void)camerasWithViewAsR(s);
        s.referrerClass = kCamera;
        s.referrer = make("V/" + kCamera + "/getElem", {s.second, lit(i64(0))});
        s.borrowed = true;
    };
    element.uses = cameraUses();

    // The array's own keys that copy the camera; the referrer is the view,
    // which each use gives the array's element 0 again, as the copy cloned it.
    const auto arrayRow = [](const std::string& name, Use use) {
        Row row;
        row.name = name + " of an array of cameras whose element's R is a view";
        row.make = [](Scene& s) {
            const HArray& view = camerasWithViewAsR(s);
            s.referrerClass = "cv::Mat";
            s.referrer = make(kCopy, {&view});
        };
        row.uses = {std::move(use)};
        return row;
    };
    Row removed = arrayRow(
        removeLast, {"the removed camera's R", removeLast, 0,
                     [removeLast](Scene& s) {
                         const CallResult r = call(removeLast, {s.second});
                         if (!served(r) || !s.lives) return Answer{r, served(r) ? "served" : reportText(r)};
                         std::string text = matText(objectOf<cv::detail::CameraParams>(r.outputs[0]).R);
                         libtest::release(kCamera, r.outputs[0]);
                         Owned o;
                         expectSilent(call("V/" + kCamera + "/append", {s.second, &o.make(kCamera, "A/" + kCamera)}));
                         viewAsR(s, s.referrer);
                         return Answer{r, text};
                     },
                     [](Scene& s) { return matText(s.equal); }});
    Row appended =
        arrayRow(append + " to the full array",
                 {"element 0's R and the appended camera's", append, 0,
                  [append](Scene& s) {
                      const bool full = camerasOf(s).size() == camerasOf(s).capacity();
                      Owned o;
                      const CallResult r = call(append, {s.second, &o.make(kCamera, "A/" + kCamera)});
                      if (!served(r) || !s.lives) return Answer{r, served(r) ? "served" : reportText(r)};
                      const std::string text = std::string(full ? "" : "not full: ") + matText(camerasOf(s).front().R) +
                                               " | " + matText(camerasOf(s).back().R);
                      viewAsR(s, s.referrer);
                      return Answer{r, text};
                  },
                  [](Scene& s) { return matText(s.equal) + " | " + matText(cv::detail::CameraParams().R); }});
    std::vector<Row> rows = {element, removed, appended};
    for (Row& row : rows) {
        row.ends = viewEnds<double>(After::Refused);
        row.freed = freedOf<double>(kRotation.size());
        row.freed.push_back(sizeof(cv::detail::CameraParams));
    }
    return rows;
}

// ---- n. objects that keep an input viewing host storage -------------------------------------

// Four descriptors of 8 floats (descriptors(4, 1)) as a 4x8 view over a host-side vector.
const HArray& descriptorView(Scene& s) {
    const cv::Mat d = descriptors(4, 1);
    return viewOver<float>(s, std::vector<float>(d.begin<float>(), d.end<float>()), 4);
}
std::string matchesText(const std::vector<cv::DMatch>& v) {
    return listText(v, [](const cv::DMatch& m) {
        return num(m.queryIdx) + " " + num(m.trainIdx) + " " + num(m.imgIdx) + " " + num(m.distance);
    });
}

const std::string kAdd = "MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]";
const std::string kTrainerAdd = "MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]";
const std::string kGetTrain = "MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef";
const std::string kMatch = "MF/cv::DescriptorMatcher/match@[cv::_InputArray]ConstRef,[" + vectors::kVecDMatch +
                           "]Ref,[cv::_InputArray]ConstRef#[void]";

// The matcher `matcher` gives (by default the referrer) matching `query`,
// held to the matches of the OpenCV matcher `direct` makes.
using DirectMatcher = std::function<cv::Ptr<cv::DescriptorMatcher>(const Scene&)>;
Use matchUse(DirectMatcher direct, cv::Mat query = descriptors(2, 3),
             std::function<const HArray&(const Scene&)> matcher = [](const Scene& s) -> const HArray& { return s.referrer; }) {
    return {"match", kMatch, 0,
            [query, matcher](Scene& s) {
                Owned o;
                const HArray& q = o.keep("cv::Mat", hostimages::matrixOf(query));
                const HArray& matches = o.keepArray("cv::DMatch", hostarrays::newArray("cv::DMatch"));
                return effect(s, call(kMatch, {&matcher(s), &o.make("cv::_InputArray", kMatInput, {&q}), &matches}),
                              [&] { return matchesText(hostarrays::vectorOf<cv::DMatch>(matches)); });
            },
            [direct, query](Scene& s) {
                std::vector<cv::DMatch> matches;
                direct(s)->match(query, matches);
                return matchesText(matches);
            }};
}
// OpenCV's matcher of `make`, given the equal matrix as its descriptors.
DirectMatcher givenEqual(std::function<cv::Ptr<cv::DescriptorMatcher>()> make) {
    return [make](const Scene& s) {
        cv::Ptr<cv::DescriptorMatcher> m = make();
        m->add(s.equal);
        return m;
    };
}
cv::Ptr<cv::DescriptorMatcher> bruteForceL2() { return cv::makePtr<cv::BFMatcher>(cv::NORM_L2, false); }
// The referrer's train descriptors, their element 0 cloned.
Use trainUse() {
    return {"getTrainDescriptors, element 0 cloned", kGetTrain, 0,
            [](Scene& s) {
                const CallResult r = call(kGetTrain, {&s.referrer});
                if (!r.ok()) return Answer{r, reportText(r)};
                return Answer{r, s.lives ? cloneText(make("V/cv::Mat/getElem", {&r.outputs[0], lit(i64(0))})) : "served"};
            },
            [](Scene& s) { return matText(s.equal.clone()); }};
}

// A bag-of-words trainer's count and clustering (which draws from OpenCV's
// generator, seeded alike on both sides), held to OpenCV's trainer given the
// equal matrix.
std::vector<Use> trainerUses() {
    const std::string count = "MF/cv::BOWTrainer/descriptorsCount#[int]",
                      cluster = "MF/cv::BOWTrainer/cluster#[cv::Mat]";
    const auto trainer = [](const Scene& s) {
        cv::BOWKMeansTrainer t(2, cv::TermCriteria(cv::TermCriteria::COUNT, 5, 0), 1, cv::KMEANS_PP_CENTERS);
        t.add(s.equal);
        return t;
    };
    return {{"descriptorsCount", count, 0, [count](Scene& s) { return single(s, call(count, {&s.referrer}), numberOf); },
             [trainer](Scene& s) { return num(trainer(s).descriptorsCount()); }},
            {"cluster", cluster, 0,
             [cluster](Scene& s) {
                 cv::theRNG().state = 7;
                 return single(s, call(cluster, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf));
             },
             [trainer](Scene& s) {
                 cv::BOWKMeansTrainer t = trainer(s);
                 cv::theRNG().state = 7;
                 return matText(t.cluster());
             }}};
}
// A bag-of-words trainer of two clusters, as the referrer.
void trainerReferrer(Scene& s) {
    cv::setNumThreads(1);
    Owned o;
    s.referrerClass = "cv::BOWKMeansTrainer";
    s.referrer = make("A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]",
                      {lit(i64(2)),
                       &o.make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]",
                               {lit(i64(cv::TermCriteria::COUNT)), lit(i64(5)), lit(f64(0))}),
                       lit(i64(1)), lit(i64(cv::KMEANS_PP_CENTERS))});
}

// A matcher's add keeps the header it was given: the matcher, its train
// descriptors' element and a proxy over them read the view where it lies.
std::vector<Row> keptInputRows() {
    const std::string getTrain = kGetTrain;
    // The matcher, its add given a proxy over the view; kept by the scene
    // where it is not the referrer.
    const auto matcherAdded = [](Scene& s) {
        const HArray& view = descriptorView(s);
        HArray matcher = make("A/cv::BFMatcher@[int],[bool]", {lit(i64(cv::NORM_L2)), lit(i64(0))});
        Owned o;
        expectSilent(call("MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]",
                          {&matcher, &o.make("cv::_InputArray", kMatInput, {&view})}));
        return matcher;
    };
    const auto train = [getTrain](const HArray& matcher) { return make(getTrain, {&matcher}); };

    // Each use in a row of its own: a use that reads the train descriptors
    // while the vector lives meets the header there, which a match alone
    // never does.
    const std::string added = "A/cv::BFMatcher its add was given a view";
    Row matcher;
    matcher.name = added + ", matching";
    matcher.make = [matcherAdded](Scene& s) {
        s.referrerClass = "cv::BFMatcher";
        s.referrer = matcherAdded(s);
    };
    matcher.uses = {matchUse(givenEqual(bruteForceL2))};
    Row read = matcher;
    read.name = added + ", its train descriptors read";
    read.uses = {trainUse()};

    Row element;
    element.name = "V/cv::Mat/getElem of the train descriptors of " + added;
    element.make = [matcherAdded, train](Scene& s) {
        const HArray& m = s.o.keep("cv::BFMatcher", matcherAdded(s));
        const HArray lent = train(m);
        s.referrerClass = "cv::Mat";
        s.referrer = make("V/cv::Mat/getElem", {&lent, lit(i64(0))});
        s.borrowed = true;
    };
    element.uses = {cloned(), sumThrough(kMatInput)};

    Row proxy;
    proxy.name = kMatsInput + " over the train descriptors of " + added;
    proxy.make = [matcherAdded, train](Scene& s) {
        const HArray& m = s.o.keep("cv::BFMatcher", matcherAdded(s));
        const HArray lent = train(m);
        s.object = vectorIn(lent);
        s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
        s.referrerClass = "cv::_InputArray";
        s.referrer = make(kMatsInput, {&lent});
    };
    proxy.uses = {proxyGetMat(0), getMatSummed(0)};

    // A bag-of-words trainer's add keeps the header too.
    Row bow;
    bow.name = "A/cv::BOWKMeansTrainer its add was given a view";
    bow.make = [](Scene& s) {
        const HArray& view = descriptorView(s);
        trainerReferrer(s);
        expectSilent(call(kTrainerAdd, {&s.referrer, &view}));
    };
    bow.uses = trainerUses();

    // Training data made over samples keeps their header; the referrer is
    // the data's base pointer, its shared pointer kept by the scene.
    const std::string samples = "MF/cv::ml::TrainData/getSamples#[cv::Mat]";
    const cv::Mat responses = (cv::Mat_<float>(4, 1) << 0, 1, 0, 1);
    Row data;
    data.name = "MF/static/cv::ml::TrainData/create over samples that are a view";
    data.make = [responses](Scene& s) {
        const HArray& view = descriptorView(s);
        Owned o;
        const HArray& r = o.keep("cv::Mat", hostimages::matrixOf<float>(responses));
        const HArray& ptr =
            s.o.make("cv::Ptr<cv::ml::TrainData>",
                     "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
                     "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
                     "ConstRef#[cv::Ptr<cv::ml::TrainData>]",
                     {&o.make("cv::_InputArray", kMatInput, {&view}), lit(i64(cv::ml::ROW_SAMPLE)),
                      &o.make("cv::_InputArray", kMatInput, {&r})});
        s.referrerClass = "cv::ml::TrainData";
        s.referrer = make(
            "MF/static/BasePtr<cv::ml::TrainData>/getBasePtr@[cv::Ptr<cv::ml::TrainData>]#[cv::ml::"
            "TrainData]Ptr",
            {&ptr});
        s.borrowed = true;
    };
    data.uses = {{"getSamples, cloned", samples, 0,
                  [samples](Scene& s) { return single(s, call(samples, {&s.referrer}), thenReleased(cloneText)); },
                  [responses](Scene& s) {
                      return matText(
                          cv::ml::TrainData::create(s.equal, cv::ml::ROW_SAMPLE, responses)->getSamples().clone());
                  }}};

    // An extractor's vocabulary joins the matcher it was made with, which
    // the host holds too: that matcher keeps the header as well.
    Row shared;
    shared.name = "the A/cv::BFMatcher an extractor was made with, its vocabulary set to a view, matching";
    shared.make = [](Scene& s) {
        const HArray& view = descriptorView(s);
        s.referrerClass = "cv::BFMatcher";
        s.referrer = make("A/cv::BFMatcher@[int],[bool]", {lit(i64(cv::NORM_L2)), lit(i64(0))});
        const HArray& dm =
            s.o.make("cv::Ptr<cv::DescriptorMatcher>",
                     "A/cv::Ptr<cv::DescriptorMatcher>@[std::__1::shared_ptr<cv::DescriptorMatcher>]ConstRef", {&s.referrer});
        const HArray& extractor = s.o.make("cv::BOWImgDescriptorExtractor",
                                           "A/cv::BOWImgDescriptorExtractor@[cv::Ptr<cv::DescriptorMatcher>]ConstRef", {&dm});
        expectSilent(call("MF/cv::BOWImgDescriptorExtractor/setVocabulary@[cv::Mat]ConstRef#[void]", {&extractor, &view}));
    };
    shared.uses = matcher.uses;

    // A matcher that is an element of a host-side array keeps the view where
    // the element lies, and after appends move the array's elements.
    Row inArray;
    inArray.name = "V/cv::BFMatcher/getElem of an array whose element's add was given a view, after appends that move it";
    inArray.make = [](Scene& s) {
        const HArray& view = descriptorView(s);
        const HArray& matchers = s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {1}));
        {
            Owned o;
            const HArray first = make("V/cv::BFMatcher/getElem", {&matchers, lit(i64(0))});
            expectSilent(call("MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]",
                              {&first, &o.make("cv::_InputArray", kMatInput, {&view})}));
            const HArray& another = o.make("cv::BFMatcher", "A/cv::BFMatcher@[int],[bool]", {lit(i64(cv::NORM_L2)), lit(i64(0))});
            const void* storage = storageOf(vectorIn(matchers));
            for (int i = 0; i < 64 && storageOf(vectorIn(matchers)) == storage; ++i)
                expectSilent(call("V/cv::BFMatcher/append", {&matchers, &another}));
            EXPECT_NE(storageOf(vectorIn(matchers)), storage) << "the array did not move";
        }
        s.referrerClass = "cv::BFMatcher";
        s.referrer = make("V/cv::BFMatcher/getElem", {&matchers, lit(i64(0))});
        s.borrowed = true;
    };
    inArray.uses = matcher.uses;

    std::vector<Row> rows = {matcher, read, element, proxy, bow, data, shared, inArray};
    for (Row& row : rows) {
        row.ends = viewEnds<float>(After::Refused);
        row.freed = freedOf<float>(32);
        for (std::size_t size : {sizeof(cv::BFMatcher), sizeof(cv::BOWKMeansTrainer), 2 * sizeof(cv::Mat)})
            row.freed.push_back(size);
    }
    return rows;
}

// What no longer keeps the view once a call replaced or forgot it: a
// matcher cleared after its add, a machine whose class weights were set
// anew to an owned matrix. Every use is served after the vector went, as
// OpenCV answers.
std::vector<Row> keptThenGoneRows() {
    Row cleared;
    cleared.name = "A/cv::BFMatcher its add was given a view, then cleared";
    cleared.make = [](Scene& s) {
        const HArray& view = descriptorView(s);
        s.referrerClass = "cv::BFMatcher";
        s.referrer = make("A/cv::BFMatcher@[int],[bool]", {lit(i64(cv::NORM_L2)), lit(i64(0))});
        Owned o;
        expectSilent(call("MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]",
                          {&s.referrer, &o.make("cv::_InputArray", kMatInput, {&view})}));
        expectSilent(call("MF/cv::DescriptorMatcher/clear#[void]", {&s.referrer}));
    };
    const std::string empty = "MF/cv::DescriptorMatcher/empty#[bool]";
    cleared.uses = {{"empty", empty, 0, [empty](Scene& s) { return single(s, call(empty, {&s.referrer}), numberOf); },
                     [](Scene& s) {
                         cv::BFMatcher m(cv::NORM_L2, false);
                         m.add(s.equal);
                         m.clear();
                         return num(m.empty());
                     }}};

    const cv::Mat weights = (cv::Mat_<double>(1, 2) << 0.25, 4);
    Row reset;
    reset.name = "MF/cv::ml::SVM/setClassWeights given a view, then an owned matrix";
    reset.make = [weights](Scene& s) {
        const HArray& view = viewOver<double>(s, {1, 2}, 1);
        const HArray& svm = s.o.make("cv::Ptr<cv::ml::SVM>", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]");
        s.referrerClass = "cv::ml::SVM";
        s.referrer = make("MF/static/BasePtr<cv::ml::SVM>/getBasePtr@[cv::Ptr<cv::ml::SVM>]#[cv::ml::SVM]Ptr", {&svm});
        s.borrowed = true;
        const std::string set = "MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]";
        expectSilent(call(set, {&s.referrer, &view}));
        Owned o;
        expectSilent(call(set, {&s.referrer, &o.keep("cv::Mat", hostimages::matrixOf<double>(weights))}));
    };
    const std::string get = "MF/cv::ml::SVM/getClassWeights#[cv::Mat]";
    reset.uses = {{"getClassWeights", get, 0,
                   [get](Scene& s) { return single(s, call(get, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
                   [weights](Scene&) { return matText(weights); }}};

    std::vector<Row> rows = {cleared, reset};
    for (Row& row : rows) {
        row.ends = viewEnds<double>(After::AsNow);
        row.freed = freedOf<double>(32);
    }
    rows[0].ends = viewEnds<float>(After::AsNow);
    return rows;
}

// ---- o. what a header over gone storage is still served --------------------------------------

// After the vector went, T's release and its create of another size give it
// data of its own, and a filter's statePost set to an owned matrix replaces
// the view it held: each is served, and the uses after it answer as OpenCV.
std::vector<Row> servedAfterTheEndRows() {
    struct Then {
        std::string name;
        std::function<void(Scene&)> act;
    };
    // Each end of the vector, then `then`.
    const auto endsThen = [](const Then& then) {
        std::vector<End> ends;
        for (const End& e : vectorEnds(After::AsNow))
            ends.push_back({e.name + ", then " + then.name,
                            [e, then](Scene& s) {
                                e.act(s);
                                if (!::testing::Test::HasFatalFailure()) then.act(s);
                            },
                            After::AsNow});
        return ends;
    };
    const auto typedReferrer = [](Scene& s) {
        vectorOfValues(s);
        s.referrerClass = "cv::Mat_<double>";
        s.referrer = typedOver(s);
    };

    Row released;
    released.name = "T over the vector";
    released.make = typedReferrer;
    released.ends = endsThen({"MF/cv::Mat/release of T", [](Scene& s) {
                                  expectSilent(call("MF/cv::Mat/release#[void]", {&s.referrer}));
                                  s.equal.release();
                              }});
    released.uses = {cloned(), sumThrough(kMatInput), copySummed(), setToValue(4)};

    Row created;
    created.name = "T over the vector";
    created.make = typedReferrer;
    created.ends = endsThen({"MF/cv::Mat/create of 3x3 on T, then setTo", [](Scene& s) {
                                 expectSilent(call("MF/cv::Mat/create@[int],[int],[int]#[void]",
                                                   {&s.referrer, lit(i64(3)), lit(i64(3)), lit(i64(CV_64F))}));
                                 Owned o;
                                 const HArray& v = o.make("cv::_InputArray", kNumberInput, {lit(f64(1.5))});
                                 const CallResult r = call(kSetTo, {&s.referrer, &v});
                                 EXPECT_TRUE(r.ok()) << reportText(r);
                                 s.equal = cv::Mat(3, 3, CV_64F, cv::Scalar(1.5));
                             }});
    created.uses = matrixUses(1);

    Row filter;
    filter.name = "A/cv::KalmanFilter whose statePost DM/?set/cv::KalmanFilter/statePost set to T";
    filter.make = [](Scene& s) {
        const HArray& t = typedOverVector(s);
        kalmanReferrer(s);
        expectSilent(call(kSetStatePost, {&s.referrer, &t}));
    };
    filter.ends = endsThen({"DM/?set/cv::KalmanFilter/statePost to an owned matrix", [](Scene& s) {
                                const cv::Mat state = (cv::Mat_<double>(6, 1) << 7, -1, 0.5, 2, 0, 3);
                                const HArray& owned = s.o.keep("cv::Mat", hostimages::matrixOf<double>(state));
                                expectSilent(call(kSetStatePost, {&s.referrer, &owned}));
                                s.equal = state;
                            }});
    filter.uses = kalmanUses();

    std::vector<Row> rows = {released, created, filter};
    for (Row& row : rows) row.freed = kFreed;
    return rows;
}

// ---- p. an iterator over T ------------------------------------------------------------------

// The iterator refers to T, whose owner it keeps; T's elements are the
// vector's, which nothing keeps.
std::vector<Row> iteratorRows() {
    const std::string seek = "MF/cv::MatConstIterator/seek@[long],[bool]#[void]",
                      lpos = "MF/cv::MatConstIterator/lpos#[long]",
                      pos = "MF/cv::MatConstIterator/pos#[cv::Point_<int>]";
    const auto seeked = [](const Scene& s) {
        cv::MatConstIterator i(&s.equal);
        i.seek(3, false);
        return i;
    };
    Row row;
    row.name = "A/cv::MatConstIterator@[cv::Mat]ConstPtr over T";
    row.make = [](Scene& s) {
        const HArray& t = typedOverVector(s);
        s.referrerClass = "cv::MatConstIterator";
        s.referrer = make("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {&t});
    };
    row.ends = vectorEnds(After::Refused);
    // The seek first: the later uses find the iterator where it left it.
    row.uses = {{"seek", seek, 0,
                 [seek, lpos](Scene& s) {
                     return effect(s, call(seek, {&s.referrer, lit(i64(3)), lit(i64(0))}),
                                   [&] { return numberOf(make(lpos, {&s.referrer})); });
                 },
                 [seeked](Scene& s) { return num(seeked(s).lpos()); }},
                {"lpos", lpos, 0, [lpos](Scene& s) { return single(s, call(lpos, {&s.referrer}), numberOf); },
                 [seeked](Scene& s) { return num(seeked(s).lpos()); }},
                {"pos", pos, 0,
                 [pos](Scene& s) {
                     return single(s, call(pos, {&s.referrer}), readAndRelease<cv::Point>("cv::Point_<int>", pointOf));
                 },
                 [seeked](Scene& s) { return pointOf(seeked(s).pos()); }}};
    row.freed = kFreed;
    return {row};
}

// ---- q. objects copied by a host-side array's own operations ----------------------------

// The ways a host-side array's own operations copy an object of `cls` from
// `source`: the referrer is the copy, as the element it lies in or as the
// owning copy removeLast hands out.
struct ArrayCopy {
    std::string name;
    std::function<void(Scene&, const std::string& cls, const HArray& source)> copy;
};
const std::vector<ArrayCopy>& arrayCopies() {
    static const std::vector<ArrayCopy> all = {
        {"setElem into an array of one, getElem",
         [](Scene& s, const std::string& cls, const HArray& source) {
             const HArray& a = s.o.keepArray(cls, hostarrays::newArray(cls, {1}));
             expectSilent(call("V/" + cls + "/setElem", {&a, lit(i64(0)), &source}));
             s.referrer = make("V/" + cls + "/getElem", {&a, lit(i64(0))});
             s.borrowed = true;
         }},
        {"append to an empty array, getElem",
         [](Scene& s, const std::string& cls, const HArray& source) {
             const HArray& a = s.o.keepArray(cls, hostarrays::newArray(cls));
             expectSilent(call("V/" + cls + "/append", {&a, &source}));
             s.referrer = make("V/" + cls + "/getElem", {&a, lit(i64(0))});
             s.borrowed = true;
         }},
        {"removeLast's owning copy of the element setElem set",
         [](Scene& s, const std::string& cls, const HArray& source) {
             const HArray& a = s.o.keepArray(cls, hostarrays::newArray(cls, {1}));
             expectSilent(call("V/" + cls + "/setElem", {&a, lit(i64(0)), &source}));
             s.referrer = make("V/" + cls + "/removeLast", {&a});
         }},
    };
    return all;
}

// A matcher M whose add was given a 4x8 view is copied by each of its
// array's operations, then released: the copy keeps what M kept, so its
// match and its train descriptors read the view where it lies.
std::vector<Row> copiedMatcherRows() {
    struct Kind {
        std::string cls;
        std::function<HArray()> make;
        std::function<cv::Ptr<cv::DescriptorMatcher>()> direct;
    };
    const std::vector<Kind> kinds = {
        {"cv::BFMatcher", [] { return make("A/cv::BFMatcher@[int],[bool]", {lit(i64(cv::NORM_L2)), lit(i64(0))}); },
         bruteForceL2},
        {"cv::FlannBasedMatcher",
         [] {
             return make("A/cv::FlannBasedMatcher@[cv::Ptr<cv::flann::IndexParams>]ConstRef,[cv::Ptr<cv::flann::"
                         "SearchParams>]ConstRef",
                         {});
         },
         [] { return cv::Ptr<cv::DescriptorMatcher>(cv::makePtr<cv::FlannBasedMatcher>()); }},
    };
    std::vector<Row> rows;
    for (const Kind& k : kinds)
        for (const ArrayCopy& c : arrayCopies())
            // Each use in a row of its own, as for the matcher itself.
            for (const Use& use : {matchUse(givenEqual(k.direct)), trainUse()}) {
                Row row;
                row.name = "V/" + k.cls + "/" + c.name + " of A/" + k.cls + " its add was given a view, released; " +
                           use.name;
                row.make = [k, c](Scene& s) {
                    const HArray& view = descriptorView(s);
                    const HArray& m = s.o.keep(k.cls, k.make());
                    {
                        Owned o;
                        expectSilent(call(kAdd, {&m, &o.make("cv::_InputArray", kMatInput, {&view})}));
                    }
                    s.referrerClass = k.cls;
                    c.copy(s, k.cls, m);
                    s.o.releaseNow(m);
                };
                row.uses = {use};
                row.ends = viewEnds<float>(After::Refused);
                row.freed = freedOf<float>(32);
                for (std::size_t size : {sizeof(cv::BFMatcher), sizeof(cv::FlannBasedMatcher), 2 * sizeof(cv::Mat)})
                    row.freed.push_back(size);
                rows.push_back(std::move(row));
            }
    return rows;
}

// Two overlapping views of a textured scene (the stitching suite's),
// stacked into one 320x200 RGB image, each byte raised by `lighter`.
cv::Mat stackedViews(int lighter) {
    const std::vector<cv::Mat> v = stitchtest::views();
    cv::Mat stacked;
    cv::vconcat(v[0], v[1], stacked);
    return stacked + cv::Scalar::all(lighter);
}
std::vector<cv::Mat> halvesOf(const cv::Mat& stacked) {
    return {stacked.rowRange(0, stacked.rows / 2), stacked.rowRange(stacked.rows / 2, stacked.rows)};
}
// A digest of a large matrix: its header and a hash of its elements' bytes.
std::string digestText(const cv::Mat& m) {
    const cv::Mat c = m.isContinuous() ? m : m.clone();
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < c.total() * c.elemSize(); ++i) h = (h ^ c.data[i]) * 1099511628211ull;
    return matText(m, false) + reasons::text(" fnv %016llx", static_cast<unsigned long long>(h));
}

const std::string kTypedBytes =
    "A/cv::Mat_<unsigned char>@[std::__1::vector<unsigned char, std::__1::allocator<unsigned char>>]ConstRef,[bool]";
const std::string kStitcherCreate = "MF/static/cv::Stitcher/create@[cv::Stitcher::Mode]#[cv::Ptr<cv::Stitcher>]";
const std::string kStitcherBase = "MF/static/BasePtr<cv::Stitcher>/getBasePtr@[cv::Ptr<cv::Stitcher>]#[cv::Stitcher]Ptr";
const std::string kEstimate =
    "MF/cv::Stitcher/estimateTransform@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Stitcher::Status]";
const std::string kCompose = "MF/cv::Stitcher/composePanorama@[cv::_OutputArray]ConstRef#[cv::Stitcher::Status]";
const std::string kComposeImages =
    "MF/cv::Stitcher/composePanorama@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Stitcher::Status]";

// stackedViews(lighter) in a fresh host-side vector of bytes, kept by the
// scene: its container, and an input proxy over an array of its two halves,
// 160x200 RGB views over the vector.
struct Images {
    const HArray* vector;
    const HArray* proxy;
};
Images imagesOver(Scene& s, int lighter) {
    const cv::Mat stacked = stackedViews(lighter);
    const std::vector<unsigned char> bytes(stacked.datastart, stacked.dataend);
    const HArray& v = s.o.keepArray(
        "unsigned char", make("V/unsigned char/createByData", {lit(HArray::numeric<unsigned char>(bytes, {1, bytes.size()}))}));
    const HArray& typed = s.o.keep("cv::Mat_<unsigned char>", make(kTypedBytes, {&v, lit(i64(0))}));
    const HArray& whole =
        s.o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&typed, lit(i64(3)), lit(i64(stacked.rows))}));
    const HArray& mats = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {2}));
    for (int i : {0, 1}) {
        const HArray half = make("MF/cv::Mat/rowRange@[int],[int]#[cv::Mat]",
                                 {&whole, lit(i64(i * stacked.rows / 2)), lit(i64((i + 1) * stacked.rows / 2))});
        expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(i)), &half}));
        libtest::release("cv::Mat", half);
    }
    return {&v, &s.o.make("cv::_InputArray", kMatsInput, {&mats})};
}
// A stitcher made by its factory: the pointer, which the scene keeps, and
// the stitcher's handle from the adaptor.
struct MadeStitcher {
    const HArray* ptr;
    HArray stitcher;
};
MadeStitcher stitcherMade(Scene& s) {
    const HArray& ptr = s.o.make("cv::Ptr<cv::Stitcher>", kStitcherCreate, {lit(i64(cv::Stitcher::PANORAMA))});
    return {&ptr, make(kStitcherBase, {&ptr})};
}
void estimated(const HArray& stitcher, const Images& images) {
    cv::theRNG().state = 5;
    const CallResult r = call(kEstimate, {&stitcher, images.proxy});
    ASSERT_TRUE(r.ok()) << reportText(r);
    ASSERT_EQ(numberOf(r.outputs[0]), num(static_cast<int>(cv::Stitcher::OK)));
}
// The status `key` answered and the panorama it composed into `pano`.
std::string composedText(const CallResult& r, const HArray& pano) {
    return !r.ok() ? reportText(r) : numberOf(r.outputs[0]) + " " + digestText(objectOf<cv::Mat>(pano));
}
std::string okAnd(const cv::Mat& pano) { return num(static_cast<int>(cv::Stitcher::OK)) + " " + digestText(pano); }
// OpenCV's compose releases the seam images it composes from, so that a
// stitcher composes its output alone once after each estimate: each use
// composes a copy of the referrer (A/cv::Stitcher@[cv::Stitcher]ConstRef),
// held to what `direct` composes.
Use composeCopyUse(std::function<cv::Mat()> direct) {
    const std::string copyKey = "A/cv::Stitcher@[cv::Stitcher]ConstRef";
    return {"composePanorama of the output alone by a copy of it", copyKey, 0,
            [copyKey](Scene& s) {
                const CallResult c = call(copyKey, {&s.referrer});
                if (!c.ok()) return Answer{c, reportText(c)};
                Owned o;
                const HArray& copy = o.keep("cv::Stitcher", c.outputs[0]);
                const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
                const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
                const CallResult r = call(kCompose, {&copy, &out});
                return Answer{c, s.lives ? composedText(r, pano) : served(r) ? "served" : reportText(r)};
            },
            [direct](Scene&) { return okAnd(direct()); }};
}
// The referrer's composePanorama given the images of the scene's second
// target, an input proxy, held to what `direct` composes.
Use composeImagesUse(std::function<cv::Mat()> direct) {
    return {"composePanorama of images given anew", kComposeImages, 0,
            [](Scene& s) {
                Owned o;
                const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
                const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
                const CallResult r = call(kComposeImages, {&s.referrer, s.second, &out});
                return Answer{r, s.lives ? composedText(r, pano) : served(r) ? "served" : reportText(r)};
            },
            [direct](Scene&) { return okAnd(direct()); }};
}
// The referrer's work scale and result mask, held to OpenCV's stitcher `direct`.
std::vector<Use> stitcherQueries(std::function<cv::Ptr<cv::Stitcher>()> direct) {
    const std::string scale = "MF/cv::Stitcher/workScale#[double]", mask = "MF/cv::Stitcher/resultMask#[cv::UMat]";
    return {{"workScale", scale, 0, [scale](Scene& s) { return single(s, call(scale, {&s.referrer}), numberOf); },
             [direct](Scene&) { return num(direct()->workScale()); }},
            {"resultMask", mask, 0,
             [mask](Scene& s) {
                 return single(s, call(mask, {&s.referrer}), [](const HArray& m) {
                     std::string text = digestText(objectOf<cv::UMat>(m).getMat(cv::ACCESS_READ));
                     libtest::release("cv::UMat", m);
                     return text;
                 });
             },
             [direct](Scene&) { return digestText(direct()->resultMask().getMat(cv::ACCESS_READ)); }}};
}
// OpenCV's stitcher, its transform estimated over stackedViews(0), then
// given stackedViews(lighter) to compose `given` times; where `alone`, a
// compose of its output alone follows.
cv::Ptr<cv::Stitcher> directStitcher(int given, int lighter, bool alone, cv::Mat* pano = nullptr) {
    cv::Ptr<cv::Stitcher> d = cv::Stitcher::create(cv::Stitcher::PANORAMA);
    cv::theRNG().state = 5;
    CV_Assert(d->estimateTransform(halvesOf(stackedViews(0))) == cv::Stitcher::OK);
    cv::Mat p;
    for (int i = 0; i < given; ++i) CV_Assert(d->composePanorama(halvesOf(stackedViews(lighter)), p) == cv::Stitcher::OK);
    if (alone) CV_Assert(d->composePanorama(p) == cv::Stitcher::OK);
    if (pano) *pano = p;
    return d;
}
cv::Mat directPanorama(int given, int lighter, bool alone) {
    cv::Mat pano;
    (void)directStitcher(given, lighter, alone, &pano);
    return pano;
}
std::vector<std::size_t> freedOfImages() {
    const std::size_t bytes = stackedViews(0).total() * 3;
    return {bytes, bytes + 1, 2 * bytes, sizeof(std::vector<unsigned char>), sizeof(cv::Mat), sizeof(cv::UMat),
            sizeof(cv::UMatData), sizeof(cv::Stitcher)};
}

// A stitcher whose transform was estimated over images viewing a host-side
// vector is copied by each of its array's operations, and its factory's
// pointer released: the copy keeps the images, so its compose reads them.
std::vector<Row> copiedStitcherRows() {
    std::vector<Row> rows;
    for (const ArrayCopy& c : arrayCopies()) {
        Row row;
        row.name = "V/cv::Stitcher/" + c.name + " of a stitcher whose estimateTransform was given views, released";
        row.make = [c](Scene& s) {
            const Images images = imagesOver(s, 0);
            s.target = images.vector;
            const MadeStitcher m = stitcherMade(s);
            estimated(m.stitcher, images);
            if (::testing::Test::HasFatalFailure()) return;
            s.referrerClass = "cv::Stitcher";
            c.copy(s, "cv::Stitcher", m.stitcher);
            s.o.releaseNow(*m.ptr);
        };
        row.uses = {composeCopyUse([] { return directPanorama(0, 0, true); })};
        row.ends = viewEnds<unsigned char>(After::Refused);
        row.freed = freedOfImages();
        rows.push_back(std::move(row));
    }
    return rows;
}

// A stitcher, the referrer (borrowed from its factory's pointer), whose
// transform was estimated over views of V1 = stackedViews(0); where
// `anew`, then composed with views of V2 = stackedViews(40), the scene's
// second target; where `alone`, then composed given no images. The
// scene's target is the vector `target` names (1 or 2).
void composedAnew(Scene& s, bool anew, bool alone, int target) {
    const Images v1 = imagesOver(s, 0), v2 = imagesOver(s, 40);
    const MadeStitcher m = stitcherMade(s);
    estimated(m.stitcher, v1);
    if (::testing::Test::HasFatalFailure()) return;
    Owned o;
    const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
    const std::string ok = num(static_cast<int>(cv::Stitcher::OK));
    if (anew) EXPECT_EQ(numberOf(make(kComposeImages, {&m.stitcher, v2.proxy, &out})), ok);
    if (alone) EXPECT_EQ(numberOf(make(kCompose, {&m.stitcher, &out})), ok);
    s.target = target == 1 ? v1.vector : v2.vector;
    s.second = v2.proxy;
    s.referrerClass = "cv::Stitcher";
    s.referrer = m.stitcher;
    s.borrowed = true;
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

// A camera whose R is a view is copied by each of its array's operations,
// and released: the camera's copy clones its R, so the copy depends on
// nothing and is served as OpenCV answers once the vector went.
std::vector<Row> copiedCameraRows() {
    std::vector<Row> rows;
    for (const ArrayCopy& c : arrayCopies()) {
        Row row;
        row.name = "V/" + kCamera + "/" + c.name + " of a camera whose R is a view, released";
        row.make = [c](Scene& s) {
            const HArray& view = viewOver<double>(s, kRotation, 3);
            const HArray& camera = s.o.make(kCamera, "A/" + kCamera);
            expectSilent(call(kSetR, {&camera, &view}));
            s.referrerClass = kCamera;
            c.copy(s, kCamera, camera);
            s.o.releaseNow(camera);
        };
        row.uses = cameraUses();
        row.ends = viewEnds<double>(After::AsNow);
        row.freed = freedOf<double>(kRotation.size());
        row.freed.push_back(sizeof(cv::detail::CameraParams));
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- r. headers a call leaves in a vector of matrices it writes -------------------------

// T over 1,600 host bytes, reshaped to 40x40, and R, its 20x20 region at
// (10,10), given as an input proxy to a call that leaves headers over R's
// bytes in the scene's second target, a host-side array of matrices; then
// R, the reshape and T are released. The referrer is an input proxy over
// the array; the array is given to F/cv::denoise_TVL1 as a parameter.
std::vector<Row> writtenHeaderRows() {
    struct Writer {
        std::string name;
        std::function<void(const HArray& r, const HArray& mats)> write;
        std::function<std::vector<cv::Mat>(const cv::Mat& r)> written;  // what OpenCV leaves there
    };
    const auto out = [](const HArray& mats) { return make("A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref", {&mats}); };
    const auto alone = [](const cv::Mat& r) { return std::vector<cv::Mat>{r}; };
    const std::vector<Writer> writers = {
        // Level 0 of a pyramid reused from the input, which has room for the
        // window around it (OpenCV sets that level to the input itself).
        {"F/cv::buildOpticalFlowPyramid, winSize 5x5, maxLevel 0, tryReuseInputImage",
         [out](const HArray& in, const HArray& mats) {
             Owned o;
             const HArray& pyramid = o.keep("cv::_OutputArray", out(mats));
             const HArray& win = o.make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {lit(i64(5)), lit(i64(5))});
             const CallResult r = call("F/cv::buildOpticalFlowPyramid@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,"
                                       "[cv::Size_<int>],[int],[bool],[int],[int],[bool]#[int]",
                                       {&in, &pyramid, &win, lit(i64(0)), lit(i64(0)), lit(i64(cv::BORDER_REFLECT_101)),
                                        lit(i64(cv::BORDER_CONSTANT)), lit(i64(1))});
             EXPECT_TRUE(r.ok()) << reportText(r);
         },
         alone},
        // OpenCV sets level 0 to the source.
        {"F/cv::buildPyramid, maxlevel 0",
         [out](const HArray& in, const HArray& mats) {
             Owned o;
             const HArray& pyramid = o.keep("cv::_OutputArray", out(mats));
             expectSilent(call("F/cv::buildPyramid@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
                               {&in, &pyramid, lit(i64(0))}));
         },
         alone},
        // A proxy over a matrix hands out headers of its rows.
        {"MF/cv::_InputArray/getMatVector into the array as a vector parameter",
         [](const HArray& in, const HArray& mats) {
             expectSilent(call("MF/cv::_InputArray/getMatVector@[" + vectors::kVecMat + "]Ref#[void]", {&in, &mats}));
         },
         [](const cv::Mat& r) {
             std::vector<cv::Mat> rows;
             for (int i = 0; i < r.rows; ++i) rows.push_back(r.row(i));
             return rows;
         }},
    };
    std::vector<unsigned char> bytes(1600);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>((k * 37 + k / 40 * 11) % 251);
    std::vector<Row> rows;
    for (const Writer& w : writers) {
        Row row;
        row.name = w.name + ", of R, a region of T over host bytes; R, the reshape and T released";
        row.make = [w, bytes](Scene& s) {
            s.target = &s.o.keepArray(
                "unsigned char", make("V/unsigned char/createByData", {lit(HArray::numeric<unsigned char>(bytes, {1, bytes.size()}))}));
            s.equal = cv::Mat(40, 40, CV_8U, const_cast<unsigned char*>(bytes.data()))(cv::Rect(10, 10, 20, 20)).clone();
            s.second = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat"));
            {
                Owned o;
                const HArray& t = o.keep("cv::Mat_<unsigned char>", make(kTypedBytes, {s.target, lit(i64(0))}));
                const HArray& square = o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&t, lit(i64(1)), lit(i64(40))}));
                const HArray& rect = o.make("cv::Rect_<int>", "A/cv::Rect_<int>@[int],[int],[int],[int]",
                                            {lit(i64(10)), lit(i64(10)), lit(i64(20)), lit(i64(20))});
                const HArray& r = o.make("cv::Mat", "A/cv::Mat@[cv::Mat]ConstRef,[cv::Rect_<int>]ConstRef", {&square, &rect});
                w.write(o.make("cv::_InputArray", kMatInput, {&r}), *s.second);
            }
            // OpenCV left a header over R's bytes in element 0.
            const auto& written = hostarrays::vectorOf<cv::Mat>(*s.second);
            ASSERT_FALSE(written.empty());
            EXPECT_EQ(static_cast<const void*>(written[0].data),
                      static_cast<const unsigned char*>(storageOf(vectorIn(*s.target))) + 10 * 40 + 10);
            s.object = vectorIn(*s.second);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {s.second});
        };
        const auto written = w.written;
        row.uses = {{"getMat of element 0, cloned", kGetMat, 0,
                     [](Scene& s) { return single(s, call(kGetMat, {&s.referrer, lit(i64(0))}), thenReleased(cloneText)); },
                     [written](Scene& s) { return matText(written(s.equal)[0].clone()); }},
                    denoiseOf([written](const Scene& s) { return written(s.equal); })};
        row.ends = viewEnds<unsigned char>(After::Refused);
        row.freed = freedOf<unsigned char>(bytes.size());
        row.freed.push_back(20 * sizeof(cv::Mat));
        rows.push_back(std::move(row));
    }
    return rows;
}

// An iterative pose solver given an extrinsic guess refines the guess in
// place and hands its header out as the first solution (OpenCV's
// solvePnPGeneric): the rotation guess is a 3x1 view of host doubles, T
// over them; once T and the proxies are released, the solutions' array
// holds a header over the host's doubles. The referrer is an input proxy
// over that array.
std::vector<Row> refinedGuessRows() {
    const cv::Mat objects = (cv::Mat_<double>(6, 3) << 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5, 0.5, 0, 1, 0, 0.5, 1.5);
    const cv::Mat camera = (cv::Mat_<double>(3, 3) << 500, 0, 160, 0, 500, 120, 0, 0, 1);
    const cv::Mat rotation = (cv::Mat_<double>(3, 1) << 0.1, -0.2, 0.05), translation = (cv::Mat_<double>(3, 1) << 0.2, -0.1, 5);
    cv::Mat images;
    cv::projectPoints(objects.reshape(3, 6), rotation, translation, camera, cv::noArray(), images);
    images = images.reshape(1, 6).clone();
    const std::vector<double> guess = {0.12, -0.18, 0.06};
    const cv::Mat translationGuess = (cv::Mat_<double>(3, 1) << 0.25, -0.05, 4.8);
    const std::string solve =
        "F/cv::solvePnPGeneric@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
        "ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool],[cv::SolvePnPMethod],[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[int]";
    // OpenCV's first rotation solution from the same guess.
    const auto direct = [=](const Scene&) {
        cv::Mat r = cv::Mat(std::vector<double>(guess), true), t = translationGuess.clone();
        std::vector<cv::Mat> rotations, translations;
        cv::solvePnPGeneric(objects, images, camera, cv::noArray(), rotations, translations, true, cv::SOLVEPNP_ITERATIVE, r, t);
        return rotations.at(0).clone();
    };
    Row row;
    row.name = "F/cv::solvePnPGeneric, iterative, given a rotation guess that is a view of host doubles; T released";
    row.make = [=](Scene& s) {
        s.target = &s.o.keepArray("double", make("V/double/createByData", {lit(HArray::numeric<double>(guess, {1, guess.size()}))}));
        s.second = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat"));
        {
            Owned o;
            const auto in = [&o](const cv::Mat& m) -> const HArray& {
                return o.make("cv::_InputArray", kMatInput, {&o.keep("cv::Mat", hostimages::matrixOf<double>(m))});
            };
            const HArray& t = o.keep("cv::Mat_<double>", make(kTyped, {s.target, lit(i64(0))}));
            const HArray& translations = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat"));
            const std::string out = "A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref";
            const HArray useGuess = i64(1), iterative = i64(cv::SOLVEPNP_ITERATIVE);
            const CallResult r = call(solve, {&in(objects), &in(images), &in(camera), &o.make("cv::_InputArray", "A/cv::_InputArray"),
                                              &o.make("cv::_OutputArray", out, {s.second}),
                                              &o.make("cv::_OutputArray", out, {&translations}), &useGuess, &iterative,
                                              &o.make("cv::_InputArray", kMatInput, {&t}), &in(translationGuess)});
            ASSERT_TRUE(r.ok()) << reportText(r);
        }
        // OpenCV left the guess's header, over the host's doubles, as the first solution.
        const auto& solutions = hostarrays::vectorOf<cv::Mat>(*s.second);
        ASSERT_EQ(solutions.size(), 1u);
        EXPECT_EQ(static_cast<const void*>(solutions[0].data), storageOf(vectorIn(*s.target)));
        s.object = vectorIn(*s.second);
        s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
        s.referrerClass = "cv::_InputArray";
        s.referrer = make(kMatsInput, {s.second});
    };
    row.uses = {{"getMat of the first solution, cloned", kGetMat, 0,
                 [](Scene& s) { return single(s, call(kGetMat, {&s.referrer, lit(i64(0))}), thenReleased(cloneText)); },
                 [direct](Scene& s) { return matText(direct(s)); }},
                totalOf(0)};
    row.ends = viewEnds<double>(After::Refused);
    row.freed = freedOf<double>(guess.size());
    return {row};
}

// ---- s. an object reached through another object's shared pointer -----------------------

const std::string kCompute2 = "MF/cv::BOWImgDescriptorExtractor/compute2@[cv::Mat]ConstRef,[" + vectors::kVecKeyPoint +
                              "]Ref,[cv::Mat]Ref#[void]";
const std::string kSetVocabulary = "MF/cv::BOWImgDescriptorExtractor/setVocabulary@[cv::Mat]ConstRef#[void]";

// An image with corners for ORB, its keypoints, an 8-bit vocabulary of two
// words and a query of two 32-byte descriptors.
cv::Mat textured() {
    cv::Mat m(100, 100, CV_8U);
    cv::RNG rng(11);
    rng.fill(m, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(m, m, cv::Size(5, 5), 1.5);
    return m;
}
std::vector<cv::KeyPoint> texturedKeypoints() {
    return {cv::KeyPoint(50, 50, 31), cv::KeyPoint(42, 57, 31), cv::KeyPoint(58, 44, 31)};
}
cv::Mat bytesOf(int rows, int seed) {
    cv::Mat m(rows, 32, CV_8U);
    for (int k = 0; k < rows * 32; ++k) m.at<unsigned char>(k / 32, k % 32) = static_cast<unsigned char>((seed * 53 + k * 29) % 256);
    return m;
}

// compute2 of the referrer, an extractor, on textured(): the histogram,
// held to OpenCV's extractor that `direct` makes.
Use compute2Use(std::function<cv::Ptr<cv::BOWImgDescriptorExtractor>(const Scene&)> direct) {
    return {"compute2", kCompute2, 0,
            [](Scene& s) {
                Owned o;
                const HArray& image = o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(textured()));
                const HArray& keypoints = o.keepArray("cv::KeyPoint", hostarrays::newArray("cv::KeyPoint", {3}));
                hostarrays::vectorOf<cv::KeyPoint>(keypoints) = texturedKeypoints();
                const HArray& histogram = o.make("cv::Mat", "A/cv::Mat");
                return effect(s, call(kCompute2, {&s.referrer, &image, &keypoints, &histogram}),
                              [&] { return matText(objectOf<cv::Mat>(histogram)); });
            },
            [direct](Scene& s) {
                std::vector<cv::KeyPoint> keypoints = texturedKeypoints();
                cv::Mat histogram;
                direct(s)->compute2(textured(), keypoints, histogram);
                return matText(histogram);
            }};
}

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

// ---- t. sound uses once the storage went ----------------------------------------------------

// A sanitizer's quarantine holds freed blocks back, so new storage may not
// land where old storage lay. Its allocator is the process's where its
// runtime is linked in (the sanitizer build links this file's plain object).
bool quarantined() { return dlsym(RTLD_DEFAULT, "__asan_init") != nullptr; }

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

// A filter's statePost, and element 0 of a host-side array of matrices,
// given a view of a vector that went and then the view of new storage at
// its elements' old address: every use reads the new storage, and is
// served as OpenCV answers.
std::vector<Row> newStorageRows() {
    Row filter;
    filter.name = "A/cv::KalmanFilter whose statePost was set to T over a vector of 6 doubles";
    filter.make = [](Scene& s) {
        const HArray& t = typedOverVector(s);
        kalmanReferrer(s);
        expectSilent(call(kSetStatePost, {&s.referrer, &t}));
    };
    filter.ends = landingEnds<double>({-3, 8, 0.5, 1, 2, -7}, 6, [](Scene& s, const HArray& typed) {
        expectSilent(call(kSetStatePost, {&s.referrer, &typed}));
    });
    filter.uses = kalmanUses();
    filter.freed = kFreed;

    const auto bytes = [](int seed) {
        std::vector<unsigned char> b(100);
        for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<unsigned char>((k * 13 + seed * 71) % 256);
        return b;
    };
    const std::string reshape = "MF/cv::Mat/reshape@[int],[int]#[cv::Mat]";
    Row element;
    element.name = kMatsInput + " over an array whose element 0 V/cv::Mat/setElem set to a 10x10 view of host bytes";
    element.make = [bytes](Scene& s) {
        const HArray& view = viewOver<unsigned char>(s, bytes(1), 10);
        s.second = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
        expectSilent(call("V/cv::Mat/setElem", {s.second, lit(i64(0)), &view}));
        s.object = vectorIn(*s.second);
        s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
        s.referrerClass = "cv::_InputArray";
        s.referrer = make(kMatsInput, {s.second});
    };
    element.ends = landingEnds<unsigned char>(bytes(2), 10, [reshape](Scene& s, const HArray& typed) {
        const HArray& view = s.o.keep("cv::Mat", make(reshape, {&typed, lit(i64(1)), lit(i64(10))}));
        expectSilent(call("V/cv::Mat/setElem", {s.second, lit(i64(0)), &view}));
    });
    element.uses = {getMatCloned(0), denoiseOf()};
    element.freed = freedOf<unsigned char>(100);

    return {filter, element};
}

// What an object's state no longer shares, or never shared, once a call
// replaced it, threw, or copied it: every use is served after the vector
// went, as OpenCV answers.
std::vector<Row> notSharedRows() {
    // An extractor's vocabulary set to a view, then to an owned matrix:
    // OpenCV's setVocabulary clears the matcher first, so the matcher the
    // extractor was made with, which the host holds, matches the owned words
    // alone.
    const cv::Mat words = descriptors(3, 5);
    Row vocabulary;
    vocabulary.name = "the A/cv::BFMatcher an extractor was made with, its vocabulary set to a view, then to an owned matrix";
    vocabulary.make = [words](Scene& s) {
        const HArray& view = descriptorView(s);
        s.referrerClass = "cv::BFMatcher";
        s.referrer = make("A/cv::BFMatcher@[int],[bool]", {lit(i64(cv::NORM_L2)), lit(i64(0))});
        const HArray& dm =
            s.o.make("cv::Ptr<cv::DescriptorMatcher>",
                     "A/cv::Ptr<cv::DescriptorMatcher>@[std::__1::shared_ptr<cv::DescriptorMatcher>]ConstRef", {&s.referrer});
        const HArray& extractor = s.o.make("cv::BOWImgDescriptorExtractor",
                                           "A/cv::BOWImgDescriptorExtractor@[cv::Ptr<cv::DescriptorMatcher>]ConstRef", {&dm});
        expectSilent(call(kSetVocabulary, {&extractor, &view}));
        expectSilent(call(kSetVocabulary, {&extractor, &s.o.keep("cv::Mat", hostimages::matrixOf<float>(words))}));
    };
    vocabulary.uses = {matchUse([words](const Scene&) {
        cv::Ptr<cv::DescriptorMatcher> m = bruteForceL2();
        m->add(words);
        return m;
    })};
    vocabulary.ends = viewEnds<float>(After::AsNow);
    vocabulary.freed = freedOf<float>(32);

    // A trainer given a 4x8 view by add, whose add of a 4x16 view of another
    // vector then throws (OpenCV asserts the widths agree): the scene's
    // target is that other vector; the first lives on.
    Row threw;
    threw.name = "A/cv::BOWKMeansTrainer given a 4x8 view by add, whose add of a 4x16 view of another vector threw";
    threw.make = [](Scene& s) {
        const HArray& first = descriptorView(s);
        const cv::Mat equal = s.equal;
        std::vector<float> wide(64);
        for (std::size_t k = 0; k < wide.size(); ++k) wide[k] = static_cast<float>(k) * 0.5f;
        const HArray& second = viewOver<float>(s, wide, 4);
        s.equal = equal;
        trainerReferrer(s);
        expectSilent(call(kTrainerAdd, {&s.referrer, &first}));
        const CallResult r = call(kTrainerAdd, {&s.referrer, &second});
        EXPECT_EQ(r.errorCalls, 1) << "the add of a wider view was served";
        EXPECT_EQ(r.outputCalls, 0);
    };
    threw.uses = trainerUses();
    threw.ends = viewEnds<float>(After::AsNow);
    threw.freed = freedOf<float>(64);

    // A training set of seven inputs whose sample index is a mask over host
    // bytes, which OpenCV converts to indices of its own; and one whose
    // responses, two per sample in columns (COL_SAMPLE), OpenCV transposes
    // into storage of its own.
    const std::string create =
        "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
        "ConstRef#[cv::Ptr<cv::ml::TrainData>]";
    const std::string base = "MF/static/BasePtr<cv::ml::TrainData>/getBasePtr@[cv::Ptr<cv::ml::TrainData>]#[cv::ml::TrainData]Ptr";
    const std::vector<unsigned char> mask = {1, 0, 1, 1};
    const cv::Mat rowSamples = (cv::Mat_<float>(4, 2) << 1, 2, 3, 4, 5, 6, 7, 8);
    const cv::Mat rowResponses = (cv::Mat_<float>(4, 1) << 0, 1, 0, 1);
    const cv::Mat colSamples = (cv::Mat_<float>(2, 4) << 1, 2, 3, 4, 5, 6, 7, 8);
    const std::vector<float> colResponses = {0.5f, 1, 1.5f, 2, -1, -2, -3, -4};
    // The set's base pointer as a borrowed referrer; `inputs` are create's
    // seven, as matrices (an empty one: no array).
    const auto dataOver = [create, base](Scene& s, const std::vector<const HArray*>& matrices, int layout) {
        Owned o;
        const HArray layoutArg = i64(layout);
        std::vector<const HArray*> inputs;
        for (std::size_t i = 0; i < matrices.size(); ++i) {
            if (i == 1) inputs.push_back(&layoutArg);
            inputs.push_back(matrices[i] ? &o.make("cv::_InputArray", kMatInput, {matrices[i]}) : &o.make("cv::_InputArray", "A/cv::_InputArray"));
        }
        const HArray& ptr = s.o.make("cv::Ptr<cv::ml::TrainData>", create, inputs);
        s.referrerClass = "cv::ml::TrainData";
        s.referrer = make(base, {&ptr});
        s.borrowed = true;
    };
    const auto counts = [](std::function<cv::Ptr<cv::ml::TrainData>(const Scene&)> direct) {
        const std::string n = "MF/cv::ml::TrainData/getNSamples#[int]", train = "MF/cv::ml::TrainData/getNTrainSamples#[int]",
                          idx = "MF/cv::ml::TrainData/getTrainSampleIdx#[cv::Mat]",
                          responses = "MF/cv::ml::TrainData/getResponses#[cv::Mat]";
        return std::vector<Use>{
            {"getNSamples", n, 0, [n](Scene& s) { return single(s, call(n, {&s.referrer}), numberOf); },
             [direct](Scene& s) { return num(direct(s)->getNSamples()); }},
            {"getNTrainSamples", train, 0, [train](Scene& s) { return single(s, call(train, {&s.referrer}), numberOf); },
             [direct](Scene& s) { return num(direct(s)->getNTrainSamples()); }},
            {"getTrainSampleIdx", idx, 0,
             [idx](Scene& s) { return single(s, call(idx, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
             [direct](Scene& s) { return matText(direct(s)->getTrainSampleIdx()); }},
            {"getResponses", responses, 0,
             [responses](Scene& s) {
                 return single(s, call(responses, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf));
             },
             [direct](Scene& s) { return matText(direct(s)->getResponses()); }}};
    };
    Row masked;
    masked.name = "MF/static/cv::ml::TrainData/create whose sampleIdx is a mask over host bytes";
    masked.make = [=](Scene& s) {
        const HArray& m = viewOver<unsigned char>(s, mask, 4);
        Owned o;
        const HArray& samples = o.keep("cv::Mat", hostimages::matrixOf<float>(rowSamples));
        const HArray& responses = o.keep("cv::Mat", hostimages::matrixOf<float>(rowResponses));
        dataOver(s, {&samples, &responses, nullptr, &m, nullptr, nullptr}, cv::ml::ROW_SAMPLE);
    };
    masked.uses = counts([=](const Scene& s) {
        return cv::ml::TrainData::create(rowSamples, cv::ml::ROW_SAMPLE, rowResponses, cv::noArray(), s.equal.clone());
    });
    masked.ends = viewEnds<unsigned char>(After::AsNow);
    masked.freed = freedOf<unsigned char>(mask.size());

    Row transposed;
    transposed.name = "MF/static/cv::ml::TrainData/create, COL_SAMPLE, whose two rows of responses are a view";
    transposed.make = [=](Scene& s) {
        const HArray& r = viewOver<float>(s, colResponses, 2);
        Owned o;
        const HArray& samples = o.keep("cv::Mat", hostimages::matrixOf<float>(colSamples));
        dataOver(s, {&samples, &r, nullptr, nullptr, nullptr, nullptr}, cv::ml::COL_SAMPLE);
    };
    transposed.uses = counts([=](const Scene& s) { return cv::ml::TrainData::create(colSamples, cv::ml::COL_SAMPLE, s.equal.clone()); });
    transposed.ends = viewEnds<float>(After::AsNow);
    transposed.freed = freedOf<float>(colResponses.size());

    // A stitcher's transform estimated over images viewing V1, then composed
    // with images viewing V2 (the same, lighter): once V1 went, its compose
    // of the output alone reads V2's.
    Row stitcher;
    stitcher.name = "a stitcher whose estimateTransform was given views of V1, its composePanorama views of V2; V1 ends";
    stitcher.make = [](Scene& s) { composedAnew(s, true, false, 1); };
    stitcher.uses = {composeImagesUse([] { return directPanorama(2, 40, false); }), stitcherQueries([] {
                         return directStitcher(2, 40, false);
                     })[0]};
    stitcher.ends = viewEnds<unsigned char>(After::AsNow);
    stitcher.freed = freedOfImages();

    return {vocabulary, threw, masked, transposed, stitcher};
}

// ---- u. a host's ways to what an object keeps or lays out, beyond the rows above ------

// Each of `ends`, then `then`: every use after it answers as OpenCV does on
// the objects as they are then.
std::vector<End> thenServed(const std::vector<End>& ends, const std::string& name, std::function<void(Scene&)> then) {
    std::vector<End> out;
    for (const End& e : ends)
        out.push_back({e.name + ", then " + name,
                       [e, then](Scene& s) {
                           e.act(s);
                           if (!::testing::Test::HasFatalFailure()) then(s);
                       },
                       After::AsNow});
    return out;
}

const std::string kClear = "MF/cv::DescriptorMatcher/clear#[void]";
const std::string kBruteForce = "A/cv::BFMatcher@[int],[bool]";
const std::string kFlann =
    "A/cv::FlannBasedMatcher@[cv::Ptr<cv::flann::IndexParams>]ConstRef,[cv::Ptr<cv::flann::SearchParams>]ConstRef";
const std::string kFlannTrain = "MF/cv::FlannBasedMatcher/train#[void]";
const std::string kMatcherBase =
    "MF/static/BasePtr<cv::DescriptorMatcher>/getBasePtr@[cv::Ptr<cv::DescriptorMatcher>]#[cv::DescriptorMatcher]Ptr";
const std::string kMatcherFactory =
    "MF/static/cv::DescriptorMatcher/create@[std::string]ConstRef#[cv::Ptr<cv::DescriptorMatcher>]";
const std::string kSharedMatcher =
    "A/cv::Ptr<cv::DescriptorMatcher>@[std::__1::shared_ptr<cv::DescriptorMatcher>]ConstRef";
const std::string kExtractorOver =
    "A/cv::BOWImgDescriptorExtractor@[cv::Ptr<cv::Feature2D>]ConstRef,[cv::Ptr<cv::DescriptorMatcher>]ConstRef";
const std::string kExtractorCopy = "A/cv::BOWImgDescriptorExtractor@[cv::BOWImgDescriptorExtractor]ConstRef";

HArray bruteForce(int norm = cv::NORM_L2) { return make(kBruteForce, {lit(i64(norm)), lit(i64(0))}); }
// The add of `matcher` given an input proxy over the matrix `m`.
void addTo(const HArray& matcher, const HArray& m) {
    Owned o;
    expectSilent(call(kAdd, {&matcher, &o.make("cv::_InputArray", kMatInput, {&m})}));
}
// An owned matrix of `d`, kept by the scene, added to `matcher`: the
// scene's equal matrix is then `d`.
void addOwned(Scene& s, const HArray& matcher, const cv::Mat& d) {
    addTo(matcher, s.o.keep("cv::Mat", hostimages::matrixOf(d)));
    s.equal = d;
}
cv::Ptr<cv::DescriptorMatcher> flannMatcher() { return cv::makePtr<cv::FlannBasedMatcher>(); }
// OpenCV's matcher of `make` without descriptors.
DirectMatcher emptyOf(std::function<cv::Ptr<cv::DescriptorMatcher>()> make) {
    return [make](const Scene&) { return make(); };
}
std::vector<std::size_t> matcherFreed() {
    std::vector<std::size_t> freed = freedOf<float>(32);
    for (std::size_t size : {sizeof(cv::BFMatcher), sizeof(cv::FlannBasedMatcher), 2 * sizeof(cv::Mat)}) freed.push_back(size);
    return freed;
}
std::vector<unsigned char> bytesIn(const cv::Mat& m) { return std::vector<unsigned char>(m.datastart, m.dataend); }

// ---- u1. a call that replaces or forgets what an object kept, once that went ---------------

// A matcher or a trainer cleared, a setter given an owned matrix, a
// stitcher given images anew, each after the storage its object kept went:
// the call reads nothing of what went, so it and every use after it are
// served as OpenCV answers.
std::vector<Row> replacedOnceGoneRows() {
    const cv::Mat owned = descriptors(3, 5);
    const auto clearedAndAdded = [owned](const std::string& clear) {
        return [owned, clear](Scene& s) {
            expectSilent(call(clear, {&s.referrer}));
            addOwned(s, s.referrer, owned);
        };
    };
    std::vector<Row> rows;
    {
        Row row;
        row.name = "A/cv::BFMatcher its add was given a view";
        row.make = [](Scene& s) {
            const HArray& view = descriptorView(s);
            s.referrerClass = "cv::BFMatcher";
            s.referrer = bruteForce();
            addTo(s.referrer, view);
        };
        row.ends = thenServed(viewEnds<float>(After::AsNow), "MF/cv::DescriptorMatcher/clear and an add of an owned matrix",
                              clearedAndAdded(kClear));
        row.uses = {matchUse(givenEqual(bruteForceL2))};
        rows.push_back(std::move(row));
    }
    {
        Row row;
        row.name = "A/cv::FlannBasedMatcher its add was given a view, trained";
        row.make = [](Scene& s) {
            const HArray& view = descriptorView(s);
            s.referrerClass = "cv::FlannBasedMatcher";
            s.referrer = make(kFlann, {});
            addTo(s.referrer, view);
            expectSilent(call(kFlannTrain, {&s.referrer}));
        };
        row.ends = thenServed(viewEnds<float>(After::AsNow), "MF/cv::FlannBasedMatcher/clear and an add of an owned matrix",
                              clearedAndAdded("MF/cv::FlannBasedMatcher/clear#[void]"));
        row.uses = {matchUse(givenEqual(flannMatcher))};
        rows.push_back(std::move(row));
    }
    {
        Row row;
        row.name = "A/cv::BOWKMeansTrainer its add was given a view";
        row.make = [](Scene& s) {
            const HArray& view = descriptorView(s);
            trainerReferrer(s);
            expectSilent(call(kTrainerAdd, {&s.referrer, &view}));
        };
        row.ends = thenServed(viewEnds<float>(After::AsNow), "MF/cv::BOWTrainer/clear and an add of an owned matrix",
                              [owned](Scene& s) {
                                  expectSilent(call("MF/cv::BOWTrainer/clear#[void]", {&s.referrer}));
                                  expectSilent(call(kTrainerAdd, {&s.referrer, &s.o.keep("cv::Mat", hostimages::matrixOf(owned))}));
                                  s.equal = owned;
                              });
        row.uses = trainerUses();
        rows.push_back(std::move(row));
    }
    // A model's setter given a 1x2 view of doubles, then, once it went, an owned matrix.
    struct Setter {
        std::string cls, create, set, get;
    };
    const cv::Mat weights = (cv::Mat_<double>(1, 2) << 0.25, 4);
    for (const Setter& m : {Setter{"cv::ml::SVM", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]",
                                   "MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]", "MF/cv::ml::SVM/getClassWeights#[cv::Mat]"},
                            Setter{"cv::ml::DTrees", "MF/static/cv::ml::DTrees/create#[cv::Ptr<cv::ml::DTrees>]",
                                   "MF/cv::ml::DTrees/setPriors@[cv::Mat]ConstRef#[void]", "MF/cv::ml::DTrees/getPriors#[cv::Mat]"}}) {
        Row row;
        row.name = m.set + " given a view";
        row.make = [m](Scene& s) {
            const HArray& view = viewOver<double>(s, {1, 2}, 1);
            const HArray& ptr = s.o.make("cv::Ptr<" + m.cls + ">", m.create);
            s.referrerClass = m.cls;
            s.referrer = make("MF/static/BasePtr<" + m.cls + ">/getBasePtr@[cv::Ptr<" + m.cls + ">]#[" + m.cls + "]Ptr", {&ptr});
            s.borrowed = true;
            expectSilent(call(m.set, {&s.referrer, &view}));
        };
        row.ends = thenServed(viewEnds<double>(After::AsNow), m.set + " of an owned matrix", [m, weights](Scene& s) {
            expectSilent(call(m.set, {&s.referrer, &s.o.keep("cv::Mat", hostimages::matrixOf<double>(weights))}));
            s.equal = weights;
        });
        row.uses = {{m.get, m.get, 0,
                     [m](Scene& s) { return single(s, call(m.get, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
                     [](Scene& s) { return matText(s.equal); }}};
        rows.push_back(std::move(row));
        if (m.cls != "cv::ml::SVM") continue;
        // Once the view went, the setter given a view of new storage at its
        // elements' old address.
        Row landed = rows.back();
        landed.name = m.set + " given a view; new storage at its old address";
        landed.ends = landingEnds<double>({3, 0.5}, 2, [m](Scene& s, const HArray& typed) {
            expectSilent(call(m.set, {&s.referrer, &typed}));
        });
        rows.push_back(std::move(landed));
    }
    {
        // An extractor's vocabulary set to a view (its matcher keeps it too),
        // then, once the view went, to owned words: the matcher the host
        // holds matches them alone.
        const cv::Mat words = descriptors(3, 5);
        Row row;
        row.name = "the A/cv::BFMatcher an extractor was made with, its vocabulary set to a view";
        row.make = [](Scene& s) {
            const HArray& view = descriptorView(s);
            s.referrerClass = "cv::BFMatcher";
            s.referrer = bruteForce();
            const HArray& dm = s.o.make("cv::Ptr<cv::DescriptorMatcher>", kSharedMatcher, {&s.referrer});
            s.second = &s.o.make("cv::BOWImgDescriptorExtractor",
                                 "A/cv::BOWImgDescriptorExtractor@[cv::Ptr<cv::DescriptorMatcher>]ConstRef", {&dm});
            expectSilent(call(kSetVocabulary, {s.second, &view}));
        };
        row.ends = thenServed(viewEnds<float>(After::AsNow), "setVocabulary of an owned matrix", [words](Scene& s) {
            expectSilent(call(kSetVocabulary, {s.second, &s.o.keep("cv::Mat", hostimages::matrixOf<float>(words))}));
            s.equal = words;
        });
        row.uses = {matchUse(givenEqual(bruteForceL2))};
        rows.push_back(std::move(row));
    }
    {
        // A stitcher estimated over views of V1, composed once V1 went with
        // views of V2 (the scene's flags count those composes).
        Row row;
        row.name = "a stitcher whose estimateTransform was given views of V1";
        row.make = [](Scene& s) { composedAnew(s, false, false, 1); };
        row.ends = thenServed(viewEnds<unsigned char>(After::AsNow), "composePanorama given views of V2", [](Scene& s) {
            Owned o;
            const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
            const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
            const CallResult r = call(kComposeImages, {&s.referrer, s.second, &out});
            EXPECT_TRUE(r.ok()) << reportText(r);
            s.flags = 1;
        });
        row.uses = stitcherQueries([] { return directStitcher(0, 0, false); });
        for (Use& u : row.uses) {
            const std::string name = u.name;
            u.direct = [name](Scene& s) {
                const cv::Ptr<cv::Stitcher> d = directStitcher(s.flags, 40, false);
                return name == "workScale" ? num(d->workScale()) : digestText(d->resultMask().getMat(cv::ACCESS_READ));
            };
        }
        row.freed = freedOfImages();
        rows.push_back(std::move(row));
    }
    for (Row& row : rows)
        if (row.freed.empty()) row.freed = matcherFreed();
    return rows;
}

// A stitcher estimated over views of V1, estimated anew over views of V2
// once V1 went: the estimate reads only the images it is given, and it and
// every use after it answer as OpenCV's stitcher estimated over V2. A
// composePanorama given no images once V1 went composes V1's: refused (a
// row of the ends alone: OpenCV releases the seam images it composes from,
// so while V1 lives a copy of the stitcher composes).
std::vector<Row> stitcherAnewRows(bool composingNone) {
    Row anew;
    anew.name = "a stitcher whose estimateTransform was given views of V1";
    anew.make = [](Scene& s) {
        const Images v1 = imagesOver(s, 0), v2 = imagesOver(s, 40);
        const MadeStitcher m = stitcherMade(s);
        estimated(m.stitcher, v1);
        s.target = v1.vector;
        s.second = v2.proxy;
        s.referrerClass = "cv::Stitcher";
        s.referrer = m.stitcher;
        s.borrowed = true;
    };
    anew.ends = thenServed(viewEnds<unsigned char>(After::AsNow), "estimateTransform given views of V2", [](Scene& s) {
        estimated(s.referrer, {nullptr, s.second});
        s.flags = 1;
    });
    anew.uses = stitcherQueries([] { return directStitcher(0, 0, false); });
    for (Use& u : anew.uses) {
        const std::string name = u.name;
        u.direct = [name](Scene& s) {
            cv::Ptr<cv::Stitcher> d = cv::Stitcher::create(cv::Stitcher::PANORAMA);
            cv::theRNG().state = 5;
            CV_Assert(d->estimateTransform(halvesOf(stackedViews(s.flags == 1 ? 40 : 0))) == cv::Stitcher::OK);
            return name == "workScale" ? num(d->workScale()) : digestText(d->resultMask().getMat(cv::ACCESS_READ));
        };
    }
    anew.freed = freedOfImages();
    Row none = anew;
    none.name = "a stitcher whose estimateTransform was given views of V1, composed given an empty array of images";
    none.ends = viewEnds<unsigned char>(After::Refused);
    none.uses = {{"composePanorama given an empty array of images", kComposeImages, 0,
                  [](Scene& s) {
                      Owned o;
                      const HArray& mats = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {0}));
                      const HArray& images = o.make("cv::_InputArray", kMatsInput, {&mats});
                      const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
                      const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
                      // While V1 lives a copy composes, so that the referrer keeps its seam images.
                      HArray self = s.referrer;
                      if (s.lives) {
                          const CallResult c = call("A/cv::Stitcher@[cv::Stitcher]ConstRef", {&s.referrer});
                          if (!c.ok()) return Answer{c, reportText(c)};
                          self = o.keep("cv::Stitcher", c.outputs[0]);
                      }
                      const CallResult r = call(kComposeImages, {&self, &images, &out});
                      return Answer{r, s.lives ? composedText(r, pano) : served(r) ? "served" : reportText(r)};
                  },
                  [](Scene&) { return okAnd(directPanorama(0, 0, true)); }}};
    if (!composingNone) return {anew};
    return {anew, none};
}

// ---- u2. a model's setter given a view, then its train --------------------------------------

// A linear SVM's class weights are a 1x2 view of doubles: a C-SVC's train
// reads them and keeps them, so its uses are refused once they went; a
// nu-SVC's train releases them (only a C-SVC weighs classes), so its uses
// are served as OpenCV answers. A tree's priors, a view too, stay after its
// train.
const cv::Mat kModelSamples = (cv::Mat_<float>(6, 2) << 0, 0, 1, 0, 0, 1, 5, 5, 6, 5, 5, 6);
const cv::Mat kModelLabels = (cv::Mat_<int>(6, 1) << 0, 0, 0, 1, 1, 1);
const cv::Mat kModelQuery = (cv::Mat_<float>(1, 2) << 4, 4.5f);
const std::string kModelTrain =
    "MF/cv::ml::StatModel/train@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[bool]";
const std::string kModelPredict =
    "MF/cv::ml::StatModel/predict@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[float]";

std::vector<Row> trainedAfterASetterRows() {
    struct Model {
        std::string name, cls, create, set, get;
        std::vector<std::pair<std::string, HArray>> settings;  // setter keys with their value
        std::function<cv::Ptr<cv::ml::StatModel>(const cv::Mat& view)> direct;
        std::function<cv::Mat(const cv::ml::StatModel&)> got;
        After after;
    };
    const auto svm = [](int type) {
        return [type](const cv::Mat& w) {
            cv::Ptr<cv::ml::SVM> m = cv::ml::SVM::create();
            m->setType(type);
            m->setKernel(cv::ml::SVM::LINEAR);
            if (type == cv::ml::SVM::NU_SVC) m->setNu(0.5);
            m->setClassWeights(w);
            m->train(kModelSamples, cv::ml::ROW_SAMPLE, kModelLabels);
            return cv::Ptr<cv::ml::StatModel>(m);
        };
    };
    const auto weightsOf = [](const cv::ml::StatModel& m) { return dynamic_cast<const cv::ml::SVM&>(m).getClassWeights(); };
    const std::string svmCreate = "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]",
                      svmSet = "MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]",
                      svmGet = "MF/cv::ml::SVM/getClassWeights#[cv::Mat]";
    const std::vector<Model> models = {
        {"a C-SVC", "cv::ml::SVM", svmCreate, svmSet, svmGet,
         {{"MF/cv::ml::SVM/setType@[int]#[void]", i64(cv::ml::SVM::C_SVC)}, {"MF/cv::ml::SVM/setKernel@[int]#[void]", i64(cv::ml::SVM::LINEAR)}},
         svm(cv::ml::SVM::C_SVC), weightsOf, After::Refused},
        {"a nu-SVC", "cv::ml::SVM", svmCreate, svmSet, svmGet,
         {{"MF/cv::ml::SVM/setType@[int]#[void]", i64(cv::ml::SVM::NU_SVC)},
          {"MF/cv::ml::SVM/setKernel@[int]#[void]", i64(cv::ml::SVM::LINEAR)},
          {"MF/cv::ml::SVM/setNu@[double]#[void]", f64(0.5)}},
         svm(cv::ml::SVM::NU_SVC), weightsOf, After::AsNow},
        {"a tree", "cv::ml::DTrees", "MF/static/cv::ml::DTrees/create#[cv::Ptr<cv::ml::DTrees>]",
         "MF/cv::ml::DTrees/setPriors@[cv::Mat]ConstRef#[void]", "MF/cv::ml::DTrees/getPriors#[cv::Mat]",
         {{"MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", i64(3)},
          {"MF/cv::ml::DTrees/setMinSampleCount@[int]#[void]", i64(1)},
          {"MF/cv::ml::DTrees/setCVFolds@[int]#[void]", i64(0)}},
         [](const cv::Mat& p) {
             cv::Ptr<cv::ml::DTrees> m = cv::ml::DTrees::create();
             m->setMaxDepth(3);
             m->setMinSampleCount(1);
             m->setCVFolds(0);
             m->setPriors(p);
             m->train(kModelSamples, cv::ml::ROW_SAMPLE, kModelLabels);
             return cv::Ptr<cv::ml::StatModel>(m);
         },
         [](const cv::ml::StatModel& m) { return dynamic_cast<const cv::ml::DTrees&>(m).getPriors(); }, After::Refused},
    };
    std::vector<Row> rows;
    for (const Model& m : models) {
        Row row;
        row.name = m.name + " whose " + m.set + " was given a view, trained";
        row.make = [m](Scene& s) {
            const HArray& view = viewOver<double>(s, {1, 2}, 1);
            const HArray& ptr = s.o.make("cv::Ptr<" + m.cls + ">", m.create);
            s.referrerClass = m.cls;
            s.referrer = make("MF/static/BasePtr<" + m.cls + ">/getBasePtr@[cv::Ptr<" + m.cls + ">]#[" + m.cls + "]Ptr", {&ptr});
            s.borrowed = true;
            for (const auto& [key, value] : m.settings) expectSilent(call(key, {&s.referrer, &value}));
            expectSilent(call(m.set, {&s.referrer, &view}));
            Owned o;
            const auto in = [&o](const cv::Mat& v) -> const HArray& {
                return o.make("cv::_InputArray", kMatInput, {&o.keep("cv::Mat", hostimages::matrixOf(v))});
            };
            const CallResult r = call(kModelTrain, {&s.referrer, &in(kModelSamples), lit(i64(cv::ml::ROW_SAMPLE)), &in(kModelLabels)});
            ASSERT_TRUE(r.ok()) << reportText(r);
            EXPECT_EQ(numberOf(r.outputs[0]), "1");
        };
        row.uses = {{m.get, m.get, 0,
                     [m](Scene& s) { return single(s, call(m.get, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
                     [m](Scene& s) { return matText(m.got(*m.direct(s.equal))); }},
                    {"predict", kModelPredict, 0,
                     [](Scene& s) {
                         Owned o;
                         const HArray& q = o.make("cv::_InputArray", kMatInput, {&o.keep("cv::Mat", hostimages::matrixOf(kModelQuery))});
                         return single(s, call(kModelPredict, {&s.referrer, &q}), numberOf);
                     },
                     [m](Scene& s) { return num(m.direct(s.equal)->predict(kModelQuery)); }}};
        row.ends = viewEnds<double>(m.after);
        row.freed = freedOf<double>(2);
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u3. an array's copies of a keeping object that is an element of another array ---------

// Element 0 of an array of matchers is given a view by its add; each of
// another array's operations copies it, and the first array is deleted.
std::vector<Row> copiedFromAnotherArrayRows() {
    std::vector<Row> rows;
    for (const ArrayCopy& c : arrayCopies()) {
        Row row;
        row.name = "V/cv::BFMatcher/" + c.name + " of element 0 of another array whose add was given a view; that array deleted";
        row.make = [c](Scene& s) {
            const HArray& view = descriptorView(s);
            const HArray& first = s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {1}));
            const HArray element = make("V/cv::BFMatcher/getElem", {&first, lit(i64(0))});
            addTo(element, view);
            s.referrerClass = "cv::BFMatcher";
            c.copy(s, "cv::BFMatcher", element);
            s.o.releaseNow(first);
        };
        row.uses = {matchUse(givenEqual(bruteForceL2))};
        row.ends = viewEnds<float>(After::Refused);
        row.freed = matcherFreed();
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u4. adds, clears, copies and moves of an array of matchers, interleaved ----------------

std::vector<Row> matcherArrayInterleavingRows() {
    const std::string getElem = "V/cv::BFMatcher/getElem", append = "V/cv::BFMatcher/append",
                      setElem = "V/cv::BFMatcher/setElem", removeLast = "V/cv::BFMatcher/removeLast";
    // An array of `n` matchers, kept by the scene, whose element 0's add was given a view.
    const auto arrayAdded = [getElem](Scene& s, long long n) -> const HArray& {
        const HArray& view = descriptorView(s);
        const HArray& a = s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {n}));
        addTo(make(getElem, {&a, lit(i64(0))}), view);
        return a;
    };
    const auto element = [getElem](const HArray& a, long long i) { return make(getElem, {&a, lit(i64(i))}); };
    const auto borrowedElement = [element](Scene& s, const HArray& a, long long i) {
        s.referrerClass = "cv::BFMatcher";
        s.referrer = element(a, i);
        s.borrowed = true;
    };
    const auto appendsThatMoveIt = [append](const HArray& a) {
        Owned o;
        const HArray& another = o.keep("cv::BFMatcher", bruteForce());
        const void* storage = storageOf(vectorIn(a));
        for (int i = 0; i < 64 && storageOf(vectorIn(a)) == storage; ++i) expectSilent(call(append, {&a, &another}));
        EXPECT_NE(storageOf(vectorIn(a)), storage) << "the array did not move";
    };
    const Use kept = matchUse(givenEqual(bruteForceL2)), cleared = matchUse(emptyOf(bruteForceL2));
    std::vector<Row> rows;
    const auto row = [&rows](std::string name, std::function<void(Scene&)> make, Use use, After after) {
        Row r;
        r.name = std::move(name);
        r.make = std::move(make);
        r.uses = {std::move(use)};
        r.ends = viewEnds<float>(after);
        r.freed = matcherFreed();
        rows.push_back(std::move(r));
    };
    row("an array of one whose element 0 kept a view, V/cv::BFMatcher/append of element 0 (the array grows); element 1",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 1);
            expectSilent(call(append, {&a, lit(element(a, 0))}));
            borrowedElement(s, a, 1);
        },
        kept, After::Refused);
    row("an array of one whose element 0 kept a view, V/cv::BFMatcher/append of element 0 (the array grows), element 0 "
        "cleared; element 0",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 1);
            expectSilent(call(append, {&a, lit(element(a, 0))}));
            expectSilent(call(kClear, {lit(element(a, 0))}));
            borrowedElement(s, a, 0);
        },
        cleared, After::AsNow);
    row("an array of two whose element 0 kept a view, V/cv::BFMatcher/setElem of element 1 to it, element 0 cleared; "
        "removeLast's owning copy",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 2);
            expectSilent(call(setElem, {&a, lit(i64(1)), lit(element(a, 0))}));
            expectSilent(call(kClear, {lit(element(a, 0))}));
            s.referrerClass = "cv::BFMatcher";
            s.referrer = make(removeLast, {&a});
        },
        kept, After::Refused);
    row("an array of one whose element 0 kept a view, moved by appends, cleared, given an owned matrix by add; element 0",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 1);
            appendsThatMoveIt(a);
            expectSilent(call(kClear, {lit(element(a, 0))}));
            addOwned(s, element(a, 0), descriptors(3, 5));
            borrowedElement(s, a, 0);
        },
        kept, After::AsNow);
    row("V/cv::BFMatcher/setElem of element 0 to a matcher whose add was given a view, which is then cleared and released",
        [=](Scene& s) {
            const HArray& view = descriptorView(s);
            const HArray& a = s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {1}));
            const HArray& x = s.o.keep("cv::BFMatcher", bruteForce());
            addTo(x, view);
            expectSilent(call(setElem, {&a, lit(i64(0)), &x}));
            expectSilent(call(kClear, {&x}));
            s.o.releaseNow(x);
            borrowedElement(s, a, 0);
        },
        kept, After::Refused);
    row("an array of one whose element 0 kept a view, V/cv::BFMatcher/setElem of it to a new matcher; element 0",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 1);
            Owned o;
            expectSilent(call(setElem, {&a, lit(i64(0)), &o.keep("cv::BFMatcher", bruteForce())}));
            borrowedElement(s, a, 0);
        },
        cleared, After::AsNow);
    row("an array of one whose element 0 kept a view, a default append (the array grows), removeLast, an append of "
        "element 0; element 1",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 1);
            expectSilent(call(append, {&a}));
            libtest::release("cv::BFMatcher", make(removeLast, {&a}));
            expectSilent(call(append, {&a, lit(element(a, 0))}));
            borrowedElement(s, a, 1);
        },
        kept, After::Refused);
    return rows;
}

// ---- u5. an extractor and the matcher it holds ----------------------------------------------

// An ORB (the stitcher's feature finder, as in s.) and a Hamming matcher
// from its factory: the finder's and the matcher's pointers, kept by the scene.
struct ExtractorParts {
    const HArray* finder;
    const HArray* matcher;
};
ExtractorParts extractorParts(Scene& s) {
    const HArray& stitcher = s.o.make("cv::Ptr<cv::Stitcher>", kStitcherCreate, {lit(i64(cv::Stitcher::PANORAMA))});
    const HArray stitcherObject = make(kStitcherBase, {&stitcher});
    const HArray& finder =
        s.o.make("cv::Ptr<cv::Feature2D>", "MF/cv::Stitcher/featuresFinder#[cv::Ptr<cv::Feature2D>]", {&stitcherObject});
    const HArray& matcher = s.o.make("cv::Ptr<cv::DescriptorMatcher>", kMatcherFactory, {lit(HArray::str("BruteForce-Hamming"))});
    return {&finder, &matcher};
}
void vocabularyOf(const HArray& extractor, const cv::Mat& words) {
    Owned o;
    expectSilent(call(kSetVocabulary, {&extractor, &o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(words))}));
}
// OpenCV's extractor over an ORB and a Hamming matcher, its vocabulary
// `words`, its matcher then given the scene's equal matrix by add.
cv::Ptr<cv::BOWImgDescriptorExtractor> directExtractor(const Scene& s, const cv::Mat& words, bool added) {
    cv::Ptr<cv::DescriptorMatcher> m = cv::DescriptorMatcher::create("BruteForce-Hamming");
    auto e = cv::makePtr<cv::BOWImgDescriptorExtractor>(cv::ORB::create(), m);
    e->setVocabulary(words);
    if (added) m->add(s.equal);
    return e;
}

std::vector<Row> extractorAndMatcherRows() {
    const cv::Mat words = bytesOf(2, 1);
    const auto wordView = [](Scene& s) -> const HArray& { return viewOver<unsigned char>(s, bytesIn(bytesOf(1, 2)), 1); };
    std::vector<Row> rows;
    {
        // The host adds a view to the matcher through its base pointer,
        // copies the extractor, releases the original and the matcher's
        // pointer: the copy holds the matcher alone.
        Row row;
        row.name = "A/cv::BOWImgDescriptorExtractor copied from one whose matcher the host gave a view by add through its "
                   "base pointer; the original and the matcher's pointer released";
        row.make = [words, wordView](Scene& s) {
            const HArray& view = wordView(s);
            const ExtractorParts p = extractorParts(s);
            const HArray& original = s.o.make("cv::BOWImgDescriptorExtractor", kExtractorOver, {p.finder, p.matcher});
            vocabularyOf(original, words);
            addTo(make(kMatcherBase, {p.matcher}), view);
            s.referrerClass = "cv::BOWImgDescriptorExtractor";
            s.referrer = make(kExtractorCopy, {&original});
            s.o.releaseNow(original);
            s.o.releaseNow(*p.matcher);
        };
        row.uses = {compute2Use([words](const Scene& s) { return directExtractor(s, words, true); })};
        row.ends = viewEnds<unsigned char>(After::Refused);
        rows.push_back(std::move(row));
    }
    {
        // The matcher is a holder's object, shared with the extractor through
        // a pointer made from its handle; the host adds a view through the
        // holder's handle, then releases the holder and the pointer.
        Row row;
        row.name = "A/cv::BOWImgDescriptorExtractor over a pointer made from an A/cv::BFMatcher the host gave a view by "
                   "add; the matcher's handle and the pointer released";
        row.make = [words, wordView](Scene& s) {
            const HArray& view = wordView(s);
            const ExtractorParts p = extractorParts(s);
            const HArray& held = s.o.keep("cv::BFMatcher", bruteForce(cv::NORM_HAMMING));
            const HArray& shared = s.o.make("cv::Ptr<cv::DescriptorMatcher>", kSharedMatcher, {&held});
            s.referrerClass = "cv::BOWImgDescriptorExtractor";
            s.referrer = make(kExtractorOver, {p.finder, &shared});
            vocabularyOf(s.referrer, words);
            addTo(held, view);
            s.o.releaseNow(held);
            s.o.releaseNow(shared);
        };
        row.uses = {compute2Use([words](const Scene& s) { return directExtractor(s, words, true); })};
        row.ends = viewEnds<unsigned char>(After::Refused);
        rows.push_back(std::move(row));
    }
    // An extractor E whose vocabulary is a 2x32 view (its matcher keeps it
    // too), and C, a copy of E whose vocabulary was then set to owned words
    // (which clears the matcher they share first): C is served once the
    // view went; E, whose vocabulary is still the view, is refused.
    const cv::Mat viewed = bytesOf(2, 7);
    for (bool copy : {true, false}) {
        Row row;
        row.name = std::string(copy ? "C" : "E") + ", of an extractor E whose vocabulary was set to a view and its copy C "
                                                  "whose vocabulary was then set to owned words";
        row.make = [copy, words, viewed](Scene& s) {
            const HArray& view = viewOver<unsigned char>(s, bytesIn(viewed), 2);
            const ExtractorParts p = extractorParts(s);
            HArray e = make(kExtractorOver, {p.finder, p.matcher});
            expectSilent(call(kSetVocabulary, {&e, &view}));
            HArray c = make(kExtractorCopy, {&e});
            vocabularyOf(c, words);
            s.referrerClass = "cv::BOWImgDescriptorExtractor";
            s.referrer = copy ? c : e;
            s.o.keep("cv::BOWImgDescriptorExtractor", copy ? e : c);
        };
        row.uses = {compute2Use([copy, words](const Scene& s) {
            cv::Ptr<cv::DescriptorMatcher> m = cv::DescriptorMatcher::create("BruteForce-Hamming");
            auto e = cv::makePtr<cv::BOWImgDescriptorExtractor>(cv::ORB::create(), m);
            e->setVocabulary(s.equal);
            auto c = cv::makePtr<cv::BOWImgDescriptorExtractor>(*e);
            c->setVocabulary(words);
            return copy ? c : e;
        })};
        row.ends = viewEnds<unsigned char>(copy ? After::AsNow : After::Refused);
        rows.push_back(std::move(row));
    }
    for (Row& row : rows) {
        row.freed = freedOf<unsigned char>(64);
        row.freed.push_back(sizeof(cv::BOWImgDescriptorExtractor));
        row.freed.push_back(sizeof(cv::BFMatcher));
    }
    return rows;
}

// ---- u6. a FLANN matcher's train ---------------------------------------------------------

// A FLANN matcher whose add was given a view trains on what it kept: its
// train, then a match, is refused once the view went.
std::vector<Row> flannTrainRows() {
    Row row;
    row.name = "A/cv::FlannBasedMatcher its add was given a view; train, then match";
    row.make = [](Scene& s) {
        const HArray& view = descriptorView(s);
        s.referrerClass = "cv::FlannBasedMatcher";
        s.referrer = make(kFlann, {});
        addTo(s.referrer, view);
    };
    const Use match = matchUse(givenEqual(flannMatcher));
    row.uses = {{"train, then match", kFlannTrain, 0,
                 [match](Scene& s) {
                     const CallResult r = call(kFlannTrain, {&s.referrer});
                     if (!served(r)) return Answer{r, reportText(r)};
                     return Answer{r, match.library(s).text};
                 },
                 [](Scene& s) {
                     cv::Ptr<cv::DescriptorMatcher> m = flannMatcher();
                     m->add(s.equal);
                     m->train();
                     std::vector<cv::DMatch> matches;
                     m->match(descriptors(2, 3), matches);
                     return matchesText(matches);
                 }}};
    row.ends = viewEnds<float>(After::Refused);
    row.freed = matcherFreed();
    return {row};
}

// ---- u7. a stitcher copied after a compose given images --------------------------------------

// A stitcher estimated over views of V1, then composed with views of V2,
// is copied (by its copy constructor's key, or as removeLast's owning copy)
// and its factory's pointer released: the copy keeps V2's images, so it is
// refused once V2 went and served once V1 went.
std::vector<Row> stitcherCopiedAfterComposeRows() {
    const std::vector<ArrayCopy> copies = {
        {"A/cv::Stitcher@[cv::Stitcher]ConstRef",
         [](Scene& s, const std::string&, const HArray& source) { s.referrer = make("A/cv::Stitcher@[cv::Stitcher]ConstRef", {&source}); }},
        arrayCopies()[2]};
    std::vector<Row> rows;
    for (const ArrayCopy& c : copies)
        for (int target : {2, 1}) {
            Row row;
            row.name = c.name + " of a stitcher estimated over views of V1, composed with views of V2; V" + num(target) + " ends";
            row.make = [c, target](Scene& s) {
                const Images v1 = imagesOver(s, 0), v2 = imagesOver(s, 40);
                const MadeStitcher m = stitcherMade(s);
                estimated(m.stitcher, v1);
                if (::testing::Test::HasFatalFailure()) return;
                {
                    Owned o;
                    const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
                    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
                    EXPECT_EQ(numberOf(make(kComposeImages, {&m.stitcher, v2.proxy, &out})), num(static_cast<int>(cv::Stitcher::OK)));
                }
                s.target = target == 1 ? v1.vector : v2.vector;
                s.referrerClass = "cv::Stitcher";
                c.copy(s, "cv::Stitcher", m.stitcher);
                s.o.releaseNow(*m.ptr);
            };
            row.uses = stitcherQueries([] { return directStitcher(1, 40, false); });
            row.ends = viewEnds<unsigned char>(target == 2 ? After::Refused : After::AsNow);
            row.freed = freedOfImages();
            rows.push_back(std::move(row));
        }
    return rows;
}

// ---- u8. training data made over views, then split ------------------------------------------

// Training data over samples that are a 4x8 view, or over owned samples
// and an index of samples that is a view of host ints, then split into a
// training and a test part: the samples, and the index, are still what the
// data holds, so its uses are refused once the view went.
std::vector<Row> splitTrainDataRows() {
    const std::string create =
        "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
        "ConstRef#[cv::Ptr<cv::ml::TrainData>]";
    const std::string base = "MF/static/BasePtr<cv::ml::TrainData>/getBasePtr@[cv::Ptr<cv::ml::TrainData>]#[cv::ml::TrainData]Ptr";
    const std::string split = "MF/cv::ml::TrainData/setTrainTestSplit@[int],[bool]#[void]";
    const std::string nTrain = "MF/cv::ml::TrainData/getNTrainSamples#[int]",
                      trainSamples = "MF/cv::ml::TrainData/getTrainSamples@[int],[bool],[bool]#[cv::Mat]";
    const cv::Mat responses = (cv::Mat_<float>(4, 1) << 0, 1, 0, 1);
    const cv::Mat samples = (cv::Mat_<float>(4, 2) << 1, 2, 3, 4, 5, 6, 7, 8);
    const std::vector<int> index = {0, 2, 3};
    // The data's base pointer as the referrer; `inputs` are create's matrices (null: no array).
    const auto dataOver = [=](Scene& s, const std::vector<const HArray*>& matrices, int count) {
        Owned o;
        const HArray layout = i64(cv::ml::ROW_SAMPLE);
        std::vector<const HArray*> inputs;
        for (std::size_t i = 0; i < matrices.size(); ++i) {
            if (i == 1) inputs.push_back(&layout);
            inputs.push_back(matrices[i] ? &o.make("cv::_InputArray", kMatInput, {matrices[i]}) : &o.make("cv::_InputArray", "A/cv::_InputArray"));
        }
        const HArray& ptr = s.o.make("cv::Ptr<cv::ml::TrainData>", create, inputs);
        s.referrerClass = "cv::ml::TrainData";
        s.referrer = make(base, {&ptr});
        s.borrowed = true;
        expectSilent(call(split, {&s.referrer, lit(i64(count)), lit(i64(0))}));
    };
    const auto uses = [=](std::function<cv::Ptr<cv::ml::TrainData>(const Scene&)> direct) {
        return std::vector<Use>{
            {"getNTrainSamples", nTrain, 0, [nTrain](Scene& s) { return single(s, call(nTrain, {&s.referrer}), numberOf); },
             [direct](Scene& s) { return num(direct(s)->getNTrainSamples()); }},
            {"getTrainSamples", trainSamples, 0,
             [trainSamples](Scene& s) {
                 return single(s, call(trainSamples, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf));
             },
             [direct](Scene& s) { return matText(direct(s)->getTrainSamples()); }}};
    };
    Row viewed;
    viewed.name = "MF/static/cv::ml::TrainData/create over samples that are a view, then setTrainTestSplit of 2";
    viewed.make = [=](Scene& s) {
        const HArray& view = descriptorView(s);
        Owned o;
        dataOver(s, {&view, &o.keep("cv::Mat", hostimages::matrixOf<float>(responses))}, 2);
    };
    viewed.uses = uses([=](const Scene& s) {
        cv::Ptr<cv::ml::TrainData> d = cv::ml::TrainData::create(s.equal, cv::ml::ROW_SAMPLE, responses);
        d->setTrainTestSplit(2, false);
        return d;
    });
    viewed.ends = viewEnds<float>(After::Refused);
    viewed.freed = freedOf<float>(32);

    Row indexed;
    indexed.name = "MF/static/cv::ml::TrainData/create whose sampleIdx is a view of host ints, then setTrainTestSplit of 1";
    indexed.make = [=](Scene& s) {
        const HArray& idx = viewOver<int>(s, index, 1);
        Owned o;
        dataOver(s, {&o.keep("cv::Mat", hostimages::matrixOf<float>(samples)), &o.keep("cv::Mat", hostimages::matrixOf<float>(responses)),
                     nullptr, &idx},
                 1);
    };
    indexed.uses = uses([=](const Scene& s) {
        cv::Ptr<cv::ml::TrainData> d =
            cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses, cv::noArray(), s.equal.clone());
        d->setTrainTestSplit(1, false);
        return d;
    });
    indexed.ends = viewEnds<int>(After::Refused);
    indexed.freed = freedOf<int>(index.size());
    return {viewed, indexed};
}

// ---- u9. the train descriptors a matcher lends ---------------------------------------------

std::vector<Row> lentTrainDescriptorRows() {
    std::vector<Row> rows;
    // A proxy over the train descriptors of a matcher whose add was given a
    // view of V1, then, after a clear, a view of V2 (the scene's second
    // vector): once V1 went, the proxy reads V2's header.
    {
        Row row;
        row.name = kMatsInput + " over the train descriptors of a matcher given a view of V1 by add, cleared, given a view "
                                "of V2 by add; V1 ends";
        row.make = [](Scene& s) {
            const HArray& v1 = descriptorView(s);
            const HArray* first = s.target;
            const HArray& m = s.o.keep("cv::BFMatcher", bruteForce());
            addTo(m, v1);
            const HArray train = make(kGetTrain, {&m});
            expectSilent(call(kClear, {&m}));
            const cv::Mat d = descriptors(4, 6);
            addTo(m, viewOver<float>(s, std::vector<float>(d.begin<float>(), d.end<float>()), 4));
            s.target = first;
            s.object = vectorIn(train);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {&train});
        };
        row.uses = {proxyGetMat(0), proxyTotal()};
        row.ends = viewEnds<float>(After::AsNow);
        rows.push_back(std::move(row));
    }
    // A proxy over the train descriptors element 0 of an array of matchers
    // lends, once appends moved that element.
    {
        Row row;
        row.name = kMatsInput + " over the train descriptors of element 0 of an array of matchers, its add given a view";
        row.make = [](Scene& s) {
            const HArray& view = descriptorView(s);
            s.second = &s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {1}));
            const HArray element = make("V/cv::BFMatcher/getElem", {s.second, lit(i64(0))});
            addTo(element, view);
            const HArray train = make(kGetTrain, {&element});
            s.object = vectorIn(train);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {&train});
        };
        row.uses = {proxyGetMat(0), proxyTotal()};
        row.ends = viewEnds<float>(After::Refused);
        row.ends.push_back({"appends that move the array of matchers",
                            [](Scene& s) {
                                Owned o;
                                const HArray& another = o.keep("cv::BFMatcher", bruteForce());
                                const void* storage = storageOf(vectorIn(*s.second));
                                for (int i = 0; i < 64 && storageOf(vectorIn(*s.second)) == storage; ++i)
                                    expectSilent(call("V/cv::BFMatcher/append", {s.second, &another}));
                                ASSERT_NE(storageOf(vectorIn(*s.second)), storage) << "the array did not move";
                            },
                            After::Refused, [](const Scene& s) {
                                return "the vector of cv::Mat at " + hexAddress(s.object) +
                                       ", which is gone: the storage that held it moved, shrank or was deleted";
                            }});
        rows.push_back(std::move(row));
    }
    // The train descriptors' headers copied by a proxy's getMatVector into a
    // host-side array, given as a vector parameter; the matcher then
    // released: the copies view the vector, which lives on.
    {
        Row row;
        row.name = "MF/cv::_InputArray/getMatVector of a proxy over the train descriptors of a matcher given a view of "
                   "host bytes, into an array given as a vector parameter";
        row.make = [](Scene& s) {
            const HArray& view = viewOver<unsigned char>(s, bytesIn(bytesOf(3, 4)), 3);
            const HArray& m = s.o.keep("cv::BFMatcher", bruteForce(cv::NORM_HAMMING));
            addTo(m, view);
            s.second = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat"));
            {
                Owned o;
                const HArray train = make(kGetTrain, {&m});
                const HArray& p = o.make("cv::_InputArray", kMatsInput, {&train});
                expectSilent(call("MF/cv::_InputArray/getMatVector@[" + vectors::kVecMat + "]Ref#[void]", {&p, s.second}));
            }
            s.o.releaseNow(m);
            const HArray& into = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
            s.object = vectorIn(into);
            s.referrerClass = "cv::_OutputArray";
            s.referrer = make("A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref", {&into});
        };
        row.uses = {denoiseOf()};
        row.ends = viewEnds<unsigned char>(After::Refused);
        row.freed = freedOf<unsigned char>(96);
        rows.push_back(std::move(row));
    }
    for (Row& row : rows)
        if (row.freed.empty()) row.freed = matcherFreed();
    return rows;
}

// ---- u10. a kept view over a row of a matrix whose owner was released -----------------------

std::vector<Row> keptRowRows() {
    std::vector<Row> rows;
    {
        // Row 1 of a 4x8 view over host floats, given to a matcher's add; the
        // row, the view and T released: the vector holds what was kept.
        Row row;
        row.name = "A/cv::BFMatcher its add was given row 1 of a 4x8 view over host floats; the row, the view and T released";
        row.make = [](Scene& s) {
            std::vector<float> values(32);
            for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k) * 0.75f;
            const std::string typedKey = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]";
            s.target = &s.o.keepArray("float", make("V/float/createByData", {lit(HArray::numeric<float>(values, {1, values.size()}))}));
            s.equal = cv::Mat(values, true).reshape(1, 4).row(1).clone();
            s.referrerClass = "cv::BFMatcher";
            s.referrer = bruteForce();
            Owned o;
            const HArray& t = o.keep("cv::Mat_<float>", make(typedKey, {s.target, lit(i64(0))}));
            const HArray& whole = o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&t, lit(i64(1)), lit(i64(4))}));
            addTo(s.referrer, o.keep("cv::Mat", make(kRow, {&whole, lit(i64(1))})));
        };
        row.uses = {matchUse(givenEqual(bruteForceL2))};
        row.ends = viewEnds<float>(After::Refused);
        row.freed = matcherFreed();
        rows.push_back(std::move(row));
    }
    // A 1x3 row over a point a holder owns (a typed matrix over the point
    // without a copy, reshaped), given to a matcher's add; the row and the
    // typed matrix released before the point, or after it.
    for (bool headersFirst : {true, false}) {
        Row row;
        row.name = std::string("A/cv::BFMatcher its add was given a 1x3 row over an A/cv::Point3_<float>; ") +
                   (headersFirst ? "the row and the typed matrix released" : "the typed matrix released, the point while the row lives");
        row.make = [headersFirst](Scene& s) {
            s.target = &s.o.make("cv::Point3_<float>", "A/cv::Point3_<float>@[float],[float],[float]",
                                 {lit(f64(1.5)), lit(f64(-2)), lit(f64(4))});
            s.equal = (cv::Mat_<float>(1, 3) << 1.5f, -2, 4);
            s.referrerClass = "cv::BFMatcher";
            s.referrer = bruteForce();
            const HArray t = make("A/cv::Mat_<float>@[cv::Point3_<float>]ConstRef,[bool]", {s.target, lit(i64(0))});
            HArray r = make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&t, lit(i64(1)), lit(i64(1))});
            addTo(s.referrer, r);
            libtest::release("cv::Mat_<float>", t);
            if (headersFirst)
                libtest::release("cv::Mat", r);
            else
                s.second = &s.o.keep("cv::Mat", std::move(r));
        };
        const cv::Mat query = (cv::Mat_<float>(2, 3) << 1, -2, 4, 0, 0, 0);
        row.uses = {matchUse(givenEqual(bruteForceL2), query)};
        End released = releaseOf("cv::Point3_<float>", After::Refused);
        if (!headersFirst) {
            // The point's owner released, then the row that kept it alive.
            released.name += ", then the row";
            const auto act = released.act;
            released.act = [act](Scene& s) {
                act(s);
                s.o.releaseNow(*s.second);
            };
        }
        row.ends = {released};
        if (!headersFirst)  // the row keeps the point alive
            row.ends.push_back({"D/cv::Point3_<float> while the row lives", [](Scene& s) { s.o.releaseNow(*s.target); }, After::AsNow});
        row.freed = {sizeof(cv::Point3f), sizeof(cv::Mat), sizeof(cv::UMatData), sizeof(cv::BFMatcher), 2 * sizeof(cv::Mat)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u11. a kept view over storage an object lends -----------------------------------------

std::vector<Row> keptLentStorageRows() {
    std::vector<Row> rows;
    const std::string typedFloat = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]";
    const std::string reshape = "MF/cv::Mat/reshape@[int],[int]#[cv::Mat]";
    {
        // A descriptor's detector, a member vector of 32 floats the host set,
        // lent by DM/?get, viewed as 4x8 without a copy and given to a
        // matcher's add: gone with the descriptor, or once its own
        // setSVMDetector (of a detector of its size) or a member set of a
        // longer vector moves it.
        Row row;
        row.name = "A/cv::BFMatcher its add was given a 4x8 view of DM/?get/cv::HOGDescriptor/svmDetector";
        row.make = [typedFloat, reshape](Scene& s) {
            const cv::Mat d = descriptors(4, 1);
            const std::vector<float> values(d.begin<float>(), d.end<float>());
            s.second = &s.o.make("cv::HOGDescriptor", "A/cv::HOGDescriptor");
            {
                Owned o;
                const HArray& v = o.keepArray("float", make("V/float/createByData", {lit(HArray::numeric<float>(values, {1, values.size()}))}));
                expectSilent(call("DM/?set/cv::HOGDescriptor/svmDetector", {s.second, &v}));
            }
            s.lent = make("DM/?get/cv::HOGDescriptor/svmDetector", {s.second});
            s.target = &s.lent;
            s.equal = d;
            s.referrerClass = "cv::BFMatcher";
            s.referrer = bruteForce();
            Owned o;
            const HArray& t = o.keep("cv::Mat_<float>", make(typedFloat, {s.target, lit(i64(0))}));
            addTo(s.referrer, o.keep("cv::Mat", make(reshape, {&t, lit(i64(1)), lit(i64(4))})));
        };
        const auto movedText = [](const Scene& s) {
            return "storage of the vector of float at " + hexAddress(vectorIn(*s.target)) +
                   ", which is gone: the vector's elements moved or shrank";
        };
        row.ends = {{"D/cv::HOGDescriptor", [](Scene& s) { s.o.releaseNow(*s.second); }, After::Refused,
                     [](const Scene& s) {
                         return "the vector of float at " + hexAddress(vectorIn(*s.target)) + ", which is gone: its owner was released";
                     }},
                    {"MF/cv::HOGDescriptor/setSVMDetector of a detector of its descriptor's size",
                     [](Scene& s) {
                         const std::size_t n = cv::HOGDescriptor().getDescriptorSize();
                         Owned o;
                         const HArray& v = o.keepArray(
                             "float", make("V/float/createByData", {lit(HArray::numeric<float>(std::vector<float>(n, 0.5f), {1, n}))}));
                         const HArray& typed = o.keep("cv::Mat_<float>", make("A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]",
                                                                              {&v, lit(i64(0))}));
                         expectSilent(call("MF/cv::HOGDescriptor/setSVMDetector@[cv::_InputArray]ConstRef#[void]",
                                           {s.second, &o.make("cv::_InputArray", kMatInput, {&typed})}));
                     },
                     After::Refused, movedText},
                    {"DM/?set/cv::HOGDescriptor/svmDetector of 100 floats",
                     [](Scene& s) {
                         Owned o;
                         const HArray& v = o.keepArray(
                             "float", make("V/float/createByData", {lit(HArray::numeric<float>(std::vector<float>(100, 2), {1, 100}))}));
                         expectSilent(call("DM/?set/cv::HOGDescriptor/svmDetector", {s.second, &v}));
                     },
                     After::Refused, movedText}};
        row.uses = {matchUse(givenEqual(bruteForceL2))};
        row.freed = matcherFreed();
        row.freed.push_back(sizeof(cv::HOGDescriptor));
        rows.push_back(std::move(row));
    }
    {
        // A typed matrix over the node pool a sparse matrix lends, given to a
        // Hamming matcher's add: gone with the sparse matrix, or once appends
        // move the pool.
        Row row;
        row.name = "A/cv::BFMatcher, Hamming, its add was given a typed matrix over DM/?get/cv::SparseMat::Hdr/pool";
        row.make = [](Scene& s) {
            const HArray& dense = s.o.keep("cv::Mat", hostimages::matrixOf<float>(sparseSource()));
            s.second = &s.o.make("cv::SparseMat", "A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
            const cv::SparseMat direct(sparseSource());
            s.equal = cv::Mat(direct.hdr->pool, true);
            const HArray hdr = make("DM/?get/cv::SparseMat/hdr", {s.second});
            s.lent = make("DM/?get/cv::SparseMat::Hdr/pool", {&hdr});
            s.target = &s.lent;
            s.referrerClass = "cv::BFMatcher";
            s.referrer = bruteForce(cv::NORM_HAMMING);
            Owned o;
            addTo(s.referrer, o.keep("cv::Mat_<unsigned char>", make(kTypedBytes, {s.target, lit(i64(0))})));
        };
        row.ends = {{"D/cv::SparseMat", [](Scene& s) { s.o.releaseNow(*s.second); }, After::Refused,
                     [](const Scene& s) {
                         return "the vector of unsigned char at " + hexAddress(vectorIn(*s.target)) +
                                ", which is gone: its owner was released";
                     }},
                    appendsThatMove("unsigned char", [](Scene&) { return i64(5); }, After::Refused)};
        const std::size_t pool = cv::SparseMat(sparseSource()).hdr->pool.size();
        const cv::Mat query = (cv::Mat_<unsigned char>(2, 1) << 7, 200);
        row.uses = {matchUse([](const Scene& s) {
                                 cv::Ptr<cv::DescriptorMatcher> m = cv::makePtr<cv::BFMatcher>(cv::NORM_HAMMING, false);
                                 m->add(s.equal);
                                 return m;
                             },
                             query)};
        row.freed = {pool, 2 * pool, sizeof(cv::SparseMat), sizeof(cv::SparseMat::Hdr), sizeof(cv::BFMatcher), 2 * sizeof(cv::Mat)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u12. a member or an element given a view through its own handle, then copied ----------

std::vector<Row> givenThroughOwnHandleThenCopiedRows() {
    std::vector<Row> rows;
    const std::string assignTo = "MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]";
    // A camera's R, reached by DM/?get from element 0 of an array of one
    // camera, is given a 3x3 view by MF/cv::Mat/assignTo; the referrer is a
    // copy of the view, which each use gives that R again. The camera's copy
    // clones R, reading the view: removeLast, and an append that grows the
    // array, are refused once it went.
    const auto viewAsRByAssign = [assignTo](const Scene& s, const HArray& view) {
        const HArray camera = make("V/" + kCamera + "/getElem", {s.second, lit(i64(0))});
        const HArray r = make("DM/?get/cv::detail::CameraParams/R", {&camera});
        expectSilent(call(assignTo, {&view, &r, lit(i64(-1))}));
    };
    const std::string removeLast = "V/" + kCamera + "/removeLast", append = "V/" + kCamera + "/append";
    const auto cameraRow = [&](const std::string& name, Use use) {
        Row row;
        row.name = name + " of an array of cameras whose element 0's R, reached by DM/?get, was given a view by assignTo";
        row.make = [viewAsRByAssign](Scene& s) {
            const HArray& view = viewOver<double>(s, kRotation, 3);
            s.second = &s.o.keepArray(kCamera, hostarrays::newArray(kCamera, {1}));
            viewAsRByAssign(s, view);
            s.referrerClass = "cv::Mat";
            s.referrer = make(kCopy, {&view});
        };
        row.uses = {std::move(use)};
        row.ends = viewEnds<double>(After::Refused);
        row.freed = freedOf<double>(kRotation.size());
        row.freed.push_back(sizeof(cv::detail::CameraParams));
        rows.push_back(std::move(row));
    };
    cameraRow(removeLast, {"the removed camera's R", removeLast, 0,
                           [=](Scene& s) {
                               const CallResult r = call(removeLast, {s.second});
                               if (!served(r) || !s.lives) return Answer{r, served(r) ? "served" : reportText(r)};
                               std::string text = matText(objectOf<cv::detail::CameraParams>(r.outputs[0]).R);
                               libtest::release(kCamera, r.outputs[0]);
                               Owned o;
                               expectSilent(call(append, {s.second, &o.make(kCamera, "A/" + kCamera)}));
                               viewAsRByAssign(s, s.referrer);
                               return Answer{r, text};
                           },
                           [](Scene& s) { return matText(s.equal); }});
    cameraRow(append + " to the full array",
              {"element 0's R after the append", append, 0,
               [=](Scene& s) {
                   Owned o;
                   const CallResult r = call(append, {s.second, &o.make(kCamera, "A/" + kCamera)});
                   if (!served(r) || !s.lives) return Answer{r, served(r) ? "served" : reportText(r)};
                   const std::string text = matText(camerasOf(s).front().R);
                   viewAsRByAssign(s, s.referrer);
                   return Answer{r, text};
               },
               [](Scene& s) { return matText(s.equal); }});

    // Element 0 of an array of one matrix, reached by getElem, is given T's
    // view by assignTo; the array's own operations then copy it.
    const std::string getElem = "V/cv::Mat/getElem";
    const auto matsGiven = [assignTo, getElem](Scene& s) -> const HArray& {
        const HArray& t = typedOverVector(s);
        const HArray& mats = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
        expectSilent(call(assignTo, {&t, lit(make(getElem, {&mats, lit(i64(0))})), lit(i64(-1))}));
        return mats;
    };
    {
        Row row;
        row.name = "V/cv::Mat/getElem of element 1, appended as a copy of element 0 (which grows the array), whose handle "
                   "T was assigned to";
        row.make = [matsGiven, getElem](Scene& s) {
            const HArray& mats = matsGiven(s);
            expectSilent(call("V/cv::Mat/append", {&mats, lit(make(getElem, {&mats, lit(i64(0))}))}));
            s.referrerClass = "cv::Mat";
            s.referrer = make(getElem, {&mats, lit(i64(1))});
            s.borrowed = true;
        };
        row.uses = matrixUses(3);
        row.ends = vectorEnds(After::Refused);
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    {
        Row row;
        row.name = "V/cv::Mat/removeLast's owning copy of element 0, whose handle T was assigned to";
        row.make = [matsGiven](Scene& s) {
            const HArray& mats = matsGiven(s);
            s.referrerClass = "cv::Mat";
            s.referrer = make("V/cv::Mat/removeLast", {&mats});
        };
        row.uses = matrixUses(3);
        row.ends = vectorEnds(After::Refused);
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u13. cameras whose R is a view, given to a stitcher as a vector parameter ---------------

// setTransform copies the cameras (their copy clones R, reading the view)
// and takes owned images: once R's vector went, the stitcher's uses are
// served, its cameras' R as OpenCV's clone has it.
std::vector<Row> camerasGivenAsAParameterRows() {
    const std::string setTransform = "MF/cv::Stitcher/setTransform@[cv::_InputArray]ConstRef,[std::__1::vector<cv::detail::"
                                     "CameraParams, std::__1::allocator<cv::detail::CameraParams>>]ConstRef#[cv::Stitcher::Status]";
    const std::string cameras = "MF/cv::Stitcher/cameras#[std::__1::vector<cv::detail::CameraParams, std::__1::allocator<cv::detail::"
                                "CameraParams>>]";
    Row row;
    row.name = "a stitcher given by setTransform owned images and an array of two cameras, element 0's R a view";
    row.make = [setTransform](Scene& s) {
        const HArray& view = viewOver<double>(s, kRotation, 3);
        s.second = &s.o.keepArray(kCamera, hostarrays::newArray(kCamera, {2}));
        viewAsR(s, view);
        const MadeStitcher m = stitcherMade(s);
        Owned o;
        const HArray& images = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {2}));
        for (int i : {0, 1}) hostarrays::vectorOf<cv::Mat>(images)[static_cast<std::size_t>(i)] = halvesOf(stackedViews(0))[static_cast<std::size_t>(i)].clone();
        const CallResult r = call(setTransform, {&m.stitcher, &o.make("cv::_InputArray", kMatsInput, {&images}), s.second});
        ASSERT_TRUE(r.ok()) << reportText(r);
        EXPECT_EQ(numberOf(r.outputs[0]), num(static_cast<int>(cv::Stitcher::OK)));
        s.referrerClass = "cv::Stitcher";
        s.referrer = m.stitcher;
        s.borrowed = true;
    };
    row.uses = {stitcherQueries([] { return cv::Stitcher::create(cv::Stitcher::PANORAMA); })[0],
                {"cameras, element 0's R cloned", cameras, 0,
                 [cameras](Scene& s) {
                     const CallResult r = call(cameras, {&s.referrer});
                     if (!r.ok()) return Answer{r, reportText(r)};
                     const HArray& list = r.outputs[0];
                     std::string text = matText(hostarrays::vectorOf<cv::detail::CameraParams>(list).at(0).R);
                     hostarrays::deleteArray(kCamera, list);
                     return Answer{r, text};
                 },
                 [](Scene& s) { return matText(s.equal.clone()); }}};
    row.ends = viewEnds<double>(After::AsNow);
    row.freed = freedOf<double>(kRotation.size());
    return {row};
}

// ---- u14. a matcher given a device-side view --------------------------------------------

// A brute-force matcher's add given a device-side view (T's 4x8 reshape
// mapped by getUMat), which joins its device-side collection; the mapped
// matrix, the reshape and T released.
std::vector<Row> deviceViewAddedRows() {
    Row row;
    row.name = "A/cv::BFMatcher its add was given MF/cv::Mat/getUMat of a 4x8 view; the device matrix and the view released";
    row.make = [](Scene& s) {
        const cv::Mat d = descriptors(4, 1);
        const std::vector<float> values(d.begin<float>(), d.end<float>());
        s.target = &s.o.keepArray("float", make("V/float/createByData", {lit(HArray::numeric<float>(values, {1, values.size()}))}));
        s.equal = d;
        s.referrerClass = "cv::BFMatcher";
        s.referrer = bruteForce();
        Owned o;
        const HArray& t = o.keep("cv::Mat_<float>", make("A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]", {s.target, lit(i64(0))}));
        const HArray& view = o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&t, lit(i64(1)), lit(i64(4))}));
        const HArray& device = o.keep("cv::UMat", make("MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                                                       {&view, lit(i64(cv::ACCESS_READ)), lit(i64(cv::USAGE_DEFAULT))}));
        expectSilent(call(kAdd, {&s.referrer, &o.make("cv::_InputArray", "A/cv::_InputArray@[cv::UMat]ConstRef", {&device})}));
    };
    row.uses = {matchUse(givenEqual(bruteForceL2))};
    row.ends = viewEnds<float>(After::Refused);
    row.freed = matcherFreed();
    return {row};
}

// ---- u15. an array of stitchers that appends move -------------------------------------------

// Element 0 of an array of stitchers, set to a copy of a stitcher from its
// factory, is estimated over views through its handle; appends of that
// stitcher then move the array: the element keeps the images where it lies.
std::vector<Row> movedStitcherArrayRows() {
    Row row;
    row.name = "V/cv::Stitcher/getElem of element 0, estimated over views, of an array of stitchers that appends moved";
    row.make = [](Scene& s) {
        const Images images = imagesOver(s, 0);
        s.target = images.vector;
        const MadeStitcher m = stitcherMade(s);
        const HArray& a = s.o.keepArray("cv::Stitcher", hostarrays::newArray("cv::Stitcher", {1}));
        expectSilent(call("V/cv::Stitcher/setElem", {&a, lit(i64(0)), &m.stitcher}));
        estimated(make("V/cv::Stitcher/getElem", {&a, lit(i64(0))}), images);
        if (::testing::Test::HasFatalFailure()) return;
        const void* storage = storageOf(vectorIn(a));
        for (int i = 0; i < 64 && storageOf(vectorIn(a)) == storage; ++i) expectSilent(call("V/cv::Stitcher/append", {&a, &m.stitcher}));
        EXPECT_NE(storageOf(vectorIn(a)), storage) << "the array did not move";
        s.referrerClass = "cv::Stitcher";
        s.referrer = make("V/cv::Stitcher/getElem", {&a, lit(i64(0))});
        s.borrowed = true;
    };
    row.uses = stitcherQueries([] { return directStitcher(0, 0, false); });
    row.ends = viewEnds<unsigned char>(After::Refused);
    row.freed = freedOfImages();
    return {row};
}

// ---- u16. a matcher's clone --------------------------------------------------------------

// A brute-force matcher's clone with its train data clones the descriptors
// its add kept: the clone depends on nothing, and is served once the view went.
std::vector<Row> clonedMatcherRows() {
    Row row;
    row.name = "MF/cv::DescriptorMatcher/clone, with train data, of a matcher whose add was given a view";
    row.make = [](Scene& s) {
        const HArray& view = descriptorView(s);
        const HArray& m = s.o.keep("cv::BFMatcher", bruteForce());
        addTo(m, view);
        const HArray& clone = s.o.make("cv::Ptr<cv::DescriptorMatcher>", "MF/cv::DescriptorMatcher/clone@[bool]#[cv::Ptr<cv::DescriptorMatcher>]",
                                       {&m, lit(i64(0))});
        s.referrerClass = "cv::DescriptorMatcher";
        s.referrer = make(kMatcherBase, {&clone});
        s.borrowed = true;
    };
    row.uses = {matchUse(givenEqual(bruteForceL2)), trainUse()};
    row.ends = viewEnds<float>(After::AsNow);
    row.freed = matcherFreed();
    return {row};
}

// ---- u17. a kept view over an element of a host-side array ----------------------------------

// Class weights that are a typed matrix over element 0 of a host-side
// array of two points, made without a copy: refused once the array went or
// appends moved its elements; served where the element was set anew in
// place, as OpenCV reads it there.
std::vector<Row> keptElementViewRows() {
    const std::string points = "cv::Point_<double>";
    Row row;
    row.name = "MF/cv::ml::SVM/setClassWeights given a typed matrix over element 0 of an array of points, released";
    row.make = [points](Scene& s) {
        s.target = &s.o.keepArray(points, hostarrays::newArray(points, {2}));
        hostarrays::vectorOf<cv::Point2d>(*s.target)[0] = cv::Point2d(0.25, 4);
        hostarrays::vectorOf<cv::Point2d>(*s.target)[1] = cv::Point2d(1, 1);
        s.equal = (cv::Mat_<double>(2, 1) << 0.25, 4);
        const HArray& svm = s.o.make("cv::Ptr<cv::ml::SVM>", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]");
        s.referrerClass = "cv::ml::SVM";
        s.referrer = make("MF/static/BasePtr<cv::ml::SVM>/getBasePtr@[cv::Ptr<cv::ml::SVM>]#[cv::ml::SVM]Ptr", {&svm});
        s.borrowed = true;
        const HArray element = make("V/" + points + "/getElem", {s.target, lit(i64(0))});
        const HArray t = make("A/cv::Mat_<double>@[cv::Point_<double>]ConstRef,[bool]", {&element, lit(i64(0))});
        expectSilent(call("MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]", {&s.referrer, &t}));
        libtest::release("cv::Mat_<double>", t);
    };
    const std::string get = "MF/cv::ml::SVM/getClassWeights#[cv::Mat]";
    row.uses = {{"getClassWeights", get, 0,
                 [get](Scene& s) { return single(s, call(get, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
                 [](Scene& s) { return matText(s.equal); }}};
    row.ends = {deleteOf(points, After::Refused),
                {"default appends that move the array",
                 [points](Scene& s) {
                     const void* storage = storageOf(vectorIn(*s.target));
                     for (int i = 0; i < 64 && storageOf(vectorIn(*s.target)) == storage; ++i)
                         expectSilent(call("V/" + points + "/append", {s.target}));
                     ASSERT_NE(storageOf(vectorIn(*s.target)), storage) << "the array did not move";
                 },
                 After::Refused,
                 [points](const Scene& s) {
                     return "storage of the vector of " + points + " at " + hexAddress(vectorIn(*s.target)) +
                            ", which is gone: the vector's elements moved or shrank";
                 }},
                {"V/" + points + "/setElem of element 0",
                 [points](Scene& s) {
                     Owned o;
                     expectSilent(call("V/" + points + "/setElem",
                                       {s.target, lit(i64(0)), &o.make(points, "A/" + points + "@[double],[double]", {lit(f64(3)), lit(f64(-1))})}));
                     s.equal = (cv::Mat_<double>(2, 1) << 3, -1);
                 },
                 After::AsNow}};
    row.freed = {2 * sizeof(cv::Point2d), 4 * sizeof(cv::Point2d), sizeof(std::vector<cv::Point2d>), sizeof(cv::Mat), sizeof(cv::UMatData)};
    return {row};
}

// ---- u18. what an object keeps, where no header over the storage is left -----------------

// The class weights of a C-SVC, the samples of training data, each a view
// over a host-side vector made through T and a reshape that are then
// released, so that what the object keeps is all that views the vector.
// The SVM trains (reading its weights) and predicts; the data hands out
// its training samples (reading its samples).
std::vector<Row> keptAloneRows() {
    const std::string typedFloat = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]",
                      typedDouble = "A/cv::Mat_<double>@[" + vectors::kVecDouble + "]ConstRef,[bool]",
                      reshape = "MF/cv::Mat/reshape@[int],[int]#[cv::Mat]";
    std::vector<Row> rows;
    {
        Row row;
        row.name = "a C-SVC whose MF/cv::ml::SVM/setClassWeights was given a 1x2 view; the view and T released";
        row.make = [=](Scene& s) {
            const std::vector<double> weights = {1, 2};
            s.target = &s.o.keepArray("double", make("V/double/createByData", {lit(HArray::numeric<double>(weights, {1, 2}))}));
            s.equal = (cv::Mat_<double>(1, 2) << 1, 2);
            const HArray& svm = s.o.make("cv::Ptr<cv::ml::SVM>", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]");
            s.referrerClass = "cv::ml::SVM";
            s.referrer = make("MF/static/BasePtr<cv::ml::SVM>/getBasePtr@[cv::Ptr<cv::ml::SVM>]#[cv::ml::SVM]Ptr", {&svm});
            s.borrowed = true;
            expectSilent(call("MF/cv::ml::SVM/setKernel@[int]#[void]", {&s.referrer, lit(i64(cv::ml::SVM::LINEAR))}));
            Owned o;
            const HArray& t = o.keep("cv::Mat_<double>", make(typedDouble, {s.target, lit(i64(0))}));
            const HArray& view = o.keep("cv::Mat", make(reshape, {&t, lit(i64(1)), lit(i64(1))}));
            expectSilent(call("MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]", {&s.referrer, &view}));
        };
        row.uses = {{"train, then predict", kModelTrain, 0,
                     [](Scene& s) {
                         Owned o;
                         const auto in = [&o](const cv::Mat& v) -> const HArray& {
                             return o.make("cv::_InputArray", kMatInput, {&o.keep("cv::Mat", hostimages::matrixOf(v))});
                         };
                         const CallResult r =
                             call(kModelTrain, {&s.referrer, &in(kModelSamples), lit(i64(cv::ml::ROW_SAMPLE)), &in(kModelLabels)});
                         if (!served(r) || !s.lives) return Answer{r, served(r) ? "served" : reportText(r)};
                         const std::string trained = numberOf(r.outputs[0]);
                         return Answer{r, trained + " " + numberOf(make(kModelPredict, {&s.referrer, &in(kModelQuery)}))};
                     },
                     [](Scene& s) {
                         cv::Ptr<cv::ml::SVM> m = cv::ml::SVM::create();
                         m->setKernel(cv::ml::SVM::LINEAR);
                         m->setClassWeights(s.equal);
                         const std::string trained = num(m->train(kModelSamples, cv::ml::ROW_SAMPLE, kModelLabels));
                         return trained + " " + num(m->predict(kModelQuery));
                     }}};
        row.ends = viewEnds<double>(After::Refused);
        row.ends.push_back({"V/double/removeLast, which cuts the view", [](Scene& s) { (void)call("V/double/removeLast", {s.target}); },
                            After::Refused, [](const Scene& s) {
                                return "storage of the vector of double at " + hexAddress(vectorIn(*s.target)) +
                                       ", which is gone: the vector's elements moved or shrank";
                            }});
        row.freed = freedOf<double>(2);
        rows.push_back(std::move(row));
    }
    {
        const cv::Mat responses = (cv::Mat_<float>(4, 1) << 0, 1, 0, 1);
        Row row;
        row.name = "MF/static/cv::ml::TrainData/create over samples that are a 4x8 view; the view and T released";
        row.make = [=](Scene& s) {
            const cv::Mat d = descriptors(4, 1);
            const std::vector<float> values(d.begin<float>(), d.end<float>());
            s.target = &s.o.keepArray("float", make("V/float/createByData", {lit(HArray::numeric<float>(values, {1, values.size()}))}));
            s.equal = d;
            Owned o;
            const HArray& t = o.keep("cv::Mat_<float>", make(typedFloat, {s.target, lit(i64(0))}));
            const HArray& view = o.keep("cv::Mat", make(reshape, {&t, lit(i64(1)), lit(i64(4))}));
            const HArray& r = o.keep("cv::Mat", hostimages::matrixOf<float>(responses));
            const HArray& ptr = s.o.make(
                "cv::Ptr<cv::ml::TrainData>",
                "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
                "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
                "ConstRef#[cv::Ptr<cv::ml::TrainData>]",
                {&o.make("cv::_InputArray", kMatInput, {&view}), lit(i64(cv::ml::ROW_SAMPLE)), &o.make("cv::_InputArray", kMatInput, {&r})});
            s.referrerClass = "cv::ml::TrainData";
            s.referrer = make("MF/static/BasePtr<cv::ml::TrainData>/getBasePtr@[cv::Ptr<cv::ml::TrainData>]#[cv::ml::TrainData]Ptr", {&ptr});
            s.borrowed = true;
        };
        const std::string trainSamples = "MF/cv::ml::TrainData/getTrainSamples@[int],[bool],[bool]#[cv::Mat]";
        row.uses = {{"getTrainSamples", trainSamples, 0,
                     [trainSamples](Scene& s) {
                         return single(s, call(trainSamples, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf));
                     },
                     [responses](Scene& s) {
                         return matText(cv::ml::TrainData::create(s.equal, cv::ml::ROW_SAMPLE, responses)->getTrainSamples());
                     }}};
        row.ends = viewEnds<float>(After::Refused);
        row.freed = freedOf<float>(32);
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u19. a stitcher's call that threw ---------------------------------------------------

// A stitcher estimated over views of V1 is given views of V2 by a call that
// throws: an estimate of two-channel images (OpenCV takes the images, then
// its feature finder's conversion to grey asserts), whose state then shares
// V2 alone; or a compose of one image (OpenCV asserts the count first),
// whose state still shares V1 alone. Its uses are refused once what it
// shares went, and served once the other went.
std::vector<Row> stitcherCallThatThrewRows() {
    // The halves of the vector's bytes as images of two channels (ORB's
    // conversion to grey asserts three or four).
    const auto twoChannelHalvesOf = [](Scene& s, const HArray& vector) -> const HArray& {
        const HArray& typed = s.o.keep("cv::Mat_<unsigned char>", make(kTypedBytes, {&vector, lit(i64(0))}));
        const HArray& whole = s.o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&typed, lit(i64(2)), lit(i64(200))}));
        const HArray& halves = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {2}));
        for (int i : {0, 1}) {
            const HArray half = make("MF/cv::Mat/rowRange@[int],[int]#[cv::Mat]", {&whole, lit(i64(i * 100)), lit(i64((i + 1) * 100))});
            expectSilent(call("V/cv::Mat/setElem", {&halves, lit(i64(i)), &half}));
            libtest::release("cv::Mat", half);
        }
        return s.o.make("cv::_InputArray", kMatsInput, {&halves});
    };
    const auto oneImageOf = [](Scene& s, const HArray& vector) -> const HArray& {
        const HArray& typed = s.o.keep("cv::Mat_<unsigned char>", make(kTypedBytes, {&vector, lit(i64(0))}));
        const HArray& whole = s.o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&typed, lit(i64(3)), lit(i64(200))}));
        const HArray& one = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
        const HArray half = make("MF/cv::Mat/rowRange@[int],[int]#[cv::Mat]", {&whole, lit(i64(0)), lit(i64(100))});
        expectSilent(call("V/cv::Mat/setElem", {&one, lit(i64(0)), &half}));
        libtest::release("cv::Mat", half);
        return s.o.make("cv::_InputArray", kMatsInput, {&one});
    };
    const auto throwing = [](const CallResult& r) {
        EXPECT_EQ(r.errorCalls, 1) << "the call was served";
        EXPECT_EQ(r.outputCalls, 0);
    };
    struct Way {
        std::string name;
        std::function<void(Scene&, const HArray& stitcher, const Images& v2)> call;
        std::function<void(cv::Stitcher&)> direct;
        int shares;  // the vector its state shares after it
    };
    const std::vector<Way> ways = {
        {"MF/cv::Stitcher/estimateTransform given two-channel views of V2, which threw",
         [=](Scene& s, const HArray& stitcher, const Images& v2) {
             throwing(call(kEstimate, {&stitcher, &twoChannelHalvesOf(s, *v2.vector)}));
         },
         [](cv::Stitcher& d) {
             const cv::Mat two = stackedViews(40).reshape(2, 200);
             try {
                 (void)d.estimateTransform(std::vector<cv::Mat>{two.rowRange(0, 100), two.rowRange(100, 200)});
             } catch (const cv::Exception&) {
             }
         },
         2},
        {"MF/cv::Stitcher/composePanorama given one view of V2, which threw",
         [=](Scene& s, const HArray& stitcher, const Images& v2) {
             (void)v2;
             Owned o;
             const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
             const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
             throwing(call(kComposeImages, {&stitcher, &oneImageOf(s, *v2.vector), &out}));
         },
         [](cv::Stitcher& d) {
             cv::Mat pano;
             try {
                 (void)d.composePanorama(std::vector<cv::Mat>{halvesOf(stackedViews(40))[0]}, pano);
             } catch (const cv::Exception&) {
             }
         },
         1},
    };
    std::vector<Row> rows;
    for (const Way& w : ways)
        for (int target : {1, 2}) {
            Row row;
            row.name = "a stitcher estimated over views of V1, then " + w.name + "; V" + num(target) + " ends";
            row.make = [w, target](Scene& s) {
                const Images v1 = imagesOver(s, 0), v2 = imagesOver(s, 40);
                const MadeStitcher m = stitcherMade(s);
                estimated(m.stitcher, v1);
                if (::testing::Test::HasFatalFailure()) return;
                w.call(s, m.stitcher, v2);
                s.target = target == 1 ? v1.vector : v2.vector;
                s.referrerClass = "cv::Stitcher";
                s.referrer = m.stitcher;
                s.borrowed = true;
            };
            row.uses = stitcherQueries([w] {
                cv::Ptr<cv::Stitcher> d = directStitcher(0, 0, false);
                w.direct(*d);
                return d;
            });
            row.ends = viewEnds<unsigned char>(target == w.shares ? After::Refused : After::AsNow);
            row.freed = freedOfImages();
            rows.push_back(std::move(row));
        }
    return rows;
}

// ---- u20. what a matcher lends, once a copy of it keeps the view and it is cleared --------

std::vector<Row> lentThenChangedRows() {
    std::vector<Row> rows;
    // A proxy over the train descriptors of a matcher M, which a copy made by
    // the copy constructor's key keeps, M then cleared: once the view went,
    // the proxy over M's (empty) descriptors is served.
    {
        Row row;
        row.name = kMatsInput + " over the train descriptors of a matcher whose add was given a view, copied, then cleared";
        row.make = [](Scene& s) {
            const HArray& view = descriptorView(s);
            const HArray& m = s.o.keep("cv::BFMatcher", bruteForce());
            addTo(m, view);
            const HArray train = make(kGetTrain, {&m});
            s.o.make("cv::BFMatcher", "A/cv::BFMatcher@[cv::BFMatcher]ConstRef", {&m});
            expectSilent(call(kClear, {&m}));
            s.object = vectorIn(train);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {&train});
        };
        row.uses = {proxyTotal(), proxyKind()};
        row.ends = viewEnds<float>(After::AsNow);
        row.freed = matcherFreed();
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u21. training data reached through its shared pointer -----------------------------------

// Training data over samples that are a 4x8 view, given by its pointer to
// an SVM's train: the train reads the samples, and is refused once they went.
std::vector<Row> trainDataByPointerRows() {
    const std::string train = "MF/cv::ml::StatModel/train@[cv::Ptr<cv::ml::TrainData>]ConstRef,[int]#[bool]";
    const cv::Mat labels = (cv::Mat_<int>(4, 1) << 0, 1, 0, 1);
    Row row;
    row.name = "the cv::Ptr<cv::ml::TrainData> MF/static/cv::ml::TrainData/create made over samples that are a view";
    row.make = [labels](Scene& s) {
        const HArray& view = descriptorView(s);
        Owned o;
        s.referrerClass = "cv::Ptr<cv::ml::TrainData>";
        s.referrer = make("MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
                          "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
                          "ConstRef#[cv::Ptr<cv::ml::TrainData>]",
                          {&o.make("cv::_InputArray", kMatInput, {&view}), lit(i64(cv::ml::ROW_SAMPLE)),
                           &o.make("cv::_InputArray", kMatInput, {&o.keep("cv::Mat", hostimages::matrixOf(labels))})});
    };
    row.uses = {{"an SVM's train on it", train, 1,
                 [train](Scene& s) {
                     Owned o;
                     const HArray& svm = o.make("cv::Ptr<cv::ml::SVM>", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]");
                     const HArray model =
                         make("MF/static/BasePtr<cv::ml::SVM>/getBasePtr@[cv::Ptr<cv::ml::SVM>]#[cv::ml::SVM]Ptr", {&svm});
                     expectSilent(call("MF/cv::ml::SVM/setKernel@[int]#[void]", {&model, lit(i64(cv::ml::SVM::LINEAR))}));
                     const CallResult r = call(train, {&model, &s.referrer});
                     if (!r.ok()) return Answer{r, reportText(r)};
                     const cv::Mat q = descriptors(1, 1);
                     const std::string trained = numberOf(r.outputs[0]);
                     return Answer{r, trained + " " + numberOf(make(kModelPredict, {&model, &o.make("cv::_InputArray", kMatInput,
                                                                                                   {&o.keep("cv::Mat", hostimages::matrixOf(q))})}))};
                 },
                 [labels](Scene& s) {
                     cv::Ptr<cv::ml::SVM> m = cv::ml::SVM::create();
                     m->setKernel(cv::ml::SVM::LINEAR);
                     const std::string trained = num(m->train(cv::ml::TrainData::create(s.equal, cv::ml::ROW_SAMPLE, labels)));
                     return trained + " " + num(m->predict(descriptors(1, 1)));
                 }}};
    row.ends = viewEnds<float>(After::Refused);
    row.freed = freedOf<float>(32);
    return {row};
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, ReachedAgainAnswerAsOpenCVWhileTheVectorLives) { run(reachedRows(), false); }
TEST_F(MatrixHeaders, ReachedAgainAndWhatIsMadeFromThemAreRefusedOnceTheVectorGoes) { run(reachedRows(), true); }

TEST_F(MatrixHeaders, OwnedMatricesGivenTheViewAnswerAsOpenCVWhileTheVectorLives) { run(givenViewRows(), false); }
TEST_F(MatrixHeaders, OwnedMatricesGivenTheViewAreRefusedOnceTheVectorGoes) { run(givenViewRows(), true); }

TEST_F(MatrixHeaders, ProxiesOverAReachedHandleAnswerAsOpenCVWhileTheVectorLives) {
    run(proxyOverReachedRows(), false);
}
TEST_F(MatrixHeaders, ProxiesOverAReachedHandleAreRefusedOnceTheVectorGoes) { run(proxyOverReachedRows(), true); }

TEST_F(MatrixHeaders, HostArraysHoldingTheViewAnswerAsOpenCVWhileTheVectorLives) { run(hostArrayRows(), false); }
TEST_F(MatrixHeaders, HostArraysHoldingTheViewAreRefusedOnceTheVectorGoes) { run(hostArrayRows(), true); }

TEST_F(MatrixHeaders, VectorsAnObjectLendsAnswerAsOpenCVWhileItLives) { run(lentVectorRows(), false); }
TEST_F(MatrixHeaders, VectorsAnObjectLendsAreRefusedOnceItsLastOwnerGoes) { run(lentVectorRows(), true); }

TEST_F(MatrixHeaders, TypedMatricesOverASparsePoolAnswerAsOpenCVWhileItLives) { run(sparsePoolRows(), false); }
TEST_F(MatrixHeaders, TypedMatricesOverASparsePoolAreRefusedOnceItGoesOrMoves) { run(sparsePoolRows(), true); }

TEST_F(MatrixHeaders, MatricesWithDataOfTheirOwnAnswerAsOpenCVWhileTheVectorLives) { run(ownDataRows(), false); }
TEST_F(MatrixHeaders, MatricesWithDataOfTheirOwnAreServedOnceTheVectorGoes) { run(ownDataRows(), true); }

TEST_F(MatrixHeaders, DeviceSideMatricesOverTheViewAnswerAsOpenCVWhileTheVectorLives) { run(deviceRows(), false); }
TEST_F(MatrixHeaders, DeviceSideMatricesOverTheViewAreRefusedOnceTheVectorGoes) { run(deviceRows(), true); }

TEST_F(MatrixHeaders, MembersGivenTheViewAnswerAsOpenCVWhileTheVectorLives) { run(memberRows(), false); }
TEST_F(MatrixHeaders, ObjectsWhoseMemberWasGivenTheViewAreRefusedOnceTheVectorGoes) { run(memberRows(), true); }

TEST_F(MatrixHeaders, HeadersInObjectsGivenTheViewThroughTheirOwnHandleAnswerAsOpenCVWhileTheVectorLives) {
    run(objectHeaderRows(), false);
}
TEST_F(MatrixHeaders, ObjectsWhoseHeaderWasGivenTheViewThroughItsOwnHandleAreRefusedOnceTheVectorGoes) {
    run(objectHeaderRows(), true);
}

TEST_F(MatrixHeaders, ElementsGivenTheViewThroughTheirOwnHandleAnswerAsOpenCVWhileTheVectorLives) {
    run(elementHeaderRows(), false);
}
TEST_F(MatrixHeaders, ProxiesOverElementsGivenTheViewThroughTheirOwnHandleAreRefusedOnceTheVectorGoes) {
    run(elementHeaderRows(), true);
}

TEST_F(MatrixHeaders, VectorsOfHeadersGivenAsParametersAnswerAsOpenCVWhileTheStorageLives) {
    run(vectorParameterRows(), false);
}
TEST_F(MatrixHeaders, VectorsOfHeadersGivenAsParametersAreRefusedOnceTheStorageGoes) {
    run(vectorParameterRows(), true);
}

TEST_F(MatrixHeaders, CamerasWhoseRIsAViewAnswerAsOpenCVWhileTheVectorLives) { run(cameraRows(), false); }
TEST_F(MatrixHeaders, CamerasWhoseRIsAViewAndTheirArraysAreRefusedOnceTheVectorGoes) { run(cameraRows(), true); }

TEST_F(MatrixHeaders, ObjectsThatKeepAnInputViewingTheVectorAnswerAsOpenCVWhileItLives) { run(keptInputRows(), false); }
TEST_F(MatrixHeaders, ObjectsThatKeepAnInputViewingTheVectorAreRefusedOnceItGoes) { run(keptInputRows(), true); }

TEST_F(MatrixHeaders, ObjectsThatNoLongerKeepTheViewAnswerAsOpenCVWhileTheVectorLives) { run(keptThenGoneRows(), false); }
TEST_F(MatrixHeaders, ObjectsThatNoLongerKeepTheViewAreServedOnceTheVectorGoes) { run(keptThenGoneRows(), true); }

TEST_F(MatrixHeaders, HeadersGivenDataOfTheirOwnAfterTheEndAnswerAsOpenCVWhileTheVectorLives) {
    run(servedAfterTheEndRows(), false);
}
TEST_F(MatrixHeaders, ReleaseCreateAndMemberSetOfAHeaderOverGoneStorageAreServed) {
    run(servedAfterTheEndRows(), true);
}

TEST_F(MatrixHeaders, IteratorsOverTheViewAnswerAsOpenCVWhileTheVectorLives) { run(iteratorRows(), false); }
TEST_F(MatrixHeaders, IteratorsOverTheViewAreRefusedOnceTheVectorGoes) { run(iteratorRows(), true); }

TEST_F(MatrixHeaders, CopiesMadeByAHostArraysOwnOperationsAnswerAsOpenCVWhileTheVectorLives) {
    run(copiedMatcherRows(), false);
    run(copiedStitcherRows(), false);
}
TEST_F(MatrixHeaders, CopiesMadeByAHostArraysOwnOperationsAreRefusedOnceTheVectorGoes) {
    run(copiedMatcherRows(), true);
    run(copiedStitcherRows(), true);
}

TEST_F(MatrixHeaders, CamerasCopiedByTheirArraysOwnOperationsAnswerAsOpenCVWhileTheVectorLives) {
    run(copiedCameraRows(), false);
}
TEST_F(MatrixHeaders, CamerasCopiedByTheirArraysOwnOperationsAreServedOnceTheVectorGoes) { run(copiedCameraRows(), true); }

TEST_F(MatrixHeaders, HeadersACallLeavesInAVectorOfMatricesAnswerAsOpenCVWhileTheVectorLives) {
    run(writtenHeaderRows(), false);
    run(refinedGuessRows(), false);
}
TEST_F(MatrixHeaders, HeadersACallLeavesInAVectorOfMatricesAreRefusedOnceTheVectorGoes) {
    run(writtenHeaderRows(), true);
    run(refinedGuessRows(), true);
}

TEST_F(MatrixHeaders, ObjectsReachedThroughASharedPointerAnswerAsOpenCVWhileTheVectorLives) {
    run(sharedMatcherRows(), false);
    run(lastImagesRows(), false);
}
TEST_F(MatrixHeaders, ObjectsReachedThroughASharedPointerAreRefusedOnceTheVectorGoes) {
    run(sharedMatcherRows(), true);
    run(lastImagesRows(), true);
}

TEST_F(MatrixHeaders, ViewsOfNewStorageAtAGoneViewsAddressAnswerAsOpenCVWhileTheFirstVectorLives) {
    run(newStorageRows(), false);
}
TEST_F(MatrixHeaders, ViewsOfNewStorageAtAGoneViewsAddressAreServedOnceTheFirstVectorGoes) { run(newStorageRows(), true); }

TEST_F(MatrixHeaders, WhatAnObjectsStateNoLongerSharesAnswersAsOpenCVWhileTheVectorLives) { run(notSharedRows(), false); }
TEST_F(MatrixHeaders, WhatAnObjectsStateNoLongerSharesIsServedOnceTheVectorGoes) { run(notSharedRows(), true); }


TEST_F(MatrixHeaders, CallsThatReplaceWhatAnObjectKeptAnswerAsOpenCVWhileTheVectorLives) { run(replacedOnceGoneRows(), false); }
TEST_F(MatrixHeaders, CallsThatReplaceWhatAnObjectKeptAreServedOnceTheVectorWent) { run(replacedOnceGoneRows(), true); }
TEST_F(MatrixHeaders, StitchersGivenImagesAnewAnswerAsOpenCVWhileTheVectorLives) { run(stitcherAnewRows(false), false); }
TEST_F(MatrixHeaders, StitchersGivenImagesAnewAreServedAndComposingNoneIsRefusedOnceTheVectorWent) {
    run(stitcherAnewRows(true), true);
}

TEST_F(MatrixHeaders, ModelsTrainedAfterASetterGivenAViewAnswerAsOpenCVWhileTheVectorLives) {
    run(trainedAfterASetterRows(), false);
}
TEST_F(MatrixHeaders, ModelsTrainedAfterASetterGivenAViewFollowWhatTheirStateSharesOnceTheVectorGoes) {
    run(trainedAfterASetterRows(), true);
}

TEST_F(MatrixHeaders, CopiesOfAKeepingElementOfAnotherArrayAnswerAsOpenCVWhileTheVectorLives) {
    run(copiedFromAnotherArrayRows(), false);
}
TEST_F(MatrixHeaders, CopiesOfAKeepingElementOfAnotherArrayAreRefusedOnceTheVectorGoes) { run(copiedFromAnotherArrayRows(), true); }

TEST_F(MatrixHeaders, InterleavedOperationsOnAnArrayOfMatchersAnswerAsOpenCVWhileTheVectorLives) {
    run(matcherArrayInterleavingRows(), false);
}
TEST_F(MatrixHeaders, InterleavedOperationsOnAnArrayOfMatchersFollowWhatEachElementKeepsOnceTheVectorGoes) {
    run(matcherArrayInterleavingRows(), true);
}

TEST_F(MatrixHeaders, ExtractorsAndTheMatchersTheyHoldAnswerAsOpenCVWhileTheVectorLives) { run(extractorAndMatcherRows(), false); }
TEST_F(MatrixHeaders, ExtractorsAndTheMatchersTheyHoldFollowWhatTheyKeepOnceTheVectorGoes) { run(extractorAndMatcherRows(), true); }

TEST_F(MatrixHeaders, AFlannMatchersTrainAnswersAsOpenCVWhileTheVectorLives) { run(flannTrainRows(), false); }
TEST_F(MatrixHeaders, AFlannMatchersTrainIsRefusedOnceTheVectorGoes) { run(flannTrainRows(), true); }

TEST_F(MatrixHeaders, StitchersCopiedAfterAComposeGivenImagesAnswerAsOpenCVWhileTheVectorsLive) {
    run(stitcherCopiedAfterComposeRows(), false);
}
TEST_F(MatrixHeaders, StitchersCopiedAfterAComposeGivenImagesFollowTheImagesTheyKeep) { run(stitcherCopiedAfterComposeRows(), true); }

TEST_F(MatrixHeaders, TrainingDataSplitAfterItWasMadeOverViewsAnswersAsOpenCVWhileTheVectorLives) {
    run(splitTrainDataRows(), false);
}
TEST_F(MatrixHeaders, TrainingDataSplitAfterItWasMadeOverViewsIsRefusedOnceTheVectorGoes) { run(splitTrainDataRows(), true); }

TEST_F(MatrixHeaders, TrainDescriptorsAMatcherLendsAnswerAsOpenCVWhileTheVectorLives) { run(lentTrainDescriptorRows(), false); }
TEST_F(MatrixHeaders, TrainDescriptorsAMatcherLendsFollowWhatTheyViewAndWhoLendsThem) { run(lentTrainDescriptorRows(), true); }

TEST_F(MatrixHeaders, KeptRowsOfMatricesWhoseOwnerWasReleasedAnswerAsOpenCVWhileTheStorageLives) { run(keptRowRows(), false); }
TEST_F(MatrixHeaders, KeptRowsOfMatricesWhoseOwnerWasReleasedAreRefusedOnceTheStorageGoes) { run(keptRowRows(), true); }

TEST_F(MatrixHeaders, KeptViewsOfStorageAnObjectLendsAnswerAsOpenCVWhileItLives) { run(keptLentStorageRows(), false); }
TEST_F(MatrixHeaders, KeptViewsOfStorageAnObjectLendsAreRefusedOnceItGoesOrMoves) { run(keptLentStorageRows(), true); }

TEST_F(MatrixHeaders, HeadersGivenAViewThroughTheirOwnHandleThenCopiedAnswerAsOpenCVWhileTheVectorLives) {
    run(givenThroughOwnHandleThenCopiedRows(), false);
}
TEST_F(MatrixHeaders, HeadersGivenAViewThroughTheirOwnHandleThenCopiedAreRefusedOnceTheVectorGoes) {
    run(givenThroughOwnHandleThenCopiedRows(), true);
}

TEST_F(MatrixHeaders, StitchersGivenCamerasWhoseRIsAViewAnswerAsOpenCVWhileTheVectorLives) {
    run(camerasGivenAsAParameterRows(), false);
}
TEST_F(MatrixHeaders, StitchersGivenCamerasWhoseRIsAViewAreServedOnceTheVectorGoes) { run(camerasGivenAsAParameterRows(), true); }

TEST_F(MatrixHeaders, MatchersGivenADeviceSideViewAnswerAsOpenCVWhileTheVectorLives) {
    run(deviceViewAddedRows(), false);
}
TEST_F(MatrixHeaders, MatchersGivenADeviceSideViewAreRefusedOnceTheVectorGoes) { run(deviceViewAddedRows(), true); }

TEST_F(MatrixHeaders, StitchersInAnArrayThatAppendsMovedAnswerAsOpenCVWhileTheVectorLives) { run(movedStitcherArrayRows(), false); }
TEST_F(MatrixHeaders, StitchersInAnArrayThatAppendsMovedAreRefusedOnceTheVectorGoes) { run(movedStitcherArrayRows(), true); }

TEST_F(MatrixHeaders, ClonesOfAKeepingMatcherAnswerAsOpenCVWhileTheVectorLives) { run(clonedMatcherRows(), false); }
TEST_F(MatrixHeaders, ClonesOfAKeepingMatcherAreServedOnceTheVectorGoes) { run(clonedMatcherRows(), true); }

TEST_F(MatrixHeaders, KeptViewsOfAnElementAnswerAsOpenCVWhileItLives) { run(keptElementViewRows(), false); }
TEST_F(MatrixHeaders, KeptViewsOfAnElementFollowTheElementsPlace) { run(keptElementViewRows(), true); }

TEST_F(MatrixHeaders, WhatAnObjectAloneKeepsOfAVectorAnswersAsOpenCVWhileItLives) { run(keptAloneRows(), false); }
TEST_F(MatrixHeaders, WhatAnObjectAloneKeepsOfAVectorIsRefusedOnceItGoesOrMoves) { run(keptAloneRows(), true); }

TEST_F(MatrixHeaders, StitchersWhoseCallThrewAnswerAsOpenCVWhileTheVectorsLive) { run(stitcherCallThatThrewRows(), false); }
TEST_F(MatrixHeaders, StitchersWhoseCallThrewFollowWhatTheirStateShares) { run(stitcherCallThatThrewRows(), true); }

TEST_F(MatrixHeaders, WhatAMatcherLendsAnswersAsOpenCVWhileItHoldsIt) { run(lentThenChangedRows(), false); }
TEST_F(MatrixHeaders, WhatAMatcherLendsIsServedOnceItWasCopiedAndClearedAndTheVectorWent) { run(lentThenChangedRows(), true); }

TEST_F(MatrixHeaders, TrainingDataGivenByItsPointerAnswersAsOpenCVWhileTheVectorLives) { run(trainDataByPointerRows(), false); }
TEST_F(MatrixHeaders, TrainingDataGivenByItsPointerIsRefusedOnceTheVectorGoes) { run(trainDataByPointerRows(), true); }

}  // namespace QX_UNIT
}  // namespace
