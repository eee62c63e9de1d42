// The matrix headers' table (records/headerscene.hpp), its rows over T and
// what refers to it: a. T reached again as a borrowed handle, and holders
// made from it; b. a matrix the library owns given T's view; c. proxies
// over a reached handle; h. a device-side matrix over T's data; p. an
// iterator over T.
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "common/hostimages.hpp"
#include "records/headerscene.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- a. T reached again as a borrowed handle, and holders made from it -------------------

struct Reach {
    // One way of getting a handle that refers to T again. These strings become row names, so each
    // entry needs wording of its own.
    std::string name;
    std::string cls;  // the class of the handle it answers
    // Gets the handle from T. Helpers it needs are kept in the scene rather than in locals, and an
    // entry that changes T's elements must change `s.equal` the same way, or the expected answers
    // no longer match.
    std::function<HArray(Scene&, const HArray& typed)> reach;
};

// The table is built on first use and then shared by reference, so its entries must hold no state
// of a particular scene; whatever they need comes in through the parameters.
const std::vector<Reach>& reaches() {
    static const std::vector<Reach> all = {
        {"MF/cv::Mat/adjustROI", "cv::Mat",
         [](Scene&, const HArray& t) {
             // Four zero offsets move no edge, so the call changes nothing in T and returns a
             // reference to the matrix it was called on.
             return make(kAdjustROI, {&t, lit(i64(0)), lit(i64(0)), lit(i64(0)), lit(i64(0))});
         }},
        {"MF/cv::_OutputArray/getMatRef of a proxy over it", "cv::Mat",
         [](Scene& s, const HArray& t) {
             // The proxy is kept in the scene because the handle returned next is reached through
             // it and is used after this function has ended.
             const HArray& out = s.o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&t});
             // Index -1 asks for the whole matrix and not for one element of an array.
             return make("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&out, lit(i64(-1))});
         }},
        {"DM/?get/cv::MatExpr/a of MF/cv::Mat/t", "cv::Mat",
         [](Scene& s, const HArray& t) {
             const HArray& e = s.o.make("cv::MatExpr", "MF/cv::Mat/t#[cv::MatExpr]", {&t});
             return make("DM/?get/cv::MatExpr/a", {&e});
         }},
        {"MF/cv::Mat/setTo through a mask", "cv::Mat",
         [](Scene& s, const HArray& t) {
             // T is 6x1, and the mask has to match that size. It picks elements 0, 2 and 5, which
             // become 7, while element 3 keeps its value.
             const cv::Mat mask = (cv::Mat_<unsigned char>(6, 1) << 1, 0, 1, 0, 0, 1);
             const HArray& m = s.o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(mask));
             const HArray& value = s.o.make("cv::_InputArray", kNumberInput, {lit(f64(7))});
             const HArray& masked = s.o.make("cv::_InputArray", kMatInput, {&m});
             // OpenCV makes the same masked change on the expected matrix, so later comparisons
             // expect 7 at 0, 2 and 5.
             s.equal.setTo(7, mask);
             return make(kSetTo, {&t, &value, &masked});
         }},
        {"MF/cv::Mat_<double>/adjustROI", "cv::Mat_<double>",
         [](Scene&, const HArray& t) {
             // The typed class has its own adjustROI, which returns a typed reference, hence the
             // different handle class in this entry.
             return make("MF/cv::Mat_<double>/adjustROI@[int],[int],[int],[int]#[cv::Mat_<double>]Ref",
                         {&t, lit(i64(0)), lit(i64(0)), lit(i64(0)), lit(i64(0))});
         }},
    };
    return all;
}

