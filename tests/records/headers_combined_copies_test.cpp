// The matrix headers' table (records/headerscene.hpp), rows of u. that
// combine its ways as a host does, by the copies, moves, clones and shares
// of objects that keep a view: u3. an array's copies of a keeping object
// that is an element of another array; u4. adds, clears, copies and moves
// of an array of matchers, interleaved; u5. an extractor and the matcher
// it holds; u7. a stitcher copied after a compose given images; u12. a
// member or an element given a view through its own handle, then copied;
// u13. cameras whose R is a view, given to a stitcher as a vector
// parameter; u15. an array of stitchers that appends move; u16. a matcher's
// clone.
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/stitching.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <string>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "records/headerkeepers.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- u3. an array's copies of a keeping object that is an element of another array ---------

// Element 0 of an array of matchers is given a view by its add; each of
// another array's operations copies it, and the first array is deleted.
std::vector<Row> copiedFromAnotherArrayRows() {
    std::vector<Row> rows;
    for (const ArrayCopy& c : arrayCopies()) {
        Row row;
        row.name = "V/cv::BFMatcher/" + c.name + " of element 0 of another array whose add was given a view; that array deleted";
        row.make = [c](Scene& s) {
            const HArray& view = descriptorView(s);
            const HArray& first = s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {1}));
            const HArray element = make("V/cv::BFMatcher/getElem", {&first, lit(i64(0))});
            addTo(element, view);
            s.referrerClass = "cv::BFMatcher";
            c.copy(s, "cv::BFMatcher", element);
            s.o.releaseNow(first);
        };
        row.uses = {matchUse(givenEqual(bruteForceL2))};
        row.ends = viewEnds<float>(After::Refused);
        row.freed = matcherFreed();
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u4. adds, clears, copies and moves of an array of matchers, interleaved ----------------

