// Matrix expressions and their operation objects.
#include "common/classids.hpp"
#include "common/densematrix.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mattest;

// Drives the keys for cv::MatExpr, OpenCV's unevaluated matrix expressions, and for cv::MatOp, the
// operation objects that evaluate them, and compares the values with the library's own.
// Expressions are made with expr or exprOf, opOf reads the operation handle out of one, and that
// handle is then an input to the eight-parameter constructor and to the operation methods. The
// later tests cover combinations that must be refused before the library is entered: a null
// operation, an operation given a foreign expression, and an inverse that would not finish.
class MatExprKeys : public LibraryTest {
protected:
    // The key may be a constructor or a method that returns an expression; make checks nothing
    // about which one the test meant, so the caller has to pass a key whose result is a
    // cv::MatExpr.
    Obj expr(const std::string& key, std::vector<const HArray*> in) { return make("cv::MatExpr", key, std::move(in)); }
    // An expression of the given matrix (identity operation).
    Obj exprOf(const Obj& m) { return expr("A/cv::MatExpr@[cv::Mat]ConstRef", {m.p()}); }
    // The operation is borrowed from the expression: the handle carries its address and no holder.
    // For an expression made by default that address is 0.
    HArray opOf(const Obj& e) { return one(call("DM/?get/cv::MatExpr/op", {e.p()})); }
};

// Converting to cv::Mat is what evaluates an expression. Comparing these values and not the
// members lets two expressions be equal however they were built.
cv::Mat valueOf(const Obj& e) { return cv::Mat(e.as<cv::MatExpr>()); }

// Needs the first two inputs, operation and flags; the six after them may be left out from the
// end. The accepted counts are thus 2 to 8.
const char* const kEight =
    "A/cv::MatExpr@[cv::MatOp]ConstPtr,[int],[cv::Mat]ConstRef,[cv::Mat]ConstRef,[cv::Mat]ConstRef,[double],[double],"
    "[cv::Scalar_<double>]ConstRef";

// The two constructors differ in their defaults: the one without parameters leaves alpha and beta
// at 0, while the eight-parameter one uses 1 for both when they are omitted.
TEST_F(MatExprKeys, ConstructorsAndTheirDefaults) {
    Obj d = expr("A/cv::MatExpr", {});
    const cv::MatExpr& def = d.as<cv::MatExpr>();
    EXPECT_EQ(def.op, nullptr);
    EXPECT_EQ(realOf(call("DM/?get/cv::MatExpr/alpha", {d.p()})), 0.0);
    EXPECT_EQ(realOf(call("DM/?get/cv::MatExpr/beta", {d.p()})), 0.0);
    // A null operation still comes back as a handle with the class of operation objects, and its
    // holder identifier is the class plus 2, where matrices and scalars use plus 1.
    EXPECT_EQ(readHandle(opOf(d)), (HandleFields{0, classid::of<cv::MatOp>, 0, classid::of<cv::MatOp> + 2}));
    HArray extra = i64(0);
    expectSilent(call("A/cv::MatExpr", {&extra}));

    Obj a = hostMatrix(sampleMatrix(2, 2, CV_64F, 1)), b = hostMatrix(sampleMatrix(2, 2, CV_64F, 2)),
        cm = hostMatrix(sampleMatrix(2, 2, CV_64F, 3));
    Obj sum = expr("A/cv::MatExpr@[cv::Mat]ConstRef", {a.p()});
    HArray op = opOf(sum);
    HArray flags = i64(5), alpha = f64(2.5), beta = f64(-1);
    Obj s = scalarOf(1, 2, 3, 4);
    std::vector<const HArray*> all = {&op, &flags, a.p(), b.p(), cm.p(), &alpha, &beta, s.p()};
    // Walks through the accepted counts. With n of 4, for instance, the operation, flags, a and b
    // are given, so c stays empty, alpha and beta are 1 and s is zero.
    for (std::size_t n = 2; n <= 8; ++n) {
        SCOPED_TRACE(n);
        Obj e = expr(kEight, std::vector<const HArray*>(all.begin(), all.begin() + static_cast<long>(n)));
        const cv::MatExpr& x = e.as<cv::MatExpr>();
        EXPECT_EQ(x.op, sum.as<cv::MatExpr>().op);
        EXPECT_EQ(x.flags, 5);
        // Equal data pointers show that the matrix given was stored as a shared header and not as
        // a copy of the elements; an omitted one has a null pointer.
        EXPECT_EQ(x.a.data, n > 2 ? a.as<cv::Mat>().data : nullptr);
        EXPECT_EQ(x.b.data, n > 3 ? b.as<cv::Mat>().data : nullptr);
        EXPECT_EQ(x.c.data, n > 4 ? cm.as<cv::Mat>().data : nullptr);
        EXPECT_EQ(x.alpha, n > 5 ? 2.5 : 1.0);
        EXPECT_EQ(x.beta, n > 6 ? -1.0 : 1.0);
        EXPECT_EQ(x.s, n > 7 ? cv::Scalar(1, 2, 3, 4) : cv::Scalar());
    }
    // One input is below the smallest count, and the push_back after it makes nine, one above the
    // largest. Both must be silent.
    expectSilent(call(kEight, {&op}));
    all.push_back(&flags);
    expectSilent(call(kEight, all));
    // an operation of address 0 is stored as none
    HArray none = handle(0, classid::of<cv::MatOp>);
    // The constructor just stores the pointer, so address 0 is acceptable here, unlike in the
    // methods that call through it.
    Obj nullOp = expr(kEight, {&none, &flags});
    EXPECT_EQ(readHandle(opOf(nullOp)).address, 0u);
    // a container of operation objects is no operation object
    HArray container = makeContainer({0x1000, 0, {1}, classid::array<cv::MatOp>});
    expectError(call(kEight, {&container, &flags}), kInterface, kAccessViolation);

    Obj copy = expr("A/cv::MatExpr@[cv::MatExpr]ConstRef", {sum.p()});
    EXPECT_EQ(copy.as<cv::MatExpr>().op, sum.as<cv::MatExpr>().op);
    EXPECT_EQ(copy.as<cv::MatExpr>().a.data, a.as<cv::Mat>().data);
}

