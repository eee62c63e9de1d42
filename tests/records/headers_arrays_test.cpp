// The matrix headers' table (records/headerscene.hpp), its rows over
// host-side arrays: d. an array of matrices holding T's view; k. an
// element of one, given T's view through its own handle; l. an array of
// matrices given as a parameter of its own; m. an array of cameras, one of
// which holds a view as its R.
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <string>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/vectors.hpp"
#include "records/headerscene.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- d. a host-side array of matrices holding T's view ------------------------------------

std::vector<Row> hostArrayRows() {
    struct Put {
        std::string name;
        long long size;   // the array's before
        long long index;  // where T's view lands
        std::function<void(const HArray& mats, long long index, const HArray& typed)> put;
    };
    const std::vector<Put> puts = {
        {"V/cv::Mat/setElem", 3, 1,
         [](const HArray& mats, long long i, const HArray& t) {
             expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(i)), &t}));
         }},
        {"V/cv::Mat/append", 2, 2,
         [](const HArray& mats, long long, const HArray& t) { expectSilent(call("V/cv::Mat/append", {&mats, &t})); }},
    };
    const std::string getElem = "V/cv::Mat/getElem";
    std::vector<Row> rows;
    for (const Put& p : puts) {
        // The array, given T's view; the scene keeps both.
        const auto holding = [p](Scene& s) -> const HArray& {
            const HArray& t = typedOverVector(s);
            const HArray& mats = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {p.size}));
            p.put(mats, p.index, t);
            return mats;
        };
        Row element;
        element.name = "V/cv::Mat/getElem of T put by " + p.name;
        element.make = [holding, p, getElem](Scene& s) {
            const HArray& mats = holding(s);
            s.referrerClass = "cv::Mat";
            s.referrer = make(getElem, {&mats, lit(i64(p.index))});
            s.borrowed = true;
        };
        element.ends = vectorEnds(After::Refused);
        element.uses = matrixUses(3);
        element.freed = kFreed;
        rows.push_back(std::move(element));

        Row proxy;
        proxy.name = kMatsInput + " over the array T was put in by " + p.name;
        proxy.make = [holding](Scene& s) {
            const HArray& mats = holding(s);
            s.object = vectorIn(mats);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {&mats});
        };
        proxy.ends = vectorEnds(After::Refused);
        const long long i = p.index;
        proxy.uses = {proxyGetMat(static_cast<int>(i)), getMatSummed(static_cast<int>(i))};
        proxy.freed = kFreed;
        rows.push_back(std::move(proxy));
    }
    return rows;
}

// ---- k. an element of a host-side array of matrices, given T's view through its own handle ---

// Element 0 of an array of two matrices, reached as a borrowed handle, is
// given T's view by MF/cv::Mat/assignTo; a proxy over the array reads it.
// Element 1 has data of its own, of T's size and type, so that F/cv::merge
// takes both.
std::vector<Row> elementHeaderRows() {
    struct Reach {
        std::string name;
        std::function<HArray(Scene&, const HArray& mats)> element;
    };
    const std::vector<Reach> reaches = {
        {"V/cv::Mat/getElem",
         [](Scene&, const HArray& mats) {
             return make("V/cv::Mat/getElem", {&mats, lit(i64(0))});
         }},
        {"MF/cv::_OutputArray/getMatRef of a proxy over the array",
         [](Scene& s, const HArray& mats) {
             const HArray& out =
                 s.o.make("cv::_OutputArray", "A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref", {&mats});
             return make("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&out, lit(i64(0))});
         }},
    };
    const Use merge = proxyMerge();
    std::vector<Row> rows;
    for (const Reach& r : reaches) {
        Row row;
        row.name = kMatsInput + " over an array whose element 0, reached by " + r.name + ", T was assigned to";
        row.make = [r](Scene& s) {
            const HArray& t = typedOverVector(s);
            const HArray& mats = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {2}));
            const HArray& own = s.o.keep("cv::Mat", hostimages::matrixOf<double>(cv::Mat(s.equal * 2)));
            expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(1)), &own}));
            const HArray element = r.element(s, mats);
            expectSilent(call("MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]", {&t, &element, lit(i64(-1))}));
            s.object = vectorIn(mats);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {&mats});
        };
        row.ends = vectorEnds(After::Refused);
        row.uses = {proxyGetMat(0), getMatCloned(0), totalOf(0), merge};
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- l. a host-side array of matrices given as a parameter of its own ----------------------

