// The sparse matrix, its header, nodes and iterators, driven through the
// interface library and compared with what OpenCV computes on the same input.
// Its guards are guards_test.cpp, its iterators iterators_test.cpp; what they
// share is sparsekeys.hpp.
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/coreobjects.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"
#include "common/served.hpp"
#include "core_sparse/sparsekeys.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace coretest;
using namespace sparsekeys;

// ---- every key ------------------------------------------------------------------

TEST_F(SparseKeys, EveryKeyOfTheSparseClassesIsServed) {
    // The fixed count catches a key that disappears from the set or is added to it, which a check
    // of the present keys alone would miss. It has to be changed together with the bound keys.
    const std::set<std::string> classes = {kSparse, kHdr, kNode, kConstIt, kIt};
    const std::size_t served = served::expectServed(classes);
    EXPECT_EQ(served, 94u);
}

// ---- construction, queries, copies and conversions ------------------------------------

TEST_F(SparseKeys, QueriesOfMatricesMadeFromDenseOnesMatchOpenCV) {
    // Besides ordinary shapes, the list holds both extremes: an all-zero matrix that stores no
    // element and a matrix of fives that stores every cell.
    const std::vector<cv::Mat> inputs = {sample(), sample(1, 7), sample(6, 1), cv::Mat::zeros(3, 3, CV_32F),
                                         cv::Mat(2, 2, CV_32F, cv::Scalar(5))};
    for (const cv::Mat& m : inputs) {
        SCOPED_TRACE(testing::Message() << m.rows << "x" << m.cols);
        const cv::SparseMat ref(m);
        HArray s = sparseOf(m);
        const auto h = readHandle(s);
        EXPECT_EQ(h.classID, classid::of<cv::SparseMat>);
        EXPECT_EQ(h.sharedPtrClassID, classid::of<cv::SparseMat> + 1);
        // A non-zero holder address means that the handle owns its matrix, so it has to be
        // released at the end of the loop.
        EXPECT_NE(h.sharedPtrAddress, 0u);
        EXPECT_EQ(intResult("MF/cv::SparseMat/type#[int]", {&s}), ref.type());
        EXPECT_EQ(intResult("MF/cv::SparseMat/depth#[int]", {&s}), ref.depth());
        EXPECT_EQ(intResult("MF/cv::SparseMat/channels#[int]", {&s}), ref.channels());
        EXPECT_EQ(intResult("MF/cv::SparseMat/elemSize#[unsigned long]", {&s}), static_cast<long long>(ref.elemSize()));
        EXPECT_EQ(intResult("MF/cv::SparseMat/elemSize1#[unsigned long]", {&s}), static_cast<long long>(ref.elemSize1()));
        EXPECT_EQ(intResult("MF/cv::SparseMat/dims#[int]", {&s}), ref.dims());
        EXPECT_EQ(intResult(kNzcount, {&s}), static_cast<long long>(ref.nzcount()));
        EXPECT_EQ(intResult("DM/?get/cv::SparseMat/flags", {&s}), ref.flags);
        // Indices 0 and 1 are real dimensions of these matrices. Indices 2 and 31 lie beyond them
        // but inside the header's array of 32 sizes, so the result must match whatever OpenCV
        // keeps in those slots.
        for (int i : {0, 1, 2, 31}) {
            HArray idx = i64(i);
            EXPECT_EQ(intResult("MF/cv::SparseMat/size@[int]#[int]", {&s, &idx}), ref.hdr->size[i]) << i;
        }
        // Comparing the tables entry by entry is stricter than comparing counts: it also requires
        // the same hashing, the same table size and the same node offsets.
        EXPECT_EQ(hashtabOf(s), std::vector<unsigned long long>(ref.hdr->hashtab.begin(), ref.hdr->hashtab.end()));
        cv::Mat back;
        ref.copyTo(back);
        // The result is held against OpenCV's own conversion and against the source, so an error
        // shared by both sparse matrices would still show up.
        EXPECT_TRUE(sameValues(denseFromSparse(s), back));
        EXPECT_TRUE(sameValues(denseFromSparse(s), m));
        release(kSparse, s);
    }
}

