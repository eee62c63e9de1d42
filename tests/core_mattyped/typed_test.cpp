// The typed dense matrices over double, unsigned char, float and int:
// handles and release, constructors, methods and static makers.
#include "common/classids.hpp"
#include "common/densematrix.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mattest;

// Each test below runs once for each of the four element types and drives the library through
// string keys that the fixture builds from the name of cv::Mat_<T>. Inputs go in as host arrays or
// object handles, and results come back as handles. The tests then read the object behind such a
// handle and compare it with the same OpenCV operation done directly. Buffer pointers are compared
// too, because for many keys it matters whether the result shares elements with its source.
// Failing calls are matched by error kind, and some refusals also by their exact text.
template <typename T>
struct Typed;
template <>
struct Typed<double> {
    // With one channel, an OpenCV type code equals its depth code, so ElementQueriesAndSteps can
    // expect this one constant from both type and depth.
    static constexpr int type = CV_64F;
};
template <>
struct Typed<unsigned char> {
    static constexpr int type = CV_8U;
};
template <>
struct Typed<float> {
    static constexpr int type = CV_32F;
};
template <>
struct Typed<int> {
    static constexpr int type = CV_32S;
};

// Fixture that spells keys for T and turns their results into owned objects. It is a template, so
// the tests must reach its members through this-> or TestFixture::; an unqualified name is not
// looked up in a dependent base class.
template <typename T>
class TypedMat : public LibraryTest {
protected:
    static std::string cls() { return std::string("cv::Mat_<") + Elem<T>::name + ">"; }
    static std::string name() { return Elem<T>::name; }
    // Empty params leave out the "@" as well, which is how the default constructor's key is
    // spelled. For int, ctor() gives "A/cv::Mat_<int>" and ctor("[int],[int]") gives
    // "A/cv::Mat_<int>@[int],[int]".
    static std::string ctor(const std::string& params = "") { return "A/" + cls() + (params.empty() ? "" : "@" + params); }
    // The caller supplies the argument list and the result type in rest, for example
    // "row@[int]#[cv::Mat_<int>]".
    static std::string method(const std::string& rest) { return "MF/" + cls() + "/" + rest; }
    Obj typed(const std::string& key, std::vector<const HArray*> in) { return make(cls(), key, std::move(in)); }
    // For a reference that already has element type T, the result shares the elements of the dense
    // matrix, as ConstructorFromADenseMatrix checks. Those elements therefore have to outlast m,
    // which ends with this function.
    Obj typedFrom(const cv::Mat& ref) {
        Obj m = hostMatrix(ref);
        return typed(ctor("[cv::Mat]ConstRef"), {m.p()});
    }
    // A host array holding a fill value of T as the keys take it.
    static HArray fill(double v) {
        // Integral types go through long long rather than T, so 300 or 2^32 + 5 reaches the
        // library whole and the narrowing to T is the library's work. A fraction is cut here: 2.5
        // is passed as 2.
        if constexpr (std::is_floating_point_v<T>)
            return f64(v);
        else
            return i64(static_cast<long long>(v));
    }
    // The values are drawn as doubles and then converted, which rounds and saturates them for the
    // integral types. Tests that need matrices with different contents pass different seeds.
    static cv::Mat sample(int rows, int cols, unsigned seed = 7) {
        cv::Mat m = sampleMatrix(rows, cols, CV_64F, seed);
        cv::Mat out;
        m.convertTo(out, Typed<T>::type);
        return out;
    }
    // Makes a library container from a row of 1 by N host values; an empty list gives a 1 by 0
    // row. The handle returned here has no owner yet, so callers wrap it in a Vec.
    HArray vectorOf(const std::vector<T>& values) {
        std::vector<T> v = values;
        HArray a = HArray::numeric<T>(v, {1, v.size()});
        return one(call("V/" + name() + "/createByData", {&a}));
    }
};

using ElementTypes = ::testing::Types<double, unsigned char, float, int>;
// A further element type needs specializations of Elem and Typed. It also needs a look at the type
// selections inside the tests, such as the point class names, where the last branch stands for
// unsigned char.
TYPED_TEST_SUITE(TypedMat, ElementTypes);

// ---- handles and release --------------------------------------------------------------

