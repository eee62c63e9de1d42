// Training data and parameter grids through the interface library, compared
// with the image library called directly on the same input.
#include <cfloat>
#include <climits>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/ml.hpp"
#include "common/outcomes.hpp"
#include "common/reasontable.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mlt;

// Tests of the training-data and parameter-grid keys run each operation twice, once through the
// interface and once on an OpenCV object built from the same input, and compare the answers.
// expectSameQueries is the common yardstick: it walks two tables of argument-free queries and
// compares each result. Creation and CSV loading return a handle to a shared pointer, from which a
// second, non-owning handle to the object is taken, so the pointer has to be released last. The
// random generator is global state, so its state is set before each side draws. Other tests cover
// input counts, refusals, and the ownership rules of handles and host-side arrays.
const std::string kTd = "cv::ml::TrainData";


// The training-data queries without arguments, by key and directly.
struct MatQuery {
    // The name is spliced into the key, so it must be spelled exactly as the method is; it also
    // labels a failure through SCOPED_TRACE.
    const char* name;
    // A plain function pointer is enough because the table's lambdas capture nothing.
    cv::Mat (*direct)(const cv::ml::TrainData&);
};
// Adding a row here extends each test that calls expectSameQueries. The row's method must take no
// arguments and return a cv::Mat, since the key is built with the ending \"#[cv::Mat]\".
const std::vector<MatQuery>& matQueries() {
    static const std::vector<MatQuery> q = {
        {"getSamples", [](const cv::ml::TrainData& d) { return d.getSamples(); }},
        {"getMissing", [](const cv::ml::TrainData& d) { return d.getMissing(); }},
        {"getTrainResponses", [](const cv::ml::TrainData& d) { return d.getTrainResponses(); }},
        {"getTrainNormCatResponses", [](const cv::ml::TrainData& d) { return d.getTrainNormCatResponses(); }},
        {"getTestResponses", [](const cv::ml::TrainData& d) { return d.getTestResponses(); }},
        {"getTestNormCatResponses", [](const cv::ml::TrainData& d) { return d.getTestNormCatResponses(); }},
        {"getResponses", [](const cv::ml::TrainData& d) { return d.getResponses(); }},
        {"getNormCatResponses", [](const cv::ml::TrainData& d) { return d.getNormCatResponses(); }},
        {"getSampleWeights", [](const cv::ml::TrainData& d) { return d.getSampleWeights(); }},
        {"getTrainSampleWeights", [](const cv::ml::TrainData& d) { return d.getTrainSampleWeights(); }},
        {"getTestSampleWeights", [](const cv::ml::TrainData& d) { return d.getTestSampleWeights(); }},
        {"getVarIdx", [](const cv::ml::TrainData& d) { return d.getVarIdx(); }},
        {"getVarType", [](const cv::ml::TrainData& d) { return d.getVarType(); }},
        {"getVarSymbolFlags", [](const cv::ml::TrainData& d) { return d.getVarSymbolFlags(); }},
        {"getTrainSampleIdx", [](const cv::ml::TrainData& d) { return d.getTrainSampleIdx(); }},
        {"getTestSampleIdx", [](const cv::ml::TrainData& d) { return d.getTestSampleIdx(); }},
        {"getDefaultSubstValues", [](const cv::ml::TrainData& d) { return d.getDefaultSubstValues(); }},
        {"getClassLabels", [](const cv::ml::TrainData& d) { return d.getClassLabels(); }},
        {"getCatOfs", [](const cv::ml::TrainData& d) { return d.getCatOfs(); }},
        {"getCatMap", [](const cv::ml::TrainData& d) { return d.getCatMap(); }},
        {"getTestSamples", [](const cv::ml::TrainData& d) { return d.getTestSamples(); }},
    };
    return q;
}
// Kept apart from MatQuery because the return type is part of the key, \"#[int]\" here, and
// because the results are compared as numbers and not as matrices.
struct IntQuery {
    const char* name;
    int (*direct)(const cv::ml::TrainData&);
};
const std::vector<IntQuery>& intQueries() {
    static const std::vector<IntQuery> q = {
        {"getLayout", [](const cv::ml::TrainData& d) { return d.getLayout(); }},
        {"getNTrainSamples", [](const cv::ml::TrainData& d) { return d.getNTrainSamples(); }},
        {"getNTestSamples", [](const cv::ml::TrainData& d) { return d.getNTestSamples(); }},
        {"getNSamples", [](const cv::ml::TrainData& d) { return d.getNSamples(); }},
        {"getNVars", [](const cv::ml::TrainData& d) { return d.getNVars(); }},
        {"getNAllVars", [](const cv::ml::TrainData& d) { return d.getNAllVars(); }},
        {"getResponseType", [](const cv::ml::TrainData& d) { return d.getResponseType(); }},
    };
    return q;
}

// Every query of the object behind `handle` answers what `direct` answers.
void expectSameQueries(const HArray& handle, const cv::ml::TrainData& direct) {
    for (const MatQuery& q : matQueries()) {
        SCOPED_TRACE(q.name);
        // For the row getSamples the key becomes MF/cv::ml::TrainData/getSamples#[cv::Mat]. The
        // handle is the only input, as the object a member function is called on.
        EXPECT_TRUE(sameMat(takeMat(call(std::string("MF/cv::ml::TrainData/") + q.name + "#[cv::Mat]", {&handle})), q.direct(direct)));
    }
    for (const IntQuery& q : intQueries()) {
        SCOPED_TRACE(q.name);
        EXPECT_EQ(intOf(call(std::string("MF/cv::ml::TrainData/") + q.name + "#[int]", {&handle})), q.direct(direct));
    }
}

// The names a training data object reports, through a host-side string array.
std::vector<std::string> namesOf(const HArray& handle) {
    // A size list of shape 1 by 0 asks for an array without elements; getNames then fills it
    // through the reference parameter, so the result is read back from the same handle.
    HArray sizes = HArray::numeric<long long>({}, {1, 0});
    HArray names = one(call("V/std::string/createBySize", {&sizes}));
    expectSilent(call("MF/cv::ml::TrainData/getNames@[std::__1::vector<std::__1::basic_string<char, std::__1::char_traits<char>, "
                      "std::__1::allocator<char>>, std::__1::allocator<std::__1::basic_string<char, std::__1::char_traits<char>, "
                      "std::__1::allocator<char>>>>]Ref#[void]",
                      {&handle, &names}));
    // The strings are converted to host cells before the array is deleted, and copied from there
    // into out, so the result does not depend on the array's storage.
    HArray cells = one(call("V/std::string/convert", {&names}));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < cells.numel(); ++i) out.push_back(cells.cellAt(i).string());
    expectSilent(call("V/std::string/delete", {&names}));
    return out;
}