// C++ fills in default arguments at the call site, so a call through a key has to supply them
// itself. The test leaves out trailing factors and compares with the OpenCV call that leaves out
// the same ones.
TEST_F(SparseKeys, ConversionsPassTheirDeclaredDefaults) {
    const cv::Mat m = sample();
    const cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    struct Case {
        int rtype;
        std::vector<double> given;  // alpha, beta as far as given
    };
    // OpenCV's defaults are alpha 1 and beta 0, and type -1 keeps the source's type. Beta also
    // fills the cells that are not stored: with -3.0 and 0.5 a stored 2 becomes -5.5 and an empty
    // cell 0.5.
    const std::vector<Case> cases = {{CV_64F, {}}, {CV_64F, {2.5}}, {CV_64F, {2.5, -1.0}}, {CV_32F, {-3.0, 0.5}},
                                     {-1, {0.5}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rtype << " with " << k.given.size() << " factors");
        cv::Mat want;
        if (k.given.empty()) ref.convertTo(want, k.rtype);
        else if (k.given.size() == 1) ref.convertTo(want, k.rtype, k.given[0]);
        else ref.convertTo(want, k.rtype, k.given[0], k.given[1]);
        HArray target = emptyMatrixOf<float>(), rtype = i64(k.rtype);
        // The handles are all created before their addresses are taken, because a growing vector
        // moves its elements and would leave the pointers in `in` dangling.
        std::vector<HArray> factors;
        for (double f : k.given) factors.push_back(f64(f));
        std::vector<const HArray*> in = {&s, &target, &rtype};
        for (const HArray& f : factors) in.push_back(&f);
        expectSilent(call(kConvertDense, in));
        // The target starts as an empty float matrix and is recreated by the conversion in the
        // requested type. It therefore has to be read by the result's type and not by the one it
        // was made with.
        cv::Mat got = want.type() == CV_64F ? valuesOf<double>(target) : valuesOf<float>(target);
        EXPECT_TRUE(sameValues(got, want));
        release("cv::Mat", target);
    }
    // Sparse target: alpha 1 when omitted.
    for (std::size_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        cv::SparseMat wantSparse;
        // The factor 4.0 differs from the default 1, so passing alpha when it was omitted, or
        // dropping it when it was given, changes every stored value.
        if (n == 0) ref.convertTo(wantSparse, CV_64F);
        else ref.convertTo(wantSparse, CV_64F, 4.0);
        cv::Mat want;
        // Sparse results are compared as dense float matrices, with OpenCV's result and the
        // handle's going through the same second conversion.
        wantSparse.convertTo(want, CV_32F);
        HArray target = one(call("A/cv::SparseMat", {})), rtype = i64(CV_64F), alpha = f64(4.0);
        std::vector<const HArray*> in = {&s, &target, &rtype};
        if (n) in.push_back(&alpha);
        expectSilent(call(kConvertSparse, in));
        EXPECT_EQ(intResult("MF/cv::SparseMat/type#[int]", {&target}), CV_64F);
        HArray dense = emptyMatrixOf<float>(), f32 = i64(CV_32F);
        expectSilent(call(kConvertDense, {&target, &dense, &f32}));
        EXPECT_TRUE(sameValues(valuesOf<float>(dense), want));
        release("cv::Mat", dense);
        release(kSparse, target);
    }
    release(kSparse, s);
}

