// Host-side arrays of sparse matrices, headers and nodes, and the header and
// node records themselves.
#include <cstring>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/coreobjects.hpp"
#include "common/errors.hpp"
#include "common/reasons.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace coretest;

const std::string kSparse = "cv::SparseMat";
const std::string kHdr = "cv::SparseMat::Hdr";
const std::string kNode = "cv::SparseMat::Node";

class SparseArrays : public libtest::LibraryTest {};

cv::Mat sample() {
    cv::Mat m = cv::Mat::zeros(3, 4, CV_32F);
    m.at<float>(0, 1) = 1;
    m.at<float>(2, 3) = 7;
    m.at<float>(1, 0) = -2;
    return m;
}

HArray sparseOf(const cv::Mat& m) {
    HArray dense = matrixOf<float>(m);
    HArray s = one(call("A/cv::SparseMat@[cv::Mat]ConstRef", {&dense}));
    release("cv::Mat", dense);
    return s;
}
long long nz(const HArray& s) { return intResult("MF/cv::SparseMat/nzcount#[unsigned long]", {&s}); }
HArray hdrOf(const HArray& s) { return one(call("DM/?get/cv::SparseMat/hdr", {&s})); }

std::string op(const std::string& cls, const char* name) { return "V/" + cls + "/" + name; }

// ---- arrays of sparse matrices ----------------------------------------------------

TEST_F(SparseArrays, CreateBySizeChoosesTheFormByTheSizeArraysColumns) {
    struct Case {
        std::vector<long long> values;
        std::vector<std::size_t> dims;
        std::uint64_t addressType;
        long long count;
    };
    const std::vector<Case> cases = {
        {{}, {1, 0}, 0, 0}, {{3}, {1, 1}, 0, 3}, {{4, 7, 9}, {3, 1}, 0, 4}, {{2, 3}, {1, 2}, 1, 6}, {{2, 1, 2}, {1, 3}, 1, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dims[0] * 10 + k.dims[1]);
        HArray sizes = HArray::numeric<long long>(k.values, k.dims);
        HArray arr = one(call(op(kSparse, "createBySize"), {&sizes}));
        EXPECT_EQ(arr.field(0, "addressType").scalarValue<std::uint64_t>(), k.addressType);
        EXPECT_EQ(arr.field(0, "classID").scalarValue<std::uint32_t>(), classid::array<cv::SparseMat>);
        EXPECT_EQ(arr.field(0, "dimensions").values<long long>(), k.values);
        HArray last = i64(k.count - 1), past = i64(k.count);
        if (k.count > 0) {
            HArray e = one(call(op(kSparse, "getElem"), {&arr, &last}));
            EXPECT_EQ(readHandle(e).classID, classid::of<cv::SparseMat>);
            EXPECT_EQ(readHandle(e).sharedPtrAddress, 0u);
            EXPECT_EQ(readHandle(e).sharedPtrClassID, classid::of<cv::SparseMat> + 1);
            EXPECT_EQ(nz(e), 0);
            EXPECT_EQ(intResult("MF/cv::SparseMat/dims#[int]", {&e}), 0);
        }
        expectRefused(call(op(kSparse, "getElem"), {&arr, &past}), errors::kIndexOutOfRange);
        HArray updated = one(call(op(kSparse, "updateQDA"), {&arr}));
        if (k.addressType == 1) {
            EXPECT_EQ(updated.field(0, "address").scalarValue<std::uint64_t>(), arr.field(0, "address").scalarValue<std::uint64_t>());
            EXPECT_EQ(updated.field(0, "dimensions").values<long long>(), k.values);
            expectRefused(call(op(kSparse, "append"), {&arr}), errors::kContainerMismatch);
            expectRefused(call(op(kSparse, "removeLast"), {&arr}), errors::kContainerMismatch);
        } else {
            EXPECT_EQ(readContainer(updated).dimensions, std::vector<std::int64_t>{k.count});
        }
        expectSilent(call(op(kSparse, "delete"), {&arr}));
    }
}

TEST_F(SparseArrays, ElementsAreCopiesThatShareHeadersAsTheLibrarysAssignmentDoes) {
    HArray sizes = i64row({});
    HArray arr = one(call(op(kSparse, "createBySize"), {&sizes}));
    HArray s = sparseOf(sample());
    expectSilent(call(op(kSparse, "append"), {&arr}));       // a default matrix
    expectSilent(call(op(kSparse, "append"), {&arr, &s}));   // a copy of s
    expectSilent(call(op(kSparse, "append"), {&arr, &s, &s}));  // three inputs: nothing
    HArray updated = one(call(op(kSparse, "updateQDA"), {&arr}));
    EXPECT_EQ(readContainer(updated).dimensions, std::vector<std::int64_t>{2});
    HArray zero = i64(0), first = i64(1);
    HArray e0 = one(call(op(kSparse, "getElem"), {&arr, &zero}));
    HArray e1 = one(call(op(kSparse, "getElem"), {&arr, &first}));
    EXPECT_EQ(nz(e0), 0);
    EXPECT_EQ(nz(e1), 3);
    EXPECT_EQ(readHandle(hdrOf(e1)).address, readHandle(hdrOf(s)).address);
    // setElem shares s's header with element 0; a clear through s empties both.
    expectSilent(call(op(kSparse, "setElem"), {&arr, &zero, &s}));
    EXPECT_EQ(nz(e0), 3);
    // Appending an element of the same array while the vector grows.
    for (int i = 0; i < 5; ++i) {
        HArray el = one(call(op(kSparse, "getElem"), {&arr, &first}));
        expectSilent(call(op(kSparse, "append"), {&arr, &el}));
    }
    updated = one(call(op(kSparse, "updateQDA"), {&arr}));
    EXPECT_EQ(readContainer(updated).dimensions, std::vector<std::int64_t>{7});
    HArray lastIdx = i64(6);
    HArray lastEl = one(call(op(kSparse, "getElem"), {&arr, &lastIdx}));
    EXPECT_EQ(nz(lastEl), 3);
    // removeLast: an owning copy that shares the removed matrix's header.
    HArray removed = one(call(op(kSparse, "removeLast"), {&arr}));
    EXPECT_NE(readHandle(removed).sharedPtrAddress, 0u);
    EXPECT_EQ(readHandle(hdrOf(removed)).address, readHandle(hdrOf(s)).address);
    expectSilent(call("MF/cv::SparseMat/clear#[void]", {&s}));
    EXPECT_EQ(nz(removed), 0);
    release(kSparse, removed);
    expectSilent(call(op(kSparse, "delete"), {&arr}));
    release(kSparse, s);
}

