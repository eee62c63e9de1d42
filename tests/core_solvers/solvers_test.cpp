// The minimisation solvers through their factories, shared pointers and
// adaptors, the algorithm base on solver and detector handles, and the
// accumulator traits, compared with the image library's own objects.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <opencv2/features2d.hpp>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/served.hpp"
#include "core_solvers/objects.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace solvertest;

// Each key is one string: a kind such as MF, static where the function needs no object, the class
// and function, the parameter types after @ and the result type after #. ConstRef, Ref or Ptr
// follows the bracket of the type it qualifies. Keys are found by their exact text, so one changed
// blank or bracket names a different key. Adjacent literals join with nothing between them, which
// is why a split may fall inside a type name.
const std::string kCgCreate =
    "MF/static/cv::ConjGradSolver/create@[cv::Ptr<cv::MinProblemSolver::Function>]ConstRef,[cv::TermCriteria]#[cv::Ptr<cv::"
    "ConjGradSolver>]";
const std::string kDhCreate =
    "MF/static/cv::DownhillSolver/create@[cv::Ptr<cv::MinProblemSolver::Function>]ConstRef,[cv::_InputArray]ConstRef,[cv::"
    "TermCriteria]#[cv::Ptr<cv::DownhillSolver>]";
// The factories answer with a handle to a shared pointer, but the member keys below want a handle
// to the solver itself. This adaptor call makes that step, so the tests keep both handles: the
// first one owns, the second one is used for calls.
const std::string kCgBase = "MF/static/BasePtr<cv::ConjGradSolver>/getBasePtr@[cv::Ptr<cv::ConjGradSolver>]#[cv::ConjGradSolver]Ptr";
const std::string kDhBase = "MF/static/BasePtr<cv::DownhillSolver>/getBasePtr@[cv::Ptr<cv::DownhillSolver>]#[cv::DownhillSolver]Ptr";
const std::string kMpBase =
    "MF/static/BasePtr<cv::MinProblemSolver>/getBasePtr@[cv::Ptr<cv::MinProblemSolver>]#[cv::MinProblemSolver]Ptr";
// Member keys take the object's handle first and the parameters after it. These name the base
// class but are called below with handles of both derived solvers, so they also test that a
// derived class's identifier is accepted where its base is expected.
const std::string kGetCriteria = "MF/cv::MinProblemSolver/getTermCriteria#[cv::TermCriteria]";
const std::string kSetCriteria = "MF/cv::MinProblemSolver/setTermCriteria@[cv::TermCriteria]ConstRef#[void]";
const std::string kGetFunction = "MF/cv::MinProblemSolver/getFunction#[cv::Ptr<cv::MinProblemSolver::Function>]";
const std::string kSetFunction = "MF/cv::MinProblemSolver/setFunction@[cv::Ptr<cv::MinProblemSolver::Function>]ConstRef#[void]";
const std::string kMinimize = "MF/cv::MinProblemSolver/minimize@[cv::_InputOutputArray]ConstRef#[double]";
// The step comes back through the output array given as an argument, not as a result. A call that
// worked therefore returns nothing, and the tests look at the matrix behind the handle instead.
const std::string kGetStep = "MF/cv::DownhillSolver/getInitStep@[cv::_OutputArray]ConstRef#[void]";
const std::string kSetStep = "MF/cv::DownhillSolver/setInitStep@[cv::_InputArray]ConstRef#[void]";
const std::string kPtrFn = "cv::Ptr<cv::MinProblemSolver::Function>";

class Solvers : public libtest::LibraryTest {};

// The criteria a solver answers with, read and released.
cv::TermCriteria criteriaOf(const HArray& solver) {
    HArray h = one(call(kGetCriteria, {&solver}));
    EXPECT_EQ(readHandle(h).classID, classid::of<cv::TermCriteria>);
    // A holder's identifier is the object's class identifier plus one. The same rule is checked
    // for the other classes in these tests, and handles built by hand must follow it to be
    // accepted where a holder is needed.
    EXPECT_EQ(readHandle(h).sharedPtrClassID, classid::of<cv::TermCriteria> + 1);
    // The criteria are copied into a local value before the handle is released, so the answer does
    // not depend on an object that the release gives up.
    const cv::TermCriteria t = objectOf<cv::TermCriteria>(h);
    release("cv::TermCriteria", h);
    return t;
}

void expectSameCriteria(const cv::TermCriteria& a, const cv::TermCriteria& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.maxCount, b.maxCount);
    // The comparison of epsilon is exact, with no tolerance. That works because the value is only
    // passed through and never computed with: 1e-6 on both sides comes from the same literal.
    EXPECT_EQ(a.epsilon, b.epsilon);
}

// Whether a solver's objective function is empty, through a new shared pointer.
bool functionIsEmpty(const HArray& solver) {
    // The key answers with a handle to a shared pointer of its own, even when that pointer is
    // empty. It has to be released here, whatever the solver does with its function.
    HArray f = one(call(kGetFunction, {&solver}));
    EXPECT_EQ(readHandle(f).classID, classid::of<cv::Ptr<cv::MinProblemSolver::Function>>);
    EXPECT_EQ(readHandle(f).sharedPtrClassID, classid::of<cv::Ptr<cv::MinProblemSolver::Function>> + 1);
    // A bool result arrives as a number, so it is read as an integer and compared with 1.
    const bool empty = one(call("MF/" + kPtrFn + "/empty#[bool]", {&f})).scalarValue<long long>() == 1;
    release(kPtrFn, f);
    return empty;
}