// Runs the methods of an expression through their keys and directly on ra, rb and rv, which wrap
// the same sample matrices. The swap must stay near the end, since it changes what ea and ev hold.
TEST_F(MatExprKeys, MethodsMatchTheLibrary) {
    const cv::Mat a = sampleMatrix(3, 3, CV_64F, 1), b = sampleMatrix(3, 3, CV_64F, 2);
    const cv::Mat v = sampleMatrix(3, 1, CV_64F, 3), w = sampleMatrix(3, 1, CV_64F, 4);
    Obj ma = hostMatrix(a), mb = hostMatrix(b), mv = hostMatrix(v), mw = hostMatrix(w);
    Obj ea = exprOf(ma), eb = exprOf(mb), ev = exprOf(mv);
    const cv::MatExpr ra(a), rb(b), rv(v);
    HArray one_ = i64(1), minus1 = i64(-1), svd = i64(cv::DECOMP_SVD), half = f64(0.5);
    struct Case {
        std::string key;
        std::vector<const HArray*> in;
        cv::Mat expected;
    };
    // The expected values are evaluated while the table is built. A case with fewer inputs checks
    // a default: diagonal 0, inversion method 0, which is LU, and scale 1.
    const std::vector<Case> cases = {
        {"MF/cv::MatExpr/row@[int]#[cv::MatExpr]", {ea.p(), &one_}, cv::Mat(ra.row(1))},
        {"MF/cv::MatExpr/col@[int]#[cv::MatExpr]", {ea.p(), &one_}, cv::Mat(ra.col(1))},
        {"MF/cv::MatExpr/diag@[int]#[cv::MatExpr]", {ea.p()}, cv::Mat(ra.diag(0))},
        {"MF/cv::MatExpr/diag@[int]#[cv::MatExpr]", {ea.p(), &minus1}, cv::Mat(ra.diag(-1))},
        {"MF/cv::MatExpr/t#[cv::MatExpr]", {ea.p()}, cv::Mat(ra.t())},
        {"MF/cv::MatExpr/inv@[int]#[cv::MatExpr]", {ea.p()}, cv::Mat(ra.inv(0))},
        {"MF/cv::MatExpr/inv@[int]#[cv::MatExpr]", {ea.p(), &svd}, cv::Mat(ra.inv(cv::DECOMP_SVD))},
        {"MF/cv::MatExpr/mul@[cv::MatExpr]ConstRef,[double]#[cv::MatExpr]", {ea.p(), eb.p()}, cv::Mat(ra.mul(rb))},
        {"MF/cv::MatExpr/mul@[cv::MatExpr]ConstRef,[double]#[cv::MatExpr]", {ea.p(), eb.p(), &half},
         cv::Mat(ra.mul(rb, 0.5))},
        {"MF/cv::MatExpr/mul@[cv::Mat]ConstRef,[double]#[cv::MatExpr]", {ea.p(), mb.p()}, cv::Mat(ra.mul(b))},
        {"MF/cv::MatExpr/mul@[cv::Mat]ConstRef,[double]#[cv::MatExpr]", {ea.p(), mb.p(), &half}, cv::Mat(ra.mul(b, 0.5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.in.size()));
        Obj r = expr(c.key, c.in);
        ASSERT_TRUE(r);
        EXPECT_EQ(r.fields().classID, classid::of<cv::MatExpr>);
        EXPECT_TRUE(sameMat(valueOf(r), c.expected));
    }
    Obj cross = makeMat("MF/cv::MatExpr/cross@[cv::Mat]ConstRef#[cv::Mat]", {ev.p(), mw.p()});
    // cross yields a computed cv::Mat and not an expression, so its handle has to own a matrix
    // holder.
    EXPECT_EQ(cross.fields().sharedPtrClassID, classid::of<cv::Mat> + 1);
    EXPECT_TRUE(sameMat(cross.as<cv::Mat>(), rv.cross(w)));
    EXPECT_EQ(realOf(call("MF/cv::MatExpr/dot@[cv::Mat]ConstRef#[double]", {ev.p(), mw.p()})), rv.dot(w));
    Obj size = make("cv::Size_<int>", "MF/cv::MatExpr/size#[cv::Size_<int>]", {ev.p()});
    EXPECT_EQ(size.fields().classID, classid::of<cv::Size_<int>>);
    EXPECT_EQ(size.fields().sharedPtrClassID, classid::of<cv::Size_<int>> + 1);
    // A 3 by 1 matrix has width 1 and height 3, in the order of cv::Size.
    EXPECT_EQ(size.as<cv::Size>(), cv::Size(1, 3));
    EXPECT_EQ(intOf(call("MF/cv::MatExpr/type#[int]", {ev.p()})), CV_64F);
    // The row index has no default, so the object alone is too few inputs.
    expectSilent(call("MF/cv::MatExpr/row@[int]#[cv::MatExpr]", {ea.p()}));
    // swap exchanges the contents; each handle keeps its own object
    const auto addrA = ea.fields().address;
    // After the swap the handles keep their addresses while the contents change places: ea now
    // refers to the 3 by 1 matrix and ev to the 3 by 3 one.
    expectSilent(call("MF/cv::MatExpr/swap@[cv::MatExpr]Ref#[void]", {ea.p(), ev.p()}));
    EXPECT_EQ(ea.fields().address, addrA);
    EXPECT_EQ(ea.as<cv::MatExpr>().a.data, mv.as<cv::Mat>().data);
    EXPECT_EQ(ev.as<cv::MatExpr>().a.data, ma.as<cv::Mat>().data);
    // operands that do not fit: the library's error
    expectError(call("MF/cv::MatExpr/dot@[cv::Mat]ConstRef#[double]", {ev.p(), mw.p()}), kStd, "");
}

// A default expression has a null operation pointer, and OpenCV's methods make virtual calls
// through it, which would end the process. The keys must refuse such an expression wherever it
// would be called through and still answer where it is not.
TEST_F(MatExprKeys, AnExpressionWithoutOperationIsNeverCalledThrough) {
    Obj none = expr("A/cv::MatExpr", {});
    Obj m = hostMatrix(sampleMatrix(3, 1, CV_64F));
    Obj e = exprOf(m);
    HArray zero = i64(0);
    // For the product of two expressions the empty one is tried on either side, since each operand
    // would be evaluated through its own operation.
    const std::vector<std::pair<std::string, std::vector<const HArray*>>> cases = {
        {"MF/cv::MatExpr/row@[int]#[cv::MatExpr]", {none.p(), &zero}},
        {"MF/cv::MatExpr/col@[int]#[cv::MatExpr]", {none.p(), &zero}},
        {"MF/cv::MatExpr/diag@[int]#[cv::MatExpr]", {none.p()}},
        {"MF/cv::MatExpr/t#[cv::MatExpr]", {none.p()}},
        {"MF/cv::MatExpr/inv@[int]#[cv::MatExpr]", {none.p()}},
        {"MF/cv::MatExpr/mul@[cv::MatExpr]ConstRef,[double]#[cv::MatExpr]", {none.p(), e.p()}},
        {"MF/cv::MatExpr/mul@[cv::MatExpr]ConstRef,[double]#[cv::MatExpr]", {e.p(), none.p()}},
        {"MF/cv::MatExpr/mul@[cv::Mat]ConstRef,[double]#[cv::MatExpr]", {none.p(), m.p()}},
        {"MF/cv::MatExpr/cross@[cv::Mat]ConstRef#[cv::Mat]", {none.p(), m.p()}},
        {"MF/cv::MatExpr/dot@[cv::Mat]ConstRef#[double]", {none.p(), m.p()}},
    };
    for (const auto& [key, in] : cases) {
        SCOPED_TRACE(key);
        expectRefused(call(key, in), kInvalidArgument);
    }
    // every operation-object method that calls through the expression's own
    // operation refuses it; elementWise, size and type only read it
    HArray op = opOf(e);
    Obj res = expr("A/cv::MatExpr", {});
    Obj target = makeMat("A/cv::Mat", {});
    Obj rows = make("cv::Range", "A/cv::Range@[int],[int]", {&zero, &zero});
    HArray two = f64(2);
    Obj sc = make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double]", {&two});
    const std::string mo = "MF/cv::MatOp/";
    const std::string E = "[cv::MatExpr]ConstRef", R = "[cv::MatExpr]Ref";
    // The keys are pieced together from E and R, a constant and a writable expression reference.
    // The result expression is the last input except in assign and augAssignAdd, which write to a
    // matrix.
    const std::vector<std::pair<std::string, std::vector<const HArray*>>> opCases = {
        {mo + "assign@" + E + ",[cv::Mat]Ref,[int]#[void]", {&op, none.p(), target.p()}},
        {mo + "roi@" + E + ",[cv::Range]ConstRef,[cv::Range]ConstRef," + R + "#[void]", {&op, none.p(), rows.p(), rows.p(), res.p()}},
        {mo + "diag@" + E + ",[int]," + R + "#[void]", {&op, none.p(), &zero, res.p()}},
        {mo + "augAssignAdd@" + E + ",[cv::Mat]Ref#[void]", {&op, none.p(), target.p()}},
        {mo + "add@" + E + "," + E + "," + R + "#[void]", {&op, none.p(), e.p(), res.p()}},
        {mo + "add@" + E + "," + E + "," + R + "#[void]", {&op, e.p(), none.p(), res.p()}},
        {mo + "add@" + E + ",[cv::Scalar_<double>]ConstRef," + R + "#[void]", {&op, none.p(), sc.p(), res.p()}},
        {mo + "subtract@[cv::Scalar_<double>]ConstRef," + E + "," + R + "#[void]", {&op, sc.p(), none.p(), res.p()}},
        {mo + "multiply@" + E + ",[double]," + R + "#[void]", {&op, none.p(), &two, res.p()}},
        {mo + "divide@[double]," + E + "," + R + "#[void]", {&op, &two, none.p(), res.p()}},
        {mo + "abs@" + E + "," + R + "#[void]", {&op, none.p(), res.p()}},
        {mo + "transpose@" + E + "," + R + "#[void]", {&op, none.p(), res.p()}},
        {mo + "matmul@" + E + "," + E + "," + R + "#[void]", {&op, none.p(), e.p(), res.p()}},
        {mo + "invert@" + E + ",[int]," + R + "#[void]", {&op, none.p(), &zero, res.p()}},
    };
    for (const auto& [key, in] : opCases) {
        SCOPED_TRACE(key);
        expectRefused(call(key, in), kInvalidArgument);
    }
    const cv::MatExpr lnone;
    // Operation objects live in the library, which the test process shares, so the address from
    // the handle can be turned back into a pointer and called directly for the reference values.
    const auto* lop = reinterpret_cast<const cv::MatOp*>(readHandle(op).address);
    EXPECT_EQ(intOf(call(mo + "elementWise@" + E + "#[bool]", {&op, none.p()})), lop->elementWise(lnone) ? 1 : 0);
    EXPECT_EQ(intOf(call(mo + "type@" + E + "#[int]", {&op, none.p()})), lop->type(lnone));
    Obj opSize = make("cv::Size_<int>", mo + "size@" + E + "#[cv::Size_<int>]", {&op, none.p()});
    EXPECT_EQ(opSize.as<cv::Size>(), lop->size(lnone));
    // what needs no operation still answers
    EXPECT_EQ(intOf(call("MF/cv::MatExpr/type#[int]", {none.p()})), -1);
    Obj size = make("cv::Size_<int>", "MF/cv::MatExpr/size#[cv::Size_<int>]", {none.p()});
    EXPECT_EQ(size.as<cv::Size>(), cv::Size());
}

