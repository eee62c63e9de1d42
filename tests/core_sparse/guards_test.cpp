// The sparse matrix's guards, driven through the interface library: sizes
// outside the header's extents, nodes outside the pool, removeNode's links,
// the rehash, conversions without header, and headers the library could not
// walk, each compared with what OpenCV does on the same input.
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

// ---- guards ----------------------------------------------------------------------------

TEST_F(SparseKeys, SizeIndexOutsideTheHeadersExtentsIsRefused) {
    HArray s = sparseOf(sample());
    // -1 and 32 sit directly on either side of the accepted range 0 to 31. The larger magnitudes
    // check that the comparison holds at the ends of int as well.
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
    // The bound is the fixed 32-entry size array, not the number of dimensions. The sample has 2
    // dimensions, so index 5 names an entry the header leaves at 0, and the call returns that 0 as
    // OpenCV does.
    HArray idx = i64(5);  // past the dimension count, inside the array: the entry
    EXPECT_EQ(intResult("MF/cv::SparseMat/size@[int]#[int]", {&s, &idx}), 0);
    release(kSparse, s);
}

// A node is addressed by its byte offset in the pool. This test takes the offsets in three groups:
// those without room for a record's fixed part, those that are misaligned, and those that the hash
// table really holds, which must read back field by field.
TEST_F(SparseKeys, NodeAccessOutsideThePoolIsRefused) {
    const cv::Mat m = sample();
    // Built from the same dense matrix as the handle under test, so the two pools have the same
    // layout and an offset taken from ref is meaningful in s.
    const cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    HArray none = one(call("A/cv::SparseMat", {}));
    HArray zero = i64(0);
    EXPECT_IN_CHILD(refusedWith(call(kNodeOf, {&none, &zero}), kEmptyArray));
    expectRefused(call(kNodeOf, {&none, &zero}), kEmptyArray);
    const long long pool = static_cast<long long>(ref.hdr->pool.size());
    // With a pool of 256 bytes, 248 is inside the pool and a multiple of 8, yet only 8 bytes
    // follow it where hash value and link need 16. 255 is misaligned too but must be reported as
    // out of range, so the room check comes before the alignment check.
    for (long long nidx : {pool, pool - 1, pool - 8, -1LL, 1LL << 40}) {
        HArray at = i64(nidx);
        EXPECT_IN_CHILD(refusedWith(call(kNodeOf, {&s, &at}), kIndexOutOfRange));
        expectRefused(call(kNodeOf, {&s, &at}), kIndexOutOfRange);
    }
    // Between two record starts there is no node.
    for (long long nidx : {1LL, 20LL, pool - 20}) {
        // These offsets all leave at least 16 bytes, so only the alignment can reject them: pool -
        // 20 is 236, which ends its 16 bytes at 252 but leaves remainder 4 when divided by 8.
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
        // Offset 0 marks an empty bucket. It never names a node, because the pool's first record
        // is kept out of use.
        if (head == 0) continue;
        HArray at = i64(static_cast<long long>(head));
        HArray n = one(call(kNodeOf, {&s, &at}));
        EXPECT_EQ(readHandle(n).classID, classid::of<cv::SparseMat::Node>);
        // A zero shared pointer address marks the handle as borrowed: it points into the pool of s
        // and keeps nothing alive, so it has to be used and released while s still exists.
        EXPECT_EQ(readHandle(n).sharedPtrAddress, 0u);
        EXPECT_EQ(readHandle(n).sharedPtrClassID, classid::of<cv::SparseMat::Node> + 1);
        const cv::SparseMat::Node* want = ref.node(head);
        EXPECT_EQ(static_cast<std::size_t>(intResult("DM/?get/cv::SparseMat::Node/hashval", {&n})), want->hashval);
        EXPECT_EQ(static_cast<std::size_t>(intResult("DM/?get/cv::SparseMat::Node/next", {&n})), want->next);
        HArray idx = one(call("DM/?get/cv::SparseMat::Node/idx", {&n}));
        const std::vector<int> got = elementsOf("int", idx).values<int>();
        // Node declares 32 indices, but a pooled record has room only for the matrix's own
        // dimensions. Here indices start at byte 16 and the value at byte 24, which leaves two
        // ints; reading further would run into the value and the next record.
        ASSERT_EQ(got.size(), static_cast<std::size_t>(ref.dims()));  // the entries a pooled node holds
        EXPECT_EQ(got[0], want->idx[0]);
        EXPECT_EQ(got[1], want->idx[1]);
        release(kNode, n);  // borrowed: nothing is freed
    }
    release(kSparse, none);
    release(kSparse, s);
}