// ---- every key ------------------------------------------------------------------------

TEST_F(Solvers, EveryKeyOfTheDecompositionRandomAccumulatorAndSolverClassesIsServed) {
    const std::set<std::string> classes = {
        "BasePtr<cv::ConjGradSolver>", "BasePtr<cv::DownhillSolver>", "BasePtr<cv::MinProblemSolver>",
        "cv::Ptr<cv::ConjGradSolver>", kPtrFn, "cv::Ptr<cv::DownhillSolver>", "cv::Ptr<cv::MinProblemSolver>",
        "cv::ConjGradSolver", "cv::DownhillSolver", "cv::MinProblemSolver", "cv::MinProblemSolver::Function", "cv::RNG",
        "cv::RNG_MT19937", "cv::PCA", "cv::LDA", "cv::SVD", "cv::Accumulator<unsigned char>",
        "cv::Accumulator<unsigned short>", "cv::Accumulator<char>", "cv::Accumulator<short>"};
    // The total is pinned as well as the single keys, so a key gained or lost for one of these
    // classes shows up here. Changing the set of classes means working out the total again.
    EXPECT_EQ(served::expectServed(classes), 151u);
}

// ---- creation -----------------------------------------------------------------------

TEST_F(Solvers, FactoriesTakeTheLibrarysClassTypedDefaults) {
    // No arguments at all: both parameters, the function and the criteria, must be filled in from
    // the library's defaults.
    HArray cg = one(call(kCgCreate, {}));
    EXPECT_EQ(readHandle(cg).classID, classid::of<cv::Ptr<cv::ConjGradSolver>>);
    EXPECT_EQ(readHandle(cg).sharedPtrClassID, classid::of<cv::Ptr<cv::ConjGradSolver>> + 1);
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::ConjGradSolver>/empty#[bool]", {&cg})).scalarValue<long long>(), 0);
    HArray cgSolver = one(call(kCgBase, {&cg}));
    const auto f = readHandle(cgSolver);
    EXPECT_EQ(f.classID, classid::of<cv::ConjGradSolver>);
    // The solver handle has no holder address, though it still carries the holder's class
    // identifier. It only borrows the solver, so it is valid just as long as some shared pointer
    // keeps the solver alive, and it needs no release.
    EXPECT_EQ(f.sharedPtrAddress, 0u);
    EXPECT_EQ(f.sharedPtrClassID, classid::of<cv::ConjGradSolver> + 1);
    // Asking the adaptor again gives the same address: it hands out the pointer's own solver, not
    // a copy of it.
    EXPECT_EQ(readHandle(one(call(kCgBase, {&cg}))).address, f.address);
    expectSameCriteria(criteriaOf(cgSolver), cv::ConjGradSolver::create()->getTermCriteria());
    // The line before follows whatever the linked library does; this one fixes the values. Type 3
    // is COUNT (1) plus EPS (2), so the solver stops after 5000 iterations or at a precision of
    // 1e-6.
    expectSameCriteria(criteriaOf(cgSolver), cv::TermCriteria(3, 5000, 1e-6));
    EXPECT_TRUE(functionIsEmpty(cgSolver));

    HArray dh = one(call(kDhCreate, {}));
    EXPECT_EQ(readHandle(dh).classID, classid::of<cv::Ptr<cv::DownhillSolver>>);
    EXPECT_EQ(readHandle(dh).sharedPtrClassID, classid::of<cv::Ptr<cv::DownhillSolver>> + 1);
    HArray dhSolver = one(call(kDhBase, {&dh}));
    EXPECT_EQ(readHandle(dhSolver).classID, classid::of<cv::DownhillSolver>);
    expectSameCriteria(criteriaOf(dhSolver), cv::DownhillSolver::create()->getTermCriteria());
    EXPECT_TRUE(functionIsEmpty(dhSolver));
    Objects o;
    // The matrix belongs to the Objects instance and is held here by reference. The handle made
    // from it below lets the call write into it, and the result can then be read directly from
    // this name.
    cv::Mat& step = o.matrix();
    cv::Mat want;
    HArray out = o.out(step);
    expectSilent(call(kGetStep, {&dhSolver, &out}));
    cv::DownhillSolver::create()->getInitStep(want);
    EXPECT_TRUE(sameMat(step, want));
    // Without a given step the downhill solver answers with a single zero of type double. The
    // check fixes that value in addition to the comparison with the library's own solver.
    EXPECT_TRUE(sameMat(step, cv::Mat_<double>(1, 1, 0.0)));

    // Given arguments, in parameter order; the rest from the defaults.
    HArray fn = one(call("A/" + kPtrFn, {}));
    // The empty function pointer above is there to fill the first position: arguments are matched
    // by place, so a step can only be given after a function.
    const cv::Mat initStep = (cv::Mat_<double>(1, 3) << 0.5, 1, 2);
    HArray stepIn = o.in(initStep), crit = o.criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 12, 0.25);
    HArray dh2 = one(call(kDhCreate, {&fn, &stepIn}));
    HArray dh2Solver = one(call(kDhBase, {&dh2}));
    cv::Mat& step2 = o.matrix();
    HArray out2 = o.out(step2);
    expectSilent(call(kGetStep, {&dh2Solver, &out2}));
    cv::Mat want2;
    cv::DownhillSolver::create(cv::Ptr<cv::MinProblemSolver::Function>(), initStep)->getInitStep(want2);
    EXPECT_TRUE(sameMat(step2, want2));
    // The third argument was left out of this call, so the criteria must still be the default ones
    // even though the step was given.
    expectSameCriteria(criteriaOf(dh2Solver), cv::TermCriteria(3, 5000, 1e-6));
    HArray dh3 = one(call(kDhCreate, {&fn, &stepIn, &crit}));
    // The solver handle is a temporary that is never released. This is fine because it owns
    // nothing; the solver stays with dh3 until the release at the end.
    expectSameCriteria(criteriaOf(one(call(kDhBase, {&dh3}))), cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 12, 0.25));
    HArray cg2 = one(call(kCgCreate, {&fn, &crit}));
    expectSameCriteria(criteriaOf(one(call(kCgBase, {&cg2}))), cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 12, 0.25));
    HArray cg3 = one(call(kCgCreate, {&fn}));
    expectSameCriteria(criteriaOf(one(call(kCgBase, {&cg3}))), cv::TermCriteria(3, 5000, 1e-6));

    // Counts beyond the parameters, and arguments of other classes.
    expectSilent(call(kCgCreate, {&fn, &crit, &crit}));
    // One argument more than the three parameters gives neither a result nor an error. The same
    // check is used for void calls that did their work, so silence alone proves no effect; where
    // the effect matters, the tests read the state back afterwards.
    expectSilent(call(kDhCreate, {&fn, &stepIn, &crit, &crit}));
    // A shared pointer to a solver is still the wrong class for a parameter that wants a shared
    // pointer to a function. The two calls after it do the same for the second and third
    // positions: criteria in place of a step, and a step in place of criteria.
    expectError(call(kCgCreate, {&cg}), kInterface, kAccessViolation);
    expectError(call(kDhCreate, {&fn, &crit}), kInterface, kAccessViolation);
    expectError(call(kDhCreate, {&fn, &stepIn, &stepIn}), kInterface, kAccessViolation);
    // The class is right here but the address is 0. This must be told apart from a wrong class,
    // and so it has its own error.
    HArray nullFn = nullHandle(classid::of<cv::Ptr<cv::MinProblemSolver::Function>>);
    EXPECT_TRUE(refusedWith(call(kCgCreate, {&nullFn}), errors::kNullObject));
    release(kPtrFn, fn);
    // The pointer handles own the solvers, so they are released only after the last use of the
    // solver handles taken from them.
    for (const HArray* h : {&cg3, &cg2, &cg}) release("cv::Ptr<cv::ConjGradSolver>", *h);
    for (const HArray* h : {&dh3, &dh2, &dh}) release("cv::Ptr<cv::DownhillSolver>", *h);
}

