// The sparse matrix, its header, nodes and iterators, driven through the
// interface library and compared with what OpenCV computes on the same input.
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

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace coretest;

const std::string kSparse = "cv::SparseMat";
const std::string kHdr = "cv::SparseMat::Hdr";
const std::string kNode = "cv::SparseMat::Node";
const std::string kConstIt = "cv::SparseMatConstIterator";
const std::string kIt = "cv::SparseMatIterator";

const std::string kFromDense = "A/cv::SparseMat@[cv::Mat]ConstRef";
const std::string kCopyToDense = "MF/cv::SparseMat/copyTo@[cv::Mat]Ref#[void]";
const std::string kCopyToSparse = "MF/cv::SparseMat/copyTo@[cv::SparseMat]Ref#[void]";
const std::string kConvertDense = "MF/cv::SparseMat/convertTo@[cv::Mat]Ref,[int],[double],[double]#[void]";
const std::string kConvertSparse = "MF/cv::SparseMat/convertTo@[cv::SparseMat]Ref,[int],[double]#[void]";
const std::string kAssignTo = "MF/cv::SparseMat/assignTo@[cv::SparseMat]Ref,[int]#[void]";
const std::string kNzcount = "MF/cv::SparseMat/nzcount#[unsigned long]";
const std::string kHdrGet = "DM/?get/cv::SparseMat/hdr";
const std::string kNodeOf = "MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr";
const std::string kBegin = "MF/cv::SparseMat/begin#[cv::SparseMatIterator]";
const std::string kEnd = "MF/cv::SparseMat/end#[cv::SparseMatIterator]";

class SparseKeys : public libtest::LibraryTest {};

// A float matrix with a few non-zero elements.
cv::Mat sample(int rows = 4, int cols = 5) {
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_32F);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if ((i * 7 + j * 3) % 4 == 0) m.at<float>(i, j) = static_cast<float>(1 + i * 10 + j);
    return m;
}

// A sparse matrix handle made from a dense float matrix.
HArray sparseOf(const cv::Mat& m) {
    HArray dense = matrixOf<float>(m);
    HArray s = one(call(kFromDense, {&dense}));
    release("cv::Mat", dense);
    return s;
}

// The dense copy of a sparse matrix handle, read back as float.
cv::Mat denseFromSparse(const HArray& s) {
    HArray target = emptyMatrixOf<float>();
    expectSilent(call(kCopyToDense, {&s, &target}));
    cv::Mat out = valuesOf<float>(target);
    release("cv::Mat", target);
    return out;
}

// The header handle of a matrix.
HArray hdrOf(const HArray& s) { return one(call(kHdrGet, {&s})); }

// The header's hash table as host values.
std::vector<unsigned long long> hashtabOf(const HArray& s) {
    HArray h = hdrOf(s);
    HArray table = one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&h}));
    return elementsOf("unsigned long", table).values<unsigned long long>();
}

// A header's fields as the host writes them: bucket b's head, a word of the
// pool (a node's hash value at its offset, its link 8 bytes on) byte by byte,
// a scalar field.
void setBucket(const HArray& h, std::size_t bucket, std::size_t value) {
    HArray table = one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&h}));
    HArray b = i64(static_cast<long long>(bucket)), v = i64(static_cast<long long>(value));
    expectSilent(call("V/unsigned long/setElem", {&table, &b, &v}));
}
void setPoolWord(const HArray& h, std::size_t at, std::size_t value) {
    HArray pool = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}));
    for (std::size_t b = 0; b < sizeof value; ++b) {
        HArray i = i64(static_cast<long long>(at + b)), v = i64(static_cast<long long>((value >> (8 * b)) & 0xff));
        expectSilent(call("V/unsigned char/setElem", {&pool, &i, &v}));
    }
}
void setHeaderField(const HArray& h, const char* field, long long value) {
    HArray v = i64(value);
    expectSilent(call(std::string("DM/?set/cv::SparseMat::Hdr/") + field, {&h, &v}));
}

// A bucket whose chain holds two nodes or more, and another nonempty one.
std::pair<std::size_t, std::size_t> chainAndOther(const cv::SparseMat& ref) {
    const auto& tab = ref.hdr->hashtab;
    std::size_t chain = tab.size(), other = tab.size();
    for (std::size_t b = 0; b < tab.size(); ++b) {
        if (tab[b] == 0) continue;
        if (chain == tab.size() && ref.node(tab[b])->next != 0)
            chain = b;
        else if (other == tab.size())
            other = b;
    }
    return {chain, other};
}

const std::string kRemoveNode = "MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]";
const std::string kItNode = "MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr";
const std::string kConstItNode = "MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr";
// The refusal of a header that breaks `rule`, for the matrix named `name`.
std::string unwalkable(const std::string& name, const std::string& rule) {
    return "InvalidArgument: " + name + " has a header the library cannot walk within its storage: " + rule;
}

// ---- every key ------------------------------------------------------------------

TEST_F(SparseKeys, EveryKeyOfTheSparseClassesIsServed) {
    const std::set<std::string> classes = {kSparse, kHdr, kNode, kConstIt, kIt};
    const std::size_t served = served::expectServed(classes);
    EXPECT_EQ(served, 94u);
}

// ---- construction, queries, copies and conversions ------------------------------------

TEST_F(SparseKeys, QueriesOfMatricesMadeFromDenseOnesMatchOpenCV) {
    const std::vector<cv::Mat> inputs = {sample(), sample(1, 7), sample(6, 1), cv::Mat::zeros(3, 3, CV_32F),
                                         cv::Mat(2, 2, CV_32F, cv::Scalar(5))};
    for (const cv::Mat& m : inputs) {
        SCOPED_TRACE(testing::Message() << m.rows << "x" << m.cols);
        const cv::SparseMat ref(m);
        HArray s = sparseOf(m);
        const auto h = readHandle(s);
        EXPECT_EQ(h.classID, classid::of<cv::SparseMat>);
        EXPECT_EQ(h.sharedPtrClassID, classid::of<cv::SparseMat> + 1);
        EXPECT_NE(h.sharedPtrAddress, 0u);
        EXPECT_EQ(intResult("MF/cv::SparseMat/type#[int]", {&s}), ref.type());
        EXPECT_EQ(intResult("MF/cv::SparseMat/depth#[int]", {&s}), ref.depth());
        EXPECT_EQ(intResult("MF/cv::SparseMat/channels#[int]", {&s}), ref.channels());
        EXPECT_EQ(intResult("MF/cv::SparseMat/elemSize#[unsigned long]", {&s}), static_cast<long long>(ref.elemSize()));
        EXPECT_EQ(intResult("MF/cv::SparseMat/elemSize1#[unsigned long]", {&s}), static_cast<long long>(ref.elemSize1()));
        EXPECT_EQ(intResult("MF/cv::SparseMat/dims#[int]", {&s}), ref.dims());
        EXPECT_EQ(intResult(kNzcount, {&s}), static_cast<long long>(ref.nzcount()));
        EXPECT_EQ(intResult("DM/?get/cv::SparseMat/flags", {&s}), ref.flags);
        for (int i : {0, 1, 2, 31}) {
            HArray idx = i64(i);
            EXPECT_EQ(intResult("MF/cv::SparseMat/size@[int]#[int]", {&s, &idx}), ref.hdr->size[i]) << i;
        }
        EXPECT_EQ(hashtabOf(s), std::vector<unsigned long long>(ref.hdr->hashtab.begin(), ref.hdr->hashtab.end()));
        cv::Mat back;
        ref.copyTo(back);
        EXPECT_TRUE(sameValues(denseFromSparse(s), back));
        EXPECT_TRUE(sameValues(denseFromSparse(s), m));
        release(kSparse, s);
    }
}