TEST_F(SparseKeys, CopiesShareTheHeaderAndClonesDoNot) {
    const cv::Mat m = sample();
    HArray s = sparseOf(m);
    HArray copy = one(call("A/cv::SparseMat@[cv::SparseMat]ConstRef", {&s}));
    HArray clone = one(call("MF/cv::SparseMat/clone#[cv::SparseMat]", {&s}));
    HArray assigned = one(call("A/cv::SparseMat", {}));
    expectSilent(call(kAssignTo, {&s, &assigned}));  // type -1: shares
    // Asking for a different element type makes assignTo convert, so this target gets a header of
    // its own, unlike `assigned`.
    HArray converted = one(call("A/cv::SparseMat", {})), f64type = i64(CV_64F);
    expectSilent(call(kAssignTo, {&s, &converted, &f64type}));
    HArray copied = one(call("A/cv::SparseMat", {}));
    expectSilent(call(kCopyToSparse, {&s, &copied}));
    EXPECT_EQ(readHandle(hdrOf(copy)).address, readHandle(hdrOf(s)).address);
    EXPECT_EQ(readHandle(hdrOf(assigned)).address, readHandle(hdrOf(s)).address);
    EXPECT_NE(readHandle(hdrOf(clone)).address, readHandle(hdrOf(s)).address);
    EXPECT_EQ(intResult("MF/cv::SparseMat/type#[int]", {&converted}), CV_64F);
    // The count is taken from a separate matrix and must be positive. With nothing stored, the
    // matrices that share the header and those that do not would all report 0 after the clear.
    const long long n = static_cast<long long>(cv::SparseMat(m).nzcount());
    ASSERT_GT(n, 0);
    // Clearing through `copy` empties the common header, so `s` and `assigned` lose their elements
    // without being touched. The clone, the converted matrix and the copied one keep all `n`.
    expectSilent(call("MF/cv::SparseMat/clear#[void]", {&copy}));
    for (const HArray* h : {&s, &copy, &assigned}) EXPECT_EQ(intResult(kNzcount, {h}), 0);
    for (const HArray* h : {&clone, &converted, &copied}) EXPECT_EQ(intResult(kNzcount, {h}), n);
    EXPECT_TRUE(sameValues(denseFromSparse(clone), m));
    for (const HArray* h : {&s, &copy, &clone, &assigned, &converted, &copied}) release(kSparse, *h);
}

// The share count is followed step by step: 2 with the copy, 3 after addref, set back to 2 by
// hand, and 1 once `s` has let go.
TEST_F(SparseKeys, ReleaseAndAddrefWorkOnTheSharedHeader) {
    HArray s = sparseOf(sample());
    HArray copy = one(call("A/cv::SparseMat@[cv::SparseMat]ConstRef", {&s}));
    HArray h = hdrOf(s);
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Hdr/refcount", {&h}), 2);
    expectSilent(call("MF/cv::SparseMat/addref#[void]", {&s}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Hdr/refcount", {&h}), 3);
    HArray two = i64(2);  // undo the extra share, so that the header is freed in the end
    expectSilent(call("DM/?set/cv::SparseMat::Hdr/refcount", {&h, &two}));
    // OpenCV's release drops one share and sets the matrix's header pointer to null. The matrix
    // object behind `s` stays alive and still needs its own release at the end.
    expectSilent(call("MF/cv::SparseMat/release#[void]", {&s}));
    EXPECT_EQ(readHandle(hdrOf(s)).address, 0u);
    // The header handle was taken through `s`, which let go of the header:
    // it is refused even though the copy keeps the header alive. The copy's
    // own header handle shows the one share left.
    expectError(call("DM/?get/cv::SparseMat::Hdr/refcount", {&h}), kInterface, errors::kUnknownHandle);
    HArray kept = hdrOf(copy);
    // The address is unchanged while the old handle is refused, so validity depends on the matrix
    // a header handle was taken from and not on the address alone.
    EXPECT_EQ(readHandle(kept).address, readHandle(h).address);
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Hdr/refcount", {&kept}), 1);
    EXPECT_GT(intResult(kNzcount, {&copy}), 0);
    release(kSparse, copy);
    release(kSparse, s);
}

// A larger matrix with a fixed pattern, so that the hash table grows and its
// chains hold several nodes.
cv::Mat scattered(int rows = 40, int cols = 40, int per = 8) {
    // With the defaults this makes 40 * 40 / 8 = 200 writes. Positions can repeat, so the matrix
    // may hold fewer than 200 non-zero cells; tests take the count from OpenCV and not from this
    // formula.
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_32F);
    cv::RNG rng(12345);
    for (int i = 0; i < rows * cols / per; ++i)
        m.at<float>(rng.uniform(0, rows), rng.uniform(0, cols)) = static_cast<float>(rng.uniform(-100.0, 100.0));
    return m;
}

// One stored element in a form that both walks below can produce. Equality is exact, for the
// indices and for the value.
struct Stored {
    std::vector<int> idx;
    float value;
    bool operator==(const Stored&) const = default;
};

// The stored elements of a matrix handle in the order of its hash table and
// links, walked through the bound header, node and field keys.
std::vector<Stored> walk(const HArray& s) {
    // Follows the links by hand, bucket by bucket, so that a wrong order or a wrong link shows up
    // against OpenCV's iterator. It reads values as float and so fits only CV_32F matrices.
    HArray h = hdrOf(s);
    const long long valueOffset = intResult("DM/?get/cv::SparseMat::Hdr/valueOffset", {&h});
    // The pool is copied out once and values are read from that copy. This holds as long as
    // nothing changes the matrix during the walk.
    const std::vector<unsigned char> pool =
        elementsOf("unsigned char", one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}))).values<unsigned char>();
    std::vector<Stored> out;
    for (unsigned long long head : hashtabOf(s)) {
        // Offset 0 ends a chain and also marks an empty bucket. No node can start there, because
        // OpenCV reserves the first slot of the pool.
        for (long long nidx = static_cast<long long>(head); nidx != 0;) {
            HArray at = i64(nidx);
            HArray n = one(call(kNodeOf, {&s, &at}));
            Stored e{elementsOf("int", one(call("DM/?get/cv::SparseMat::Node/idx", {&n}))).values<int>(), 0.f};
            // A value lies behind its node's indices at a fixed distance. With a node at offset 32
            // and a value offset of 24, the float occupies pool bytes 56 to 59.
            std::memcpy(&e.value, pool.data() + nidx + valueOffset, sizeof(float));
            out.push_back(std::move(e));
            nidx = intResult("DM/?get/cv::SparseMat::Node/next", {&n});
        }
    }
    return out;
}