TEST_F(SparseArrays, MisuseOfArraysIsRefusedAndLeavesThemAlone) {
    HArray sizes = i64row({1});
    HArray arr = one(call(op(kSparse, "createBySize"), {&sizes}));
    HArray removed = one(call(op(kSparse, "removeLast"), {&arr}));
    release(kSparse, removed);
    expectRefused(call(op(kSparse, "removeLast"), {&arr}), errors::kEmptyArray);
    HArray node = one(call("A/cv::SparseMat::Node", {}));
    expectError(call(op(kSparse, "append"), {&arr, &node}), kInterface, kAccessViolation);
    HArray null = handle(0, classid::of<cv::SparseMat>);
    expectRefused(call(op(kSparse, "append"), {&arr, &null}), errors::kNullObject);
    HArray updated = one(call(op(kSparse, "updateQDA"), {&arr}));
    EXPECT_EQ(readContainer(updated).dimensions, std::vector<std::int64_t>{0});
    // Too few inputs: nothing happens.
    for (const char* name : {"delete", "createBySize", "removeLast", "getElem", "setElem", "updateQDA", "append"})
        expectSilent(call(op(kSparse, name), {}));
    HArray zero = i64(0);
    expectSilent(call(op(kSparse, "setElem"), {&arr, &zero}));
    // A vector container whose address is 0 deletes nothing.
    HArray nothing = testhost::makeContainer({0, 0, {0}, classid::array<cv::SparseMat>});
    expectSilent(call(op(kSparse, "delete"), {&nothing}));
    release(kNode, node);
    expectSilent(call(op(kSparse, "delete"), {&arr}));
}

// ---- headers ---------------------------------------------------------------------------

TEST_F(SparseArrays, HeaderFieldsReadAsOpenCVsHeader) {
    const cv::SparseMat ref(sample());
    HArray s = sparseOf(sample());
    HArray h = hdrOf(s);
    EXPECT_EQ(readHandle(h).classID, classid::of<cv::SparseMat::Hdr>);
    EXPECT_EQ(readHandle(h).sharedPtrAddress, 0u);
    EXPECT_EQ(readHandle(h).sharedPtrClassID, classid::of<cv::SparseMat::Hdr> + 1);
    const std::string g = "DM/?get/cv::SparseMat::Hdr/";
    EXPECT_EQ(intResult(g + "refcount", {&h}), ref.hdr->refcount);
    EXPECT_EQ(intResult(g + "dims", {&h}), ref.hdr->dims);
    EXPECT_EQ(intResult(g + "valueOffset", {&h}), ref.hdr->valueOffset);
    EXPECT_EQ(intResult(g + "nodeSize", {&h}), static_cast<long long>(ref.hdr->nodeSize));
    EXPECT_EQ(intResult(g + "nodeCount", {&h}), static_cast<long long>(ref.hdr->nodeCount));
    EXPECT_EQ(intResult(g + "freeList", {&h}), static_cast<long long>(ref.hdr->freeList));
    HArray size = one(call(g + "size", {&h}));
    EXPECT_EQ(readContainer(size).addressType, 1u);
    EXPECT_EQ(readContainer(size).classID, classid::array<int>);
    EXPECT_EQ(readContainer(size).dimensions, std::vector<std::int64_t>{32});
    const std::vector<int> extents = elementsOf("int", size).values<int>();
    EXPECT_EQ(std::vector<int>(extents.begin(), extents.begin() + 2), (std::vector<int>{3, 4}));
    HArray pool = one(call(g + "pool", {&h}));
    EXPECT_EQ(readContainer(pool).addressType, 0u);
    EXPECT_EQ(readContainer(pool).classID, classid::array<unsigned char>);
    EXPECT_EQ(readContainer(pool).dimensions, std::vector<std::int64_t>{static_cast<std::int64_t>(ref.hdr->pool.size())});
    HArray table = one(call(g + "hashtab", {&h}));
    EXPECT_EQ(readContainer(table).classID, classid::array<unsigned long>);
    EXPECT_EQ(elementsOf("unsigned long", table).values<unsigned long long>(),
              std::vector<unsigned long long>(ref.hdr->hashtab.begin(), ref.hdr->hashtab.end()));
    release(kSparse, s);
}