// Each way of reaching T gives three rows: the borrowed handle itself, then a row and a copy made
// from it. With five ways that is 15 rows.
std::vector<Row> reachedRows() {
    // Owning headers made from the reached handle while T lives.
    struct Made {
        std::string name;
        std::function<HArray(const HArray& reached)> make;
        // Derives the expected matrix from the scene's by the same step in OpenCV.
        std::function<cv::Mat(const cv::Mat& equal)> equal;
        // It has to exist in the result: row(3) of the 6x1 matrix leaves a single row, so just 0
        // is valid there, while a copy keeps all six and can use 3.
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
            // Set for the reached handle alone. The rows built below leave it unset, because their
            // referrer is a header of its own.
            s.borrowed = true;
        };
        row.ends = vectorEnds(After::Refused);
        row.uses = matrixUses(3);
        row.freed = kFreed;
        // Copied and not moved, since the inner loop still reads this row's name and ends.
        rows.push_back(row);
        for (const Made& m : made) {
            Row held;
            held.name = m.name + " of " + row.name;
            // Both entries are captured by value: the row runs after this function has returned,
            // when the local table `made` no longer exists.
            held.make = [r, m](Scene& s) {
                const HArray& t = typedOverVector(s);
                const HArray reached = r.reach(s, t);
                // This must follow the reach, which may itself change `s.equal`: after the masked
                // setTo, a copy is expected to show the sevens too.
                s.equal = m.equal(s.equal);
                // Both makers return a plain cv::Mat, even when the reached handle was a
                // cv::Mat_<double>.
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

std::vector<Row> givenViewRows() {
    std::vector<Row> rows;
    // Two rows for each giver, one with T still held and one with T released. Both expect the same
    // uses and ends.
    for (const Given& g : viewGivers())
        for (bool typedReleased : {false, true}) {
            Row row;
            row.name = g.name + " of T to an owned 2x3 matrix" + (typedReleased ? ", T released" : "");
            row.make = [g, typedReleased](Scene& s) {
                const HArray& t = typedOverVector(s);
                s.referrerClass = "cv::Mat";
                // The matrix starts with 2x3 elements of its own. T also has six elements but is
                // 6x1, so a row 3 exists only once the view has replaced the original shape.
                s.referrer = make("A/cv::Mat@[int],[int],[int]", {lit(i64(2)), lit(i64(3)), lit(i64(CV_64F))});
                g.give(s, t, s.referrer);
                // Released last, because the giver still reads T. From here `t` must not be used.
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
        // A plain function pointer, so each entry names a flagsOver instantiation for its own
        // proxy class; the input proxy takes a const matrix, the other two a mutable one.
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
            // adjustROI returns the matrix it was called on, so this is the address of T's own
            // header and does not depend on the local `reached`. It is set before the flags, which
            // are computed from it.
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

// ---- h. a device-side matrix over T's data -----------------------------------------------

std::vector<Row> deviceRows() {
    const std::string clone = "MF/cv::UMat/clone#[cv::UMat]";
    std::vector<Row> rows;
    // Cast to int so that one value serves both the row's name and the call's argument.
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
        // The clone is a device-side matrix and is read by a different function from the expected
        // host matrix, so both must write their text in the same form.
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

// ---- p. an iterator over T ------------------------------------------------------------------

// The iterator refers to T, whose owner it keeps; T's elements are the
// vector's, which nothing keeps.
std::vector<Row> iteratorRows() {
    const std::string seek = "MF/cv::MatConstIterator/seek@[long],[bool]#[void]",
                      lpos = "MF/cv::MatConstIterator/lpos#[long]",
                      pos = "MF/cv::MatConstIterator/pos#[cv::Point_<int>]";
    // OpenCV's iterator, built anew for each expected answer and moved to element 3. It points
    // into `s.equal`, so it must not outlive the scene. Over the 6x1 matrix its lpos is 3 and its
    // pos is x 0, y 3.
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
                     // The last argument, 0, makes the seek absolute, so 3 is the position itself
                     // and not a step from the current one. The call returns nothing, so its
                     // effect is read back through lpos.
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
// Passing true runs the rows to the vector's end, and false keeps it alive. The rows are built
// again for each test, so no scene state carries over.
TEST_F(MatrixHeaders, ReachedAgainAndWhatIsMadeFromThemAreRefusedOnceTheVectorGoes) { run(reachedRows(), true); }

TEST_F(MatrixHeaders, OwnedMatricesGivenTheViewAnswerAsOpenCVWhileTheVectorLives) { run(givenViewRows(), false); }
TEST_F(MatrixHeaders, OwnedMatricesGivenTheViewAreRefusedOnceTheVectorGoes) { run(givenViewRows(), true); }

TEST_F(MatrixHeaders, ProxiesOverAReachedHandleAnswerAsOpenCVWhileTheVectorLives) {
    run(proxyOverReachedRows(), false);
}
TEST_F(MatrixHeaders, ProxiesOverAReachedHandleAreRefusedOnceTheVectorGoes) { run(proxyOverReachedRows(), true); }

TEST_F(MatrixHeaders, DeviceSideMatricesOverTheViewAnswerAsOpenCVWhileTheVectorLives) { run(deviceRows(), false); }
TEST_F(MatrixHeaders, DeviceSideMatricesOverTheViewAreRefusedOnceTheVectorGoes) { run(deviceRows(), true); }

TEST_F(MatrixHeaders, IteratorsOverTheViewAnswerAsOpenCVWhileTheVectorLives) { run(iteratorRows(), false); }
TEST_F(MatrixHeaders, IteratorsOverTheViewAreRefusedOnceTheVectorGoes) { run(iteratorRows(), true); }

}  // namespace QX_UNIT
}  // namespace
