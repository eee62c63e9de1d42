// Views over a rectangle of a matrix whose right or bottom edge lies past
// INT_MAX: the library checks x + width <= cols and y + height <= rows in
// int arithmetic, which wraps, so such a rectangle passes and the view starts
// or ends outside the matrix. Each case runs the library directly first (the
// view read by a sum, over memory that ends where inaccessible memory begins,
// in a child process): where the read dies the key is refused with one
// report; where the library returns, the key's view is the library's; where
// it throws, the key reports the library's message.
#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/densematrix.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/inchild.hpp"
#include "common/outcomes.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mattest;
using outcomes::End;

class ViewGuards : public LibraryTest {};

// Past the farthest start a rectangle can give an 8-by-8 view of bytes
// (INT_MAX rows of 8 bytes and INT_MAX columns): a view of a copy fenced so
// far (guardpages::fencedCopy) that the wrapped check lets start or end past
// the matrix faults at once.
constexpr std::size_t kFarFence = std::size_t{1} << 35;

struct Case {
    std::string what;
    cv::Rect roi;
    End end;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"columns past INT_MAX", {1, 0, INT_MAX, 1}, End::Dies},
        {"rows past INT_MAX", {0, 1, 1, INT_MAX}, End::Dies},
        {"a start at INT_MAX", {INT_MAX, 0, 1, 1}, End::Dies},
        {"halves of the range", {1 << 30, 2, 1 << 30, 2}, End::Dies},
        {"both edges wrapped", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, End::Dies},
        {"a wrapped width without rows", {1, 0, INT_MAX, 0}, End::Returns},
        {"a wrapped height without columns", {0, 1, 0, INT_MAX}, End::Returns},
        {"inside", {1, 2, 7, 6}, End::Returns},
        {"the whole matrix", {0, 0, 8, 8}, End::Returns},
        {"one past the right edge", {1, 1, 8, 7}, End::Throws},
        {"a negative width", {2, 0, -1, 1}, End::Throws},
        {"INT_MAX columns from 0", {0, 0, INT_MAX, 1}, End::Throws},
    };
    return table;
}

// The key `ctor` over the view's source (`source`, a library object of
// `cls`) against the library's own view of the same elements (`direct` reads
// it over fenced memory; `view` makes it over `ref`): refused where the read
// dies, the same view where it returns, the library's message where it
// throws.
void expectViews(const std::string& cls, const std::string& ctor, const Obj& source,
                 const std::function<void(const cv::Rect&)>& direct,
                 const std::function<cv::Mat(const cv::Rect&)>& view,
                 const std::function<cv::Mat(const Obj&)>& elements) {
    for (const Case& k : cases()) {
        SCOPED_TRACE(cls + ": " + k.what);
        const End end = outcomes::directEnd([&] { direct(k.roi); });
        ASSERT_EQ(end, k.end) << "the library " << outcomes::nameOf(end);
        Obj rect = rectOf(k.roi.x, k.roi.y, k.roi.width, k.roi.height);
        const testhost::CallResult r = call(ctor, {source.p(), rect.p()});
        if (k.end == End::Dies) {
            expectRefused(r, kInvalidArgument);
        } else if (k.end == End::Throws) {
            std::string message;
            try {
                view(k.roi);
            } catch (const cv::Exception& e) {
                message = e.err;
            }
            ASSERT_FALSE(message.empty());
            expectError(r, kStd, message);
        } else {
            Obj made(cls, one(r));
            EXPECT_TRUE(sameMat(elements(made), view(k.roi)));
        }
    }
}

TEST_F(ViewGuards, DenseAndTypedViewsPastTheIntRange) {
    const cv::Mat ref = sampleMatrix(8, 8, CV_8UC1);
    const cv::Mat far = guardpages::fencedCopy(ref, kFarFence);
    Obj m = hostMatrix(ref);
    const auto view = [&](const cv::Rect& roi) { return cv::Mat(ref, roi); };
    expectViews(
        "cv::Mat", "A/cv::Mat@[cv::Mat]ConstRef,[cv::Rect_<int>]ConstRef", m,
        [&](const cv::Rect& roi) { (void)cv::sum(cv::Mat(far, roi)); }, view,
        [](const Obj& v) { return v.as<cv::Mat>(); });
    Obj typed = make("cv::Mat_<unsigned char>", "A/cv::Mat_<unsigned char>@[cv::Mat]ConstRef", {m.p()});
    expectViews(
        "cv::Mat_<unsigned char>",
        "A/cv::Mat_<unsigned char>@[cv::Mat_<unsigned char>]ConstRef,[cv::Rect_<int>]ConstRef", typed,
        [&](const cv::Rect& roi) { (void)cv::sum(cv::Mat_<uchar>(cv::Mat_<uchar>(far), roi)); }, view,
        [](const Obj& v) { return cv::Mat(v.as<cv::Mat_<uchar>>()); });
    // The other element types share the guard: each refuses a wrapped
    // rectangle of its own matrix.
    for (const std::string elem : {"double", "float", "int"}) {
        SCOPED_TRACE(elem);
        const std::string cls = "cv::Mat_<" + elem + ">";
        HArray eight = i64(8);
        Obj other = make(cls, "A/" + cls + "@[int],[int]", {&eight, &eight});
        Obj rect = rectOf(1, 0, INT_MAX, 1);
        expectRefused(call("A/" + cls + "@[" + cls + "]ConstRef,[cv::Rect_<int>]ConstRef", {other.p(), rect.p()}),
                      kInvalidArgument);
    }
    HArray eight = i64(8);
    Obj doubles = make("cv::Mat_<double>", "A/cv::Mat_<double>@[int],[int]", {&eight, &eight});
    Obj rect = rectOf(1, 0, INT_MAX, 1);
    reasontable::expectExactly(
        {{"A/cv::Mat_<double>@[cv::Mat_<double>]ConstRef,[cv::Rect_<int>]ConstRef",
          {doubles.p(), rect.p()},
          "InvalidArgument: roi (x 1, y 0, width 2147483647, height 1) ends at column 2147483648 and row 1, past "
          "INT_MAX, where the library's bounds check wraps and passes, and the view would lie outside the matrix of 8 "
          "rows and 8 columns; a view needs x + width <= 8 and y + height <= 8"}});
}