TEST_F(SparseArrays, HeaderFieldsStoreTheirConvertedValues) {
    HArray s = sparseOf(sample());
    HArray hs = hdrOf(s);
    HArray copy = one(call("A/cv::SparseMat::Hdr@[cv::SparseMat::Hdr]ConstRef", {&hs}));
    EXPECT_NE(readHandle(copy).sharedPtrAddress, 0u);
    struct Case {
        const char* field;
        long long value, back;
    };
    const std::vector<Case> cases = {{"refcount", -1, -1},          {"dims", (1LL << 32) + 5, 5}, {"valueOffset", 24, 24},
                                     {"nodeSize", -1, -1},           {"nodeCount", -1, -1},        {"freeList", 1LL << 40, 1LL << 40},
                                     {"refcount", 2147483648LL, INT_MIN}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        HArray v = i64(k.value);
        expectSilent(call(std::string("DM/?set/cv::SparseMat::Hdr/") + k.field, {&copy, &v}));
        EXPECT_EQ(intResult(std::string("DM/?get/cv::SparseMat::Hdr/") + k.field, {&copy}), k.back);
    }
    // The copy's pool is its own.
    HArray pool = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&copy}));
    HArray mine = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&hs}));
    EXPECT_NE(readContainer(pool).address, readContainer(mine).address);
    HArray byte = i64(9);
    expectSilent(call("V/unsigned char/append", {&pool, &byte}));
    HArray grown = one(call("V/unsigned char/updateQDA", {&pool}));
    EXPECT_EQ(readContainer(grown).dimensions[0], readContainer(mine).dimensions[0] + 1);
    EXPECT_EQ(readContainer(one(call("V/unsigned char/updateQDA", {&mine}))).dimensions, readContainer(mine).dimensions);
    // The hash table set from its own container is unchanged; from another, copied.
    HArray table = one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&copy}));
    const auto before = elementsOf("unsigned long", table).values<unsigned long long>();
    expectSilent(call("DM/?set/cv::SparseMat::Hdr/hashtab", {&copy, &table}));
    EXPECT_EQ(elementsOf("unsigned long", table).values<unsigned long long>(), before);
    HArray data = HArray::numeric<unsigned long long>({5, 6, 7}, {1, 3});
    HArray other = one(call("V/unsigned long/createByData", {&data}));
    expectSilent(call("DM/?set/cv::SparseMat::Hdr/hashtab", {&copy, &other}));
    EXPECT_EQ(elementsOf("unsigned long", one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&copy}))).values<unsigned long long>(),
              (std::vector<unsigned long long>{5, 6, 7}));
    expectSilent(call("V/unsigned long/delete", {&other}));
    // A raw buffer where a vector is needed.
    HArray shape = i64row({1, 2});
    HArray buffer = one(call("V/unsigned char/createBySize", {&shape}));
    expectRefused(call("DM/?set/cv::SparseMat::Hdr/pool", {&copy, &buffer}), errors::kContainerMismatch);
    expectSilent(call("V/unsigned char/delete", {&buffer}));
    // The extents container writes the header's extents in place.
    HArray size = one(call("DM/?get/cv::SparseMat::Hdr/size", {&copy}));
    HArray zero = i64(0), nine = i64(9);
    expectSilent(call("V/int/setElem", {&size, &zero, &nine}));
    EXPECT_EQ(elementsOf("int", size).values<int>()[0], 9);
    // Restore what the destructor needs (the vectors stay valid whatever the scalars hold).
    release(kHdr, copy);
    release(kSparse, s);
}

TEST_F(SparseArrays, ClearEmptiesAHeaderInPlaceAndReleasesOnlyOwnedOnes) {
    HArray s = sparseOf(sample());
    HArray h = hdrOf(s);
    release(kHdr, h);  // borrowed: deletes nothing
    EXPECT_EQ(nz(s), 3);
    expectSilent(call("MF/cv::SparseMat::Hdr/clear#[void]", {&h}));
    EXPECT_EQ(nz(s), 0);
    HArray none = one(call("A/cv::SparseMat", {}));
    HArray noHdr = hdrOf(none);
    expectRefused(call("MF/cv::SparseMat::Hdr/clear#[void]", {&noHdr}), errors::kNullObject);
    expectRefused(call("A/cv::SparseMat::Hdr@[cv::SparseMat::Hdr]ConstRef", {&noHdr}), errors::kNullObject);
    expectRefused(call("DM/?get/cv::SparseMat::Hdr/dims", {&noHdr}), errors::kNullObject);
    HArray node = one(call("A/cv::SparseMat::Node", {}));
    expectError(call("DM/?get/cv::SparseMat::Hdr/dims", {&node}), kInterface, kAccessViolation);
    expectSilent(call("A/cv::SparseMat::Hdr@[cv::SparseMat::Hdr]ConstRef", {}));
    expectSilent(call("A/cv::SparseMat::Hdr@[cv::SparseMat::Hdr]ConstRef", {&h, &h}));
    release(kNode, node);
    release(kSparse, none);
    release(kSparse, s);
}

// Headers have no default constructor, so no key makes an array of them: a
// container the library did not hand out is refused by every operation.
TEST_F(SparseArrays, ArraysOfHeadersCanOnlyBeNamedByContainersOfThisLibrary) {
    EXPECT_EQ(libtest::lib().lookup("V/cv::SparseMat::Hdr/createBySize"), nullptr);
    HArray s = sparseOf(sample());
    HArray h = hdrOf(s);
    std::vector<cv::SparseMat::Hdr> local;
    HArray forged =
        testhost::makeContainer({reinterpret_cast<std::uint64_t>(&local), 0, {0}, classid::array<cv::SparseMat::Hdr>});
    HArray zero = i64(0);
    expectRefused(call(op(kHdr, "append"), {&forged, &h}), errors::kUnknownHandle);
    expectRefused(call(op(kHdr, "removeLast"), {&forged}), errors::kUnknownHandle);
    expectRefused(call(op(kHdr, "getElem"), {&forged, &zero}), errors::kUnknownHandle);
    expectRefused(call(op(kHdr, "setElem"), {&forged, &zero, &h}), errors::kUnknownHandle);
    expectRefused(call(op(kHdr, "updateQDA"), {&forged}), errors::kUnknownHandle);
    expectRefused(call(op(kHdr, "delete"), {&forged}), errors::kUnknownHandle);
    expectSilent(call(op(kHdr, "append"), {&forged}));  // one input: nothing to append
    EXPECT_TRUE(local.empty());
    release(kSparse, s);
}