using TrainDataKeys = MlTest;

TEST_F(TrainDataKeys, EveryKeyOfTheMachineLearningClassesIsServed) {
    std::set<std::string> classes;
    for (const char* c : {"cv::ml::ParamGrid", "cv::ml::TrainData", "cv::ml::StatModel", "cv::ml::SVM", "cv::ml::SVM::Kernel",
                          "cv::ml::SVMSGD", "cv::ml::NormalBayesClassifier", "cv::ml::LogisticRegression", "cv::ml::KNearest",
                          "cv::ml::EM", "cv::ml::Boost", "cv::ml::DTrees", "cv::ml::DTrees::Node", "cv::ml::DTrees::Split",
                          "cv::ml::RTrees", "cv::ml::ANN_MLP"}) {
        classes.insert(c);
        // These three classes enter by their plain name only, without shared-pointer classes. Of
        // the 16 names, 13 therefore add two more each, which makes 16 + 2 * 13 = 42 classes to
        // look up.
        if (std::string(c) != "cv::ml::StatModel" && std::string(c) != "cv::ml::DTrees::Node" &&
            std::string(c) != "cv::ml::DTrees::Split") {
            classes.insert(ptrOf(c));
            classes.insert("BasePtr<" + std::string(c) + ">");
        }
    }
    // The total is compared exactly, so a change in the number of keys counted for these classes
    // has to be matched here.
    EXPECT_EQ(served::expectServed(classes), 474u);
}

TEST_F(TrainDataKeys, CreateWithEveryInputCountIsTheLibrarysTrainingData) {
    const cv::Mat samples = blobSamples(12, 3), responses = blobLabels(12);
    // Both index lists leave something out: variable 1, and the samples 9 to 11. An index argument
    // that got lost on the way would therefore change the queries' answers.
    const cv::Mat varIdx = (cv::Mat_<int>(1, 2) << 0, 2), sampleIdx = (cv::Mat_<int>(1, 9) << 0, 1, 2, 3, 4, 5, 6, 7, 8);
    cv::Mat weights(12, 1, CV_32F);
    // The weights run from 0.5 to 0.5 + 0.125 * 11 = 1.875. All are multiples of 1/8, which float
    // holds exactly, and all differ, so a mixed-up order shows.
    for (int i = 0; i < 12; ++i) weights.at<float>(i) = 0.5f + 0.125f * static_cast<float>(i);
    // There are four entries for three variables: the last one describes the response, which is
    // categorical because it holds class labels.
    const cv::Mat varType = (cv::Mat_<uchar>(1, 4) << cv::ml::VAR_ORDERED, cv::ml::VAR_ORDERED, cv::ml::VAR_ORDERED,
                             cv::ml::VAR_CATEGORICAL);
    made::Objects p;
    HArray hs = p.in(samples), layout = i64(cv::ml::ROW_SAMPLE), hr = p.in(responses), hv = p.in(varIdx),
           hsi = p.in(sampleIdx), hw = p.in(weights), ht = p.in(varType);
    // The order is that of the key's parameters, since the loop below passes the first n of them.
    const std::vector<const HArray*> all = {&hs, &layout, &hr, &hv, &hsi, &hw, &ht};
    // Three inputs are the required ones (samples, layout, responses) and each further count adds
    // one optional input.
    for (std::size_t n = 3; n <= 7; ++n) {
        SCOPED_TRACE(n);
        const HArray ptr = one(call(kCreateData, std::vector<const HArray*>(all.begin(), all.begin() + n)));
        EXPECT_EQ(readHandle(ptr).classID, kPtrTrainData);
        // The class of a handle's owner is recorded as the object's own class number plus one;
        // other tests in this file check the same relation for grids and for array elements.
        EXPECT_EQ(readHandle(ptr).sharedPtrClassID, kPtrTrainData + 1);
        // The conditions mirror the prefix passed above. With n = 5, n > 3 and n > 4 hold, so
        // varIdx and sampleIdx are given, while the weights and types are left out on both sides.
        const cv::Ptr<cv::ml::TrainData> direct = cv::ml::TrainData::create(
            samples, cv::ml::ROW_SAMPLE, responses, inputOrNone(n > 3, varIdx),
            inputOrNone(n > 4, sampleIdx), inputOrNone(n > 5, weights),
            inputOrNone(n > 6, varType));
        const HArray object = one(call(basePtrKey(kTd), {&ptr}));
        // The fields are the object's address, its class, the owner's address and the owner's
        // class. An owner address of 0 marks a handle that only borrows the object the shared
        // pointer holds.
        EXPECT_EQ(readHandle(object), (testhost::HandleFields{reinterpret_cast<std::uint64_t>(sharedOf<cv::ml::TrainData>(ptr).get()),
                                                             kTrainData, 0, kTrainData + 1}));
        expectSameQueries(object, *direct);
        // The pointer is released only after the queries, because object refers to the data it
        // keeps alive.
        release(ptrOf(kTd), ptr);
    }
    // Two inputs and eight lie just outside the accepted 3 to 7. Such counts are held to
    // expectSilent, not to an error.
    HArray extra = i64(0);
    expectSilent(call(kCreateData, {&hs, &layout}));
    expectSilent(call(kCreateData, {&hs, &layout, &hr, &hv, &hsi, &hw, &ht, &extra}));
    // A proxy argument that is not a proxy, and one whose address is 0.
    HArray notProxy = p.mat(samples), none = borrowed(nullptr, classid::of<cv::_InputArray>);
    // The two refusals differ: a handle of another class is an access violation, while a handle of
    // the right class with address 0 is a null object.
    expectError(call(kCreateData, {&notProxy, &layout, &hr}), kInterface, kAccessViolation);
    expectError(call(kCreateData, {&none, &layout, &hr}), kInterface, errors::kNullObject);
    // The library's own error: responses of another length.
    const cv::Mat shortResponses = blobLabels(5);
    HArray hshort = p.in(shortResponses);
    expectError(call(kCreateData, {&hs, &layout, &hshort}), kStd, "");
}