TEST_F(SparseKeys, ConversionsPassTheirDeclaredDefaults) {
    const cv::Mat m = sample();
    const cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    struct Case {
        int rtype;
        std::vector<double> given;  // alpha, beta as far as given
    };
    const std::vector<Case> cases = {{CV_64F, {}}, {CV_64F, {2.5}}, {CV_64F, {2.5, -1.0}}, {CV_32F, {-3.0, 0.5}},
                                     {-1, {0.5}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rtype << " with " << k.given.size() << " factors");
        cv::Mat want;
        if (k.given.empty()) ref.convertTo(want, k.rtype);
        else if (k.given.size() == 1) ref.convertTo(want, k.rtype, k.given[0]);
        else ref.convertTo(want, k.rtype, k.given[0], k.given[1]);
        HArray target = emptyMatrixOf<float>(), rtype = i64(k.rtype);
        std::vector<HArray> factors;
        for (double f : k.given) factors.push_back(f64(f));
        std::vector<const HArray*> in = {&s, &target, &rtype};
        for (const HArray& f : factors) in.push_back(&f);
        expectSilent(call(kConvertDense, in));
        cv::Mat got = want.type() == CV_64F ? valuesOf<double>(target) : valuesOf<float>(target);
        EXPECT_TRUE(sameValues(got, want));
        release("cv::Mat", target);
    }
    // Sparse target: alpha 1 when omitted.
    for (std::size_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        cv::SparseMat wantSparse;
        if (n == 0) ref.convertTo(wantSparse, CV_64F);
        else ref.convertTo(wantSparse, CV_64F, 4.0);
        cv::Mat want;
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
    HArray converted = one(call("A/cv::SparseMat", {})), f64type = i64(CV_64F);
    expectSilent(call(kAssignTo, {&s, &converted, &f64type}));
    HArray copied = one(call("A/cv::SparseMat", {}));
    expectSilent(call(kCopyToSparse, {&s, &copied}));
    EXPECT_EQ(readHandle(hdrOf(copy)).address, readHandle(hdrOf(s)).address);
    EXPECT_EQ(readHandle(hdrOf(assigned)).address, readHandle(hdrOf(s)).address);
    EXPECT_NE(readHandle(hdrOf(clone)).address, readHandle(hdrOf(s)).address);
    EXPECT_EQ(intResult("MF/cv::SparseMat/type#[int]", {&converted}), CV_64F);
    const long long n = static_cast<long long>(cv::SparseMat(m).nzcount());
    ASSERT_GT(n, 0);
    expectSilent(call("MF/cv::SparseMat/clear#[void]", {&copy}));
    for (const HArray* h : {&s, &copy, &assigned}) EXPECT_EQ(intResult(kNzcount, {h}), 0);
    for (const HArray* h : {&clone, &converted, &copied}) EXPECT_EQ(intResult(kNzcount, {h}), n);
    EXPECT_TRUE(sameValues(denseFromSparse(clone), m));
    for (const HArray* h : {&s, &copy, &clone, &assigned, &converted, &copied}) release(kSparse, *h);
}

TEST_F(SparseKeys, ReleaseAndAddrefWorkOnTheSharedHeader) {
    HArray s = sparseOf(sample());
    HArray copy = one(call("A/cv::SparseMat@[cv::SparseMat]ConstRef", {&s}));
    HArray h = hdrOf(s);
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Hdr/refcount", {&h}), 2);
    expectSilent(call("MF/cv::SparseMat/addref#[void]", {&s}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Hdr/refcount", {&h}), 3);
    HArray two = i64(2);  // undo the extra share, so that the header is freed in the end
    expectSilent(call("DM/?set/cv::SparseMat::Hdr/refcount", {&h, &two}));
    expectSilent(call("MF/cv::SparseMat/release#[void]", {&s}));
    EXPECT_EQ(readHandle(hdrOf(s)).address, 0u);
    // The header handle was taken through `s`, which let go of the header:
    // it is refused even though the copy keeps the header alive. The copy's
    // own header handle shows the one share left.
    expectError(call("DM/?get/cv::SparseMat::Hdr/refcount", {&h}), kInterface, errors::kUnknownHandle);
    HArray kept = hdrOf(copy);
    EXPECT_EQ(readHandle(kept).address, readHandle(h).address);
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Hdr/refcount", {&kept}), 1);
    EXPECT_GT(intResult(kNzcount, {&copy}), 0);
    release(kSparse, copy);
    release(kSparse, s);
}

// A larger matrix with a fixed pattern, so that the hash table grows and its
// chains hold several nodes.
cv::Mat scattered(int rows = 40, int cols = 40, int per = 8) {
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_32F);
    cv::RNG rng(12345);
    for (int i = 0; i < rows * cols / per; ++i)
        m.at<float>(rng.uniform(0, rows), rng.uniform(0, cols)) = static_cast<float>(rng.uniform(-100.0, 100.0));
    return m;
}

struct Stored {
    std::vector<int> idx;
    float value;
    bool operator==(const Stored&) const = default;
};

// The stored elements of a matrix handle in the order of its hash table and
// links, walked through the bound header, node and field keys.
std::vector<Stored> walk(const HArray& s) {
    HArray h = hdrOf(s);
    const long long valueOffset = intResult("DM/?get/cv::SparseMat::Hdr/valueOffset", {&h});
    const std::vector<unsigned char> pool =
        elementsOf("unsigned char", one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}))).values<unsigned char>();
    std::vector<Stored> out;
    for (unsigned long long head : hashtabOf(s)) {
        for (long long nidx = static_cast<long long>(head); nidx != 0;) {
            HArray at = i64(nidx);
            HArray n = one(call(kNodeOf, {&s, &at}));
            Stored e{elementsOf("int", one(call("DM/?get/cv::SparseMat::Node/idx", {&n}))).values<int>(), 0.f};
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
        out.push_back({std::vector<int>(n->idx, n->idx + m.dims()), it.value<float>()});
    }
    return out;
}