TEST_F(MatExprKeys, DataMembersReadAndWriteTheExpression) {
    Obj a = hostMatrix(sampleMatrix(2, 3, CV_32F, 1)), b = hostMatrix(sampleMatrix(4, 1, CV_8U, 2));
    Obj e = exprOf(a);
    // A reference to the live expression, so the checks below see writes made through the set keys
    // without reading them back through get.
    const cv::MatExpr& x = e.as<cv::MatExpr>();
    // The handle addresses the member inside the expression and has no holder. It owns nothing, so
    // it can be used no longer than the expression itself exists.
    HArray ha = one(call("DM/?get/cv::MatExpr/a", {e.p()}));
    EXPECT_EQ(readHandle(ha),
              (HandleFields{reinterpret_cast<std::uint64_t>(&x.a), classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1}));
    // Setting assigns to the member in place. Its address therefore stays the same, and the handle
    // read earlier shows the new elements.
    expectSilent(call("DM/?set/cv::MatExpr/a", {e.p(), b.p()}));
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::MatExpr/a", {e.p()}))).address, readHandle(ha).address);
    EXPECT_EQ(objectOf<cv::Mat>(ha).data, b.as<cv::Mat>().data) << "the member now shares b's elements";
    for (const char* m : {"b", "c"}) {
        expectSilent(call(std::string("DM/?set/cv::MatExpr/") + m, {e.p(), a.p()}));
        EXPECT_EQ(objectOf<cv::Mat>(one(call(std::string("DM/?get/cv::MatExpr/") + m, {e.p()}))).data,
                  a.as<cv::Mat>().data);
    }
    // The value does not fit an int. Only its low 32 bits arrive: 4294967296 + 5 becomes 5,
    // without an error. The negative value checks that the sign survives.
    HArray big = i64((1LL << 32) + 5), minus = i64(-7);
    expectSilent(call("DM/?set/cv::MatExpr/flags", {e.p(), &big}));
    EXPECT_EQ(intOf(call("DM/?get/cv::MatExpr/flags", {e.p()})), 5);
    expectSilent(call("DM/?set/cv::MatExpr/flags", {e.p(), &minus}));
    EXPECT_EQ(intOf(call("DM/?get/cv::MatExpr/flags", {e.p()})), -7);
    HArray alpha = f64(0.25), beta = f64(-3);
    expectSilent(call("DM/?set/cv::MatExpr/alpha", {e.p(), &alpha}));
    expectSilent(call("DM/?set/cv::MatExpr/beta", {e.p(), &beta}));
    EXPECT_EQ(x.alpha, 0.25);
    EXPECT_EQ(realOf(call("DM/?get/cv::MatExpr/beta", {e.p()})), -3.0);
    HArray hs = one(call("DM/?get/cv::MatExpr/s", {e.p()}));
    EXPECT_EQ(readHandle(hs), (HandleFields{reinterpret_cast<std::uint64_t>(&x.s), classid::of<cv::Scalar_<double>>, 0,
                                            classid::of<cv::Scalar_<double>> + 1}));
    Obj s = scalarOf(1, 2, 3, 4);
    expectSilent(call("DM/?set/cv::MatExpr/s", {e.p(), s.p()}));
    // hs was read before the set, so finding the new values through it proves that the handle
    // refers to the member and not to a copy.
    EXPECT_EQ(objectOf<cv::Scalar>(hs), cv::Scalar(1, 2, 3, 4));
    // counts
    expectSilent(call("DM/?get/cv::MatExpr/flags", {e.p(), &alpha}));
    expectSilent(call("DM/?set/cv::MatExpr/flags", {e.p()}));
    expectSilent(call("DM/?set/cv::MatExpr/flags", {e.p(), &big, &big}));
    // the operation handle feeds the eight-parameter constructor
    HArray op = opOf(e);
    EXPECT_EQ(readHandle(op), (HandleFields{reinterpret_cast<std::uint64_t>(x.op), classid::of<cv::MatOp>, 0,
                                            classid::of<cv::MatOp> + 2}));
    // Two inputs are the smallest count the constructor takes. The low bits of big serve as flags
    // again, and the operation has to come back with the address it went in with.
    Obj again = expr(kEight, {&op, &big});
    EXPECT_EQ(readHandle(opOf(again)).address, readHandle(op).address);
    // wrong classes
    expectError(call("DM/?get/cv::MatExpr/alpha", {a.p()}), kInterface, kAccessViolation);
    // An expression is given where the member is a matrix. C++ would convert it implicitly, but
    // the key accepts a matrix handle and nothing else.
    expectError(call("DM/?set/cv::MatExpr/a", {e.p(), e.p()}), kInterface, kAccessViolation);
    HArray none = handle(0, classid::of<cv::Mat>);
    expectRefused(call("DM/?set/cv::MatExpr/a", {e.p(), &none}), errors::kNullObject);
}