// Samples of more than two dimensions have -1 rows and columns: the library's
// sample and variable counts are -1, which checkVector answers for arrays of
// another type or shape, so such weights and variable indices pass its
// checks, and the indices are sorted as ints over their element count, past
// the end of 16-bit elements (here a guard page). Refused; 8-bit, int and
// double indices, and two-dimensional samples, end in the library's errors.
TEST_F(TrainDataKeys, VariableIndicesThatPassOnlyByACountOfMinusOneAreRefused) {
    const int sizes[] = {2, 3, 4, 5};
    const cv::Mat volume(4, sizes, CV_32F, cv::Scalar(0.5)), weights(4, sizes, CV_32F, cv::Scalar(1)),
        flat = blobSamples(12, 3), responses(16, 16, CV_32F, cv::Scalar(1));
    // The 16-bit matrix has 256 elements in 512 bytes. Sorted as 256 ints it would take 1024
    // bytes, so the sort would run 512 bytes past the end.
    const cv::Mat shorts(16, 16, CV_16U, cv::Scalar(3)), bytes(16, 16, CV_8U, cv::Scalar(1)),
        ints(4, 4, CV_32S, cv::Scalar(1)), doubles(4, 4, CV_64F, cv::Scalar(1));
    // This first shows that the library really dies on the input, so that the refusal expected
    // below is not turning away something that works.
    EXPECT_EQ(outcomes::directEnd([&] {
                  (void)cv::ml::TrainData::create(volume, cv::ml::ROW_SAMPLE, responses, shorts, cv::noArray(), weights);
              }),
              outcomes::End::Dies);
    made::Objects p;
    HArray hvolume = p.in(volume), hflat = p.in(flat), layout = i64(cv::ml::ROW_SAMPLE), hr = p.in(responses),
           hw = p.in(weights), none = p.noArray(), hshorts = p.in(shorts);
    // The reason's input 3 counts from zero: samples 0, layout 1, responses 2, varIdx 3.
    expectGuarded([&] { return call(kCreateData, {&hvolume, &layout, &hr, &hshorts, &none, &hw}); },
                  "InvalidArgument: varIdx (input 3) has elements of 2 bytes beside samples of 4 dimensions: the "
                  "library then sorts it as ints over its element count, past its end; give 32-bit indices or an 8-bit "
                  "mask");
    for (const cv::Mat* idx : {&bytes, &ints, &doubles, &shorts}) {
        // The refusal needs both conditions, 2-byte indices and samples of more than two
        // dimensions. Each case here has only one of them: the 16-bit indices go with the flat
        // samples, the other types with the volume.
        const cv::Mat& samples = idx == &shorts ? flat : volume;
        SCOPED_TRACE(testing::Message() << "indices of type " << idx->type() << ", samples of " << samples.dims << " dimensions");
        HArray hidx = p.in(*idx);
        std::string message;
        try {
            (void)cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses, *idx, cv::noArray(), weights);
        } catch (const cv::Exception& e) {
            message = e.what();
        }
        // An empty message would mean that the library accepted the input, and then there would be
        // no error for the key to reproduce, so the test stops here.
        ASSERT_FALSE(message.empty());
        // The key must report the library's own message, not the guard's reason; that tells the
        // two kinds of failure apart.
        expectError(call(kCreateData, {idx == &shorts ? &hflat : &hvolume, &layout, &hr, &hidx, &none, &hw}), kStd, message);
    }
}

TEST_F(TrainDataKeys, QueriesReadTheObjectAndCountsAreChecked) {
    const cv::Mat samples = blobSamples(10, 4), responses = blobLabels(10);
    // Data offers two handles to the same training data: ptr for the shared pointer and object for
    // what it points to. Member functions take object.
    Data d(samples, responses);
    const auto direct = cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses);
    // Without a split or index lists, this covers the plain state of the object; the split test
    // below repeats the comparison after changes.
    expectSameQueries(d.object, *direct);
    // getTrainSamples with each count: layout, compressSamples, compressVars.
    HArray col = i64(cv::ml::COL_SAMPLE), no = i64(0);
    // The object is always the first input, so one to four inputs leave zero to three arguments
    // for the method, and the direct calls omit the same ones.
    EXPECT_TRUE(sameMat(takeMat(call("MF/cv::ml::TrainData/getTrainSamples@[int],[bool],[bool]#[cv::Mat]", {&d.object})),
                     direct->getTrainSamples()));
    EXPECT_TRUE(sameMat(takeMat(call("MF/cv::ml::TrainData/getTrainSamples@[int],[bool],[bool]#[cv::Mat]", {&d.object, &col})),
                     direct->getTrainSamples(cv::ml::COL_SAMPLE)));
    EXPECT_TRUE(sameMat(takeMat(call("MF/cv::ml::TrainData/getTrainSamples@[int],[bool],[bool]#[cv::Mat]", {&d.object, &col, &no})),
                     direct->getTrainSamples(cv::ml::COL_SAMPLE, false)));
    EXPECT_TRUE(sameMat(takeMat(call("MF/cv::ml::TrainData/getTrainSamples@[int],[bool],[bool]#[cv::Mat]",
                                  {&d.object, &col, &no, &no})),
                     direct->getTrainSamples(cv::ml::COL_SAMPLE, false, false)));
    // Two calls give two distinct owning handles.
    const HArray a = one(call("MF/cv::ml::TrainData/getSamples#[cv::Mat]", {&d.object}));
    const HArray b = one(call("MF/cv::ml::TrainData/getSamples#[cv::Mat]", {&d.object}));
    // Both handles must still be held at this point. Had the first been released before the second
    // was made, its address could have been used again and the comparison would prove nothing.
    EXPECT_NE(readHandle(a).address, readHandle(b).address);
    release("cv::Mat", a);
    release("cv::Mat", b);
    // Counts: a query given an argument, getCatCount without one.
    expectSilent(call("MF/cv::ml::TrainData/getNSamples#[int]", {&d.object, &no}));
    expectSilent(call("MF/cv::ml::TrainData/getCatCount@[int]#[int]", {&d.object}));
    // Five inputs are one more than the object and the three parameters.
    expectSilent(call("MF/cv::ml::TrainData/getTrainSamples@[int],[bool],[bool]#[cv::Mat]", {&d.object, &col, &no, &no, &no}));
    // The shared pointer's handle and a null object are refused.
    expectError(call("MF/cv::ml::TrainData/getNSamples#[int]", {&d.ptr}), kInterface, kAccessViolation);
    // The class is right and only the address is 0, so this reaches the null check and not the
    // class check that d.ptr fails.
    HArray null = borrowed(nullptr, kTrainData);
    expectError(call("MF/cv::ml::TrainData/getNSamples#[int]", {&null}), kInterface, errors::kNullObject);
    // The library's own error: a category count of a variable it does not have.
    HArray far = i64(100);
    expectError(call("MF/cv::ml::TrainData/getCatCount@[int]#[int]", {&d.object, &far}), kStd, "");
}

