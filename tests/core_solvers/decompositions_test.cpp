// Principal component analysis, linear discriminant analysis and singular
// value decomposition, driven through the interface library and compared
// with the same analyses of the image library on the same inputs.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/documents.hpp"
#include "common/errors.hpp"
#include "common/outcomes.hpp"
#include "common/reasontable.hpp"
#include "common/scratch.hpp"
#include "core_solvers/objects.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace solvertest;

// These ids are compared with the class ids in the handles that the constructing keys return. The
// tests also expect the id of the shared pointer holding an object to be the object's class id
// plus one, for instance kPca + 1 beside kPca.
constexpr std::uint32_t kPca = classid::of<cv::PCA>;
constexpr std::uint32_t kLda = classid::of<cv::LDA>;
constexpr std::uint32_t kSvd = classid::of<cv::SVD>;

// A key spells out one overload, so its parameter types choose the callee. "A/" keys construct,
// "MF/" keys call a member with the object as first input, "MF/static/" keys take no object,
// "DM/?get" and "DM/?set" read and write a member, and "D/" destroys. These two PCA keys differ in
// the last type alone: an int limits the number of components, a double states the variance to
// retain.
const std::string kPcaInt = "A/cv::PCA@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[int]";
const std::string kPcaVar = "A/cv::PCA@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[double]";
const std::string kLdaData = "A/cv::LDA@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int]";
const std::string kLdaCompute = "MF/cv::LDA/compute@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
const std::string kSvdOf = "A/cv::SVD@[cv::_InputArray]ConstRef,[int]";
const std::string kSvdCompute =
    "MF/static/cv::SVD/compute@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_"
    "OutputArray]ConstRef,[int]#[void]";
// Shares its function name with kSvdCompute but has one output, the singular values. The parameter
// list after the at sign is what tells the two overloads apart.
const std::string kSvdValues = "MF/static/cv::SVD/compute@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";
const std::string kSvdBackSubst =
    "MF/static/cv::SVD/backSubst@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_"
    "InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const std::string kSolveZ = "MF/static/cv::SVD/solveZ@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const std::string kRelease = "MF/cv::FileStorage/releaseAndGetString#[std::string]";

class Decompositions : public libtest::LibraryTest {};

// A fixed sample: rows are observations.
cv::Mat samples(int rows, int cols, std::uint64_t seed, int type = CV_64F) {
    // The generator is local and seeded by the argument, so equal arguments give equal elements on
    // each call and OpenCV's global generator is left alone. The reference and the keyed call can
    // therefore work on the same values without sharing state.
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, -10, 10);
    return m;
}

// The matrix a handle designates (results and members alike live in this process).
const cv::Mat& matAt(const HArray& h) { return objectOf<cv::Mat>(h); }