// zeros, ones and eye keep in a just the size and type of the result, with no elements behind it.
// Handing that out as a matrix would let a caller read memory that does not exist, so reading it
// is refused.
TEST_F(MatExprKeys, TheOperandOfAnInitializerNeverLeavesAsAMatrix) {
    HArray r = i64(2), c = i64(3), t = i64(CV_8U);
    for (const char* maker : {"zeros", "ones", "eye"}) {
        SCOPED_TRACE(maker);
        Obj z = expr(std::string("MF/static/cv::Mat/") + maker + "@[int],[int],[int]#[cv::MatExpr]", {&r, &c, &t});
        expectRefused(call("DM/?get/cv::MatExpr/a", {z.p()}), kInvalidArgument);
        // the other operands are plain empty matrices
        EXPECT_EQ(readHandle(one(call("DM/?get/cv::MatExpr/b", {z.p()}))).classID, classid::of<cv::Mat>);
        // with a real matrix stored in its place, the operand is readable
        Obj m = hostMatrix(sampleMatrix(2, 3, CV_8U));
        // Writing is allowed although reading was refused a moment ago. The check thus has to look
        // at the current operand, not at the operation that made the expression.
        expectSilent(call("DM/?set/cv::MatExpr/a", {z.p(), m.p()}));
        EXPECT_EQ(objectOf<cv::Mat>(one(call("DM/?get/cv::MatExpr/a", {z.p()}))).data, m.as<cv::Mat>().data);
    }
}

// Checks the order in which release looks at a handle: a class that does not match is an error
// even without a holder, but an address of 0 with no holder is accepted whatever the class
// identifier says.
TEST_F(MatExprKeys, ReleaseOfExpressions) {
    Obj e = expr("A/cv::MatExpr", {});
    HArray borrowed = handle(e.fields().address, classid::of<cv::MatExpr>);
    expectSilent(call("D/cv::MatExpr", {&borrowed}));
    HArray foreign = handle(e.fields().address, classid::of<cv::Mat>);
    expectError(call("D/cv::MatExpr", {&foreign}), kInterface, kAccessViolation);
    HArray nothing = handle(0, 12345);
    expectSilent(call("D/cv::MatExpr", {&nothing}));
    Obj m = makeMat("A/cv::Mat", {});
    expectError(call("D/cv::MatExpr", {m.p()}), kInterface, kAccessViolation);
    expectSilent(call("D/cv::MatExpr", {}));
}

// ---- operation objects ------------------------------------------------------------------