// The containers over a header's pool, hash table and extents are refused
// once no matrix or array of this library holds that header any more.
TEST_F(SparseArrays, ContainersOverAFreedHeaderAreRefused) {
    const cv::SparseMat ref(sample());
    HArray sizes = i64row({1});
    HArray arr = one(call(op(kSparse, "createBySize"), {&sizes}));
    HArray zero = i64(0);
    {
        HArray s = sparseOf(sample());
        expectSilent(call(op(kSparse, "setElem"), {&arr, &zero, &s}));
        release(kSparse, s);  // the element keeps the header
    }
    HArray e0 = one(call(op(kSparse, "getElem"), {&arr, &zero}));
    HArray h = hdrOf(e0);
    HArray pool = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}));
    HArray table = one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&h}));
    HArray extents = one(call("DM/?get/cv::SparseMat::Hdr/size", {&h}));
    EXPECT_EQ(elementsOf("unsigned char", pool).values<unsigned char>(),
              std::vector<unsigned char>(ref.hdr->pool.begin(), ref.hdr->pool.end()));
    EXPECT_EQ(elementsOf("unsigned long", table).values<unsigned long long>(),
              std::vector<unsigned long long>(ref.hdr->hashtab.begin(), ref.hdr->hashtab.end()));
    EXPECT_EQ(intResult("V/int/getElem", {&extents, &zero}), ref.size(0));
    // The element takes an empty matrix: its header, held by nothing else, is freed.
    HArray none = one(call("A/cv::SparseMat", {}));
    expectSilent(call(op(kSparse, "setElem"), {&arr, &zero, &none}));
    EXPECT_IN_CHILD(refusedWith(call("V/unsigned char/convert", {&pool}), errors::kUnknownHandle));
    expectRefused(call("V/unsigned long/getElem", {&table, &zero}), errors::kUnknownHandle);
    expectRefused(call("V/unsigned char/append", {&pool}), errors::kUnknownHandle);
    expectRefused(call("V/int/getElem", {&extents, &zero}), errors::kUnknownHandle);
    release(kSparse, none);
    expectSilent(call(op(kSparse, "delete"), {&arr}));
}

// Nodes, and the containers over a header's members, are found through their
// header wherever it is: among many matrices, in a pool that grew and moved,
// in arrays of matrices as they are appended to, cut and deleted, in a
// header's copy; and a node whose header is gone with its matrix is refused though
// its iterator lives on.
TEST_F(SparseArrays, HeadersAndPoolsAreFoundWhereverTheirMatricesAre) {
    const cv::SparseMat ref(sample());
    const std::size_t nodeSize = ref.hdr->nodeSize;
    const std::string nodeOf = "MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr";
    const std::string hashvalOf = "DM/?get/cv::SparseMat::Node/hashval";
    const std::string tableOf = "DM/?get/cv::SparseMat::Hdr/hashtab";
    const long long hashval = static_cast<long long>(ref.node(nodeSize)->hashval);
    const long long bucket0 = static_cast<long long>(ref.hdr->hashtab[0]);
    HArray at = i64(static_cast<long long>(nodeSize)), zero = i64(0);
    // Many matrices at once, each found; then half of them released.
    std::vector<HArray> mats, nodes, tables;
    for (int i = 0; i < 300; ++i) {
        mats.push_back(sparseOf(sample()));
        nodes.push_back(one(call(nodeOf, {&mats.back(), &at})));
        HArray h = hdrOf(mats.back());
        tables.push_back(one(call(tableOf, {&h})));
    }
    for (std::size_t i = 0; i < mats.size(); i += 2) release(kSparse, mats[i]);
    for (std::size_t i = 0; i < mats.size(); ++i) {
        SCOPED_TRACE(i);
        if (i % 2 == 0) {
            expectRefused(call(hashvalOf, {&nodes[i]}), kUnknownHandle);
            expectRefused(call("V/unsigned long/getElem", {&tables[i], &zero}), kUnknownHandle);
        } else {
            EXPECT_EQ(intResult(hashvalOf, {&nodes[i]}), hashval);
            EXPECT_EQ(intResult("V/unsigned long/getElem", {&tables[i], &zero}), bucket0);
        }
    }
    for (std::size_t i = 1; i < mats.size(); i += 2) release(kSparse, mats[i]);

    // A pool that grew and moved: a node taken before lies in freed storage,
    // one taken after reads the pool where it is now.
    HArray s = sparseOf(sample());
    HArray h = hdrOf(s);
    HArray before = one(call(nodeOf, {&s, &at}));
    HArray pool = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}));
    for (int i = 0; i < 4096; ++i) expectSilent(call("V/unsigned char/append", {&pool, &zero}));
    expectRefused(call(hashvalOf, {&before}), kUnknownHandle);
    HArray after = one(call(nodeOf, {&s, &at}));
    EXPECT_EQ(intResult(hashvalOf, {&after}), hashval);
    EXPECT_EQ(elementsOf("int", one(call("DM/?get/cv::SparseMat::Node/idx", {&after}))).values<int>(),
              (std::vector<int>{ref.node(nodeSize)->idx[0], ref.node(nodeSize)->idx[1]}));
    HArray table = one(call(tableOf, {&h}));
    EXPECT_EQ(intResult("V/unsigned long/getElem", {&table, &zero}), bucket0);

    // A node of an iterator whose matrix is released: the iterator keeps the
    // matrix, and so its header, alive; the node goes with the iterator.
    HArray it = one(call("MF/cv::SparseMat/begin#[cv::SparseMatIterator]", {&s}));
    HArray first = one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&it}));
    EXPECT_EQ(intResult(hashvalOf, {&first}), static_cast<long long>(ref.begin().node()->hashval));
    release(kSparse, s);
    EXPECT_EQ(intResult(hashvalOf, {&first}), static_cast<long long>(ref.begin().node()->hashval));
    release("cv::SparseMatIterator", it);
    expectRefused(call(hashvalOf, {&first}), kUnknownHandle);

    // An array of matrices: the header of an element is found through the
    // element where it is now.
    HArray sizes = i64row({1});
    HArray arr = one(call(op(kSparse, "createBySize"), {&sizes}));
    {
        HArray m = sparseOf(sample());
        expectSilent(call(op(kSparse, "setElem"), {&arr, &zero, &m}));
        release(kSparse, m);  // the element keeps the header
    }
    auto elementTable = [&](const HArray& array, long long i) {
        HArray index = i64(i);
        HArray e = one(call(op(kSparse, "getElem"), {&array, &index}));
        HArray eh = hdrOf(e);
        return one(call(tableOf, {&eh}));
    };
    HArray t0 = elementTable(arr, 0);
    EXPECT_EQ(intResult("V/unsigned long/getElem", {&t0, &zero}), bucket0);
    for (int i = 0; i < 40; ++i) expectSilent(call(op(kSparse, "append"), {&arr}));  // the elements move
    expectRefused(call("V/unsigned long/getElem", {&t0, &zero}), kUnknownHandle);
    HArray t1 = elementTable(arr, 0);
    EXPECT_EQ(intResult("V/unsigned long/getElem", {&t1, &zero}), bucket0);
    for (int i = 0; i < 40; ++i) release(kSparse, one(call(op(kSparse, "removeLast"), {&arr})));
    EXPECT_EQ(intResult("V/unsigned long/getElem", {&t1, &zero}), bucket0);
    expectSilent(call(op(kSparse, "delete"), {&arr}));
    expectRefused(call("V/unsigned long/getElem", {&t1, &zero}), kUnknownHandle);

    // A header's copy, which a holder keeps: its members are found until its release.
    HArray m = sparseOf(sample());
    HArray mh = hdrOf(m);
    HArray copy = one(call("A/cv::SparseMat::Hdr@[cv::SparseMat::Hdr]ConstRef", {&mh}));
    HArray ct = one(call(tableOf, {&copy}));
    EXPECT_EQ(intResult("V/unsigned long/getElem", {&ct, &zero}), bucket0);
    release(kHdr, copy);
    expectRefused(call("V/unsigned long/getElem", {&ct, &zero}), kUnknownHandle);
    release(kSparse, m);
}