TEST_F(Solvers, SolversAreConfiguredThroughTheirHandles) {
    Objects o;
    // Two solvers are made with the same defaults, so that a change to one can be shown to leave
    // the other alone.
    HArray cg = one(call(kCgCreate, {})), other = one(call(kCgCreate, {}));
    HArray solver = one(call(kCgBase, {&cg})), otherSolver = one(call(kCgBase, {&other}));
    HArray crit = o.criteria(cv::TermCriteria::COUNT, 7, 0.5);
    expectSilent(call(kSetCriteria, {&solver, &crit}));
    expectSameCriteria(criteriaOf(solver), cv::TermCriteria(cv::TermCriteria::COUNT, 7, 0.5));
    expectSameCriteria(criteriaOf(otherSolver), cv::TermCriteria(3, 5000, 1e-6));  // another solver
    // The library's own checks of the criteria.
    cv::Ptr<cv::ConjGradSolver> ref = cv::ConjGradSolver::create();
    HArray bad = o.criteria(cv::TermCriteria::COUNT, 0, 0);
    // COUNT with a maximum of 0 iterations is refused by the library. The expected text is not
    // written down but caught from the same call on a solver made directly, so it follows the
    // library's own wording.
    expectError(call(kSetCriteria, {&solver, &bad}), kStd,
                opencvError([&] { ref->setTermCriteria(cv::TermCriteria(cv::TermCriteria::COUNT, 0, 0)); }));
    HArray fn = one(call("A/" + kPtrFn, {}));
    // The pointer given is empty, which the solver accepts; its function is therefore still empty
    // on the next line.
    expectSilent(call(kSetFunction, {&solver, &fn}));
    EXPECT_TRUE(functionIsEmpty(solver));

    // The downhill solver's initial step.
    HArray dh = one(call(kDhCreate, {}));
    HArray dhSolver = one(call(kDhBase, {&dh}));
    // This step is a column, while the factory test gives a row. The answer is compared with that
    // of a solver set up directly, not with the input, so the test does not assume that the shape
    // comes back unchanged.
    const cv::Mat step = (cv::Mat_<double>(3, 1) << 1, 2, 3);
    HArray in = o.in(step);
    expectSilent(call(kSetStep, {&dhSolver, &in}));
    cv::Mat& got = o.matrix();
    cv::Mat want;
    HArray out = o.out(got);
    expectSilent(call(kGetStep, {&dhSolver, &out}));
    cv::Ptr<cv::DownhillSolver> dref = cv::DownhillSolver::create();
    dref->setInitStep(step);
    dref->getInitStep(want);
    EXPECT_TRUE(sameMat(got, want));
    // Handles of the other classes are refused where a downhill solver or an output is needed.
    expectError(call(kSetStep, {&solver, &in}), kInterface, kAccessViolation);
    // An input array handle is not accepted for an output parameter, even though a matrix stands
    // behind both kinds.
    expectError(call(kGetStep, {&dhSolver, &in}), kInterface, kAccessViolation);
    // Here the shared pointer's handle is passed where the solver's belongs. The adaptor step
    // cannot be skipped.
    expectError(call(kGetCriteria, {&cg}), kInterface, kAccessViolation);
    // The downhill solver relabelled as its base class is the same live
    // object: a member of the base reads it; the derived class's keys still
    // refuse the base's identifier.
    HArray asBase = testhost::makeHandle(
        {readHandle(dhSolver).address, classid::of<cv::MinProblemSolver>, 0, classid::of<cv::MinProblemSolver> + 1});
    // The criteria of this solver were never changed, so they must equal the defaults of the
    // reference solver, read through the base identifier.
    expectSameCriteria(criteriaOf(asBase), dref->getTermCriteria());
    expectError(call(kGetStep, {&asBase, &out}), kInterface, kAccessViolation);
    expectError(call("MF/cv::MinProblemSolver::Function/getDims#[int]", {&solver}), kInterface, kAccessViolation);
    HArray nullFunction = nullHandle(classid::of<cv::MinProblemSolver::Function>);
    EXPECT_TRUE(
        refusedWith(call("MF/cv::MinProblemSolver::Function/getGradientEps#[double]", {&nullFunction}), errors::kNullObject));
    // The function argument is missing. A call with too few arguments is as silent as the next
    // one, which has one too many.
    expectSilent(call(kSetFunction, {&solver}));
    expectSilent(call(kGetFunction, {&solver, &solver}));
    // Solver handles own nothing: their releases leave the solver to its pointer.
    expectSilent(call("D/cv::MinProblemSolver", {&solver}));
    expectSilent(call("D/cv::ConjGradSolver", {&solver}));
    expectSilent(call("D/cv::DownhillSolver", {&dhSolver}));
    // Identifiers are accepted upwards only. The base class's key took a derived solver above, but
    // a derived class's key refuses both the base identifier here and the sibling class on the
    // next line.
    expectError(call("D/cv::ConjGradSolver", {&asBase}), kInterface, kAccessViolation);
    expectError(call("D/cv::DownhillSolver", {&solver}), kInterface, kAccessViolation);
    // This reads the solver after the D calls, which shows that it is still alive. It also shows
    // that the refused criteria from above left no trace: the count is still 7 and the epsilon
    // 0.5.
    expectSameCriteria(criteriaOf(solver), cv::TermCriteria(cv::TermCriteria::COUNT, 7, 0.5));
    release(kPtrFn, fn);
    release("cv::Ptr<cv::DownhillSolver>", dh);
    release("cv::Ptr<cv::ConjGradSolver>", other);
    release("cv::Ptr<cv::ConjGradSolver>", cg);
}