// removeNode takes a bucket, a node offset and the offset of the node before it, and relinks
// without searching. A wrong triple would therefore rewrite unrelated links, so each part of it is
// tried wrong before one valid removal.
TEST_F(SparseKeys, RemoveNodeUnlinksOnlyLinksThatExist) {
    const cv::Mat m = sample();
    cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    // The first bucket whose chain is not empty, with its head.
    std::size_t hidx = 0;
    while (ref.hdr->hashtab[hidx] == 0) ++hidx;
    // The head of a chain has no node before it, so its valid previdx is 0. In this sample it is
    // offset 160 in bucket 0, the numbers that the exact texts below quote.
    const std::size_t head = ref.hdr->hashtab[hidx];
    // h, n and p are passed as hidx, nidx and previdx in that order. message holds the error
    // identifier given to refusedWith, not the full text.
    struct Bad {
        long long h, n, p;
        const char* message;
    };
    // In order: a bucket one past the table, a negative bucket, an offset inside a record, an
    // offset far beyond the pool, a head named as its own predecessor, and nidx 0, which ends a
    // chain and is no node.
    const std::vector<Bad> bad = {
        {static_cast<long long>(ref.hdr->hashtab.size()), static_cast<long long>(head), 0, kIndexOutOfRange},
        {-1, static_cast<long long>(head), 0, kIndexOutOfRange},
        {static_cast<long long>(hidx), static_cast<long long>(head) + 1, 0, kInvalidArgument},
        {static_cast<long long>(hidx), 1LL << 40, 0, kInvalidArgument},
        {static_cast<long long>(hidx), static_cast<long long>(head), static_cast<long long>(head), kInvalidArgument},
        {static_cast<long long>(hidx), 0, 0, kInvalidArgument},
    };
    // All of these calls use the same s, and the valid removal further down uses it again, so a
    // refusal must leave the chain as it was.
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
    // The valid triple for a chain head: unlinking it moves the bucket itself on to the next node.
    HArray h = i64(static_cast<long long>(hidx)), n = i64(static_cast<long long>(head)), p = i64(0);
    expectSilent(call("MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]", {&s, &h, &n, &p}));
    // The same removal on the OpenCV matrix gives the expected state. Comparing the count and then
    // the dense contents shows that exactly this one element went.
    ref.removeNode(hidx, head, 0);
    EXPECT_EQ(intResult(kNzcount, {&s}), static_cast<long long>(ref.nzcount()));
    cv::Mat want;
    ref.copyTo(want);
    EXPECT_TRUE(sameValues(denseFromSparse(s), want));
    HArray none = one(call("A/cv::SparseMat", {}));
    // Without a header there is no table to check hidx against, so the missing header has to be
    // reported before any of the three numbers is looked at.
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
    // The larger sample is there to provide a chain of at least two nodes, so that a node with a
    // real predecessor can be removed, and a second bucket to damage.
    const cv::Mat m = sample(8, 8);
    cv::SparseMat ref(m);
    const auto [chain, other] = chainAndOther(ref);
    // Both bucket numbers are used as indices from here on, so a search that found nothing must
    // stop the test before the first access.
    ASSERT_LT(chain, ref.hdr->hashtab.size());
    ASSERT_LT(other, ref.hdr->hashtab.size());
    const std::size_t head = ref.hdr->hashtab[chain], second = ref.node(head)->next;
    {
        // Another chain leaves the pool and the node count is off: the whole
        // walk refuses the matrix, removeNode unlinks.
        HArray s = sparseOf(m);
        HArray h = hdrOf(s);
        // The damage is placed where a walk of the whole matrix meets it but a walk of the one
        // chain does not: a different bucket, and a node count that only a full count could
        // contradict.
        setBucket(h, other, std::size_t{1} << 40);
        setHeaderField(h, "nodeCount", static_cast<long long>(ref.nzcount()) + 5);
        // Shows that the damage is real. Without this refusal the silent removal below would prove
        // nothing about the narrower check.
        expectRefused(call("MF/cv::SparseMat/clone#[cv::SparseMat]", {&s}), kInvalidArgument);
        HArray hi = i64(static_cast<long long>(chain)), ni = i64(static_cast<long long>(second)),
               pi = i64(static_cast<long long>(head));
        expectSilent(call(kRemoveNode, {&s, &hi, &ni, &pi}));
        // The reference gets the same damage before the same removal, so the raw storage of both
        // can be compared even though neither matrix could be converted to dense any more.
        ref.hdr->hashtab[other] = std::size_t{1} << 40;
        ref.hdr->nodeCount += 5;
        ref.removeNode(chain, second, head);
        // The removed node has a predecessor, so the bucket table must stay unchanged. The new
        // links appear in the pool: head takes over the link of second, and second becomes the
        // front of the free list. nodeCount drops by one from its damaged value.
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
        // nidx is the node the call asks to remove, and rule is the part of the message that names
        // the broken condition; unwalkable supplies the text around it.
        const char* what;
        std::function<void(const HArray& h)> apply;
        std::size_t nidx;
        std::string rule;
    };
    char past[96], loop[96];
    // The texts are formatted here because bucket and offsets depend on the sample. head + 1 must
    // match the value that the first fault writes into the link.
    std::snprintf(past, sizeof past, "the chain of bucket %zu links to pool offset %zu, where no node of the pool starts",
                  chain, head + 1);
    std::snprintf(loop, sizeof loop, "the chain of bucket %zu links to pool offset %zu, a node met before", chain, head);
    // A node's link is the 8-byte word at its offset plus 8. The first fault breaks the link of
    // head, which is followed before second is reached. The second makes the chain circular and
    // asks for a node of another bucket, so the search can end only by noticing the repeat. The
    // third fails on the layout, before any chain is followed.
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
        // previdx 0 would be wrong for second as well, whose predecessor is head. The expected
        // text still names the chain or layout fault, so that check comes before the one on
        // previdx.
        HArray hi = i64(static_cast<long long>(chain)), ni = i64(static_cast<long long>(f.nidx)), pi = i64(0);
        reasontable::expectExactly({{kRemoveNode, {&s, &hi, &ni, &pi},
                                     unwalkable("the sparse matrix (input 0)", f.rule)}});
        release(kSparse, s);
    }
}