TEST_F(TrainDataKeys, SplitsAndShufflesDrawAsTheLibraryDoes) {
    const cv::Mat samples = blobSamples(16, 2), responses = blobLabels(16);
    struct Case {
        const char* key;
        // This holds either a sample count or a ratio, depending on the key; the counts used are
        // whole numbers, so casting them back to an integer loses nothing.
        double value;
        int shuffle;  // -1: omitted (true)
    };
    const char* const split = "MF/cv::ml::TrainData/setTrainTestSplit@[int],[bool]#[void]";
    const char* const ratio = "MF/cv::ml::TrainData/setTrainTestSplitRatio@[double],[bool]#[void]";
    // The case with shuffle 2 checks that any nonzero number converts to true, as the direct
    // side's c.shuffle != 0 does.
    const std::vector<Case> cases = {{split, 11, -1}, {split, 11, 0}, {split, 5, 2}, {ratio, 0.75, -1}, {ratio, 0.5, 0}, {ratio, 0.25, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value) + " " + std::to_string(c.shuffle));
        Data d(samples, responses);
        const auto direct = cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses);
        // The left side is a std::string, so this compares the text of the keys and not their
        // addresses.
        const bool isRatio = std::string(c.key) == ratio;
        // The host type must fit the parameter: the ratio goes as a double, the count as a 64-bit
        // integer. For an omitted flag s holds -1 but is not passed.
        HArray v = isRatio ? f64(c.value) : i64(static_cast<long long>(c.value)), s = i64(c.shuffle);
        // Each case gets a generator state of its own. The sum is never negative, which keeps the
        // conversion to unsigned defined: the smallest comes from ratio 0.25 with shuffle 1, where
        // 1 + 2.5 = 3.5 is cut to 3.
        const std::uint64_t state = 0x1234567 + static_cast<std::uint64_t>(c.shuffle + 10 * c.value);
        cv::theRNG().state = state;
        if (c.shuffle < 0) expectSilent(call(c.key, {&d.object, &v}));
        else expectSilent(call(c.key, {&d.object, &v, &s}));
        // The interface call has moved the generator on, so it is set back; without this the
        // direct side would shuffle with other draws and the splits would differ.
        cv::theRNG().state = state;
        // An omitted flag is stored as -1 and so becomes true, the default of both methods.
        const bool shuffle = c.shuffle != 0;
        if (isRatio) direct->setTrainTestSplitRatio(c.value, shuffle);
        else direct->setTrainTestSplit(static_cast<int>(c.value), shuffle);
        expectSameQueries(d.object, *direct);
        // Shuffling again draws the same permutation from the same state.
        cv::theRNG().state = state + 1;
        expectSilent(call("MF/cv::ml::TrainData/shuffleTrainTest#[void]", {&d.object}));
        cv::theRNG().state = state + 1;
        direct->shuffleTrainTest();
        expectSameQueries(d.object, *direct);
    }
    Data d(samples, responses);
    HArray v = i64(3);
    expectSilent(call(split, {&d.object}));
    // For this method, one input (no value) and four (one too many) are both outside the accepted
    // counts.
    expectSilent(call(split, {&d.object, &v, &v, &v}));
    expectSilent(call("MF/cv::ml::TrainData/shuffleTrainTest#[void]", {&d.object, &v}));
    // The library's own error: more training samples than there are.
    HArray tooMany = i64(100);
    expectError(call(split, {&d.object, &tooMany}), kStd, "");
}

TEST_F(TrainDataKeys, SubVectorsAndSubMatricesAreTheLibrarys) {
    // The indices are neither sorted nor complete, so the order matters: 4, 0, 2 pick the values
    // 5, 1, 3.
    const cv::Mat vec = (cv::Mat_<float>(1, 6) << 1, 2, 3, 4, 5, 6), idx = (cv::Mat_<int>(1, 3) << 4, 0, 2);
    // Rows 3 and 1, and columns 2 and 0, are again in descending order, so a selection that sorted
    // its indices would be noticed.
    const cv::Mat matrix = blobSamples(5, 3), rows = (cv::Mat_<int>(1, 2) << 3, 1), cols = (cv::Mat_<int>(1, 2) << 2, 0);
    made::Objects o;
    HArray hv = o.mat(vec), hi = o.mat(idx), hm = o.mat(matrix), hr = o.mat(rows), hc = o.mat(cols), row = i64(cv::ml::ROW_SAMPLE), col = i64(cv::ml::COL_SAMPLE);
    const char* const subVector = "MF/static/cv::ml::TrainData/getSubVector@[cv::Mat]ConstRef,[cv::Mat]ConstRef#[cv::Mat]";
    const char* const subMatrix = "MF/static/cv::ml::TrainData/getSubMatrix@[cv::Mat]ConstRef,[cv::Mat]ConstRef,[int]#[cv::Mat]";
    EXPECT_TRUE(sameMat(takeMat(call(subVector, {&hv, &hi})), cv::ml::TrainData::getSubVector(vec, idx)));
    // The layout decides what the indices count: with ROW_SAMPLE they pick rows, with COL_SAMPLE
    // columns, which is why each call has its own index list.
    EXPECT_TRUE(sameMat(takeMat(call(subMatrix, {&hm, &hr, &row})), cv::ml::TrainData::getSubMatrix(matrix, rows, cv::ml::ROW_SAMPLE)));
    EXPECT_TRUE(sameMat(takeMat(call(subMatrix, {&hm, &hc, &col})), cv::ml::TrainData::getSubMatrix(matrix, cols, cv::ml::COL_SAMPLE)));
    // A typed matrix is a matrix too.
    const cv::Mat_<int> typedIdx = idx;
    // This handle carries the class of cv::Mat_<int>, not that of cv::Mat, and must be accepted
    // where a cv::Mat is expected.
    HArray ht = o.value("cv::Mat_<int>", typedIdx);
    EXPECT_TRUE(sameMat(takeMat(call(subVector, {&hv, &ht})), cv::ml::TrainData::getSubVector(vec, idx)));
    // The layout has no default here, so two inputs are one too few, just as a single input is for
    // getSubVector below.
    expectSilent(call(subMatrix, {&hm, &hr}));
    expectSilent(call(subVector, {&hv}));
    // A proxy around a matrix is not itself a matrix; these keys take cv::Mat, so its handle is
    // refused.
    HArray proxyHandle = o.in(vec), null = borrowed(nullptr, kMat);
    expectError(call(subVector, {&proxyHandle, &hi}), kInterface, kAccessViolation);
    expectError(call(subVector, {&hv, &null}), kInterface, errors::kNullObject);
    // The library's own error: an index past the vector.
    const cv::Mat far = (cv::Mat_<int>(1, 1) << 100);
    HArray hf = o.mat(far);
    expectError(call(subVector, {&hv, &hf}), kStd, "");
    // missingValue: the largest float, widened exactly.
    EXPECT_EQ(realOf(call("MF/static/cv::ml::TrainData/missingValue#[float]", {})), 3.4028234663852886e38);
    EXPECT_EQ(realOf(call("MF/static/cv::ml::TrainData/missingValue#[float]", {})),
              static_cast<double>(cv::ml::TrainData::missingValue()));
    expectSilent(call("MF/static/cv::ml::TrainData/missingValue#[float]", {&row}));
}