TEST_F(SparseKeys, StoredElementsComeInTheOrderOfOpenCVsIterator) {
    for (const cv::Mat& m : {sample(), scattered(), scattered(7, 90, 3)}) {
        SCOPED_TRACE(testing::Message() << m.rows << "x" << m.cols);
        const cv::SparseMat ref(m);
        HArray s = sparseOf(m);
        const std::vector<Stored> want = iterate(ref);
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
            EXPECT_EQ(realResult("F/cv::norm@[cv::SparseMat]ConstRef,[int]#[double]", {&s, &t}), cv::norm(ref, type));
            cv::SparseMat normed;
            cv::normalize(ref, normed, 2.5, type);
            cv::Mat want;
            normed.copyTo(want);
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
    release("cv::Mat", dense);
    release(kSparse, s);
}

TEST_F(SparseKeys, DenseMatricesOfEveryElementTypeRoundTrip) {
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
    cv::SparseMat refClone = ref.clone();  // laid out as the library's clone is
    EXPECT_EQ(walk(c), iterate(refClone));
    // Unlink the first stored element of the clone, as OpenCV does on its own clone.
    std::size_t hidx = 0;
    while (refClone.hdr->hashtab[hidx] == 0) ++hidx;
    const std::size_t head = refClone.hdr->hashtab[hidx];
    HArray h = i64(static_cast<long long>(hidx)), n = i64(static_cast<long long>(head)), p = i64(0);
    expectSilent(call("MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]", {&c, &h, &n, &p}));
    refClone.removeNode(hidx, head, 0);
    EXPECT_EQ(walk(s), iterate(ref));
    EXPECT_EQ(intResult(kNzcount, {&c}), static_cast<long long>(refClone.nzcount()));
    EXPECT_EQ(intResult(kNzcount, {&s}), static_cast<long long>(ref.nzcount()));
    EXPECT_TRUE(sameValues(denseFromSparse(s), m));
    release(kSparse, s);  // the clone outlives its source
    cv::Mat want;
    refClone.copyTo(want);
    EXPECT_TRUE(sameValues(denseFromSparse(c), want));
    EXPECT_EQ(walk(c), iterate(refClone));
    release(kSparse, c);
}

// ---- element type queries and flags -----------------------------------------------

TEST_F(SparseKeys, TypeQueriesFollowTheFlagsWord) {
    const std::vector<long long> flags = {21, 4117, 4094, -1, 0, 22, (1LL << 32) + 5, 0x40000000LL | 13};
    HArray s = one(call("A/cv::SparseMat", {}));
    for (long long f : flags) {
        SCOPED_TRACE(f);
        cv::SparseMat ref;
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
    const cv::SparseMat ref;
    HArray s = one(call("A/cv::SparseMat", {}));
    const std::vector<std::vector<int>> idx = {{0}, {1}, {-1}, {INT_MAX}, {INT_MIN}, {3, 4}, {-7, 9}, {1, 2, 3},
                                               {INT_MIN, -1, INT_MAX}};
    for (const auto& i : idx) {
        std::vector<HArray> args;
        for (int v : i) args.push_back(i64(v));
        std::vector<const HArray*> in = {&s};
        for (const HArray& a : args) in.push_back(&a);
        std::size_t want = 0;
        std::string key;
        if (i.size() == 1) want = ref.hash(i[0]), key = "MF/cv::SparseMat/hash@[int]#[unsigned long]";
        if (i.size() == 2) want = ref.hash(i[0], i[1]), key = "MF/cv::SparseMat/hash@[int],[int]#[unsigned long]";
        if (i.size() == 3)
            want = ref.hash(i[0], i[1], i[2]), key = "MF/cv::SparseMat/hash@[int],[int],[int]#[unsigned long]";
        EXPECT_EQ(static_cast<unsigned long long>(intResult(key, in)), want);
    }
    release(kSparse, s);
}

// ---- a matrix without header ---------------------------------------------------------

TEST_F(SparseKeys, AMatrixWithoutHeaderReportsNothingStored) {
    HArray s = one(call("A/cv::SparseMat", {}));
    EXPECT_EQ(intResult("MF/cv::SparseMat/dims#[int]", {&s}), 0);
    EXPECT_EQ(intResult(kNzcount, {&s}), 0);
    for (int i : {0, 5, 31, 100, -3}) {
        HArray idx = i64(i);
        EXPECT_EQ(intResult("MF/cv::SparseMat/size@[int]#[int]", {&s, &idx}), 0);
    }
    EXPECT_EQ(readHandle(hdrOf(s)),
              (testhost::HandleFields{0, classid::of<cv::SparseMat::Hdr>, 0, classid::of<cv::SparseMat::Hdr> + 1}));
    HArray b = one(call(kBegin, {&s})), e = one(call(kEnd, {&s}));
    for (const HArray* it : {&b, &e}) {
        EXPECT_EQ(readHandle(*it).classID, classid::of<cv::SparseMatIterator>);
        EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {it}), 0);
        EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {it}))).address, 0u);
        EXPECT_EQ(readHandle(one(call("DM/?get/cv::SparseMatConstIterator/m", {it}))).address, readHandle(s).address);
        release(kIt, *it);
    }
    // Copies from and into it: the library's own errors where it has them.
    HArray dense = emptyMatrixOf<float>();
    expectError(call(kCopyToDense, {&s, &dense}), kStd, "hdr");
    release("cv::Mat", dense);
    release(kSparse, s);
}