// No objective function can come from the host: minimising reports the
// library's error.
TEST_F(Solvers, MinimizeReportsTheLibrarysError) {
    Objects o;
    cv::Mat& x = o.matrix((cv::Mat_<double>(1, 2) << 1, 2));
    // The clone has its own data. A plain assignment of a cv::Mat would share the data with x, and
    // the later comparison could then never fail.
    const cv::Mat before = x.clone();
    HArray io = o.io(x);
    HArray cg = one(call(kCgCreate, {})), dh = one(call(kDhCreate, {}));
    // Each case pairs a solver handle with the text the library gives for the same class when
    // called directly. The lambdas minimise a matrix of their own, so x is not touched while the
    // texts are collected.
    const struct {
        HArray solver;
        std::string error;
    } cases[] = {
        {one(call(kCgBase, {&cg})), opencvError([] {
             cv::Mat y = (cv::Mat_<double>(1, 2) << 1, 2);
             cv::ConjGradSolver::create()->minimize(y);
         })},
        {one(call(kDhBase, {&dh})), opencvError([] {
             cv::Mat y = (cv::Mat_<double>(1, 2) << 1, 2);
             cv::DownhillSolver::create()->minimize(y);
         })},
    };
    for (const auto& k : cases) {
        // An empty text would mean that the library raised no error, and the comparison below
        // would then have nothing to compare with. The test stops here in that case.
        ASSERT_FALSE(k.error.empty());
        expectError(call(kMinimize, {&k.solver, &io}), kStd, k.error);
        // The matrix is passed for input and output, so a failed run could leave a half-made
        // result in it. It must hold 1 and 2 as before.
        EXPECT_TRUE(sameMat(x, before));
    }
    HArray in = o.in(x);
    expectError(call(kMinimize, {&cases[0].solver, &in}), kInterface, kAccessViolation);
    // Leaving out the matrix is silent, while the same call with a matrix reports the library's
    // error: the solver does not run at all when an argument is missing.
    expectSilent(call(kMinimize, {&cases[0].solver}));
    HArray ptrAsSolver = testhost::makeHandle({readHandle(cg).address, classid::of<cv::Ptr<cv::ConjGradSolver>>, 0,
                                               classid::of<cv::Ptr<cv::ConjGradSolver>> + 1});
    expectError(call(kMinimize, {&ptrAsSolver, &io}), kInterface, kAccessViolation);
    release("cv::Ptr<cv::DownhillSolver>", dh);
    release("cv::Ptr<cv::ConjGradSolver>", cg);
}