// The view of an empty matrix over a rectangle wrapped in both directions
// starts at the element size past the null address.
TEST_F(ViewGuards, EmptyMatrixViewsPastTheIntRange) {
    Obj empty = makeMat("A/cv::Mat", {});
    EXPECT_TRUE(outcomes::killsTheProcess([] {
        const cv::Mat none;
        (void)cv::sum(cv::Mat(none, cv::Rect(1, 1, INT_MAX, INT_MAX)));
    }));
    Obj rect = rectOf(1, 1, INT_MAX, INT_MAX);
    expectRefused(call("A/cv::Mat@[cv::Mat]ConstRef,[cv::Rect_<int>]ConstRef", {empty.p(), rect.p()}),
                  kInvalidArgument);
    reasontable::expectExactly(
        {{"A/cv::Mat@[cv::Mat]ConstRef,[cv::Rect_<int>]ConstRef",
          {empty.p(), rect.p()},
          "InvalidArgument: roi (x 1, y 1, width 2147483647, height 2147483647) ends at column 2147483648 and row "
          "2147483648, past INT_MAX, where the library's bounds check wraps and passes, and the view would lie outside "
          "the matrix of 0 rows and 0 columns; a view needs x + width <= 0 and y + height <= 0"}});
}

// A device-side matrix reads through its buffer record: over one (here the
// record of the fenced matrix's elements) the wrapped view reads outside,
// while one without a buffer keeps the view, which reaches no memory.
TEST_F(ViewGuards, DeviceSideViewsPastTheIntRange) {
    const cv::Mat ref = sampleMatrix(8, 8, CV_8UC1);
    const cv::Mat far = guardpages::fencedCopy(ref, kFarFence);
    Obj m = hostMatrix(ref);
    HArray read = i64(cv::ACCESS_READ), usage = i64(cv::USAGE_DEFAULT);
    Obj u = make("cv::UMat", "MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                 {m.p(), &read, &usage});
    const cv::UMat refU = ref.getUMat(cv::ACCESS_READ);
    expectViews(
        "cv::UMat", "A/cv::UMat@[cv::UMat]ConstRef,[cv::Rect_<int>]ConstRef", u,
        [&](const cv::Rect& roi) {
            const cv::UMat whole = far.getUMat(cv::ACCESS_READ);
            (void)cv::sum(cv::UMat(whole, roi));
        },
        [&](const cv::Rect& roi) { return cv::UMat(refU, roi).getMat(cv::ACCESS_READ).clone(); },
        [](const Obj& v) { return v.as<cv::UMat>().getMat(cv::ACCESS_READ).clone(); });

    Obj bufferless = make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]", {&usage});
    const cv::Rect wrapped(1, 1, INT_MAX, INT_MAX);
    EXPECT_IN_CHILD([&] {
        const cv::UMat none, v(none, wrapped);
        (void)cv::sum(v);
        return v.rows == INT_MAX && v.cols == INT_MAX;
    }());
    Obj rect = rectOf(wrapped.x, wrapped.y, wrapped.width, wrapped.height);
    Obj kept = make("cv::UMat", "A/cv::UMat@[cv::UMat]ConstRef,[cv::Rect_<int>]ConstRef", {bufferless.p(), rect.p()});
    const cv::UMat none, expected(none, wrapped);
    const cv::UMat& got = kept.as<cv::UMat>();
    EXPECT_EQ(got.rows, expected.rows);
    EXPECT_EQ(got.cols, expected.cols);
    EXPECT_EQ(got.offset, expected.offset);
    EXPECT_EQ(got.u, nullptr);
    Obj far8 = rectOf(1, 0, INT_MAX, 1);
    reasontable::expectExactly(
        {{"A/cv::UMat@[cv::UMat]ConstRef,[cv::Rect_<int>]ConstRef",
          {u.p(), far8.p()},
          "InvalidArgument: roi (x 1, y 0, width 2147483647, height 1) ends at column 2147483648 and row 1, past "
          "INT_MAX, where the library's bounds check wraps and passes, and the view would lie outside the matrix of 8 "
          "rows and 8 columns; a view needs x + width <= 8 and y + height <= 8"}});
}

}  // namespace QX_UNIT
}  // namespace