// Element 0 of an array of one matrix is set to a 3x4 view of host bytes
// (F/cv::denoise_TVL1 reads its observations as bytes); the calls that take
// the array read the element where it lies. The referrer is the output
// proxy, over an owned array, that the array is assigned through.
std::vector<Row> vectorParameterRows() {
    const std::string assign = "MF/cv::_OutputArray/assign@[" + vectors::kVecMat + "]ConstRef#[void]";
    const std::vector<unsigned char> bytes = {10, 200, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    Row row;
    row.name = "an array of matrices whose element V/cv::Mat/setElem set to a view of host bytes";
    row.make = [bytes](Scene& s) {
        const HArray& view = viewOver<unsigned char>(s, bytes, 3);
        s.second = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
        expectSilent(call("V/cv::Mat/setElem", {s.second, lit(i64(0)), &view}));
        const HArray& into = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
        s.object = vectorIn(into);
        s.referrerClass = "cv::_OutputArray";
        s.referrer = make("A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref", {&into});
    };
    row.ends = viewEnds<unsigned char>(After::Refused);
    row.uses = {denoiseOf(),
                {"MF/cv::_OutputArray/assign of it", assign, 1,
                 [assign](Scene& s) {
                     return effect(s, call(assign, {&s.referrer, s.second}),
                                   [&] { return matText(static_cast<const std::vector<cv::Mat>*>(s.object)->at(0)); });
                 },
                 [](Scene& s) {
                     std::vector<cv::Mat> into(1);
                     cv::_OutputArray(into).assign(std::vector<cv::Mat>{s.equal});
                     return matText(into[0]);
                 }}};
    row.freed = freedOf<unsigned char>(bytes.size());
    return {row};
}

// ---- m. a host-side array of cameras, one of which holds a view as its R -------------------

std::vector<Row> cameraRows() {
    const std::string removeLast = "V/" + kCamera + "/removeLast", append = "V/" + kCamera + "/append";
    Row element;
    element.name = "V/" + kCamera + "/getElem of a camera whose R is a view";
    element.make = [](Scene& s) {
        (void)camerasWithViewAsR(s);
        s.referrerClass = kCamera;
        s.referrer = make("V/" + kCamera + "/getElem", {s.second, lit(i64(0))});
        s.borrowed = true;
    };
    element.uses = cameraUses();

    // The array's own keys that copy the camera; the referrer is the view,
    // which each use gives the array's element 0 again, as the copy cloned it.
    const auto arrayRow = [](const std::string& name, Use use) {
        Row row;
        row.name = name + " of an array of cameras whose element's R is a view";
        row.make = [](Scene& s) {
            const HArray& view = camerasWithViewAsR(s);
            s.referrerClass = "cv::Mat";
            s.referrer = make(kCopy, {&view});
        };
        row.uses = {std::move(use)};
        return row;
    };
    Row removed = arrayRow(
        removeLast, {"the removed camera's R", removeLast, 0,
                     [removeLast](Scene& s) {
                         const CallResult r = call(removeLast, {s.second});
                         if (!served(r) || !s.lives) return Answer{r, served(r) ? "served" : reportText(r)};
                         std::string text = matText(objectOf<cv::detail::CameraParams>(r.outputs[0]).R);
                         libtest::release(kCamera, r.outputs[0]);
                         Owned o;
                         expectSilent(call("V/" + kCamera + "/append", {s.second, &o.make(kCamera, "A/" + kCamera)}));
                         viewAsR(s, s.referrer);
                         return Answer{r, text};
                     },
                     [](Scene& s) { return matText(s.equal); }});
    Row appended =
        arrayRow(append + " to the full array",
                 {"element 0's R and the appended camera's", append, 0,
                  [append](Scene& s) {
                      const bool full = camerasOf(s).size() == camerasOf(s).capacity();
                      Owned o;
                      const CallResult r = call(append, {s.second, &o.make(kCamera, "A/" + kCamera)});
                      if (!served(r) || !s.lives) return Answer{r, served(r) ? "served" : reportText(r)};
                      const std::string text = std::string(full ? "" : "not full: ") + matText(camerasOf(s).front().R) +
                                               " | " + matText(camerasOf(s).back().R);
                      viewAsR(s, s.referrer);
                      return Answer{r, text};
                  },
                  [](Scene& s) { return matText(s.equal) + " | " + matText(cv::detail::CameraParams().R); }});
    std::vector<Row> rows = {element, removed, appended};
    for (Row& row : rows) {
        row.ends = viewEnds<double>(After::Refused);
        row.freed = freedOf<double>(kRotation.size());
        row.freed.push_back(sizeof(cv::detail::CameraParams));
    }
    return rows;
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, HostArraysHoldingTheViewAnswerAsOpenCVWhileTheVectorLives) { run(hostArrayRows(), false); }
TEST_F(MatrixHeaders, HostArraysHoldingTheViewAreRefusedOnceTheVectorGoes) { run(hostArrayRows(), true); }

TEST_F(MatrixHeaders, ElementsGivenTheViewThroughTheirOwnHandleAnswerAsOpenCVWhileTheVectorLives) {
    run(elementHeaderRows(), false);
}
TEST_F(MatrixHeaders, ProxiesOverElementsGivenTheViewThroughTheirOwnHandleAreRefusedOnceTheVectorGoes) {
    run(elementHeaderRows(), true);
}

TEST_F(MatrixHeaders, VectorsOfHeadersGivenAsParametersAnswerAsOpenCVWhileTheStorageLives) {
    run(vectorParameterRows(), false);
}
TEST_F(MatrixHeaders, VectorsOfHeadersGivenAsParametersAreRefusedOnceTheStorageGoes) {
    run(vectorParameterRows(), true);
}

TEST_F(MatrixHeaders, CamerasWhoseRIsAViewAnswerAsOpenCVWhileTheVectorLives) { run(cameraRows(), false); }
TEST_F(MatrixHeaders, CamerasWhoseRIsAViewAndTheirArraysAreRefusedOnceTheVectorGoes) { run(cameraRows(), true); }

}  // namespace QX_UNIT
}  // namespace