// The stored elements in the order of OpenCV's own iterator.
std::vector<Stored> iterate(const cv::SparseMat& m) {
    std::vector<Stored> out;
    for (cv::SparseMatConstIterator it = m.begin(); it != m.end(); ++it) {
        const cv::SparseMat::Node* n = it.node();
        // A node's index array has room for the largest number of dimensions, so only the first
        // dims() entries are copied; the rest carry no meaning.
        out.push_back({std::vector<int>(n->idx, n->idx + m.dims()), it.value<float>()});
    }
    return out;
}

TEST_F(SparseKeys, StoredElementsComeInTheOrderOfOpenCVsIterator) {
    // The small sample is joined by two scattered matrices: 200 writes over 1600 cells, and 7 * 90
    // / 3 = 210 over 630. More elements mean a grown table and chains with links to follow.
    for (const cv::Mat& m : {sample(), scattered(), scattered(7, 90, 3)}) {
        SCOPED_TRACE(testing::Message() << m.rows << "x" << m.cols);
        const cv::SparseMat ref(m);
        HArray s = sparseOf(m);
        const std::vector<Stored> want = iterate(ref);
        // Makes sure that the reference walk visited each stored element before its order serves
        // as the expectation. The check of the first element further down also needs a list that
        // is not empty.
        ASSERT_EQ(want.size(), ref.nzcount());
        EXPECT_EQ(walk(s), want);
        EXPECT_EQ(intResult(kNzcount, {&s}), static_cast<long long>(want.size()));
        // begin stands on the first of them.
        HArray b = one(call(kBegin, {&s}));
        HArray n = one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&b}));
        EXPECT_EQ(elementsOf("int", one(call("DM/?get/cv::SparseMat::Node/idx", {&n}))).values<int>(), want.front().idx);
        EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&b}),
                  static_cast<long long>(ref.begin().hashidx));
        release(kIt, b);
        release(kSparse, s);
    }
}

TEST_F(SparseKeys, NormsAndNormalisationMatchOpenCV) {
    REQUIRE_KEYS("F/cv::norm@[cv::SparseMat]ConstRef,[int]#[double]",
                 "F/cv::normalize@[cv::SparseMat]ConstRef,[cv::SparseMat]Ref,[double],[int]#[void]");
    cv::setNumThreads(1);
    for (const cv::Mat& m : {sample(), scattered()}) {
        SCOPED_TRACE(testing::Message() << m.rows << "x" << m.cols);
        const cv::SparseMat ref(m);
        HArray s = sparseOf(m);
        for (int type : {cv::NORM_INF, cv::NORM_L1, cv::NORM_L2}) {
            SCOPED_TRACE(type);
            HArray t = i64(type);
            // The norms are compared for exact equality, which works because both sides run the
            // same OpenCV function over equal elements in the same order.
            EXPECT_EQ(realResult("F/cv::norm@[cv::SparseMat]ConstRef,[int]#[double]", {&s, &t}), cv::norm(ref, type));
            cv::SparseMat normed;
            // OpenCV scales the elements so that the chosen norm becomes 2.5: a matrix whose
            // largest absolute value is 50 is multiplied by 0.05 under NORM_INF.
            cv::normalize(ref, normed, 2.5, type);
            cv::Mat want;
            normed.copyTo(want);
            // normalize writes into an existing matrix, so the target is a default one without a
            // header that the call fills.
            HArray target = one(call("A/cv::SparseMat", {})), alpha = f64(2.5);
            expectSilent(call("F/cv::normalize@[cv::SparseMat]ConstRef,[cv::SparseMat]Ref,[double],[int]#[void]",
                              {&s, &target, &alpha, &t}));
            EXPECT_TRUE(sameValues(denseFromSparse(target), want));
            release(kSparse, target);
        }
        release(kSparse, s);
    }
}