TEST_F(TrainDataKeys, DelimitedFilesLoadAsTheLibraryLoadsThem) {
    // The text has one header line, a second column of letters for the categorical type, and one
    // missing value, the question mark in the second data row.
    const std::string body = "a,b,c,d\n1.5,x,3,0\n2.5,y,?,1\n3.5,x,4,0\n4.5,z,5,1\n6,y,7,1\n";
    TempFile comma("comma.csv", body);
    std::string semicolons = body, stars = body, high = body;
    for (char& ch : semicolons) if (ch == ',') ch = ';';
    // This variant changes both marks, so it loads properly only if the delimiter and the missing
    // mark both reach the reader.
    for (char& ch : stars) if (ch == ',') ch = ';'; else if (ch == '?') ch = '*';
    // The byte 0xff is the delimiter whose value is negative where char is signed; the matching
    // case passes it as -1.
    for (char& ch : high) if (ch == ',') ch = '\xff';
    TempFile semi("semi.csv", semicolons), star("star.csv", stars), ff("ff.csv", high);
    struct Case {
        const TempFile* file;
        std::vector<long long> ints;  // headerLineCount and what follows of the integer inputs
        // Null and \"\" are different cases: null leaves the input out, while \"\" passes an empty
        // string.
        const char* types;            // variable types; null: omitted
        // These are the numbers handed to the key, while the two chars below are what the library
        // should receive. For example 59 is ';', 42 is '*', and 300 is 256 + 44, whose low byte 44
        // is ','.
        long long delimiter, missing;  // LLONG_MIN: omitted
        char libDelimiter, libMissing;
    };
    const long long none = LLONG_MIN;
    const std::vector<Case> cases = {
        {&comma, {1}, nullptr, none, none, ',', '?'},
        {&comma, {1, 3}, nullptr, none, none, ',', '?'},
        {&comma, {1, 2, 4}, nullptr, none, none, ',', '?'},
        {&comma, {1, 3, 4}, "ord[0,2-3]cat[1]", none, none, ',', '?'},
        {&semi, {1, 3, 4}, "", 59, none, ';', '?'},
        {&star, {1, -1, -1}, "", 59, 42, ';', '*'},
        {&comma, {1, 3, 4}, "", 300, none, ',', '?'},  // low 8 bits: a comma
        {&ff, {1, 3, 4}, "", -1, none, '\xff', '?'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file->path + " " + std::to_string(c.ints.size()));
        HArray name = c.file->str(), types = HArray::str(c.types ? c.types : ""), delim = i64(c.delimiter), miss = i64(c.missing);
        std::vector<HArray> ints;
        for (long long v : c.ints) ints.push_back(i64(v));
        std::vector<const HArray*> in = {&name};
        // Pointers are taken only once ints is complete, because a push_back that reallocates
        // would leave earlier pointers dangling.
        for (const HArray& v : ints) in.push_back(&v);
        // Inputs are recognised by position, so a case that gives a delimiter must also give
        // types, and one that gives a missing mark must give both.
        if (c.types) in.push_back(&types);
        if (c.delimiter != none) in.push_back(&delim);
        if (c.missing != none) in.push_back(&miss);
        const HArray ptr = one(call(kLoadCsv, in));
        // Omitted indices become -1, the library's default. The case {1, 3} thus starts at column
        // 3 with no stated end, and the case {1} leaves both open.
        const int start = c.ints.size() > 1 ? static_cast<int>(c.ints[1]) : -1, end = c.ints.size() > 2 ? static_cast<int>(c.ints[2]) : -1;
        const auto direct = cv::ml::TrainData::loadFromCSV(c.file->path, static_cast<int>(c.ints[0]), start, end,
                                                           c.types ? c.types : "", c.libDelimiter, c.libMissing);
        // The library reports a file it cannot load by an empty pointer, so this stops the test
        // before the comparison would dereference one.
        ASSERT_FALSE(direct.empty());
        const HArray object = one(call(basePtrKey(kTd), {&ptr}));
        expectSameQueries(object, *direct);
        std::vector<cv::String> names;
        direct->getNames(names);
        EXPECT_EQ(namesOf(object), std::vector<std::string>(names.begin(), names.end()));
        release(ptrOf(kTd), ptr);
    }
    // One input is too few, since the header count is required, and the eight below are one more
    // than the seven the loader takes.
    HArray name = comma.str(), header = i64(1), v = i64(0);
    expectSilent(call(kLoadCsv, {&name}));
    expectSilent(call(kLoadCsv, {&name, &header, &v, &v, &v, &v, &v, &v}));
    // A file the library cannot open gives an empty shared pointer, handed out all the same.
    HArray missing = HArray::str("/nonexistent/qx_ml.csv");
    const HArray empty = one(call(kLoadCsv, {&missing, &header}));
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::ml::TrainData>/empty#[bool]", {&empty})), 1);
    // An empty shared pointer is still an object with a handle of its own, so it has to be
    // released like a full one.
    release(ptrOf(kTd), empty);
    // A double is not converted for the integer header count; it is refused as a wrong host type.
    HArray wrongType = f64(1);
    expectError(call(kLoadCsv, {&name, &wrongType}), kHostError, kWrongType);
}

