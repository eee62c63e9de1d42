// Behaviour of the stand-in host array library that the access layer and
// the later suites rely on.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/standinops.hpp"
#include "qda_test.h"
#include "testhost/testhost.hpp"

namespace {
namespace QX_UNIT {

using quilix::data::detail::FunctionType;
using quilix::data::detail::IteratorImpl;
using quilix::data::detail::NameListImpl;
using quilix::data::detail::ReferenceImpl;
using quilix::data::impl::ArrayFactoryImpl;
using quilix::data::impl::ArrayImpl;
using testhost::HArray;
namespace fn = quilix::data::detail::fn;
using FT = FunctionType;
using standinops::Host;

// Every test starts from reset controls and must leave no handle behind.
// Helpers are public so that case tables can use them.
class Standin : public ::testing::Test {
public:
    // The controls are reset first, then the guard takes its baseline, and the factory is made
    // after that. The factory therefore counts as a handle of the test itself, and TearDown has to
    // release it before the guard looks.
    void SetUp() override {
        qdaTestReset();
        guard_.rebase();
        ASSERT_EQ(h.createFactory(&factory), 0);
    }
    // The order matters: kept handles and the factory go first, so that whatever the guard still
    // finds was left by the test body. The check comes before the reset, which clears the counts
    // of bad handles and would hide them from it.
    void TearDown() override {
        for (ReferenceImpl* r : refs_) h.destroyReference(r);
        for (ArrayImpl* a : arrays_) h.destroyArray(a);
        h.destroyFactory(factory);
        EXPECT_EQ(guard_.check(), "");
        qdaTestReset();
    }

    // Takes a handle for release in TearDown.
    ArrayImpl* keep(ArrayImpl* a) {
        // Null is passed through unrecorded, so a creation that is expected to fail can hand its
        // result straight in. A handle given to keep must not be destroyed by the test as well,
        // since TearDown would then release it twice.
        if (a) arrays_.push_back(a);
        return a;
    }
    ReferenceImpl* keep(ReferenceImpl* r) {
        if (r) refs_.push_back(r);
        return r;
    }

    // Reports a failure but still returns, with null if the call left the handle null. Cases that
    // expect an error code go through createCode instead, because this helper demands 0.
    ArrayImpl* array(int type, std::vector<size_t> dims) {
        ArrayImpl* a = nullptr;
        EXPECT_EQ(h.createArray(factory, type, dims.data(), dims.size(), &a), 0);
        return keep(a);
    }
    ArrayImpl* doubles(std::vector<double> v, std::vector<size_t> dims) {
        // The wrapper's release() hands its handle over, so from here on TearDown and not the
        // wrapper ends it.
        return keep(HArray::numeric<double>(std::move(v), std::move(dims)).release());
    }
    // The name list is needed just for the createStruct call and is destroyed before the array is
    // returned, so the struct has to hold the names on its own. Lengths are passed explicitly,
    // which lets names carry any bytes.
    ArrayImpl* structArray(std::vector<size_t> dims, const std::vector<std::string>& names) {
        NameListImpl* l = h.createNameList(names.size());
        for (const auto& n : names) h.addFieldName(l, n.data(), n.size());
        ArrayImpl* a = nullptr;
        EXPECT_EQ(h.createStruct(factory, dims.data(), dims.size(), l, &a), 0);
        h.destroyNameList(l);
        return keep(a);
    }
    // A reference from a linear index and optional further subscripts; null
    // if any step fails.
    ReferenceImpl* ref(ArrayImpl* a, std::vector<size_t> idx) {
        // The first index goes to createReference and the others to addIndex, one call each: {1,
        // 2, 1} becomes createReference(a, 1), addIndex 2, addIndex 1. At least one index is
        // required, as idx[0] is read unchecked.
        ReferenceImpl* r = nullptr;
        if (h.createReference(a, idx[0], &r) != 0) return nullptr;
        // Kept before the further subscripts are added, so that the reference is still released
        // when one of them is refused and null is returned.
        keep(r);
        for (size_t k = 1; k < idx.size(); ++k)
            if (h.addIndex(r, idx[k]) != 0) return nullptr;
        return r;
    }
    ReferenceImpl* fieldRef(ArrayImpl* a, size_t i, const std::string& name) {
        ReferenceImpl* r = ref(a, {i});
        // The name is added only when the element was reached. On a refused name the caller gets
        // null while the reference itself stays in refs_ for TearDown.
        return r && h.addField(r, name.data(), name.size()) == 0 ? r : nullptr;
    }
    // Works on a further handle of its own, so when the view ends the array kept for TearDown is
    // untouched. While a view lives it is one more holder of the data, which matters to any test
    // of unshare.
    static HArray view(ArrayImpl* a) { return HArray::retain(a); }
    static std::vector<double> valuesOf(ArrayImpl* a) { return view(a).values<double>(); }