// Dense matrices of every host element type become sparse matrices of that
// type, with OpenCV's non-zero count, and copy back unchanged.
template <typename T>
void roundTrip(const cv::Mat& pattern) {
    SCOPED_TRACE(Elem<T>::name);
    cv::Mat m;
    // The conversion comes before the reference is built, as it can change which cells are zero:
    // for unsigned char negatives saturate to 0, and for integer types 0.3 rounds to 0. The
    // expected count thus belongs to `m` and not to `pattern`.
    pattern.convertTo(m, cv::traits::Type<T>::value);
    const cv::SparseMat ref(m);
    HArray dense = matrixOf<T>(m);
    HArray s = one(call(kFromDense, {&dense}));
    EXPECT_EQ(intResult("MF/cv::SparseMat/type#[int]", {&s}), ref.type());
    EXPECT_EQ(intResult(kNzcount, {&s}), static_cast<long long>(ref.nzcount()));
    EXPECT_EQ(intResult("MF/cv::SparseMat/elemSize#[unsigned long]", {&s}), static_cast<long long>(ref.elemSize()));
    HArray back = emptyMatrixOf<T>();
    expectSilent(call(kCopyToDense, {&s, &back}));
    EXPECT_TRUE(sameValues(valuesOf<T>(back), m));
    release("cv::Mat", back);
    // The dense source may go before the sparse matrix, which holds copies of the elements in its
    // own pool.
    release("cv::Mat", dense);
    release(kSparse, s);
}

TEST_F(SparseKeys, DenseMatricesOfEveryElementTypeRoundTrip) {
    // 33 writes over 99 cells leave both zero and non-zero cells, so the round trip also has to
    // restore the gaps.
    const cv::Mat pattern = scattered(9, 11, 3);
    roundTrip<unsigned char>(pattern);
    roundTrip<int>(pattern);
    roundTrip<float>(pattern);
    roundTrip<double>(pattern);
}

TEST_F(SparseKeys, AClonesElementsAreItsOwn) {
    const cv::Mat m = scattered();
    cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    HArray c = one(call("MF/cv::SparseMat/clone#[cv::SparseMat]", {&s}));
    // The clone is compared with OpenCV's clone and not with the source: cloning inserts the
    // elements anew, each at the head of its chain, so nodes sharing a bucket can come out in
    // another order.
    cv::SparseMat refClone = ref.clone();  // laid out as the library's clone is
    EXPECT_EQ(walk(c), iterate(refClone));
    // Unlink the first stored element of the clone, as OpenCV does on its own clone.
    std::size_t hidx = 0;
    while (refClone.hdr->hashtab[hidx] == 0) ++hidx;
    const std::size_t head = refClone.hdr->hashtab[hidx];
    // The node is the head of its bucket, hence the predecessor 0. Bucket and offset come from
    // OpenCV's clone and are valid for `c` because the two were just found to be laid out alike.
    HArray h = i64(static_cast<long long>(hidx)), n = i64(static_cast<long long>(head)), p = i64(0);
    expectSilent(call("MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]", {&c, &h, &n, &p}));
    refClone.removeNode(hidx, head, 0);
    // The source must keep its order, its count and its values; a clone that shared the pool or
    // the table would have lost an element here too.
    EXPECT_EQ(walk(s), iterate(ref));
    EXPECT_EQ(intResult(kNzcount, {&c}), static_cast<long long>(refClone.nzcount()));
    EXPECT_EQ(intResult(kNzcount, {&s}), static_cast<long long>(ref.nzcount()));
    EXPECT_TRUE(sameValues(denseFromSparse(s), m));
    release(kSparse, s);  // the clone outlives its source
    cv::Mat want;
    refClone.copyTo(want);
    EXPECT_TRUE(sameValues(denseFromSparse(c), want));
    // The walk is repeated after the source is gone, so links or values that still pointed into
    // the source's memory would show.
    EXPECT_EQ(walk(c), iterate(refClone));
    release(kSparse, c);
}