// ---- shared pointers and adaptors ------------------------------------------------------

TEST_F(Solvers, SharedPointersShareTheirSolver) {
    HArray cg = one(call(kCgCreate, {}));
    // The copy constructor's key gives a second shared pointer to the same solver, as the equal
    // addresses on the lines below confirm.
    HArray copy = one(call("A/cv::Ptr<cv::ConjGradSolver>@[cv::Ptr<cv::ConjGradSolver>]ConstRef", {&cg}));
    HArray solver = one(call(kCgBase, {&cg}));
    EXPECT_EQ(readHandle(one(call(kCgBase, {&copy}))).address, readHandle(solver).address);
    release("cv::Ptr<cv::ConjGradSolver>", cg);
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::ConjGradSolver>/empty#[bool]", {&copy})).scalarValue<long long>(), 0);
    expectSameCriteria(criteriaOf(solver), cv::TermCriteria(3, 5000, 1e-6));  // the copy keeps it
    // The first pointer is already released, so this drops the last reference. The solver handle
    // taken above now refers to nothing and must not be used from here on.
    expectSilent(call("MF/cv::Ptr<cv::ConjGradSolver>/reset#[void]", {&copy}));
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::ConjGradSolver>/empty#[bool]", {&copy})).scalarValue<long long>(), 1);
    // An empty pointer is no error for the adaptor. It answers with address 0 but keeps the class
    // identifiers, so the caller can still tell what the handle would have referred to.
    EXPECT_EQ(readHandle(one(call(kCgBase, {&copy}))),
              (testhost::HandleFields{0, classid::of<cv::ConjGradSolver>, 0, classid::of<cv::ConjGradSolver> + 1}));
    release("cv::Ptr<cv::ConjGradSolver>", copy);

    // The four pointer classes alike: empty, copies, from a holder, emptied.
    const std::vector<std::string> classes = {"cv::Ptr<cv::ConjGradSolver>", kPtrFn, "cv::Ptr<cv::DownhillSolver>",
                                              "cv::Ptr<cv::MinProblemSolver>"};
    const std::vector<std::string> pointees = {"cv::ConjGradSolver", "cv::MinProblemSolver::Function", "cv::DownhillSolver",
                                               "cv::MinProblemSolver"};
    // The three lists run in parallel: entry i of each one describes the same pointer class. A
    // class added to one must be added to the others at the same place.
    const std::vector<std::uint32_t> ids = {
        classid::of<cv::Ptr<cv::ConjGradSolver>>, classid::of<cv::Ptr<cv::MinProblemSolver::Function>>,
        classid::of<cv::Ptr<cv::DownhillSolver>>, classid::of<cv::Ptr<cv::MinProblemSolver>>};
    HArray dh = one(call(kDhCreate, {}));
    HArray dhSolver = one(call(kDhBase, {&dh}));
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const std::string& k = classes[i];
        SCOPED_TRACE(k);
        HArray e = one(call("A/" + k, {}));
        EXPECT_EQ(readHandle(e).classID, ids[i]);
        EXPECT_EQ(readHandle(e).sharedPtrClassID, ids[i] + 1);
        EXPECT_EQ(one(call("MF/" + k + "/empty#[bool]", {&e})).scalarValue<long long>(), 1);
        expectSilent(call("MF/" + k + "/release#[void]", {&e}));
        HArray c = one(call("A/" + k + "@[" + k + "]ConstRef", {&e}));
        // A solver handle from an adaptor carries no holder: the pointer made from it is empty.
        HArray h = one(call("A/" + k + "@[std::__1::shared_ptr<" + pointees[i] + ">]ConstRef", {&dhSolver}));
        EXPECT_EQ(one(call("MF/" + k + "/empty#[bool]", {&h})).scalarValue<long long>(), 1);
        // The address is real, but the identifier is that of the next class in the list; the
        // remainder wraps the last entry, 3, round to 0. The refusal thus rests on the identifier
        // alone.
        HArray foreign = testhost::makeHandle({readHandle(e).address, ids[(i + 1) % ids.size()], 0, 0});
        expectError(call("A/" + k + "@[" + k + "]ConstRef", {&foreign}), kInterface, kAccessViolation);
        HArray null = nullHandle(ids[i]);
        EXPECT_TRUE(refusedWith(call("MF/" + k + "/empty#[bool]", {&null}), errors::kNullObject));
        expectSilent(call("A/" + k, {&e}));
        expectSilent(call("MF/" + k + "/empty#[bool]", {&e, &e}));
        // The holder's address is right but its identifier lacks the added one, so the release
        // must be refused. The pointer e keeps its holder and is released properly at the end of
        // the round.
        HArray wrongHolder = testhost::makeHandle({readHandle(e).address, ids[i], readHandle(e).sharedPtrAddress, ids[i]});
        expectError(call("D/" + k, {&wrongHolder}), kInterface, kAccessViolation);
        for (const HArray* x : {&h, &c, &e}) release(k, *x);
    }
    // The base pointer's holder constructor names the holder's class: a const holder is refused.
    HArray constHolder = testhost::makeHandle(
        {readHandle(dhSolver).address, classid::of<cv::DownhillSolver>, 0x1000, classid::of<cv::ConjGradSolver> + 2});
    expectError(
        call("A/cv::Ptr<cv::MinProblemSolver>@[std::__1::shared_ptr<cv::MinProblemSolver>]ConstRef", {&constHolder}),
        kInterface, kAccessViolation);
    // Each adaptor accepts only its own pointer class.
    expectError(call(kMpBase, {&dh}), kInterface, kAccessViolation);
    HArray mp = one(call("A/cv::Ptr<cv::MinProblemSolver>", {}));
    EXPECT_EQ(readHandle(one(call(kMpBase, {&mp}))),
              (testhost::HandleFields{0, classid::of<cv::MinProblemSolver>, 0, classid::of<cv::MinProblemSolver> + 1}));
    release("cv::Ptr<cv::MinProblemSolver>", mp);
    release("cv::Ptr<cv::DownhillSolver>", dh);
}

