// The random number generators cv::RNG and cv::RNG_MT19937 and the host-side
// arrays of cv::RNG, compared draw for draw with generators of the image
// library made here with the same state.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"
#include "core_solvers/objects.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace solvertest;

// Drives the generator keys through call() and holds the answers against cv::RNG or
// cv::RNG_MT19937 objects built here with the same seed. A draw advances the state it is taken
// from, so the keyed generator and its reference have to make the same draws in the same order,
// and comparing states at the end shows a missed or extra step. Handles from constructor keys own
// their object and are given back with release(). Handles to array elements or to cv::theRNG()
// carry a zero sharedPtrAddress and only borrow. RngArray ties the life of a host-side array to a
// scope.
constexpr std::uint32_t kRngHolder = classid::of<cv::RNG> + 1;
constexpr std::uint32_t kMt = classid::of<cv::RNG_MT19937>;
const char* const kState = "DM/?get/cv::RNG/state";
const char* const kSetState = "DM/?set/cv::RNG/state";

class RandomKeys : public libtest::LibraryTest {};

// Returns an owning handle that the caller has to release. The 64-bit state travels as a signed
// host integer, so -1 stands for the state with all bits set.
HArray newRng(long long state) {
    HArray s = i64(state);
    return one(call("A/cv::RNG@[unsigned long long]", {&s}));
}
// The cast back to unsigned keeps the bit pattern: a host value of -1 reads as
// 18446744073709551615, which compares equal to the library's unsigned state field.
std::uint64_t stateOf(const HArray& rng) {
    return static_cast<std::uint64_t>(one(call(kState, {&rng})).scalarValue<long long>());
}

TEST_F(RandomKeys, ConstructorsSetTheStateAsTheLibraryDoes) {
    HArray byDefault = one(call("A/cv::RNG", {}));
    EXPECT_EQ(stateOf(byDefault), cv::RNG().state);
    EXPECT_EQ(readHandle(byDefault).classID, classid::of<cv::RNG>);
    // An owning handle names its holder by the class id plus one and has a non-zero holder
    // address. Borrowed handles keep the same holder id, so the address alone tells the two apart.
    EXPECT_EQ(readHandle(byDefault).sharedPtrClassID, kRngHolder);
    EXPECT_NE(readHandle(byDefault).sharedPtrAddress, 0u);
    release("cv::RNG", byDefault);
    for (long long s : {0LL, 1LL, 123456789LL, -1LL, LLONG_MIN}) {
        SCOPED_TRACE(s);
        HArray rng = newRng(s);
        // The expected state comes from a constructed cv::RNG and not from s itself, because the
        // constructor replaces a zero seed with a non-zero state.
        EXPECT_EQ(stateOf(rng), cv::RNG(static_cast<std::uint64_t>(s)).state);
        release("cv::RNG", rng);
    }
}

// Unlike the constructor, the property writes the field as given: 0 has to read back as 0, and
// LLONG_MIN has to keep its top bit.
TEST_F(RandomKeys, StateWritesStoreAllSixtyFourBits) {
    HArray rng = newRng(5);
    for (long long v : {0LL, -1LL, LLONG_MIN, 42LL}) {
        HArray value = i64(v);
        expectSilent(call(kSetState, {&rng, &value}));
        EXPECT_EQ(one(call(kState, {&rng})).scalarValue<long long>(), v);
    }
    release("cv::RNG", rng);
}