// ---- element type queries and flags -----------------------------------------------

TEST_F(SparseKeys, TypeQueriesFollowTheFlagsWord) {
    const std::vector<long long> flags = {21, 4117, 4094, -1, 0, 22, (1LL << 32) + 5, 0x40000000LL | 13};
    // A default matrix is enough, because OpenCV derives type, depth, channels and element sizes
    // from the flags word alone and needs no header for them.
    HArray s = one(call("A/cv::SparseMat", {}));
    for (long long f : flags) {
        SCOPED_TRACE(f);
        cv::SparseMat ref;
        // The casts keep the low 32 bits, as the bound setter is expected to do: (1LL << 32) + 5
        // becomes 5, and -1 stays -1.
        ref.flags = static_cast<int>(static_cast<unsigned long long>(f));
        HArray v = i64(f);
        expectSilent(call("DM/?set/cv::SparseMat/flags", {&s, &v}));
        EXPECT_EQ(intResult("DM/?get/cv::SparseMat/flags", {&s}), ref.flags);
        EXPECT_EQ(intResult("MF/cv::SparseMat/type#[int]", {&s}), ref.type());
        EXPECT_EQ(intResult("MF/cv::SparseMat/depth#[int]", {&s}), ref.depth());
        EXPECT_EQ(intResult("MF/cv::SparseMat/channels#[int]", {&s}), ref.channels());
        EXPECT_EQ(intResult("MF/cv::SparseMat/elemSize1#[unsigned long]", {&s}), static_cast<long long>(ref.elemSize1()));
        EXPECT_EQ(intResult("MF/cv::SparseMat/elemSize#[unsigned long]", {&s}), static_cast<long long>(ref.elemSize()));
    }
    release(kSparse, s);
}

TEST_F(SparseKeys, HashValuesMatchOpenCV) {
    // The hash depends on the indices alone, so matrices without a header will do, and negative or
    // extreme indices need no matching size.
    const cv::SparseMat ref;
    HArray s = one(call("A/cv::SparseMat", {}));
    const std::vector<std::vector<int>> idx = {{0}, {1}, {-1}, {INT_MAX}, {INT_MIN}, {3, 4}, {-7, 9}, {1, 2, 3},
                                               {INT_MIN, -1, INT_MAX}};
    for (const auto& i : idx) {
        std::vector<HArray> args;
        // As with the factors above, the vector is filled completely before pointers to its
        // elements are collected.
        for (int v : i) args.push_back(i64(v));
        std::vector<const HArray*> in = {&s};
        for (const HArray& a : args) in.push_back(&a);
        std::size_t want = 0;
        std::string key;
        // The number of indices selects the overload, and each overload has its own key. The
        // expected value and the key are set together so that they cannot drift apart.
        if (i.size() == 1) want = ref.hash(i[0]), key = "MF/cv::SparseMat/hash@[int]#[unsigned long]";
        if (i.size() == 2) want = ref.hash(i[0], i[1]), key = "MF/cv::SparseMat/hash@[int],[int]#[unsigned long]";
        if (i.size() == 3)
            want = ref.hash(i[0], i[1], i[2]), key = "MF/cv::SparseMat/hash@[int],[int],[int]#[unsigned long]";
        // The result arrives as a signed number while OpenCV returns an unsigned one. On a 64-bit
        // build the single index -1 hashes to 2^64 - 1, which reads as -1 until it is cast back.
        EXPECT_EQ(static_cast<unsigned long long>(intResult(key, in)), want);
    }
    release(kSparse, s);
}

// ---- a matrix without header ---------------------------------------------------------

