// Matrix iterators.
#include "common/classids.hpp"
#include "common/densematrix.hpp"
#include "common/errors.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mattest;

// Shared helpers for the tests below. They run an operation by its string key: A/ keys construct,
// MF/ keys call a method, DM/?get and DM/?set read and write a field, and D/ releases. Results are
// mostly compared with a cv::MatConstIterator driven directly through the same steps.
class MatIterators : public LibraryTest {
protected:
    Obj iter(const std::string& key, std::vector<const HArray*> in) {
        return make("cv::MatConstIterator", key, std::move(in));
    }
    long long lpos(const Obj& it) { return intOf(call("MF/cv::MatConstIterator/lpos#[long]", {it.p()})); }
    // Also checks the class ids of the returned point, so each position check covers the handle
    // layout too. An empty result becomes (-1, -1), which is no position inside a matrix, instead
    // of being dereferenced.
    cv::Point pos(const Obj& it) {
        Obj p = make("cv::Point_<int>", "MF/cv::MatConstIterator/pos#[cv::Point_<int>]", {it.p()});
        EXPECT_EQ(p.fields().classID, classid::of<cv::Point_<int>>);
        EXPECT_EQ(p.fields().sharedPtrClassID, classid::of<cv::Point_<int>> + 1);
        return p ? p.as<cv::Point>() : cv::Point(-1, -1);
    }
};

// In a key, the input types follow @ in order and the result type follows #. The two ints here are
// row, then column.
const char* const kAt = "A/cv::MatConstIterator@[cv::Mat]ConstPtr,[int],[int]";
const char* const kSeek = "MF/cv::MatConstIterator/seek@[long],[bool]#[void]";