// The reader copies the response columns out of each row without checking
// them against the row: ranges past the columns are refused before the call,
// ranges within them load as the library loads them.
TEST_F(TrainDataKeys, ResponseRangesPastTheColumnsAreRefused) {
    // Both files have three columns and no header line, so the valid column indices are 0 to 2 and
    // the header count passed is zero.
    TempFile file("range.csv", "1,2,3\n4,5,6\n7,8,9\n"), semi("range-semi.csv", "1;2;3\n4;5;6\n7;8;9\n");
    HArray name = file.str(), semiName = semi.str(), zero = i64(0), types = HArray::str("");
    HArray semicolon = i64(';'), question = i64('?');
    // The inputs after the header count: start and end (LLONG_MIN: omitted),
    // then, on the semicolon file, the types, the delimiter and the missing mark.
    struct Range {
        long long start, end;
        bool semicolons;
        std::vector<const HArray*> tail;
    };
    const long long omitted = LLONG_MIN;
    // The returned vector points into ints, which the caller therefore owns and must keep until
    // the call is over. It must arrive empty, or old numbers would be passed along with the new
    // ones.
    const auto inputs = [&](const Range& r, std::vector<HArray>& ints) {
        std::vector<const HArray*> in = {r.semicolons ? &semiName : &name, &zero};
        for (long long v : {r.start, r.end})
            if (v != omitted) ints.push_back(i64(v));
        // As in the loading test, the addresses are taken after the last push_back, so no
        // reallocation can invalidate them.
        for (const HArray& v : ints) in.push_back(&v);
        in.insert(in.end(), r.tail.begin(), r.tail.end());
        return in;
    };
    // An omitted end is one past the start; an omitted delimiter the comma.
    const std::vector<Range> refused = {
        {1, 100000000, false, {}}, {2, 10, false, {}}, {7, 9, false, {}}, {3, -1, false, {}},
        {3, omitted, false, {}},   {3, -1, false, {&types}},
        {1, 5, true, {&types, &semicolon}}, {1, 5, true, {&types, &semicolon, &question}},
    };
    // The end is exclusive: {2, 10} asks for columns 2 to 9. {3, -1} and {3, omitted} both ask for
    // column 3 alone, one past the last column of the file.
    for (const Range& r : refused) {
        SCOPED_TRACE(std::to_string(r.start) + ".." + std::to_string(r.end) + " of " + std::to_string(2 + r.tail.size()));
        std::vector<HArray> ints;
        const std::vector<const HArray*> in = inputs(r, ints);
        // A child process runs the call, so if the check were missing, a read past the row would
        // fail this case and not end the suite.
        expectRefusedInChild([&] { return call(kLoadCsv, in); }, kInterface, kIndexOutOfRange);
    }
    // The reason names the range as the library reads it from the arguments.
    HArray two = i64(2), ten = i64(10), three = i64(3);
    // The reason prints the last column inclusively, so an end of 10 appears as \"2 to 9\". An
    // omitted end prints as -1 and gives the one-column range \"3 to 3\".
    reasontable::expectExactly({
        {kLoadCsv,
         {&name, &zero, &two, &ten},
         "IndexOutOfRange: the response columns 2 to 9 (responseStartIdx 2, responseEndIdx 10) pass the 3 columns of "
         "the file's first row, which loadFromCSV copies them out of without a check"},
        {kLoadCsv,
         {&name, &zero, &three},
         "IndexOutOfRange: the response columns 3 to 3 (responseStartIdx 3, responseEndIdx -1) pass the 3 columns of "
         "the file's first row, which loadFromCSV copies them out of without a check"},
    });
    const std::vector<Range> loaded = {
        {1, 3, false, {}}, {0, 3, false, {}}, {-2, 5, false, {}}, {2, -1, false, {}}, {2, omitted, false, {}},
        {1, 3, true, {&types, &semicolon}},
    };
    // These ranges stay within the three columns or, like {-2, 5}, start below zero. The latter is
    // not refused although its end passes the columns; what the library makes of it is compared.
    for (const Range& r : loaded) {
        SCOPED_TRACE(std::to_string(r.start) + ".." + std::to_string(r.end) + " of " + std::to_string(2 + r.tail.size()));
        std::vector<HArray> ints;
        const HArray ptr = one(call(kLoadCsv, inputs(r, ints)));
        const auto direct = cv::ml::TrainData::loadFromCSV(r.semicolons ? semi.path : file.path, 0,
                                                           static_cast<int>(r.start),
                                                           r.end == omitted ? -1 : static_cast<int>(r.end), "",
                                                           r.semicolons ? ';' : ',');
        // Emptiness is compared first and the queries only run on a loaded object, because an
        // empty pointer has nothing to query.
        EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::ml::TrainData>/empty#[bool]", {&ptr})), direct.empty() ? 1 : 0);
        if (!direct.empty()) expectSameQueries(one(call(basePtrKey(kTd), {&ptr})), *direct);
        release(ptrOf(kTd), ptr);
    }
    // The library's own error: an end before the start.
    HArray start = i64(2), end = i64(1);
    // The expected text is the library's own condition: with start 2 and end 1, 1 > 2 is false.
    expectError(call(kLoadCsv, {&name, &zero, &start, &end}), kStd, "ridx1 > ridx0");
}

TEST_F(TrainDataKeys, DestructorOfTheObjectReleasesNothing) {
    Data d(blobSamples(6, 2), blobLabels(6));
    // The handle has no owner recorded, so the destructor has nothing to free; the sample count
    // read below shows that the object is still usable.
    expectSilent(call("D/cv::ml::TrainData", {&d.object}));
    expectSilent(call("D/cv::ml::TrainData", {}));
    EXPECT_EQ(intOf(call("MF/cv::ml::TrainData/getNSamples#[int]", {&d.object})), 6);
    // This handle names an owner at 0x1000 but records the owner's class as the object's own, not
    // as that plus one. It must be refused by the numbers alone, without the made-up address being
    // followed.
    HArray forged = makeHandle({readHandle(d.object).address, kTrainData, 0x1000, kTrainData});
    expectError(call("D/cv::ml::TrainData", {&forged}), kInterface, kAccessViolation);
    // A handle without a holder of another class is refused (the accessor's test).
    expectError(call("D/cv::ml::TrainData", {&d.ptr}), kInterface, kAccessViolation);
    // A null address without an owner passes silently here, whereas the queries refuse a null
    // object: destroying nothing is allowed.
    HArray null = borrowed(nullptr, 1);
    expectSilent(call("D/cv::ml::TrainData", {&null}));
}

// ---- parameter grids --------------------------------------------------------------

struct Grid {
    double minVal, maxVal, logStep;
};
// The values are read through the getter keys, so each comparison by expectGrid tests the field
// access as well.
Grid gridOf(const HArray& h) {
    return {realOf(call("DM/?get/cv::ml::ParamGrid/minVal", {&h})), realOf(call("DM/?get/cv::ml::ParamGrid/maxVal", {&h})),
            realOf(call("DM/?get/cv::ml::ParamGrid/logStep", {&h}))};
}
void expectGrid(const HArray& h, const cv::ml::ParamGrid& g) {
    const Grid v = gridOf(h);
    // Exact equality is right for these doubles, as they are stored and read back without
    // arithmetic.
    EXPECT_EQ(v.minVal, g.minVal);
    EXPECT_EQ(v.maxVal, g.maxVal);
    EXPECT_EQ(v.logStep, g.logStep);
}