TEST_F(SparseKeys, WrongCountsAndWrongHandlesAreHandledAsTheSkeletonSays) {
    HArray s = one(call("A/cv::SparseMat", {}));
    HArray dense = emptyMatrixOf<float>();
    expectSilent(call("A/cv::SparseMat", {&s}));
    expectSilent(call(kFromDense, {}));
    expectSilent(call(kFromDense, {&dense, &dense}));
    expectSilent(call(kNzcount, {}));
    expectSilent(call(kNzcount, {&s, &s}));
    // A node handle where a matrix is expected, a container identifier, a null matrix.
    HArray node = one(call("A/cv::SparseMat::Node", {}));
    expectError(call(kNzcount, {&node}), kInterface, kAccessViolation);
    HArray asContainer = withIds(borrowed(s), classid::array<cv::SparseMat>, classid::of<cv::SparseMat::Node>);
    expectError(call(kNzcount, {&asContainer}), kInterface, kAccessViolation);
    HArray null = handle(0, classid::of<cv::SparseMat>, 0, classid::of<cv::SparseMat> + 1);
    expectRefused(call(kNzcount, {&null}), errors::kNullObject);
    expectRefused(call(kCopyToDense, {&s, &null}), errors::kNullObject);
    expectRefused(call("A/cv::SparseMat@[cv::SparseMat]ConstRef", {&null}), errors::kNullObject);
    // A holder identifier the release does not accept: nothing is released.
    HArray wrongHolder = withIds(s, classid::of<cv::SparseMat>, classid::of<cv::SparseMat>);
    expectError(call("D/cv::SparseMat", {&wrongHolder}), kInterface, kAccessViolation);
    EXPECT_EQ(intResult(kNzcount, {&s}), 0);
    // A borrowed handle releases nothing.
    HArray view = borrowed(s);
    release(kSparse, view);
    EXPECT_EQ(intResult(kNzcount, {&s}), 0);
    expectSilent(call("D/cv::SparseMat", {}));
    release(kNode, node);
    release("cv::Mat", dense);
    release(kSparse, s);
}

// ---- guards ----------------------------------------------------------------------------

TEST_F(SparseKeys, SizeIndexOutsideTheHeadersExtentsIsRefused) {
    HArray s = sparseOf(sample());
    for (int i : {-1, 32, INT_MIN, INT_MAX, -100000000}) {
        HArray idx = i64(i);
        EXPECT_IN_CHILD(refusedWith(call("MF/cv::SparseMat/size@[int]#[int]", {&s, &idx}), kIndexOutOfRange));
        expectRefused(call("MF/cv::SparseMat/size@[int]#[int]", {&s, &idx}), kIndexOutOfRange);
    }
    HArray past = i64(32);
    reasontable::expectExactly(
        {{"MF/cv::SparseMat/size@[int]#[int]",
          {&s, &past},
          "IndexOutOfRange: i 32 is outside the 32 extents (0 to 31) of the sparse matrix's header"}});
    HArray idx = i64(5);  // past the dimension count, inside the array: the entry
    EXPECT_EQ(intResult("MF/cv::SparseMat/size@[int]#[int]", {&s, &idx}), 0);
    release(kSparse, s);
}

TEST_F(SparseKeys, NodeAccessOutsideThePoolIsRefused) {
    const cv::Mat m = sample();
    const cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    HArray none = one(call("A/cv::SparseMat", {}));
    HArray zero = i64(0);
    EXPECT_IN_CHILD(refusedWith(call(kNodeOf, {&none, &zero}), kEmptyArray));
    expectRefused(call(kNodeOf, {&none, &zero}), kEmptyArray);
    const long long pool = static_cast<long long>(ref.hdr->pool.size());
    for (long long nidx : {pool, pool - 1, pool - 8, -1LL, 1LL << 40}) {
        HArray at = i64(nidx);
        EXPECT_IN_CHILD(refusedWith(call(kNodeOf, {&s, &at}), kIndexOutOfRange));
        expectRefused(call(kNodeOf, {&s, &at}), kIndexOutOfRange);
    }
    // Between two record starts there is no node.
    for (long long nidx : {1LL, 20LL, pool - 20}) {
        HArray at = i64(nidx);
        EXPECT_IN_CHILD(refusedWith(call(kNodeOf, {&s, &at}), kInvalidArgument));
    }
    HArray end = i64(pool - 8), between = i64(20);
    reasontable::expectExactly({
        {kNodeOf,
         {&none, &zero},
         "EmptyArray: the sparse matrix (input 0) has no header, and so no node pool for nidx 0"},
        {kNodeOf,
         {&s, &end},
         "IndexOutOfRange: nidx 248 leaves no room for a node's hash value and link (16 bytes) in the pool of 256 "
         "bytes"},
        {kNodeOf, {&s, &between}, "InvalidArgument: nidx 20 is no multiple of 8, where a node record could start"},
    });
    // Every node the hash table names reads as OpenCV's node at that offset.
    for (std::size_t head : ref.hdr->hashtab) {
        if (head == 0) continue;
        HArray at = i64(static_cast<long long>(head));
        HArray n = one(call(kNodeOf, {&s, &at}));
        EXPECT_EQ(readHandle(n).classID, classid::of<cv::SparseMat::Node>);
        EXPECT_EQ(readHandle(n).sharedPtrAddress, 0u);
        EXPECT_EQ(readHandle(n).sharedPtrClassID, classid::of<cv::SparseMat::Node> + 1);
        const cv::SparseMat::Node* want = ref.node(head);
        EXPECT_EQ(static_cast<std::size_t>(intResult("DM/?get/cv::SparseMat::Node/hashval", {&n})), want->hashval);
        EXPECT_EQ(static_cast<std::size_t>(intResult("DM/?get/cv::SparseMat::Node/next", {&n})), want->next);
        HArray idx = one(call("DM/?get/cv::SparseMat::Node/idx", {&n}));
        const std::vector<int> got = elementsOf("int", idx).values<int>();
        ASSERT_EQ(got.size(), static_cast<std::size_t>(ref.dims()));  // the entries a pooled node holds
        EXPECT_EQ(got[0], want->idx[0]);
        EXPECT_EQ(got[1], want->idx[1]);
        release(kNode, n);  // borrowed: nothing is freed
    }
    release(kSparse, none);
    release(kSparse, s);
}

