// The sparse matrix's iterators, driven through the interface library: where
// they stand beside OpenCV's, default iterators, and a node an iterator
// stands on held to the pool and its chain.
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

// ---- iterators ----------------------------------------------------------------------------

TEST_F(SparseKeys, IteratorsStandWhereOpenCVsIteratorsStand) {
    // The dense source feeds both OpenCV's reference and the handle under test. The checks rely on
    // both matrices being laid out alike, so bucket indices and pool offsets can be compared
    // between them. Addresses can only be compared within `s`, because each matrix has its own
    // pool.
    const cv::Mat m = sample();
    cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    HArray b = one(call(kBegin, {&s}));
    HArray e = one(call(kEnd, {&s}));
    // The holder id is one above the class id for a read-write object and two above for a const
    // one, as the Ptr and ConstPtr results below show.
    EXPECT_EQ(readHandle(b).sharedPtrClassID, classid::of<cv::SparseMatIterator> + 1);
    // The field belongs to the base class cv::SparseMatConstIterator, so its key also takes the
    // read-write iterator that begin returns.
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&b}),
              static_cast<long long>(ref.begin().hashidx));
    // The end position is one past the last bucket: a table of 8 buckets gives 8, while valid
    // indices run from 0 to 7.
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&e}),
              static_cast<long long>(ref.hdr->hashtab.size()));
    // The node of begin: OpenCV's first node, at the same pool offset.
    HArray node = one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&b}));
    HArray cnode = one(call("MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr", {&b}));
    EXPECT_EQ(readHandle(node).address, readHandle(cnode).address);
    EXPECT_EQ(readHandle(node).sharedPtrClassID, classid::of<cv::SparseMat::Node> + 1);
    EXPECT_EQ(readHandle(cnode).sharedPtrClassID, classid::of<cv::SparseMat::Node> + 2);
    // A node has no index of its own in OpenCV; its byte distance from the start of the pool
    // identifies it. Looking up that offset in `s` must give the very node its iterator returned.
    const long long offset = reinterpret_cast<const uchar*>(ref.begin().node()) - ref.hdr->pool.data();
    HArray at = i64(offset);
    EXPECT_EQ(readHandle(one(call(kNodeOf, {&s, &at}))).address, readHandle(node).address);
    const std::vector<int> idx = elementsOf("int", one(call("DM/?get/cv::SparseMat::Node/idx", {&node}))).values<int>();
    EXPECT_EQ(idx[0], ref.begin().node()->idx[0]);
    EXPECT_EQ(idx[1], ref.begin().node()->idx[1]);
    // An end iterator holds no element pointer, so the node comes back as a null address and not
    // as an error.
    EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&e}))).address, 0u);
    // hashidx is written alone: the node stays the same.
    HArray v = i64(12345);
    // OpenCV's node() subtracts the header's value offset from the element pointer and does not
    // read hashidx. An index such as 12345 therefore must not change which node is returned.
    expectSilent(call("DM/?set/cv::SparseMatConstIterator/hashidx", {&b, &v}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&b}), 12345);
    EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&b}))).address,
              readHandle(node).address);
    // seekEnd on a copy of begin: past the end.
    HArray c = one(call("A/cv::SparseMatConstIterator@[cv::SparseMatConstIterator]ConstRef", {&b}));
    EXPECT_EQ(readHandle(c).classID, classid::of<cv::SparseMatConstIterator>);
    EXPECT_EQ(readHandle(c).sharedPtrClassID, classid::of<cv::SparseMatConstIterator> + 1);
    // The copy took over the rewritten index 12345, so finding the table size afterwards proves
    // that seekEnd set it. It also clears the element pointer, hence the null node below.
    expectSilent(call("MF/cv::SparseMatConstIterator/seekEnd#[void]", {&c}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&c}),
              static_cast<long long>(ref.hdr->hashtab.size()));
    EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr", {&c}))).address, 0u);
    // The matrix of an iterator: the matrix handle's address, borrowed and const.
    HArray mm = one(call("DM/?get/cv::SparseMatConstIterator/m", {&b}));
    // The third field, the holder address, is zero because the iterator merely points at the
    // matrix and does not own it. The address must be that of `s` itself, not of a copy sharing
    // its header.
    EXPECT_EQ(readHandle(mm), (testhost::HandleFields{readHandle(s).address, classid::of<cv::SparseMat>, 0,
                                                      classid::of<cv::SparseMat> + 2}));
    release(kSparse, mm);  // no holder: nothing happens
    // Iterators made from the matrix directly stand on the same element.
    HArray fromMat = one(call("A/cv::SparseMatConstIterator@[cv::SparseMat]ConstPtr", {&s}));
    HArray fromMatRw = one(call("A/cv::SparseMatIterator@[cv::SparseMat]Ptr", {&s}));
    for (const HArray* it : {&fromMat, &fromMatRw})
        EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr", {it}))).address,
                  readHandle(node).address);
    // Iterators keep a plain pointer to their matrix, so they are released first and the matrix
    // last. Each one goes through the release key of its own class.
    release(kConstIt, fromMat);
    release(kIt, fromMatRw);
    release(kConstIt, c);
    release(kIt, e);
    release(kIt, b);
    release(kSparse, s);
}