TYPED_TEST(TypedMat, HandlesAreAcceptedAsDenseMatricesButNotAsOtherTypes) {
    using T = TypeParam;
    HArray r = i64(2), c = i64(3);
    Obj m = this->typed(this->ctor("[int],[int]"), {&r, &c});
    // The fields are kept so that forged handles can be built below with the real address and one
    // wrong field at a time. They are valid only while m is alive.
    const HandleFields h = m.fields();
    EXPECT_EQ(h.classID, classid::of<cv::Mat_<T>>);
    // The holder has its own class identifier, one above that of the object it holds. The release
    // checks below depend on this pairing.
    EXPECT_EQ(h.sharedPtrClassID, classid::of<cv::Mat_<T>> + 1);
    EXPECT_NE(h.sharedPtrAddress, 0u);
    EXPECT_EQ(intOf(call("DM/?get/cv::Mat/cols", {m.p()})), 3);
    HArray zero = i64(0);
    // A key of the untyped class accepts the typed handle, but its result is a plain cv::Mat, as
    // the class identifier shows.
    Obj viewOfTyped = makeMat("MF/cv::Mat/row@[int]#[cv::Mat]", {m.p(), &zero});
    EXPECT_EQ(viewOfTyped.fields().classID, classid::of<cv::Mat>);
    // a dense matrix or another typed matrix is not this typed matrix
    Obj dense = makeMat("A/cv::Mat", {});
    expectError(call(this->method("clone#[" + this->cls() + "]"), {dense.p()}), kInterface, kAccessViolation);
    // Picks a typed matrix class that differs from T's: float when T is double, otherwise double.
    // The forged handle carries the real address, so the refusal can come only from the class
    // identifier.
    const std::uint32_t other =
        std::is_same_v<T, double> ? classid::of<cv::Mat_<float>> : classid::of<cv::Mat_<double>>;
    HArray foreign = handle(h.address, other);
    expectError(call(this->method("clone#[" + this->cls() + "]"), {&foreign}), kInterface, kAccessViolation);
    // release: only its own holders; a borrowed handle releases nothing
    expectError(call("D/cv::Mat", {m.p()}), kInterface, kAccessViolation);
    const std::uint32_t otherHolder =
        std::is_same_v<T, unsigned char> ? classid::of<cv::Mat_<double>> + 1 : classid::of<cv::Mat_<unsigned char>> + 1;
    // Three wrong holders: the object's own identifier in the holder's place, the holder of a
    // dense matrix, and the holder of another typed matrix. The object class and both addresses
    // are right in each case.
    for (std::uint32_t holderId : {classid::of<cv::Mat_<T>>, classid::of<cv::Mat> + 1, otherHolder}) {
        HArray wrong = handle(h.address, classid::of<cv::Mat_<T>>, h.sharedPtrAddress, holderId);
        expectError(call("D/" + this->cls(), {&wrong}), kInterface, kAccessViolation);
    }
    // Without a holder address there is no ownership to give up, so the call succeeds and leaves
    // the matrix alone. The class is still checked, as the dense variant below shows by failing.
    HArray borrowed = handle(h.address, classid::of<cv::Mat_<T>>);
    expectSilent(call("D/" + this->cls(), {&borrowed}));
    HArray borrowedDense = handle(h.address, classid::of<cv::Mat>);
    expectError(call("D/" + this->cls(), {&borrowedDense}), kInterface, kAccessViolation);
    expectSilent(call("D/" + this->cls(), {}));
    // After the refused and the empty releases the matrix must still be there with its two rows.
    EXPECT_EQ(m.as<cv::Mat_<T>>().rows, 2);
}

// ---- constructors -------------------------------------------------------------------