std::vector<Row> matcherArrayInterleavingRows() {
    const std::string getElem = "V/cv::BFMatcher/getElem", append = "V/cv::BFMatcher/append",
                      setElem = "V/cv::BFMatcher/setElem", removeLast = "V/cv::BFMatcher/removeLast";
    // An array of `n` matchers, kept by the scene, whose element 0's add was given a view.
    const auto arrayAdded = [getElem](Scene& s, long long n) -> const HArray& {
        const HArray& view = descriptorView(s);
        const HArray& a = s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {n}));
        addTo(make(getElem, {&a, lit(i64(0))}), view);
        return a;
    };
    const auto element = [getElem](const HArray& a, long long i) { return make(getElem, {&a, lit(i64(i))}); };
    const auto borrowedElement = [element](Scene& s, const HArray& a, long long i) {
        s.referrerClass = "cv::BFMatcher";
        s.referrer = element(a, i);
        s.borrowed = true;
    };
    const auto appendsThatMoveIt = [append](const HArray& a) {
        Owned o;
        const HArray& another = o.keep("cv::BFMatcher", bruteForce());
        const void* storage = storageOf(vectorIn(a));
        for (int i = 0; i < 64 && storageOf(vectorIn(a)) == storage; ++i) expectSilent(call(append, {&a, &another}));
        EXPECT_NE(storageOf(vectorIn(a)), storage) << "the array did not move";
    };
    const Use kept = matchUse(givenEqual(bruteForceL2)), cleared = matchUse(emptyOf(bruteForceL2));
    std::vector<Row> rows;
    const auto row = [&rows](std::string name, std::function<void(Scene&)> make, Use use, After after) {
        Row r;
        r.name = std::move(name);
        r.make = std::move(make);
        r.uses = {std::move(use)};
        r.ends = viewEnds<float>(after);
        r.freed = matcherFreed();
        rows.push_back(std::move(r));
    };
    row("an array of one whose element 0 kept a view, V/cv::BFMatcher/append of element 0 (the array grows); element 1",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 1);
            expectSilent(call(append, {&a, lit(element(a, 0))}));
            borrowedElement(s, a, 1);
        },
        kept, After::Refused);
    row("an array of one whose element 0 kept a view, V/cv::BFMatcher/append of element 0 (the array grows), element 0 "
        "cleared; element 0",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 1);
            expectSilent(call(append, {&a, lit(element(a, 0))}));
            expectSilent(call(kClear, {lit(element(a, 0))}));
            borrowedElement(s, a, 0);
        },
        cleared, After::AsNow);
    row("an array of two whose element 0 kept a view, V/cv::BFMatcher/setElem of element 1 to it, element 0 cleared; "
        "removeLast's owning copy",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 2);
            expectSilent(call(setElem, {&a, lit(i64(1)), lit(element(a, 0))}));
            expectSilent(call(kClear, {lit(element(a, 0))}));
            s.referrerClass = "cv::BFMatcher";
            s.referrer = make(removeLast, {&a});
        },
        kept, After::Refused);
    row("an array of one whose element 0 kept a view, moved by appends, cleared, given an owned matrix by add; element 0",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 1);
            appendsThatMoveIt(a);
            expectSilent(call(kClear, {lit(element(a, 0))}));
            addOwned(s, element(a, 0), descriptors(3, 5));
            borrowedElement(s, a, 0);
        },
        kept, After::AsNow);
    row("V/cv::BFMatcher/setElem of element 0 to a matcher whose add was given a view, which is then cleared and released",
        [=](Scene& s) {
            const HArray& view = descriptorView(s);
            const HArray& a = s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {1}));
            const HArray& x = s.o.keep("cv::BFMatcher", bruteForce());
            addTo(x, view);
            expectSilent(call(setElem, {&a, lit(i64(0)), &x}));
            expectSilent(call(kClear, {&x}));
            s.o.releaseNow(x);
            borrowedElement(s, a, 0);
        },
        kept, After::Refused);
    row("an array of one whose element 0 kept a view, V/cv::BFMatcher/setElem of it to a new matcher; element 0",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 1);
            Owned o;
            expectSilent(call(setElem, {&a, lit(i64(0)), &o.keep("cv::BFMatcher", bruteForce())}));
            borrowedElement(s, a, 0);
        },
        cleared, After::AsNow);
    row("an array of one whose element 0 kept a view, a default append (the array grows), removeLast, an append of "
        "element 0; element 1",
        [=](Scene& s) {
            const HArray& a = arrayAdded(s, 1);
            expectSilent(call(append, {&a}));
            libtest::release("cv::BFMatcher", make(removeLast, {&a}));
            expectSilent(call(append, {&a, lit(element(a, 0))}));
            borrowedElement(s, a, 1);
        },
        kept, After::Refused);
    return rows;
}

// ---- u5. an extractor and the matcher it holds ----------------------------------------------

// OpenCV's extractor over an ORB and a Hamming matcher, its vocabulary
// `words`, its matcher then given the scene's equal matrix by add.
cv::Ptr<cv::BOWImgDescriptorExtractor> directExtractor(const Scene& s, const cv::Mat& words, bool added) {
    cv::Ptr<cv::DescriptorMatcher> m = cv::DescriptorMatcher::create("BruteForce-Hamming");
    auto e = cv::makePtr<cv::BOWImgDescriptorExtractor>(cv::ORB::create(), m);
    e->setVocabulary(words);
    if (added) m->add(s.equal);
    return e;
}