TEST_F(MatExprKeys, OperationMethodsMatchTheLibrary) {
    const cv::Mat a = sampleMatrix(3, 3, CV_32F, 1), b = sampleMatrix(3, 3, CV_32F, 2);
    Obj ma = hostMatrix(a), mb = hostMatrix(b);
    // an expression of each operand kind the library makes
    Obj sum = expr("MF/cv::Mat/mul@[cv::_InputArray]ConstRef,[double]#[cv::MatExpr]", {ma.p(), inputOf(mb).p()});
    const cv::MatExpr rsum = a.mul(b);
    Obj eb = exprOf(mb);
    const cv::MatExpr rb(b);
    HArray op = opOf(sum);
    const cv::MatOp* rop = rsum.op;
    // Both expressions come from an element-wise product and so must share one operation object in
    // the library, which is what makes rop a fair reference.
    EXPECT_EQ(readHandle(op).address, reinterpret_cast<std::uint64_t>(rop));

    // Adds a new empty expression as the last input, calls the key and evaluates what was written
    // into it. It fits the keys whose result parameter comes last. The inputs are taken by value,
    // so the caller's list does not grow.
    auto result = [&](const std::string& key, std::vector<const HArray*> in) {
        Obj res = expr("A/cv::MatExpr", {});
        in.push_back(res.p());
        expectSilent(call(key, in));
        return valueOf(res);
    };
    // The library's side of the comparison: f fills an empty expression, and evaluating it here
    // matches what result does for the key.
    auto reference = [&](auto f) {
        cv::MatExpr r;
        f(r);
        return cv::Mat(r);
    };
    HArray two = f64(2), d = i64(0), method = i64(cv::DECOMP_SVD);
    Obj s = scalarOf(3);
    Obj rows = rangeOf(0, 2), cols = rangeOf(1, 3);
    EXPECT_TRUE(sameMat(result("MF/cv::MatOp/add@[cv::MatExpr]ConstRef,[cv::MatExpr]ConstRef,[cv::MatExpr]Ref#[void]",
                                  {&op, sum.p(), eb.p()}),
                           reference([&](cv::MatExpr& r) { rop->add(rsum, rb, r); })));
    EXPECT_TRUE(sameMat(result("MF/cv::MatOp/add@[cv::MatExpr]ConstRef,[cv::Scalar_<double>]ConstRef,[cv::MatExpr]Ref#[void]",
                                  {&op, sum.p(), s.p()}),
                           reference([&](cv::MatExpr& r) { rop->add(rsum, cv::Scalar(3), r); })));
    EXPECT_TRUE(sameMat(
        result("MF/cv::MatOp/subtract@[cv::MatExpr]ConstRef,[cv::MatExpr]ConstRef,[cv::MatExpr]Ref#[void]",
               {&op, sum.p(), eb.p()}),
        reference([&](cv::MatExpr& r) { rop->subtract(rsum, rb, r); })));
    EXPECT_TRUE(sameMat(
        result("MF/cv::MatOp/subtract@[cv::Scalar_<double>]ConstRef,[cv::MatExpr]ConstRef,[cv::MatExpr]Ref#[void]",
               {&op, s.p(), sum.p()}),
        reference([&](cv::MatExpr& r) { rop->subtract(cv::Scalar(3), rsum, r); })));
    // The scale comes after the result parameter. Leaving it out lets result be used and must mean
    // 1.0; giving it takes the block below, where the result is passed by hand ahead of the scale.
    const std::string mul4 =
        "MF/cv::MatOp/multiply@[cv::MatExpr]ConstRef,[cv::MatExpr]ConstRef,[cv::MatExpr]Ref,[double]#[void]";
    EXPECT_TRUE(sameMat(result(mul4, {&op, sum.p(), eb.p()}),
                           reference([&](cv::MatExpr& r) { rop->multiply(rsum, rb, r, 1.0); })));
    {
        Obj res = expr("A/cv::MatExpr", {});
        expectSilent(call(mul4, {&op, sum.p(), eb.p(), res.p(), &two}));
        EXPECT_TRUE(sameMat(valueOf(res), reference([&](cv::MatExpr& r) { rop->multiply(rsum, rb, r, 2.0); })));
    }
    EXPECT_TRUE(sameMat(result("MF/cv::MatOp/multiply@[cv::MatExpr]ConstRef,[double],[cv::MatExpr]Ref#[void]",
                                  {&op, sum.p(), &two}),
                           reference([&](cv::MatExpr& r) { rop->multiply(rsum, 2.0, r); })));
    EXPECT_TRUE(sameMat(
        result("MF/cv::MatOp/divide@[cv::MatExpr]ConstRef,[cv::MatExpr]ConstRef,[cv::MatExpr]Ref,[double]#[void]",
               {&op, sum.p(), eb.p()}),
        reference([&](cv::MatExpr& r) { rop->divide(rsum, rb, r, 1.0); })));
    EXPECT_TRUE(sameMat(result("MF/cv::MatOp/divide@[double],[cv::MatExpr]ConstRef,[cv::MatExpr]Ref#[void]",
                                  {&op, &two, sum.p()}),
                           reference([&](cv::MatExpr& r) { rop->divide(2.0, rsum, r); })));
    EXPECT_TRUE(sameMat(result("MF/cv::MatOp/abs@[cv::MatExpr]ConstRef,[cv::MatExpr]Ref#[void]", {&op, sum.p()}),
                           reference([&](cv::MatExpr& r) { rop->abs(rsum, r); })));
    EXPECT_TRUE(sameMat(result("MF/cv::MatOp/transpose@[cv::MatExpr]ConstRef,[cv::MatExpr]Ref#[void]", {&op, sum.p()}),
                           reference([&](cv::MatExpr& r) { rop->transpose(rsum, r); })));
    EXPECT_TRUE(sameMat(
        result("MF/cv::MatOp/matmul@[cv::MatExpr]ConstRef,[cv::MatExpr]ConstRef,[cv::MatExpr]Ref#[void]",
               {&op, sum.p(), eb.p()}),
        reference([&](cv::MatExpr& r) { rop->matmul(rsum, rb, r); })));
    EXPECT_TRUE(sameMat(result("MF/cv::MatOp/invert@[cv::MatExpr]ConstRef,[int],[cv::MatExpr]Ref#[void]",
                                  {&op, sum.p(), &method}),
                           reference([&](cv::MatExpr& r) { rop->invert(rsum, cv::DECOMP_SVD, r); })));
    EXPECT_TRUE(sameMat(result("MF/cv::MatOp/diag@[cv::MatExpr]ConstRef,[int],[cv::MatExpr]Ref#[void]",
                                  {&op, sum.p(), &d}),
                           reference([&](cv::MatExpr& r) { rop->diag(rsum, 0, r); })));
    // Rows 0 to 2 and columns 1 to 3 have exclusive ends, so the outcome is the upper right 2 by 2
    // corner of the 3 by 3 product.
    EXPECT_TRUE(sameMat(
        result("MF/cv::MatOp/roi@[cv::MatExpr]ConstRef,[cv::Range]ConstRef,[cv::Range]ConstRef,[cv::MatExpr]Ref#[void]",
               {&op, sum.p(), rows.p(), cols.p()}),
        reference([&](cv::MatExpr& r) { rop->roi(rsum, cv::Range(0, 2), cv::Range(1, 3), r); })));
    // The same inputs without a result expression are one too few. The call must not make a result
    // of its own and return it.
    expectSilent(call(
        "MF/cv::MatOp/roi@[cv::MatExpr]ConstRef,[cv::Range]ConstRef,[cv::Range]ConstRef,[cv::MatExpr]Ref#[void]",
        {&op, sum.p(), rows.p(), cols.p()}));

    // assign with three inputs is assign with type -1
    Obj m3 = makeMat("A/cv::Mat", {}), m4 = makeMat("A/cv::Mat", {});
    HArray minus1 = i64(-1);
    expectSilent(call("MF/cv::MatOp/assign@[cv::MatExpr]ConstRef,[cv::Mat]Ref,[int]#[void]", {&op, sum.p(), m3.p()}));
    expectSilent(call("MF/cv::MatOp/assign@[cv::MatExpr]ConstRef,[cv::Mat]Ref,[int]#[void]",
                      {&op, sum.p(), m4.p(), &minus1}));
    EXPECT_TRUE(sameMat(m3.as<cv::Mat>(), cv::Mat(rsum)));
    EXPECT_TRUE(sameMat(m4.as<cv::Mat>(), cv::Mat(rsum)));
    // augmented assignments write the matrix in place
    for (const char* aug : {"Add", "Subtract", "Multiply", "Divide"}) {
        SCOPED_TRACE(aug);
        // Each round needs a new target, because the operation overwrites it. For the same reason
        // the reference works on a clone and leaves a intact for the next round.
        Obj target = hostMatrix(a);
        expectSilent(call(std::string("MF/cv::MatOp/augAssign") + aug + "@[cv::MatExpr]ConstRef,[cv::Mat]Ref#[void]",
                          {&op, sum.p(), target.p()}));
        cv::Mat expected = a.clone();
        const std::string k = aug;
        if (k == "Add") rop->augAssignAdd(rsum, expected);
        if (k == "Subtract") rop->augAssignSubtract(rsum, expected);
        if (k == "Multiply") rop->augAssignMultiply(rsum, expected);
        if (k == "Divide") rop->augAssignDivide(rsum, expected);
        EXPECT_TRUE(sameMat(target.as<cv::Mat>(), expected));
    }
    EXPECT_EQ(one(call("MF/cv::MatOp/elementWise@[cv::MatExpr]ConstRef#[bool]", {&op, sum.p()})).type(), 11);
    EXPECT_EQ(intOf(call("MF/cv::MatOp/elementWise@[cv::MatExpr]ConstRef#[bool]", {&op, sum.p()})),
              rop->elementWise(rsum) ? 1 : 0);
    EXPECT_EQ(intOf(call("MF/cv::MatOp/type@[cv::MatExpr]ConstRef#[int]", {&op, sum.p()})), CV_32F);
    Obj size = make("cv::Size_<int>", "MF/cv::MatOp/size@[cv::MatExpr]ConstRef#[cv::Size_<int>]", {&op, sum.p()});
    EXPECT_EQ(size.fields().sharedPtrClassID, classid::of<cv::Size_<int>> + 1);
    EXPECT_EQ(size.as<cv::Size>(), cv::Size(3, 3));
    size.reset();
    // Evaluated once more at the end, sum still gives the product, which shows that none of the
    // calls above altered the operand they were given.
    EXPECT_TRUE(sameMat(valueOf(sum), cv::Mat(rsum)));
}