    Host h;
    ArrayFactoryImpl* factory = nullptr;

private:
    // Takes its real baseline in SetUp through rebase, because the member is constructed before
    // the controls are reset.
    testhost::LeakGuard guard_;
    std::vector<ArrayImpl*> arrays_;
    std::vector<ReferenceImpl*> refs_;
};

// ---- dimensions ----

struct DimsCase {
    // The dimensions asked for, those the array must report, and the element count. An array has
    // at least two dimensions: {} becomes {1, 1} with one element and {4} becomes {4, 1}. Trailing
    // ones beyond the second are dropped, so {2, 3, 1, 1} becomes {2, 3}, while the inner one of
    // {2, 1, 3} stays.
    std::vector<size_t> in, out;
    size_t numel;
};

TEST_F(Standin, DimensionsAreNormalisedAndStorageZeroFilled) {
    const std::vector<DimsCase> cases = {
        {{}, {1, 1}, 1},           {{4}, {4, 1}, 4}, {{2, 3, 1, 1}, {2, 3}, 6}, {{1, 1, 1}, {1, 1}, 1},
        {{2, 1, 3}, {2, 1, 3}, 6}, {{0}, {0, 1}, 0}, {{2, 0, 1}, {2, 0}, 0},    {{3, 2}, {3, 2}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        ArrayImpl* a = array(3, c.in);
        size_t n = 0, *dims = nullptr;
        h.getDimensions(a, &n, &dims);
        ASSERT_NE(dims, nullptr);
        EXPECT_EQ(std::vector<size_t>(dims, dims + n), c.out);
        // Asked a second time to see that the same address comes back. A fresh copy for each call
        // would leave the caller with memory that nobody frees.
        size_t n2 = 0, *dims2 = nullptr;
        h.getDimensions(a, &n2, &dims2);
        EXPECT_EQ(dims2, dims) << "dims must point at the array's own storage";
        EXPECT_EQ(h.numel(a), c.numel);
        // Where a dimension is 0 the expected vector is empty, so this also checks that an array
        // without elements can be read.
        EXPECT_EQ(valuesOf(a), std::vector<double>(c.numel, 0.0));
    }
}

// A slot that nothing was stored in reads as a 0-by-0 double array and not as null, for cell
// elements and struct fields alike.
TEST_F(Standin, ContainersDefaultToEmptyDoubles) {
    HArray c = view(array(23, {2, 1}));
    HArray s = view(structArray({1, 2}, {"a", "b"}));
    for (const HArray& e : {c.cellAt(0), c.cellAt(1), s.field(1, "a"), s.field(0, "b")}) {
        EXPECT_EQ(e.type(), 3);
        EXPECT_EQ(e.dims(), (std::vector<size_t>{0, 0}));
    }
    EXPECT_EQ(s.fieldNames(), (std::vector<std::string>{"a", "b"}));
}

// ---- error codes ----

struct CodeCase {
    // One operation and the code it must answer, 0 for success. The function receives the fixture
    // instead of capturing it, because the table is built before any test object exists.
    const char* name;
    int expected;
    std::function<int(Standin&)> run;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name for a failing
// parameter. Without it the struct would be shown as raw bytes, so it has to stay in the namespace
// of CodeCase.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class ErrorCodes : public Standin, public ::testing::WithParamInterface<CodeCase> {};

int createCode(Standin& t, int type, std::vector<size_t> dims) {
    ArrayImpl* a = nullptr;
    int rc = t.h.createArray(t.factory, type, dims.data(), dims.size(), &a);
    // Kept whatever the code was: if a call that should be refused succeeds after all, the case
    // fails on its code without leaking an array too.
    t.keep(a);
    return rc;
}

// Names are judged when the struct is made, not when they are added to the list, so the code comes
// from createStruct. The list stays the caller's on failure and is destroyed either way.
int structCode(Standin& t, std::vector<std::string> names) {
    NameListImpl* l = t.h.createNameList(names.size());
    for (const auto& n : names) t.h.addFieldName(l, n.data(), n.size());
    size_t dims[] = {1, 1};
    ArrayImpl* a = nullptr;
    int rc = t.h.createStruct(t.factory, dims, 2, l, &a);
    t.keep(a);
    t.h.destroyNameList(l);
    return rc;
}

// A 2x3x2 double array's reference after the given indices.
ReferenceImpl* ref232(Standin& t, std::vector<size_t> idx) { return t.ref(t.array(3, {2, 3, 2}), idx); }

int addIndexCode(Standin& t, std::vector<size_t> dims, std::vector<size_t> before, size_t index) {
    ReferenceImpl* r = t.ref(t.array(3, dims), before);
    // No case expects -1, so a setup that could not build the reference shows up as a failure
    // instead of passing for the code under test.
    return r ? t.h.addIndex(r, index) : -1;
}

// Element 0 of a 1-by-2 struct with the given fields, narrowed to `field` if given.
ReferenceImpl* structRef(Standin& t, std::vector<std::string> names, const char* field = nullptr) {
    // Without a field the reference designates the whole struct element, with one it designates
    // that field's slot. Several operations answer differently for the two, which the table below
    // relies on.
    ArrayImpl* s = t.structArray({1, 2}, names);
    return field ? t.fieldRef(s, 0, field) : t.ref(s, {0});
}

// Two dimensions of this size are each below the element limit of 2^48, but their product is 2^80,
// which wraps to 0 in a 64-bit size_t. A limit check on the plain product would let it through, so
// the multiplication itself has to be checked.
const size_t kBig = size_t{1} << 40;

// clang-format off
const CodeCase kCodeCases[] = {
    {"CreateStructTypeViaCreateArray", 8, [](Standin& t) { return createCode(t, 24, {1, 1}); }},
    {"CreateUnknownType", 8, [](Standin& t) { return createCode(t, 2, {1, 1}); }},
    {"CreateCell", 0, [](Standin& t) { return createCode(t, 23, {2, 2}); }},
    {"CreateOverElementLimit", 26, [](Standin& t) { return createCode(t, 3, {(size_t{1} << 48) + 1}); }},
    {"CreateCountOverflow", 26, [](Standin& t) { return createCode(t, 3, {kBig, kBig}); }},
    {"CreateAtElementLimitNoMemory", 19, [](Standin& t) { return createCode(t, 3, {size_t{1} << 48}); }},
    {"ScalarOfCell", 8,
     [](Standin& t) {
         ArrayImpl* a = nullptr;
         // The null value is not what is refused here: createScalar takes null for type 3, as
         // LiveCountsFollowEveryKind does. The cell type alone gives the code.
         int rc = t.h.createScalar(t.factory, 23, nullptr, &a);
         t.keep(a);
         return rc;
     }},
    {"BufferOfStruct", 8,
     [](Standin& t) {
         void* b = nullptr;
         fn::BufferRelease rel = nullptr;
         // Four elements are far below the limit, so the type is the sole reason for the refusal.
         return t.h.createBuffer(t.factory, &b, &rel, 24, 4);
     }},
    {"BufferOverElementLimit", 26,
     [](Standin& t) {
         void* b = nullptr;
         fn::BufferRelease rel = nullptr;
         // One element over the limit. Exactly 2^48 elements pass the limit check and answer 19
         // for lack of memory, as CreateAtElementLimitNoMemory shows, so the two codes mark the
         // two sides of the boundary.
         return t.h.createBuffer(t.factory, &b, &rel, 3, (size_t{1} << 48) + 1);
     }},
    {"StructDuplicateName", 18, [](Standin& t) { return structCode(t, {"a", "b", "a"}); }},
    {"StructEmptyName", 47, [](Standin& t) { return structCode(t, {""}); }},
    {"StructNameStartsWithDigit", 47, [](Standin& t) { return structCode(t, {"1a"}); }},
    {"StructNameStartsWithUnderscore", 47, [](Standin& t) { return structCode(t, {"_a"}); }},
    {"StructNameWithDash", 47, [](Standin& t) { return structCode(t, {"a-b"}); }},
    {"StructNameWithNul", 47, [](Standin& t) { return structCode(t, {std::string("a\0b", 3)}); }},
    {"StructNameNonAscii", 47, [](Standin& t) { return structCode(t, {"a\xc3\xa9"}); }},
    {"StructName64Chars", 47, [](Standin& t) { return structCode(t, {"a" + std::string(63, 'x')}); }},
    {"StructName63Chars", 0, [](Standin& t) { return structCode(t, {"a" + std::string(60, 'x') + "_9"}); }},
    {"RefIndexPastEnd", 1,
     [](Standin& t) {
         ReferenceImpl* r = nullptr;
         // A 2-by-3 array has the linear indices 0 to 5, so 6 is the first one past the end.
         return t.h.createReference(t.array(3, {2, 3}), 6, &r);
     }},
    {"RefIntoEmpty", 21,
     [](Standin& t) {
         ReferenceImpl* r = nullptr;
         // Index 0 of an array without elements has a code of its own, 21, instead of the 1 given
         // for an index past the end.
         return t.h.createReference(t.array(3, {0, 3}), 0, &r);
     }},
    {"SubscriptsBeyondDims", 6, [](Standin& t) { return addIndexCode(t, {2, 3}, {0, 0}, 0); }},
    {"SubscriptPastDim", 1, [](Standin& t) { return addIndexCode(t, {2, 3}, {0}, 3); }},
    {"LinearIndexPastFirstDim", 1, [](Standin& t) { return addIndexCode(t, {2, 3}, {4}, 0); }},
    {"SubscriptsWithinDims", 0, [](Standin& t) { return addIndexCode(t, {2, 3, 2}, {1, 2}, 1); }},
    {"IndexAfterField", 2, [](Standin& t) { return t.h.addIndex(structRef(t, {"f"}, "f"), 0); }},
    {"FewerSubscriptsThanDims", 5,
     [](Standin& t) {
         void* p = nullptr;
         // Too few subscripts are no error while the reference is being built, since more may
         // follow. The count is judged when the element is asked for: two subscripts on three
         // dimensions answer 5, whereas a single linear index is accepted.
         return t.h.element(ref232(t, {0, 0}), &p);
     }},
    {"FieldOfNumeric", 3, [](Standin& t) { return t.h.addField(ref232(t, {0}), "f", 1); }},
    {"FieldOfCell", 3, [](Standin& t) { return t.h.addField(t.ref(t.array(23, {2, 1}), {1}), "f", 1); }},
    {"SecondField", 7, [](Standin& t) { return t.h.addField(structRef(t, {"f", "g"}, "f"), "g", 1); }},
    {"UnknownField", 10, [](Standin& t) { return t.h.addField(structRef(t, {"f"}), "g", 1); }},
    {"FieldNameNotPrefix", 10, [](Standin& t) { return t.h.addField(structRef(t, {"ab"}), "a", 1); }},
    {"CheckTypeMatches", 0, [](Standin& t) { return t.h.checkArrayType(t.ref(t.array(23, {1, 1}), {0}), 3, false); }},
    {"CheckTypeDiffers", 8, [](Standin& t) { return t.h.checkArrayType(structRef(t, {"f"}, "f"), 4, true); }},
    {"CheckTypeOfNumericElement", 9, [](Standin& t) { return t.h.checkArrayType(ref232(t, {0}), 3, false); }},
    {"CheckTypeOfStructElement", 9, [](Standin& t) { return t.h.checkArrayType(structRef(t, {"f"}), 24, false); }},
    {"ElementOfFieldRef", 9,
     [](Standin& t) {
         void* p = nullptr;
         // A field's slot gives no element address, unlike the slot of a cell, whose address
         // SlotsGetAndSetSharedValues reads through the same operation.
         return t.h.element(structRef(t, {"f"}, "f"), &p);
     }},
    {"ElementTypeOfFieldRef", 9,
     [](Standin& t) {
         int type = -1;
         return t.h.elementType(structRef(t, {"f"}, "f"), &type);
     }},
    {"SetScalarWrongType", 8,
     [](Standin& t) {
         float v = 1;
         // The array holds type 3 and the value is offered as type 4. No conversion takes place:
         // the types must be equal.
         return t.h.setScalar(ref232(t, {0}), 4, &v);
     }},
    {"SetScalarIntoCell", 9,
     [](Standin& t) {
         double v = 1;
         // The slot holds an empty double array and the scalar is a double too, yet the write is
         // refused. A slot takes whole arrays through setArray.
         return t.h.setScalar(t.ref(t.array(23, {1, 1}), {0}), 3, &v);
     }},
    {"SetScalarIntoField", 9,
     [](Standin& t) {
         double v = 1;
         return t.h.setScalar(structRef(t, {"f"}, "f"), 3, &v);
     }},
    {"SetArrayIntoNumeric", 9, [](Standin& t) { return t.h.setArray(ref232(t, {0}), t.array(3, {1, 1})); }},
    {"SetArrayIntoStructElement", 9, [](Standin& t) { return t.h.setArray(structRef(t, {"f"}), t.array(3, {1, 1})); }},
};

// clang-format on

TEST_P(ErrorCodes, Code) { EXPECT_EQ(GetParam().run(*this), GetParam().expected); }

// The case name becomes the end of the test name, as in Table/ErrorCodes.Code/CreateCell.
// GoogleTest requires these names to be unique and made of letters, digits and underscores, so a
// new row must follow that.
INSTANTIATE_TEST_SUITE_P(Table, ErrorCodes, ::testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Standin, ConversionAcceptsExactTypeOnly) {
    for (int target : {0, 3, 4, 9, 23})
        for (int actual : {0, 3, 4, 9, 23}) {
            // Starts as the opposite of the expected answer, so a call that leaves it unwritten
            // fails the check.
            bool ok = !(target == actual);
            // A mismatch is not an error: the code is 0 for every pair and the verdict comes back
            // through the last argument.
            EXPECT_EQ(h.isValidConversion(target, actual, &ok), 0);
            EXPECT_EQ(ok, target == actual) << target << " <- " << actual;
        }
}

// ---- copy-on-write ----

enum class Sharer { None, Handle, Slot, Reference, Iterators };

// Mode 0 copies when the caller says it is not the sole holder or when another owner exists. Mode
// 1 copies even an unshared array, and mode 2 copies nothing even for a shared one. The sharer
// says who else has hold of the data when unshare is called.
struct CowCase {
    const char* name;
    int mode;
    bool soleHolder;
    Sharer sharer;
    bool copies;
};

void PrintTo(const CowCase& c, std::ostream* os) { *os << c.name; }

class CopyOnWrite : public Standin, public ::testing::WithParamInterface<CowCase> {};

TEST_P(CopyOnWrite, Unshare) {
    const CowCase& c = GetParam();
    qdaTestSetUnshareMode(c.mode);
    qdaTestLogEnable(1);
    ArrayImpl* a = doubles({1, 2, 3}, {1, 3});
    IteratorImpl *b = nullptr, *e = nullptr;
    switch (c.sharer) {
        case Sharer::None: break;
        case Sharer::Handle: keep(qdaHostRetain(a)); break;
        // The cell is made with null dimensions and one element, so its slot becomes a second
        // owner of the data without a further handle for the test to manage.
        case Sharer::Slot: keep(qdaHostCreateCell(nullptr, 0, &a)); break;
        case Sharer::Reference: ref(a, {1}); break;
        case Sharer::Iterators:
            // Not kept by the fixture, which has no list for iterators. They are destroyed at the
            // end of the test, after their positions have been compared.
            b = h.begin(a, true);
            e = h.end(a, true);
            break;
    }
    ArrayImpl* copy = nullptr;
    EXPECT_EQ(h.unshare(a, c.soleHolder, &copy), c.copies);
    EXPECT_EQ(copy != nullptr, c.copies);
    QdaLogEntry entry{};
    // Reads the last entry, which is the unshare as long as no other logged operation runs in
    // between. Keep new calls to the library below this check.
    ASSERT_TRUE(qdaTestLogEntry(qdaTestLogSize() - 1, &entry));
    EXPECT_EQ(entry.operation, 55);
    EXPECT_EQ(entry.a, c.soleHolder);
    EXPECT_EQ(entry.b, c.copies);
    EXPECT_EQ(entry.handle, a);
    if (copy) {
        keep(copy);
        EXPECT_NE(copy, a);
        // A new handle would not be enough, since handles can share storage. The copy must have
        // data of its own, or the write below would reach the original.
        EXPECT_FALSE(qdaHostSameData(copy, a));
        EXPECT_TRUE(qdaTestIsLive(QDA_KIND_ARRAY, a));
        double v = 9;
        // Writes 9 into the copy alone, so the copy reads 9, 2, 3 and the original still 1, 2, 3.
        ASSERT_EQ(h.setScalar(ref(copy, {0}), 3, &v), 0);
        EXPECT_EQ(valuesOf(copy), (std::vector<double>{9, 2, 3}));
        EXPECT_EQ(valuesOf(a), (std::vector<double>{1, 2, 3}));
    }
    if (b) {
        // Iterators do not own: both stay in the original storage.
        void *pb = nullptr, *pe = nullptr;
        h.iteratorElement(b, &pb);
        h.iteratorElement(e, &pe);
        EXPECT_EQ(pb, qdaHostData(a));
        // The end iterator stands one past the last element: three doubles of 8 bytes, 24 bytes
        // after the first.
        EXPECT_EQ(static_cast<char*>(pe) - static_cast<char*>(pb), 3 * 8);
        h.destroyIterator(b);
        h.destroyIterator(e);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CopyOnWrite,
                         ::testing::Values(CowCase{"SoleUnshared", 0, true, Sharer::None, false},
                                           CowCase{"NotSoleHolder", 0, false, Sharer::None, true},
                                           CowCase{"SharedWithHandle", 0, true, Sharer::Handle, true},
                                           CowCase{"SharedWithSlot", 0, true, Sharer::Slot, true},
                                           CowCase{"ReferenceIsNoOwner", 0, true, Sharer::Reference, false},
                                           CowCase{"IteratorsAreNoOwners", 0, true, Sharer::Iterators, false},
                                           CowCase{"AlwaysMode", 1, true, Sharer::None, true},
                                           CowCase{"NeverModeShared", 2, false, Sharer::Handle, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Standin, CellCopyIsShallowAndSlotsStayCopyOnWrite) {
    HArray x = HArray::scalar(1.0), y = HArray::str("y");
    HArray c = HArray::cell({1, 2}, {&x, &y});
    ArrayImpl* copy = nullptr;
    // Saying that the caller is not the sole holder forces the copy, although this handle is the
    // only owner of the cell.
    ASSERT_TRUE(h.unshare(c.get(), false, &copy));
    HArray cp = HArray::adopt(copy);
    // The cell has new storage for its slots, but each slot still shares its element's data with
    // the original cell.
    EXPECT_FALSE(cp.sameData(c));
    EXPECT_TRUE(cp.cellAt(0).sameData(x));
    EXPECT_TRUE(cp.cellAt(1).sameData(c.cellAt(1)));
    // The element is now held by x, c and the copy: unsharing it copies.
    ArrayImpl* element = nullptr;
    h.getArray(ref(cp.get(), {0}), &element);
    HArray el = HArray::adopt(element);
    ArrayImpl* elementCopy = nullptr;
    // The caller claims to be the sole holder, but the other owners of the element's data count as
    // well, so a copy is made all the same. Editing a nested element takes these steps: get it,
    // unshare it, change it and store it back.
    EXPECT_TRUE(h.unshare(el.get(), true, &elementCopy));
    HArray elCopy = HArray::adopt(elementCopy);
    // Puts the separate element into the copy's slot. The original cell keeps sharing with x,
    // which shows that the two cells' slots are independent.
    ASSERT_EQ(h.setArray(ref(cp.get(), {0}), elCopy.get()), 0);
    EXPECT_TRUE(cp.cellAt(0).sameData(elCopy));
    EXPECT_TRUE(c.cellAt(0).sameData(x));
}

// ---- references ----

TEST_F(Standin, SubscriptsAddressColumnMajorElements) {
    // In column-major order the first subscript runs fastest, so for 2x3x2 the linear index is i +
    // 2*j + 6*k. {1, 2, 1} gives 1 + 4 + 6 = 11 and {0, 1, 1} gives 0 + 2 + 6 = 8, while a lone
    // index is taken as linear already.
    ArrayImpl* a = array(3, {2, 3, 2});
    const double* base = static_cast<const double*>(qdaHostData(a));
    const struct {
        std::vector<size_t> idx;
        size_t linear;
    } cases[] = {{{7}, 7}, {{1, 2, 1}, 11}, {{0, 1, 1}, 8}, {{1, 0, 0}, 1}};
    for (const auto& c : cases) {
        ReferenceImpl* r = ref(a, c.idx);
        ASSERT_NE(r, nullptr);
        void* p = nullptr;
        ASSERT_EQ(h.element(r, &p), 0);
        EXPECT_EQ(p, base + c.linear);
        // A value derived from the position, such as 111 for index 11, so that a write landing on
        // another case's element would be noticed.
        const double v = 100.0 + static_cast<double>(c.linear);
        ASSERT_EQ(h.setScalar(r, 3, const_cast<double*>(&v)), 0);
        EXPECT_EQ(base[c.linear], v);
    }
}

TEST_F(Standin, ElementTypes) {
    const struct {
        ArrayImpl* a;
        int type;
    } cases[] = {{array(6, {2, 2}), 6}, {array(23, {2, 1}), 23}, {structArray({1, 2}, {"f"}), 24}};
    for (const auto& c : cases) {
        int type = -1;
        // For a cell or a struct the answer is the container's own type, 23 or 24, and not type 3
        // of the empty array in the slot.
        EXPECT_EQ(h.elementType(ref(c.a, {1}), &type), 0);
        EXPECT_EQ(type, c.type);
    }
}

TEST_F(Standin, SlotsGetAndSetSharedValues) {
    ArrayImpl* c = array(23, {1, 2});
    ArrayImpl* s = structArray({2, 1}, {"f", "g"});
    ArrayImpl* v = doubles({4, 5}, {2, 1});
    for (ReferenceImpl* r : {ref(c, {1}), fieldRef(s, 1, "g")}) {
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(h.setArray(r, v), 0);
        ArrayImpl* got = nullptr;
        h.getArray(r, &got);
        ASSERT_NE(got, nullptr);
        keep(got);
        // Reading a slot gives a new handle, which the caller must release, on the same data.
        // Neither storing nor reading copies the values.
        EXPECT_NE(got, v);
        EXPECT_TRUE(qdaHostSameData(got, v));
        EXPECT_EQ(h.checkArrayType(r, 3, false), 0);
    }
    EXPECT_TRUE(view(s).field(1, "g").sameData(view(v)));
    // The neighbours, the other field of the same element and the same field of the other element,
    // must still be empty. A wrong slot computation would show here.
    EXPECT_EQ(view(s).field(1, "f").numel(), 0u);
    EXPECT_EQ(view(s).field(0, "g").numel(), 0u);
    // The cell element's slot address is the second slot.
    void *p0 = nullptr, *p1 = nullptr;
    ASSERT_EQ(h.element(ref(c, {0}), &p0), 0);
    ASSERT_EQ(h.element(ref(c, {1}), &p1), 0);
    // Cell slots lie next to each other and each is one pointer wide.
    EXPECT_EQ(static_cast<char*>(p1) - static_cast<char*>(p0), static_cast<std::ptrdiff_t>(sizeof(void*)));
    // Not a slot: no array.
    ArrayImpl* none = v;
    // The variable starts as a valid handle, so null afterwards proves that the operation cleared
    // it. It returns no code, and null is the sole sign that a numeric element holds no array.
    h.getArray(ref(v, {0}), &none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(Standin, StoringACellIntoItselfStoresItsOldValue) {
    ArrayImpl* c = array(23, {1, 2});
    ArrayImpl* inner = array(23, {1, 1});
    // The inner cell's slot shares the storage of c, so the next line's write into c shows through
    // it too. The last store would then close a loop from c through inner back to c, unless the
    // value stored is cut off from c.
    ASSERT_EQ(h.setArray(ref(inner, {0}), c), 0);  // inner{1} = c
    ASSERT_EQ(h.setArray(ref(c, {0}), c), 0);      // c{1} = c
    ASSERT_EQ(h.setArray(ref(c, {1}), inner), 0);  // c{2} = inner, which holds c
    HArray cv = view(c);
    EXPECT_EQ(cv.cellAt(0).type(), 23);
    // The cell stored into c is its value from before the store, whose first slot was still an
    // empty double array, hence type 3 one level down.
    EXPECT_EQ(cv.cellAt(0).cellAt(0).type(), 3);
    // Here c appears as it was just before the third store. Its first slot already held the
    // earlier cell by then, so this level has type 23, and the next line checks that it is not the
    // storage of c itself.
    EXPECT_EQ(cv.cellAt(1).cellAt(0).cellAt(0).type(), 23);
    EXPECT_FALSE(cv.cellAt(1).cellAt(0).sameData(cv));
}

// ---- iterators ----

TEST_F(Standin, IteratorsWalkTheStorage) {
    ArrayImpl* a = doubles({1, 2, 3}, {3, 1});
    const double* base = static_cast<const double*>(qdaHostData(a));
    // The two generations of begin and end must behave alike, so the same walk runs over each
    // pair.
    for (auto [mkBegin, mkEnd] : {std::pair{h.begin, h.end}, std::pair{h.beginV2, h.endV2}}) {
        IteratorImpl* it = mkBegin(a, false);
        IteratorImpl* e = mkEnd(a, false);
        std::vector<const void*> seen;
        while (!h.iteratorsEqual(it, e)) {
            void* p = nullptr;
            h.iteratorElement(it, &p);
            seen.push_back(p);
            h.increment(it);
        }
        EXPECT_EQ(seen, (std::vector<const void*>{base, base + 1, base + 2}));
        void* pe = nullptr;
        h.iteratorElement(e, &pe);
        // The end position has an address but no element. It may be compared, but reading through
        // it would run past the storage.
        EXPECT_EQ(pe, base + 3);
        IteratorImpl* clone = h.cloneIterator(e);
        EXPECT_TRUE(h.iteratorsEqual(clone, e));
        for (IteratorImpl* i : {it, e, clone}) h.destroyIterator(i);
    }
    // Same position in other data is not equal.
    ArrayImpl* b = doubles({1, 2, 3}, {3, 1});
    IteratorImpl* ia = h.begin(a, false);
    IteratorImpl* ib = h.begin(b, false);
    // Equality covers the storage as well as the position: two iterators at the start of arrays
    // with equal values still differ.
    EXPECT_FALSE(h.iteratorsEqual(ia, ib));
    h.destroyIterator(ia);
    h.destroyIterator(ib);
}

TEST_F(Standin, IteratorReferenceDesignatesTheCell) {
    HArray x = HArray::scalar(7.0);
    HArray c = HArray::cell({1, 2}, {nullptr, &x});
    IteratorImpl* it = h.begin(c.get(), true);
    // Moves to the second slot, the one that holds x, so a reference that ignored the iterator's
    // position would yield a different array.
    h.increment(it);
    ReferenceImpl* r = nullptr;
    h.iteratorReference(it, &r);
    ASSERT_NE(r, nullptr);
    keep(r);
    ArrayImpl* got = nullptr;
    h.getArray(r, &got);
    EXPECT_TRUE(qdaHostSameData(keep(got), x.get()));
    h.destroyIterator(it);
    // Neither the reference nor the iterator kept the cell from being the sole owner.
    ArrayImpl* copy = nullptr;
    // Asked as the sole holder, with the reference still alive until TearDown. The answer is no
    // copy, so the cell may be written in place.
    EXPECT_FALSE(h.unshare(c.get(), true, &copy));
}

// A reference or iterator holds on to the storage, yet does not count as an owner for unshare. The
// two rules go together: positions stay readable after the array handle is gone, but they do not
// force a copy.
TEST_F(Standin, HandlesKeepDataAliveAfterTheirArrayIsReleased) {
    // The raw handle is not given to keep, because the test destroys it itself halfway through.
    ArrayImpl* a = HArray::numeric<int32_t>({5, 6}, {1, 2}).release();
    ReferenceImpl* r = nullptr;
    ASSERT_EQ(h.createReference(a, 1, &r), 0);
    IteratorImpl* it = h.begin(a, false);
    h.destroyArray(a);
    void* p = nullptr;
    ASSERT_EQ(h.element(r, &p), 0);
    EXPECT_EQ(*static_cast<int32_t*>(p), 6);
    h.iteratorElement(it, &p);
    EXPECT_EQ(*static_cast<int32_t*>(p), 5);
    h.destroyReference(r);
    h.destroyIterator(it);
}

// ---- buffers ----

int g_released = 0;
// Counts each release and really frees the memory, so buffers handed out with it must come from
// the C allocation functions. A second release would be a double free besides a wrong count.
void countingRelease(void* p) {
    ++g_released;
    std::free(p);
}

// One way for a buffer to be passed in. The flag withLayout selects operation 110 instead of 11.
// Layout 0 is column-major, 1 is row-major, and other values are refused with 23.
struct BufferCase {
    const char* name;
    int expected;
    bool withLayout;
    int type;
    std::vector<size_t> dims;
    int layout;
    int inject;  // code injected into the call, 0 for none
    bool deadFactory;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class BufferOwnership : public Standin, public ::testing::WithParamInterface<BufferCase> {};

// Calling either operation gives the buffer away whatever the result. On failure it is released
// before the call returns, and on success the array or the conversion releases it. A caller that
// freed it after an error would free it twice.
TEST_P(BufferOwnership, BufferIsFreedExactlyOnce) {
    const BufferCase& c = GetParam();
    g_released = 0;
    const int opNum = c.withLayout ? 110 : 11;
    if (c.inject) qdaTestInjectError(opNum, 1, c.inject);
    // Six elements of 8 bytes, enough for the 2-by-3 and 3-by-2 doubles below. The case with huge
    // dimensions is refused, so the small buffer is not read at that size.
    void* buf = std::calloc(6, 8);
    ArrayFactoryImpl* f = factory;
    ArrayFactoryImpl* dead = nullptr;
    if (c.deadFactory) {
        // Made and destroyed at once, which leaves the address of a factory that is no longer
        // live. The call must answer 20 and still release the buffer.
        ASSERT_EQ(h.createFactory(&dead), 0);
        h.destroyFactory(dead);
        f = dead;
    }
    std::vector<size_t> dims = c.dims;
    ArrayImpl* a = reinterpret_cast<ArrayImpl*>(&dims);  // must be overwritten
    const int rc = c.withLayout
                       ? h.fromBufferLayout(f, c.type, dims.data(), dims.size(), buf, countingRelease, &a, c.layout)
                       : h.fromBuffer(f, c.type, dims.data(), dims.size(), buf, countingRelease, &a);
    EXPECT_EQ(rc, c.expected);
    if (rc != 0) {
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(g_released, 1);
    } else {
        // Column-major buffers are taken over; a row-major one is converted
        // and released at once.
        EXPECT_EQ(g_released, c.layout == 1 ? 1 : 0);
        // A buffer that is taken over becomes the array's storage at the same address, while a
        // converted one leaves the array with storage of its own.
        EXPECT_EQ(qdaHostData(a) == buf, c.layout == 0);
        h.destroyArray(a);
        // The count ends at 1 on both paths: for a buffer taken over this destroy releases it, for
        // a converted one it was released before and must not be again.
        EXPECT_EQ(g_released, 1);
    }
    if (c.deadFactory) qdaTestReset();  // the dead factory was counted as a bad handle
}

INSTANTIATE_TEST_SUITE_P(Table, BufferOwnership,
                         ::testing::Values(BufferCase{"Taken", 0, false, 3, {2, 3}, 0, 0, false},
                                           BufferCase{"TakenWithLayout", 0, true, 3, {2, 3}, 0, 0, false},
                                           BufferCase{"RowMajorConverted", 0, true, 3, {3, 2}, 1, 0, false},
                                           BufferCase{"NonNumericType", 8, false, 23, {2, 3}, 0, 0, false},
                                           BufferCase{"NonNumericTypeWithLayout", 8, true, 24, {2, 3}, 0, 0, false},
                                           BufferCase{"BadLayout", 23, true, 3, {2, 3}, 2, 0, false},
                                           BufferCase{"TooLarge", 26, false, 3, {kBig, kBig}, 0, 0, false},
                                           BufferCase{"Injected", 77, false, 3, {2, 3}, 0, 77, false},
                                           BufferCase{"InjectedWithLayout", 78, true, 3, {2, 3}, 1, 78, false},
                                           BufferCase{"DeadFactory", 20, false, 3, {2, 3}, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows 1 2 3 and 4 5 6 become 1 4 2 5 3 6, read column by column. For 2x3x2 the source index
// is 6*i + 2*j + k with i running fastest, giving 0, 6, 2, 8 and so on. Arrays with at most one
// dimension above 1 keep their order.
TEST_F(Standin, RowMajorBuffersAreConvertedToColumnMajor) {
    const struct {
        std::vector<size_t> dims;
        std::vector<int16_t> rowMajor, columnMajor;
    } cases[] = {
        {{2, 3}, {1, 2, 3, 4, 5, 6}, {1, 4, 2, 5, 3, 6}},
        {{2, 3, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 6, 2, 8, 4, 10, 1, 7, 3, 9, 5, 11}},
        {{4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {{1, 3}, {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        void* buf = nullptr;
        fn::BufferRelease release = nullptr;
        ASSERT_EQ(h.createBuffer(factory, &buf, &release, 7, c.rowMajor.size()), 0);
        // Type 7 holds 16-bit integers, hence two bytes for each element.
        std::memcpy(buf, c.rowMajor.data(), c.rowMajor.size() * 2);
        std::vector<size_t> dims = c.dims;
        ArrayImpl* a = nullptr;
        ASSERT_EQ(h.fromBufferLayout(factory, 7, dims.data(), dims.size(), buf, release, &a, 1), 0);
        // The conversion has already released the host's buffer, before the array itself goes.
        EXPECT_EQ(qdaTestLive(QDA_KIND_BUFFER), 0u);
        EXPECT_EQ(view(keep(a)).values<int16_t>(), c.columnMajor);
    }
}

TEST_F(Standin, HostBuffersCountUntilTakenOver) {
    void* buf = nullptr;
    fn::BufferRelease release = nullptr;
    ASSERT_EQ(h.createBuffer(factory, &buf, &release, 4, 0), 0) << "an empty buffer is allowed";
    ASSERT_NE(buf, nullptr);
    EXPECT_TRUE(qdaTestIsLive(QDA_KIND_BUFFER, buf));
    // The release function that came with the buffer both frees it and takes it off the live
    // count.
    release(buf);
    EXPECT_EQ(qdaTestLive(QDA_KIND_BUFFER), 0u);

    ASSERT_EQ(h.createBuffer(factory, &buf, &release, 4, 3), 0);
    const float v[] = {1, 2, 3};
    std::memcpy(buf, v, sizeof v);
    size_t dims[] = {3};
    ArrayImpl* a = nullptr;
    ASSERT_EQ(h.fromBuffer(factory, 4, dims, 1, buf, release, &a), 0);
    // A buffer that was taken over stops counting as a buffer, although its memory lives on as the
    // array's data, at the same address as the last check shows. From then on the array's release
    // ends it.
    EXPECT_EQ(qdaTestLive(QDA_KIND_BUFFER), 0u);
    EXPECT_EQ(view(keep(a)).values<float>(), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(qdaHostData(a), buf);
}

// ---- name lists ----

TEST_F(Standin, NameListsKeepExactBytes) {
    qdaTestLogEnable(1);
    NameListImpl* l = h.createNameList(2);
    // Neither name is valid for a struct: one holds a NUL and the other has 70 characters where 63
    // is the most. The list takes both as they are, and the refusal comes from createStruct.
    const std::string withNul("ab\0c", 4), longName(70, 'n');
    h.addFieldName(l, withNul.data(), withNul.size());
    h.addFieldName(l, longName.data(), longName.size());
    size_t dims[] = {1, 1};
    ArrayImpl* a = nullptr;
    EXPECT_EQ(h.createStruct(factory, dims, 2, l, &a), 47);
    h.destroyNameList(l);

    std::vector<std::string> logged;
    for (size_t i = 0; i < qdaTestLogSize(); ++i) {
        QdaLogEntry e{};
        ASSERT_TRUE(qdaTestLogEntry(i, &e));
        if (e.operation == 8) {
            EXPECT_EQ(e.handle, l);
            // An entry stores up to 64 bytes of text but the full length beside them, so the
            // length has to be capped before reading. For the 70-character name it says 70 while
            // 64 bytes are there.
            logged.emplace_back(e.text, std::min(e.textLength, sizeof e.text));
            if (e.textLength > sizeof e.text) {
                EXPECT_EQ(e.textLength, longName.size());
            }
        }
    }
    EXPECT_EQ(logged, (std::vector<std::string>{withNul, longName.substr(0, 64)}));

    // A field is matched by its exact bytes, not as a C string.
    ArrayImpl* s = structArray({1, 1}, {"ab"});
    ReferenceImpl* r = ref(s, {0});
    // Three bytes, the last of them NUL, do not match the two-byte name "ab", though a C string
    // comparison would call them equal. The refusal leaves the reference as it was, so the next
    // line can still add the field. There "abc" with length 2 is exactly "ab".
    EXPECT_EQ(h.addField(r, "ab\0", 3), 10);
    EXPECT_EQ(h.addField(r, "abc", 2), 0);
}

// ---- test controls ----

TEST_F(Standin, AbsentOperationsAndLookupCounts) {
    EXPECT_EQ(qdaTestLookups(110), 0u);
    qdaTestSetAbsent(110, 1);
    qdaTestSetAbsent(57, 1);
    // An operation marked absent is looked up like one the host does not know: the answer is null.
    // The lookup is counted all the same, for unknown numbers too.
    EXPECT_EQ(get_function_ptr(110), nullptr);
    EXPECT_EQ(get_function_ptr(57), nullptr);
    EXPECT_NE(get_function_ptr(58), nullptr);
    EXPECT_EQ(get_function_ptr(9999), nullptr);
    EXPECT_EQ(get_function_ptr(2), nullptr);
    EXPECT_EQ(qdaTestLookups(110), 1u);
    EXPECT_EQ(qdaTestLookups(9999), 1u);
    qdaTestSetAbsent(57, 0);
    EXPECT_NE(get_function_ptr(57), nullptr);
    qdaTestReset();
    EXPECT_NE(get_function_ptr(110), nullptr);
    // The reset set the count back to zero and made the operation present again, so this 1 is the
    // single lookup after it.
    EXPECT_EQ(qdaTestLookups(110), 1u);
}

TEST_F(Standin, InjectionHitsTheKthCall) {
    ArrayImpl* a = array(9, {1, 1});
    // Counted from the reset in SetUp, the third call of operation 53 fails with 42. It fires
    // once: the calls before and after it answer 0.
    qdaTestInjectError(53, 3, 42);
    qdaTestInjectError(56, 1, 99);
    std::vector<int> codes;
    for (int i = 0; i < 4; ++i) {
        int type = -1;
        codes.push_back(h.getType(a, &type));
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 42, 0}));
    // Starts as a non-null address, so the check for null proves that the failing call wrote its
    // result.
    ReferenceImpl* r = reinterpret_cast<ReferenceImpl*>(a);
    EXPECT_EQ(h.createReference(a, 0, &r), 99);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(h.createReference(a, 0, &r), 0);
    keep(r);
    // Calls that were made to fail are counted like the others: four of one operation and two of
    // the other.
    EXPECT_EQ(qdaTestCalls(53), 4u);
    EXPECT_EQ(qdaTestCalls(56), 2u);
}

TEST_F(Standin, CallLogRecordsArguments) {
    ArrayImpl* a = array(3, {2, 2});
    qdaTestLogEnable(1);
    ArrayImpl* made = nullptr;
    size_t dims[] = {2, 2, 2};
    h.createArray(factory, 4, dims, 3, &made);
    keep(made);
    // Leaves two entries in the log, one for createReference with index 1 and one for addIndex
    // with index 1.
    ReferenceImpl* r = ref(a, {1, 1});
    // Refused, since a numeric element has no fields, but logged with its text. The log records
    // what was asked, not what succeeded.
    h.addField(r, "xy", 2);
    bool ok = false;
    h.isValidConversion(3, 4, &ok);
    h.checkArrayType(r, 9, true);
    IteratorImpl* it = h.end(a, true);
    h.destroyIterator(it);
    qdaTestLogEnable(0);
    int type = 0;
    h.getType(a, &type);  // not logged

    const struct {
        int op;
        int64_t a, b;
        const void* handle;
    } expected[] = {{1, 4, 3, factory},  {56, 1, 0, a}, {16, 1, 0, r}, {19, 0, 0, r},
                    {59, 3, 4, nullptr}, {90, 9, 1, r}, {58, 1, 0, a}, {64, 0, 0, it}};
    // Stops the test if the counts differ, because the loop reads both lists by the same index.
    ASSERT_EQ(qdaTestLogSize(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        QdaLogEntry e{};
        ASSERT_TRUE(qdaTestLogEntry(i, &e));
        EXPECT_EQ(e.operation, expected[i].op) << i;
        EXPECT_EQ(e.a, expected[i].a) << i;
        EXPECT_EQ(e.b, expected[i].b) << i;
        // The iterator in the last row is already destroyed. Its address is compared but not
        // followed.
        EXPECT_EQ(e.handle, expected[i].handle) << i;
    }
    QdaLogEntry field{};
    ASSERT_TRUE(qdaTestLogEntry(3, &field));
    EXPECT_EQ(std::string(field.text, field.textLength), "xy");
    EXPECT_EQ(qdaTestCalls(53), 1u) << "calls are counted with the log off";
    qdaTestLogClear();
    EXPECT_EQ(qdaTestLogSize(), 0u);
}

TEST_F(Standin, LiveCountsFollowEveryKind) {
    // The fixture's factory is live already, so the counts are compared with this baseline and not
    // with zero.
    std::array<size_t, QDA_KIND_COUNT> before{};
    for (int k = 0; k < QDA_KIND_COUNT; ++k) before[k] = qdaTestLive(k);
    ArrayImpl* a = nullptr;
    ASSERT_EQ(h.createScalar(factory, 3, nullptr, &a), 0);
    ReferenceImpl* r = nullptr;
    ASSERT_EQ(h.createReference(a, 0, &r), 0);
    IteratorImpl* it = h.begin(a, false);
    ArrayFactoryImpl* f2 = nullptr;
    ASSERT_EQ(h.createFactory(&f2), 0);
    NameListImpl* l = h.createNameList(0);
    void* buf = nullptr;
    fn::BufferRelease release = nullptr;
    ASSERT_EQ(h.createBuffer(factory, &buf, &release, 6, 5), 0);
    // The handles stand in the order of the kind constants, since the loops use the index as the
    // kind. A further kind needs its handle added here, or its entry is null and its count does
    // not rise.
    const void* handles[QDA_KIND_COUNT] = {a, r, it, f2, l, buf};
    for (int k = 0; k < QDA_KIND_COUNT; ++k) {
        EXPECT_EQ(qdaTestLive(k), before[k] + 1) << k;
        EXPECT_TRUE(qdaTestIsLive(k, handles[k])) << k;
        // The same address is asked for under the next kind, wrapping from the last to the first,
        // to show that handles are tracked by kind and not by address alone.
        EXPECT_FALSE(qdaTestIsLive((k + 1) % QDA_KIND_COUNT, handles[k])) << k;
    }
    // The array goes first, while a reference and an iterator still use its data. The counts
    // follow handles, so its own drops without waiting for theirs.
    h.destroyArray(a);
    h.destroyReference(r);
    h.destroyIterator(it);
    h.destroyFactory(f2);
    h.destroyNameList(l);
    release(buf);
    for (int k = 0; k < QDA_KIND_COUNT; ++k) {
        EXPECT_EQ(qdaTestLive(k), before[k]) << k;
        EXPECT_FALSE(qdaTestIsLive(k, handles[k])) << k;
    }
}

TEST_F(Standin, BadReleasesAreCountedAndHarmless) {
    ArrayImpl* a = nullptr;
    ASSERT_EQ(h.createScalar(factory, 3, nullptr, &a), 0);
    // A second handle on the same data with a release of its own. Releasing one of the two must
    // not make the release of the other a bad one.
    ArrayImpl* b = qdaHostRetain(a);
    ReferenceImpl* r = nullptr;
    ASSERT_EQ(h.createReference(a, 0, &r), 0);
    IteratorImpl* it = h.begin(a, false);
    ArrayFactoryImpl* f2 = nullptr;
    ASSERT_EQ(h.createFactory(&f2), 0);
    NameListImpl* l = h.createNameList(0);
    void* buf = nullptr;
    fn::BufferRelease release = nullptr;
    ASSERT_EQ(h.createBuffer(factory, &buf, &release, 6, 5), 0);
    const std::vector<std::function<void()>> releases = {
        [&] { h.destroyArray(a); },     [&] { qdaHostRelease(b); },    [&] { h.destroyReference(r); },
        [&] { h.destroyIterator(it); }, [&] { h.destroyFactory(f2); }, [&] { h.destroyNameList(l); },
        [&] { release(buf); },
    };
    size_t expected = 0;
    for (const auto& rel : releases) {
        rel();
        EXPECT_EQ(qdaTestBadReleases(), expected);
        // The second release of the same handle frees nothing and raises the count by one, so the
        // total goes from 0 to 7 over the seven releases. The check before it shows that the first
        // release was a good one.
        rel();
        EXPECT_EQ(qdaTestBadReleases(), ++expected);
    }
    // Null is no release at all.
    h.destroyArray(nullptr);
    qdaHostRelease(nullptr);
    h.destroyReference(nullptr);
    h.destroyIterator(nullptr);
    h.destroyFactory(nullptr);
    h.destroyNameList(nullptr);
    EXPECT_EQ(qdaTestBadReleases(), expected);
    int local = 0;
    // An address the library did not hand out is recognised without being followed, and counted
    // like a double release.
    h.destroyArray(reinterpret_cast<ArrayImpl*>(&local));  // foreign
    EXPECT_EQ(qdaTestBadReleases(), expected + 1);
    EXPECT_EQ(qdaTestBadHandles(), 0u);
    // The bad releases above were intended. Clearing the counts keeps them from the guard's check
    // in TearDown.
    qdaTestReset();
}

TEST_F(Standin, DeadHandlesAreCountedAndRefused) {
    ArrayImpl* a = nullptr;
    ASSERT_EQ(h.createScalar(factory, 3, nullptr, &a), 0);
    ReferenceImpl* r = nullptr;
    ASSERT_EQ(h.createReference(a, 0, &r), 0);
    h.destroyReference(r);
    h.destroyArray(a);
    int type = -1;
    EXPECT_EQ(h.getType(a, &type), 20);
    // Operations without an error code answer a dead handle with an empty result: zero elements,
    // no dimensions, no iterator, no copy. The outputs start with other values so that each has to
    // be overwritten.
    EXPECT_EQ(h.numel(a), 0u);
    size_t n = 7, *dims = &n;
    h.getDimensions(a, &n, &dims);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(dims, nullptr);
    EXPECT_EQ(h.begin(a, false), nullptr);
    ArrayImpl* copy = a;
    EXPECT_FALSE(h.unshare(a, false, &copy));
    EXPECT_EQ(copy, nullptr);
    void* p = &n;
    EXPECT_EQ(h.element(r, &p), 20);
    EXPECT_EQ(h.addIndex(r, 0), 20);
    ArrayImpl* out = nullptr;
    EXPECT_EQ(h.createArray(reinterpret_cast<ArrayFactoryImpl*>(&n), 3, nullptr, 0, &out), 20);
    // One for each use of a dead or foreign handle: getType, numel, getDimensions, begin, unshare,
    // element, addIndex and createArray. Such uses are kept apart from bad releases, which stay at
    // zero.
    EXPECT_EQ(qdaTestBadHandles(), 8u);
    EXPECT_EQ(qdaTestBadReleases(), 0u);
    qdaTestReset();
}

TEST_F(Standin, ConcurrentUseKeepsCountsExact) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop variable goes on changing while
        // the thread runs.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 300; ++i) {
                const double v = t * 1000 + i;
                ArrayImpl* a = nullptr;
                // A failure ends the thread early, which leaves the totals below 1200 and so fails
                // the test. Handles are released by hand here, because keep appends to plain
                // vectors that the threads would share without a lock.
                if (h.createScalar(factory, 3, &v, &a) != 0) return;
                ArrayImpl* b = qdaHostRetain(a);
                ArrayImpl* copy = nullptr;
                // Handle a still shares the data, so unshare is expected to copy although the
                // caller claims to be the sole holder. Each thread then releases the copy itself.
                if (h.unshare(b, true, &copy)) h.destroyArray(copy);
                ReferenceImpl* r = nullptr;
                h.createReference(a, 0, &r);
                // Released before the reference and the second handle, so the shared data has to
                // outlive its first handle in every round.
                h.destroyArray(a);
                h.destroyReference(r);
                qdaHostRelease(b);
            }
        });
    }
    for (auto& th : threads) th.join();
    // Four threads with 300 rounds each give 1200 calls of either operation. The threads are
    // joined first, so the totals are final, and a lost update would leave them short.
    EXPECT_EQ(qdaTestCalls(3), 1200u);
    EXPECT_EQ(qdaTestCalls(55), 1200u);
}

TEST_F(Standin, OnlyTheHostInterfaceIsExported) {
    // dlsym sees what is in the dynamic symbol tables, so a name it finds is exported and one it
    // does not find stayed internal. The last name is a mangled C++ one and has to change along
    // with the function it stands for, or the check would pass for nothing.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "get_function_ptr"), nullptr);
    EXPECT_NE(dlsym(RTLD_DEFAULT, "qdaTestReset"), nullptr);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN3qda2stEv"), nullptr);  // internal state accessor
}

}  // namespace QX_UNIT
}  // namespace