TEST_F(SparseKeys, ResizeHashTabRehashesAsOpenCVDoes) {
    const cv::Mat m = sample(6, 6);
    // OpenCV raises a size below 8 to 8 and rounds others up to a power of two, so 0, 5 and 8 all
    // give 8 buckets, 33 gives 64 and 1000 gives 1024.
    for (long long size : {0LL, 5LL, 8LL, 33LL, 1000LL}) {
        SCOPED_TRACE(size);
        cv::SparseMat ref(m);
        ref.resizeHashTab(static_cast<std::size_t>(size));
        HArray s = sparseOf(m), v = i64(size);
        expectSilent(call("MF/cv::SparseMat/resizeHashTab@[unsigned long]#[void]", {&s, &v}));
        // Comparing the table entry by entry covers the bucket count and also which node heads
        // each chain, which depends on the order in which the nodes are relinked.
        EXPECT_EQ(hashtabOf(s), std::vector<unsigned long long>(ref.hdr->hashtab.begin(), ref.hdr->hashtab.end()));
        // The table shows only the heads; the dense comparison shows that the nodes behind them
        // are still reachable with their values.
        EXPECT_TRUE(sameValues(denseFromSparse(s), m));
        release(kSparse, s);
    }
    HArray none = one(call("A/cv::SparseMat", {})), v = i64(16);
    EXPECT_IN_CHILD(
        refusedWith(call("MF/cv::SparseMat/resizeHashTab@[unsigned long]#[void]", {&none, &v}), kEmptyArray));
    release(kSparse, none);
}