TEST_F(TrainDataKeys, GridsAreConstructedCreatedAndChanged) {
    HArray a = f64(0.5), b = f64(40), s = f64(3);
    // No inputs select the default constructor, whose values are taken from the library and not
    // written out here.
    const HArray d = one(call("A/cv::ml::ParamGrid", {}));
    expectGrid(d, cv::ml::ParamGrid());
    const HArray three = one(call("A/cv::ml::ParamGrid@[double],[double],[double]", {&a, &b, &s}));
    EXPECT_EQ(readHandle(three).classID, kParamGrid);
    EXPECT_EQ(readHandle(three).sharedPtrClassID, kParamGrid + 1);
    // A constructed grid belongs to its handle, so the owner's address is not 0 and the handle has
    // to be released.
    EXPECT_NE(readHandle(three).sharedPtrAddress, 0u);
    expectGrid(three, cv::ml::ParamGrid(0.5, 40, 3));
    const HArray copy = one(call("A/cv::ml::ParamGrid@[cv::ml::ParamGrid]ConstRef", {&three}));
    EXPECT_NE(readHandle(copy).address, readHandle(three).address);
    expectGrid(copy, cv::ml::ParamGrid(0.5, 40, 3));
    // Fields store what they are given: no order, no lower limit.
    HArray minus = f64(-3);
    // The library's constructor would order the limits and raise the step to at least 1. Setting
    // the fields bypasses that, so -3, and a minimum of 40 above a maximum of 0.5, stay as given.
    expectSilent(call("DM/?set/cv::ml::ParamGrid/logStep", {&copy, &minus}));
    expectSilent(call("DM/?set/cv::ml::ParamGrid/minVal", {&copy, &b}));
    expectSilent(call("DM/?set/cv::ml::ParamGrid/maxVal", {&copy, &a}));
    EXPECT_EQ(gridOf(copy).logStep, -3);
    EXPECT_EQ(gridOf(copy).minVal, 40);
    EXPECT_EQ(gridOf(copy).maxVal, 0.5);
    // The source of the copy is unchanged, which shows that the two handles refer to separate
    // grids.
    expectGrid(three, cv::ml::ParamGrid(0.5, 40, 3));
    // create with each count: (0, 0, 1) filled from the left.
    const std::vector<const HArray*> args = {&a, &b, &s};
    for (std::size_t n = 0; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const HArray ptr = one(call("MF/static/cv::ml::ParamGrid/create@[double],[double],[double]#[cv::Ptr<cv::ml::ParamGrid>]",
                                    std::vector<const HArray*>(args.begin(), args.begin() + n)));
        EXPECT_EQ(readHandle(ptr).classID, kPtrParamGrid);
        const HArray grid = one(call(basePtrKey("cv::ml::ParamGrid"), {&ptr}));
        // With n = 2 this is create(0.5, 40, 1): the limits come from the inputs and the step
        // keeps its default.
        expectGrid(grid, *cv::ml::ParamGrid::create(n > 0 ? 0.5 : 0., n > 1 ? 40. : 0., n > 2 ? 3. : 1.));
        release(ptrOf("cv::ml::ParamGrid"), ptr);
    }
    expectSilent(call("MF/static/cv::ml::ParamGrid/create@[double],[double],[double]#[cv::Ptr<cv::ml::ParamGrid>]", {&a, &b, &s, &s}));
    // Unlike create, this constructor has no default values, so two inputs are not an accepted
    // count.
    expectSilent(call("A/cv::ml::ParamGrid@[double],[double],[double]", {&a, &b}));
    expectSilent(call("A/cv::ml::ParamGrid", {&a}));
    expectSilent(call("DM/?get/cv::ml::ParamGrid/minVal", {&three, &a}));
    // Refusals: another class, a null grid, a value of another host type.
    HArray ptrLike = one(call("A/" + ptrOf("cv::ml::ParamGrid"), {})), null = borrowed(nullptr, kParamGrid), wrong = i64(1);
    expectError(call("DM/?get/cv::ml::ParamGrid/minVal", {&ptrLike}), kInterface, kAccessViolation);
    release(ptrOf("cv::ml::ParamGrid"), ptrLike);
    expectError(call("A/cv::ml::ParamGrid@[cv::ml::ParamGrid]ConstRef", {&null}), kInterface, errors::kNullObject);
    expectError(call("DM/?set/cv::ml::ParamGrid/minVal", {&three, &wrong}), kHostError, "Can't convert the Array");
    // The destructor accepts a holder recorded as a grid's under n+2 as under n+1.
    testhost::HandleFields f = readHandle(copy);
    f.sharedPtrClassID = kParamGrid + 2;
    HArray asConst = makeHandle(f);
    // This handle shares its object and owner with copy, so releasing it ends both; copy must not
    // be used or released after this.
    release("cv::ml::ParamGrid", asConst);
    // Here the owner's class is recorded as the grid's own number n, which is neither n+1 nor n+2.
    // The refusal leaves the grid alive, so it is still released at the end.
    HArray bad = makeHandle({readHandle(three).address, kParamGrid, readHandle(three).sharedPtrAddress, kParamGrid});
    expectError(call("D/cv::ml::ParamGrid", {&bad}), kInterface, kAccessViolation);
    release("cv::ml::ParamGrid", d);
    release("cv::ml::ParamGrid", three);
}