TEST_F(SparseKeys, RemoveNodeUnlinksOnlyLinksThatExist) {
    const cv::Mat m = sample();
    cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    // The first bucket whose chain is not empty, with its head.
    std::size_t hidx = 0;
    while (ref.hdr->hashtab[hidx] == 0) ++hidx;
    const std::size_t head = ref.hdr->hashtab[hidx];
    struct Bad {
        long long h, n, p;
        const char* message;
    };
    const std::vector<Bad> bad = {
        {static_cast<long long>(ref.hdr->hashtab.size()), static_cast<long long>(head), 0, kIndexOutOfRange},
        {-1, static_cast<long long>(head), 0, kIndexOutOfRange},
        {static_cast<long long>(hidx), static_cast<long long>(head) + 1, 0, kInvalidArgument},
        {static_cast<long long>(hidx), 1LL << 40, 0, kInvalidArgument},
        {static_cast<long long>(hidx), static_cast<long long>(head), static_cast<long long>(head), kInvalidArgument},
        {static_cast<long long>(hidx), 0, 0, kInvalidArgument},
    };
    for (const Bad& b : bad) {
        HArray h = i64(b.h), n = i64(b.n), p = i64(b.p);
        EXPECT_IN_CHILD(refusedWith(call("MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]",
                                         {&s, &h, &n, &p}),
                                    b.message));
    }
    {
        HArray h = i64(static_cast<long long>(ref.hdr->hashtab.size())), n = i64(static_cast<long long>(head)),
               wrong = i64(static_cast<long long>(head)), none = i64(0), inside = i64(static_cast<long long>(head) + 1),
               at = i64(static_cast<long long>(hidx));
        const std::string key = "MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]";
        reasontable::expectExactly({
            {key, {&s, &h, &n, &none}, "IndexOutOfRange: hidx 8 is outside the hash table's 8 buckets"},
            {key,
             {&s, &at, &inside, &none},
             "InvalidArgument: nidx 161 is no node of the chain of bucket hidx 0, which removeNode unlinks"},
            {key,
             {&s, &at, &n, &wrong},
             "InvalidArgument: previdx 160 is not the node before nidx 160 in the chain of bucket 0, which is 0 (0: "
             "none)"},
        });
    }
    HArray h = i64(static_cast<long long>(hidx)), n = i64(static_cast<long long>(head)), p = i64(0);
    expectSilent(call("MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]", {&s, &h, &n, &p}));
    ref.removeNode(hidx, head, 0);
    EXPECT_EQ(intResult(kNzcount, {&s}), static_cast<long long>(ref.nzcount()));
    cv::Mat want;
    ref.copyTo(want);
    EXPECT_TRUE(sameValues(denseFromSparse(s), want));
    HArray none = one(call("A/cv::SparseMat", {}));
    EXPECT_IN_CHILD(refusedWith(
        call("MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]", {&none, &p, &p, &p}),
        kEmptyArray));
    release(kSparse, none);
    release(kSparse, s);
}

// removeNode checks the header's layout and the one chain it unlinks from:
// faults elsewhere in the matrix are not its concern (it unlinks as OpenCV
// does on the same header), and a fault of that chain on the way to nidx is
// refused as the whole walk names it, a chain that returns to itself too.
TEST_F(SparseKeys, RemoveNodeChecksOnlyTheChainItUnlinks) {
    const cv::Mat m = sample(8, 8);
    cv::SparseMat ref(m);
    const auto [chain, other] = chainAndOther(ref);
    ASSERT_LT(chain, ref.hdr->hashtab.size());
    ASSERT_LT(other, ref.hdr->hashtab.size());
    const std::size_t head = ref.hdr->hashtab[chain], second = ref.node(head)->next;
    {
        // Another chain leaves the pool and the node count is off: the whole
        // walk refuses the matrix, removeNode unlinks.
        HArray s = sparseOf(m);
        HArray h = hdrOf(s);
        setBucket(h, other, std::size_t{1} << 40);
        setHeaderField(h, "nodeCount", static_cast<long long>(ref.nzcount()) + 5);
        expectRefused(call("MF/cv::SparseMat/clone#[cv::SparseMat]", {&s}), kInvalidArgument);
        HArray hi = i64(static_cast<long long>(chain)), ni = i64(static_cast<long long>(second)),
               pi = i64(static_cast<long long>(head));
        expectSilent(call(kRemoveNode, {&s, &hi, &ni, &pi}));
        ref.hdr->hashtab[other] = std::size_t{1} << 40;
        ref.hdr->nodeCount += 5;
        ref.removeNode(chain, second, head);
        EXPECT_EQ(hashtabOf(s), std::vector<unsigned long long>(ref.hdr->hashtab.begin(), ref.hdr->hashtab.end()));
        HArray pool = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}));
        EXPECT_EQ(elementsOf("unsigned char", pool).values<unsigned char>(),
                  std::vector<unsigned char>(ref.hdr->pool.begin(), ref.hdr->pool.end()));
        EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Hdr/nodeCount", {&h}), static_cast<long long>(ref.hdr->nodeCount));
        EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Hdr/freeList", {&h}), static_cast<long long>(ref.hdr->freeList));
        release(kSparse, s);
    }
    // Faults of the chain on the way to nidx, and of the layout.
    struct Fault {
        const char* what;
        std::function<void(const HArray& h)> apply;
        std::size_t nidx;
        std::string rule;
    };
    char past[96], loop[96];
    std::snprintf(past, sizeof past, "the chain of bucket %zu links to pool offset %zu, where no node of the pool starts",
                  chain, head + 1);
    std::snprintf(loop, sizeof loop, "the chain of bucket %zu links to pool offset %zu, a node met before", chain, head);
    const std::vector<Fault> faults = {
        {"a link between node starts", [&](const HArray& h) { setPoolWord(h, head + 8, head + 1); }, second, past},
        {"a chain that returns to its head", [&](const HArray& h) { setPoolWord(h, second + 8, head); },
         ref.hdr->hashtab[other], loop},
        {"dims past 32", [](const HArray& h) { setHeaderField(h, "dims", 40); }, second, "dims 40 is outside 1 to 32"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        HArray s = sparseOf(m);
        HArray h = hdrOf(s);
        f.apply(h);
        HArray hi = i64(static_cast<long long>(chain)), ni = i64(static_cast<long long>(f.nidx)), pi = i64(0);
        reasontable::expectExactly({{kRemoveNode, {&s, &hi, &ni, &pi},
                                     unwalkable("the sparse matrix (input 0)", f.rule)}});
        release(kSparse, s);
    }
}

TEST_F(SparseKeys, ResizeHashTabRehashesAsOpenCVDoes) {
    const cv::Mat m = sample(6, 6);
    for (long long size : {0LL, 5LL, 8LL, 33LL, 1000LL}) {
        SCOPED_TRACE(size);
        cv::SparseMat ref(m);
        ref.resizeHashTab(static_cast<std::size_t>(size));
        HArray s = sparseOf(m), v = i64(size);
        expectSilent(call("MF/cv::SparseMat/resizeHashTab@[unsigned long]#[void]", {&s, &v}));
        EXPECT_EQ(hashtabOf(s), std::vector<unsigned long long>(ref.hdr->hashtab.begin(), ref.hdr->hashtab.end()));
        EXPECT_TRUE(sameValues(denseFromSparse(s), m));
        release(kSparse, s);
    }
    HArray none = one(call("A/cv::SparseMat", {})), v = i64(16);
    EXPECT_IN_CHILD(
        refusedWith(call("MF/cv::SparseMat/resizeHashTab@[unsigned long]#[void]", {&none, &v}), kEmptyArray));
    release(kSparse, none);
}