// ---- nodes -------------------------------------------------------------------------------

TEST_F(SparseArrays, NodesAreZeroWhenNewAndFieldsKeepTheirBits) {
    HArray n = one(call("A/cv::SparseMat::Node", {}));
    EXPECT_EQ(readHandle(n).classID, classid::of<cv::SparseMat::Node>);
    EXPECT_EQ(readHandle(n).sharedPtrClassID, classid::of<cv::SparseMat::Node> + 1);
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&n}), 0);
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/next", {&n}), 0);
    HArray idx = one(call("DM/?get/cv::SparseMat::Node/idx", {&n}));
    EXPECT_EQ(readContainer(idx).addressType, 1u);
    EXPECT_EQ(readContainer(idx).classID, classid::array<int>);
    EXPECT_EQ(readContainer(idx).dimensions, std::vector<std::int64_t>{32});
    EXPECT_EQ(elementsOf("int", idx).values<int>(), std::vector<int>(32, 0));
    for (long long v : {-1LL, 1LL << 63 >> 1, 42LL}) {
        HArray x = i64(v);
        expectSilent(call("DM/?set/cv::SparseMat::Node/hashval", {&n, &x}));
        expectSilent(call("DM/?set/cv::SparseMat::Node/next", {&n, &x}));
        EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&n}), v);
        EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/next", {&n}), v);
    }
    HArray at = i64(3), val = i64(-77);
    expectSilent(call("V/int/setElem", {&idx, &at, &val}));
    HArray copy = one(call("A/cv::SparseMat::Node@[cv::SparseMat::Node]ConstRef", {&n}));
    EXPECT_EQ(elementsOf("int", one(call("DM/?get/cv::SparseMat::Node/idx", {&copy}))).values<int>()[3], -77);
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&copy}), 42);
    expectSilent(call("A/cv::SparseMat::Node", {&n}));
    HArray hdrHandle = handle(readHandle(n).address, classid::of<cv::SparseMat::Hdr>);
    expectError(call("DM/?get/cv::SparseMat::Node/next", {&hdrHandle}), kInterface, kAccessViolation);
    HArray null = handle(0, classid::of<cv::SparseMat::Node>);
    expectRefused(call("DM/?get/cv::SparseMat::Node/next", {&null}), errors::kNullObject);
    expectRefused(call("A/cv::SparseMat::Node@[cv::SparseMat::Node]ConstRef", {&null}), errors::kNullObject);
    release(kNode, copy);
    release(kNode, n);
}

TEST_F(SparseArrays, ANodeBorrowedFromAMatrixWritesThatMatrix) {
    const cv::Mat m = sample();
    cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    HArray b = one(call("MF/cv::SparseMat/begin#[cv::SparseMatIterator]", {&s}));
    HArray n = one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&b}));
    HArray copy = one(call("A/cv::SparseMat::Node@[cv::SparseMat::Node]ConstRef", {&n}));
    // Move the first element one column to the right (the column stays inside).
    cv::SparseMat::Node* want = ref.begin().node();
    HArray idx = one(call("DM/?get/cv::SparseMat::Node/idx", {&n}));
    const std::vector<int> before = elementsOf("int", idx).values<int>();
    ASSERT_EQ(before[0], want->idx[0]);
    ASSERT_EQ(before[1], want->idx[1]);
    const int col = before[1] == 0 ? 2 : 0;
    HArray one_ = i64(1), v = i64(col);
    expectSilent(call("V/int/setElem", {&idx, &one_, &v}));
    want->idx[1] = col;
    cv::Mat expected;
    ref.copyTo(expected);
    HArray dense = emptyMatrixOf<float>();
    expectSilent(call("MF/cv::SparseMat/copyTo@[cv::Mat]Ref#[void]", {&s, &dense}));
    EXPECT_TRUE(sameValues(valuesOf<float>(dense), expected));
    // The copy taken before does not follow.
    EXPECT_EQ(elementsOf("int", one(call("DM/?get/cv::SparseMat::Node/idx", {&copy}))).values<int>()[1], before[1]);
    release("cv::Mat", dense);
    release(kNode, copy);
    release(kNode, n);
    release("cv::SparseMatIterator", b);
    release(kSparse, s);
}

