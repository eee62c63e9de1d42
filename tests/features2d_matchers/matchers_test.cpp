// The matcher interface, the brute-force and nearest-neighbour matchers,
// their pointers, adaptors, parameter sets and host-side arrays, driven
// through the interface library and compared with OpenCV's matchers on the
// same descriptors.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/onethread.hpp"
#include "common/outcomes.hpp"
#include "common/reasontable.hpp"
#include "common/scratch.hpp"
#include "common/served.hpp"
#include "features2d_matchers/matchers.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mtest;
using checks::expectRefused;
using libtest::intResult;

// The nearest-neighbour indexes draw from the C library's and OpenCV's
// generators: both are seeded before each side builds its index.
void seed(unsigned value) {
    std::srand(value);
    // OpenCV's default generator belongs to the calling thread, so the seeding has to happen on
    // the thread that builds the index.
    cv::setRNGSeed(static_cast<int>(value));
}

// match(query, train) through the library's matcher `m` (with q and t
// designating them) and by `ref`, each from the random state `s`: the same
// matches.
void expectPairMatchesAs(Owned& o, const HArray& m, const HArray& q, const HArray& t, cv::DescriptorMatcher& ref,
                         const cv::Mat& query, const cv::Mat& train, unsigned s) {
    // A pair match builds an index over the train set within the call, so the call itself consumes
    // random numbers.
    seed(s);
    const HArray& found = o.array("cv::DMatch");
    expectSilent(call(kMatchPair, {&m, &q, &t, &found}));
    // The first match has moved both generators on; without this second seeding the reference
    // would build a different index and could find other neighbours.
    seed(s);
    std::vector<cv::DMatch> expected;
    ref.match(query, train, expected);
    EXPECT_TRUE(sameMatches(vectorIn<cv::DMatch>(found), expected));
}

class Matchers : public libtest::OneThreadTest {};

TEST_F(Matchers, EveryKeyOfTheMatcherClassesIsServed) {
    const std::set<std::string> classes = {
        "BasePtr<cv::BFMatcher>", "BasePtr<cv::DescriptorMatcher>", "BasePtr<cv::FlannBasedMatcher>",
        "cv::Ptr<cv::DescriptorMatcher>", "cv::DescriptorMatcher", "cv::Ptr<cv::BFMatcher>", "cv::BFMatcher",
        "cv::Ptr<cv::flann::IndexParams>", "cv::Ptr<cv::flann::SearchParams>", "cv::Ptr<cv::FlannBasedMatcher>",
        "cv::FlannBasedMatcher", "cv::BOWTrainer", "cv::BOWKMeansTrainer", "cv::BOWImgDescriptorExtractor",
        "cv::flann::IndexParams", "cv::flann::SearchParams"};
    // Coverage is asked for these classes alone; the failure message lists the keys that are
    // missing.
    const served::Coverage c = served::coverage(classes);
    EXPECT_EQ(c.missing.size(), 0u) << c.list();
    // The exact count is pinned beside the missing list, so a change in the number of keys these
    // classes have shows up here and the figure has to move with it.
    EXPECT_EQ(c.keys, 134u);
}

// Brute-force matching of a query set against a train set (with and without
// a mask) and against a collection of two train sets (with and without
// masks), for every norm form the constructor takes.
TEST_F(Matchers, BruteForceMatchesAsOpenCV) {
    // `settings` are the inputs of the constructor key, while `norm` and `crossCheck` configure
    // the reference matcher. The two have to describe the same matcher, or the comparison means
    // nothing.
    struct Case {
        const char* name;
        std::vector<HArray> settings;
        int norm;
        bool crossCheck;
        int type;
    };
    std::vector<Case> cases;
    // No settings at all: the key is called without inputs, and the reference spells out the
    // defaults.
    cases.push_back({"defaults", {}, cv::NORM_L2, false, CV_32F});
    cases.push_back({"L1", {i64(cv::NORM_L1)}, cv::NORM_L1, false, CV_32F});
    cases.push_back({"L2 cross-checked", {i64(cv::NORM_L2), i64(1)}, cv::NORM_L2, true, CV_32F});
    cases.push_back({"Hamming", {i64(cv::NORM_HAMMING)}, cv::NORM_HAMMING, false, CV_8U});
    // The cross check is given as 2 here and as 1 above: a nonzero number other than 1 has to
    // count as true as well.
    cases.push_back({"Hamming2 cross-checked", {i64(cv::NORM_HAMMING2), i64(2)}, cv::NORM_HAMMING2, true, CV_8U});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned o;
        // The pointers refer to the settings inside `cases`, which outlives the call they are
        // passed to.
        std::vector<const HArray*> in;
        for (const HArray& s : c.settings) in.push_back(&s);
        const HArray& m = o.make("cv::BFMatcher", kBFNew, in);
        EXPECT_EQ(readHandle(m).classID, kBF);
        cv::BFMatcher ref(c.norm, c.crossCheck);
        // The three sets have different row counts (40, 60 and 25) and seeds, so a query, a train
        // set or a mask taken for another would show in the result.
        const cv::Mat query = descriptors(40, 32, c.type, 1), train = descriptors(60, 32, c.type, 2),
                      second = descriptors(25, 32, c.type, 3);
        // A mask has one row for each query and one column for each train descriptor, 40 by 60
        // here. The fill's upper bound is exclusive, so its entries are 0 or 1, and 1 allows the
        // pair.
        cv::Mat mask(query.rows, train.rows, CV_8U);
        cv::RNG(4).fill(mask, cv::RNG::UNIFORM, 0, 2);
        const HArray &q = o.input(query), &t = o.input(train), &mk = o.input(mask);

        const HArray& plain = o.array("cv::DMatch");
        // Brute force draws no random numbers, so neither side is seeded in this test.
        expectSilent(call(kMatchPair, {&m, &q, &t, &plain}));
        std::vector<cv::DMatch> expected;
        ref.match(query, train, expected);
        EXPECT_TRUE(sameMatches(vectorIn<cv::DMatch>(plain), expected));
        // The array was empty when its handle was made; updateQDA gives a handle with the present
        // size. Without cross check that is one match for each of the 40 queries, and with it
        // possibly fewer, since only mutual best pairs stay.
        EXPECT_EQ(readContainer(make("V/cv::DMatch/updateQDA", {&plain})).dimensions,
                  (std::vector<std::int64_t>{static_cast<long long>(expected.size())}));

        // Masks, and collections of more than one set: OpenCV's cross check
        // takes neither, and says so.
        const auto sameAsOpenCV = [&](const testhost::CallResult& r, const HArray& found, const std::function<void()>& direct) {
            // OpenCV's own outcome decides what is expected. The library's call has already been
            // made when this runs, and `direct` then either fills `expected` or throws, in which
            // case its text is kept.
            std::string error;
            try {
                direct();
            } catch (const cv::Exception& e) {
                error = e.what();
            }
            if (error.empty()) {
                // OpenCV returned, so the key has to return without an error and with the same
                // matches.
                expectSilent(r);
                EXPECT_TRUE(sameMatches(vectorIn<cv::DMatch>(found), expected));
            } else {
                expectError(r, kStd, "");
                // The message has to be OpenCV's in full and not merely contain a part of it.
                EXPECT_EQ(r.errorMessage, error);
            }
            // Ties the branch taken to the case: the error has to occur with cross check and only
            // then. Without this line, a reference that threw for some other reason could pass as
            // long as both sides failed alike.
            EXPECT_EQ(c.crossCheck, !error.empty());
        };
        const HArray& masked = o.array("cv::DMatch");
        // The mask is the optional fifth input. The lambda writes into the shared `expected`,
        // which the helper reads afterwards.
        sameAsOpenCV(call(kMatchPair, {&m, &q, &t, &masked, &mk}), masked, [&] { ref.match(query, train, expected, mask); });

        // The matcher's own collection of two train sets.
        expectSilent(call(kAdd, {&m, &inputOfMats(o, {train, second})}));
        // Both matchers get the sets in the same order, because a match names its set by position:
        // imgIdx 0 is `train` and 1 is `second`.
        ref.add(std::vector<cv::Mat>{train, second});
        expectSilent(call(kTrain, {&m}));
        // This handle refers to the matcher's own vector and is read again after the clear below.
        const HArray trained = make("MF/cv::DescriptorMatcher/getTrainDescriptors#[" + kVecMat + "]ConstRef", {&m});
        EXPECT_EQ(readContainer(trained).dimensions, (std::vector<std::int64_t>{2}));
        EXPECT_TRUE(sameMat(vectorIn<cv::Mat>(trained)[1], second));
        const HArray& fromCollection = o.array("cv::DMatch");
        sameAsOpenCV(call(kMatchCollection, {&m, &q, &fromCollection}), fromCollection, [&] { ref.match(query, expected); });
        // The second mask is 40 by 25 and zero except for its first ten rows. Queries 0 to 9 may
        // match in either set, queries 10 to 39 only in the first.
        cv::Mat mask2(query.rows, second.rows, CV_8U, cv::Scalar(0));
        mask2.rowRange(0, 10).setTo(1);
        // One mask for each train set, in the order in which the sets were added.
        const std::vector<cv::Mat> masks = {mask, mask2};
        const HArray& withMasks = o.array("cv::DMatch");
        sameAsOpenCV(call(kMatchCollection, {&m, &q, &withMasks, &inputOfMats(o, masks)}), withMasks,
                     [&] { ref.match(query, expected, masks); });
        // The answer is 1 for the cross-checked cases too, although matching with a mask raises an
        // error there: it tells what the class supports, not what these settings allow.
        EXPECT_EQ(make("MF/cv::DescriptorMatcher/isMaskSupported#[bool]", {&m}).scalarValue<long long>(), 1);
        EXPECT_EQ(make("MF/cv::DescriptorMatcher/empty#[bool]", {&m}).scalarValue<long long>(), 0);
        expectSilent(call("MF/cv::DescriptorMatcher/clear#[void]", {&m}));
        EXPECT_EQ(make("MF/cv::DescriptorMatcher/empty#[bool]", {&m}).scalarValue<long long>(), 1);
        // The handle taken before the clear now reports no elements, which shows that it views the
        // matcher's vector and is not a copy of it.
        EXPECT_EQ(readContainer(make("V/cv::Mat/updateQDA", {&trained})).dimensions, (std::vector<std::int64_t>{0}));
    }
}