// With the MEMORY flag the name creates no file; its extension selects YAML as the format. The
// encoding, the key's third parameter, is left to its default. The text comes out through
// kRelease, and the caller releases the handle.
HArray memoryWriter() {
    HArray name = HArray::str(".yml"), flags = i64(cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    return one(call("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&name, &flags}));
}
// With READ and MEMORY together the first argument is the document itself and not a file name,
// which is why the text is passed where the writer passes ".yml".
HArray memoryReader(const std::string& text) {
    HArray name = HArray::str(text), flags = i64(cv::FileStorage::READ | cv::FileStorage::MEMORY);
    return one(call("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&name, &flags}));
}

// A call of the keys, each result given to the check `keys` is handed, as the
// library called directly (`direct`) ends: refused in a child where it dies,
// its error where it throws, and checked by `returned` where it returns.
using ResultCheck = std::function<void(const testhost::CallResult&)>;
void expectKeysEndAs(outcomes::End end, const std::function<void(const ResultCheck&)>& keys,
                     const std::function<void()>& direct, const ResultCheck& returned,
                     const std::string& refusal = kInvalidArgument) {
    // The keys run in a child because a call that is not refused would take the test process down
    // with it. The flag starts as false, so keys that never hand over a result count as a failure.
    // If several results were handed over, the last one would decide.
    if (end == outcomes::End::Dies) {
        EXPECT_TRUE(survivesInChild([&] {
            bool refused = false;
            keys([&](const testhost::CallResult& r) { refused = refusedWith(r, refusal); });
            return refused;
        }));
    } else if (end == outcomes::End::Throws) {
        // The direct call runs once more here, in this process, to obtain the error text to
        // compare with. That is possible because the caller has already found that it throws and
        // does not end the process.
        keys([&](const testhost::CallResult& r) { expectError(r, kStd, opencvError(direct)); });
    } else {
        // This branch takes each ending that is neither Dies nor Throws, so callers must pass
        // Returns for it. An ending such as Exits would also land here and run the keys in the
        // test process.
        keys(returned);
    }
}

// ---- principal component analysis -----------------------------------------------------

TEST_F(Decompositions, PrincipalComponentsAreOpenCVs) {
    // Twelve rows of five columns serve both layouts: read as rows they are 12 observations of 5
    // variables, read as columns 5 observations of 12 variables.
    const cv::Mat data = samples(12, 5, 7);
    struct Case {
        std::string key;
        int flags;
        bool retained;
        double limit;  // maxComponents, or the retained variance
        bool givesLimit;
    };
    // The first case leaves the limit out, and its 0 goes to the reference constructor, where 0
    // means that no component is dropped. The others keep 3 or 2 components, or enough of them to
    // retain 90 or 50 percent of the variance, with rows and with columns as observations.
    const std::vector<Case> cases = {
        {kPcaInt, cv::PCA::DATA_AS_ROW, false, 0, false}, {kPcaInt, cv::PCA::DATA_AS_ROW, false, 3, true},
        {kPcaInt, cv::PCA::DATA_AS_COL, false, 2, true},  {kPcaVar, cv::PCA::DATA_AS_ROW, true, 0.9, true},
        {kPcaVar, cv::PCA::DATA_AS_COL, true, 0.5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key + " " + std::to_string(k.flags) + " " + std::to_string(k.limit));
        Objects o;
        HArray in = o.in(data), none = o.noArray(), flags = i64(k.flags);
        // The limit has to be sent in the kind its overload declares: a floating value for kPcaVar
        // and an integer for kPcaInt.
        HArray limit = k.retained ? f64(k.limit) : i64(static_cast<long long>(k.limit));
        HArray pca = k.givesLimit ? one(call(k.key, {&in, &none, &flags, &limit})) : one(call(k.key, {&in, &none, &flags}));
        EXPECT_EQ(readHandle(pca).classID, kPca);
        EXPECT_EQ(readHandle(pca).sharedPtrClassID, kPca + 1);
        // C++ picks the constructor by the type of the fourth argument. Without the cast to int, a
        // limit of 3 would be passed as a double and select the retained variance overload, so the
        // reference would be a different analysis from the keyed one.
        const cv::PCA ref = k.retained ? cv::PCA(data, cv::noArray(), k.flags, k.limit)
                                       : cv::PCA(data, cv::noArray(), k.flags, static_cast<int>(k.limit));
        HArray vectors = one(call("DM/?get/cv::PCA/eigenvectors", {&pca}));
        // A member handle has no shared pointer of its own: it designates the matrix inside the
        // analysis. It is therefore not released here, and it must not be read after the analysis
        // is released, which is why the member comparisons come first.
        EXPECT_EQ(readHandle(vectors).sharedPtrAddress, 0u);
        EXPECT_TRUE(sameMat(matAt(vectors), ref.eigenvectors));
        EXPECT_TRUE(sameMat(matAt(one(call("DM/?get/cv::PCA/eigenvalues", {&pca}))), ref.eigenvalues));
        EXPECT_TRUE(sameMat(matAt(one(call("DM/?get/cv::PCA/mean", {&pca}))), ref.mean));

        // Projections, returned and into an output array.
        const cv::Mat vec = k.flags == cv::PCA::DATA_AS_ROW ? samples(3, 5, 11) : samples(12, 3, 11);
        // The new samples must have as many variables as the analysed ones along the same layout:
        // 3 rows of 5 values for row data, and 12 rows by 3 columns for column data.
        HArray v = o.in(vec);
        HArray projected = one(call("MF/cv::PCA/project@[cv::_InputArray]ConstRef#[cv::Mat]", {&pca, &v}));
        const cv::Mat wantProjected = ref.project(vec);
        EXPECT_TRUE(sameMat(matAt(projected), wantProjected));
        // The output matrix belongs to the Objects helper and is seen here by reference, so what
        // the call writes through the proxy can be compared directly afterwards.
        cv::Mat& into = o.matrix();
        HArray out = o.out(into);
        expectSilent(call("MF/cv::PCA/project@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&pca, &v, &out}));
        EXPECT_TRUE(sameMat(into, wantProjected));
        // Back projection starts from the reference's projection and not from the keyed result, so
        // a mismatch in one direction does not carry over into the other check.
        HArray p = o.in(wantProjected);
        HArray back = one(call("MF/cv::PCA/backProject@[cv::_InputArray]ConstRef#[cv::Mat]", {&pca, &p}));
        EXPECT_TRUE(sameMat(matAt(back), ref.backProject(wantProjected)));
        cv::Mat& backInto = o.matrix();
        HArray backOut = o.out(backInto);
        expectSilent(call("MF/cv::PCA/backProject@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
                          {&pca, &p, &backOut}));
        EXPECT_TRUE(sameMat(backInto, ref.backProject(wantProjected)));
        // The returned matrices are objects of their own, unlike the member handles above, so they
        // are released by class name along with the analysis.
        release("cv::Mat", back);
        release("cv::Mat", projected);
        release("cv::PCA", pca);
    }
}

TEST_F(Decompositions, AnalysisMembersAreSharedHeaders) {
    Objects o;
    const cv::Mat data = samples(8, 4, 3);
    HArray in = o.in(data), none = o.noArray(), flags = i64(cv::PCA::DATA_AS_ROW);
    HArray pca = one(call(kPcaInt, {&in, &none, &flags}));
    HArray a = one(call("DM/?get/cv::PCA/eigenvectors", {&pca})), b = one(call("DM/?get/cv::PCA/eigenvectors", {&pca}));
    // Equal addresses show that reading a member makes no copy: both handles designate the one
    // matrix inside the analysis. The write further down relies on this.
    EXPECT_EQ(readHandle(a).address, readHandle(b).address);
    HArray copy = one(call("A/cv::PCA@[cv::PCA]ConstRef", {&pca}));
    // The member handles are temporaries, but the references stay usable because they point at the
    // matrices inside the two analyses, which are released at the end of the test.
    const cv::Mat& mine = matAt(one(call("DM/?get/cv::PCA/mean", {&pca})));
    const cv::Mat& theirs = matAt(one(call("DM/?get/cv::PCA/mean", {&copy})));
    EXPECT_EQ(mine.data, theirs.data);  // header copies share the elements
    // A written member shares the given matrix's elements and shows through the earlier handles.
    cv::Mat replacement = samples(2, 4, 9);
    HArray r = o.mat(replacement);
    // Writing assigns a matrix header to the member. The member stays at its address, so handles a
    // and b, fetched before the write, now show the elements of the replacement.
    expectSilent(call("DM/?set/cv::PCA/eigenvectors", {&pca, &r}));
    EXPECT_EQ(matAt(a).data, replacement.data);
    EXPECT_EQ(matAt(b).data, replacement.data);
    // The copied analysis has headers of its own. They shared the old elements until now, and
    // replacing the header in the original leaves the copy's header on those old elements.
    EXPECT_NE(matAt(one(call("DM/?get/cv::PCA/eigenvectors", {&copy}))).data, replacement.data);
    release("cv::PCA", copy);
    release("cv::PCA", pca);
}

TEST_F(Decompositions, AnalysesAreStoredAndReadAsOpenCVStoresThem) {
    Objects o;
    const cv::Mat data = samples(10, 3, 5);
    HArray in = o.in(data), none = o.noArray(), flags = i64(cv::PCA::DATA_AS_ROW);
    HArray pca = one(call(kPcaInt, {&in, &none, &flags}));
    HArray s = memoryWriter();
    expectSilent(call("MF/cv::PCA/write@[cv::FileStorage]Ref#[void]", {&pca, &s}));
    // Releasing the storage completes the document and returns its text. The text must be taken
    // after the analysis is written, because the storage is closed by this step.
    const std::string written = one(call(kRelease, {&s})).string();
    const cv::PCA ref(data, cv::noArray(), cv::PCA::DATA_AS_ROW);
    cv::FileStorage want(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    ref.write(want);
    // The whole texts are compared, so node names, their order, element types and number
    // formatting must agree with what OpenCV writes and not just the matrix values.
    EXPECT_EQ(written, want.releaseAndGetString());
    // Read into an empty analysis through the root node of that text.
    HArray r = memoryReader(written);
    // The stream index in the key's parameter list is left out, so the root of the first document
    // is meant. PCA::read expects this node because it looks up its matrices by name below it.
    HArray root = one(call("MF/cv::FileStorage/root@[int]#[cv::FileNode]", {&r}));
    // Reading starts from an analysis without matrices, so whatever is found in it afterwards can
    // have come from the document alone.
    HArray empty = one(call("A/cv::PCA", {}));
    expectSilent(call("MF/cv::PCA/read@[cv::FileNode]ConstRef#[void]", {&empty, &root}));
    EXPECT_TRUE(sameMat(matAt(one(call("DM/?get/cv::PCA/eigenvectors", {&empty}))), ref.eigenvectors));
    EXPECT_TRUE(sameMat(matAt(one(call("DM/?get/cv::PCA/mean", {&empty}))), ref.mean));

    // The discriminant analysis through a storage and through a file.
    const cv::Mat ldaData = samples(6, 2, 8);
    // One label for each of the six rows of data, three in each of two classes, given as a single
    // row of ints. The later label test uses the same layout.
    const cv::Mat labels = (cv::Mat_<int>(1, 6) << 0, 0, 0, 1, 1, 1);
    HArray src = o.in(ldaData), lab = o.in(labels);
    HArray lda = one(call(kLdaData, {&src, &lab}));
    HArray s2 = memoryWriter();
    expectSilent(call("MF/cv::LDA/save@[cv::FileStorage]Ref#[void]", {&lda, &s2}));
    const std::string ldaText = one(call(kRelease, {&s2})).string();
    const cv::LDA ldaRef(ldaData, labels);
    cv::FileStorage ldaWant(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    ldaRef.save(ldaWant);
    EXPECT_EQ(ldaText, ldaWant.releaseAndGetString());
    HArray r2 = memoryReader(ldaText);
    // The loading analysis is new and empty for the same reason as the PCA above: results left
    // over from computing would hide a load that did nothing.
    HArray loaded = one(call("A/cv::LDA@[int]", {}));
    expectSilent(call("MF/cv::LDA/load@[cv::FileStorage]ConstRef#[void]", {&loaded, &r2}));
    HArray vectors = one(call("MF/cv::LDA/eigenvectors#[cv::Mat]", {&loaded}));
    EXPECT_TRUE(sameMat(matAt(vectors), ldaRef.eigenvectors()));
    // The scratch file supplies a path for the save and load overloads that take a name. It has to
    // stay in scope until the load from that path has run.
    const scratch::File saved("lda.yml");
    const std::string& file = saved.path;
    HArray name = HArray::str(file);
    expectSilent(call("MF/cv::LDA/save@[std::string]ConstRef#[void]", {&lda, &name}));
    HArray fromFile = one(call("A/cv::LDA@[int]", {}));
    expectSilent(call("MF/cv::LDA/load@[std::string]ConstRef#[void]", {&fromFile, &name}));
    // The storage route is checked by its eigenvectors and the file route by its eigenvalues, so
    // between them both stored matrices of the analysis are compared.
    HArray values = one(call("MF/cv::LDA/eigenvalues#[cv::Mat]", {&fromFile}));
    EXPECT_TRUE(sameMat(matAt(values), ldaRef.eigenvalues()));
    // A node is no storage.
    expectError(call("MF/cv::LDA/load@[cv::FileStorage]ConstRef#[void]", {&loaded, &root}), kInterface,
                kAccessViolation);
    // The two matrices returned by the LDA members are released as objects of their own. The
    // members read from the PCA handles do not appear in this clean-up because they live inside
    // the analyses.
    release("cv::Mat", values);
    release("cv::Mat", vectors);
    for (const HArray* h : {&fromFile, &loaded, &lda}) release("cv::LDA", *h);
    for (const HArray* h : {&s2, &r2, &r, &s}) release("cv::FileStorage", *h);
    release("cv::FileNode", root);
    release("cv::PCA", empty);
    release("cv::PCA", pca);
}

// A storage whose implementation object is gone is refused before the
// analysis writes or reads through it.
TEST_F(Decompositions, StoragesWithoutImplementationAreRefused) {
    HArray s = memoryWriter();
    // The handle designates the implementation pointer inside the storage itself, so the reset
    // through it empties the storage and not a copy of the pointer.
    HArray p = one(call("DM/?get/cv::FileStorage/p", {&s}));
    expectSilent(call("MF/cv::Ptr<cv::FileStorage::Impl>/reset#[void]", {&p}));
    // Both analyses are left empty. The refusal depends on the storage alone, so no data has to be
    // analysed first.
    HArray pca = one(call("A/cv::PCA", {})), lda = one(call("A/cv::LDA@[int]", {}));
    // The three calls run in a child, since going on with an emptied storage could end the
    // process. Joining them with && makes the child report success when write, save and load have
    // all been refused as null objects.
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call("MF/cv::PCA/write@[cv::FileStorage]Ref#[void]", {&pca, &s}), kNullObject) &&
               refusedWith(call("MF/cv::LDA/save@[cv::FileStorage]Ref#[void]", {&lda, &s}), kNullObject) &&
               refusedWith(call("MF/cv::LDA/load@[cv::FileStorage]ConstRef#[void]", {&lda, &s}), kNullObject);
    }));
    release("cv::LDA", lda);
    release("cv::PCA", pca);
    // A storage whose implementation was reset is still an object held by its handle and is
    // released like an intact one.
    release("cv::FileStorage", s);
    // The first storage is already released, so the comparison of the message builds a second one
    // and empties it the same way. This part runs in the test process itself.
    HArray emptied = memoryWriter();
    HArray q = one(call("DM/?get/cv::FileStorage/p", {&emptied}));
    expectSilent(call("MF/cv::Ptr<cv::FileStorage::Impl>/reset#[void]", {&q}));
    HArray analysis = one(call("A/cv::PCA", {}));
    // Here the full message is compared and not just the kind of refusal. Inputs are counted from
    // 0 in it: the analysis is input 0, so the storage is input 1.
    reasontable::expectExactly(
        {{"MF/cv::PCA/write@[cv::FileStorage]Ref#[void]",
          {&analysis, &emptied},
          "NullObject: the storage (input 1) has no implementation object (its p is empty), which every member of a "
          "storage reads through; a storage needs the one its constructor or open made"}});
    release("cv::PCA", analysis);
    release("cv::FileStorage", emptied);
}

TEST_F(Decompositions, AnalysisKeysTakeTheirCountsAndClasses) {
    Objects o;
    const cv::Mat data = samples(6, 3, 1);
    HArray in = o.in(data), none = o.noArray(), flags = i64(0), one_ = i64(1);
    // The retained variance has no default in OpenCV's constructor, so three inputs are too few
    // for this key, while the same three are enough for kPcaInt. The next two calls give one input
    // too many. A wrong count is expected to end quietly and not in an error.
    expectSilent(call(kPcaVar, {&in, &none, &flags}));
    expectSilent(call("A/cv::PCA", {&in}));
    expectSilent(call("A/cv::LDA@[int]", {&one_, &one_}));
    HArray pca = one(call("A/cv::PCA", {}));
    HArray lda = one(call("A/cv::LDA@[int]", {&one_}));
    EXPECT_EQ(readHandle(lda).classID, kLda);
    EXPECT_EQ(readHandle(lda).sharedPtrClassID, kLda + 1);
    // An analysis built without data still has its members. Reading one gives a handle to an empty
    // matrix and not an error.
    EXPECT_TRUE(matAt(one(call("DM/?get/cv::PCA/eigenvalues", {&pca}))).empty());
    // The class id in the handle is checked against the class the key names. Each analysis is
    // offered to a key of the other, as object and as copy source, and the call is refused instead
    // of reading one object's memory as the other type.
    expectError(call("MF/cv::LDA/eigenvectors#[cv::Mat]", {&pca}), kInterface, kAccessViolation);
    expectError(call("DM/?get/cv::PCA/mean", {&lda}), kInterface, kAccessViolation);
    expectError(call("A/cv::PCA@[cv::PCA]ConstRef", {&lda}), kInterface, kAccessViolation);
    // This handle has the right class but no object behind it, so it gets past the class
    // comparison and is refused as a null object, a different refusal from the class mismatches
    // above.
    HArray nullPca = nullHandle(kPca);
    EXPECT_TRUE(
        refusedWith(call("MF/cv::PCA/project@[cv::_InputArray]ConstRef#[cv::Mat]", {&nullPca, &in}), errors::kNullObject));
    // The library's own checks: a projection before any analysis.
    cv::PCA unset;
    // The object and the input are both valid, so the call reaches the library and its own
    // exception is reported. The expected text is produced by making the same projection on an
    // equally empty cv::PCA.
    expectError(call("MF/cv::PCA/project@[cv::_InputArray]ConstRef#[cv::Mat]", {&pca, &in}), kStd,
                opencvError([&] { (void)unset.project(data); }));
    // The address and the object class are genuine, but the holder's class id is kPca where kPca +
    // 1 is expected. The destroy key must refuse it without touching the object, because the same
    // object is released through its proper handle at the end.
    HArray badHolder = testhost::makeHandle({readHandle(pca).address, kPca, readHandle(pca).sharedPtrAddress, kPca});
    expectError(call("D/cv::PCA", {&badHolder}), kInterface, kAccessViolation);
    release("cv::LDA", lda);
    release("cv::PCA", pca);
}

// ---- linear discriminant analysis --------------------------------------------------------

TEST_F(Decompositions, DiscriminantsAreOpenCVs) {
    // Nine samples in three classes of three. The labels 4, 7 and 9 are neither consecutive nor
    // start at 0, so they serve as names of classes and cannot be used as indices.
    const cv::Mat data = samples(9, 3, 21);
    const cv::Mat labels = (cv::Mat_<int>(9, 1) << 4, 4, 4, 7, 7, 7, 9, 9, 9);
    // Here -1 marks the call that leaves the count out; it is not passed on. Three classes allow
    // at most two discriminants, so leaving it out or giving 0 yields two and giving 1 yields one.
    for (int components : {-1, 0, 1}) {
        SCOPED_TRACE(components);
        Objects o;
        HArray src = o.in(data), lab = o.in(labels), n = i64(components);
        HArray lda = components < 0 ? one(call(kLdaData, {&src, &lab})) : one(call(kLdaData, {&src, &lab, &n}));
        const cv::LDA ref = components < 0 ? cv::LDA(data, labels) : cv::LDA(data, labels, components);
        HArray vectors = one(call("MF/cv::LDA/eigenvectors#[cv::Mat]", {&lda}));
        HArray values = one(call("MF/cv::LDA/eigenvalues#[cv::Mat]", {&lda}));
        EXPECT_TRUE(sameMat(matAt(vectors), ref.eigenvectors()));
        EXPECT_TRUE(sameMat(matAt(values), ref.eigenvalues()));
        // The reference is const, while project and reconstruct are not const members of cv::LDA,
        // so they are called on a copy. The copy shares the matrices of the reference.
        cv::LDA mutableRef = ref;
        const cv::Mat x = samples(2, 3, 4);
        HArray xs = o.in(x);
        HArray projected = one(call("MF/cv::LDA/project@[cv::_InputArray]ConstRef#[cv::Mat]", {&lda, &xs}));
        const cv::Mat wantProjected = mutableRef.project(x);
        EXPECT_TRUE(sameMat(matAt(projected), wantProjected));
        // As with the principal components, the way back starts from the reference's projection,
        // which keeps the two checks independent.
        HArray ps = o.in(wantProjected);
        HArray rebuilt = one(call("MF/cv::LDA/reconstruct@[cv::_InputArray]ConstRef#[cv::Mat]", {&lda, &ps}));
        EXPECT_TRUE(sameMat(matAt(rebuilt), mutableRef.reconstruct(wantProjected)));
        // The static forms, with the analysis's own matrices and a mean.
        const cv::Mat mean = samples(1, 3, 6);
        // The static forms take the basis and the mean as inputs and no analysis. The mean is an
        // arbitrary row of three values, one for each column of the samples, and it need not come
        // from this data.
        HArray w = o.in(ref.eigenvectors()), m = o.in(mean);
        HArray sp = one(call("MF/static/cv::LDA/subspaceProject@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_"
                             "InputArray]ConstRef#[cv::Mat]",
                             {&w, &m, &xs}));
        const cv::Mat wantSp = cv::LDA::subspaceProject(ref.eigenvectors(), mean, x);
        EXPECT_TRUE(sameMat(matAt(sp), wantSp));
        HArray sps = o.in(wantSp);
        HArray sr = one(call("MF/static/cv::LDA/subspaceReconstruct@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_"
                             "InputArray]ConstRef#[cv::Mat]",
                             {&w, &m, &sps}));
        EXPECT_TRUE(sameMat(matAt(sr), cv::LDA::subspaceReconstruct(ref.eigenvectors(), mean, wantSp)));
        // The result matrices outlive the analysis; a copy shares its matrices.
        HArray copy = one(call("A/cv::LDA@[cv::LDA]ConstRef", {&lda}));
        HArray copyVectors = one(call("MF/cv::LDA/eigenvectors#[cv::Mat]", {&copy}));
        // Both results point at the same elements: copying the analysis copies matrix headers, and
        // the eigenvectors member returns a header as well.
        EXPECT_EQ(matAt(copyVectors).data, matAt(vectors).data);
        release("cv::LDA", copy);
        release("cv::LDA", lda);
        // The analysis is gone by now. The returned header counts as an owner of the elements, so
        // they stay valid until its own release in the next line.
        EXPECT_TRUE(sameMat(matAt(vectors), ref.eigenvectors()));
        // Each handle here owns a matrix header of its own, copyVectors and vectors included,
        // although those two share elements. Releasing one therefore does not replace releasing
        // the other.
        for (const HArray* h : {&sr, &sp, &rebuilt, &projected, &values, &vectors, &copyVectors}) release("cv::Mat", *h);
    }
    // An analysis made without data has no components and computes later.
    HArray none = one(call("A/cv::LDA@[int]", {}));
    // The result is empty because nothing has been computed. The same object is then given data
    // through the compute key, which shows that a count of 0 from construction does not fix the
    // number of components for good.
    HArray nothing = one(call("MF/cv::LDA/eigenvectors#[cv::Mat]", {&none}));
    EXPECT_TRUE(matAt(nothing).empty());
    release("cv::Mat", nothing);
    Objects o;
    HArray src = o.in(data), lab = o.in(labels);
    expectSilent(call(kLdaCompute, {&none, &src, &lab}));
    HArray vectors = one(call("MF/cv::LDA/eigenvectors#[cv::Mat]", {&none}));
    // The expected value comes from constructing with the data directly, so computing later must
    // give the same result as computing at construction.
    EXPECT_TRUE(sameMat(matAt(vectors), cv::LDA(data, labels).eigenvectors()));
    release("cv::Mat", vectors);
    release("cv::LDA", none);
}

// Labels that are not ints are converted: the library would read one int
// per label element, past the end of narrower labels.
TEST_F(Decompositions, LabelsOfEveryDepthClassifyAsInts) {
    const cv::Mat data = samples(8, 2, 13);
    const std::vector<int> classes = {0, 0, 0, 0, 3, 3, 3, 3};
    // The Mat over the vector is a header on the vector's memory with 8 rows and 1 column. The
    // reshape turns it into one row of 8, and the clone gives it elements of its own.
    const cv::Mat asInt = cv::Mat(classes).reshape(1, 1).clone();
    const cv::LDA ref(data, asInt);
    // The list covers narrower, equally wide and wider elements, signed, unsigned and floating.
    // CV_32S comes last as the type that needs no conversion.
    for (int depth : {CV_8U, CV_8S, CV_16U, CV_16S, CV_32F, CV_64F, CV_32S}) {
        SCOPED_TRACE(depth);
        Objects o;
        cv::Mat labels;
        asInt.convertTo(labels, depth);
        HArray src = o.in(data), lab = o.in(labels);
        // Reading 8 labels as ints takes 32 bytes, while 8 labels of CV_8U occupy 8. An
        // unconverted label matrix could therefore be read out of bounds, so the calls are made in
        // a child.
        EXPECT_TRUE(survivesInChild([&] {
            HArray lda = one(call(kLdaData, {&src, &lab}));
            // Labels can reach the library by two ways, the data constructor and the compute
            // member. The second is tried on an analysis made without data, and both results must
            // equal the one reference made from ints.
            HArray computed = one(call("A/cv::LDA@[int]", {}));
            expectSilent(call(kLdaCompute, {&computed, &src, &lab}));
            HArray a = one(call("MF/cv::LDA/eigenvectors#[cv::Mat]", {&lda}));
            HArray b = one(call("MF/cv::LDA/eigenvectors#[cv::Mat]", {&computed}));
            const bool same = sameMat(matAt(a), ref.eigenvectors()) && sameMat(matAt(b), ref.eigenvectors());
            release("cv::Mat", b);
            release("cv::Mat", a);
            release("cv::LDA", computed);
            release("cv::LDA", lda);
            return same;  // a failed expectation fails the child too
        }));
    }
    // The library's own checks still apply to converted labels.
    Objects o;
    // Three labels for eight samples, in a type that has to be converted. The conversion keeps
    // their number, so the library still notices the mismatch and its text is the one expected.
    const cv::Mat fewer = (cv::Mat_<unsigned char>(1, 3) << 0, 1, 1);
    HArray src = o.in(data), lab = o.in(fewer);
    expectError(call(kLdaData, {&src, &lab}), kStd, "The number of samples must equal the number of labels");
}

// ---- singular value decomposition ---------------------------------------------------------

TEST_F(Decompositions, SingularValuesAreOpenCVs) {
    // cv::Size gives the width first: Size(4, 6) is a matrix of 6 rows and 4 columns. The shapes
    // are one with more rows than columns, one with more columns than rows, and a square one.
    for (const cv::Size shape : {cv::Size(4, 6), cv::Size(6, 4), cv::Size(3, 3)}) {
        // The value -1 stands for a call without the flags input and is not sent. The flags
        // enumerators are converted to int so that the list has one element type.
        for (int flags : {-1, 0, int(cv::SVD::FULL_UV), int(cv::SVD::MODIFY_A), int(cv::SVD::NO_UV)}) {
            for (int type : {CV_32F, CV_64F}) {
                SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " flags " +
                             std::to_string(flags) + " type " + std::to_string(type));
                Objects o;
                const cv::Mat a = samples(shape.height, shape.width, 17, type);
                cv::Mat work = a.clone();  // MODIFY_A may use the input as scratch
                HArray in = o.in(work), f = i64(flags);
                HArray svd = flags < 0 ? one(call(kSvdOf, {&in})) : one(call(kSvdOf, {&in, &f}));
                EXPECT_EQ(readHandle(svd).classID, kSvd);
                EXPECT_EQ(readHandle(svd).sharedPtrClassID, kSvd + 1);
                // The reference gets a separate clone because MODIFY_A lets the library overwrite
                // its input. Sharing one matrix would feed the second decomposition the remains of
                // the first.
                cv::Mat refWork = a.clone();
                const cv::SVD ref = flags < 0 ? cv::SVD(refWork) : cv::SVD(refWork, flags);
                // The factors are compared in each flags case. With NO_UV no singular vectors are
                // computed, so u and vt are expected to be empty on both sides, while w is still
                // filled.
                EXPECT_TRUE(sameMat(matAt(one(call("DM/?get/cv::SVD/u", {&svd}))), ref.u));
                EXPECT_TRUE(sameMat(matAt(one(call("DM/?get/cv::SVD/w", {&svd}))), ref.w));
                EXPECT_TRUE(sameMat(matAt(one(call("DM/?get/cv::SVD/vt", {&svd}))), ref.vt));

                // The static forms on the same input.
                const int sflags = flags < 0 ? 0 : flags;
                // Each output has its own matrix in the helper. w2 is separate from w so that the
                // values-only overload cannot pass by finding what the full overload wrote before
                // it.
                cv::Mat &w = o.matrix(), &u = o.matrix(), &vt = o.matrix(), &w2 = o.matrix();
                cv::Mat ww, uu, vv;
                // One clone per keyed call, for the same reason as above: with MODIFY_A the first
                // call may leave its input changed.
                cv::Mat work2 = a.clone(), work3 = a.clone();
                HArray in2 = o.in(work2), in3 = o.in(work3), ow = o.out(w), ou = o.out(u), ov = o.out(vt), ow2 = o.out(w2);
                if (flags < 0)
                    expectSilent(call(kSvdCompute, {&in2, &ow, &ou, &ov}));
                else
                    expectSilent(call(kSvdCompute, {&in2, &ow, &ou, &ov, &f}));
                if (flags < 0)
                    expectSilent(call(kSvdValues, {&in3, &ow2}));
                else
                    expectSilent(call(kSvdValues, {&in3, &ow2, &f}));
                // The two direct calls get fresh clones too, so the four static decompositions in
                // this round all start from the elements of a.
                cv::Mat r2 = a.clone(), r3 = a.clone();
                cv::SVD::compute(r2, ww, uu, vv, sflags);
                cv::Mat wOnly;
                cv::SVD::compute(r3, wOnly, sflags);
                EXPECT_TRUE(sameMat(w, ww));
                EXPECT_TRUE(sameMat(u, uu));
                EXPECT_TRUE(sameMat(vt, vv));
                EXPECT_TRUE(sameMat(w2, wOnly));
                release("cv::SVD", svd);
            }
        }
    }
}

TEST_F(Decompositions, BackSubstitutionAndNullSpaceAreOpenCVs) {
    Objects o;
    // Five equations in three unknowns with two right-hand sides, so back substitution gives a
    // least squares solution of 3 rows and 2 columns.
    const cv::Mat a = samples(5, 3, 2), rhs = samples(5, 2, 3);
    HArray in = o.in(a);
    HArray svd = one(call(kSvdOf, {&in}));
    const cv::SVD ref(a);
    cv::Mat want;
    ref.backSubst(rhs, want);
    cv::Mat& got = o.matrix();
    HArray r = o.in(rhs), out = o.out(got);
    expectSilent(call("MF/cv::SVD/backSubst@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&svd, &r, &out}));
    EXPECT_TRUE(sameMat(got, want));
    cv::Mat& got2 = o.matrix();
    // The static form receives the factors in the order w, u, vt, followed by the right-hand side.
    // Fed with the reference's own factors it must reproduce the solution of the member form.
    HArray w = o.in(ref.w), u = o.in(ref.u), vt = o.in(ref.vt), out2 = o.out(got2);
    expectSilent(call(kSvdBackSubst, {&w, &u, &vt, &r, &out2}));
    EXPECT_TRUE(sameMat(got2, want));
    // Written factors are the ones the member back substitution uses.
    cv::Mat scaled = ref.w * 2;
    HArray sw = o.mat(scaled);
    // Back substitution divides by the singular values, so doubling w halves the solution. If the
    // member still used the factors from construction, the result below would be twice the
    // expected one.
    expectSilent(call("DM/?set/cv::SVD/w", {&svd, &sw}));
    EXPECT_EQ(matAt(one(call("DM/?get/cv::SVD/w", {&svd}))).data, scaled.data);
    cv::Mat& got3 = o.matrix();
    cv::Mat want3;
    HArray out3 = o.out(got3);
    expectSilent(call("MF/cv::SVD/backSubst@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&svd, &r, &out3}));
    // The reference object is const and keeps its old w, so the expected solution comes from the
    // static form, which accepts the scaled values in its place.
    cv::SVD::backSubst(scaled, ref.u, ref.vt, rhs, want3);
    EXPECT_TRUE(sameMat(got3, want3));
    // A copy shares the factors until one of them is written.
    HArray copy = one(call("A/cv::SVD@[cv::SVD]ConstRef", {&svd}));
    EXPECT_EQ(matAt(one(call("DM/?get/cv::SVD/u", {&copy}))).data, matAt(one(call("DM/?get/cv::SVD/u", {&svd}))).data);
    // The helper takes a non-const matrix. The cast is there to pass the header on; the write that
    // follows makes the copy's vt share these elements and leaves them unchanged.
    HArray ou = o.mat(const_cast<cv::Mat&>(ref.u));
    expectSilent(call("DM/?set/cv::SVD/vt", {&copy, &ou}));
    // Sharing ends for the written member alone: the copy's vt now points at the elements of
    // ref.u, and the vt of the first decomposition stays where it was.
    EXPECT_NE(matAt(one(call("DM/?get/cv::SVD/vt", {&copy}))).data, matAt(one(call("DM/?get/cv::SVD/vt", {&svd}))).data);
    // The first shape has 3 rows and 4 columns. With fewer rows than columns solveZ must compute a
    // full vt to reach the row belonging to the null space, while the other two shapes get by with
    // the reduced one.
    for (const cv::Size shape : {cv::Size(4, 3), cv::Size(3, 4), cv::Size(3, 3)}) {
        const cv::Mat m = samples(shape.height, shape.width, 31);
        cv::Mat& z = o.matrix();
        cv::Mat wantZ;
        HArray mi = o.in(m), zo = o.out(z);
        expectSilent(call(kSolveZ, {&mi, &zo}));
        cv::SVD::solveZ(m, wantZ);
        EXPECT_TRUE(sameMat(z, wantZ));
    }
    // Input proxies are no destinations; counts outside the keys are silent.
    HArray notOut = o.in(got);
    expectError(call(kSolveZ, {&in, &notOut}), kInterface, kAccessViolation);
    // Three inputs lie between the two overloads: kSvdCompute needs at least the source and three
    // outputs. The calls after it each lack a required input as well, and the plain "A/cv::SVD"
    // key gets one although it takes none.
    expectSilent(call(kSvdCompute, {&in, &out, &out}));
    expectSilent(call(kSvdValues, {&in}));
    expectSilent(call(kSvdBackSubst, {&w, &u, &vt, &r}));
    expectSilent(call(kSolveZ, {&in}));
    expectSilent(call(kSvdOf, {}));
    expectSilent(call("A/cv::SVD", {&in}));
    HArray empty = one(call("A/cv::SVD", {}));
    EXPECT_TRUE(matAt(one(call("DM/?get/cv::SVD/w", {&empty}))).empty());
    // The decomposition has no factors yet, so the library's own check fails. The expected text
    // comes from the same call on a default cv::SVD.
    expectError(
        call("MF/cv::SVD/backSubst@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&empty, &r, &out}),
        kStd, opencvError([&] {
            cv::Mat d;
            cv::SVD().backSubst(rhs, d);
        }));
    for (const HArray* h : {&empty, &copy, &svd}) release("cv::SVD", *h);
}

// Full U and V of a matrix with zero rows or zero columns (not both) would
// be written through a null pointer: refused, and the process lives on.
TEST_F(Decompositions, FullFactorsOfDegenerateShapesAreRefused) {
    // Width comes first again: Size(3, 0) is 0 rows by 3 columns and Size(0, 3) is 3 rows by 0
    // columns, so both one-sided empty shapes are covered.
    for (const cv::Size shape : {cv::Size(3, 0), cv::Size(0, 3)}) {
        for (int type : {CV_32F, CV_64F}) {
            SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " type " + std::to_string(type));
            EXPECT_TRUE(survivesInChild([&] {
                Objects o;
                cv::Mat m(shape, type);
                cv::Mat &w = o.matrix(), &u = o.matrix(), &vt = o.matrix();
                HArray in = o.in(m), full = i64(cv::SVD::FULL_UV), ow = o.out(w), ou = o.out(u), ov = o.out(vt);
                // The constructor and the static compute both accept FULL_UV and both have to
                // refuse. The second call is made only when the first was refused, and the child
                // reports success when both were.
                return refusedWith(call(kSvdOf, {&in, &full}), kInvalidArgument) &&
                       refusedWith(call(kSvdCompute, {&in, &ow, &ou, &ov, &full}), kInvalidArgument);
            }));
        }
    }
    // solveZ asks for full factors of a matrix with fewer rows than columns.
    EXPECT_TRUE(survivesInChild([] {
        Objects o;
        cv::Mat m(0, 3, CV_64F);
        cv::Mat& z = o.matrix();
        HArray in = o.in(m), out = o.out(z);
        return refusedWith(call(kSolveZ, {&in, &out}), kInvalidArgument);
    }));
    // What the library handles stays the library's: no factors wanted, both
    // extents zero, the other shape in solveZ, an unsupported type.
    Objects o;
    // Four inputs mark the border of the refusal: no rows, nothing at all, no columns, and no rows
    // in an integer type. Each is paired below with a call that must still reach the library.
    cv::Mat rows0(0, 3, CV_64F), none(0, 0, CV_64F), cols0(3, 0, CV_64F), ints(0, 3, CV_32S);
    cv::Mat &w = o.matrix(), &u = o.matrix(), &vt = o.matrix(), &z = o.matrix();
    HArray r0 = o.in(rows0), n0 = o.in(none), c0 = o.in(cols0), i0 = o.in(ints);
    HArray ow = o.out(w), ou = o.out(u), ov = o.out(vt), oz = o.out(z), no = o.noArray();
    HArray full = i64(cv::SVD::FULL_UV), fullNoUV = i64(cv::SVD::FULL_UV | cv::SVD::NO_UV);
    // FULL_UV is set, but the places of u and vt hold no array, so there is no factor to pad. In
    // the next call NO_UV has the same effect although outputs are given. Testing the FULL_UV bit
    // alone would refuse both.
    expectSilent(call(kSvdCompute, {&r0, &ow, &no, &no, &full}));
    expectSilent(call(kSvdCompute, {&r0, &ow, &ou, &ov, &fullNoUV}));
    expectSilent(call(kSvdValues, {&r0, &ow, &full}));
    // With both extents 0 there is nothing to pad, so full factors of this matrix are allowed in
    // the static form and in the constructor that follows.
    expectSilent(call(kSvdCompute, {&n0, &ow, &ou, &ov, &full}));
    HArray svd = one(call(kSvdOf, {&n0, &full}));
    release("cv::SVD", svd);
    // With 3 rows and 0 columns solveZ has no fewer rows than columns and does not ask for full
    // factors. The refusal does not apply, and the library's own error is reported.
    expectError(call(kSolveZ, {&c0, &oz}), kStd, opencvError([&] {
                    cv::Mat d;
                    cv::SVD::solveZ(cols0, d);
                }));
    // The shape alone would be refused, but the library rejects integer elements before it reaches
    // the factors. Its error therefore has to win over the refusal.
    expectError(call(kSvdCompute, {&i0, &ow, &ou, &ov, &full}), kStd, opencvError([&] {
                    cv::Mat a, b, c;
                    cv::SVD::compute(ints, a, b, c, cv::SVD::FULL_UV);
                }));
    HArray noColumns = o.in(cv::Mat(3, 0, CV_32F));
    // The texts state the extents of the matrix that was given, 3 by 0 for the constructor and 0
    // by 3 for the others. They call it src in each case, also for solveZ.
    reasontable::expectExactly({
        {kSvdOf,
         {&noColumns, &full},
         "InvalidArgument: src of 3 rows and 0 columns has one extent 0 but not the other, and the library fills the "
         "padding of its full U and V (FULL_UV) through a null pointer; full factors need a matrix with rows and "
         "columns"},
        {kSvdCompute,
         {&r0, &ow, &ou, &ov, &full},
         "InvalidArgument: src of 0 rows and 3 columns has one extent 0 but not the other, and the library fills the "
         "padding of its full U and V (FULL_UV) through a null pointer; full factors need a matrix with rows and "
         "columns"},
        {kSolveZ,
         {&r0, &oz},
         "InvalidArgument: src of 0 rows and 3 columns has one extent 0 but not the other, and the library fills the "
         "padding of its full U and V (FULL_UV) through a null pointer; full factors need a matrix with rows and "
         "columns"},
    });
}

// The analyses' products go to BLAS from 100 samples on (float and double),
// which refuses a matrix of no columns the library made, its error handler
// ending the process: the principal components of 120 rows of no values
// (their covariance multiplies the samples by themselves into a matrix of no
// rows); projections through a basis without columns, and reconstructions
// through one without rows, into results of no columns. Fewer samples,
// samples of no values (which the analysis converts to no rows) and bases of
// both are the library's.
TEST_F(Decompositions, AnalysesNeedValuesForTheirProducts) {
    const std::string project =
        "MF/static/cv::LDA/subspaceProject@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]";
    const std::string reconstruct =
        "MF/static/cv::LDA/subspaceReconstruct@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]";
    // The extents are chosen around the products: 120 samples lie above the limit of 100. 120x5
    // samples times the 5x0 basis give a 120x0 result, and 120x2 projections times the transpose
    // of the 0x2 basis give 120x0 as well.
    const cv::Mat noValues(120, 0, CV_64F), data = samples(120, 5, 21), projections = samples(120, 2, 23),
                  basis = samples(5, 2, 22), noBasis(5, 0, CV_64F), noRows(0, 2, CV_64F);
    // These three checks establish the premise on the library alone: called directly, each of the
    // products ends the process. If one of them stopped doing so, the matching refusal below would
    // no longer be justified.
    EXPECT_EQ(outcomes::directEnd([&] { cv::PCA p(noValues, cv::noArray(), cv::PCA::DATA_AS_ROW); }), outcomes::End::Exits);
    EXPECT_EQ(outcomes::directEnd([&] { cv::LDA::subspaceProject(noBasis, cv::Mat(), data); }), outcomes::End::Exits);
    EXPECT_EQ(outcomes::directEnd([&] { cv::LDA::subspaceReconstruct(noRows, cv::Mat(), projections); }), outcomes::End::Exits);
    EXPECT_TRUE(survivesInChild([&] {
        Objects o;
        // The 0 keeps every component in the int overload and 0.9 is the retained variance of the
        // other. Both PCA overloads must be refused, since the covariance product comes before the
        // choice of components.
        HArray none = o.noArray(), rows = i64(cv::PCA::DATA_AS_ROW), all = i64(0), variance = f64(0.9);
        HArray empty = o.in(noValues), d = o.in(data), w = o.in(noBasis), p = o.in(projections), r = o.in(noRows);
        return refusedWith(call(kPcaInt, {&empty, &none, &rows, &all}), kInvalidArgument) &&
               refusedWith(call(kPcaVar, {&empty, &none, &rows, &variance}), kInvalidArgument) &&
               refusedWith(call(project, {&w, &none, &d}), kInvalidArgument) &&
               refusedWith(call(reconstruct, {&r, &none, &p}), kInvalidArgument);
    }));
    // The neighbours.
    Objects o;
    // With 99 rows the samples are one short of the limit. The same empty analysis then ends in an
    // error that the library throws, and the key must pass that error on.
    const cv::Mat fewer(99, 0, CV_64F);
    HArray none = o.noArray(), rows = i64(cv::PCA::DATA_AS_ROW), all = i64(0), d = o.in(data), w = o.in(basis), f = o.in(fewer);
    const HArray pca = one(call(kPcaInt, {&d, &none, &rows, &all}));
    const cv::PCA expected(data, cv::noArray(), cv::PCA::DATA_AS_ROW);
    // The analysis behind the handle is inspected directly here, without the member keys.
    EXPECT_TRUE(sameMat(objectOf<cv::PCA>(pca).eigenvectors, expected.eigenvectors));
    release("cv::PCA", pca);
    expectError(call(kPcaInt, {&f, &none, &rows, &all}), kStd, opencvError([&] { cv::PCA p(fewer, cv::noArray(), cv::PCA::DATA_AS_ROW); }));
    const HArray projected = one(call(project, {&w, &none, &d}));
    EXPECT_TRUE(sameMat(matAt(projected), cv::LDA::subspaceProject(basis, cv::Mat(), data)));
    release("cv::Mat", projected);
    const HArray nb = o.in(noBasis), empty = o.in(noValues);
    // A basis of 5 rows and 0 columns with projections of 120 rows and 0 columns matches in its
    // extents. The library reports its own error here, so having 120 rows without columns is not
    // by itself a reason to refuse.
    expectError(call(reconstruct, {&nb, &none, &empty}), kStd, opencvError([&] { cv::LDA::subspaceReconstruct(noBasis, cv::Mat(), noValues); }));
    const HArray variance = f64(0.9), noColumns = o.in(noBasis), noneRows = o.in(noRows), p = o.in(projections);
    // The three texts differ in the matrix they blame: the data themselves, the basis W, or the
    // result. In the last case both inputs of the product look harmless by their columns, 120x2
    // and 0x2, and the missing columns appear in the 120x0 result.
    reasontable::expectExactly({
        {kPcaVar,
         {&empty, &none, &rows, &variance},
         "InvalidArgument: data has 120 rows, so the library hands the product to BLAS (from 100 rows on), which ends "
         "the process on the leading dimension of data, 0 elements (a row step of 0 bytes); every matrix of such a "
         "product needs columns"},
        {project,
         {&noColumns, &none, &d},
         "InvalidArgument: src has 120 rows, so the library hands the product to BLAS (from 100 rows on), which ends "
         "the process on the leading dimension of W, 0 elements (a row step of 0 bytes); every matrix of such a "
         "product needs columns"},
        {reconstruct,
         {&noneRows, &none, &p},
         "InvalidArgument: src has 120 rows, so the library hands the product to BLAS (from 100 rows on), which ends "
         "the process on the leading dimension of the result, 0 elements (a row step of 0 bytes); every matrix of such "
         "a product needs columns"},
    });
}

// An analysis read from a document takes the matrices' element types the
// document states. Projecting subtracts the mean from the samples in the
// mean's type, and the library has no subtraction of half floats: a mean
// stated as "h" (of the rows' or the columns' analysis) calls through a null
// function. The other types of the mean, half-float eigenvectors, and samples
// of another channel count than the mean are the library's (its results, its
// errors).
TEST_F(Decompositions, ReadMeansOfHalfFloatsAreNotSubtracted) {
    const std::string read = "MF/cv::PCA/read@[cv::FileNode]ConstRef#[void]";
    const std::string project = "MF/cv::PCA/project@[cv::_InputArray]ConstRef#[cv::Mat]";
    // The documents come from real analyses of 8 samples with 3 variables, limited to 2
    // components, one laid out by rows and one by columns. Altering a written text keeps
    // everything but the stated type as OpenCV stores it.
    const std::string rows = documents::writtenBy(cv::PCA(samples(8, 3, 31, CV_32F), cv::noArray(), cv::PCA::DATA_AS_ROW, 2));
    const std::string cols = documents::writtenBy(cv::PCA(samples(3, 8, 32, CV_32F), cv::noArray(), cv::PCA::DATA_AS_COL, 2));
    // The document with the element type of matrix `name` stated as `dt`.
    const auto typed = [](const std::string& text, const std::string& name, const std::string& dt) {
        // The text is cut where the named matrix begins, so that the "dt: f" of an earlier matrix
        // is left alone. The name must occur in the text: if it did not, the position would lie
        // past the end and substr would throw.
        const std::size_t at = text.find(name + ":");
        return text.substr(0, at) + documents::edited(text.substr(at), "dt: f", "dt: " + dt);
    };
    struct ReadCase {
        const char* what;
        std::string text;
        cv::Mat samples;
        outcomes::End end;
    };
    const cv::Mat rowSamples = samples(4, 3, 33, CV_32F), colSamples = samples(3, 4, 34, CV_32F);
    // The end of each case is what the library does when called directly. A half-float mean kills
    // the process even when the samples are half floats too. Two-channel samples with the same
    // mean end in an exception first, so the key may not refuse on the type of the mean alone.
    const std::vector<ReadCase> cases = {
        {"rows, mean h", typed(rows, "mean", "h"), rowSamples, outcomes::End::Dies},
        {"rows, mean h, samples of h", typed(rows, "mean", "h"), cv::Mat(rowSamples.size(), CV_16F, cv::Scalar(1)),
         outcomes::End::Dies},
        {"columns, mean h", typed(cols, "mean", "h"), colSamples, outcomes::End::Dies},
        {"rows, as written", rows, rowSamples, outcomes::End::Returns},
        {"rows, mean d", typed(rows, "mean", "d"), rowSamples, outcomes::End::Throws},
        {"rows, mean u", typed(rows, "mean", "u"), rowSamples, outcomes::End::Throws},
        {"rows, vectors h", typed(rows, "vectors", "h"), rowSamples, outcomes::End::Throws},
        {"rows, mean h, samples of two channels", typed(rows, "mean", "h"), cv::Mat(4, 3, CV_32FC2, cv::Scalar(1, 2)),
         outcomes::End::Throws},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each run builds and reads a new analysis, so the closure can serve for finding the end,
        // for the error text and for the expected projection without one use affecting the next.
        const auto direct = [&] {
            cv::PCA pca;
            documents::readDirectly(pca, c.text);
            return pca.project(c.samples);
        };
        // The table's claim about the library is checked before the keys are compared with it, so
        // a changed library shows up here and not as a puzzling difference in the keys.
        EXPECT_EQ(outcomes::directEnd([&] { (void)direct(); }), c.end);
        // The read itself is expected to succeed in each case, half floats included. What is
        // handed to the check is the result of the projection, where the mean's type starts to
        // matter.
        const auto keys = [&](const ResultCheck& check) {
            Objects o;
            HArray pca = one(call("A/cv::PCA", {}));
            documents::readInto(pca, c.text, read);
            HArray in = o.in(c.samples);
            check(call(project, {&pca, &in}));
            release("cv::PCA", pca);
        };
        expectKeysEndAs(c.end, keys, [&] { (void)direct(); }, [&](const testhost::CallResult& r) {
            HArray projected = one(r);
            EXPECT_TRUE(sameMat(matAt(projected), direct()));
            release("cv::Mat", projected);
        });
    }
    Objects o;
    HArray pca = one(call("A/cv::PCA", {}));
    // This relies on the first entry of the table being the row analysis with a half-float mean.
    // Reordering the cases would change the text expected below.
    documents::readInto(pca, cases[0].text, read);
    HArray in = o.in(cases[0].samples);
    reasontable::expectExactly({{project,
                                 {&pca, &in},
                                 "InvalidArgument: the analysis's mean (input 0) is of half floats (CV_16F), which "
                                 "project subtracts from vec in the mean's type, and the library has no subtraction of "
                                 "half floats (a call through address 0); the mean needs another depth"}});
    release("cv::PCA", pca);
}


// The analyses' reads take their matrices through the matrix read, which
// writes over the stack for "sizes" of more than CV_MAX_DIM numbers: each
// matrix node of PCA::read and of LDA::load (a storage, a file) so stated is
// refused before the analysis reads anything. A node the read reports an
// error at ends the read before a later one is reached, and the documents as
// written read and project as the library's.
TEST_F(Decompositions, AnalysesWhoseMatricesOverrunTheMatrixReadAreRefused) {
    // One number stands in the opening text and the loop adds 199, which makes the 200 that the
    // expected refusals name, well past the limit of 32 extents.
    std::string overrun = "{ dt: f, sizes: [ 1";  // far enough past to reach the frame's return address
    for (int i = 1; i < 200; ++i) overrun += ", 1";
    overrun += " ], data: [ 1. ] }";
    // The element type "z" is not one OpenCV knows, so reading this node throws. It is used to
    // stop a read before a later, overrunning node.
    const std::string broken = "{ dt: z, rows: 1, cols: 1, data: [ 1. ] }";
    // Rows times columns must equal the count of numbers in data, as in 2 by 3 with six numbers,
    // because the text is passed on without being checked here.
    const auto matrix = [](int rows, int cols, const std::string& data) {
        return "{ dt: f, rows: " + std::to_string(rows) + ", cols: " + std::to_string(cols) + ", data: [ " + data + " ] }";
    };
    using Replaced = std::map<int, std::string>;  // matrix nodes by their place in the read
    // An analysis of three variables with two components.
    const auto pcaText = [&](const Replaced& by) {
        // The indices follow the order in which PCA::read takes the nodes: 0 vectors, 1 values, 2
        // mean. Keys of the replacement map must stay within 0 to 2, since they index the vector
        // unchecked. The name entry is needed too, because PCA::read asserts it.
        std::vector<std::string> m = {matrix(2, 3, "1., 0., 0., 0., 1., 0."), matrix(2, 1, "2., 1."), matrix(1, 3, "1., 2., 3.")};
        for (const auto& [at, text] : by) m[at] = text;
        return "%YAML:1.0\n---\nname: PCA\nvectors: " + m[0] + "\nvalues: " + m[1] + "\nmean: " + m[2] + "\n";
    };
    const auto ldaText = [&](const Replaced& by) {
        // LDA::load takes the eigenvalues first and the eigenvectors second, so index 0 means the
        // eigenvalues. In the PCA text index 0 means the vectors.
        std::vector<std::string> m = {matrix(1, 1, "2."), matrix(2, 1, "1., 0.5")};
        for (const auto& [at, text] : by) m[at] = text;
        return "%YAML:1.0\n---\nnum_components: 1\neigenvalues: " + m[0] + "\neigenvectors: " + m[1] + "\n";
    };
    // The samples fit the documents as written. The PCA sample minus the mean is 3, 3, 3 and
    // projects to 3, 3. The LDA sample gives 3 times 1 plus 4 times 0.5, which is 5.
    const cv::Mat pcaSample = (cv::Mat_<float>(1, 3) << 4, 5, 6), ldaSample = (cv::Mat_<float>(1, 2) << 3, 4);
    enum class Via { PcaNode, LdaStorage, LdaFile };
    struct ReadCase {
        std::string what;
        Via via;
        std::string text;
        outcomes::End end;
        std::string refusal = kInvalidArgument;  // where the library dies
    };
    // The refusal of the node `name` stated with the 200 extents above.
    const auto overrunning = [](const std::string& name) {
        // The complete message is built here, so these cases also check that the refusal names the
        // node at fault and not merely that something was refused.
        return kInvalidArgument + std::string(": the sizes of the matrix node \"") + name +
               "\" list 200 numbers, past the 32 extents of the matrix reader";
    };
    const char* const pcaNodes[] = {"vectors", "values", "mean"};
    const char* const ldaNodes[] = {"eigenvalues", "eigenvectors"};
    std::vector<ReadCase> cases;
    // Each of the three nodes overruns once. For the first two there is also a document with a
    // broken node there and an overrunning mean: the library throws before it reaches the mean, so
    // the key must report that error and not the refusal.
    for (int n = 0; n < 3; ++n) {
        const std::string at = std::to_string(n);
        cases.push_back({"PCA node " + at + " overruns", Via::PcaNode, pcaText({{n, overrun}}), outcomes::End::Dies,
                         overrunning(pcaNodes[n])});
        if (n < 2)
            cases.push_back({"PCA error at node " + at + ", the mean overruns", Via::PcaNode, pcaText({{n, broken}, {2, overrun}}),
                             outcomes::End::Throws});
    }
    cases.push_back({"PCA as written", Via::PcaNode, pcaText({}), outcomes::End::Returns});
    // The storage and the file overload of load get the same four documents, because each has to
    // examine the matrices on its own way into the library.
    for (const Via via : {Via::LdaStorage, Via::LdaFile}) {
        const std::string by = via == Via::LdaFile ? "LDA file" : "LDA storage";
        for (int n = 0; n < 2; ++n)
            cases.push_back({by + " node " + std::to_string(n) + " overruns", via, ldaText({{n, overrun}}), outcomes::End::Dies,
                             overrunning(ldaNodes[n])});
        cases.push_back({by + ", error at the eigenvalues, the eigenvectors overrun", via, ldaText({{0, broken}, {1, overrun}}),
                         outcomes::End::Throws});
        cases.push_back({by + " as written", via, ldaText({}), outcomes::End::Returns});
    }
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written for each case, although only the LdaFile cases read it; the others
        // take the same text from memory. It must outlive both closures below, which use its path.
        const scratch::File file("analysis.yml", c.text);
        // The analysis read directly, and its projection of the sample.
        const auto direct = [&] {
            if (c.via == Via::PcaNode) {
                cv::PCA pca;
                documents::readDirectly(pca, c.text);
                return pca.project(pcaSample);
            }
            cv::LDA lda;
            if (c.via == Via::LdaFile) {
                lda.load(file.path);
            } else {
                cv::FileStorage fs(c.text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
                lda.load(fs);
            }
            return lda.project(ldaSample);
        };
        // This is an assertion that stops the test, because the comparison below picks its route
        // by the stated end. If the library died where Returns is stated, the direct projection
        // would end the test process.
        ASSERT_EQ(outcomes::directEnd([&] { (void)direct(); }), c.end);
        // The same through the keys: the read's result, then the projection.
        const auto keys = [&](const ResultCheck& checkRead) {
            Objects o;
            if (c.via == Via::PcaNode) {
                HArray pca = one(call("A/cv::PCA", {}));
                HArray r = memoryReader(c.text);
                HArray root = one(call("MF/cv::FileStorage/root@[int]#[cv::FileNode]", {&r}));
                // The result is kept because it is used twice: the check judges it, and its error
                // count decides whether a projection follows.
                const testhost::CallResult read = call("MF/cv::PCA/read@[cv::FileNode]ConstRef#[void]", {&pca, &root});
                checkRead(read);
                // After a refused or failed read the analysis may hold none or just some of its
                // matrices, so it is projected only when the read reported no error. That
                // comparison shows that the examined document was also read correctly.
                if (read.errorCalls == 0) {
                    HArray in = o.in(pcaSample);
                    HArray projected = one(call("MF/cv::PCA/project@[cv::_InputArray]ConstRef#[cv::Mat]", {&pca, &in}));
                    EXPECT_TRUE(sameMat(matAt(projected), direct()));
                    release("cv::Mat", projected);
                }
                release("cv::FileNode", root);
                release("cv::FileStorage", r);
                release("cv::PCA", pca);
                return;
            }
            HArray lda = one(call("A/cv::LDA@[int]", {}));
            // The memory reader is made for the file case too, where it goes unused, so that the
            // release at the end is the same for both routes.
            HArray r = memoryReader(c.text), name = file.str();
            const testhost::CallResult read = c.via == Via::LdaFile
                                                  ? call("MF/cv::LDA/load@[std::string]ConstRef#[void]", {&lda, &name})
                                                  : call("MF/cv::LDA/load@[cv::FileStorage]ConstRef#[void]", {&lda, &r});
            checkRead(read);
            if (read.errorCalls == 0) {
                HArray in = o.in(ldaSample);
                HArray projected = one(call("MF/cv::LDA/project@[cv::_InputArray]ConstRef#[cv::Mat]", {&lda, &in}));
                EXPECT_TRUE(sameMat(matAt(projected), direct()));
                release("cv::Mat", projected);
            }
            release("cv::FileStorage", r);
            release("cv::LDA", lda);
        };
        // The read has no return value, so a successful one has nothing to compare here; the
        // projection inside the keys does that. The refusal of the case is passed along and
        // matters only where the library dies.
        expectKeysEndAs(c.end, keys, [&] { (void)direct(); }, [](const testhost::CallResult& r) { expectSilent(r); },
                        c.refusal);
    }
}

}  // namespace QX_UNIT
}  // namespace
