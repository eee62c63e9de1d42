// Inputs on which the image library itself would crash, read or write
// outside a matrix's storage, or free what a handle owns. Each case runs in a
// child process: the child must report the refusal, go on using the objects
// involved, and end normally.
#include <climits>
#include <functional>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "core_mat/support.hpp"

namespace {

using namespace errors;
using namespace mattest;

class MatGuards : public LibraryTest {};

// Runs each case in a child; a case answers whether the child saw what it should.
void runCases(const std::vector<std::pair<std::string, std::function<bool()>>>& cases) {
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        EXPECT_IN_CHILD(body());
    }
}

bool cloneWorks(const Obj& m) {
    const auto r = call("MF/cv::Mat/clone#[cv::Mat]", {m.p()});
    if (!r.ok()) return false;
    HArray h = r.outputs[0];
    return call("D/cv::Mat", {&h}).errorCalls == 0;
}

TEST_F(MatGuards, IteratorsOverEmptyMatricesOrWithoutOne) {
    Obj empty = makeMat("A/cv::Mat", {});
    Obj parent = hostMatrix(sampleMatrix(3, 4, CV_8U));
    HArray one_ = i64(1), two = i64(2), zero = i64(0), three = i64(3);
    Obj noColumns = makeMat("MF/cv::Mat/colRange@[int],[int]#[cv::Mat]", {parent.p(), &one_, &one_});
    Obj twoColumns = makeMat("MF/cv::Mat/colRange@[int],[int]#[cv::Mat]", {parent.p(), &one_, &three});
    Obj none = make("cv::MatConstIterator", "A/cv::MatConstIterator", {});
    Obj pt = pointOf(0, 0);
    runCases({
        {"over an empty matrix",
         [&] { return refused(call("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {empty.p()}), kEmptyArray); }},
        {"positioned over a matrix without columns",
         [&] {
             return refused(call("A/cv::MatConstIterator@[cv::Mat]ConstPtr,[int],[int]", {noColumns.p(), &zero}),
                            kEmptyArray);
         }},
        {"at a point over an empty matrix",
         [&] {
             return refused(call("A/cv::MatConstIterator@[cv::Mat]ConstPtr,[cv::Point_<int>]", {empty.p(), pt.p()}),
                            kEmptyArray);
         }},
        {"seek without a matrix",
         [&] {
             return refused(call("MF/cv::MatConstIterator/seek@[long],[bool]#[void]", {none.p(), &two}), kNullObject);
         }},
        {"positions with element size 0",
         [&] {
             Obj it = make("cv::MatConstIterator", "A/cv::MatConstIterator@[cv::Mat]ConstPtr", {parent.p()});
             expectSilent(call("DM/?set/cv::MatConstIterator/elemSize", {it.p(), &zero}));
             return refused(call("MF/cv::MatConstIterator/pos#[cv::Point_<int>]", {it.p()}), kDivisionByZero) &&
                    refused(call("MF/cv::MatConstIterator/lpos#[long]", {it.p()}), kDivisionByZero) &&
                    refused(call("MF/cv::MatConstIterator/seek@[long],[bool]#[void]", {it.p(), &two, &one_}),
                            kDivisionByZero);
         }},
        {"seek after the matrix lost its elements",
         [&] {
             Obj it = make("cv::MatConstIterator", "A/cv::MatConstIterator@[cv::Mat]ConstPtr", {twoColumns.p()});
             expectSilent(call("MF/cv::Mat/release#[void]", {twoColumns.p()}));
             return refused(call("MF/cv::MatConstIterator/seek@[long],[bool]#[void]", {it.p(), &two}), kEmptyArray);
         }},
    });
}

TEST_F(MatGuards, ExpressionsWithoutOperationOrWithAStoragelessOperand) {
    Obj none = make("cv::MatExpr", "A/cv::MatExpr", {});
    Obj m = makeMat("A/cv::Mat", {});
    HArray r = i64(2), c = i64(3), t = i64(CV_8U), zero = i64(0);
    Obj zeros = make("cv::MatExpr", "MF/static/cv::Mat/zeros@[int],[int],[int]#[cv::MatExpr]", {&r, &c, &t});
    Obj filled = hostMatrix(sampleMatrix(2, 3, CV_8U));
    Obj identity = make("cv::MatExpr", "A/cv::MatExpr@[cv::Mat]ConstRef", {filled.p()});
    runCases({
        {"row of an expression without operation",
         [&] {
             return refused(call("MF/cv::MatExpr/row@[int]#[cv::MatExpr]", {none.p(), &zero}), kInvalidArgument);
         }},
        {"append of an expression without operation",
         [&] {
             return refused(call("MF/cv::Mat/push_back@[cv::MatExpr]ConstRef#[void]", {m.p(), none.p()}),
                            kInvalidArgument);
         }},
        {"operand of an initializer as a matrix",
         [&] { return refused(call("DM/?get/cv::MatExpr/a", {zeros.p()}), kInvalidArgument); }},
        {"another kind's operation on an initializer",
         [&] {
             HArray op = one(call("DM/?get/cv::MatExpr/op", {identity.p()}));
             Obj target = makeMat("A/cv::Mat", {});
             return refused(call("MF/cv::MatOp/assign@[cv::MatExpr]ConstRef,[cv::Mat]Ref,[int]#[void]",
                                 {&op, zeros.p(), target.p()}),
                            kInvalidArgument) &&
                    cloneWorks(target);
         }},
    });
}

TEST_F(MatGuards, HeadersThatWouldDescribeMoreThanTheirStorage) {
    HArray r = i64(2), c = i64(3), t = i64(CV_8U), big = i64(1000);
    Obj m = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    Obj large = makeMat("A/cv::Mat@[int],[int],[int]", {&big, &big, &t});
    Obj range = rangeOf(0, 1);
    HArray index = i64(100000), three = i64(3);
    runCases({
        {"rows beyond the storage",
         [&] {
             return refused(call("DM/?set/cv::Mat/rows", {m.p(), &big}), kInvalidArgument) && cloneWorks(m);
         }},
        {"a third dimension without sizes",
         [&] {
             return refused(call("DM/?set/cv::Mat/dims", {m.p(), &three}), kInvalidArgument) && cloneWorks(m);
         }},
        {"flags of a wider element",
         [&] {
             HArray f = i64((m.as<cv::Mat>().flags & ~CV_MAT_TYPE_MASK) | CV_64FC4);
             return refused(call("DM/?set/cv::Mat/flags", {m.p(), &f}), kInvalidArgument) && cloneWorks(m);
         }},
        {"the shape of a larger matrix",
         [&] {
             return refused(call("MF/cv::Mat/copySize@[cv::Mat]ConstRef#[void]", {m.p(), large.p()}),
                            kInvalidArgument) &&
                    cloneWorks(m);
         }},
        {"a step past the step array",
         [&] {
             return refused(call("MF/cv::Mat/step1@[int]#[unsigned long]", {m.p(), &index}), kIndexOutOfRange);
         }},
        {"one range for two dimensions",
         [&] {
             return refused(call("A/cv::Mat@[cv::Mat]ConstRef,[cv::Range]ConstPtr", {m.p(), range.p()}),
                            kInvalidArgument);
         }},
        {"a rewritten step of a matrix",
         [&] {
             HArray step = one(call("DM/?get/cv::Mat/step", {m.p()}));
             Vec buf("unsigned long", one(call("DM/?get/cv::MatStep/buf", {&step})));
             HArray i0 = i64(0), huge = i64(1LL << 30);
             expectSilent(call("V/unsigned long/setElem", {buf.p(), &i0, &huge}));
             return m.as<cv::Mat>().step[0] == 3 && cloneWorks(m);
         }},
    });
}

TEST_F(MatGuards, AllocatorsAndTheDefaultAllocator) {
    const HArray alloc = one(call("MF/static/cv::Mat/getStdAllocator#[cv::MatAllocator]Ptr", {}));
    HArray nullRecord = handle(0, classid::of<cv::UMatData>), nullAllocator = handle(0, classid::of<cv::MatAllocator>);
    runCases({
        {"unmap of no record",
         [&] {
             return refused(call("MF/cv::MatAllocator/unmap@[cv::UMatData]Ptr#[void]", {&alloc, &nullRecord}),
                            kNullObject);
         }},
        {"unmap and deallocate of a record a handle owns",
         [&] {
             Obj record = make("cv::UMatData", "A/cv::UMatData@[cv::MatAllocator]ConstPtr", {&alloc});
             return refused(call("MF/cv::MatAllocator/unmap@[cv::UMatData]Ptr#[void]", {&alloc, record.p()}),
                            kInvalidArgument) &&
                    refused(call("MF/cv::MatAllocator/deallocate@[cv::UMatData]Ptr#[void]", {&alloc, record.p()}),
                            kInvalidArgument);
         }},
        {"no default allocator",
         [&] {
             HArray two = i64(2), type = i64(CV_8U);
             if (!refused(call("MF/static/cv::Mat/setDefaultAllocator@[cv::MatAllocator]Ptr#[void]", {&nullAllocator}),
                          kNullObject))
                 return false;
             Obj after = makeMat("A/cv::Mat@[int],[int],[int]", {&two, &two, &type});
             return !after.as<cv::Mat>().empty();
         }},
    });
}

// The library takes a diagonal outside the matrix as a header of negative
// size over storage outside it: every diagonal key refuses the index, and
// the outermost existing diagonals are empty.
TEST_F(MatGuards, DiagonalsOutsideTheMatrix) {
    const cv::Mat ref = sampleMatrix(3, 4, CV_32F);
    Obj m = hostMatrix(ref);
    Obj typed = make("cv::Mat_<float>", "A/cv::Mat_<float>@[cv::Mat]ConstRef", {m.p()});
    Obj in = make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {m.p()});
    Obj expr = make("cv::MatExpr", "MF/cv::Mat/mul@[cv::_InputArray]ConstRef,[double]#[cv::MatExpr]", {m.p(), in.p()});
    HArray op = one(call("DM/?get/cv::MatExpr/op", {expr.p()}));
    Obj res = make("cv::MatExpr", "A/cv::MatExpr", {});
    for (long long d : {5LL, -4LL, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)}) {
        SCOPED_TRACE(d);
        HArray dd = i64(d);
        expectRefused(call("MF/cv::Mat/diag@[int]#[cv::Mat]", {m.p(), &dd}), kIndexOutOfRange);
        expectRefused(call("MF/cv::Mat_<float>/diag@[int]#[cv::Mat_<float>]", {typed.p(), &dd}), kIndexOutOfRange);
        expectRefused(call("MF/cv::MatExpr/diag@[int]#[cv::MatExpr]", {expr.p(), &dd}), kIndexOutOfRange);
        expectRefused(call("MF/cv::MatOp/diag@[cv::MatExpr]ConstRef,[int],[cv::MatExpr]Ref#[void]",
                           {&op, expr.p(), &dd, res.p()}),
                      kIndexOutOfRange);
    }
    for (long long d : {4LL, -3LL}) {
        HArray dd = i64(d);
        Obj edge = makeMat("MF/cv::Mat/diag@[int]#[cv::Mat]", {m.p(), &dd});
        EXPECT_TRUE(sameMatrix(edge.as<cv::Mat>(), ref.diag(static_cast<int>(d))));
        EXPECT_TRUE(edge.as<cv::Mat>().empty());
    }
    EXPECT_TRUE(cloneWorks(m));
}

}  // namespace