std::vector<Row> extractorAndMatcherRows() {
    const cv::Mat words = bytesOf(2, 1);
    const auto wordView = [](Scene& s) -> const HArray& { return viewOver<unsigned char>(s, bytesIn(bytesOf(1, 2)), 1); };
    std::vector<Row> rows;
    {
        // The host adds a view to the matcher through its base pointer,
        // copies the extractor, releases the original and the matcher's
        // pointer: the copy holds the matcher alone.
        Row row;
        row.name = "A/cv::BOWImgDescriptorExtractor copied from one whose matcher the host gave a view by add through its "
                   "base pointer; the original and the matcher's pointer released";
        row.make = [words, wordView](Scene& s) {
            const HArray& view = wordView(s);
            const ExtractorParts p = extractorParts(s);
            const HArray& original = s.o.make("cv::BOWImgDescriptorExtractor", kExtractorOver, {p.finder, p.matcher});
            vocabularyOf(original, words);
            addTo(make(kMatcherBase, {p.matcher}), view);
            s.referrerClass = "cv::BOWImgDescriptorExtractor";
            s.referrer = make(kExtractorCopy, {&original});
            s.o.releaseNow(original);
            s.o.releaseNow(*p.matcher);
        };
        row.uses = {compute2Use([words](const Scene& s) { return directExtractor(s, words, true); })};
        row.ends = viewEnds<unsigned char>(After::Refused);
        rows.push_back(std::move(row));
    }
    {
        // The matcher is a holder's object, shared with the extractor through
        // a pointer made from its handle; the host adds a view through the
        // holder's handle, then releases the holder and the pointer.
        Row row;
        row.name = "A/cv::BOWImgDescriptorExtractor over a pointer made from an A/cv::BFMatcher the host gave a view by "
                   "add; the matcher's handle and the pointer released";
        row.make = [words, wordView](Scene& s) {
            const HArray& view = wordView(s);
            const ExtractorParts p = extractorParts(s);
            const HArray& held = s.o.keep("cv::BFMatcher", bruteForce(cv::NORM_HAMMING));
            const HArray& shared = s.o.make("cv::Ptr<cv::DescriptorMatcher>", kSharedMatcher, {&held});
            s.referrerClass = "cv::BOWImgDescriptorExtractor";
            s.referrer = make(kExtractorOver, {p.finder, &shared});
            vocabularyOf(s.referrer, words);
            addTo(held, view);
            s.o.releaseNow(held);
            s.o.releaseNow(shared);
        };
        row.uses = {compute2Use([words](const Scene& s) { return directExtractor(s, words, true); })};
        row.ends = viewEnds<unsigned char>(After::Refused);
        rows.push_back(std::move(row));
    }
    // An extractor E whose vocabulary is a 2x32 view (its matcher keeps it
    // too), and C, a copy of E whose vocabulary was then set to owned words
    // (which clears the matcher they share first): both are served once the
    // view went. E's vocabulary is still the view, but compute2 reads only
    // its row count, and matches through the matcher they share, which holds
    // C's words alone.
    const cv::Mat viewed = bytesOf(2, 7);
    for (bool copy : {true, false}) {
        Row row;
        row.name = std::string(copy ? "C" : "E") + ", of an extractor E whose vocabulary was set to a view and its copy C "
                                                  "whose vocabulary was then set to owned words";
        row.make = [copy, words, viewed](Scene& s) {
            const HArray& view = viewOver<unsigned char>(s, bytesIn(viewed), 2);
            const ExtractorParts p = extractorParts(s);
            HArray e = make(kExtractorOver, {p.finder, p.matcher});
            expectSilent(call(kSetVocabulary, {&e, &view}));
            HArray c = make(kExtractorCopy, {&e});
            vocabularyOf(c, words);
            s.referrerClass = "cv::BOWImgDescriptorExtractor";
            s.referrer = copy ? c : e;
            s.o.keep("cv::BOWImgDescriptorExtractor", copy ? e : c);
        };
        row.uses = {compute2Use([copy, words](const Scene& s) {
            cv::Ptr<cv::DescriptorMatcher> m = cv::DescriptorMatcher::create("BruteForce-Hamming");
            auto e = cv::makePtr<cv::BOWImgDescriptorExtractor>(cv::ORB::create(), m);
            e->setVocabulary(s.equal);
            auto c = cv::makePtr<cv::BOWImgDescriptorExtractor>(*e);
            c->setVocabulary(words);
            return copy ? c : e;
        })};
        row.ends = viewEnds<unsigned char>(After::AsNow);
        rows.push_back(std::move(row));
    }
    for (Row& row : rows) {
        row.freed = freedOf<unsigned char>(64);
        row.freed.push_back(sizeof(cv::BOWImgDescriptorExtractor));
        row.freed.push_back(sizeof(cv::BFMatcher));
    }
    return rows;
}