// The same handle is passed as source and as result. The source must be read completely before the
// result is written, or the region would be taken from an expression that is already half
// replaced.
TEST_F(MatExprKeys, AResultThatIsAlsoAnInputGivesTheLibrarysResult) {
    const cv::Mat a = sampleMatrix(4, 4, CV_32F, 1);
    Obj ma = hostMatrix(a);
    Obj e = expr("MF/cv::Mat/mul@[cv::_InputArray]ConstRef,[double]#[cv::MatExpr]", {ma.p(), inputOf(ma).p()});
    const cv::MatExpr ref = a.mul(a);
    HArray op = opOf(e);
    Obj rows = rangeOf(0, 2), cols = rangeOf(1, 3);
    expectSilent(call(
        "MF/cv::MatOp/roi@[cv::MatExpr]ConstRef,[cv::Range]ConstRef,[cv::Range]ConstRef,[cv::MatExpr]Ref#[void]",
        {&op, e.p(), rows.p(), cols.p(), e.p()}));
    // The reference writes into a separate expression, so it shows the outcome free of any
    // overlap: rows 0 and 1 and columns 1 and 2 of the 4 by 4 product.
    cv::MatExpr expected;
    ref.op->roi(ref, cv::Range(0, 2), cv::Range(1, 3), expected);
    EXPECT_TRUE(sameMat(valueOf(e), cv::Mat(expected)));
}

// An operation object interprets the members of an expression in its own way, so applying it to an
// expression of another operation would misread them. The first expression must belong to the
// object, while the second operand of a binary method need only have an operation that can
// evaluate it.
TEST_F(MatExprKeys, OperationObjectsWorkOnlyOnTheirOwnExpressions) {
    Obj m = hostMatrix(sampleMatrix(2, 3, CV_8U));
    Obj identity = exprOf(m);
    HArray r = i64(2), c = i64(3), t = i64(CV_8U);
    Obj zeros = expr("MF/static/cv::Mat/zeros@[int],[int],[int]#[cv::MatExpr]", {&r, &c, &t});
    Obj none = expr("A/cv::MatExpr", {});
    HArray idOp = opOf(identity), zeroOp = opOf(zeros);
    Obj target = makeMat("A/cv::Mat", {});
    const std::string assign = "MF/cv::MatOp/assign@[cv::MatExpr]ConstRef,[cv::Mat]Ref,[int]#[void]";
    // the identity operation on an initializer would share its storage-less operand
    expectRefused(call(assign, {&idOp, zeros.p(), target.p()}), kInvalidArgument);
    // The refusal must come before anything is written, so the target is still empty.
    EXPECT_TRUE(target.as<cv::Mat>().empty());
    // This refusal has another reason than the one before: the expression has no operation at all.
    // The message table at the end tells the two apart.
    expectRefused(call(assign, {&zeroOp, none.p(), target.p()}), kInvalidArgument);
    expectSilent(call(assign, {&zeroOp, zeros.p(), target.p()}));
    EXPECT_TRUE(sameMat(target.as<cv::Mat>(), cv::Mat::zeros(2, 3, CV_8U)));
    // the second operand of a binary method must be able to evaluate itself
    Obj res = expr("A/cv::MatExpr", {});
    expectRefused(call("MF/cv::MatOp/add@[cv::MatExpr]ConstRef,[cv::MatExpr]ConstRef,[cv::MatExpr]Ref#[void]",
                       {&idOp, identity.p(), none.p(), res.p()}),
                  kInvalidArgument);
    // zeros belongs to another operation than idOp but is accepted as the second operand, since it
    // evaluates through its own. The sum then equals the matrix itself.
    expectSilent(call("MF/cv::MatOp/add@[cv::MatExpr]ConstRef,[cv::MatExpr]ConstRef,[cv::MatExpr]Ref#[void]",
                      {&idOp, identity.p(), zeros.p(), res.p()}));
    EXPECT_TRUE(sameMat(valueOf(res), cv::Mat(cv::MatExpr(m.as<cv::Mat>()) + cv::Mat::zeros(2, 3, CV_8U))));
    // handles: address 0, an expression handle as the object, a holder identifier
    HArray nullOp = handle(0, classid::of<cv::MatOp>);
    expectRefused(call("MF/cv::MatOp/type@[cv::MatExpr]ConstRef#[int]", {&nullOp, identity.p()}), errors::kNullObject);
    expectError(call("MF/cv::MatOp/type@[cv::MatExpr]ConstRef#[int]", {identity.p(), identity.p()}), kInterface,
                kAccessViolation);
    // The address is right, but the identifier is the class plus 1, which does not name an
    // operation object.
    HArray holderId = handle(readHandle(idOp).address, classid::of<cv::MatOp> + 1);
    expectError(call("MF/cv::MatOp/type@[cv::MatExpr]ConstRef#[int]", {&holderId, identity.p()}), kInterface,
                kAccessViolation);
    expectSilent(call("MF/cv::MatOp/type@[cv::MatExpr]ConstRef#[int]", {&idOp}));
    // The three calls share one error identifier, so only the texts show which rule stopped them.
    // The third also names the argument, expr2, as the first operand was in order.
    reasontable::expectExactly({
        {assign,
         {&idOp, zeros.p(), target.p()},
         "InvalidArgument: expr is an expression of another operation object than the one it is given to (input 0); an "
         "operation object applies only to its own expressions"},
        {assign,
         {&zeroOp, none.p(), target.p()},
         "InvalidArgument: expr is an expression without an operation object (as the default constructor makes it), "
         "through which it would evaluate itself; an expression needs one, as the library's operations make it"},
        {"MF/cv::MatOp/add@[cv::MatExpr]ConstRef,[cv::MatExpr]ConstRef,[cv::MatExpr]Ref#[void]",
         {&idOp, identity.p(), none.p(), res.p()},
         "InvalidArgument: expr2 is an expression without an operation object (as the default constructor makes it), "
         "through which it would evaluate itself; an expression needs one, as the library's operations make it"},
    });
}