// Each draw key against the same draw of a generator of the same state; the
// sequence interleaves the kinds so that every call advances one state.
TEST_F(RandomKeys, DrawsFollowTheLibrarysSequence) {
    // The second seed needs more than 32 bits and the third has its upper half set, so a state cut
    // to 32 bits on the way in would give another sequence.
    for (long long seed : {1LL, 0x1234567890LL, -7LL}) {
        SCOPED_TRACE(seed);
        HArray rng = newRng(seed);
        cv::RNG ref(static_cast<std::uint64_t>(seed));
        for (int round = 0; round < 20; ++round) {
            // next() yields an unsigned 32-bit number. Widening the reference to long long keeps
            // draws above INT_MAX positive, as the host integer holds them.
            EXPECT_EQ(one(call("MF/cv::RNG/next#[unsigned int]", {&rng})).scalarValue<long long>(),
                      static_cast<long long>(ref.next()));
            // The upper bound moves with the round, from 3 to 22, so the width of the range goes
            // from 53 to 72 and the remainder taken from a draw changes too.
            HArray a = i64(-50), b = i64(round + 3);
            EXPECT_EQ(one(call("MF/cv::RNG/uniform@[int],[int]#[int]", {&rng, &a, &b})).scalarValue<long long>(),
                      ref.uniform(-50, round + 3));
            HArray fa = f64(0.25), fb = f64(7.5);
            // 0.25 and 7.5 are exact in both float and double, so the same host doubles serve both
            // keys. Widening the float result is exact as well, which is why plain equality works
            // here.
            EXPECT_EQ(one(call("MF/cv::RNG/uniform@[float],[float]#[float]", {&rng, &fa, &fb})).scalarValue<double>(),
                      static_cast<double>(ref.uniform(0.25f, 7.5f)));
            EXPECT_EQ(one(call("MF/cv::RNG/uniform@[double],[double]#[double]", {&rng, &fa, &fb})).scalarValue<double>(),
                      ref.uniform(0.25, 7.5));
            HArray sigma = f64(2.5);
            EXPECT_EQ(one(call("MF/cv::RNG/gaussian@[double]#[double]", {&rng, &sigma})).scalarValue<double>(),
                      ref.gaussian(2.5));
        }
        // Equal values alone could hide a surplus step after the last draw; equal states rule that
        // out.
        EXPECT_EQ(stateOf(rng), ref.state);
        release("cv::RNG", rng);
    }
}

// The two handles draw alternately. If the copy shared its source's state, the second call of a
// pair would return the following number of the sequence and the comparison would fail.
TEST_F(RandomKeys, CopiesDrawTheSameSequence) {
    HArray rng = newRng(99);
    HArray copy = one(call("A/cv::RNG@[cv::RNG]ConstRef", {&rng}));
    EXPECT_NE(readHandle(copy).address, readHandle(rng).address);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(one(call("MF/cv::RNG/next#[unsigned int]", {&rng})).scalarValue<long long>(),
                  one(call("MF/cv::RNG/next#[unsigned int]", {&copy})).scalarValue<long long>());
    release("cv::RNG", copy);
    release("cv::RNG", rng);
}