// A node of a matrix's pool holds the header's dims index entries, and the
// last one ends with the pool: its keys read, lend and copy only that much.
// (OpenCV's own record type is 32 entries long, which lies past the pool's
// end for the nodes near it.)
TEST_F(SparseArrays, ANodeInAPoolReachesOnlyTheStorageItHas) {
    const cv::Mat m = sample();
    const cv::SparseMat ref(m);
    HArray s = sparseOf(m);
    const std::size_t pool = ref.hdr->pool.size(), nodeSize = ref.hdr->nodeSize;
    const std::size_t dims = static_cast<std::size_t>(ref.dims());
    HArray h = hdrOf(s);
    ASSERT_EQ(static_cast<std::size_t>(intResult("DM/?get/cv::SparseMat::Hdr/nodeSize", {&h})), nodeSize);
    ASSERT_EQ(static_cast<std::size_t>(intResult("DM/?get/cv::SparseMat::Hdr/nodeCount", {&h})), ref.nzcount());
    // The fields of OpenCV's pool at a byte offset.
    auto poolWord = [&](std::size_t at, std::size_t bytes) {
        long long v = 0;
        std::memcpy(&v, ref.hdr->pool.data() + at, bytes);
        return v;
    };
    auto poolInt = [&](std::size_t at) { return static_cast<int>(poolWord(at, sizeof(int))); };
    struct Case {
        std::size_t nidx, entries;
    };
    const std::vector<Case> cases = {{nodeSize, dims}, {pool - nodeSize, dims}, {pool - 24, 2}, {pool - 16, 0}};
    ASSERT_EQ(dims, 2u);
    HArray sizes = i64row({0});
    HArray arr = one(call(op(kNode, "createBySize"), {&sizes}));
    HArray zero = i64(0);
    expectSilent(call(op(kNode, "append"), {&arr}));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nidx);
        HArray at = i64(static_cast<long long>(k.nidx));
        HArray n = one(call("MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr", {&s, &at}));
        EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&n}), poolWord(k.nidx, 8));
        EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/next", {&n}), poolWord(k.nidx + 8, 8));
        HArray idx = one(call("DM/?get/cv::SparseMat::Node/idx", {&n}));
        EXPECT_EQ(readContainer(idx).dimensions, std::vector<std::int64_t>{static_cast<std::int64_t>(k.entries)});
        std::vector<int> want;
        for (std::size_t e = 0; e < k.entries; ++e) want.push_back(poolInt(k.nidx + 16 + 4 * e));
        EXPECT_EQ(elementsOf("int", idx).values<int>(), want);
        HArray past = i64(static_cast<long long>(k.entries));
        expectRefused(call("V/int/getElem", {&idx, &past}), errors::kIndexOutOfRange);
        // Copies hold the same fields and zero for the entries the node does not have.
        want.resize(32, 0);
        HArray copy = one(call("A/cv::SparseMat::Node@[cv::SparseMat::Node]ConstRef", {&n}));
        expectSilent(call(op(kNode, "append"), {&arr, &n}));
        expectSilent(call(op(kNode, "setElem"), {&arr, &zero, &n}));
        HArray last = i64(static_cast<long long>(readContainer(one(call(op(kNode, "updateQDA"), {&arr}))).dimensions[0]) - 1);
        for (const HArray& c : {copy, one(call(op(kNode, "getElem"), {&arr, &zero})), one(call(op(kNode, "getElem"), {&arr, &last}))}) {
            EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&c}), poolWord(k.nidx, 8));
            EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/next", {&c}), poolWord(k.nidx + 8, 8));
            EXPECT_EQ(elementsOf("int", one(call("DM/?get/cv::SparseMat::Node/idx", {&c}))).values<int>(), want);
        }
        release(kNode, copy);
    }
    expectSilent(call(op(kNode, "delete"), {&arr}));
    release(kSparse, s);
}

int poolIntAt(const cv::SparseMat& m, std::size_t at) {
    int v = 0;
    std::memcpy(&v, m.hdr->pool.data() + at, sizeof v);
    return v;
}