TEST_F(SparseKeys, AMatrixWithoutHeaderReportsNothingStored) {
    HArray s = one(call("A/cv::SparseMat", {}));
    EXPECT_EQ(intResult("MF/cv::SparseMat/dims#[int]", {&s}), 0);
    EXPECT_EQ(intResult(kNzcount, {&s}), 0);
    // Without a header OpenCV returns 0 before it looks at the index, so even 100 and -3 are
    // harmless here.
    for (int i : {0, 5, 31, 100, -3}) {
        HArray idx = i64(i);
        EXPECT_EQ(intResult("MF/cv::SparseMat/size@[int]#[int]", {&s, &idx}), 0);
    }
    EXPECT_EQ(readHandle(hdrOf(s)),
              (testhost::HandleFields{0, classid::of<cv::SparseMat::Hdr>, 0, classid::of<cv::SparseMat::Hdr> + 1}));
    HArray b = one(call(kBegin, {&s})), e = one(call(kEnd, {&s}));
    // begin and end coincide at index 0 without a node. Unlike default iterators they still know
    // their matrix, so its address must come back.
    for (const HArray* it : {&b, &e}) {
        EXPECT_EQ(readHandle(*it).classID, classid::of<cv::SparseMatIterator>);
        EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {it}), 0);
        EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {it}))).address, 0u);
        EXPECT_EQ(readHandle(one(call("DM/?get/cv::SparseMatConstIterator/m", {it}))).address, readHandle(s).address);
        release(kIt, *it);
    }
    // Copies from and into it: the library's own errors where it has them.
    HArray dense = emptyMatrixOf<float>();
    // Copying to a dense matrix asserts that there is a header. The expected text is the name in
    // that assertion, which shows that the error comes from OpenCV and not from the interface's
    // own checks.
    expectError(call(kCopyToDense, {&s, &dense}), kStd, "hdr");
    release("cv::Mat", dense);
    release(kSparse, s);
}

TEST_F(SparseKeys, WrongCountsAndWrongHandlesAreHandledAsTheSkeletonSays) {
    HArray s = one(call("A/cv::SparseMat", {}));
    HArray dense = emptyMatrixOf<float>();
    // These five calls pass a number of inputs that no form of the key takes, too few or too many.
    // They are expected to yield neither a result nor an error.
    expectSilent(call("A/cv::SparseMat", {&s}));
    expectSilent(call(kFromDense, {}));
    expectSilent(call(kFromDense, {&dense, &dense}));
    expectSilent(call(kNzcount, {}));
    expectSilent(call(kNzcount, {&s, &s}));
    // A node handle where a matrix is expected, a container identifier, a null matrix.
    HArray node = one(call("A/cv::SparseMat::Node", {}));
    expectError(call(kNzcount, {&node}), kInterface, kAccessViolation);
    // The address is that of a live matrix and just the identifiers are changed, so the refusal
    // has to come from the identifiers.
    HArray asContainer = withIds(borrowed(s), classid::array<cv::SparseMat>, classid::of<cv::SparseMat::Node>);
    expectError(call(kNzcount, {&asContainer}), kInterface, kAccessViolation);
    HArray null = handle(0, classid::of<cv::SparseMat>, 0, classid::of<cv::SparseMat> + 1);
    expectRefused(call(kNzcount, {&null}), errors::kNullObject);
    // `s` has no header, so the copy itself would fail with the library's assertion. Getting the
    // null refusal shows that the inputs are checked before the copy starts.
    expectRefused(call(kCopyToDense, {&s, &null}), errors::kNullObject);
    expectRefused(call("A/cv::SparseMat@[cv::SparseMat]ConstRef", {&null}), errors::kNullObject);
    // A holder identifier the release does not accept: nothing is released.
    HArray wrongHolder = withIds(s, classid::of<cv::SparseMat>, classid::of<cv::SparseMat>);
    expectError(call("D/cv::SparseMat", {&wrongHolder}), kInterface, kAccessViolation);
    EXPECT_EQ(intResult(kNzcount, {&s}), 0);
    // A borrowed handle releases nothing.
    HArray view = borrowed(s);
    // The borrowed handle has the matrix's address but no holder, so releasing it must leave `s`
    // usable, as the next query checks.
    release(kSparse, view);
    EXPECT_EQ(intResult(kNzcount, {&s}), 0);
    expectSilent(call("D/cv::SparseMat", {}));
    release(kNode, node);
    release("cv::Mat", dense);
    // The one real release of `s`: the earlier attempts were refused or had no holder, so the
    // matrix is freed once.
    release(kSparse, s);
}

}  // namespace QX_UNIT
}  // namespace