TYPED_TEST(TypedMat, ConstructorsFromSizesAndFillValues) {
    using T = TypeParam;
    HArray r = i64(2), c = i64(3);
    Obj size = sizeOf(640, 480);
    Obj empty = this->typed(this->ctor(), {});
    EXPECT_TRUE(empty.as<cv::Mat>().empty());
    EXPECT_EQ(empty.as<cv::Mat>().type(), Typed<T>::type);
    // An input count that the key does not take is expected to pass silently instead of raising an
    // error. Here the default constructor gets one input, and the next line gives the two-integer
    // form three.
    expectSilent(call(this->ctor(), {&r}));
    expectSilent(call(this->ctor("[int],[int]"), {&r, &c, &c}));
    Obj rc = this->typed(this->ctor("[int],[int]"), {&r, &c});
    // cv::Size takes the width first, so 2 rows by 3 columns reads as Size(3, 2).
    EXPECT_EQ(rc.as<cv::Mat>().size(), cv::Size(3, 2));
    Obj bySize = this->typed(this->ctor("[cv::Size_<int>]"), {size.p()});
    EXPECT_EQ(bySize.as<cv::Mat>().size(), cv::Size(640, 480));
    // fill values are read as T, then written with saturation
    const std::string byValue = this->ctor("[int],[int],[" + this->name() + "]ConstRef");
    const std::string bySizeValue = this->ctor("[cv::Size_<int>],[" + this->name() + "]ConstRef");
    // The values cover a number too large for a byte, a negative one, a fraction and one beyond 32
    // bits. The last becomes 5 for int and unsigned char, is exact in double and rounds to 2^32 in
    // float.
    for (double v : {300.0, -1.0, 2.5, 4294967301.0 /* 2^32 + 5 */}) {
        SCOPED_TRACE(v);
        HArray fv = TestFixture::fill(v);
        // The expected value as the library should read it. Integral types keep the low bits
        // through the unsigned conversion, so nothing is clamped at this stage, and the later
        // write of a T into a matrix of T has nothing left to saturate.
        T read;
        if constexpr (std::is_floating_point_v<T>)
            read = static_cast<T>(v);
        else
            read = static_cast<T>(static_cast<unsigned long long>(static_cast<long long>(v)));
        const cv::Mat_<T> expected(2, 3, read);
        Obj f = this->typed(byValue, {&r, &c, &fv});
        EXPECT_TRUE(sameMat(f.as<cv::Mat>(), expected));
        Obj small = sizeOf(3, 2);
        Obj g = this->typed(bySizeValue, {small.p(), &fv});
        EXPECT_TRUE(sameMat(g.as<cv::Mat>(), expected));
    }
    // Fixed numbers back up the computed expectation above, which repeats the conversion rule and
    // would share a mistake in it. 300 - 256 gives 44, and -1 wraps to 255; clamping would have
    // given 255 and 0.
    if constexpr (std::is_same_v<T, unsigned char>) {
        HArray v300 = i64(300), vm1 = i64(-1);
        Obj a = this->typed(byValue, {&r, &c, &v300}), b = this->typed(byValue, {&r, &c, &vm1});
        EXPECT_EQ(a.as<cv::Mat_<T>>()(1, 2), 44);
        EXPECT_EQ(b.as<cv::Mat_<T>>()(0, 0), 255);
    }
}

TYPED_TEST(TypedMat, ConstructorFromADenseMatrix) {
    using T = TypeParam;
    const std::string key = this->ctor("[cv::Mat]ConstRef");
    // empty; same type (shared); same depth with channels (reshaped, shared); one channel of another depth (converted)
    Obj empty = makeMat("A/cv::Mat", {});
    Obj e = this->typed(key, {empty.p()});
    EXPECT_TRUE(e.as<cv::Mat>().empty());
    EXPECT_EQ(e.as<cv::Mat>().type(), Typed<T>::type);
    const cv::Mat same = this->sample(3, 4);
    Obj ms = hostMatrix(same);
    Obj s = this->typed(key, {ms.p()});
    // Equal data pointers prove that the header was made over the same elements; comparing values
    // would also pass for a copy.
    EXPECT_EQ(s.as<cv::Mat>().data, ms.as<cv::Mat>().data);
    cv::Mat three;
    // Each channel has its own seed, so the three planes hold different contents. Reshaping to one
    // channel triples the columns: 2 by 2 with three channels becomes 2 rows by 6 columns.
    cv::merge(std::vector<cv::Mat>{this->sample(2, 2, 1), this->sample(2, 2, 2), this->sample(2, 2, 3)}, three);
    Obj m3 = hostMatrix(three);
    Obj r3 = this->typed(key, {m3.p()});
    EXPECT_EQ(r3.as<cv::Mat>().size(), cv::Size(6, 2));
    EXPECT_EQ(r3.as<cv::Mat>().data, m3.as<cv::Mat>().data);
    // CV_16S is not the depth of any of the four element types, so the matrix has to be converted
    // and cannot be shared.
    const int otherDepth = Typed<T>::type == CV_16S ? CV_32F : CV_16S;
    cv::Mat other;
    sampleMatrix(3, 3, CV_64F).convertTo(other, otherDepth);
    Obj mo = hostMatrix(other);
    Obj converted = this->typed(key, {mo.p()});
    EXPECT_TRUE(sameMat(converted.as<cv::Mat>(), cv::Mat(cv::Mat_<T>(other))));
    // several channels of another depth: the library's assertion
    cv::Mat multi(2, 2, Typed<T>::type == CV_8U ? CV_16SC3 : CV_8UC3, cv::Scalar(1, 2, 3));
    // Neither route is open here: the depth differs, which rules out reshaping, and three channels
    // do not match the one channel of T, which rules out conversion.
    Obj mm = hostMatrix(multi);
    expectError(call(key, {mm.p()}), kStd, "DataType<_Tp>::channels == m.channels() || m.empty()");
    // another typed matrix converts through the same key
    Obj f = make("cv::Mat_<float>", "A/cv::Mat_<float>@[cv::Mat]ConstRef", {ms.p()});
    Obj fromTyped = this->typed(key, {f.p()});
    // The expectation goes through float as the call does, since a value may already have been
    // rounded on the way.
    EXPECT_TRUE(sameMat(fromTyped.as<cv::Mat>(), cv::Mat(cv::Mat_<T>(cv::Mat_<float>(same)))));
}