TEST_F(SparseKeys, ConversionBetweenTwoMatricesWithoutHeaderIsRefused) {
    HArray a = one(call("A/cv::SparseMat", {})), b = one(call("A/cv::SparseMat", {}));
    HArray f32 = i64(CV_32F), zero = i64(0);
    EXPECT_IN_CHILD(refusedWith(call(kConvertSparse, {&a, &b, &f32}), kEmptyArray));
    EXPECT_IN_CHILD(refusedWith(call(kConvertSparse, {&a, &a, &f32}), kEmptyArray));
    EXPECT_IN_CHILD(refusedWith(call(kAssignTo, {&a, &b, &zero}), kEmptyArray));
    reasontable::expectExactly({{kConvertSparse,
                                 {&a, &b, &f32},
                                 "EmptyArray: the sparse matrix (input 0) and m both have no header, and the "
                                 "conversion between them recurses without end; one of them needs a header"}});
    // Type -1 shares, which needs no header.
    expectSilent(call(kAssignTo, {&a, &b}));
    HArray minus = i64(-5);
    expectSilent(call(kAssignTo, {&a, &b, &minus}));
    // Into a target with header, the library reports its own error.
    HArray s = sparseOf(sample());
    expectError(call(kConvertSparse, {&a, &s, &f32}), kStd, "hdr");
    for (const HArray* h : {&a, &b, &s}) release(kSparse, *h);
}

// A header changed by the host so that the library could not walk it is
// refused by every call that walks it; the unchanged matrix still works.
TEST_F(SparseKeys, HeadersTheLibraryCouldNotWalkAreRefused) {
    struct Corruption {
        const char* what;
        std::function<void(const HArray& hdr)> apply;
        const char* message = nullptr;  // the refusal's whole text, where a case holds it to it
    };
    auto setField = [](const char* field, long long value) {
        return [=](const HArray& h) {
            HArray v = i64(value);
            expectSilent(call(std::string("DM/?set/cv::SparseMat::Hdr/") + field, {&h, &v}));
        };
    };
    const cv::SparseMat ref(sample());
    const std::vector<Corruption> cases = {
        {"node count one too high", setField("nodeCount", static_cast<long long>(ref.nzcount()) + 1),
         "InvalidArgument: the sparse matrix (input 0) has a header the library cannot walk within its storage: its "
         "hash chains hold 5 nodes and nodeCount says 6"},
        {"node count too low", setField("nodeCount", 0)},
        {"dims past 32", setField("dims", 40),
         "InvalidArgument: the sparse matrix (input 0) has a header the library cannot walk within its storage: dims "
         "40 is outside 1 to 32"},
        {"dims 0", setField("dims", 0)},
        {"node size too small", setField("nodeSize", 8),
         "InvalidArgument: the sparse matrix (input 0) has a header the library cannot walk within its storage: a node "
         "of nodeSize 8 ends before its element of 4 bytes at valueOffset 24"},
        {"value offset negative", setField("valueOffset", -16),
         "InvalidArgument: the sparse matrix (input 0) has a header the library cannot walk within its storage: "
         "valueOffset -16 leaves no room for a node's link and 2 indices (24 bytes)"},
        {"free list outside the pool", setField("freeList", 1LL << 40),
         "InvalidArgument: the sparse matrix (input 0) has a header the library cannot walk within its storage: the "
         "free list links to pool offset 1099511627776, where no node of the pool starts"},
        {"pool cut short",
         [](const HArray& h) {
             HArray pool = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}));
             for (int i = 0; i < 64; ++i) {
                 auto r = call("V/unsigned char/removeLast", {&pool});
                 ASSERT_EQ(r.errorCalls, 0) << r.errorId << ": " << r.errorMessage;
             }
         },
         "InvalidArgument: the sparse matrix (input 0) has a header the library cannot walk within its storage: the "
         "free list links to pool offset 192, where no node of the pool starts"},
        {"empty hash table",
         [](const HArray& h) {
             HArray sizes = i64row({});
             HArray empty = one(call("V/unsigned long/createBySize", {&sizes}));
             expectSilent(call("DM/?set/cv::SparseMat::Hdr/hashtab", {&h, &empty}));
             expectSilent(call("V/unsigned long/delete", {&empty}));
         },
         "InvalidArgument: the sparse matrix (input 0) has a header the library cannot walk within its storage: its "
         "hash table of 0 buckets is no power of two"},
        {"hash chain outside the pool",
         [](const HArray& h) {
             HArray table = one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&h}));
             HArray zero = i64(0), far = i64(1LL << 40);
             expectSilent(call("V/unsigned long/setElem", {&table, &zero, &far}));
         }},
        {"element index outside the extents",
         [](const HArray& h) {
             HArray table = one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&h}));
             const auto heads = elementsOf("unsigned long", table).values<unsigned long long>();
             std::size_t head = 0;
             for (auto x : heads)
                 if (x) head = x;
             HArray pool = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}));
             // idx[0] of that node, byte by byte (a little-endian int at offset 16)
             for (int b = 0; b < 4; ++b) {
                 HArray at = i64(static_cast<long long>(head) + 16 + b), v = i64(b == 0 ? 100 : 0);
                 expectSilent(call("V/unsigned char/setElem", {&pool, &at, &v}));
             }
         },
         "InvalidArgument: the sparse matrix (input 0) has a header the library cannot walk within its storage: the "
         "node at pool offset 128 has index 100 in dimension 0, outside its size 4"},
    };
    const std::vector<std::pair<std::string, int>> walkers = {
        {"MF/cv::SparseMat/clone#[cv::SparseMat]", 1}, {kCopyToDense, 2}, {kCopyToSparse, 2},
        {kConvertDense, 3},  {kConvertSparse, 3},   {kBegin, 1}, {kEnd, 1},
        {"A/cv::SparseMatConstIterator@[cv::SparseMat]ConstPtr", 0}, {"A/cv::SparseMatIterator@[cv::SparseMat]Ptr", 0},
        {"MF/cv::SparseMat/resizeHashTab@[unsigned long]#[void]", 4}};
    for (const Corruption& k : cases) {
        SCOPED_TRACE(k.what);
        HArray s = sparseOf(sample());
        HArray h = hdrOf(s);
        k.apply(h);
        if (k.message != nullptr)
            reasontable::expectExactly({{"MF/cv::SparseMat/clone#[cv::SparseMat]", {&s}, k.message}});
        for (const auto& [key, shape] : walkers) {
            SCOPED_TRACE(key);
            HArray dense = emptyMatrixOf<float>(), sparse = one(call("A/cv::SparseMat", {})), rtype = i64(CV_32F),
                   size = i64(64);
            std::vector<const HArray*> in;
            if (shape == 0) in = {&s};
            if (shape == 1) in = {&s};
            if (shape == 2) in = {&s, key == kCopyToDense ? &dense : &sparse};
            if (shape == 3) in = {&s, key == kConvertDense ? &dense : &sparse, &rtype};
            if (shape == 4) in = {&s, &size};
            EXPECT_IN_CHILD(refusedWith(call(key, in), kInvalidArgument));
            release("cv::Mat", dense);
            release(kSparse, sparse);
        }
        // Release the header's own storage: clear() rebuilds it consistently.
        expectSilent(call("MF/cv::SparseMat::Hdr/clear#[void]", {&h}));
        HArray nc = i64(0);
        expectSilent(call("DM/?set/cv::SparseMat::Hdr/nodeCount", {&h, &nc}));
        release(kSparse, s);
    }
}