TEST_F(RandomKeys, FillWritesThroughTheProxyLikeTheLibrary) {
    struct Case {
        int type, dist;
        double a, b;
        // giveSaturate tells an omitted last argument from one passed as false. Cases that omit it
        // set saturate to false, the value the reference fill then uses.
        bool giveSaturate, saturate;
    };
    // The 8-bit cases ask for values up to 300, beyond what the type holds, so clipping the bounds
    // before drawing and clipping the drawn values afterwards give different matrices. That makes
    // the flag visible in the result.
    const std::vector<Case> cases = {
        {CV_32F, cv::RNG::UNIFORM, -1.0, 3.0, false, false}, {CV_8UC3, cv::RNG::UNIFORM, 0, 300, true, true},
        {CV_8UC3, cv::RNG::UNIFORM, 0, 300, true, false},   {CV_64F, cv::RNG::NORMAL, 10, 2, false, false},
        {CV_16S, cv::RNG::NORMAL, 0, 1000, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        Objects o;
        HArray rng = newRng(2024);
        cv::Mat& mat = o.matrix(cv::Mat(6, 7, k.type, cv::Scalar::all(0)));
        // The clone has its own pixels. With a shared buffer the reference fill would overwrite
        // the result under test, and the comparison would pass whatever the key had written.
        cv::Mat expected = mat.clone();
        cv::Mat a(1, 1, CV_64F, cv::Scalar(k.a)), b(1, 1, CV_64F, cv::Scalar(k.b));
        HArray m = o.io(mat), pa = o.in(a), pb = o.in(b), dist = i64(k.dist), sat = i64(k.saturate ? 1 : 0);
        // Both branches use the same key: its trailing [bool] may be left out, so five or six
        // inputs are accepted after the method name.
        if (k.giveSaturate)
            expectSilent(call("MF/cv::RNG/fill@[cv::_InputOutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::_"
                              "InputArray]ConstRef,[bool]#[void]",
                              {&rng, &m, &dist, &pa, &pb, &sat}));
        else
            expectSilent(call("MF/cv::RNG/fill@[cv::_InputOutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::_"
                              "InputArray]ConstRef,[bool]#[void]",
                              {&rng, &m, &dist, &pa, &pb}));
        cv::RNG ref(2024);
        ref.fill(expected, k.dist, a, b, k.saturate);
        EXPECT_TRUE(sameMat(mat, expected));
        EXPECT_EQ(stateOf(rng), ref.state);
        release("cv::RNG", rng);
    }
}

// Bounds given as numbers: the proxies made from them own their values, so
// the library reads them after the proxies were made.
TEST_F(RandomKeys, FillTakesBoundsFromNumberProxies) {
    const std::string kFill =
        "MF/cv::RNG/fill@[cv::_InputOutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[bool]#[void]";
    // The same two numbers mean different things per distribution: the range from -2.5 to 4 for
    // UNIFORM, mean -2.5 and standard deviation 4 for NORMAL.
    for (int dist : {int(cv::RNG::UNIFORM), int(cv::RNG::NORMAL)}) {
        SCOPED_TRACE(dist);
        Objects o;
        HArray lo = f64(-2.5), hi = f64(4.0);
        HArray a = one(call("A/cv::_InputArray@[double]ConstRef", {&lo}));
        HArray b = one(call("A/cv::_InputArray@[double]ConstRef", {&hi}));
        HArray rng = newRng(77);
        cv::Mat& mat = o.matrix(cv::Mat(4, 5, CV_32F, cv::Scalar(0)));
        cv::Mat expected = mat.clone();
        HArray m = o.io(mat), d = i64(dist);
        expectSilent(call(kFill, {&rng, &m, &d, &a, &b}));
        cv::RNG ref(77);
        ref.fill(expected, dist, -2.5, 4.0);
        EXPECT_TRUE(sameMat(mat, expected));
        // These proxies came from constructor keys, so the test owns them and releases them
        // itself. That has to wait until fill has read the bounds through them.
        release("cv::_InputArray", b);
        release("cv::_InputArray", a);
        release("cv::RNG", rng);
    }
}

TEST_F(RandomKeys, FillRefusesAnInputProxyAsItsDestination) {
    Objects o;
    HArray rng = newRng(1);
    cv::Mat mat(2, 2, CV_32F), a(1, 1, CV_64F, cv::Scalar(0)), b(1, 1, CV_64F, cv::Scalar(1));
    // Only the destination is of the wrong kind: in() gives an input proxy where the key wants an
    // input-output one. The generator, bounds and distribution are valid, so the refusal can only
    // come from m.
    HArray m = o.in(mat), pa = o.in(a), pb = o.in(b), dist = i64(0);
    expectError(call("MF/cv::RNG/fill@[cv::_InputOutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::_"
                     "InputArray]ConstRef,[bool]#[void]",
                     {&rng, &m, &dist, &pa, &pb}),
                kInterface, kAccessViolation);
    release("cv::RNG", rng);
}

TEST_F(RandomKeys, TheDefaultGeneratorIsTheLibrarysOwn) {
    HArray h = one(call("F/cv::theRNG#[cv::RNG]Ref", {}));
    const auto f = readHandle(h);
    // The handle points at the very object cv::theRNG() returns here, not at a copy, so seeding
    // and drawing on either side show on the other.
    EXPECT_EQ(f.address, reinterpret_cast<std::uint64_t>(&cv::theRNG()));
    EXPECT_EQ(f.classID, classid::of<cv::RNG>);
    EXPECT_EQ(f.sharedPtrAddress, 0u);
    EXPECT_EQ(f.sharedPtrClassID, kRngHolder);
    HArray seed = i64(77);
    expectSilent(call("F/cv::setRNGSeed@[int]#[void]", {&seed}));
    // Reseeding changes the generator in place, so the handle taken before the seed call still
    // reads the current state.
    EXPECT_EQ(stateOf(h), cv::theRNG().state);
    // A separate generator started from the current state predicts the next draw; asking
    // cv::theRNG() itself for it would advance the state under test.
    cv::RNG ref(cv::theRNG().state);
    EXPECT_EQ(one(call("MF/cv::RNG/next#[unsigned int]", {&h})).scalarValue<long long>(),
              static_cast<long long>(ref.next()));
    EXPECT_EQ(cv::theRNG().state, ref.state);
    // Releasing the borrowed handle leaves the generator alone.
    release("cv::RNG", h);
    EXPECT_EQ(cv::theRNG().state, ref.state);
    // One input too many for a key that takes none: the call gives neither a result nor an error.
    expectSilent(call("F/cv::theRNG#[cv::RNG]Ref", {&seed}));
}

TEST_F(RandomKeys, CountsOutsideTheKeysAreSilent) {
    HArray rng = newRng(3), x = i64(1), y = f64(1.0);
    struct Case {
        std::string key;
        std::vector<const HArray*> inputs;
    };
    // Each entry has one input too many or too few for its key. The last one also passes a cv::RNG
    // handle to a twister key, and silence there shows that the count is settled before the
    // handle's class is looked at.
    const std::vector<Case> cases = {
        {"A/cv::RNG", {&x}},
        {"A/cv::RNG@[unsigned long long]", {}},
        {"A/cv::RNG@[cv::RNG]ConstRef", {&rng, &rng}},
        {"MF/cv::RNG/next#[unsigned int]", {&rng, &x}},
        {"MF/cv::RNG/uniform@[int],[int]#[int]", {&rng, &x}},
        {"MF/cv::RNG/gaussian@[double]#[double]", {&rng}},
        {kState, {&rng, &x}},
        {kSetState, {&rng}},
        {"A/cv::RNG_MT19937", {&x}},
        {"MF/cv::RNG_MT19937/seed@[unsigned int]#[void]", {&rng}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        expectSilent(call(k.key, k.inputs));
    }
    // The state is still that of seed 3, so none of the miscounted draws or the incomplete state
    // write touched the generator.
    EXPECT_EQ(stateOf(rng), cv::RNG(3).state);
    release("cv::RNG", rng);
}

TEST_F(RandomKeys, ScalarsOfTheWrongHostTypeAreRefused) {
    HArray rng = newRng(3), asDouble = f64(1.0), asInt = i64(1);
    // No conversion happens in either direction: a double is refused for [int] although 1.0 is a
    // whole number, and an integer is refused for [double] below. The unchanged state afterwards
    // shows that both refusals come before a draw.
    expectError(call("MF/cv::RNG/uniform@[int],[int]#[int]", {&rng, &asDouble, &asInt}), kHostError, kWrongType);
    expectError(call("MF/cv::RNG/gaussian@[double]#[double]", {&rng, &asInt}), kHostError, kWrongType);
    EXPECT_EQ(stateOf(rng), cv::RNG(3).state);
    release("cv::RNG", rng);
}

// ---- the Mersenne twister -----------------------------------------------------------------

HArray newMt(long long seed) {
    // The seed is passed as a 64-bit host integer although the key takes an unsigned int; the key
    // narrows it. The returned handle is owning.
    HArray s = i64(seed);
    return one(call("A/cv::RNG_MT19937@[unsigned int]", {&s}));
}

TEST_F(RandomKeys, TwisterSeedsAreTheLow32Bits) {
    struct Case {
        long long given;
        unsigned expected;
    };
    // Seeds wrap modulo 4294967296: that number itself becomes 0, -1 becomes 4294967295, and
    // 4294967297 + 8 = 4294967305 leaves 9.
    for (const Case& k : std::vector<Case>{{5, 5u}, {4294967296LL, 0u}, {-1, 4294967295u}, {4294967297LL + 8, 9u}}) {
        SCOPED_TRACE(k.given);
        HArray mt = newMt(k.given);
        EXPECT_EQ(readHandle(mt).classID, kMt);
        EXPECT_EQ(readHandle(mt).sharedPtrClassID, kMt + 1);
        cv::RNG_MT19937 ref(k.expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(one(call("MF/cv::RNG_MT19937/next#[unsigned int]", {&mt})).scalarValue<long long>(),
                      static_cast<long long>(ref.next()));
        // Three draws have already moved the generator on, so matching the first draw of a fresh
        // twister proves that seed restarts the sequence.
        HArray reseed = i64(k.given);
        expectSilent(call("MF/cv::RNG_MT19937/seed@[unsigned int]#[void]", {&mt, &reseed}));
        cv::RNG_MT19937 again(k.expected);
        EXPECT_EQ(one(call("MF/cv::RNG_MT19937/next#[unsigned int]", {&mt})).scalarValue<long long>(),
                  static_cast<long long>(again.next()));
        release("cv::RNG_MT19937", mt);
    }
}

TEST_F(RandomKeys, TwisterDrawsAndCopiesFollowTheLibrary) {
    HArray dflt = one(call("A/cv::RNG_MT19937", {}));
    cv::RNG_MT19937 ref;
    for (int i = 0; i < 10; ++i) {
        HArray a = i64(-3), b = i64(i + 10), fa = f64(-1.5), fb = f64(0.5);
        EXPECT_EQ(one(call("MF/cv::RNG_MT19937/uniform@[int],[int]#[int]", {&dflt, &a, &b})).scalarValue<long long>(),
                  ref.uniform(-3, i + 10));
        EXPECT_EQ(
            one(call("MF/cv::RNG_MT19937/uniform@[float],[float]#[float]", {&dflt, &fa, &fb})).scalarValue<double>(),
            static_cast<double>(ref.uniform(-1.5f, 0.5f)));
        EXPECT_EQ(
            one(call("MF/cv::RNG_MT19937/uniform@[double],[double]#[double]", {&dflt, &fa, &fb})).scalarValue<double>(),
            ref.uniform(-1.5, 0.5));
    }
    // The copy is taken in mid-sequence and must carry the position in the state table as well as
    // its contents, since ref simply goes on from the same point.
    HArray copy = one(call("A/cv::RNG_MT19937@[cv::RNG_MT19937]ConstRef", {&dflt}));
    for (int i = 0; i < 700; ++i)  // past one refill of the state table
        ASSERT_EQ(one(call("MF/cv::RNG_MT19937/next#[unsigned int]", {&copy})).scalarValue<long long>(),
                  static_cast<long long>(ref.next()));
    release("cv::RNG_MT19937", copy);
    release("cv::RNG_MT19937", dflt);
}

TEST_F(RandomKeys, TwisterIntegersBetweenEqualBoundsAreRefusedNotDividedByZero) {
    for (long long v : {0LL, 7LL, -100LL}) {
        SCOPED_TRACE(v);
        // An integer division by zero can end the process with a signal instead of an exception,
        // so the call runs in a child. The lambda's result tells whether the key refused with the
        // expected error.
        EXPECT_TRUE(survivesInChild([&] {
            HArray mt = newMt(1), a = i64(v), b = i64(v);
            const bool refused =
                refusedWith(call("MF/cv::RNG_MT19937/uniform@[int],[int]#[int]", {&mt, &a, &b}), kDivisionByZero);
            release("cv::RNG_MT19937", mt);
            return refused;
        }));
    }
    // Bounds that differ still draw, also across the whole int range.
    HArray mt = newMt(3), lo = i64(INT_MIN), hi = i64(INT_MAX);
    cv::RNG_MT19937 ref(3);
    EXPECT_EQ(one(call("MF/cv::RNG_MT19937/uniform@[int],[int]#[int]", {&mt, &lo, &hi})).scalarValue<long long>(),
              ref.uniform(INT_MIN, INT_MAX));
    release("cv::RNG_MT19937", mt);
    // The expected text quotes the bound as 7, so this value and the message below have to change
    // together.
    HArray same = newMt(4), seven = i64(7);
    reasontable::expectExactly({{"MF/cv::RNG_MT19937/uniform@[int],[int]#[int]",
                                 {&same, &seven, &seven},
                                 "DivisionByZero: a and b are both 7, and the twister draws next() % (b - a), a "
                                 "remainder of division by 0; b must differ from a"}});
    release("cv::RNG_MT19937", same);
}

TEST_F(RandomKeys, TheTwoGeneratorsAreNotInterchangeable) {
    HArray rng = newRng(1), mt = newMt(1);
    expectError(call("MF/cv::RNG/next#[unsigned int]", {&mt}), kInterface, kAccessViolation);
    expectError(call("MF/cv::RNG_MT19937/next#[unsigned int]", {&rng}), kInterface, kAccessViolation);
    // An owning twister handle given to the generator's destructor releases nothing.
    expectError(call("D/cv::RNG", {&mt}), kInterface, kAccessViolation);
    // The refused calls left the twister alive and unmoved: its next number is still the first one
    // of seed 1.
    EXPECT_EQ(one(call("MF/cv::RNG_MT19937/next#[unsigned int]", {&mt})).scalarValue<long long>(),
              static_cast<long long>(cv::RNG_MT19937(1).next()));
    release("cv::RNG_MT19937", mt);
    release("cv::RNG", rng);
}

// ---- host-side arrays of generators -----------------------------------------------------------

struct RngArray {
    HArray container;
    // one() takes the single container the key returns, so this suits only sizes that createBySize
    // accepts.
    explicit RngArray(const HArray& sizes) : container(one(call("V/cv::RNG/createBySize", {&sizes}))) {}
    // Deleting the container ends its elements too, so handles from element() must not be used
    // after this scope.
    ~RngArray() { expectSilent(call("V/cv::RNG/delete", {&container})); }
    // Gives a borrowed handle to the element at a zero-based index. It is not released, because
    // the array owns the element.
    HArray element(long long i) const {
        HArray index = i64(i);
        return one(call("V/cv::RNG/getElem", {&container, &index}));
    }
};

TEST_F(RandomKeys, ArraysAreMadeByTheNumberOfSizeColumns) {
    struct Case {
        HArray sizes;
        std::uint64_t addressType;
        std::size_t elements;
    };
    // One size column gives addressType 0 and two give 1. The 1x2 row {2, 3} makes 2 * 3 = 6
    // elements, while the 2x1 column holding the same numbers has one size column and makes 2,
    // taken from its first entry. The empty 1x0 array makes none.
    std::vector<Case> cases;
    cases.push_back({HArray::numeric<long long>({}, {1, 0}), 0, 0});
    cases.push_back({i64row({5}), 0, 5});
    cases.push_back({i64row({2, 3}), 1, 6});
    cases.push_back({HArray::numeric<long long>({2, 3}, {2, 1}), 0, 2});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.elements);
        RngArray array(k.sizes);
        // "dimensions" is the sizes array itself, in the shape it was given.
        EXPECT_EQ(array.container.field(0, "addressType").scalarValue<std::uint64_t>(), k.addressType);
        EXPECT_EQ(array.container.field(0, "classID").scalarValue<std::uint32_t>(), classid::array<cv::RNG>);
        const HArray dims = array.container.field(0, "dimensions");
        EXPECT_EQ(dims.dims(), k.sizes.dims());
        EXPECT_EQ(dims.values<std::int64_t>(), k.sizes.values<std::int64_t>());
        for (std::size_t i = 0; i < k.elements; ++i) {
            HArray e = array.element(static_cast<long long>(i));
            EXPECT_EQ(readHandle(e).sharedPtrAddress, 0u);
            EXPECT_EQ(stateOf(e), cv::RNG().state);
        }
        // The index equal to the count is the first invalid one. Its refusal, after all lower
        // indices worked, pins the exact size; for the empty array it is index 0.
        HArray past = i64(static_cast<long long>(k.elements));
        EXPECT_TRUE(refusedWith(call("V/cv::RNG/getElem", {&array.container, &past}), kIndexOutOfRange));
    }
    // Called directly and not through RngArray, since there is no container to hold or delete when
    // creation fails.
    HArray negative = i64row({-1});
    expectError(call("V/cv::RNG/createBySize", {&negative}), kStd, "");
}

TEST_F(RandomKeys, ElementHandlesAliasTheElementsAndSetElemCopies) {
    RngArray array(i64row({3}));
    HArray e1 = array.element(1);
    (void)one(call("MF/cv::RNG/next#[unsigned int]", {&e1}));
    cv::RNG advanced;
    advanced.next();
    // A fresh handle to element 1 sees the draw made through e1, while element 0 keeps its default
    // state, so handles alias their own element only.
    EXPECT_EQ(stateOf(array.element(1)), advanced.state);
    EXPECT_EQ(stateOf(array.element(0)), cv::RNG().state);

    HArray source = newRng(1234), index = i64(2);
    expectSilent(call("V/cv::RNG/setElem", {&array.container, &index, &source}));
    (void)one(call("MF/cv::RNG/next#[unsigned int]", {&source}));
    // The source was drawn from after setElem, yet the element still holds 1234: the array stored
    // a copy.
    EXPECT_EQ(stateOf(array.element(2)), 1234u);
    // The operations find the array by its address alone: another "classID" is not read.
    auto f = readContainer(array.container);
    f.classID = 9999;
    // A second description of the same array, not a new one. It is never passed to delete; that is
    // left to the RngArray.
    HArray relabelled = testhost::makeContainer(f);
    HArray zero = i64(0);
    EXPECT_EQ(readHandle(one(call("V/cv::RNG/getElem", {&relabelled, &zero}))).address,
              readHandle(array.element(0)).address);
    expectSilent(call("V/cv::RNG/setElem", {&relabelled, &zero, &source}));
    // By now the source is one draw past 1234, and element 0 has to match that advanced state.
    EXPECT_EQ(stateOf(array.element(0)), stateOf(source));
    EXPECT_EQ(readContainer(one(call("V/cv::RNG/updateQDA", {&relabelled}))).dimensions, (std::vector<std::int64_t>{3}));
    release("cv::RNG", source);
}

TEST_F(RandomKeys, VectorsGrowAndShrinkAndReportTheirCount) {
    RngArray array(HArray::numeric<long long>({}, {1, 0}));
    HArray seeded = newRng(55);
    // The source is optional: without one, append still adds an element, and the count below
    // becomes 2 after both calls.
    expectSilent(call("V/cv::RNG/append", {&array.container}));
    expectSilent(call("V/cv::RNG/append", {&array.container, &seeded}));
    // The current count is asked for through updateQDA, which returns a container with fresh
    // dimensions; array.container is still the one made for zero elements.
    EXPECT_EQ(readContainer(one(call("V/cv::RNG/updateQDA", {&array.container}))).dimensions,
              (std::vector<std::int64_t>{2}));
    EXPECT_EQ(stateOf(array.element(1)), 55u);
    HArray last = one(call("V/cv::RNG/removeLast", {&array.container}));
    EXPECT_EQ(stateOf(last), 55u);
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);  // a copy of its own
    release("cv::RNG", last);
    EXPECT_EQ(readContainer(one(call("V/cv::RNG/updateQDA", {&array.container}))).dimensions,
              (std::vector<std::int64_t>{1}));
    release("cv::RNG", seeded);

    // Two size columns make a container of the other address type. updateQDA returns it unchanged,
    // and append is refused because only the one-column kind can grow.
    RngArray buffer(i64row({2, 2}));
    HArray same = one(call("V/cv::RNG/updateQDA", {&buffer.container}));
    EXPECT_EQ(readContainer(same), readContainer(buffer.container));
    EXPECT_TRUE(refusedWith(call("V/cv::RNG/append", {&buffer.container}), errors::kContainerMismatch));
}

}  // namespace QX_UNIT
}  // namespace