// When source and target have the same header pointer and the type differs, OpenCV converts into a
// temporary first and then assigns it. Two null pointers count as equal, and the fresh temporary
// has a null header too, so the same branch is taken again at every level.
TEST_F(SparseKeys, ConversionBetweenTwoMatricesWithoutHeaderIsRefused) {
    HArray a = one(call("A/cv::SparseMat", {})), b = one(call("A/cv::SparseMat", {}));
    HArray f32 = i64(CV_32F), zero = i64(0);
    EXPECT_IN_CHILD(refusedWith(call(kConvertSparse, {&a, &b, &f32}), kEmptyArray));
    EXPECT_IN_CHILD(refusedWith(call(kConvertSparse, {&a, &a, &f32}), kEmptyArray));
    // assignTo with a type that is not negative goes through convertTo, so it needs the same
    // refusal.
    EXPECT_IN_CHILD(refusedWith(call(kAssignTo, {&a, &b, &zero}), kEmptyArray));
    reasontable::expectExactly({{kConvertSparse,
                                 {&a, &b, &f32},
                                 "EmptyArray: the sparse matrix (input 0) and m both have no header, and the "
                                 "conversion between them recurses without end; one of them needs a header"}});
    // Type -1 shares, which needs no header.
    expectSilent(call(kAssignTo, {&a, &b}));
    // Every negative type takes the sharing path, not just the default -1.
    HArray minus = i64(-5);
    expectSilent(call(kAssignTo, {&a, &b, &minus}));
    // Into a target with header, the library reports its own error.
    HArray s = sparseOf(sample());
    // Here the header pointers differ, so OpenCV does not take the temporary's path and reaches
    // its own assertion on the missing source header. The guard must let this case through.
    expectError(call(kConvertSparse, {&a, &s, &f32}), kStd, "hdr");
    for (const HArray* h : {&a, &b, &s}) release(kSparse, *h);
}