// ---- iterators ----------------------------------------------------------------------------

TEST_F(SparseKeys, IteratorsStandWhereOpenCVsIteratorsStand) {
    const cv::Mat m = sample();
    cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    HArray b = one(call(kBegin, {&s}));
    HArray e = one(call(kEnd, {&s}));
    EXPECT_EQ(readHandle(b).sharedPtrClassID, classid::of<cv::SparseMatIterator> + 1);
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&b}),
              static_cast<long long>(ref.begin().hashidx));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&e}),
              static_cast<long long>(ref.hdr->hashtab.size()));
    // The node of begin: OpenCV's first node, at the same pool offset.
    HArray node = one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&b}));
    HArray cnode = one(call("MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr", {&b}));
    EXPECT_EQ(readHandle(node).address, readHandle(cnode).address);
    EXPECT_EQ(readHandle(node).sharedPtrClassID, classid::of<cv::SparseMat::Node> + 1);
    EXPECT_EQ(readHandle(cnode).sharedPtrClassID, classid::of<cv::SparseMat::Node> + 2);
    const long long offset = reinterpret_cast<const uchar*>(ref.begin().node()) - ref.hdr->pool.data();
    HArray at = i64(offset);
    EXPECT_EQ(readHandle(one(call(kNodeOf, {&s, &at}))).address, readHandle(node).address);
    const std::vector<int> idx = elementsOf("int", one(call("DM/?get/cv::SparseMat::Node/idx", {&node}))).values<int>();
    EXPECT_EQ(idx[0], ref.begin().node()->idx[0]);
    EXPECT_EQ(idx[1], ref.begin().node()->idx[1]);
    EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&e}))).address, 0u);
    // hashidx is written alone: the node stays the same.
    HArray v = i64(12345);
    expectSilent(call("DM/?set/cv::SparseMatConstIterator/hashidx", {&b, &v}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&b}), 12345);
    EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&b}))).address,
              readHandle(node).address);
    // seekEnd on a copy of begin: past the end.
    HArray c = one(call("A/cv::SparseMatConstIterator@[cv::SparseMatConstIterator]ConstRef", {&b}));
    EXPECT_EQ(readHandle(c).classID, classid::of<cv::SparseMatConstIterator>);
    EXPECT_EQ(readHandle(c).sharedPtrClassID, classid::of<cv::SparseMatConstIterator> + 1);
    expectSilent(call("MF/cv::SparseMatConstIterator/seekEnd#[void]", {&c}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&c}),
              static_cast<long long>(ref.hdr->hashtab.size()));
    EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr", {&c}))).address, 0u);
    // The matrix of an iterator: the matrix handle's address, borrowed and const.
    HArray mm = one(call("DM/?get/cv::SparseMatConstIterator/m", {&b}));
    EXPECT_EQ(readHandle(mm), (testhost::HandleFields{readHandle(s).address, classid::of<cv::SparseMat>, 0,
                                                      classid::of<cv::SparseMat> + 2}));
    release(kSparse, mm);  // no holder: nothing happens
    // Iterators made from the matrix directly stand on the same element.
    HArray fromMat = one(call("A/cv::SparseMatConstIterator@[cv::SparseMat]ConstPtr", {&s}));
    HArray fromMatRw = one(call("A/cv::SparseMatIterator@[cv::SparseMat]Ptr", {&s}));
    for (const HArray* it : {&fromMat, &fromMatRw})
        EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr", {it}))).address,
                  readHandle(node).address);
    release(kConstIt, fromMat);
    release(kIt, fromMatRw);
    release(kConstIt, c);
    release(kIt, e);
    release(kIt, b);
    release(kSparse, s);
}

TEST_F(SparseKeys, DefaultIteratorsHaveNoMatrixAndTheTwoClassesAreKeptApart) {
    HArray c = one(call("A/cv::SparseMatConstIterator", {}));
    HArray w = one(call("A/cv::SparseMatIterator", {}));
    EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr", {&c}))),
              (testhost::HandleFields{0, classid::of<cv::SparseMat::Node>, 0, classid::of<cv::SparseMat::Node> + 2}));
    EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&w}))),
              (testhost::HandleFields{0, classid::of<cv::SparseMat::Node>, 0, classid::of<cv::SparseMat::Node> + 1}));
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::SparseMatConstIterator/m", {&c}))),
              (testhost::HandleFields{0, classid::of<cv::SparseMat>, 0, classid::of<cv::SparseMat> + 2}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&w}), 0);
    expectSilent(call("MF/cv::SparseMatConstIterator/seekEnd#[void]", {&c}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&c}), 0);
    // A read-write iterator serves where a read-only one is expected; not the reverse.
    HArray copy = one(call("A/cv::SparseMatConstIterator@[cv::SparseMatConstIterator]ConstRef", {&w}));
    EXPECT_EQ(readHandle(copy).classID, classid::of<cv::SparseMatConstIterator>);
    expectError(call("A/cv::SparseMatIterator@[cv::SparseMatIterator]ConstRef", {&c}), kInterface, kAccessViolation);
    expectError(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&c}), kInterface, kAccessViolation);
    expectError(call("D/cv::SparseMatConstIterator", {&w}), kInterface, kAccessViolation);
    HArray null = handle(0, classid::of<cv::SparseMatConstIterator>);
    expectRefused(call("MF/cv::SparseMatConstIterator/seekEnd#[void]", {&null}), errors::kNullObject);
    expectRefused(call("DM/?get/cv::SparseMatConstIterator/hashidx", {&null}), errors::kNullObject);
    // A null matrix gives an iterator without matrix.
    HArray nullMat = handle(0, classid::of<cv::SparseMat>);
    HArray none = one(call("A/cv::SparseMatConstIterator@[cv::SparseMat]ConstPtr", {&nullMat}));
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::SparseMatConstIterator/m", {&none}))).address, 0u);
    expectSilent(call("A/cv::SparseMatConstIterator", {&c}));
    expectSilent(call("DM/?set/cv::SparseMatConstIterator/hashidx", {&c}));
    for (const HArray* h : {&copy, &none, &c}) release(kConstIt, *h);
    release(kIt, w);
}