// Operation objects belong to the library and not to the handle, so releasing one must leave it
// working. The type call afterwards would fail on an object that had been destroyed.
TEST_F(MatExprKeys, ReleaseOfOperationObjectsReleasesNothing) {
    Obj m = hostMatrix(sampleMatrix(2, 2, CV_8U));
    Obj e = exprOf(m);
    HArray op = opOf(e);
    expectSilent(call("D/cv::MatOp", {&op}));
    EXPECT_EQ(intOf(call("MF/cv::MatOp/type@[cv::MatExpr]ConstRef#[int]", {&op, e.p()})), CV_8U);
    // A handle that claims a holder, here with the identifier of a matrix holder, must be turned
    // down by its identifiers; the address 0x1000 is made up and must never be followed.
    HArray owning = handle(readHandle(op).address, classid::of<cv::MatOp>, 0x1000, classid::of<cv::Mat> + 1);
    expectError(call("D/cv::MatOp", {&owning}), kInterface, kAccessViolation);
    expectSilent(call("D/cv::MatOp", {}));
}

}  // namespace QX_UNIT
}  // namespace

namespace {
namespace QX_UNIT {

// An inverse through the SVD of a 25x25 matrix with an infinity: LAPACK's
// decomposition never finishes, so the matrix's, the buffer's and the
// expression's inverse and the operation object's invert are refused with
// that method; the same matrix by LU and a finite one by SVD stay the
// library's.
TEST_F(MatExprKeys, InversesLapackNeverFinishesAreRefused) {
    // The size is not arbitrary: the refusal applies from 25 elements on the long side, so this is
    // the smallest square matrix that triggers it. A single infinity is enough.
    cv::Mat infinite = sampleMatrix(25, 25, CV_64F);
    infinite.at<double>(0, 0) = std::numeric_limits<double>::infinity();
    // The library's own call is tried in a child process because it may never return, which would
    // hang the whole test run. That it does not survive is the ground for the refusals below.
    EXPECT_FALSE(checks::survivesInChild(
        [&] {
            const cv::Mat direct = cv::Mat(infinite.inv(cv::DECOMP_SVD));
            return !direct.empty();
        },
        10));
    const cv::Mat finite = sampleMatrix(25, 25, CV_64F);
    HArray svd = i64(cv::DECOMP_SVD), lu = i64(cv::DECOMP_LU), read = i64(cv::ACCESS_READ),
           usage = i64(cv::USAGE_DEFAULT);
    // Gives the same matrix as a cv::UMat, so that the buffer's inverse is checked on identical
    // values.
    const auto umatOf = [&](const Obj& m) {
        return make("cv::UMat", "MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                    {m.p(), &read, &usage});
    };
    // Goes through two matrices, two methods and four keys. Of the four pairs of matrix and
    // method, the infinite one by SVD is refused and the other three must match the library.
    for (const bool withInfinity : {true, false}) {
        const cv::Mat& ref = withInfinity ? infinite : finite;
        SCOPED_TRACE(withInfinity ? "with an infinity" : "finite");
        Obj m = hostMatrix(ref);
        Obj u = umatOf(m);
        Obj e = exprOf(m);
        HArray op = opOf(e);
        Obj res = expr("A/cv::MatExpr", {});
        for (const HArray* method : {&svd, &lu}) {
            // The method is told by the address of the input, which works because the loop runs
            // over pointers to svd and lu themselves.
            const int how = method == &svd ? cv::DECOMP_SVD : cv::DECOMP_LU;
            SCOPED_TRACE(how);
            const std::vector<std::pair<std::string, std::vector<const HArray*>>> keys = {
                {"MF/cv::Mat/inv@[int]#[cv::MatExpr]", {m.p(), method}},
                {"MF/cv::UMat/inv@[int]#[cv::UMat]", {u.p(), method}},
                {"MF/cv::MatExpr/inv@[int]#[cv::MatExpr]", {e.p(), method}},
                {"MF/cv::MatOp/invert@[cv::MatExpr]ConstRef,[int],[cv::MatExpr]Ref#[void]", {&op, e.p(), method, res.p()}},
            };
            for (const auto& [key, in] : keys) {
                SCOPED_TRACE(key);
                const testhost::CallResult r = call(key, in);
                // The skip is needed as well as the check: the code below computes the reference
                // in this process, which for this pair might never end.
                if (withInfinity && how == cv::DECOMP_SVD) {
                    expectRefused(r, kInvalidArgument);
                    continue;
                }
                // An assertion that stops the test, because the lines below read the outputs,
                // which a failed call would not have.
                ASSERT_EQ(r.errorCalls, 0) << r.errorMessage;
                const cv::Mat expected = ref.inv(how);
                // The keys deliver in three ways: invert returns nothing and writes into res, the
                // buffer's inverse returns a cv::UMat that has to be mapped for reading, and the
                // other two return an expression that is evaluated here.
                if (r.outputs.empty()) {
                    EXPECT_TRUE(sameMat(valueOf(res), expected));
                } else if (key.find("UMat") != std::string::npos) {
                    EXPECT_TRUE(sameMat(Obj("cv::UMat", one(r)).as<cv::UMat>().getMat(cv::ACCESS_READ).clone(), expected));
                } else {
                    EXPECT_TRUE(sameMat(valueOf(Obj("cv::MatExpr", one(r))), expected));
                }
            }
        }
    }
    // The objects of the loop are gone by now, so the inputs for the message table are made anew.
    Obj m = hostMatrix(infinite);
    Obj u = umatOf(m);
    Obj e = exprOf(m);
    HArray op = opOf(e);
    Obj res = expr("A/cv::MatExpr", {});
    // The texts differ in what they call the offender: the matrix for cv::Mat and cv::UMat, the
    // value of the expression for its own method, and the value of expr where the expression is an
    // argument of invert.
    reasontable::expectExactly({
        {"MF/cv::Mat/inv@[int]#[cv::MatExpr]",
         {m.p(), &svd},
         "InvalidArgument: the matrix (input 0) of 25 rows and 25 columns holds an infinity and no NaN, on which "
         "LAPACK's singular value decomposition (from 25 elements on the long side) never ends or ends the process; it "
         "needs finite values"},
        {"MF/cv::UMat/inv@[int]#[cv::UMat]",
         {u.p(), &svd},
         "InvalidArgument: the matrix (input 0) of 25 rows and 25 columns holds an infinity and no NaN, on which "
         "LAPACK's singular value decomposition (from 25 elements on the long side) never ends or ends the process; it "
         "needs finite values"},
        {"MF/cv::MatExpr/inv@[int]#[cv::MatExpr]",
         {e.p(), &svd},
         "InvalidArgument: the value of the expression (input 0) of 25 rows and 25 columns holds an infinity and no "
         "NaN, on which LAPACK's singular value decomposition (from 25 elements on the long side) never ends or ends "
         "the process; it needs finite values"},
        {"MF/cv::MatOp/invert@[cv::MatExpr]ConstRef,[int],[cv::MatExpr]Ref#[void]",
         {&op, e.p(), &svd, res.p()},
         "InvalidArgument: the value of expr of 25 rows and 25 columns holds an infinity and no NaN, on which LAPACK's "
         "singular value decomposition (from 25 elements on the long side) never ends or ends the process; it needs "
         "finite values"},
    });
}

// The same inverse made or changed by hand: the constructor that names the
// library's inverse operation, and writes of an inverse expression's operand
// or flags, refuse an expression that inverts an infinite 25x25 matrix through
// the SVD; the same expressions over a finite matrix, or by LU, evaluate as the
// library's.
TEST_F(MatExprKeys, HandMadeInversesLapackNeverFinishesAreRefused) {
    cv::Mat infinite = sampleMatrix(25, 25, CV_64F);
    infinite.at<double>(0, 0) = std::numeric_limits<double>::infinity();
    const cv::Mat finite = sampleMatrix(25, 25, CV_64F);
    Obj inf = hostMatrix(infinite), fin = hostMatrix(finite);
    HArray svd = i64(cv::DECOMP_SVD), lu = i64(cv::DECOMP_LU);
    // Made just for its operation handle. It uses the finite matrix and LU, so that building it is
    // not itself refused.
    Obj inverse = expr("MF/cv::Mat/inv@[int]#[cv::MatExpr]", {fin.p(), &lu});
    HArray op = opOf(inverse);
    // The three inputs are the operation, the method as flags and the matrix. The two lines after
    // it change one of the last two at a time, which is enough for the expression to be accepted.
    expectRefused(call(kEight, {&op, &svd, inf.p()}), kInvalidArgument);
    EXPECT_TRUE(sameMat(valueOf(expr(kEight, {&op, &svd, fin.p()})), cv::Mat(finite.inv(cv::DECOMP_SVD))));
    EXPECT_TRUE(sameMat(valueOf(expr(kEight, {&op, &lu, inf.p()})), cv::Mat(infinite.inv(cv::DECOMP_LU))));
    // another operation over the same matrix and flags decomposes nothing
    Obj sum = exprOf(fin);
    HArray identity = opOf(sum);
    // Flags and matrix are the refused pair again, but the identity operation does not read flags
    // as a method of inversion. The check must depend on the operation too.
    Obj identical = expr(kEight, {&identity, &svd, inf.p()});
    EXPECT_EQ(identical.as<cv::MatExpr>().a.data, inf.as<cv::Mat>().data);

    // an LU inverse of the infinite matrix switched to the SVD, and an SVD
    // inverse of the finite one given the infinite operand
    Obj byLu = expr("MF/cv::Mat/inv@[int]#[cv::MatExpr]", {inf.p(), &lu});
    expectRefused(call("DM/?set/cv::MatExpr/flags", {byLu.p(), &svd}), kInvalidArgument);
    // The refused write must leave the old method in place; otherwise the next evaluation would
    // run into the decomposition after all.
    EXPECT_EQ(byLu.as<cv::MatExpr>().flags, cv::DECOMP_LU);
    Obj bySvd = expr("MF/cv::Mat/inv@[int]#[cv::MatExpr]", {fin.p(), &svd});
    expectRefused(call("DM/?set/cv::MatExpr/a", {bySvd.p(), inf.p()}), kInvalidArgument);
    // As with the flags, the operand is unchanged after the refusal, and the expression still
    // evaluates to the inverse of the finite matrix.
    EXPECT_TRUE(sameMat(valueOf(bySvd), cv::Mat(finite.inv(cv::DECOMP_SVD))));
    Obj other = hostMatrix(sampleMatrix(25, 25, CV_64F, 11));
    // Shows that the check looks at the elements and does not freeze the operand of an SVD
    // inverse: another finite 25 by 25 matrix is taken.
    expectSilent(call("DM/?set/cv::MatExpr/a", {bySvd.p(), other.p()}));
    EXPECT_TRUE(sameMat(valueOf(bySvd), cv::Mat(other.as<cv::Mat>().inv(cv::DECOMP_SVD))));
    Obj byLuFinite = expr("MF/cv::Mat/inv@[int]#[cv::MatExpr]", {fin.p(), &lu});
    // The same switch from LU to SVD that was refused for the infinite matrix goes through for the
    // finite one.
    expectSilent(call("DM/?set/cv::MatExpr/flags", {byLuFinite.p(), &svd}));
    EXPECT_TRUE(sameMat(valueOf(byLuFinite), cv::Mat(finite.inv(cv::DECOMP_SVD))));
    // New expressions for the message table: bySvd has been given another operand since, and these
    // two start from the plain state, one half of the refused pair each.
    Obj byLuAgain = expr("MF/cv::Mat/inv@[int]#[cv::MatExpr]", {inf.p(), &lu});
    Obj bySvdAgain = expr("MF/cv::Mat/inv@[int]#[cv::MatExpr]", {fin.p(), &svd});
    // Each text names the place where the matrix was found: the constructor's parameter _a, the
    // operand a already stored when flags are written, and the new value of a when the matrix is
    // written.
    reasontable::expectExactly({
        {kEight,
         {&op, &svd, inf.p()},
         "InvalidArgument: the inverse expression's _a of 25 rows and 25 columns holds an infinity and no NaN, on "
         "which LAPACK's singular value decomposition (from 25 elements on the long side) never ends or ends the "
         "process; it needs finite values"},
        {"DM/?set/cv::MatExpr/flags",
         {byLuAgain.p(), &svd},
         "InvalidArgument: the inverse expression's operand a of 25 rows and 25 columns holds an infinity and no NaN, "
         "on which LAPACK's singular value decomposition (from 25 elements on the long side) never ends or ends the "
         "process; it needs finite values"},
        {"DM/?set/cv::MatExpr/a",
         {bySvdAgain.p(), inf.p()},
         "InvalidArgument: the inverse expression's a of 25 rows and 25 columns holds an infinity and no NaN, on which "
         "LAPACK's singular value decomposition (from 25 elements on the long side) never ends or ends the process; it "
         "needs finite values"},
    });
}

}  // namespace QX_UNIT
}  // namespace