// ---- u7. a stitcher copied after a compose given images --------------------------------------

// A stitcher estimated over views of V1, then composed with views of V2,
// is copied (by its copy constructor's key, or as removeLast's owning copy)
// and its factory's pointer released: the copy keeps V2's images, so it is
// refused once V2 went and served once V1 went.
std::vector<Row> stitcherCopiedAfterComposeRows() {
    const std::vector<ArrayCopy> copies = {
        {"A/cv::Stitcher@[cv::Stitcher]ConstRef",
         [](Scene& s, const std::string&, const HArray& source) { s.referrer = make("A/cv::Stitcher@[cv::Stitcher]ConstRef", {&source}); }},
        arrayCopies()[2]};
    std::vector<Row> rows;
    for (const ArrayCopy& c : copies)
        for (int target : {2, 1}) {
            Row row;
            row.name = c.name + " of a stitcher estimated over views of V1, composed with views of V2; V" + num(target) + " ends";
            row.make = [c, target](Scene& s) {
                const MadeStitcher m = composedAnew(s, true, false, target);
                if (::testing::Test::HasFatalFailure()) return;
                // The copy is the referrer, and owned.
                s.borrowed = false;
                c.copy(s, "cv::Stitcher", m.stitcher);
                s.o.releaseNow(*m.ptr);
            };
            row.uses = stitcherQueries([] { return directStitcher(1, 40, false); });
            row.ends = viewEnds<unsigned char>(target == 2 ? After::Refused : After::AsNow);
            row.freed = freedOfImages();
            rows.push_back(std::move(row));
        }
    return rows;
}

// ---- u12. a member or an element given a view through its own handle, then copied ----------