TEST_F(MatIterators, PositionsMatchTheLibrary) {
    const cv::Mat ref = sampleMatrix(4, 6, CV_16UC3);
    // An iterator keeps a pointer to its matrix, not a copy, so m has to outlive the iterators.
    // Being declared first, it is destroyed after them.
    Obj m = hostMatrix(ref);
    HArray one_ = i64(1), three = i64(3), zero = i64(0);
    Obj it0 = iter("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {m.p()});
    EXPECT_EQ(it0.fields().classID, classid::of<cv::MatConstIterator>);
    EXPECT_EQ(it0.fields().sharedPtrClassID, classid::of<cv::MatConstIterator> + 1);
    EXPECT_EQ(lpos(it0), 0);
    // With the column omitted, the iterator must land where an explicit column 0 puts it: row 1 of
    // 6 columns, position 6.
    Obj it2 = iter(kAt, {m.p(), &one_});
    Obj it3 = iter(kAt, {m.p(), &one_, &zero});
    EXPECT_EQ(lpos(it2), lpos(it3));
    EXPECT_EQ(pos(it2), pos(it3));
    Obj at = iter(kAt, {m.p(), &one_, &three});
    // A point is x then y, so (3, 1) names the same element as row 1, column 3. Both give position
    // 1 * 6 + 3 = 9.
    Obj pt = pointOf(3, 1);
    Obj byPoint = iter("A/cv::MatConstIterator@[cv::Mat]ConstPtr,[cv::Point_<int>]", {m.p(), pt.p()});
    // Built over the very matrix the host iterators use, so both sides share the same step and
    // continuity.
    cv::MatConstIterator direct(&m.as<cv::Mat>(), 1, 3);
    EXPECT_EQ(lpos(at), direct.lpos());
    EXPECT_EQ(lpos(byPoint), direct.lpos());
    EXPECT_EQ(pos(byPoint), direct.pos());
    // seek: absolute with two inputs, relative with a non-zero third
    HArray ofs = i64(5), rel = i64(1);
    expectSilent(call(kSeek, {at.p(), &ofs}));
    direct.seek(5);
    EXPECT_EQ(lpos(at), direct.lpos());
    // The previous seek left the iterator at 5, so a relative 5 leads to 10, which is row 1,
    // column 4. An absolute seek would have stayed at 5.
    expectSilent(call(kSeek, {at.p(), &ofs, &rel}));
    direct.seek(5, true);
    EXPECT_EQ(lpos(at), direct.lpos());
    EXPECT_EQ(pos(at), direct.pos());
    // The offset has to be an integer: a double is rejected even when its value is whole.
    HArray asDouble = f64(1);
    expectError(call(kSeek, {at.p(), &asDouble}), kHostError, kWrongType);
    // a copy stands where its source stands and moves on its own
    Obj copy = iter("A/cv::MatConstIterator@[cv::MatConstIterator]ConstRef", {at.p()});
    EXPECT_EQ(lpos(copy), lpos(at));
    expectSilent(call(kSeek, {copy.p(), &zero}));
    EXPECT_EQ(lpos(copy), 0);
    // Still 10: neither the rejected seek nor the one made on the copy has moved the source.
    EXPECT_EQ(lpos(at), direct.lpos());
    // the same over a matrix that is not continuous, and of three dimensions
    Obj sub = makeMat("MF/cv::Mat/colRange@[int],[int]#[cv::Mat]", {m.p(), &one_, &three});
    Obj itSub = iter(kAt, {sub.p(), &one_, &one_});
    cv::MatConstIterator directSub(&sub.as<cv::Mat>(), 1, 1);
    // Row 1, column 1 of a two-column matrix is position 3, and 3 + 5 = 8 equals the element
    // count. This therefore also covers stopping at the end, one past the last element.
    expectSilent(call(kSeek, {itSub.p(), &ofs, &rel}));
    directSub.seek(5, true);
    EXPECT_EQ(lpos(itSub), directSub.lpos());
    EXPECT_EQ(pos(itSub), directSub.pos());
    Vec sizes = intVector({2, 3, 4});
    HArray t = i64(CV_8U);
    Obj m3 = makeMat("A/cv::Mat@[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[int]", {sizes.p(), &t});
    Obj it3d = iter("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {m3.p()});
    expectSilent(call(kSeek, {it3d.p(), &ofs}));
    EXPECT_EQ(lpos(it3d), 5);
    // The row and column constructor asserts at most two dimensions. The library's exception must
    // come back as an error carrying its text.
    expectError(call(kAt, {m3.p(), &one_}), kStd, "Assertion failed");
    // releasing an iterator leaves its matrix alone
    it0.reset();
    EXPECT_TRUE(sameMat(m.as<cv::Mat>(), ref));
}

TEST_F(MatIterators, MembersOfTheIterator) {
    Obj m = hostMatrix(sampleMatrix(2, 3, CV_32F));
    Obj c3 = hostMatrix(sampleMatrix(2, 3, CV_8UC3));
    Obj it = iter("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {m.p()});
    Obj it3 = iter("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {c3.p()});
    Obj none = iter("A/cv::MatConstIterator", {});
    // The handle holds the address of m itself, with no shared pointer behind it. Its last id is
    // the class id plus 2, where handles that own their object have plus 1.
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::MatConstIterator/m", {it.p()}))),
              (HandleFields{m.fields().address, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 2}));
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::MatConstIterator/m", {none.p()}))),
              (HandleFields{0, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 2}));
    EXPECT_EQ(intOf(call("DM/?get/cv::MatConstIterator/elemSize", {it.p()})), 4);
    EXPECT_EQ(intOf(call("DM/?get/cv::MatConstIterator/elemSize", {it3.p()})), 3);
    EXPECT_EQ(intOf(call("DM/?get/cv::MatConstIterator/elemSize", {none.p()})), 0);
    HArray minus = i64(-1), eight = i64(8);
    // elemSize is an unsigned size_t in the library, so -1 is stored with all bits set and reads
    // back as -1.
    expectSilent(call("DM/?set/cv::MatConstIterator/elemSize", {none.p(), &minus}));
    EXPECT_EQ(intOf(call("DM/?get/cv::MatConstIterator/elemSize", {none.p()})), -1);
    expectSilent(call("DM/?set/cv::MatConstIterator/elemSize", {it.p(), &eight}));
    cv::MatConstIterator direct(&m.as<cv::Mat>());
    // seek multiplies by elemSize and lpos divides by it, so the direct iterator needs the same
    // altered value for a like comparison.
    direct.elemSize = 8;
    HArray two = i64(2);
    expectSilent(call(kSeek, {it.p(), &two}));
    direct.seek(2);
    EXPECT_EQ(intOf(call("MF/cv::MatConstIterator/lpos#[long]", {it.p()})), direct.lpos());
    // an iterator without a matrix answers its position as the library does
    EXPECT_EQ(intOf(call("MF/cv::MatConstIterator/lpos#[long]", {none.p()})), 0);
    Obj p = make("cv::Point_<int>", "MF/cv::MatConstIterator/pos#[cv::Point_<int>]", {none.p()});
    EXPECT_EQ(p.as<cv::Point>(), cv::Point());
    // the matrix handle of m releases nothing
    HArray mh = one(call("DM/?get/cv::MatConstIterator/m", {it.p()}));
    // Releasing such a handle must succeed yet leave the matrix alive, since m still owns it.
    expectSilent(call("D/cv::Mat", {&mh}));
    EXPECT_EQ(m.as<cv::Mat>().rows, 2);
}

TEST_F(MatIterators, HandleFaultsAndReleases) {
    Obj m = hostMatrix(sampleMatrix(2, 3, CV_8U));
    Obj n = make("cv::NAryMatIterator", "A/cv::NAryMatIterator", {});
    // A live handle of another class is refused by its class id, whether it is passed to a copy, a
    // release or a constructor.
    expectError(call("A/cv::MatConstIterator@[cv::MatConstIterator]ConstRef", {n.p()}), kInterface, kAccessViolation);
    expectError(call("D/cv::MatConstIterator", {n.p()}), kInterface, kAccessViolation);
    expectError(call("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {n.p()}), kInterface, kAccessViolation);
    Obj it = iter("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {m.p()});
    expectError(call("MF/cv::MatConstIterator/lpos#[long]", {m.p()}), kInterface, kAccessViolation);
    // A null address with the right class id: releasing it is a silent no-op, while calling a
    // method on it or copying it is refused.
    HArray nothing = handle(0, classid::of<cv::MatConstIterator>);
    expectSilent(call("D/cv::MatConstIterator", {&nothing}));
    expectRefused(call("MF/cv::MatConstIterator/lpos#[long]", {&nothing}), errors::kNullObject);
    expectRefused(call("A/cv::MatConstIterator@[cv::MatConstIterator]ConstRef", {&nothing}), errors::kNullObject);
    HArray noMatrix = handle(0, classid::of<cv::Mat>);
    expectRefused(call("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {&noMatrix}), kNullObject);
    HArray zero = i64(0);
    // The number of inputs is not strict: a surplus one is tolerated here, and an omitted point on
    // the next line.
    expectSilent(call("MF/cv::MatConstIterator/lpos#[long]", {it.p(), &zero}));
    expectSilent(call("A/cv::MatConstIterator@[cv::Mat]ConstPtr,[cv::Point_<int>]", {m.p()}));
}

TEST_F(MatIterators, NAryIteratorsHoldOnlyTheirNumbers) {
    Obj n = make("cv::NAryMatIterator", "A/cv::NAryMatIterator", {});
    EXPECT_EQ(n.fields().classID, classid::of<cv::NAryMatIterator>);
    EXPECT_EQ(n.fields().sharedPtrClassID, classid::of<cv::NAryMatIterator> + 1);
    const HArray planes = one(call("DM/?get/cv::NAryMatIterator/planes", {n.p()}));
    // A new iterator has no planes, so the field reads as a handle with a null address, which a
    // method call then refuses.
    EXPECT_EQ(readHandle(planes), (HandleFields{0, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1}));
    expectRefused(call("MF/cv::Mat/clone#[cv::Mat]", {&planes}), errors::kNullObject);
    // narrays is an int and keeps the low 32 bits, so 2^32 + 5 reads back as 5. nplanes is a
    // size_t and returns the full value further down.
    HArray big = i64((1LL << 32) + 5), minus = i64(-1), seven = i64(7);
    expectSilent(call("DM/?set/cv::NAryMatIterator/narrays", {n.p(), &big}));
    EXPECT_EQ(intOf(call("DM/?get/cv::NAryMatIterator/narrays", {n.p()})), 5);
    expectSilent(call("DM/?set/cv::NAryMatIterator/narrays", {n.p(), &minus}));
    EXPECT_EQ(intOf(call("DM/?get/cv::NAryMatIterator/narrays", {n.p()})), -1);
    expectSilent(call("DM/?set/cv::NAryMatIterator/nplanes", {n.p(), &seven}));
    expectSilent(call("DM/?set/cv::NAryMatIterator/size", {n.p(), &minus}));
    Obj copy = make("cv::NAryMatIterator", "A/cv::NAryMatIterator@[cv::NAryMatIterator]ConstRef", {n.p()});
    // Written after the copy was made, so the copy must still show 7.
    expectSilent(call("DM/?set/cv::NAryMatIterator/nplanes", {n.p(), &big}));
    EXPECT_EQ(intOf(call("DM/?get/cv::NAryMatIterator/nplanes", {copy.p()})), 7);
    EXPECT_EQ(intOf(call("DM/?get/cv::NAryMatIterator/size", {copy.p()})), -1);
    EXPECT_EQ(intOf(call("DM/?get/cv::NAryMatIterator/nplanes", {n.p()})), (1LL << 32) + 5);
    // The temporary iterator lives until the end of the full expression, so its handle stays valid
    // during the call.
    expectError(call("D/cv::NAryMatIterator", {make("cv::MatConstIterator", "A/cv::MatConstIterator", {}).p()}),
                kInterface, kAccessViolation);
}

}  // namespace QX_UNIT
}  // namespace