TEST_F(TrainDataKeys, GridArraysHoldGrids) {
    const std::string g = "cv::ml::ParamGrid";
    HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray empty = one(call("V/cv::ml::ParamGrid/createBySize", {&none}));
    // Address type 0 marks a growing vector and 1, seen below for two dimensions, a fixed buffer;
    // the operations allowed on the array depend on it.
    EXPECT_EQ(readContainer(empty).addressType, 0u);
    EXPECT_EQ(readContainer(empty).dimensions, std::vector<std::int64_t>{});
    EXPECT_EQ(readContainer(empty).classID, classid::array<cv::ml::ParamGrid>);
    const HArray three = newArray(g, {3});
    EXPECT_EQ(readContainer(three).dimensions, std::vector<std::int64_t>{3});
    HArray twoByThree = i64row({2, 3});
    const HArray buffer = one(call("V/cv::ml::ParamGrid/createBySize", {&twoByThree}));
    EXPECT_EQ(readContainer(buffer).addressType, 1u);
    EXPECT_EQ(readContainer(buffer).dimensions, (std::vector<std::int64_t>{2, 3}));
    // Elements are addressed by one running index from zero, so a 2 by 3 buffer has the indices 0
    // to 5.
    for (long long i = 0; i < 6; ++i) {
        HArray idx = i64(i);
        expectGrid(one(call("V/cv::ml::ParamGrid/getElem", {&buffer, &idx})), cv::ml::ParamGrid());
    }
    EXPECT_EQ(readContainer(one(call("V/cv::ml::ParamGrid/updateQDA", {&buffer}))), readContainer(buffer));
    // append: a default grid, then a copy of a given one.
    HArray a = f64(2), b = f64(8), s = f64(2);
    const HArray grid = one(call("A/cv::ml::ParamGrid@[double],[double],[double]", {&a, &b, &s}));
    expectSilent(call("V/cv::ml::ParamGrid/append", {&three}));
    expectSilent(call("V/cv::ml::ParamGrid/append", {&three, &grid}));
    expectSilent(call("V/cv::ml::ParamGrid/append", {&three, &grid, &grid}));
    // Three elements plus one default and one copied grid make five, so the call with three inputs
    // has added nothing. The size is read through updateQDA, as the container in hand still
    // describes the array as it was created.
    EXPECT_EQ(readContainer(one(call("V/cv::ml::ParamGrid/updateQDA", {&three}))).dimensions, std::vector<std::int64_t>{5});
    HArray four = i64(4), one_ = i64(1), far = i64(5);
    // With five elements, index 4 is the last and 5 the first that must be refused.
    expectGrid(one(call("V/cv::ml::ParamGrid/getElem", {&three, &four})), cv::ml::ParamGrid(2, 8, 2));
    // setElem copies the grid in; getElem's handle writes in place and releases nothing.
    expectSilent(call("V/cv::ml::ParamGrid/setElem", {&three, &one_, &grid}));
    const HArray elem = one(call("V/cv::ml::ParamGrid/getElem", {&three, &one_}));
    // No owner is recorded because the element belongs to the array, so this handle is valid only
    // while the array keeps the element in place.
    EXPECT_EQ(readHandle(elem).sharedPtrAddress, 0u);
    EXPECT_EQ(readHandle(elem).sharedPtrClassID, kParamGrid + 1);
    expectGrid(elem, cv::ml::ParamGrid(2, 8, 2));
    HArray nine = f64(9);
    expectSilent(call("DM/?set/cv::ml::ParamGrid/maxVal", {&elem, &nine}));
    // The element was changed to 9 but the grid it was set from still has 8, so setElem did not
    // tie the two together.
    expectGrid(grid, cv::ml::ParamGrid(2, 8, 2));
    release(g, elem);
    // A fresh handle reads 9, which shows both that the write went into the array and that
    // releasing the earlier handle left the element alone.
    EXPECT_EQ(gridOf(one(call("V/cv::ml::ParamGrid/getElem", {&three, &one_}))).maxVal, 9);
    expectError(call("V/cv::ml::ParamGrid/getElem", {&three, &far}), kInterface, kIndexOutOfRange);
    // removeLast hands out an owning copy that outlives the array.
    const HArray last = one(call("V/cv::ml::ParamGrid/removeLast", {&three}));
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    EXPECT_EQ(readContainer(one(call("V/cv::ml::ParamGrid/updateQDA", {&three}))).dimensions, std::vector<std::int64_t>{4});
    // The array is deleted before last is read, so the check below would not hold if removeLast
    // had handed out a reference into the array.
    deleteArray(g, three);
    expectGrid(last, cv::ml::ParamGrid(2, 8, 2));
    release(g, last);
    expectError(call("V/cv::ml::ParamGrid/removeLast", {&empty}), kInterface, kEmptyArray);
    // A buffer has a fixed size, so it is refused by its kind, before its contents matter.
    expectError(call("V/cv::ml::ParamGrid/append", {&buffer}), kInterface, errors::kContainerMismatch);
    HArray negative = i64(-1);
    expectError(call("V/cv::ml::ParamGrid/createBySize", {&negative}), kStd, "");
    deleteArray(g, empty);
    deleteArray(g, buffer);
    release(g, grid);
    // A container with address 0 holds no storage, and deleting it does nothing, even though its
    // dimensions claim two elements.
    HArray zero = makeContainer({0, 1, {2}, classid::array<cv::ml::ParamGrid>});
    expectSilent(call("V/cv::ml::ParamGrid/delete", {&zero}));
}

// ---- host-side arrays of the abstract classes -------------------------------------

TEST_F(TrainDataKeys, ArraysOfAbstractClassesOnlyReleaseAndRefresh) {
    // Each name is paired with the class number of its array, which the containers built below
    // must carry to be taken for arrays of that class.
    const std::vector<std::pair<const char*, std::uint32_t>> classes = {
        {"cv::ml::TrainData", classid::array<cv::ml::TrainData>},
        {"cv::ml::SVM", classid::array<cv::ml::SVM>},
        {"cv::ml::SVM::Kernel", classid::array<cv::ml::SVM::Kernel>},
        {"cv::ml::SVMSGD", classid::array<cv::ml::SVMSGD>},
        {"cv::ml::NormalBayesClassifier", classid::array<cv::ml::NormalBayesClassifier>},
        {"cv::ml::LogisticRegression", classid::array<cv::ml::LogisticRegression>},
        {"cv::ml::KNearest", classid::array<cv::ml::KNearest>},
        {"cv::ml::EM", classid::array<cv::ml::EM>},
        {"cv::ml::Boost", classid::array<cv::ml::Boost>},
        {"cv::ml::ANN_MLP", classid::array<cv::ml::ANN_MLP>},
        {"cv::ml::DTrees", classid::array<cv::ml::DTrees>},
        {"cv::ml::RTrees", classid::array<cv::ml::RTrees>}};
    for (const auto& [cls, container] : classes) {
        SCOPED_TRACE(cls);
        const std::string v = std::string("V/") + cls + "/";
        // These operations would need to create, copy or hand out elements, and objects of an
        // abstract class cannot be made, so the keys must not exist at all: the lookup gives null.
        for (const char* op : {"createBySize", "append", "removeLast", "getElem", "setElem", "convert"})
            EXPECT_EQ(libtest::lib().lookup((v + op).c_str()), nullptr) << op;
        // A buffer container comes back as it is; only its "addressType" is read.
        HArray buffer = makeContainer({0x1234, 1, {2, 3}, container});
        // Either outcome will do: the very same host data returned, or a new container with equal
        // fields.
        EXPECT_TRUE(one(call(v + "updateQDA", {&buffer})).sameData(buffer) ||
                    readContainer(one(call(v + "updateQDA", {&buffer}))) == readContainer(buffer));
        HArray type = HArray::scalar<unsigned long long>(1);
        // A structure with no other field shows that the buffer path asks for nothing else, and
        // the result must not gain fields either.
        HArray onlyType = HArray::structure({1, 1}, {"addressType"}, {&type});
        EXPECT_EQ(one(call(v + "updateQDA", {&onlyType})).fieldNames(), std::vector<std::string>{"addressType"});
        // Address type 0 claims a vector, whose size would have to be read from the object itself;
        // at address 0 there is none, so updateQDA refuses it, while delete accepts a buffer at 0.
        HArray vectorAtZero = makeContainer({0, 0, {0}, container});
        expectError(call(v + "updateQDA", {&vectorAtZero}), kInterface, errors::kContainerMismatch);
        HArray zero = makeContainer({0, 1, {2}, container});
        expectSilent(call(v + "delete", {&zero}));
        expectSilent(call(v + "delete", {}));
        expectSilent(call(v + "updateQDA", {}));
        // Storage this library did not make is neither read nor freed.
        HArray foreign = makeContainer({0x1234, 0, {1}, container});
        expectError(call(v + "delete", {&foreign}), kInterface, "");
        expectError(call(v + "updateQDA", {&foreign}), kInterface, "");
    }
}

}  // namespace QX_UNIT
}  // namespace