std::vector<Row> givenThroughOwnHandleThenCopiedRows() {
    std::vector<Row> rows;
    const std::string assignTo = "MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]";
    // A camera's R, reached by DM/?get from element 0 of an array of one
    // camera, is given a 3x3 view by MF/cv::Mat/assignTo; the referrer is a
    // copy of the view, which each use gives that R again. The camera's copy
    // clones R, reading the view: removeLast, and an append that grows the
    // array, are refused once it went.
    const auto viewAsRByAssign = [assignTo](const Scene& s, const HArray& view) {
        const HArray camera = make("V/" + kCamera + "/getElem", {s.second, lit(i64(0))});
        const HArray r = make("DM/?get/cv::detail::CameraParams/R", {&camera});
        expectSilent(call(assignTo, {&view, &r, lit(i64(-1))}));
    };
    const std::string removeLast = "V/" + kCamera + "/removeLast", append = "V/" + kCamera + "/append";
    const auto cameraRow = [&](const std::string& name, Use use) {
        Row row;
        row.name = name + " of an array of cameras whose element 0's R, reached by DM/?get, was given a view by assignTo";
        row.make = [viewAsRByAssign](Scene& s) {
            const HArray& view = viewOver<double>(s, kRotation, 3);
            s.second = &s.o.keepArray(kCamera, hostarrays::newArray(kCamera, {1}));
            viewAsRByAssign(s, view);
            s.referrerClass = "cv::Mat";
            s.referrer = make(kCopy, {&view});
        };
        row.uses = {std::move(use)};
        row.ends = viewEnds<double>(After::Refused);
        row.freed = freedOf<double>(kRotation.size());
        row.freed.push_back(sizeof(cv::detail::CameraParams));
        rows.push_back(std::move(row));
    };
    cameraRow(removeLast, {"the removed camera's R", removeLast, 0,
                           [=](Scene& s) {
                               const CallResult r = call(removeLast, {s.second});
                               if (!served(r) || !s.lives) return Answer{r, served(r) ? "served" : reportText(r)};
                               std::string text = matText(objectOf<cv::detail::CameraParams>(r.outputs[0]).R);
                               libtest::release(kCamera, r.outputs[0]);
                               Owned o;
                               expectSilent(call(append, {s.second, &o.make(kCamera, "A/" + kCamera)}));
                               viewAsRByAssign(s, s.referrer);
                               return Answer{r, text};
                           },
                           [](Scene& s) { return matText(s.equal); }});
    cameraRow(append + " to the full array",
              {"element 0's R after the append", append, 0,
               [=](Scene& s) {
                   Owned o;
                   const CallResult r = call(append, {s.second, &o.make(kCamera, "A/" + kCamera)});
                   if (!served(r) || !s.lives) return Answer{r, served(r) ? "served" : reportText(r)};
                   const std::string text = matText(camerasOf(s).front().R);
                   viewAsRByAssign(s, s.referrer);
                   return Answer{r, text};
               },
               [](Scene& s) { return matText(s.equal); }});

    // Element 0 of an array of one matrix, reached by getElem, is given T's
    // view by assignTo; the array's own operations then copy it.
    const std::string getElem = "V/cv::Mat/getElem";
    const auto matsGiven = [assignTo, getElem](Scene& s) -> const HArray& {
        const HArray& t = typedOverVector(s);
        const HArray& mats = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
        expectSilent(call(assignTo, {&t, lit(make(getElem, {&mats, lit(i64(0))})), lit(i64(-1))}));
        return mats;
    };
    {
        Row row;
        row.name = "V/cv::Mat/getElem of element 1, appended as a copy of element 0 (which grows the array), whose handle "
                   "T was assigned to";
        row.make = [matsGiven, getElem](Scene& s) {
            const HArray& mats = matsGiven(s);
            expectSilent(call("V/cv::Mat/append", {&mats, lit(make(getElem, {&mats, lit(i64(0))}))}));
            s.referrerClass = "cv::Mat";
            s.referrer = make(getElem, {&mats, lit(i64(1))});
            s.borrowed = true;
        };
        row.uses = matrixUses(3);
        row.ends = vectorEnds(After::Refused);
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    {
        Row row;
        row.name = "V/cv::Mat/removeLast's owning copy of element 0, whose handle T was assigned to";
        row.make = [matsGiven](Scene& s) {
            const HArray& mats = matsGiven(s);
            s.referrerClass = "cv::Mat";
            s.referrer = make("V/cv::Mat/removeLast", {&mats});
        };
        row.uses = matrixUses(3);
        row.ends = vectorEnds(After::Refused);
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u13. cameras whose R is a view, given to a stitcher as a vector parameter ---------------

// setTransform copies the cameras (their copy clones R, reading the view)
// and takes owned images: once R's vector went, the stitcher's uses are
// served, its cameras' R as OpenCV's clone has it.
std::vector<Row> camerasGivenAsAParameterRows() {
    const std::string setTransform = "MF/cv::Stitcher/setTransform@[cv::_InputArray]ConstRef,[std::__1::vector<cv::detail::"
                                     "CameraParams, std::__1::allocator<cv::detail::CameraParams>>]ConstRef#[cv::Stitcher::Status]";
    const std::string cameras = "MF/cv::Stitcher/cameras#[std::__1::vector<cv::detail::CameraParams, std::__1::allocator<cv::detail::"
                                "CameraParams>>]";
    Row row;
    row.name = "a stitcher given by setTransform owned images and an array of two cameras, element 0's R a view";
    row.make = [setTransform](Scene& s) {
        const HArray& view = viewOver<double>(s, kRotation, 3);
        s.second = &s.o.keepArray(kCamera, hostarrays::newArray(kCamera, {2}));
        viewAsR(s, view);
        const MadeStitcher m = stitcherMade(s);
        Owned o;
        const HArray& images = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {2}));
        for (int i : {0, 1}) hostarrays::vectorOf<cv::Mat>(images)[static_cast<std::size_t>(i)] = halvesOf(stackedViews(0))[static_cast<std::size_t>(i)].clone();
        const CallResult r = call(setTransform, {&m.stitcher, &o.make("cv::_InputArray", kMatsInput, {&images}), s.second});
        ASSERT_TRUE(r.ok()) << reportText(r);
        EXPECT_EQ(numberOf(r.outputs[0]), num(static_cast<int>(cv::Stitcher::OK)));
        s.referrerClass = "cv::Stitcher";
        s.referrer = m.stitcher;
        s.borrowed = true;
    };
    row.uses = {stitcherQueries([] { return cv::Stitcher::create(cv::Stitcher::PANORAMA); })[0],
                {"cameras, element 0's R cloned", cameras, 0,
                 [cameras](Scene& s) {
                     const CallResult r = call(cameras, {&s.referrer});
                     if (!r.ok()) return Answer{r, reportText(r)};
                     const HArray& list = r.outputs[0];
                     std::string text = matText(hostarrays::vectorOf<cv::detail::CameraParams>(list).at(0).R);
                     hostarrays::deleteArray(kCamera, list);
                     return Answer{r, text};
                 },
                 [](Scene& s) { return matText(s.equal.clone()); }}};
    row.ends = viewEnds<double>(After::AsNow);
    row.freed = freedOf<double>(kRotation.size());
    return {row};
}

// ---- u15. an array of stitchers that appends move -------------------------------------------

// Element 0 of an array of stitchers, set to a copy of a stitcher from its
// factory, is estimated over views through its handle; appends of that
// stitcher then move the array: the element keeps the images where it lies.
std::vector<Row> movedStitcherArrayRows() {
    Row row;
    row.name = "V/cv::Stitcher/getElem of element 0, estimated over views, of an array of stitchers that appends moved";
    row.make = [](Scene& s) {
        const Images images = imagesOver(s, 0);
        s.target = images.vector;
        const MadeStitcher m = stitcherMade(s);
        const HArray& a = s.o.keepArray("cv::Stitcher", hostarrays::newArray("cv::Stitcher", {1}));
        expectSilent(call("V/cv::Stitcher/setElem", {&a, lit(i64(0)), &m.stitcher}));
        estimated(make("V/cv::Stitcher/getElem", {&a, lit(i64(0))}), images);
        if (::testing::Test::HasFatalFailure()) return;
        const void* storage = storageOf(vectorIn(a));
        for (int i = 0; i < 64 && storageOf(vectorIn(a)) == storage; ++i) expectSilent(call("V/cv::Stitcher/append", {&a, &m.stitcher}));
        EXPECT_NE(storageOf(vectorIn(a)), storage) << "the array did not move";
        s.referrerClass = "cv::Stitcher";
        s.referrer = make("V/cv::Stitcher/getElem", {&a, lit(i64(0))});
        s.borrowed = true;
    };
    row.uses = stitcherQueries([] { return directStitcher(0, 0, false); });
    row.ends = viewEnds<unsigned char>(After::Refused);
    row.freed = freedOfImages();
    return {row};
}

// ---- u16. a matcher's clone --------------------------------------------------------------

// A brute-force matcher's clone with its train data clones the descriptors
// its add kept: the clone depends on nothing, and is served once the view went.
std::vector<Row> clonedMatcherRows() {
    Row row;
    row.name = "MF/cv::DescriptorMatcher/clone, with train data, of a matcher whose add was given a view";
    row.make = [](Scene& s) {
        const HArray& view = descriptorView(s);
        const HArray& m = s.o.keep("cv::BFMatcher", bruteForce());
        addTo(m, view);
        const HArray& clone = s.o.make("cv::Ptr<cv::DescriptorMatcher>", "MF/cv::DescriptorMatcher/clone@[bool]#[cv::Ptr<cv::DescriptorMatcher>]",
                                       {&m, lit(i64(0))});
        s.referrerClass = "cv::DescriptorMatcher";
        s.referrer = make(kMatcherBase, {&clone});
        s.borrowed = true;
    };
    row.uses = {matchUse(givenEqual(bruteForceL2)), trainUse()};
    row.ends = viewEnds<float>(After::AsNow);
    row.freed = matcherFreed();
    return {row};
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, CopiesOfAKeepingElementOfAnotherArrayAnswerAsOpenCVWhileTheVectorLives) {
    run(copiedFromAnotherArrayRows(), false);
}
TEST_F(MatrixHeaders, CopiesOfAKeepingElementOfAnotherArrayAreRefusedOnceTheVectorGoes) { run(copiedFromAnotherArrayRows(), true); }

TEST_F(MatrixHeaders, InterleavedOperationsOnAnArrayOfMatchersAnswerAsOpenCVWhileTheVectorLives) {
    run(matcherArrayInterleavingRows(), false);
}
TEST_F(MatrixHeaders, InterleavedOperationsOnAnArrayOfMatchersFollowWhatEachElementKeepsOnceTheVectorGoes) {
    run(matcherArrayInterleavingRows(), true);
}

TEST_F(MatrixHeaders, ExtractorsAndTheMatchersTheyHoldAnswerAsOpenCVWhileTheVectorLives) { run(extractorAndMatcherRows(), false); }
TEST_F(MatrixHeaders, ExtractorsAndTheMatchersTheyHoldFollowWhatTheyKeepOnceTheVectorGoes) { run(extractorAndMatcherRows(), true); }

TEST_F(MatrixHeaders, StitchersCopiedAfterAComposeGivenImagesAnswerAsOpenCVWhileTheVectorsLive) {
    run(stitcherCopiedAfterComposeRows(), false);
}
TEST_F(MatrixHeaders, StitchersCopiedAfterAComposeGivenImagesFollowTheImagesTheyKeep) { run(stitcherCopiedAfterComposeRows(), true); }

TEST_F(MatrixHeaders, HeadersGivenAViewThroughTheirOwnHandleThenCopiedAnswerAsOpenCVWhileTheVectorLives) {
    run(givenThroughOwnHandleThenCopiedRows(), false);
}
TEST_F(MatrixHeaders, HeadersGivenAViewThroughTheirOwnHandleThenCopiedAreRefusedOnceTheVectorGoes) {
    run(givenThroughOwnHandleThenCopiedRows(), true);
}

TEST_F(MatrixHeaders, StitchersGivenCamerasWhoseRIsAViewAnswerAsOpenCVWhileTheVectorLives) {
    run(camerasGivenAsAParameterRows(), false);
}
TEST_F(MatrixHeaders, StitchersGivenCamerasWhoseRIsAViewAreServedOnceTheVectorGoes) { run(camerasGivenAsAParameterRows(), true); }

TEST_F(MatrixHeaders, StitchersInAnArrayThatAppendsMovedAnswerAsOpenCVWhileTheVectorLives) { run(movedStitcherArrayRows(), false); }
TEST_F(MatrixHeaders, StitchersInAnArrayThatAppendsMovedAreRefusedOnceTheVectorGoes) { run(movedStitcherArrayRows(), true); }

TEST_F(MatrixHeaders, ClonesOfAKeepingMatcherAnswerAsOpenCVWhileTheVectorLives) { run(clonedMatcherRows(), false); }
TEST_F(MatrixHeaders, ClonesOfAKeepingMatcherAreServedOnceTheVectorGoes) { run(clonedMatcherRows(), true); }

}  // namespace QX_UNIT
}  // namespace