// The nearest-neighbour matcher with its default kd-tree, a linear index
// and an LSH index for bytes (each index drawn from the same random state
// on both sides), over a pair of sets and over its own collection.
// The train descriptors a matcher lends are its own vector, which its add
// and clear move or cut: what lay in the storage they gave up goes with it
// (an element's handle and its members'), and what the vector holds now is
// served, as OpenCV's matcher holds it.
TEST_F(Matchers, WhatTheTrainDescriptorsGiveUpGoesWithThem) {
    Owned o;
    const HArray& m = o.make("cv::BFMatcher", kBFNew, {});
    // The row counts differ, 4 against 3, so that an element read later tells which matrix it is.
    const cv::Mat first = descriptors(4, 8, CV_32F, 1), more = descriptors(3, 8, CV_32F, 2);
    const HArray &f = o.input(first), &g = o.input(more);
    expectSilent(call(kAdd, {&m, &f}));
    cv::BFMatcher ref;
    ref.add(first);
    const HArray train = make("MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef", {&m});
    const HArray zero = i64(0);
    // Two levels of handles into the vector's storage: the first matrix, and below it that
    // matrix's size member. Both have to lapse when the storage goes.
    const HArray element = make("V/cv::Mat/getElem", {&train, &zero});
    const HArray size = make("DM/?get/cv::Mat/size", {&element});
    // Establishes that the member handle works while the storage is in place, so the refusal after
    // the loop comes from the growth.
    EXPECT_EQ(intResult("MF/cv::MatSize/dims#[int]", {&size}), 2);
    // Forty more elements make 41. A std::vector that outgrows its capacity moves its elements to
    // new storage and frees the old, so the first element no longer lies where `element` points.
    for (int i = 0; i < 40; ++i) {
        expectSilent(call(kAdd, {&m, &g}));
        ref.add(more);
    }
    // The old handles have to be recognised as unknown; following them would read freed memory.
    expectRefused(call("MF/cv::MatSize/dims#[int]", {&size}), kUnknownHandle);
    expectRefused(call("DM/?get/cv::Mat/rows", {&element}), kUnknownHandle);
    const HArray last = i64(40);
    // Handles taken anew from the same array handle work: element 0 still has 4 rows and element
    // 40 has 3, as in the reference.
    for (const HArray* at : {&zero, &last}) {
        const HArray now = make("V/cv::Mat/getElem", {&train, at});
        EXPECT_EQ(intResult("DM/?get/cv::Mat/rows", {&now}), ref.getTrainDescriptors()[at->scalarValue<long long>()].rows);
    }
    // Handles into the present storage, taken for the second way of losing an element. A clear
    // destroys the matrices, but a std::vector keeps its capacity, so here the elements end
    // without their storage being freed.
    const HArray again = make("V/cv::Mat/getElem", {&train, &zero});
    const HArray sizeAgain = make("DM/?get/cv::Mat/size", {&again});
    expectSilent(call("MF/cv::DescriptorMatcher/clear#[void]", {&m}));
    ref.clear();
    expectRefused(call("MF/cv::MatSize/dims#[int]", {&sizeAgain}), kUnknownHandle);
    expectRefused(call("DM/?get/cv::Mat/rows", {&again}), kUnknownHandle);
    // The array's own handle outlives the clear, unlike those of its elements, and reports the
    // reference's size, 0.
    EXPECT_EQ(readContainer(make("V/cv::Mat/updateQDA", {&train})).dimensions,
              std::vector<std::int64_t>{static_cast<std::int64_t>(ref.getTrainDescriptors().size())});
}