TEST_F(Solvers, AdaptorsHoldNoSolver) {
    const std::vector<std::pair<std::string, std::uint32_t>> adaptors = {
        {"cv::ConjGradSolver", classid::of<BasePtr<cv::ConjGradSolver>>},
        {"cv::DownhillSolver", classid::of<BasePtr<cv::DownhillSolver>>},
        {"cv::MinProblemSolver", classid::of<BasePtr<cv::MinProblemSolver>>}};
    const std::vector<std::uint32_t> solverIds = {classid::of<cv::ConjGradSolver>, classid::of<cv::DownhillSolver>,
                                                  classid::of<cv::MinProblemSolver>};
    for (std::size_t i = 0; i < adaptors.size(); ++i) {
        const std::string cls = "BasePtr<" + adaptors[i].first + ">";
        SCOPED_TRACE(cls);
        HArray a = one(call("A/" + cls, {}));
        EXPECT_EQ(readHandle(a).classID, adaptors[i].second);
        EXPECT_EQ(readHandle(a).sharedPtrClassID, adaptors[i].second + 1);
        HArray copy = one(call("A/" + cls + "@[" + cls + "]ConstRef", {&a}));
        // The original and the copy are both checked. An adaptor made without a pointer holds
        // address 0, and reading basePtr reports that with the solver's identifiers, not the
        // adaptor's.
        for (const HArray* h : {&a, &copy})
            EXPECT_EQ(readHandle(one(call("DM/?get/" + cls + "/basePtr", {h}))),
                      (testhost::HandleFields{0, solverIds[i], 0, solverIds[i] + 1}));
        expectSilent(call("A/" + cls, {&a}));
        expectSilent(call("DM/?get/" + cls + "/basePtr", {}));
        // The member can be read but not written from the host: no set key exists for it. The
        // lookup is used directly because there is nothing to call.
        EXPECT_EQ(libtest::lib().lookup(("DM/?set/" + cls + "/basePtr").c_str()), nullptr);
        HArray null = nullHandle(adaptors[i].second);
        EXPECT_TRUE(refusedWith(call("DM/?get/" + cls + "/basePtr", {&null}), errors::kNullObject));
        release(cls, copy);
        release(cls, a);
    }
}

// ---- the algorithm base on solvers and detectors ----------------------------------------