// A header changed by the host so that the library could not walk it is
// refused by every call that walks it; the unchanged matrix still works.
TEST_F(SparseKeys, HeadersTheLibraryCouldNotWalkAreRefused) {
    // apply damages one aspect of an otherwise valid header, so that a refusal can be traced to a
    // single rule.
    struct Corruption {
        const char* what;
        std::function<void(const HArray& hdr)> apply;
        const char* message = nullptr;  // the refusal's whole text, where a case holds it to it
    };
    // Covers the cases that change one integer field. The closure copies the field pointer and the
    // value because it runs only after setField has returned; the pointer stays valid since string
    // literals are passed.
    auto setField = [](const char* field, long long value) {
        return [=](const HArray& h) {
            HArray v = i64(value);
            expectSilent(call(std::string("DM/?set/cv::SparseMat::Hdr/") + field, {&h, &v}));
        };
    };
    const cv::SparseMat ref(sample());
    // The exact texts rest on the layout of the default sample: 2 dimensions, 4-byte elements at
    // offset 24 and records of 32 bytes in a pool of 256. The first record is unused, the 5 nodes
    // lie at offsets 32 to 160, and the free list starts at 192.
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
             // Dropping 64 bytes removes the last two records and leaves 192 bytes. All 5 nodes
             // survive, but the free list still starts at 192, now the very end of the pool, so
             // only a check that also follows the free list notices.
             for (int i = 0; i < 64; ++i) {
                 auto r = call("V/unsigned char/removeLast", {&pool});
                 ASSERT_EQ(r.errorCalls, 0) << r.errorId << ": " << r.errorMessage;
             }
         },
         "InvalidArgument: the sparse matrix (input 0) has a header the library cannot walk within its storage: the "
         "free list links to pool offset 192, where no node of the pool starts"},
        {"empty hash table",
         [](const HArray& h) {
             // An empty row of sizes creates a vector without elements. Zero buckets would leave
             // the hash mask, bucket count minus one, without meaning.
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
             // Keeps the last head that is not 0, which is offset 128 in this sample and is quoted
             // in the expected text.
             for (auto x : heads)
                 if (x) head = x;
             HArray pool = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}));
             // idx[0] of that node, byte by byte (a little-endian int at offset 16)
             for (int b = 0; b < 4; ++b) {
                 // Writes 100 into the lowest byte and 0 into the other three, so bytes 144 to 147
                 // read as index 100 where dimension 0 has size 4. The links remain intact; a walk
                 // that checked only offsets would accept this node, and a dense copy would write
                 // outside its target.
                 HArray at = i64(static_cast<long long>(head) + 16 + b), v = i64(b == 0 ? 100 : 0);
                 expectSilent(call("V/unsigned char/setElem", {&pool, &at, &v}));
             }
         },
         "InvalidArgument: the sparse matrix (input 0) has a header the library cannot walk within its storage: the "
         "node at pool offset 128 has index 100 in dimension 0, outside its size 4"},
    };
    // The number selects the argument list built in the loop below: 0 and 1 pass the matrix alone,
    // 2 adds a target, 3 adds a target and a type, and 4 adds a table size.
    const std::vector<std::pair<std::string, int>> walkers = {
        {"MF/cv::SparseMat/clone#[cv::SparseMat]", 1}, {kCopyToDense, 2}, {kCopyToSparse, 2},
        {kConvertDense, 3},  {kConvertSparse, 3},   {kBegin, 1}, {kEnd, 1},
        {"A/cv::SparseMatConstIterator@[cv::SparseMat]ConstPtr", 0}, {"A/cv::SparseMatIterator@[cv::SparseMat]Ptr", 0},
        {"MF/cv::SparseMat/resizeHashTab@[unsigned long]#[void]", 4}};
    for (const Corruption& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from a fresh matrix, so damage does not add up and the numbers in the
        // expected texts hold.
        HArray s = sparseOf(sample());
        HArray h = hdrOf(s);
        k.apply(h);
        // The full text is compared for clone only; the walkers below are held to the error
        // identifier.
        if (k.message != nullptr)
            reasontable::expectExactly({{"MF/cv::SparseMat/clone#[cv::SparseMat]", {&s}, k.message}});
        for (const auto& [key, shape] : walkers) {
            SCOPED_TRACE(key);
            // Targets are made anew for every call, so no walker sees what an earlier one left in
            // them.
            HArray dense = emptyMatrixOf<float>(), sparse = one(call("A/cv::SparseMat", {})), rtype = i64(CV_32F),
                   size = i64(64);
            std::vector<const HArray*> in;
            if (shape == 0) in = {&s};
            if (shape == 1) in = {&s};
            if (shape == 2) in = {&s, key == kCopyToDense ? &dense : &sparse};
            if (shape == 3) in = {&s, key == kConvertDense ? &dense : &sparse, &rtype};
            if (shape == 4) in = {&s, &size};
            // The type and the size passed along are valid, which leaves the damaged header as the
            // only reason to refuse.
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

}  // namespace QX_UNIT
}  // namespace