TEST_F(SparseKeys, AnIteratorsNodeMustStillBeANodeOfThePool) {
    HArray s = sparseOf(sample());
    HArray b = one(call(kBegin, {&s}));
    // The matrix is emptied behind the iterator's back: the element the
    // iterator points at is no longer inside the pool.
    HArray h = hdrOf(s);
    expectSilent(call("MF/cv::SparseMat::Hdr/clear#[void]", {&h}));
    EXPECT_IN_CHILD(
        refusedWith(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&b}), kIndexOutOfRange));
    EXPECT_IN_CHILD(
        refusedWith(call("MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr", {&b}), kIndexOutOfRange));
    reasontable::expectExactly({{"MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr",
                                 {&b},
                                 "IndexOutOfRange: the iterator's element (input 0) is no longer the value of a node "
                                 "in its matrix's pool (the header changed since the iterator was made)"}});
    release(kIt, b);
    release(kSparse, s);
}

// An iterator's node is checked in the chain of the iterator's own bucket
// and in the chain its hash value names alone: faults elsewhere, and a
// bucket index or a hash value the host rewrote, leave it served as OpenCV
// computes it; a node neither chain holds (removed to the free list), or a
// fault of the chain on the way to it, is refused.
TEST_F(SparseKeys, AnIteratorsNodeIsCheckedInItsChainAlone) {
    const cv::Mat m = sample(8, 8);
    const cv::SparseMat ref(m);
    const std::size_t bucket = ref.begin().hashidx, nidx = ref.hdr->hashtab[bucket];
    std::size_t other = bucket + 1;
    while (other < ref.hdr->hashtab.size() && ref.hdr->hashtab[other] == 0) ++other;
    ASSERT_LT(other, ref.hdr->hashtab.size());
    struct Case {
        const char* what;
        std::function<void(const HArray& s, const HArray& h, const HArray& it)> apply;
        std::string message;  // empty: served
    };
    const std::size_t next = (bucket + 1) % ref.hdr->hashtab.size(), third = (bucket + 2) % ref.hdr->hashtab.size();
    auto setHash = [&](const HArray& s, std::size_t hashval) {
        HArray at = i64(static_cast<long long>(nidx)), v = i64(static_cast<long long>(hashval));
        HArray n = one(call(kNodeOf, {&s, &at}));
        expectSilent(call("DM/?set/cv::SparseMat::Node/hashval", {&n, &v}));
    };
    auto setBucketIndex = [&](const HArray& it, std::size_t hashidx) {
        HArray v = i64(static_cast<long long>(hashidx));
        expectSilent(call("DM/?set/cv::SparseMatConstIterator/hashidx", {&it, &v}));
    };
    char gone[320], past[200], neither[400];
    std::snprintf(gone, sizeof gone,
                  "IndexOutOfRange: the iterator's element (input 0) is the value of the node at pool offset %zu, which "
                  "the chain of bucket %zu that its hash value names does not hold: no element of its matrix (the "
                  "header changed since the iterator was made)",
                  nidx, bucket);
    std::snprintf(neither, sizeof neither,
                  "IndexOutOfRange: the iterator's element (input 0) is the value of the node at pool offset %zu, which "
                  "neither the chain of bucket %zu that the iterator stands in nor the chain of bucket %zu that its "
                  "hash value names holds: no element of its matrix (the header changed since the iterator was made)",
                  nidx, third, next);
    std::snprintf(past, sizeof past, "the chain of bucket %zu links to pool offset %zu, where no node of the pool starts",
                  bucket, nidx + 1);
    const std::vector<Case> cases = {
        {"another chain leaves the pool and the node count is off",
         [&](const HArray&, const HArray& h, const HArray&) {
             setBucket(h, other, std::size_t{1} << 40);
             setHeaderField(h, "nodeCount", 1000);
         },
         ""},
        {"its node removed to the free list",
         [&](const HArray& s, const HArray&, const HArray&) {
             HArray hi = i64(static_cast<long long>(bucket)), ni = i64(static_cast<long long>(nidx)), pi = i64(0);
             expectSilent(call(kRemoveNode, {&s, &hi, &ni, &pi}));
         },
         gone},
        {"its chain leaves the pool before it",
         [&](const HArray&, const HArray& h, const HArray&) { setBucket(h, bucket, nidx + 1); },
         unwalkable("the iterator's matrix", past)},
        {"its hash value set to the next bucket", [&](const HArray& s, const HArray&, const HArray&) { setHash(s, next); }, ""},
        {"the iterator's bucket index set to another bucket",
         [&](const HArray&, const HArray&, const HArray& it) { setBucketIndex(it, other); }, ""},
        {"the iterator's bucket index set past the table",
         [&](const HArray&, const HArray&, const HArray& it) { setBucketIndex(it, std::size_t{1} << 40); }, ""},
        {"its hash value and the iterator's bucket index both set to other buckets",
         [&](const HArray& s, const HArray&, const HArray& it) {
             setHash(s, next);
             setBucketIndex(it, third);
         },
         neither},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        HArray s = sparseOf(m);
        HArray b = one(call(kBegin, {&s}));
        HArray h = hdrOf(s);
        k.apply(s, h, b);
        if (k.message.empty()) {
            HArray at = i64(static_cast<long long>(nidx));
            const std::uint64_t want = readHandle(one(call(kNodeOf, {&s, &at}))).address;
            EXPECT_EQ(readHandle(one(call(kItNode, {&b}))).address, want);
            EXPECT_EQ(readHandle(one(call(kConstItNode, {&b}))).address, want);
        } else {
            reasontable::expectExactly({{kItNode, {&b}, k.message}});
            expectRefused(call(kConstItNode, {&b}), k.message.substr(0, k.message.find(':')).c_str());
        }
        release(kIt, b);
        release(kSparse, s);
    }
}

}  // namespace QX_UNIT
}  // namespace