TEST_F(Solvers, AlgorithmKeysRunOnSolverHandles) {
    HArray cg = one(call(kCgCreate, {})), dh = one(call(kDhCreate, {}));
    // Each handle is paired with a solver of the same class made directly, which supplies the
    // expected answers in the loop.
    const std::vector<std::pair<HArray, cv::Ptr<cv::Algorithm>>> solvers = {
        {one(call(kCgBase, {&cg})), cv::ConjGradSolver::create()},
        {one(call(kDhBase, {&dh})), cv::DownhillSolver::create()},
    };
    for (const auto& [h, ref] : solvers) {
        EXPECT_EQ(one(call("MF/cv::Algorithm/getDefaultName#[std::string]", {&h})).string(), ref->getDefaultName());
        EXPECT_EQ(one(call("MF/cv::Algorithm/empty#[bool]", {&h})).scalarValue<long long>(), ref->empty());
        // With the MEMORY flag no file is written; the name only selects the YAML format. The
        // third parameter, the encoding, is left to its default.
        HArray name = HArray::str(".yml"), flags = i64(cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        HArray s = one(call("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&name, &flags}));
        expectSilent(call("MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]", {&h, &s}));
        cv::FileStorage want(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        ref->write(want);
        // Taking the string ends the storage, so it comes after everything has been written.
        // Comparing the whole text covers each value the solver saves, without listing them here.
        EXPECT_EQ(one(call("MF/cv::FileStorage/releaseAndGetString#[std::string]", {&s})).string(), want.releaseAndGetString());
        expectSilent(call("MF/cv::Algorithm/clear#[void]", {&h}));
        release("cv::FileStorage", s);
    }
    release("cv::Ptr<cv::DownhillSolver>", dh);
    release("cv::Ptr<cv::ConjGradSolver>", cg);
}

// cv::Algorithm is a virtual base of the detectors: their handles reach it
// through the object's own layout.
TEST_F(Solvers, AlgorithmKeysRunOnDetectorHandles) {
    // One row per detector: the class name without its namespace, the parameter list that
    // completes its create key, the expected identifier, and a detector made directly for
    // comparison.
    struct Detector {
        std::string cls;
        std::string create;
        std::uint32_t id;
        cv::Ptr<cv::Feature2D> ref;
    };
    const std::vector<Detector> detectors = {
        {"ORB", "[int],[float],[int],[int],[int],[int],[cv::ORB::ScoreType],[int],[int]", classid::of<cv::ORB>,
         cv::ORB::create()},
        {"SIFT", "[int],[int],[double],[double],[double]", classid::of<cv::SIFT>, cv::SIFT::create()},
        {"BRISK", "[int],[int],[float]", classid::of<cv::BRISK>, cv::BRISK::create()},
        {"KAZE", "[bool],[bool],[float],[int],[int],[cv::KAZE::DiffusivityType]", classid::of<cv::KAZE>,
         cv::KAZE::create()},
        {"AKAZE", "[cv::AKAZE::DescriptorType],[int],[int],[float],[int],[int],[cv::KAZE::DiffusivityType]",
         classid::of<cv::AKAZE>, cv::AKAZE::create()},
        {"FastFeatureDetector", "[int],[bool],[cv::FastFeatureDetector::DetectorType]",
         classid::of<cv::FastFeatureDetector>, cv::FastFeatureDetector::create()},
        {"AgastFeatureDetector", "[int],[bool],[cv::AgastFeatureDetector::DetectorType]",
         classid::of<cv::AgastFeatureDetector>, cv::AgastFeatureDetector::create()},
        {"GFTTDetector", "[int],[double],[double],[int],[bool],[double]", classid::of<cv::GFTTDetector>,
         cv::GFTTDetector::create()},
        {"MSER", "[int],[int],[int],[double],[double],[int],[double],[double],[int]", classid::of<cv::MSER>,
         cv::MSER::create()},
        {"SimpleBlobDetector", "[cv::SimpleBlobDetector::Params]ConstRef", classid::of<cv::SimpleBlobDetector>,
         cv::SimpleBlobDetector::create()},
    };
    for (const Detector& d : detectors) {
        SCOPED_TRACE(d.cls);
        const std::string create = "MF/static/cv::" + d.cls + "/create@" + d.create + "#[cv::Ptr<cv::" + d.cls + ">]";
        // For ORB this gives
        // MF/static/BasePtr<cv::ORB>/getBasePtr@[cv::Ptr<cv::ORB>]#[cv::ORB]Ptr.
        const std::string base =
            "MF/static/BasePtr<cv::" + d.cls + ">/getBasePtr@[cv::Ptr<cv::" + d.cls + ">]#[cv::" + d.cls + "]Ptr";
        // Both keys are looked up before either is called. A missing one, for instance after a
        // change in a parameter list, is recorded as a failure and the loop goes on, so the other
        // detectors are still tested.
        if (libtest::lib().lookup(create.c_str()) == nullptr || libtest::lib().lookup(base.c_str()) == nullptr) {
            ADD_FAILURE() << "not served: " << create;
            continue;
        }
        HArray ptr = one(call(create, {}));
        HArray self = one(call(base, {&ptr}));
        EXPECT_EQ(readHandle(self).classID, d.id);
        EXPECT_EQ(one(call("MF/cv::Algorithm/getDefaultName#[std::string]", {&self})).string(), d.ref->getDefaultName());
        EXPECT_EQ(one(call("MF/cv::Algorithm/empty#[bool]", {&self})).scalarValue<long long>(), d.ref->empty());
        HArray name = HArray::str(".yml"), flags = i64(cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        HArray s = one(call("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&name, &flags}));
        expectSilent(call("MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]", {&self, &s}));
        cv::FileStorage want(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        d.ref->write(want);
        EXPECT_EQ(one(call("MF/cv::FileStorage/releaseAndGetString#[std::string]", {&s})).string(), want.releaseAndGetString());
        // Copying through the base class's constructor keeps only the cv::Algorithm part. The copy
        // therefore answers with the plain base's default name below, not with the detector's.
        HArray plain = one(call("A/cv::Algorithm@[cv::Algorithm]ConstRef", {&self}));
        EXPECT_EQ(readHandle(plain).classID, classid::of<cv::Algorithm>);
        EXPECT_EQ(one(call("MF/cv::Algorithm/getDefaultName#[std::string]", {&plain})).string(), cv::Algorithm().getDefaultName());
        release("cv::Algorithm", plain);
        release("cv::FileStorage", s);
        // The storage and the plain copy have handles of their own and are released separately;
        // the detector itself goes with its shared pointer, as self only borrows it.
        release("cv::Ptr<cv::" + d.cls + ">", ptr);
    }
    // The base detector itself, made by its constructor.
    HArray f2d = one(call("A/cv::Feature2D", {}));
    EXPECT_EQ(readHandle(f2d).classID, classid::of<cv::Feature2D>);
    const cv::Feature2D ref;
    EXPECT_EQ(one(call("MF/cv::Algorithm/getDefaultName#[std::string]", {&f2d})).string(), ref.getDefaultName());
    EXPECT_EQ(one(call("MF/cv::Algorithm/empty#[bool]", {&f2d})).scalarValue<long long>(), ref.empty());
    expectError(call("D/cv::Algorithm", {&f2d}), kInterface, kAccessViolation);  // not its holder
    release("cv::Feature2D", f2d);
}

// ---- accumulator traits ------------------------------------------------------------------

TEST_F(Solvers, AccumulatorTraitsAreMadeCopiedAndReleased) {
    const std::vector<std::pair<std::string, std::uint32_t>> traits = {
        {"cv::Accumulator<unsigned char>", classid::of<cv::Accumulator<unsigned char>>},
        {"cv::Accumulator<unsigned short>", classid::of<cv::Accumulator<unsigned short>>},
        {"cv::Accumulator<char>", classid::of<cv::Accumulator<char>>},
        {"cv::Accumulator<short>", classid::of<cv::Accumulator<short>>}};
    for (std::size_t i = 0; i < traits.size(); ++i) {
        const auto& [cls, n] = traits[i];
        SCOPED_TRACE(cls);
        HArray a = one(call("A/" + cls, {}));
        EXPECT_EQ(readHandle(a).classID, n);
        EXPECT_EQ(readHandle(a).sharedPtrClassID, n + 1);
        HArray b = one(call("A/" + cls + "@[" + cls + "]ConstRef", {&a}));
        // A different address shows that the copy is an object of its own, so a and b are each
        // released.
        EXPECT_NE(readHandle(b).address, readHandle(a).address);
        EXPECT_EQ(readHandle(b).classID, n);
        // The source is never read: a handle of address 0 still gives a new trait.
        HArray null = nullHandle(n);
        HArray c = one(call("A/" + cls + "@[" + cls + "]ConstRef", {&null}));
        // The holder's address is checked because it proves that an owned object was really made,
        // even though the source had none.
        EXPECT_NE(readHandle(c).sharedPtrAddress, 0u);
        const std::uint32_t other = traits[(i + 1) % traits.size()].second;
        HArray foreign = testhost::makeHandle({readHandle(a).address, other, 0, other + 1});
        expectError(call("A/" + cls + "@[" + cls + "]ConstRef", {&foreign}), kInterface, kAccessViolation);
        // These three calls have the wrong number of arguments: one too many for the default
        // constructor, then none and two for the copy constructor. They make no object, so there
        // is nothing to release.
        expectSilent(call("A/" + cls, {&a}));
        expectSilent(call("A/" + cls + "@[" + cls + "]ConstRef", {}));
        expectSilent(call("A/" + cls + "@[" + cls + "]ConstRef", {&a, &a}));
        // The object and holder addresses are those of b, but the holder's identifier is n where n
        // + 1 is needed. After the refusal b still owns its trait and is released below.
        HArray wrong = testhost::makeHandle({readHandle(b).address, n, readHandle(b).sharedPtrAddress, n});
        expectError(call("D/" + cls, {&wrong}), kInterface, kAccessViolation);
        for (const HArray* h : {&c, &b, &a}) release(cls, *h);
    }
}

// ---- host-side arrays of the abstract solvers ----------------------------------------------

TEST_F(Solvers, ArraysOfAbstractSolversAreOnlyDeletedAndRefreshed) {
    for (const std::pair<std::string, std::uint32_t>& k : std::vector<std::pair<std::string, std::uint32_t>>{
             {"cv::MinProblemSolver", classid::array<cv::MinProblemSolver>},
             {"cv::ConjGradSolver", classid::array<cv::ConjGradSolver>},
             {"cv::DownhillSolver", classid::array<cv::DownhillSolver>}}) {
        SCOPED_TRACE(k.first);
        // Nothing creates them; address 0 deletes nothing, a buffer container refreshes to itself.
        for (std::uint64_t type : {0u, 1u}) {
            // The container is built from an address, a type, the dimensions and the class
            // identifier. Address 0 is tried with both types, 0 for a vector and 1 for a buffer.
            HArray zero = testhost::makeContainer({0, type, {0}, k.second});
            expectSilent(call("V/" + k.first + "/delete", {&zero}));
        }
        HArray buffer = testhost::makeContainer({0x1000, 1, {2}, k.second});
        HArray same = one(call("V/" + k.first + "/updateQDA", {&buffer}));
        // All fields must come back as they were, including the address, which is a made-up number
        // and not a real array.
        EXPECT_EQ(testhost::readContainer(same), testhost::readContainer(buffer));
        // A vector this library never made is not one.
        HArray forged = testhost::makeContainer({0x1000, 0, {2}, k.second});
        EXPECT_TRUE(refusedWith(call("V/" + k.first + "/updateQDA", {&forged}), errors::kUnknownHandle));
        // Deleting is refused with the same error as refreshing: for a vector the address must be
        // one the library knows, whereas the buffer with the same address was accepted above.
        EXPECT_TRUE(refusedWith(call("V/" + k.first + "/delete", {&forged}), errors::kUnknownHandle));
        expectSilent(call("V/" + k.first + "/delete", {}));
    }
}

}  // namespace QX_UNIT
}  // namespace