// A node handle that no longer lies in a pool (the header was emptied, the
// pool cut short) or names storage this library does not know is refused.
TEST_F(SparseArrays, NodesOutsideEveryKnownStorageAreRefused) {
    const cv::SparseMat ref(sample());
    HArray s = sparseOf(sample());
    HArray h = hdrOf(s);
    const std::size_t pool = ref.hdr->pool.size(), nodeSize = ref.hdr->nodeSize;
    HArray lastAt = i64(static_cast<long long>(pool - 16)), secondAt = i64(static_cast<long long>(nodeSize));
    HArray last = one(call("MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr", {&s, &lastAt}));
    HArray second = one(call("MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr", {&s, &secondAt}));
    // Cut the pool 8 bytes short: the last node keeps half of its head.
    HArray poolC = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}));
    for (int i = 0; i < 8; ++i) ASSERT_EQ(call("V/unsigned char/removeLast", {&poolC}).errorCalls, 0);
    EXPECT_IN_CHILD(refusedWith(call("DM/?get/cv::SparseMat::Node/hashval", {&last}), kIndexOutOfRange));
    HArray v = i64(1);
    expectRefused(call("DM/?set/cv::SparseMat::Node/next", {&last, &v}), kIndexOutOfRange);
    expectRefused(call("A/cv::SparseMat::Node@[cv::SparseMat::Node]ConstRef", {&last}), kIndexOutOfRange);
    reasontable::expectExactly({{"DM/?set/cv::SparseMat::Node/next",
                                 {&last, &v},
                                 "IndexOutOfRange: the node lies 8 bytes before the end of its pool, too few for its "
                                 "hash value and link (16 bytes)"}});
    // Emptied: the pool is one node long, and the second node lay in the part
    // cut off; so do the index entries lent before: their records went with
    // that part.
    HArray secondIdx = one(call("DM/?get/cv::SparseMat::Node/idx", {&second}));
    HArray first = i64(0);
    EXPECT_EQ(intResult("V/int/getElem", {&secondIdx, &first}), poolIntAt(ref, nodeSize + 16));
    const std::uint64_t secondAddress = readHandle(second).address;
    expectSilent(call("MF/cv::SparseMat::Hdr/clear#[void]", {&h}));
    EXPECT_IN_CHILD(refusedWith(call("V/int/getElem", {&secondIdx, &first}), errors::kUnknownHandle));
    expectRefused(call("V/int/convert", {&secondIdx}), errors::kUnknownHandle);
    for (const char* key : {"DM/?get/cv::SparseMat::Node/idx", "DM/?get/cv::SparseMat::Node/hashval",
                            "A/cv::SparseMat::Node@[cv::SparseMat::Node]ConstRef"}) {
        SCOPED_TRACE(key);
        EXPECT_IN_CHILD(refusedWith(call(key, {&second}), kUnknownHandle));
        EXPECT_IN_CHILD(refusedWith(call(key, {&last}), kUnknownHandle));
    }
    reasontable::expectExactly(
        {{"DM/?get/cv::SparseMat::Node/hashval",
          {&second},
          reasons::text("UnknownHandle: input 0 (cv::SparseMat::Node) names address %s, where no object of class "
                        "identifier %u that this library handed out lives",
                        reasons::hex(secondAddress).c_str(), classid::of<cv::SparseMat::Node>)}});
    // A node of an iterator whose matrix went while another matrix keeps the
    // header: the iterator keeps its matrix known, and the node is served
    // until the iterator goes.
    {
        const cv::SparseMat direct(sample());
        HArray a = sparseOf(sample());
        HArray b = one(call("A/cv::SparseMat@[cv::SparseMat]ConstRef", {&a}));
        HArray it = one(call("MF/cv::SparseMat/begin#[cv::SparseMatIterator]", {&a}));
        HArray itNode = one(call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&it}));
        release(kSparse, a);
        EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&itNode}),
                  static_cast<long long>(direct.begin().node()->hashval));
        release("cv::SparseMatIterator", it);
        expectRefused(call("DM/?get/cv::SparseMat::Node/hashval", {&itNode}), kUnknownHandle);
        release(kSparse, b);
    }
    // An address of no node at all.
    static cv::SparseMat::Node stray{};
    HArray forged = handle(reinterpret_cast<std::uint64_t>(&stray), classid::of<cv::SparseMat::Node>, 0,
                           classid::of<cv::SparseMat::Node> + 1);
    HArray sizes = i64row({1});
    HArray arr = one(call(op(kNode, "createBySize"), {&sizes}));
    HArray zero = i64(0);
    EXPECT_IN_CHILD(refusedWith(call("DM/?get/cv::SparseMat::Node/idx", {&forged}), errors::kUnknownHandle));
    expectRefused(call(op(kNode, "append"), {&arr, &forged}), errors::kUnknownHandle);
    expectRefused(call(op(kNode, "setElem"), {&arr, &zero, &forged}), errors::kUnknownHandle);
    EXPECT_EQ(readContainer(one(call(op(kNode, "updateQDA"), {&arr}))).dimensions, std::vector<std::int64_t>{1});
    // The entries of an array's node move with the vector's storage.
    HArray e0 = one(call(op(kNode, "getElem"), {&arr, &zero}));
    HArray e0Idx = one(call("DM/?get/cv::SparseMat::Node/idx", {&e0}));
    EXPECT_EQ(readContainer(e0Idx).dimensions, std::vector<std::int64_t>{32});
    for (int i = 0; i < 40; ++i) expectSilent(call(op(kNode, "append"), {&arr}));
    EXPECT_IN_CHILD(refusedWith(call("V/int/getElem", {&e0Idx, &zero}), errors::kUnknownHandle));
    expectSilent(call(op(kNode, "delete"), {&arr}));
    HArray nc = i64(0);
    expectSilent(call("DM/?set/cv::SparseMat::Hdr/nodeCount", {&h, &nc}));
    release(kSparse, s);
}

// A node handle's record covers the node's own bytes (its pool's node size),
// not a whole node record: the records taken from the nodes after it in the
// pool stay when it goes. Node 32 is taken through a copy sharing the
// header, node 64 and its indices through the matrix; releasing the copy
// drops only what was taken through the copy.
TEST_F(SparseArrays, ANodesRecordCoversItsOwnBytes) {
    const cv::SparseMat ref(sample());
    HArray a = sparseOf(sample());
    HArray b = one(call("A/cv::SparseMat@[cv::SparseMat]ConstRef", {&a}));
    const std::size_t nodeSize = ref.hdr->nodeSize;
    ASSERT_LT(nodeSize, sizeof(cv::SparseMat::Node));
    HArray firstAt = i64(static_cast<long long>(nodeSize)), secondAt = i64(static_cast<long long>(2 * nodeSize));
    HArray first = one(call("MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr", {&b, &firstAt}));
    HArray second = one(call("MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr", {&a, &secondAt}));
    HArray secondIdx = one(call("DM/?get/cv::SparseMat::Node/idx", {&second}));
    expectSilent(call("MF/cv::SparseMat/release#[void]", {&b}));
    EXPECT_IN_CHILD(refusedWith(call("DM/?get/cv::SparseMat::Node/hashval", {&first}), kUnknownHandle));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&second}), static_cast<long long>(ref.node(2 * nodeSize)->hashval));
    EXPECT_EQ(elementsOf("int", secondIdx).values<int>(), std::vector<int>(ref.node(2 * nodeSize)->idx, ref.node(2 * nodeSize)->idx + 2));
    release(kSparse, b);
    release(kSparse, a);
}