// For each kind of index, the test compares a pair match first and then a trained collection. Both
// sides start from equal random states wherever an index is built, since a different tree or hash
// table may return other approximate neighbours.
TEST_F(Matchers, NearestNeighbourMatchesAsOpenCV) {
    struct Case {
        const char* name;
        // A function and not a ready parameter set, so that each case makes its own object when it
        // runs.
        std::function<cv::Ptr<cv::flann::IndexParams>()> index;  // null: the default
        int type;
    };
    const std::vector<Case> cases = {
        {"kd-tree defaults", nullptr, CV_32F},
        {"linear", [] { return cv::makePtr<cv::flann::LinearIndexParams>(); }, CV_32F},
        {"kd-tree of 2", [] { return cv::makePtr<cv::flann::KDTreeIndexParams>(2); }, CV_32F},
        {"LSH", [] { return cv::makePtr<cv::flann::LshIndexParams>(6, 12, 1); }, CV_8U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned o;
        // For the default case the reference gets the kd-tree parameters explicitly, while the
        // matcher under test is made without inputs. The case thus also checks that leaving the
        // inputs out means a kd-tree with default settings.
        cv::Ptr<cv::flann::IndexParams> index = c.index ? c.index() : cv::Ptr<cv::flann::IndexParams>(cv::makePtr<cv::flann::KDTreeIndexParams>());
        cv::Ptr<cv::flann::SearchParams> search = cv::makePtr<cv::flann::SearchParams>();
        // Both sides work from the same parameter objects: the handles designate the pointers that
        // the reference is constructed with.
        const HArray& ih = o.lend("cv::Ptr<cv::flann::IndexParams>", index);
        const HArray& sh = o.lend("cv::Ptr<cv::flann::SearchParams>", search);
        const HArray& m = c.index ? o.make("cv::FlannBasedMatcher", kFlannNew, {&ih, &sh}) : o.make("cv::FlannBasedMatcher", kFlannNew);
        EXPECT_EQ(readHandle(m).classID, kFlann);
        cv::FlannBasedMatcher ref(index, search);
        const cv::Mat query = descriptors(30, 32, c.type, 5), train = descriptors(80, 32, c.type, 6),
                      second = descriptors(40, 32, c.type, 7);
        const HArray &q = o.input(query), &t = o.input(train);
        // A pair of sets: the matcher indexes the train set for this call.
        expectPairMatchesAs(o, m, q, t, ref, query, train, 11);
        // Its own collection, trained.
        expectSilent(call("MF/cv::FlannBasedMatcher/add@[cv::_InputArray]ConstRef#[void]", {&m, &inputOfMats(o, {train, second})}));
        ref.add(std::vector<cv::Mat>{train, second});
        // Training builds the index, so each of the two train calls starts from state 12. The
        // matches after them search the index already built and need no further seeding.
        seed(12);
        expectSilent(call("MF/cv::FlannBasedMatcher/train#[void]", {&m}));
        seed(12);
        ref.train();
        std::vector<cv::DMatch> expected;
        ref.match(query, expected);
        // The collection holds 80 and 40 descriptors, so the matches also have to agree on the set
        // they name.
        EXPECT_TRUE(sameMatches(matchesOf(o, m, q), expected));
        // Unlike the brute-force matcher, this one supports no masks.
        EXPECT_EQ(make("MF/cv::FlannBasedMatcher/isMaskSupported#[bool]", {&m}).scalarValue<long long>(), 0);
    }
}

// Device-side matrices added to the nearest-neighbour matcher leave host
// views behind whose release aborts the process, and a matcher whose index
// parameters select a saved index searches an index that does not exist when
// the file is missing or holds other data: adding device matrices (one or a
// vector, through either add key) and training or matching such a matcher
// (either train key, both match keys) are refused. The brute-force matcher
// takes device matrices and matches as OpenCV.
TEST_F(Matchers, NearestNeighbourRefusesDeviceMatricesAndSavedIndices) {
    const cv::Mat query = descriptors(10, 16, CV_32F, 40), train = descriptors(30, 16, CV_32F, 41);
    // The same descriptors as a device matrix, alone and in a vector, since the add keys take
    // either form.
    cv::UMat device;
    train.copyTo(device);
    std::vector<cv::UMat> devices = {device};
    // mkdtemp writes the unique name over the X characters, so the template has to be a writable
    // array and not a string literal.
    char dir[] = "/tmp/qx_matchers_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Nothing creates the first file. The second exists but holds text that is no index, so the
    // two stand for the two ways a load can fail.
    const std::string missing = std::string(dir) + "/missing.idx", other = std::string(dir) + "/other.idx";
    {
        // The unnamed stream closes at the end of the statement, so the text is on disk before a
        // matcher is pointed at the file.
        std::ofstream(other) << "not an index";
    }
    // The class has its own add and train keys beside those of the interface; a refusal in only
    // one of them would leave the other way open.
    const std::string kFlannAdd = "MF/cv::FlannBasedMatcher/add@[cv::_InputArray]ConstRef#[void]";
    const std::string kFlannTrain = "MF/cv::FlannBasedMatcher/train#[void]";
    // The calls run in a child process because, if one were not refused, releasing the matrices
    // could abort the process, and that must not end the whole test program.
    IN_CHILD_PROCESS({
        Owned o;
        const HArray& single = o.input(cv::Mat());
        objectOf<cv::_InputArray>(single) = cv::_InputArray(device);
        const HArray& several = o.input(cv::Mat());
        objectOf<cv::_InputArray>(several) = cv::_InputArray(devices);
        for (const std::string& add : {kAdd, kFlannAdd}) {
            SCOPED_TRACE(add);
            // A new matcher for each key, so that the emptiness checked at the end of the pass
            // speaks for this key alone.
            const HArray& m = o.make("cv::FlannBasedMatcher", kFlannNew);
            expectError(call(add, {&m, &single}), kInterface, "InvalidArgument");
            expectError(call(add, {&m, &several}), kInterface, "InvalidArgument");
            // Pins the full wording of the refusal, where the two checks above look only for its
            // kind.
            reasontable::expectExactly({{add,
                                         {&m, &single},
                                         "InvalidArgument: descriptors are device matrices (cv::UMat), of which a "
                                         "nearest-neighbour matcher's training keeps host views: whichever of them and "
                                         "the matcher's copy goes last aborts; give host matrices (cv::Mat)"}});
            // Looks at the C++ object directly: a refused add must not have left anything in the
            // collection.
            EXPECT_TRUE(objectOf<cv::FlannBasedMatcher>(m).empty());
        }
        const HArray& q = o.input(query);
        const HArray& t = o.input(train);
        for (const std::string& file : {missing, other}) {
            SCOPED_TRACE(file);
            // Making the parameter set and the matcher is accepted, since no file is opened until
            // an index is needed.
            const HArray& ih = o.lend("cv::Ptr<cv::flann::IndexParams>",
                                      cv::Ptr<cv::flann::IndexParams>(cv::makePtr<cv::flann::SavedIndexParams>(file)));
            const HArray& sh = o.lend("cv::Ptr<cv::flann::SearchParams>", cv::makePtr<cv::flann::SearchParams>());
            const HArray& m = o.make("cv::FlannBasedMatcher", kFlannNew, {&ih, &sh});
            // Host matrices may be added to such a matcher; only the steps that would load the
            // index are refused.
            expectSilent(call(kAdd, {&m, &inputOfMats(o, {train})}));
            const HArray& out = o.array("cv::DMatch");
            for (const std::string& trainKey : {kTrain, kFlannTrain})
                expectError(call(trainKey, {&m}), kInterface, "InvalidArgument");
            // Matching trains the matcher first where needed, so both forms of match would reach
            // the load without a train call and have to be refused themselves.
            expectError(call(kMatchCollection, {&m, &q, &out}), kInterface, "InvalidArgument");
            expectError(call(kMatchPair, {&m, &q, &t, &out}), kInterface, "InvalidArgument");
            reasontable::expectExactly({{kTrain,
                                         {&m},
                                         "InvalidArgument: the matcher's index parameters select a saved index "
                                         "(algorithm FLANN_INDEX_SAVED, 254), which training loads from the file they "
                                         "name: a missing file, or one saved over other data, leaves the matcher "
                                         "searching an index that does not exist"}});
            // None of the refused matches wrote a result.
            EXPECT_TRUE(vectorIn<cv::DMatch>(out).empty());
        }
        const HArray& bf = o.make("cv::BFMatcher", kBFNew);
        expectSilent(call(kAdd, {&bf, &single}));
        cv::BFMatcher ref;
        ref.add(device);
        std::vector<cv::DMatch> expected;
        ref.match(query, expected);
        EXPECT_TRUE(sameMatches(matchesOf(o, bf, q), expected));
    });
    // rmdir removes only an empty directory, so the one file made has to go first. This happens in
    // the parent, after the child has ended.
    std::remove(other.c_str());
    rmdir(dir);
}

// Copies of a trained nearest-neighbour matcher share its index and match
// as it does, however they are made: the copy key, an array's append of a
// copy (also while the array grows and relocates its elements), removeLast
// and setElem.
TEST_F(Matchers, NearestNeighbourCopiesMatchAsTheSource) {
    Owned o;
    const cv::Mat query = descriptors(30, 16, CV_32F, 8), a = descriptors(50, 16, CV_32F, 9), b = descriptors(50, 16, CV_32F, 10);
    const HArray& m = o.make("cv::FlannBasedMatcher", kFlannNew);
    // Two sets of 50 descriptors. Copies have to carry over where each set starts as well as the
    // index.
    expectSilent(call(kAdd, {&m, &inputOfMats(o, {a, b})}));
    // Only training is seeded: the copies below share this index and build none of their own.
    seed(3);
    expectSilent(call(kTrain, {&m}));
    cv::FlannBasedMatcher ref;
    ref.add(std::vector<cv::Mat>{a, b});
    seed(3);
    ref.train();
    std::vector<cv::DMatch> expected;
    ref.match(query, expected);
    const HArray& q = o.input(query);
    // An assertion and not an expectation: the rest compares copies with `expected`, which says
    // nothing if the source itself disagrees.
    ASSERT_TRUE(sameMatches(matchesOf(o, m, q), expected));
    // Matches with the second set's images show the copied start indices.
    bool second = false;
    // The index numbers the descriptors of both sets in one sequence, 0 to 99, and the start of
    // each set turns a number into a set and a row: 57 is row 7 of set 1. Without a match in set
    // 1, wrong starts could go unnoticed.
    for (const cv::DMatch& d : expected) second = second || d.imgIdx == 1;
    EXPECT_TRUE(second);

    const HArray& copy = o.make("cv::FlannBasedMatcher", kFlannCopy, {&m});
    EXPECT_TRUE(sameMatches(matchesOf(o, copy, q), expected));

    const HArray& arr = o.array("cv::FlannBasedMatcher");
    // Growing from empty to five elements moves the earlier copies to new storage, so the later
    // comparisons cover relocated matchers as well.
    for (int i = 0; i < 5; ++i) expectSilent(call("V/cv::FlannBasedMatcher/append", {&arr, &m}));
    // Without a value the append adds a default matcher, which makes six elements.
    expectSilent(call("V/cv::FlannBasedMatcher/append", {&arr}));
    const HArray fresh = make("V/cv::FlannBasedMatcher/updateQDA", {&arr});
    EXPECT_EQ(readContainer(fresh).dimensions, (std::vector<std::int64_t>{6}));
    // Stops before element 5, the default one, which holds no train descriptors to match against.
    for (long long i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const HArray idx = i64(i);
        const HArray elem = make("V/cv::FlannBasedMatcher/getElem", {&fresh, &idx});
        EXPECT_EQ(readHandle(elem).classID, kFlann);
        EXPECT_TRUE(sameMatches(matchesOf(o, elem, q), expected));
    }
    // An element appended from an element of the same array.
    const HArray idx0 = i64(0);
    // The source of this append lies in the storage that the append may replace, so it has to be
    // copied before the old storage goes.
    const HArray first = make("V/cv::FlannBasedMatcher/getElem", {&fresh, &idx0});
    expectSilent(call("V/cv::FlannBasedMatcher/append", {&arr, &first}));
    // Takes off the seventh element, the one just appended, and leaves six.
    const HArray last = o.keep("cv::FlannBasedMatcher", make("V/cv::FlannBasedMatcher/removeLast", {&arr}));
    // The removed element no longer lives in the array, so its handle has to own it: it carries a
    // holder, where a borrowed handle has address 0.
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    EXPECT_TRUE(sameMatches(matchesOf(o, last, q), expected));
    // The default element, assigned the source.
    const HArray idx5 = i64(5);
    // Assigns over the default matcher at position 5, so assignment is covered besides copy
    // construction.
    expectSilent(call("V/cv::FlannBasedMatcher/setElem", {&arr, &idx5, &m}));
    const HArray elem5 = make("V/cv::FlannBasedMatcher/getElem", {&arr, &idx5});
    EXPECT_TRUE(sameMatches(matchesOf(o, elem5, q), expected));
    // The source still matches once its copies are gone.
    o.releaseNow(copy);
    // The index is shared, so releasing one copy must not take it from the matcher that built it.
    EXPECT_TRUE(sameMatches(matchesOf(o, m, q), expected));
}

// Writing and reading matchers: through a storage, a storage pointer with
// and without a name, and a file, as OpenCV writes them.
TEST_F(Matchers, PersistenceWritesAndReadsTheMatcher) {
    Owned o;
    // Three trees, 50 checks, an eps of 0.5 and unsorted results all differ from OpenCV's
    // defaults, so settings lost on the way would show in the text.
    cv::Ptr<cv::flann::IndexParams> index = cv::makePtr<cv::flann::KDTreeIndexParams>(3);
    cv::Ptr<cv::flann::SearchParams> search = cv::makePtr<cv::flann::SearchParams>(50, 0.5f, false);
    const HArray& ih = o.lend("cv::Ptr<cv::flann::IndexParams>", index);
    const HArray& sh = o.lend("cv::Ptr<cv::flann::SearchParams>", search);
    const HArray& flann = o.make("cv::FlannBasedMatcher", kFlannNew, {&ih, &sh});
    const HArray& bf = o.make("cv::BFMatcher", kBFNew);
    const cv::FlannBasedMatcher ref(index, search);
    // With MEMORY the storage writes to a string; the name ".yml" only selects the format.
    const int toMemory = cv::FileStorage::WRITE | cv::FileStorage::MEMORY;
    // What a key writes into a storage of the library, and what OpenCV writes.
    const auto written = [&](const std::string& key, const HArray& matcher) {
        const HArray& s = o.storage(".yml", toMemory);
        expectSilent(call(key, {&matcher, &s}));
        // The text is complete only once the storage is closed, which this call does. The storage
        // cannot be written to afterwards, so each use makes a new one.
        return objectOf<cv::FileStorage>(s).releaseAndGetString();
    };
    const auto expected = [&](const std::function<void(cv::FileStorage&)>& write) {
        cv::FileStorage fs(".yml", toMemory);
        write(fs);
        return fs.releaseAndGetString();
    };
    const std::string refText = expected([&](cv::FileStorage& fs) { ref.write(fs); });
    for (const std::string key : {"MF/cv::DescriptorMatcher/write@[cv::FileStorage]Ref#[void]", "MF/cv::FlannBasedMatcher/write@[cv::FileStorage]Ref#[void]"}) {
        SCOPED_TRACE(key);
        const std::string text = written(key, flann);
        EXPECT_EQ(text, refText);
        // Equal texts could both lack the parameters; this makes sure that the index settings were
        // written.
        EXPECT_NE(text.find("trees"), std::string::npos);
        // Read into a default matcher, which then writes the same.
        const HArray& node = o.readBack(text);
        // A matcher with default settings, whose own text would differ, so equality after the read
        // shows that the settings came from the node.
        const HArray& other = o.make("cv::FlannBasedMatcher", kFlannNew);
        expectSilent(call("MF/cv::FlannBasedMatcher/read@[cv::FileNode]ConstRef#[void]", {&other, &node}));
        // Write, read and write again has to reproduce the text exactly.
        EXPECT_EQ(written(key, other), text);
    }
    // The brute-force matcher writes what OpenCV's writes.
    EXPECT_EQ(written("MF/cv::DescriptorMatcher/write@[cv::FileStorage]Ref#[void]", bf),
              expected([](cv::FileStorage& fs) { cv::BFMatcher().write(fs); }));
    // A storage pointer: two inputs write under no name, three under the name.
    const std::string viaPointer = "MF/cv::DescriptorMatcher/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]";
    for (int named = 0; named < 2; ++named) {
        // Made anew in each pass, because taking the text closes the storage.
        auto fs = cv::makePtr<cv::FileStorage>(".yml", toMemory);
        const HArray& s = o.lend("cv::Ptr<cv::FileStorage>", fs);
        const HArray name = HArray::str("matcher");
        // Leaving the name out, and not passing an empty one, is how the unnamed form is called.
        if (named)
            expectSilent(call(viaPointer, {&flann, &s, &name}));
        else
            expectSilent(call(viaPointer, {&flann, &s}));
        // Under a name the parameters sit in a map of that name, which the reference opens and
        // closes by hand; without one they are written at the top level.
        EXPECT_EQ(fs->releaseAndGetString(), expected([&](cv::FileStorage& f) {
                      if (named) f << "matcher" << "{";
                      ref.write(f);
                      if (named) f << "}";
                  }));
    }
    // A file.
    const scratch::File settings("features2d_matcher.yml");
    const std::string& path = settings.path;
    const HArray file = HArray::str(path);
    expectSilent(call("MF/cv::DescriptorMatcher/write@[std::string]ConstRef#[void]", {&flann, &file}));
    const HArray& fromFile = o.make("cv::FlannBasedMatcher", kFlannNew);
    expectSilent(call("MF/cv::DescriptorMatcher/read@[std::string]ConstRef#[void]", {&fromFile, &file}));
    // The matcher that read the file is written to memory, so its text can be compared with the
    // reference made at the start.
    EXPECT_EQ(written("MF/cv::FlannBasedMatcher/write@[cv::FileStorage]Ref#[void]", fromFile), refText);
    // A number where a path belongs is a wrong type, reported as an error of the host and not as
    // one of the library or OpenCV.
    const HArray notText = f64(1);
    expectError(call("MF/cv::DescriptorMatcher/write@[std::string]ConstRef#[void]", {&flann, &notText}), kHostError, kWrongType);
}

// Factories by name, the classes' own factories and clones: owning pointer
// handles, reached through the adaptors as borrowed matcher handles that
// match as OpenCV's matchers do.
TEST_F(Matchers, FactoriesClonesAndAdaptors) {
    Owned o;
    // Hamming distance counts differing bits, so the descriptors are bytes.
    const cv::Mat query = descriptors(20, 32, CV_8U, 12), train = descriptors(30, 32, CV_8U, 13);
    const HArray &q = o.input(query), &t = o.input(train);
    const std::string base = "MF/static/BasePtr<cv::DescriptorMatcher>/getBasePtr@[cv::Ptr<cv::DescriptorMatcher>]#[cv::DescriptorMatcher]Ptr";
    // By name.
    const HArray name = HArray::str("BruteForce-Hamming");
    const HArray& byName = o.make("cv::Ptr<cv::DescriptorMatcher>", kCreateByName, {&name});
    EXPECT_EQ(readHandle(byName).classID, classid::of<cv::Ptr<cv::DescriptorMatcher>>);
    // The holder of a class has the identifier that follows the class's own, a relation the later
    // handle comparisons use too.
    EXPECT_EQ(readHandle(byName).sharedPtrClassID, classid::of<cv::Ptr<cv::DescriptorMatcher>> + 1);
    const HArray matcher = make(base, {&byName});
    EXPECT_EQ(readHandle(matcher).classID, kMatcher);
    // The adaptor lends the matcher inside the pointer: without a holder of its own, the handle is
    // good only as long as `byName` keeps the object.
    EXPECT_EQ(readHandle(matcher).sharedPtrAddress, 0u);
    const HArray& found = o.array("cv::DMatch");
    expectSilent(call(kMatchPair, {&matcher, &q, &t, &found}));
    std::vector<cv::DMatch> expected;
    cv::DescriptorMatcher::create("BruteForce-Hamming")->match(query, train, expected);
    EXPECT_TRUE(sameMatches(vectorIn<cv::DMatch>(found), expected));
    const HArray unknown = HArray::str("NoSuchMatcher");
    // An unknown name fails in OpenCV's factory and arrives as a library error.
    EXPECT_EQ(call(kCreateByName, {&unknown}).errorId, kStd);
    // Clones keep or drop the train collection.
    expectSilent(call(kAdd, {&matcher, &t}));
    const std::string clone = "MF/cv::DescriptorMatcher/clone@[bool]#[cv::Ptr<cv::DescriptorMatcher>]";
    // Again 2 for true. The flag tells clone to drop the train data, and left out it means to keep
    // them.
    const HArray yes = i64(2);
    const HArray& kept = o.make("cv::Ptr<cv::DescriptorMatcher>", clone, {&matcher});
    const HArray& emptied = o.make("cv::Ptr<cv::DescriptorMatcher>", clone, {&matcher, &yes});
    // The call takes pointers to its inputs, and the address of a temporary cannot be taken
    // directly. The handle is put in a temporary vector, whose element can be pointed to and lives
    // until the whole expression is done.
    EXPECT_EQ(make("MF/cv::DescriptorMatcher/empty#[bool]", {&*std::vector<HArray>{make(base, {&kept})}.begin()}).scalarValue<long long>(), 0);
    // The clone made with the flag set has the settings but no train descriptors.
    EXPECT_EQ(make("MF/cv::DescriptorMatcher/empty#[bool]", {&*std::vector<HArray>{make(base, {&emptied})}.begin()}).scalarValue<long long>(), 1);
    // A nearest-neighbour matcher's full clone is not implemented by OpenCV.
    const HArray& flann = o.make("cv::FlannBasedMatcher", kFlannNew);
    // Left out, the flag asks for a clone with its train data, and OpenCV raises an error for
    // that; the next call, which drops them, succeeds.
    expectError(call("MF/cv::FlannBasedMatcher/clone@[bool]#[cv::Ptr<cv::DescriptorMatcher>]", {&flann}), kStd, "deep clone");
    o.make("cv::Ptr<cv::DescriptorMatcher>", "MF/cv::FlannBasedMatcher/clone@[bool]#[cv::Ptr<cv::DescriptorMatcher>]", {&flann, &yes});
    // The classes' own factories and adaptors.
    const HArray hamming = i64(cv::NORM_HAMMING);
    // Only the norm is given; the cross check takes its default.
    const HArray& bfPtr = o.make("cv::Ptr<cv::BFMatcher>", "MF/static/cv::BFMatcher/create@[int],[bool]#[cv::Ptr<cv::BFMatcher>]", {&hamming});
    EXPECT_EQ(readHandle(bfPtr).classID, classid::of<cv::Ptr<cv::BFMatcher>>);
    const HArray bf = make("MF/static/BasePtr<cv::BFMatcher>/getBasePtr@[cv::Ptr<cv::BFMatcher>]#[cv::BFMatcher]Ptr", {&bfPtr});
    // Compares the whole handle: the class, no holder address, and the holder class that follows
    // the class. The address is taken from the handle itself, since no other source for it exists
    // here.
    EXPECT_EQ(readHandle(bf), (HandleFields{readHandle(bf).address, kBF, 0, kBF + 1}));
    const HArray& viaBf = o.array("cv::DMatch");
    expectSilent(call(kMatchPair, {&bf, &q, &t, &viaBf}));
    // The matcher from the class's own factory finds the same matches as the one created by name,
    // so `expected` is used again.
    EXPECT_TRUE(sameMatches(vectorIn<cv::DMatch>(viaBf), expected));
    const HArray& flannPtr = o.make("cv::Ptr<cv::FlannBasedMatcher>", "MF/static/cv::FlannBasedMatcher/create#[cv::Ptr<cv::FlannBasedMatcher>]");
    EXPECT_EQ(readHandle(flannPtr).classID, classid::of<cv::Ptr<cv::FlannBasedMatcher>>);
    EXPECT_EQ(readHandle(make("MF/static/BasePtr<cv::FlannBasedMatcher>/getBasePtr@[cv::Ptr<cv::FlannBasedMatcher>]#[cv::FlannBasedMatcher]Ptr",
                              {&flannPtr}))
                  .classID,
              kFlann);
    // The interface's pointer from a matcher's holder: shared from an owning handle, empty from a borrowed one.
    const std::string fromHolder = "A/cv::Ptr<cv::DescriptorMatcher>@[std::__1::shared_ptr<cv::DescriptorMatcher>]ConstRef";
    // The source is a handle of the derived matcher, whose holder converts to one of the
    // interface.
    const HArray& shared = o.make("cv::Ptr<cv::DescriptorMatcher>", fromHolder, {&flann});
    // `bf` was lent by an adaptor and has no holder to share, so the pointer made from it is empty
    // and no error is raised.
    const HArray& none = o.make("cv::Ptr<cv::DescriptorMatcher>", fromHolder, {&bf});
    EXPECT_EQ(make("MF/cv::Ptr<cv::DescriptorMatcher>/empty#[bool]", {&shared}).scalarValue<long long>(), 0);
    EXPECT_EQ(make("MF/cv::Ptr<cv::DescriptorMatcher>/empty#[bool]", {&none}).scalarValue<long long>(), 1);
    // The shared pointer leads to the very object `flann` designates and not to a copy of it.
    EXPECT_EQ(readHandle(make(base, {&shared})).address, readHandle(flann).address);
}

// Index and search parameter sets composed through their keys reach the
// nearest-neighbour matcher through their shared pointers, and it matches as
// OpenCV's matcher with the same sets does.
TEST_F(Matchers, ParameterSetsComposeTheMatcher) {
    Owned o;
    const std::string ip = "MF/cv::flann::IndexParams/";
    const HArray& index = o.make("cv::flann::IndexParams", "A/cv::flann::IndexParams");
    EXPECT_EQ(readHandle(index).classID, classid::of<cv::flann::IndexParams>);
    // The algorithm and "trees" are the settings a kd-tree index reads. The further entries below
    // exercise the remaining setters and are mirrored in the reference.
    const HArray algorithm = i64(cvflann::FLANN_INDEX_KDTREE), trees = HArray::str("trees"), three = i64(3);
    expectSilent(call(ip + "setAlgorithm@[int]#[void]", {&index, &algorithm}));
    expectSilent(call(ip + "setInt@[std::string]ConstRef,[int]#[void]", {&index, &trees, &three}));
    // One third has no exact binary form, so setFloat has to narrow it from the host's double just
    // as the reference's cast does.
    const HArray label = HArray::str("label"), text = HArray::str("words"), ratio = HArray::str("ratio"), half = f64(0.5),
                 flag = HArray::str("flag"), on = i64(2), single = HArray::str("single"), third = f64(1.0 / 3);
    expectSilent(call(ip + "setString@[std::string]ConstRef,[std::string]ConstRef#[void]", {&index, &label, &text}));
    expectSilent(call(ip + "setDouble@[std::string]ConstRef,[double]#[void]", {&index, &ratio, &half}));
    expectSilent(call(ip + "setBool@[std::string]ConstRef,[bool]#[void]", {&index, &flag, &on}));
    expectSilent(call(ip + "setFloat@[std::string]ConstRef,[float]#[void]", {&index, &single, &third}));
    const auto ref = cv::makePtr<cv::flann::IndexParams>();
    ref->setAlgorithm(cvflann::FLANN_INDEX_KDTREE);
    ref->setInt("trees", 3);
    ref->setString("label", "words");
    ref->setDouble("ratio", 0.5);
    ref->setBool("flag", true);
    ref->setFloat("single", static_cast<float>(1.0 / 3));
    // The getters' second argument, the value for an absent name, is left out; OpenCV's default
    // for it is -1.
    EXPECT_EQ(make(ip + "getInt@[std::string]ConstRef,[int]#[int]", {&index, &trees}).scalarValue<long long>(), ref->getInt("trees"));
    EXPECT_EQ(make(ip + "getString@[std::string]ConstRef,[std::string]ConstRef#[std::string]", {&index, &label}).string(), "words");
    EXPECT_EQ(make(ip + "getDouble@[std::string]ConstRef,[double]#[double]", {&index, &ratio}).scalarValue<double>(), 0.5);
    const HArray missing = HArray::str("missing");
    // An absent name yields the default and no error, for the integer as well as for the double.
    EXPECT_EQ(make(ip + "getInt@[std::string]ConstRef,[int]#[int]", {&index, &missing}).scalarValue<long long>(), -1);
    EXPECT_EQ(make(ip + "getDouble@[std::string]ConstRef,[double]#[double]", {&index, &missing}).scalarValue<double>(), -1.0);
    // The search set, read through the index set's keys.
    const HArray checks = i64(64);
    // Only the number of checks is given; the other two arguments keep their defaults.
    const HArray& search = o.make("cv::flann::SearchParams", "A/cv::flann::SearchParams@[int],[float],[bool]", {&checks});
    EXPECT_EQ(readHandle(search).classID, classid::of<cv::flann::SearchParams>);
    const HArray checksKey = HArray::str("checks");
    // SearchParams derives from IndexParams, so the getters of the base class accept its handle.
    EXPECT_EQ(make(ip + "getInt@[std::string]ConstRef,[int]#[int]", {&search, &checksKey}).scalarValue<long long>(), 64);
    // Their pointers, from the owning handles' holders.
    const HArray& indexPtr = o.make("cv::Ptr<cv::flann::IndexParams>",
                                    "A/cv::Ptr<cv::flann::IndexParams>@[std::__1::shared_ptr<cv::flann::IndexParams>]ConstRef", {&index});
    const HArray& searchPtr = o.make("cv::Ptr<cv::flann::SearchParams>",
                                     "A/cv::Ptr<cv::flann::SearchParams>@[std::__1::shared_ptr<cv::flann::SearchParams>]ConstRef", {&search});
    EXPECT_EQ(readHandle(indexPtr).classID, kPtrIndexParams);
    EXPECT_EQ(make("MF/cv::Ptr<cv::flann::IndexParams>/empty#[bool]", {&indexPtr}).scalarValue<long long>(), 0);
    // The conversion does not work in the other direction: an index set is not a search set, so
    // its holder is refused here.
    expectError(
        call("A/cv::Ptr<cv::flann::SearchParams>@[std::__1::shared_ptr<cv::flann::SearchParams>]ConstRef", {&index}),
        kInterface, kAccessViolation);
    const HArray& m = o.make("cv::FlannBasedMatcher", kFlannNew, {&indexPtr, &searchPtr});
    o.releaseNow(index);  // the pointer keeps the set alive
    // The reference gets parameter sets built directly in C++, so equal matches show that the sets
    // composed through keys carry the same settings.
    cv::FlannBasedMatcher direct(ref, cv::makePtr<cv::flann::SearchParams>(64));
    const cv::Mat query = descriptors(25, 16, CV_32F, 16), train = descriptors(70, 16, CV_32F, 17);
    const HArray &q = o.input(query), &t = o.input(train);
    // The parameter pointers are used only now, after the handle of the index set has been
    // released.
    expectPairMatchesAs(o, m, q, t, direct, query, train, 21);
}

// The pointer classes of the three matchers and their adaptors.
TEST_F(Matchers, PointersAndAdaptorsFollowTheirPatterns) {
    // One row for each matcher class. `object`, `pointer` and `adaptor` are the identifiers of the
    // matcher, of its cv::Ptr and of its BasePtr; the key strings are put together from `cls`.
    struct Family {
        std::string cls, factory;
        std::vector<HArray> inputs;
        std::uint32_t object, pointer, adaptor;
    };
    std::vector<Family> families;
    // The interface is abstract, so its factory needs a name to choose a matcher; the other two
    // factories work without inputs.
    families.push_back({"cv::DescriptorMatcher",
                        kCreateByName,
                        {HArray::str("BruteForce")},
                        kMatcher,
                        classid::of<cv::Ptr<cv::DescriptorMatcher>>,
                        classid::of<BasePtr<cv::DescriptorMatcher>>});
    families.push_back({"cv::BFMatcher",
                        "MF/static/cv::BFMatcher/create@[int],[bool]#[cv::Ptr<cv::BFMatcher>]",
                        {},
                        kBF,
                        classid::of<cv::Ptr<cv::BFMatcher>>,
                        classid::of<BasePtr<cv::BFMatcher>>});
    families.push_back({"cv::FlannBasedMatcher",
                        "MF/static/cv::FlannBasedMatcher/create#[cv::Ptr<cv::FlannBasedMatcher>]",
                        {},
                        kFlann,
                        classid::of<cv::Ptr<cv::FlannBasedMatcher>>,
                        classid::of<BasePtr<cv::FlannBasedMatcher>>});
    for (const Family& f : families) {
        SCOPED_TRACE(f.cls);
        const std::string ptr = "cv::Ptr<" + f.cls + ">", adaptor = "BasePtr<" + f.cls + ">";
        const std::string empty = "MF/" + ptr + "/empty#[bool]";
        // For cv::BFMatcher this gives
        // "MF/static/BasePtr<cv::BFMatcher>/getBasePtr@[cv::Ptr<cv::BFMatcher>]#[cv::BFMatcher]Ptr".
        const std::string base = "MF/static/" + adaptor + "/getBasePtr@[" + ptr + "]#[" + f.cls + "]Ptr";
        Owned o;
        std::vector<const HArray*> in;
        for (const HArray& h : f.inputs) in.push_back(&h);
        const HArray& p = o.make(ptr, f.factory, in);
        EXPECT_EQ(readHandle(p).classID, f.pointer);
        EXPECT_EQ(readHandle(p).sharedPtrClassID, f.pointer + 1);
        const HArray object = make(base, {&p});
        // The object behind the pointer is lent: the handle has a holder class but holder address
        // 0.
        EXPECT_EQ(readHandle(object), (HandleFields{readHandle(object).address, f.object, 0, f.object + 1}));
        // The copy has to be made before the reset, as it alone keeps the object alive afterwards.
        const HArray& copy = o.make(ptr, "A/" + ptr + "@[" + ptr + "]ConstRef", {&p});
        expectSilent(call("MF/" + ptr + "/reset#[void]", {&p}));
        EXPECT_EQ(make(empty, {&p}).scalarValue<long long>(), 1);
        // Same address as before the reset: the copy shares the object, and resetting `p` did not
        // touch it.
        EXPECT_EQ(readHandle(make(base, {&copy})), readHandle(object));
        expectSilent(call("MF/" + ptr + "/release#[void]", {&copy}));
        EXPECT_EQ(make(empty, {&copy}).scalarValue<long long>(), 1);
        // An empty pointer gives a handle of address 0 and not an error.
        EXPECT_EQ(readHandle(make(base, {&copy})).address, 0u);
        const HArray& none = o.make(ptr, "A/" + ptr);
        EXPECT_EQ(make(empty, {&none}).scalarValue<long long>(), 1);
        // A handle of the matcher itself is not one of its pointer, so both pointer keys refuse it
        // by class.
        expectError(call(empty, {&object}), kInterface, kAccessViolation);
        expectError(call(base, {&object}), kInterface, kAccessViolation);
        // The adaptor.
        const HArray& a = o.make(adaptor, "A/" + adaptor);
        EXPECT_EQ(readHandle(a).classID, f.adaptor);
        EXPECT_EQ(readHandle(a).sharedPtrClassID, f.adaptor + 1);
        const HArray& ac = o.make(adaptor, "A/" + adaptor + "@[" + adaptor + "]ConstRef", {&a});
        // Copying an adaptor makes a second object, so the addresses differ.
        EXPECT_NE(readHandle(ac).address, readHandle(a).address);
        // A default adaptor points to nothing, and so does its copy; the null handle still names
        // the matcher's class and holder class.
        EXPECT_EQ(readHandle(make("DM/?get/" + adaptor + "/basePtr", {&ac})), (HandleFields{0, f.object, 0, f.object + 1}));
        // An altered copy of the handle, in which the holder's class is that of the pointer.
        // Deleting through it would destroy the holder as the wrong type. `a` itself is unchanged
        // and is released as usual.
        const HArray wrong = withFields(a, [&](HandleFields& x) { x.sharedPtrClassID = f.pointer + 1; });
        expectError(call("D/" + adaptor, {&wrong}), kInterface, kAccessViolation);
        // getBasePtr takes the pointer and not the adaptor, though the key names both.
        expectError(call(base, {&a}), kInterface, kAccessViolation);
    }
}

// Matcher handles of other classes, handles of no object and wrongly typed
// arguments are refused before any call.
TEST_F(Matchers, RefusalsAndCounts) {
    Owned o;
    const HArray& bf = o.make("cv::BFMatcher", kBFNew);
    const HArray& flann = o.make("cv::FlannBasedMatcher", kFlannNew);
    const cv::Mat query = descriptors(5, 8, CV_32F, 14);
    const HArray& q = o.input(query);
    const HArray& out = o.array("cv::DMatch");
    // An unrelated class, two pointer classes, an adaptor and a matrix: each is written into an
    // otherwise valid matcher handle, so only the class can be the reason for the refusal.
    for (std::uint32_t id : {kOrb, classid::of<cv::Ptr<cv::DescriptorMatcher>>, classid::of<cv::Ptr<cv::BFMatcher>>,
                             classid::of<BasePtr<cv::DescriptorMatcher>>, classid::of<cv::Mat>}) {
        SCOPED_TRACE(id);
        const HArray wrong = withFields(bf, [&](HandleFields& f) { f.classID = id; });
        expectError(call(kMatchPair, {&wrong, &q, &q, &out}), kInterface, kAccessViolation);
    }
    // The nearest-neighbour matcher's own keys take its handles alone.
    const HArray& shared = o.make("cv::Ptr<cv::DescriptorMatcher>",
                                  "A/cv::Ptr<cv::DescriptorMatcher>@[std::__1::shared_ptr<cv::DescriptorMatcher>]ConstRef", {&flann});
    // The object behind this handle is a nearest-neighbour matcher, but the handle's class is the
    // interface.
    const HArray asInterface = make(
        "MF/static/BasePtr<cv::DescriptorMatcher>/getBasePtr@[cv::Ptr<cv::DescriptorMatcher>]#[cv::DescriptorMatcher]Ptr", {&shared});
    EXPECT_EQ(readHandle(asInterface).classID, kMatcher);
    // The class's own keys go by the handle's class and do not look at the object for a downcast,
    // so the interface handle is refused.
    expectError(call("MF/cv::FlannBasedMatcher/isMaskSupported#[bool]", {&asInterface}), kInterface, kAccessViolation);
    // The interface's key accepts it and calls the virtual method: 0 is the nearest-neighbour
    // matcher's answer, where brute force gives 1.
    EXPECT_EQ(make("MF/cv::DescriptorMatcher/isMaskSupported#[bool]", {&asInterface}).scalarValue<long long>(), 0);
    // Address 0 is an access violation here, for the matcher and for a proxy.
    const HArray noMatcher = nullHandle(kBF);
    expectError(call(kMatchPair, {&noMatcher, &q, &q, &out}), kInterface, kAccessViolation);
    const HArray noMask = nullHandle(kInputArray);
    // A mask that is present but designates nothing differs from a mask left out: the first is
    // refused, the second is a plain match.
    expectError(call(kMatchPair, {&bf, &q, &q, &out, &noMask}), kInterface, kAccessViolation);
    const HArray noIndex = nullHandle(kPtrIndexParams);
    expectError(call(kFlannNew, {&noIndex}), kInterface, kAccessViolation);
    cv::Ptr<cv::flann::SearchParams> search = cv::makePtr<cv::flann::SearchParams>();
    // SearchParams derives from IndexParams, but a cv::Ptr to one is a different class from a
    // cv::Ptr to the other, so the pointer is not converted.
    const HArray& searchAsIndex = o.lend("cv::Ptr<cv::flann::SearchParams>", search);
    expectError(call(kFlannNew, {&searchAsIndex}), kInterface, kAccessViolation);
    // The same result array went through the refused matches above and is still empty.
    EXPECT_TRUE(vectorIn<cv::DMatch>(out).empty());
    // Counts outside the keys' make no call.
    expectSilent(call(kMatchPair, {&bf, &q, &q}));
    // The pair match takes four or five inputs, and these two calls give three and six. Such calls
    // end silently, so a caller sees neither an error nor a result.
    expectSilent(call(kMatchPair, {&bf, &q, &q, &out, &q, &q}));
    expectSilent(call(kMatchCollection, {&bf, &q}));
    // Both constructors take at most two inputs. `q` has no type they accept, so the silence also
    // shows that the count is looked at before the types.
    expectSilent(call(kBFNew, {&q, &q, &q}));
    expectSilent(call(kFlannNew, {&q, &q, &q}));
    expectSilent(call("MF/static/cv::FlannBasedMatcher/create#[cv::Ptr<cv::FlannBasedMatcher>]", {&q}));
    // A raw-buffer match container designates no vector to fill.
    const HArray sizes = i64row({2, 2});
    // Two sizes make a raw buffer of 2 by 2, where the single size used by matArray makes a
    // vector. A match has to resize its result, which a plain buffer cannot do.
    const HArray& buffer = o.keepArray("cv::DMatch", make("V/cv::DMatch/createBySize", {&sizes}));
    const auto r = call(kMatchPair, {&bf, &q, &q, &buffer});
    // Exactly one error and no output: the call stops at the refusal and returns nothing after it.
    EXPECT_EQ(r.errorCalls, 1);
    EXPECT_EQ(r.outputCalls, 0);
    const HArray d = f64(1);
    expectError(call(kBFNew, {&d}), kHostError, kWrongType);
    // The library's own checks arrive as its errors.
    const cv::Mat bytes = descriptors(5, 8, CV_8U, 15);
    // Float queries against byte descriptors pass the handle checks, as both are valid matrices,
    // and are rejected only inside OpenCV.
    expectError(call(kMatchPair, {&bf, &q, &o.input(bytes), &out}), kStd, "");
}

// Writing through a storage without its implementation object, or through an
// empty storage pointer, dereferences null in the library.
TEST_F(Matchers, WritingWithoutAStorageIsRefused) {
    // Establishes first that the direct call does end the process, which is what the refusals
    // below have to prevent.
    EXPECT_TRUE(outcomes::killsTheProcess([&] {
        cv::FileStorage fs;
        // Drops the storage's implementation and leaves an object that exists but has nothing
        // behind it.
        fs.p.release();
        cv::FlannBasedMatcher().write(fs);
    }));
    // The same state reached through the keys, in a child process in case a call is not refused. A
    // hollow storage is reported as a null object and an empty storage pointer as an invalid
    // argument. The implementation taken out of `hollow` is put back at the end, so that the
    // storage is destroyed in its complete state.
    IN_CHILD_PROCESS({
        Owned o;
        const HArray& bf = o.make("cv::BFMatcher", kBFNew);
        const HArray& flann = o.make("cv::FlannBasedMatcher", kFlannNew);
        const HArray& s = o.hollowStorage();
        for (const HArray* m : {&bf, &flann})
            expectError(call("MF/cv::DescriptorMatcher/write@[cv::FileStorage]Ref#[void]", {m, &s}), kInterface,
                        kNullObject);
        expectError(call("MF/cv::FlannBasedMatcher/write@[cv::FileStorage]Ref#[void]", {&flann, &s}), kInterface,
                    kNullObject);
        const std::string viaPointer = "MF/cv::DescriptorMatcher/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]";
        const HArray& noPointer = o.make("cv::Ptr<cv::FileStorage>", "A/cv::Ptr<cv::FileStorage>");
        expectError(call(viaPointer, {&bf, &noPointer}), kInterface, kInvalidArgument);
        auto hollow = cv::makePtr<cv::FileStorage>();
        const auto impl = hollow->p;
        hollow->p.release();
        const HArray& hollowPointer = o.lend("cv::Ptr<cv::FileStorage>", hollow);
        const HArray name = HArray::str("m");
        expectError(call(viaPointer, {&flann, &hollowPointer, &name}), kInterface, kNullObject);
        hollow->p = impl;
    });
}

}  // namespace QX_UNIT
}  // namespace