TYPED_TEST(TypedMat, CopiesAndViewsOfATypedMatrix) {
    using T = TypeParam;
    const cv::Mat_<T> ref(this->sample(4, 5));
    Obj m = this->typedFrom(ref);
    // Ranges leave out their end: rows 1 and 2, columns 2 to 4. The rectangle is x, y, width,
    // height, so it covers columns 1 to 3 and rows 2 to 3, which ends exactly at the last row of
    // the 4 by 5 source.
    Obj rows = rangeOf(1, 3), cols = rangeOf(2, 5), rect = rectOf(1, 2, 3, 2);
    Vec both = rangeVector({cv::Range(1, 3), cv::Range(2, 5)});
    HArray idx0 = i64(0), idx1 = i64(1);
    // A handle to the first element of the array, not to a range of its own. The pointer
    // constructor reads on from there to the second range, so both must stay alive while first is
    // used.
    const HArray first = one(call("V/cv::Range/getElem", {both.p(), &idx0}));
    const std::string self = "[" + this->cls() + "]ConstRef";
    struct Case {
        std::string key;
        std::vector<const HArray*> in;
        cv::Mat expected;
    };
    const std::vector<Case> cases = {
        {this->ctor(self), {m.p()}, ref},
        {this->ctor(self + ",[cv::Range]ConstRef,[cv::Range]ConstRef"), {m.p(), rows.p()}, ref.rowRange(1, 3)},
        {this->ctor(self + ",[cv::Range]ConstRef,[cv::Range]ConstRef"), {m.p(), rows.p(), cols.p()},
         ref(cv::Range(1, 3), cv::Range(2, 5))},
        {this->ctor(self + ",[cv::Rect_<int>]ConstRef"), {m.p(), rect.p()}, ref(cv::Rect(1, 2, 3, 2))},
        {this->ctor(self + ",[cv::Range]ConstPtr"), {m.p(), &first}, ref(cv::Range(1, 3), cv::Range(2, 5))},
        {this->ctor(self + ",[" + kVecRange + "]ConstRef"), {m.p(), both.p()}, ref(cv::Range(1, 3), cv::Range(2, 5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.in.size()));
        Obj v = this->typed(c.key, c.in);
        ASSERT_TRUE(v);
        EXPECT_TRUE(sameMat(v.as<cv::Mat>(), c.expected));
        // datastart marks the beginning of the whole buffer, while data moves to the first element
        // of a view. Comparing datastart therefore proves sharing for views that begin at an
        // offset as well.
        EXPECT_EQ(v.as<cv::Mat>().datastart, m.as<cv::Mat>().datastart);
    }
    // only a typed matrix of T is the source of a view
    Obj dense = hostMatrix(ref);
    // The elements have the right type here, yet the handle is refused for its class. A dense
    // matrix has to go through the [cv::Mat] key first, as typedFrom does.
    expectError(call(this->ctor(self), {dense.p()}), kInterface, kAccessViolation);
    // the pointer form: one range per dimension from an element of a range
    // array, never a single range or the last element for two, nor the array
    Obj single = rangeOf(1, 3);
    expectRefused(call(this->ctor(self + ",[cv::Range]ConstPtr"), {m.p(), single.p()}), kInvalidArgument);
    // The source has two dimensions, so the view reads two ranges. From index 1 of a two-element
    // array just one is left, which is refused like the single range above.
    const HArray last = one(call("V/cv::Range/getElem", {both.p(), &idx1}));
    expectRefused(call(this->ctor(self + ",[cv::Range]ConstPtr"), {m.p(), &last}), kInvalidArgument);
    expectError(call(this->ctor(self + ",[cv::Range]ConstPtr"), {m.p(), both.p()}), kInterface, kAccessViolation);
    // a change through a view shows in the source
    Obj view = this->typed(this->ctor(self + ",[cv::Range]ConstRef,[cv::Range]ConstRef"), {m.p(), rows.p()});
    // The row range begins at 1, so element (0, 0) of the view is element (1, 0) of the source.
    view.as<cv::Mat_<T>>()(0, 0) = T(9);
    EXPECT_EQ(m.as<cv::Mat_<T>>()(1, 0), T(9));
    reasontable::expectExactly({
        {this->ctor(self + ",[cv::Range]ConstPtr"),
         {m.p(), single.p()},
         "InvalidArgument: ranges (input 1) designates 1 range up to the end of its storage, and the view reads one "
         "per dimension of the source, 2; it needs an element of a host-side array of ranges with enough after it"},
        {this->ctor(self + ",[cv::Range]ConstPtr"),
         {m.p(), &last},
         "InvalidArgument: ranges (input 1) designates 1 range up to the end of its storage, and the view reads one "
         "per dimension of the source, 2; it needs an element of a host-side array of ranges with enough after it"},
    });
}

TYPED_TEST(TypedMat, ConstructorFromAnExpression) {
    using T = TypeParam;
    const std::string key = this->ctor("[cv::MatExpr]ConstRef");
    HArray three = i64(3), four = i64(4), t = i64(CV_64F);
    // The expression is made as CV_64F for each T, so for the other element types the typed
    // constructor must convert as well as evaluate.
    Obj eye = make("cv::MatExpr", "MF/static/cv::Mat/eye@[int],[int],[int]#[cv::MatExpr]", {&three, &four, &t});
    Obj m = this->typed(key, {eye.p()});
    EXPECT_TRUE(sameMat(m.as<cv::Mat>(), cv::Mat(cv::Mat_<T>(cv::Mat::eye(3, 4, CV_64F)))));
    Obj none = make("cv::MatExpr", "A/cv::MatExpr", {});
    expectRefused(call(key, {none.p()}), kInvalidArgument);
    Obj dense = makeMat("A/cv::Mat", {});
    expectError(call(key, {dense.p()}), kInterface, kAccessViolation);
    reasontable::expectExactly({{key,
                                 {none.p()},
                                 "InvalidArgument: input 0 (cv::MatExpr) is an expression without an operation object "
                                 "(as the default constructor makes it), through which it would evaluate itself; an "
                                 "expression needs one, as the library's operations make it"}});
}

TYPED_TEST(TypedMat, ConstructorsOverHostSideArraysAndPoints) {
    using T = TypeParam;
    const std::string key = this->ctor("[std::__1::vector<" + this->name() + ", std::__1::allocator<" + this->name() +
                                       ">>]ConstRef,[bool]");
    // values must outlive view, which keeps no copy of the elements. The flag may be left out, and
    // then the array is viewed.
    Vec values(this->name(), this->vectorOf({T(1), T(2), T(3)}));
    Obj view = this->typed(key, {values.p()});
    HArray yes = i64(1);
    Obj copy = this->typed(key, {values.p(), &yes});
    // A list of three values becomes a column, 3 rows by 1, which is why element 1 is read below
    // as (1, 0).
    EXPECT_EQ(view.as<cv::Mat>().size(), cv::Size(1, 3));
    HArray i1 = i64(1);
    HArray v7 = this->fill(7);
    expectSilent(call("V/" + this->name() + "/setElem", {values.p(), &i1, &v7}));
    EXPECT_EQ(view.as<cv::Mat_<T>>()(1, 0), T(7)) << "copyData false views the array";
    EXPECT_EQ(copy.as<cv::Mat_<T>>()(1, 0), T(2)) << "copyData true copies it";
    Vec none(this->name(), this->vectorOf({}));
    // A null pointer stands for leaving the flag out. An empty array must give 0 rows by 1 column
    // whether it would be viewed or copied.
    for (const HArray* flag : std::vector<const HArray*>{nullptr, &yes}) {
        std::vector<const HArray*> in = {none.p()};
        if (flag) in.push_back(flag);
        Obj e = this->typed(key, in);
        EXPECT_EQ(e.as<cv::Mat>().size(), cv::Size(1, 0));
    }
    HArray sizes = i64row({2, 2});
    // This container goes in under the same element name as the ones above and is still refused,
    // so a matching element type is not enough for this key.
    Vec buffer(this->name(), one(call("V/" + this->name() + "/createBySize", {&sizes})));
    expectRefused(call(key, {buffer.p()}), errors::kContainerMismatch);

    // points: copied by default, viewed with copyData false
    const std::string point = std::is_same_v<T, double> ? "cv::Point_<double>"
                              : std::is_same_v<T, float>  ? "cv::Point_<float>"
                              : std::is_same_v<T, int>    ? "cv::Point_<int>"
                                                          : "cv::Point_<unsigned char>";
    HArray x = this->fill(5), y = this->fill(6), no = i64(0);
    Obj p = make(point, "A/" + point + "@[" + this->name() + "],[" + this->name() + "]", {&x, &y});
    const std::string pkey = this->ctor("[" + point + "]ConstRef,[bool]");
    Obj pc = this->typed(pkey, {p.p()});
    // With the flag at 0 the matrix lies over the coordinates inside p, so it may be read only
    // while p exists. Setting x to 9 below reaches pv, while pc keeps its 5.
    Obj pv = this->typed(pkey, {p.p(), &no});
    EXPECT_EQ(pc.as<cv::Mat>().size(), cv::Size(1, 2));
    HArray x9 = this->fill(9);
    expectSilent(call("DM/?set/" + point + "/x", {p.p(), &x9}));
    EXPECT_EQ(pc.as<cv::Mat_<T>>()(0, 0), T(5));
    EXPECT_EQ(pv.as<cv::Mat_<T>>()(0, 0), T(9));
    if constexpr (!std::is_same_v<T, unsigned char>) {
        const std::string point3 = std::is_same_v<T, double> ? "cv::Point3_<double>"
                                   : std::is_same_v<T, float> ? "cv::Point3_<float>"
                                                              : "cv::Point3_<int>";
        HArray z = this->fill(7);
        Obj p3 = make(point3, "A/" + point3 + "@[" + this->name() + "],[" + this->name() + "],[" + this->name() + "]",
                      {&x, &y, &z});
        Obj m3 = this->typed(this->ctor("[" + point3 + "]ConstRef,[bool]"), {p3.p()});
        EXPECT_TRUE(sameMat(m3.as<cv::Mat>(), cv::Mat(cv::Mat_<T>(cv::Point3_<T>(T(5), T(6), T(7))))));
    } else {
        // There is no constructor key for a three-coordinate point of unsigned char, so the test
        // checks that the lookup finds nothing.
        EXPECT_EQ(lib().lookup("A/cv::Mat_<unsigned char>@[cv::Point3_<unsigned char>]ConstRef,[bool]"), nullptr);
    }
}

// ---- methods ---------------------------------------------------------------------------

TYPED_TEST(TypedMat, MethodsMatchTheLibrary) {
    using T = TypeParam;
    const cv::Mat_<T> ref(this->sample(3, 3));
    Obj m = this->typedFrom(ref);
    HArray one_ = i64(1), minus1 = i64(-1);
    const std::string result = "#[" + this->cls() + "]";
    struct Case {
        std::string key;
        std::vector<const HArray*> in;
        cv::Mat expected;
        bool shares;
    };
    // A diagonal index left out means the main diagonal, and -1 the one just below it, which has 2
    // elements in a 3 by 3 matrix. Rows, columns and diagonals are views; clone must have its own
    // buffer.
    const std::vector<Case> cases = {
        {this->method("row@[int]" + result), {m.p(), &one_}, ref.row(1), true},
        {this->method("col@[int]" + result), {m.p(), &one_}, ref.col(1), true},
        {this->method("diag@[int]" + result), {m.p()}, ref.diag(), true},
        {this->method("diag@[int]" + result), {m.p(), &minus1}, ref.diag(-1), true},
        {this->method("clone" + result), {m.p()}, ref.clone(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.in.size()));
        Obj r = this->typed(c.key, c.in);
        ASSERT_TRUE(r);
        EXPECT_EQ(r.fields().classID, classid::of<cv::Mat_<T>>);
        EXPECT_TRUE(sameMat(r.as<cv::Mat>(), c.expected));
        // Comparing the result of the pointer test with shares checks both directions: a view that
        // copied fails, and so does a clone that shared.
        EXPECT_EQ(r.as<cv::Mat>().datastart == m.as<cv::Mat>().datastart, c.shares);
    }
    // A cross product needs three elements on each side, hence the 3 by 1 operands, with separate
    // seeds so that they are not parallel by construction.
    const cv::Mat_<T> a(this->sample(3, 1, 2)), b(this->sample(3, 1, 3));
    Obj ma = this->typedFrom(a), mb = this->typedFrom(b);
    const std::string cross = this->method("cross@[" + this->cls() + "]ConstRef" + result);
    Obj x = this->typed(cross, {ma.p(), mb.p()});
    // The library computes cross products of floating-point matrices only; for
    // other element types it returns a buffer of the right shape that it never
    // fills, so only the shape can be compared.
    if constexpr (std::is_floating_point_v<T>)
        EXPECT_TRUE(sameMat(x.as<cv::Mat>(), a.cross(b)));
    else
        EXPECT_EQ(x.as<cv::Mat>().size(), a.size());
    Obj dense = hostMatrix(b);
    expectError(call(cross, {ma.p(), dense.p()}), kInterface, kAccessViolation);
    // Unlike diag, row has no default index: a call without one passes silently and gives no
    // error.
    expectSilent(call(this->method("row@[int]" + result), {m.p()}));
}

TYPED_TEST(TypedMat, CreateReleaseAndRegions) {
    using T = TypeParam;
    HArray r = i64(3), c = i64(4);
    Obj m = this->typed(this->ctor(), {});
    expectSilent(call(this->method("create@[int],[int]#[void]"), {m.p(), &r, &c}));
    EXPECT_EQ(m.as<cv::Mat>().size(), cv::Size(4, 3));
    EXPECT_EQ(m.as<cv::Mat>().type(), Typed<T>::type);
    uchar* data = m.as<cv::Mat>().data;
    Obj same = sizeOf(4, 3), other = sizeOf(5, 2);
    expectSilent(call(this->method("create@[cv::Size_<int>]#[void]"), {m.p(), same.p()}));
    EXPECT_EQ(m.as<cv::Mat>().data, data) << "the same size and type keep the elements";
    HArray zero = i64(0);
    // This view holds a reference to the first buffer. When the create below changes the size, m
    // has to move to new memory while the old elements stay valid for row.
    Obj row = this->typed(this->method("row@[int]#[" + this->cls() + "]"), {m.p(), &zero});
    expectSilent(call(this->method("create@[cv::Size_<int>]#[void]"), {m.p(), other.p()}));
    EXPECT_EQ(m.as<cv::Mat>().size(), cv::Size(5, 2));
    EXPECT_EQ(row.as<cv::Mat>().data, data) << "views keep the old elements";
    expectSilent(call(this->method("release#[void]"), {m.p()}));
    EXPECT_TRUE(m.as<cv::Mat>().empty());
    // Releasing drops the elements but not the element type, so the matrix still counts as one of
    // T.
    EXPECT_EQ(m.as<cv::Mat>().type(), Typed<T>::type);

    Obj parent = this->typedFrom(cv::Mat_<T>(this->sample(6, 7)));
    Obj rect = rectOf(2, 1, 3, 2);
    Obj view = this->typed(this->ctor("[" + this->cls() + "]ConstRef,[cv::Rect_<int>]ConstRef"), {parent.p(), rect.p()});
    // Positive amounts move an edge outward and negative ones inward, in the order top, bottom,
    // left, right. The view starts as rows 1 to 2 and columns 2 to 4 of a 6 by 7 parent; 1, 2, -1,
    // 1 makes it rows 0 to 4 and columns 3 to 5, so 5 rows by 3 columns.
    HArray a = i64(1), b = i64(2), d = i64(-1), e = i64(1);
    const HArray self = one(call(this->method("adjustROI@[int],[int],[int],[int]#[" + this->cls() + "]Ref"),
                                 {view.p(), &a, &b, &d, &e}));
    // The method returns the object it was called on, so the handle has the view's address and no
    // holder address. Releasing it below must leave the view as it is.
    EXPECT_EQ(readHandle(self),
              (HandleFields{view.fields().address, classid::of<cv::Mat_<T>>, 0, classid::of<cv::Mat_<T>> + 1}));
    EXPECT_EQ(view.as<cv::Mat>().size(), cv::Size(3, 5));
    expectSilent(call("D/" + this->cls(), {&self}));
    EXPECT_EQ(view.as<cv::Mat>().size(), cv::Size(3, 5));
    expectSilent(call(this->method("adjustROI@[int],[int],[int],[int]#[" + this->cls() + "]Ref"), {view.p(), &a, &b, &d}));
}

TYPED_TEST(TypedMat, ElementQueriesAndSteps) {
    using T = TypeParam;
    HArray r = i64(3), c = i64(4);
    Obj m = this->typed(this->ctor("[int],[int]"), {&r, &c});
    Obj empty = this->typed(this->ctor(), {});
    // A handle of the right class with address 0. The queries below accept it because their
    // answers depend on T alone; clone needs a real object and is refused.
    HArray nothing = handle(0, classid::of<cv::Mat_<T>>);
    const std::vector<std::pair<std::string, long long>> queries = {
        {"elemSize#[unsigned long]", sizeof(T)}, {"elemSize1#[unsigned long]", sizeof(T)},
        {"type#[int]", Typed<T>::type},          {"depth#[int]", Typed<T>::type},
        {"channels#[int]", 1}};
    for (const auto& [q, expected] : queries) {
        SCOPED_TRACE(q);
        for (const HArray* h : {m.p(), empty.p(), static_cast<const HArray*>(&nothing)})
            EXPECT_EQ(intOf(call(this->method(q), {h})), expected);
        Obj dense = makeMat("A/cv::Mat", {});
        expectError(call(this->method(q), {dense.p()}), kInterface, kAccessViolation);
    }
    expectRefused(call(this->method("clone#[" + this->cls() + "]"), {&nothing}), errors::kNullObject);
    HArray i0 = i64(0), i1 = i64(1), i2 = i64(2), neg = i64(-1);
    // Steps are counted in elements, not bytes. In a fresh 3 by 4 matrix the next row is 4
    // elements away and the next column 1; leaving the index out means dimension 0. Two dimensions
    // allow the indexes 0 and 1, and an empty matrix answers 0 for index 1.
    for (const char* s : {"step1@[int]#[unsigned long]", "stepT@[int]#[unsigned long]"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(intOf(call(this->method(s), {m.p()})), 4);
        EXPECT_EQ(intOf(call(this->method(s), {m.p(), &i0})), 4);
        EXPECT_EQ(intOf(call(this->method(s), {m.p(), &i1})), 1);
        expectRefused(call(this->method(s), {m.p(), &i2}), kIndexOutOfRange);
        expectRefused(call(this->method(s), {m.p(), &neg}), kIndexOutOfRange);
        EXPECT_EQ(intOf(call(this->method(s), {empty.p(), &i1})), 0);
    }
    reasontable::expectExactly({
        {this->method("step1@[int]#[unsigned long]"),
         {m.p(), &i2},
         "IndexOutOfRange: i 2 is outside the 2 entries of the typed matrix's step array (0 to 1)"},
        {this->method("stepT@[int]#[unsigned long]"),
         {m.p(), &neg},
         "IndexOutOfRange: i -1 is outside the 2 entries of the typed matrix's step array (0 to 1)"},
    });
}

// ---- static makers -------------------------------------------------------------------

TYPED_TEST(TypedMat, StaticMakersReturnExpressionsOfT) {
    using T = TypeParam;
    HArray r = i64(3), c = i64(4);
    Obj size = sizeOf(5, 2);
    struct Case {
        const char* maker;
        cv::MatExpr byCount, bySize;
    };
    // The expected expressions are built by the library's own makers. cv::Size(5, 2) means 2 rows
    // by 5 columns, so a swap of rows and columns would show in the comparison.
    const std::vector<Case> cases = {
        {"zeros", cv::Mat_<T>::zeros(3, 4), cv::Mat_<T>::zeros(cv::Size(5, 2))},
        {"ones", cv::Mat_<T>::ones(3, 4), cv::Mat_<T>::ones(cv::Size(5, 2))},
        {"eye", cv::Mat_<T>::eye(3, 4), cv::Mat_<T>::eye(cv::Size(5, 2))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.maker);
        const std::string byCount = "MF/static/" + this->cls() + "/" + k.maker + "@[int],[int]#[cv::MatExpr]";
        const std::string bySize = "MF/static/" + this->cls() + "/" + k.maker + "@[cv::Size_<int>]#[cv::MatExpr]";
        Obj e1 = make("cv::MatExpr", byCount, {&r, &c});
        Obj e2 = make("cv::MatExpr", bySize, {size.p()});
        EXPECT_EQ(e1.fields().classID, classid::of<cv::MatExpr>);
        EXPECT_EQ(e1.fields().sharedPtrClassID, classid::of<cv::MatExpr> + 1);
        // An expression is not computed until it becomes a matrix, so both sides are evaluated
        // here before their elements are compared.
        EXPECT_TRUE(sameMat(cv::Mat(e1.as<cv::MatExpr>()), cv::Mat(k.byCount)));
        EXPECT_TRUE(sameMat(cv::Mat(e2.as<cv::MatExpr>()), cv::Mat(k.bySize)));
        expectSilent(call(byCount, {&r}));
        expectSilent(call(byCount, {&r, &c, &c}));
        expectSilent(call(bySize, {}));
        expectSilent(call(bySize, {size.p(), size.p()}));
        // A missing size object and an object of the wrong class fail differently: the first is
        // refused as null, the second is an interface error. A double given as a count is a host
        // error, even when its value is whole.
        HArray none = handle(0, classid::of<cv::Size_<int>>);
        expectRefused(call(bySize, {&none}), errors::kNullObject);
        Obj m = makeMat("A/cv::Mat", {});
        expectError(call(bySize, {m.p()}), kInterface, kAccessViolation);
        HArray asDouble = f64(3);
        expectError(call(byCount, {&asDouble, &c}), kHostError, kWrongType);
    }
    // the expression keeps its size when the size object changes
    Obj s = sizeOf(2, 2);
    Obj e = make("cv::MatExpr", "MF/static/" + this->cls() + "/ones@[cv::Size_<int>]#[cv::MatExpr]", {s.p()});
    // The size object is overwritten in place before the expression is evaluated. An expression
    // that still referred to it would come out as 9 by 9.
    s.as<cv::Size>() = cv::Size(9, 9);
    EXPECT_EQ(cv::Mat(e.as<cv::MatExpr>()).size(), cv::Size(2, 2));
}

}  // namespace QX_UNIT
}  // namespace