// A node's record goes when its pool moves (here through the container lent
// over the pool), so that what the allocator puts in the pool's old block
// later is nothing of the node's: a release of the matrix leaves the
// handles of a host-side array made there alone. The array gets the old
// block where the allocator gives it again (a fresh block of that size is
// the same as a recently freed one to it).
TEST_F(SparseArrays, AReleaseDropsNothingThatLiesWhereAMovedPoolWas) {
    cv::Mat dense = cv::Mat::zeros(4, 4, CV_32F);
    for (int i = 0; i < 7; ++i) dense.at<float>(i / 4, (i * 3) % 4) = static_cast<float>(i + 1);
    HArray s = sparseOf(dense);
    const cv::SparseMat& m = *reinterpret_cast<const cv::SparseMat*>(readHandle(s).address);
    ASSERT_EQ(m.hdr->nodeSize, 32u);
    ASSERT_EQ(m.hdr->pool.size(), 256u);
    ASSERT_EQ(m.hdr->pool.capacity(), 256u);  // full: one byte more moves it
    HArray at = i64(32);
    HArray node = one(call("MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr", {&s, &at}));
    HArray h = hdrOf(s);
    HArray pool = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}));
    const auto old = reinterpret_cast<std::uintptr_t>(m.hdr->pool.data());
    HArray byte = i64(0);
    expectSilent(call("V/unsigned char/append", {&pool, &byte}));
    ASSERT_NE(reinterpret_cast<std::uintptr_t>(m.hdr->pool.data()), old);
    EXPECT_IN_CHILD(refusedWith(call("DM/?get/cv::SparseMat::Node/hashval", {&node}), kUnknownHandle));
    // Arrays of nine keypoints (252 bytes) until one lies in the old block.
    std::vector<HArray> arrays;
    HArray nine = i64row({9});
    auto inOldBlock = [&](const HArray& a) {
        const auto data = reinterpret_cast<std::uintptr_t>(hostarrays::vectorOf<cv::KeyPoint>(a).data());
        return data >= old && data < old + 256;
    };
    do arrays.push_back(one(call("V/cv::KeyPoint/createBySize", {&nine})));
    while (!inOldBlock(arrays.back()) && arrays.size() < 8);
    // The sanitizers' allocator holds freed blocks back, so only the plain
    // build's gives the old block again.
    if (!checks::sanitized()) ASSERT_TRUE(inOldBlock(arrays.back())) << "no array was given the pool's old block";
    const HArray& keyPoints = arrays.back();
    std::vector<cv::KeyPoint>& elements = hostarrays::vectorOf<cv::KeyPoint>(keyPoints);
    for (int i = 0; i < 9; ++i) elements[i] = cv::KeyPoint(static_cast<float>(i), static_cast<float>(10 * i), 3);
    std::vector<HArray> handles, points;
    for (long long i : {4LL, 5LL, 8LL}) {
        HArray k = i64(i);
        handles.push_back(one(call("V/cv::KeyPoint/getElem", {&keyPoints, &k})));
        points.push_back(one(call("DM/?get/cv::KeyPoint/pt", {&handles.back()})));
    }
    expectSilent(call("MF/cv::SparseMat/release#[void]", {&s}));
    EXPECT_EQ(readHandle(hdrOf(s)).address, 0u);
    for (std::size_t k = 0; k < handles.size(); ++k) {
        const cv::KeyPoint& e = elements[k == 0 ? 4 : k == 1 ? 5 : 8];
        EXPECT_EQ(realResult("DM/?get/cv::KeyPoint/size", {&handles[k]}), e.size) << k;
        EXPECT_EQ(realResult("DM/?get/cv::Point_<float>/y", {&points[k]}), e.pt.y) << k;
    }
    EXPECT_IN_CHILD(refusedWith(call("DM/?get/cv::SparseMat::Node/hashval", {&node}), kUnknownHandle));
    for (const HArray& a : arrays) expectSilent(call("V/cv::KeyPoint/delete", {&a}));
    release(kSparse, s);
}

TEST_F(SparseArrays, ArraysOfNodes) {
    HArray sizes = i64row({2});
    HArray arr = one(call(op(kNode, "createBySize"), {&sizes}));
    EXPECT_EQ(readContainer(arr).classID, classid::array<cv::SparseMat::Node>);
    HArray n = one(call("A/cv::SparseMat::Node", {}));
    HArray v = i64(5);
    expectSilent(call("DM/?set/cv::SparseMat::Node/hashval", {&n, &v}));
    expectSilent(call(op(kNode, "append"), {&arr}));
    expectSilent(call(op(kNode, "append"), {&arr, &n}));
    expectSilent(call(op(kNode, "append"), {&arr, &n, &n}));
    EXPECT_EQ(readContainer(one(call(op(kNode, "updateQDA"), {&arr}))).dimensions, std::vector<std::int64_t>{4});
    HArray zero = i64(0), three = i64(3);
    HArray e0 = one(call(op(kNode, "getElem"), {&arr, &zero}));
    EXPECT_EQ(readHandle(e0).sharedPtrAddress, 0u);
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&e0}), 0);
    expectSilent(call(op(kNode, "setElem"), {&arr, &zero, &n}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&e0}), 5);
    HArray last = one(call(op(kNode, "removeLast"), {&arr}));
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&last}), 5);
    expectRefused(call(op(kNode, "getElem"), {&arr, &three}), errors::kIndexOutOfRange);
    expectSilent(call(op(kNode, "delete"), {&arr}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/hashval", {&last}), 5);
    // A buffer of nodes: zero nodes in place.
    HArray shape = i64row({2, 2});
    HArray buf = one(call(op(kNode, "createBySize"), {&shape}));
    EXPECT_EQ(readContainer(buf).addressType, 1u);
    HArray b3 = one(call(op(kNode, "getElem"), {&buf, &three}));
    EXPECT_EQ(intResult("DM/?get/cv::SparseMat::Node/next", {&b3}), 0);
    expectRefused(call(op(kNode, "append"), {&buf, &n}), errors::kContainerMismatch);
    expectSilent(call(op(kNode, "delete"), {&buf}));
    release(kNode, last);
    release(kNode, n);
}

}  // namespace QX_UNIT
}  // namespace