// A default iterator has a null matrix, a null element and index 0, and reading these must work
// without an error. The second half separates three outcomes: a wrong class is an access
// violation, a null address a refusal, and a wrong number of inputs stays silent.
TEST_F(SparseKeys, DefaultIteratorsHaveNoMatrixAndTheTwoClassesAreKeptApart) {
    HArray c = one(call("A/cv::SparseMatConstIterator", {}));
    HArray w = one(call("A/cv::SparseMatIterator", {}));
    // A null result still carries its class id and the holder id for const or read-write; just the
    // two addresses are zero.
    EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr", {&c}))),
              (testhost::HandleFields{0, classid::of<cv::SparseMat::Node>, 0, classid::of<cv::SparseMat::Node> + 2}));
    EXPECT_EQ(readHandle(one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&w}))),
              (testhost::HandleFields{0, classid::of<cv::SparseMat::Node>, 0, classid::of<cv::SparseMat::Node> + 1}));
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::SparseMatConstIterator/m", {&c}))),
              (testhost::HandleFields{0, classid::of<cv::SparseMat>, 0, classid::of<cv::SparseMat> + 2}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&w}), 0);
    // OpenCV's seekEnd acts only when there is a matrix with a header, so here it must return
    // quietly and leave the index at 0.
    expectSilent(call("MF/cv::SparseMatConstIterator/seekEnd#[void]", {&c}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMatConstIterator/hashidx", {&c}), 0);
    // A read-write iterator serves where a read-only one is expected; not the reverse.
    HArray copy = one(call("A/cv::SparseMatConstIterator@[cv::SparseMatConstIterator]ConstRef", {&w}));
    EXPECT_EQ(readHandle(copy).classID, classid::of<cv::SparseMatConstIterator>);
    // The read-write class is the derived one. Accepting the const iterator here would treat a
    // base object as a derived one and hand out a writable node from a const position.
    expectError(call("A/cv::SparseMatIterator@[cv::SparseMatIterator]ConstRef", {&c}), kInterface, kAccessViolation);
    expectError(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&c}), kInterface, kAccessViolation);
    // Releasing is stricter than calling: the const class's methods take `w`, but its release key
    // does not. The refused call leaves `w` alive, and it is released under its own class at the
    // end.
    expectError(call("D/cv::SparseMatConstIterator", {&w}), kInterface, kAccessViolation);
    // The class id is right and only the address is zero, so these refusals come from the null
    // check and not from the class check.
    HArray null = handle(0, classid::of<cv::SparseMatConstIterator>);
    expectRefused(call("MF/cv::SparseMatConstIterator/seekEnd#[void]", {&null}), errors::kNullObject);
    expectRefused(call("DM/?get/cv::SparseMatConstIterator/hashidx", {&null}), errors::kNullObject);
    // A null matrix gives an iterator without matrix.
    HArray nullMat = handle(0, classid::of<cv::SparseMat>);
    HArray none = one(call("A/cv::SparseMatConstIterator@[cv::SparseMat]ConstPtr", {&nullMat}));
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::SparseMatConstIterator/m", {&none}))).address, 0u);
    // Neither count fits its key: the default constructor takes no input, and the setter lacks the
    // value to write. Both calls are expected to do nothing and report nothing.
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
    // OpenCV's clear on the header shrinks the pool to its one reserved slot and zeroes the table.
    // The iterator is not told and keeps its old element pointer.
    expectSilent(call("MF/cv::SparseMat::Hdr/clear#[void]", {&h}));
    // The stale pointer is first tried in a child, so that a crash there would not take the rest
    // of the run with it. The complete reason text is compared afterwards.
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
    // begin stands on the head of the first occupied bucket, so the table entry is also the pool
    // offset of its node. Being the head matters below, where the node is removed with 0 as its
    // predecessor.
    const std::size_t bucket = ref.begin().hashidx, nidx = ref.hdr->hashtab[bucket];
    std::size_t other = bucket + 1;
    while (other < ref.hdr->hashtab.size() && ref.hdr->hashtab[other] == 0) ++other;
    // The first case needs a second occupied bucket to damage. Without one, `other` would equal
    // the table size and the case would test nothing.
    ASSERT_LT(other, ref.hdr->hashtab.size());
    // `apply` damages the matrix, its header or the iterator through their handles. `message` is
    // the whole expected reason, and an empty one means that the node must still be returned.
    struct Case {
        const char* what;
        std::function<void(const HArray& s, const HArray& h, const HArray& it)> apply;
        std::string message;  // empty: served
    };
    // The remainder wraps round the table: with 8 buckets and `bucket` 7, `next` is 0 and `third`
    // is 1.
    const std::size_t next = (bucket + 1) % ref.hdr->hashtab.size(), third = (bucket + 2) % ref.hdr->hashtab.size();
    // OpenCV picks a bucket by masking the hash value with the table size minus one. A value below
    // the table size therefore names the bucket of that number, so passing `next` points the node
    // at bucket `next`.
    auto setHash = [&](const HArray& s, std::size_t hashval) {
        HArray at = i64(static_cast<long long>(nidx)), v = i64(static_cast<long long>(hashval));
        HArray n = one(call(kNodeOf, {&s, &at}));
        expectSilent(call("DM/?set/cv::SparseMat::Node/hashval", {&n, &v}));
    };
    auto setBucketIndex = [&](const HArray& it, std::size_t hashidx) {
        HArray v = i64(static_cast<long long>(hashidx));
        expectSilent(call("DM/?set/cv::SparseMatConstIterator/hashidx", {&it, &v}));
    };
    // The texts are formatted before the table of cases because each case copies its message when
    // it is built. `gone` names one bucket, as index and hash value agree there; `neither` names
    // the iterator's bucket first and the hash value's second.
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
    // Nodes start at multiples of the node size, so one byte past a valid start can never be
    // another start.
    std::snprintf(past, sizeof past, "the chain of bucket %zu links to pool offset %zu, where no node of the pool starts",
                  bucket, nidx + 1);
    const std::vector<Case> cases = {
        {"another chain leaves the pool and the node count is off",
         [&](const HArray&, const HArray& h, const HArray&) {
             // Both faults lie outside the iterator's own chain: an entry in another bucket far
             // beyond the pool, and a false node count. A check that walked the whole table would
             // refuse this case.
             setBucket(h, other, std::size_t{1} << 40);
             setHeaderField(h, "nodeCount", 1000);
         },
         ""},
        {"its node removed to the free list",
         [&](const HArray& s, const HArray&, const HArray&) {
             // The last input is the predecessor's offset, 0 for a chain's head. Removal moves the
             // node to the free list but leaves its bytes and hash value in the pool, so a check
             // of the offset alone would still accept it.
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
             // The node itself still hangs in the chain of `bucket`, but neither value leads there
             // any more. With just one of them changed, as in the three cases before, the other
             // still finds it.
             setHash(s, next);
             setBucketIndex(it, third);
         },
         neither},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets a new matrix because `apply` leaves it damaged. `bucket` and `nidx` were
        // taken from `ref` and stay valid here because the layout is the same.
        HArray s = sparseOf(m);
        HArray b = one(call(kBegin, {&s}));
        HArray h = hdrOf(s);
        k.apply(s, h, b);
        if (k.message.empty()) {
            // The expected address is looked up by pool offset in this very matrix, after the
            // damage, because addresses differ from one matrix to the next.
            HArray at = i64(static_cast<long long>(nidx));
            const std::uint64_t want = readHandle(one(call(kNodeOf, {&s, &at}))).address;
            EXPECT_EQ(readHandle(one(call(kItNode, {&b}))).address, want);
            EXPECT_EQ(readHandle(one(call(kConstItNode, {&b}))).address, want);
        } else {
            reasontable::expectExactly({{kItNode, {&b}, k.message}});
            // The reason starts with its code, so cutting at the first colon turns
            // "IndexOutOfRange: the iterator's..." into "IndexOutOfRange". The const key is
            // compared by this code, the read-write key by its full text.
            expectRefused(call(kConstItNode, {&b}), k.message.substr(0, k.message.find(':')).c_str());
        }
        release(kIt, b);
        release(kSparse, s);
    }
}

}  // namespace QX_UNIT
}  // namespace
