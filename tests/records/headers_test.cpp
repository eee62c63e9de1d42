// A matrix header whose elements OpenCV does not count (a typed matrix made
// over a host-side vector without a copy, T below) is held to the storage it
// views however the view was reached: T handed back by reference or lent as
// a member, a row or a copy of that, a matrix the library owns given the
// view, a proxy over it, an element of a host-side array of matrices, a
// vector a library object lends, a typed matrix over a sparse matrix's pool,
// a device-side matrix over T's data, a member or an element given the view
// through its own handle, a vector of headers given as a parameter, cameras
// in a host-side array, objects that keep an input, an iterator over T. Each
// row makes the view and has every use served as OpenCV answers while the
// storage lives; once it went (the freed blocks taken back and overwritten)
// every use is refused, naming the use's input and what went. A header that
// took data of its own depends on nothing: a release, a create or a member
// set after the storage went is served.
#include <cstddef>
#include <functional>
#include <optional>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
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
std::vector<Row> vectorParameterRows() {
    const std::string denoise =
        "F/cv::denoise_TVL1@[" + vectors::kVecMat + "]ConstRef,[cv::Mat]Ref,[double],[int]#[void]";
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
    row.uses = {{"F/cv::denoise_TVL1 of it", denoise, 0,
                 [denoise](Scene& s) {
                     Owned o;
                     const HArray& result = o.make("cv::Mat", "A/cv::Mat");
                     return effect(s, call(denoise, {s.second, &result, lit(f64(1)), lit(i64(3))}),
                                   [&] { return matText(objectOf<cv::Mat>(result)); });
                 },
                 [](Scene& s) {
                     cv::Mat result;
                     cv::denoise_TVL1({s.equal}, result, 1, 3);
                     return matText(result);
                 }},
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

std::vector<Row> cameraRows() {
    const std::string getR = "DM/?get/cv::detail::CameraParams/R", K = "MF/cv::detail::CameraParams/K#[cv::Mat]",
                      removeLast = "V/" + kCamera + "/removeLast", append = "V/" + kCamera + "/append";
    Row element;
    element.name = "V/" + kCamera + "/getElem of a camera whose R is a view";
    element.make = [](Scene& s) {
        (void)camerasWithViewAsR(s);
        s.referrerClass = kCamera;
        s.referrer = make("V/" + kCamera + "/getElem", {s.second, lit(i64(0))});
        s.borrowed = true;
    };
    element.uses = {
        {"MF/cv::detail::CameraParams/K", K, 0,
         [K](Scene& s) { return single(s, call(K, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
         [](Scene& s) {
             cv::detail::CameraParams c;
             c.R = s.equal;
             return matText(c.K());
         }},
        {"DM/?get/cv::detail::CameraParams/R, cloned", getR, 0,
         [getR](Scene& s) { return single(s, call(getR, {&s.referrer}), cloneText); },
         [](Scene& s) { return matText(s.equal.clone()); }}};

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

// A matcher's add keeps the header it was given: the matcher, its train
// descriptors' element and a proxy over them read the view where it lies.
std::vector<Row> keptInputRows() {
    const std::string getTrain = "MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef";
    const std::string match = "MF/cv::DescriptorMatcher/match@[cv::_InputArray]ConstRef,[" + vectors::kVecDMatch +
                              "]Ref,[cv::_InputArray]ConstRef#[void]";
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
    matcher.uses = {{"match", match, 0,
                     [match](Scene& s) {
                         Owned o;
                         const HArray& query = o.keep("cv::Mat", hostimages::matrixOf<float>(descriptors(2, 3)));
                         const HArray& matches = o.keepArray("cv::DMatch", hostarrays::newArray("cv::DMatch"));
                         return effect(
                             s, call(match, {&s.referrer, &o.make("cv::_InputArray", kMatInput, {&query}), &matches}),
                             [&] { return matchesText(hostarrays::vectorOf<cv::DMatch>(matches)); });
                     },
                     [](Scene& s) {
                         cv::BFMatcher m(cv::NORM_L2, false);
                         m.add(s.equal);
                         std::vector<cv::DMatch> matches;
                         m.match(descriptors(2, 3), matches);
                         return matchesText(matches);
                     }}};
    Row read = matcher;
    read.name = added + ", its train descriptors read";
    read.uses = {
        {"getTrainDescriptors, element 0 cloned", getTrain, 0,
         [getTrain](Scene& s) {
             const CallResult r = call(getTrain, {&s.referrer});
             if (!r.ok()) return Answer{r, reportText(r)};
             return Answer{r, s.lives ? cloneText(make("V/cv::Mat/getElem", {&r.outputs[0], lit(i64(0))})) : "served"};
         },
         [](Scene& s) { return matText(s.equal.clone()); }}};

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

    // A bag-of-words trainer's add keeps the header too; its clustering
    // draws from OpenCV's generator, seeded alike on both sides.
    const std::string count = "MF/cv::BOWTrainer/descriptorsCount#[int]",
                      cluster = "MF/cv::BOWTrainer/cluster#[cv::Mat]";
    const auto trainer = [] {
        return cv::BOWKMeansTrainer(2, cv::TermCriteria(cv::TermCriteria::COUNT, 5, 0), 1, cv::KMEANS_PP_CENTERS);
    };
    Row bow;
    bow.name = "A/cv::BOWKMeansTrainer its add was given a view";
    bow.make = [](Scene& s) {
        cv::setNumThreads(1);
        const HArray& view = descriptorView(s);
        Owned o;
        s.referrerClass = "cv::BOWKMeansTrainer";
        s.referrer = make("A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]",
                          {lit(i64(2)),
                           &o.make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]",
                                   {lit(i64(cv::TermCriteria::COUNT)), lit(i64(5)), lit(f64(0))}),
                           lit(i64(1)), lit(i64(cv::KMEANS_PP_CENTERS))});
        expectSilent(call("MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]", {&s.referrer, &view}));
    };
    bow.uses = {
        {"descriptorsCount", count, 0, [count](Scene& s) { return single(s, call(count, {&s.referrer}), numberOf); },
         [trainer](Scene& s) {
             cv::BOWKMeansTrainer t = trainer();
             t.add(s.equal);
             return num(t.descriptorsCount());
         }},
        {"cluster", cluster, 0,
         [cluster](Scene& s) {
             cv::theRNG().state = 7;
             return single(s, call(cluster, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf));
         },
         [trainer](Scene& s) {
             cv::BOWKMeansTrainer t = trainer();
             t.add(s.equal);
             cv::theRNG().state = 7;
             return matText(t.cluster());
         }}};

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

}  // namespace QX_UNIT
}  // namespace
