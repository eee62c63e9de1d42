// The matrix headers' table (records/headerscene.hpp), rows of u. that
// combine its ways as a host does, by the view an object keeps or lends:
// u9. the train descriptors a matcher lends; u10. a kept view over a row
// of a matrix whose owner was released; u11. a kept view over storage an
// object lends; u14. a matcher given a device-side view; u17. a kept view
// over an element of a host-side array; u18. what an object keeps, where
// no header over the storage is left; u20. what a matcher lends, once a
// copy of it keeps the view and it is cleared.
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/objdetect.hpp>
#include <string>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/vectors.hpp"
#include "records/headerkeepers.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- u9. the train descriptors a matcher lends ---------------------------------------------

std::vector<Row> lentTrainDescriptorRows() {
    std::vector<Row> rows;
    // A proxy over the train descriptors of a matcher whose add was given a
    // view of V1, then, after a clear, a view of V2 (the scene's second
    // vector): once V1 went, the proxy reads V2's header.
    {
        Row row;
        row.name = kMatsInput + " over the train descriptors of a matcher given a view of V1 by add, cleared, given a view "
                                "of V2 by add; V1 ends";
        row.make = [](Scene& s) {
            const HArray& v1 = descriptorView(s);
            const HArray* first = s.target;
            const HArray& m = s.o.keep("cv::BFMatcher", bruteForce());
            addTo(m, v1);
            const HArray train = make(kGetTrain, {&m});
            expectSilent(call(kClear, {&m}));
            const cv::Mat d = descriptors(4, 6);
            addTo(m, viewOver<float>(s, std::vector<float>(d.begin<float>(), d.end<float>()), 4));
            s.target = first;
            s.object = vectorIn(train);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {&train});
        };
        row.uses = {proxyGetMat(0), proxyTotal()};
        row.ends = viewEnds<float>(After::AsNow);
        rows.push_back(std::move(row));
    }
    // A proxy over the train descriptors element 0 of an array of matchers
    // lends, once appends moved that element.
    {
        Row row;
        row.name = kMatsInput + " over the train descriptors of element 0 of an array of matchers, its add given a view";
        row.make = [](Scene& s) {
            const HArray& view = descriptorView(s);
            s.second = &s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {1}));
            const HArray element = make("V/cv::BFMatcher/getElem", {s.second, lit(i64(0))});
            addTo(element, view);
            const HArray train = make(kGetTrain, {&element});
            s.object = vectorIn(train);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {&train});
        };
        row.uses = {proxyGetMat(0), proxyTotal()};
        row.ends = viewEnds<float>(After::Refused);
        row.ends.push_back({"appends that move the array of matchers",
                            [](Scene& s) {
                                Owned o;
                                const HArray& another = o.keep("cv::BFMatcher", bruteForce());
                                const void* storage = storageOf(vectorIn(*s.second));
                                for (int i = 0; i < 64 && storageOf(vectorIn(*s.second)) == storage; ++i)
                                    expectSilent(call("V/cv::BFMatcher/append", {s.second, &another}));
                                ASSERT_NE(storageOf(vectorIn(*s.second)), storage) << "the array did not move";
                            },
                            After::Refused, [](const Scene& s) {
                                return "the vector of cv::Mat at " + hexAddress(s.object) +
                                       ", which is gone: the storage that held it moved, shrank or was deleted";
                            }});
        rows.push_back(std::move(row));
    }
    // The train descriptors' headers copied by a proxy's getMatVector into a
    // host-side array, given as a vector parameter; the matcher then
    // released: the copies view the vector, which lives on.
    {
        Row row;
        row.name = "MF/cv::_InputArray/getMatVector of a proxy over the train descriptors of a matcher given a view of "
                   "host bytes, into an array given as a vector parameter";
        row.make = [](Scene& s) {
            const HArray& view = viewOver<unsigned char>(s, bytesIn(bytesOf(3, 4)), 3);
            const HArray& m = s.o.keep("cv::BFMatcher", bruteForce(cv::NORM_HAMMING));
            addTo(m, view);
            s.second = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat"));
            {
                Owned o;
                const HArray train = make(kGetTrain, {&m});
                const HArray& p = o.make("cv::_InputArray", kMatsInput, {&train});
                expectSilent(call("MF/cv::_InputArray/getMatVector@[" + vectors::kVecMat + "]Ref#[void]", {&p, s.second}));
            }
            s.o.releaseNow(m);
            const HArray& into = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
            s.object = vectorIn(into);
            s.referrerClass = "cv::_OutputArray";
            s.referrer = make("A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref", {&into});
        };
        row.uses = {denoiseOf()};
        row.ends = viewEnds<unsigned char>(After::Refused);
        row.freed = freedOf<unsigned char>(96);
        rows.push_back(std::move(row));
    }
    for (Row& row : rows)
        if (row.freed.empty()) row.freed = matcherFreed();
    return rows;
}

// ---- u10. a kept view over a row of a matrix whose owner was released -----------------------

std::vector<Row> keptRowRows() {
    std::vector<Row> rows;
    {
        // Row 1 of a 4x8 view over host floats, given to a matcher's add; the
        // row, the view and T released: the vector holds what was kept.
        Row row;
        row.name = "A/cv::BFMatcher its add was given row 1 of a 4x8 view over host floats; the row, the view and T released";
        row.make = [](Scene& s) {
            std::vector<float> values(32);
            for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k) * 0.75f;
            const std::string typedKey = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]";
            s.target = &s.o.keepArray("float", make("V/float/createByData", {lit(HArray::numeric<float>(values, {1, values.size()}))}));
            s.equal = cv::Mat(values, true).reshape(1, 4).row(1).clone();
            s.referrerClass = "cv::BFMatcher";
            s.referrer = bruteForce();
            Owned o;
            const HArray& t = o.keep("cv::Mat_<float>", make(typedKey, {s.target, lit(i64(0))}));
            const HArray& whole = o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&t, lit(i64(1)), lit(i64(4))}));
            addTo(s.referrer, o.keep("cv::Mat", make(kRow, {&whole, lit(i64(1))})));
        };
        row.uses = {matchUse(givenEqual(bruteForceL2))};
        row.ends = viewEnds<float>(After::Refused);
        row.freed = matcherFreed();
        rows.push_back(std::move(row));
    }
    // A 1x3 row over a point a holder owns (a typed matrix over the point
    // without a copy, reshaped), given to a matcher's add; the row and the
    // typed matrix released before the point, or after it.
    for (bool headersFirst : {true, false}) {
        Row row;
        row.name = std::string("A/cv::BFMatcher its add was given a 1x3 row over an A/cv::Point3_<float>; ") +
                   (headersFirst ? "the row and the typed matrix released" : "the typed matrix released, the point while the row lives");
        row.make = [headersFirst](Scene& s) {
            s.target = &s.o.make("cv::Point3_<float>", "A/cv::Point3_<float>@[float],[float],[float]",
                                 {lit(f64(1.5)), lit(f64(-2)), lit(f64(4))});
            s.equal = (cv::Mat_<float>(1, 3) << 1.5f, -2, 4);
            s.referrerClass = "cv::BFMatcher";
            s.referrer = bruteForce();
            const HArray t = make("A/cv::Mat_<float>@[cv::Point3_<float>]ConstRef,[bool]", {s.target, lit(i64(0))});
            HArray r = make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&t, lit(i64(1)), lit(i64(1))});
            addTo(s.referrer, r);
            libtest::release("cv::Mat_<float>", t);
            if (headersFirst)
                libtest::release("cv::Mat", r);
            else
                s.second = &s.o.keep("cv::Mat", std::move(r));
        };
        const cv::Mat query = (cv::Mat_<float>(2, 3) << 1, -2, 4, 0, 0, 0);
        row.uses = {matchUse(givenEqual(bruteForceL2), query)};
        End released = releaseOf("cv::Point3_<float>", After::Refused);
        if (!headersFirst) {
            // The point's owner released, then the row that kept it alive.
            released.name += ", then the row";
            const auto act = released.act;
            released.act = [act](Scene& s) {
                act(s);
                s.o.releaseNow(*s.second);
            };
        }
        row.ends = {released};
        if (!headersFirst)  // the row keeps the point alive
            row.ends.push_back({"D/cv::Point3_<float> while the row lives", [](Scene& s) { s.o.releaseNow(*s.target); }, After::AsNow});
        row.freed = {sizeof(cv::Point3f), sizeof(cv::Mat), sizeof(cv::UMatData), sizeof(cv::BFMatcher), 2 * sizeof(cv::Mat)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u11. a kept view over storage an object lends -----------------------------------------

std::vector<Row> keptLentStorageRows() {
    std::vector<Row> rows;
    const std::string typedFloat = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]";
    const std::string reshape = "MF/cv::Mat/reshape@[int],[int]#[cv::Mat]";
    {
        // A descriptor's detector, a member vector of 32 floats the host set,
        // lent by DM/?get, viewed as 4x8 without a copy and given to a
        // matcher's add: gone with the descriptor, or once its own
        // setSVMDetector (of a detector of its size) or a member set of a
        // longer vector moves it.
        Row row;
        row.name = "A/cv::BFMatcher its add was given a 4x8 view of DM/?get/cv::HOGDescriptor/svmDetector";
        row.make = [typedFloat, reshape](Scene& s) {
            const cv::Mat d = descriptors(4, 1);
            const std::vector<float> values(d.begin<float>(), d.end<float>());
            s.second = &s.o.make("cv::HOGDescriptor", "A/cv::HOGDescriptor");
            {
                Owned o;
                const HArray& v = o.keepArray("float", make("V/float/createByData", {lit(HArray::numeric<float>(values, {1, values.size()}))}));
                expectSilent(call("DM/?set/cv::HOGDescriptor/svmDetector", {s.second, &v}));
            }
            s.lent = make("DM/?get/cv::HOGDescriptor/svmDetector", {s.second});
            s.target = &s.lent;
            s.equal = d;
            s.referrerClass = "cv::BFMatcher";
            s.referrer = bruteForce();
            Owned o;
            const HArray& t = o.keep("cv::Mat_<float>", make(typedFloat, {s.target, lit(i64(0))}));
            addTo(s.referrer, o.keep("cv::Mat", make(reshape, {&t, lit(i64(1)), lit(i64(4))})));
        };
        const auto movedText = [](const Scene& s) {
            return "storage of the vector of float at " + hexAddress(vectorIn(*s.target)) +
                   ", which is gone: the vector's elements moved or shrank";
        };
        row.ends = {{"D/cv::HOGDescriptor", [](Scene& s) { s.o.releaseNow(*s.second); }, After::Refused,
                     [](const Scene& s) {
                         return "the vector of float at " + hexAddress(vectorIn(*s.target)) + ", which is gone: its owner was released";
                     }},
                    {"MF/cv::HOGDescriptor/setSVMDetector of a detector of its descriptor's size",
                     [](Scene& s) {
                         const std::size_t n = cv::HOGDescriptor().getDescriptorSize();
                         Owned o;
                         const HArray& v = o.keepArray(
                             "float", make("V/float/createByData", {lit(HArray::numeric<float>(std::vector<float>(n, 0.5f), {1, n}))}));
                         const HArray& typed = o.keep("cv::Mat_<float>", make("A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]",
                                                                              {&v, lit(i64(0))}));
                         expectSilent(call("MF/cv::HOGDescriptor/setSVMDetector@[cv::_InputArray]ConstRef#[void]",
                                           {s.second, &o.make("cv::_InputArray", kMatInput, {&typed})}));
                     },
                     After::Refused, movedText},
                    {"DM/?set/cv::HOGDescriptor/svmDetector of 100 floats",
                     [](Scene& s) {
                         Owned o;
                         const HArray& v = o.keepArray(
                             "float", make("V/float/createByData", {lit(HArray::numeric<float>(std::vector<float>(100, 2), {1, 100}))}));
                         expectSilent(call("DM/?set/cv::HOGDescriptor/svmDetector", {s.second, &v}));
                     },
                     After::Refused, movedText}};
        row.uses = {matchUse(givenEqual(bruteForceL2))};
        row.freed = matcherFreed();
        row.freed.push_back(sizeof(cv::HOGDescriptor));
        rows.push_back(std::move(row));
    }
    {
        // A typed matrix over the node pool a sparse matrix lends, given to a
        // Hamming matcher's add: gone with the sparse matrix, or once appends
        // move the pool.
        Row row;
        row.name = "A/cv::BFMatcher, Hamming, its add was given a typed matrix over DM/?get/cv::SparseMat::Hdr/pool";
        row.make = [](Scene& s) {
            const HArray& dense = s.o.keep("cv::Mat", hostimages::matrixOf<float>(sparseSource()));
            s.second = &s.o.make("cv::SparseMat", "A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
            const cv::SparseMat direct(sparseSource());
            s.equal = cv::Mat(direct.hdr->pool, true);
            const HArray hdr = make("DM/?get/cv::SparseMat/hdr", {s.second});
            s.lent = make("DM/?get/cv::SparseMat::Hdr/pool", {&hdr});
            s.target = &s.lent;
            s.referrerClass = "cv::BFMatcher";
            s.referrer = bruteForce(cv::NORM_HAMMING);
            Owned o;
            addTo(s.referrer, o.keep("cv::Mat_<unsigned char>", make(kTypedBytes, {s.target, lit(i64(0))})));
        };
        row.ends = {{"D/cv::SparseMat", [](Scene& s) { s.o.releaseNow(*s.second); }, After::Refused,
                     [](const Scene& s) {
                         return "the vector of unsigned char at " + hexAddress(vectorIn(*s.target)) +
                                ", which is gone: its owner was released";
                     }},
                    appendsThatMove("unsigned char", [](Scene&) { return i64(5); }, After::Refused)};
        const std::size_t pool = cv::SparseMat(sparseSource()).hdr->pool.size();
        const cv::Mat query = (cv::Mat_<unsigned char>(2, 1) << 7, 200);
        row.uses = {matchUse([](const Scene& s) {
                                 cv::Ptr<cv::DescriptorMatcher> m = cv::makePtr<cv::BFMatcher>(cv::NORM_HAMMING, false);
                                 m->add(s.equal);
                                 return m;
                             },
                             query)};
        row.freed = {pool, 2 * pool, sizeof(cv::SparseMat), sizeof(cv::SparseMat::Hdr), sizeof(cv::BFMatcher), 2 * sizeof(cv::Mat)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u14. a matcher given a device-side view --------------------------------------------

// A brute-force matcher's add given a device-side view (T's 4x8 reshape
// mapped by getUMat), which joins its device-side collection; the mapped
// matrix, the reshape and T released.
std::vector<Row> deviceViewAddedRows() {
    Row row;
    row.name = "A/cv::BFMatcher its add was given MF/cv::Mat/getUMat of a 4x8 view; the device matrix and the view released";
    row.make = [](Scene& s) {
        const cv::Mat d = descriptors(4, 1);
        const std::vector<float> values(d.begin<float>(), d.end<float>());
        s.target = &s.o.keepArray("float", make("V/float/createByData", {lit(HArray::numeric<float>(values, {1, values.size()}))}));
        s.equal = d;
        s.referrerClass = "cv::BFMatcher";
        s.referrer = bruteForce();
        Owned o;
        const HArray& t = o.keep("cv::Mat_<float>", make("A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]", {s.target, lit(i64(0))}));
        const HArray& view = o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&t, lit(i64(1)), lit(i64(4))}));
        const HArray& device = o.keep("cv::UMat", make("MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                                                       {&view, lit(i64(cv::ACCESS_READ)), lit(i64(cv::USAGE_DEFAULT))}));
        expectSilent(call(kAdd, {&s.referrer, &o.make("cv::_InputArray", "A/cv::_InputArray@[cv::UMat]ConstRef", {&device})}));
    };
    row.uses = {matchUse(givenEqual(bruteForceL2))};
    row.ends = viewEnds<float>(After::Refused);
    row.freed = matcherFreed();
    return {row};
}

// ---- u17. a kept view over an element of a host-side array ----------------------------------

// Class weights that are a typed matrix over element 0 of a host-side
// array of two points, made without a copy: refused once the array went or
// appends moved its elements; served where the element was set anew in
// place, as OpenCV reads it there.
std::vector<Row> keptElementViewRows() {
    const std::string points = "cv::Point_<double>";
    Row row;
    row.name = "MF/cv::ml::SVM/setClassWeights given a typed matrix over element 0 of an array of points, released";
    row.make = [points](Scene& s) {
        s.target = &s.o.keepArray(points, hostarrays::newArray(points, {2}));
        hostarrays::vectorOf<cv::Point2d>(*s.target)[0] = cv::Point2d(0.25, 4);
        hostarrays::vectorOf<cv::Point2d>(*s.target)[1] = cv::Point2d(1, 1);
        s.equal = (cv::Mat_<double>(2, 1) << 0.25, 4);
        const HArray& svm = s.o.make("cv::Ptr<cv::ml::SVM>", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]");
        s.referrerClass = "cv::ml::SVM";
        s.referrer = make("MF/static/BasePtr<cv::ml::SVM>/getBasePtr@[cv::Ptr<cv::ml::SVM>]#[cv::ml::SVM]Ptr", {&svm});
        s.borrowed = true;
        const HArray element = make("V/" + points + "/getElem", {s.target, lit(i64(0))});
        const HArray t = make("A/cv::Mat_<double>@[cv::Point_<double>]ConstRef,[bool]", {&element, lit(i64(0))});
        expectSilent(call("MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]", {&s.referrer, &t}));
        libtest::release("cv::Mat_<double>", t);
    };
    const std::string get = "MF/cv::ml::SVM/getClassWeights#[cv::Mat]";
    row.uses = {{"getClassWeights", get, 0,
                 [get](Scene& s) { return single(s, call(get, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
                 [](Scene& s) { return matText(s.equal); }}};
    row.ends = {deleteOf(points, After::Refused),
                {"default appends that move the array",
                 [points](Scene& s) {
                     const void* storage = storageOf(vectorIn(*s.target));
                     for (int i = 0; i < 64 && storageOf(vectorIn(*s.target)) == storage; ++i)
                         expectSilent(call("V/" + points + "/append", {s.target}));
                     ASSERT_NE(storageOf(vectorIn(*s.target)), storage) << "the array did not move";
                 },
                 After::Refused,
                 [points](const Scene& s) {
                     return "storage of the vector of " + points + " at " + hexAddress(vectorIn(*s.target)) +
                            ", which is gone: the vector's elements moved or shrank";
                 }},
                {"V/" + points + "/setElem of element 0",
                 [points](Scene& s) {
                     Owned o;
                     expectSilent(call("V/" + points + "/setElem",
                                       {s.target, lit(i64(0)), &o.make(points, "A/" + points + "@[double],[double]", {lit(f64(3)), lit(f64(-1))})}));
                     s.equal = (cv::Mat_<double>(2, 1) << 3, -1);
                 },
                 After::AsNow}};
    row.freed = {2 * sizeof(cv::Point2d), 4 * sizeof(cv::Point2d), sizeof(std::vector<cv::Point2d>), sizeof(cv::Mat), sizeof(cv::UMatData)};
    return {row};
}

// ---- u18. what an object keeps, where no header over the storage is left -----------------

// The class weights of a C-SVC, the samples of training data, each a view
// over a host-side vector made through T and a reshape that are then
// released, so that what the object keeps is all that views the vector.
// The SVM trains (reading its weights) and predicts; the data hands out
// its training samples (reading its samples).
std::vector<Row> keptAloneRows() {
    const std::string typedFloat = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]",
                      typedDouble = "A/cv::Mat_<double>@[" + vectors::kVecDouble + "]ConstRef,[bool]",
                      reshape = "MF/cv::Mat/reshape@[int],[int]#[cv::Mat]";
    std::vector<Row> rows;
    {
        Row row;
        row.name = "a C-SVC whose MF/cv::ml::SVM/setClassWeights was given a 1x2 view; the view and T released";
        row.make = [=](Scene& s) {
            const std::vector<double> weights = {1, 2};
            s.target = &s.o.keepArray("double", make("V/double/createByData", {lit(HArray::numeric<double>(weights, {1, 2}))}));
            s.equal = (cv::Mat_<double>(1, 2) << 1, 2);
            const HArray& svm = s.o.make("cv::Ptr<cv::ml::SVM>", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]");
            s.referrerClass = "cv::ml::SVM";
            s.referrer = make("MF/static/BasePtr<cv::ml::SVM>/getBasePtr@[cv::Ptr<cv::ml::SVM>]#[cv::ml::SVM]Ptr", {&svm});
            s.borrowed = true;
            expectSilent(call("MF/cv::ml::SVM/setKernel@[int]#[void]", {&s.referrer, lit(i64(cv::ml::SVM::LINEAR))}));
            Owned o;
            const HArray& t = o.keep("cv::Mat_<double>", make(typedDouble, {s.target, lit(i64(0))}));
            const HArray& view = o.keep("cv::Mat", make(reshape, {&t, lit(i64(1)), lit(i64(1))}));
            expectSilent(call("MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]", {&s.referrer, &view}));
        };
        row.uses = {{"train, then predict", kModelTrain, 0,
                     [](Scene& s) {
                         Owned o;
                         const auto in = [&o](const cv::Mat& v) -> const HArray& {
                             return o.make("cv::_InputArray", kMatInput, {&o.keep("cv::Mat", hostimages::matrixOf(v))});
                         };
                         const CallResult r =
                             call(kModelTrain, {&s.referrer, &in(kModelSamples), lit(i64(cv::ml::ROW_SAMPLE)), &in(kModelLabels)});
                         if (!served(r) || !s.lives) return Answer{r, served(r) ? "served" : reportText(r)};
                         const std::string trained = numberOf(r.outputs[0]);
                         return Answer{r, trained + " " + numberOf(make(kModelPredict, {&s.referrer, &in(kModelQuery)}))};
                     },
                     [](Scene& s) {
                         cv::Ptr<cv::ml::SVM> m = cv::ml::SVM::create();
                         m->setKernel(cv::ml::SVM::LINEAR);
                         m->setClassWeights(s.equal);
                         const std::string trained = num(m->train(kModelSamples, cv::ml::ROW_SAMPLE, kModelLabels));
                         return trained + " " + num(m->predict(kModelQuery));
                     }}};
        row.ends = viewEnds<double>(After::Refused);
        row.ends.push_back({"V/double/removeLast, which cuts the view", [](Scene& s) { (void)call("V/double/removeLast", {s.target}); },
                            After::Refused, [](const Scene& s) {
                                return "storage of the vector of double at " + hexAddress(vectorIn(*s.target)) +
                                       ", which is gone: the vector's elements moved or shrank";
                            }});
        row.freed = freedOf<double>(2);
        rows.push_back(std::move(row));
    }
    {
        const cv::Mat responses = (cv::Mat_<float>(4, 1) << 0, 1, 0, 1);
        Row row;
        row.name = "MF/static/cv::ml::TrainData/create over samples that are a 4x8 view; the view and T released";
        row.make = [=](Scene& s) {
            const cv::Mat d = descriptors(4, 1);
            const std::vector<float> values(d.begin<float>(), d.end<float>());
            s.target = &s.o.keepArray("float", make("V/float/createByData", {lit(HArray::numeric<float>(values, {1, values.size()}))}));
            s.equal = d;
            Owned o;
            const HArray& t = o.keep("cv::Mat_<float>", make(typedFloat, {s.target, lit(i64(0))}));
            const HArray& view = o.keep("cv::Mat", make(reshape, {&t, lit(i64(1)), lit(i64(4))}));
            const HArray& r = o.keep("cv::Mat", hostimages::matrixOf<float>(responses));
            const HArray& ptr = s.o.make(
                "cv::Ptr<cv::ml::TrainData>",
                "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
                "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
                "ConstRef#[cv::Ptr<cv::ml::TrainData>]",
                {&o.make("cv::_InputArray", kMatInput, {&view}), lit(i64(cv::ml::ROW_SAMPLE)), &o.make("cv::_InputArray", kMatInput, {&r})});
            s.referrerClass = "cv::ml::TrainData";
            s.referrer = make("MF/static/BasePtr<cv::ml::TrainData>/getBasePtr@[cv::Ptr<cv::ml::TrainData>]#[cv::ml::TrainData]Ptr", {&ptr});
            s.borrowed = true;
        };
        const std::string trainSamples = "MF/cv::ml::TrainData/getTrainSamples@[int],[bool],[bool]#[cv::Mat]";
        row.uses = {{"getTrainSamples", trainSamples, 0,
                     [trainSamples](Scene& s) {
                         return single(s, call(trainSamples, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf));
                     },
                     [responses](Scene& s) {
                         return matText(cv::ml::TrainData::create(s.equal, cv::ml::ROW_SAMPLE, responses)->getTrainSamples());
                     }}};
        row.ends = viewEnds<float>(After::Refused);
        row.freed = freedOf<float>(32);
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u20. what a matcher lends, once a copy of it keeps the view and it is cleared --------

std::vector<Row> lentThenChangedRows() {
    std::vector<Row> rows;
    // A proxy over the train descriptors of a matcher M, which a copy made by
    // the copy constructor's key keeps, M then cleared: once the view went,
    // the proxy over M's (empty) descriptors is served.
    {
        Row row;
        row.name = kMatsInput + " over the train descriptors of a matcher whose add was given a view, copied, then cleared";
        row.make = [](Scene& s) {
            const HArray& view = descriptorView(s);
            const HArray& m = s.o.keep("cv::BFMatcher", bruteForce());
            addTo(m, view);
            const HArray train = make(kGetTrain, {&m});
            s.o.make("cv::BFMatcher", "A/cv::BFMatcher@[cv::BFMatcher]ConstRef", {&m});
            expectSilent(call(kClear, {&m}));
            s.object = vectorIn(train);
            s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
            s.referrerClass = "cv::_InputArray";
            s.referrer = make(kMatsInput, {&train});
        };
        row.uses = {proxyTotal(), proxyKind()};
        row.ends = viewEnds<float>(After::AsNow);
        row.freed = matcherFreed();
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, TrainDescriptorsAMatcherLendsAnswerAsOpenCVWhileTheVectorLives) { run(lentTrainDescriptorRows(), false); }
TEST_F(MatrixHeaders, TrainDescriptorsAMatcherLendsFollowWhatTheyViewAndWhoLendsThem) { run(lentTrainDescriptorRows(), true); }

TEST_F(MatrixHeaders, KeptRowsOfMatricesWhoseOwnerWasReleasedAnswerAsOpenCVWhileTheStorageLives) { run(keptRowRows(), false); }
TEST_F(MatrixHeaders, KeptRowsOfMatricesWhoseOwnerWasReleasedAreRefusedOnceTheStorageGoes) { run(keptRowRows(), true); }

TEST_F(MatrixHeaders, KeptViewsOfStorageAnObjectLendsAnswerAsOpenCVWhileItLives) { run(keptLentStorageRows(), false); }
TEST_F(MatrixHeaders, KeptViewsOfStorageAnObjectLendsAreRefusedOnceItGoesOrMoves) { run(keptLentStorageRows(), true); }

TEST_F(MatrixHeaders, MatchersGivenADeviceSideViewAnswerAsOpenCVWhileTheVectorLives) {
    run(deviceViewAddedRows(), false);
}
TEST_F(MatrixHeaders, MatchersGivenADeviceSideViewAreRefusedOnceTheVectorGoes) { run(deviceViewAddedRows(), true); }

TEST_F(MatrixHeaders, KeptViewsOfAnElementAnswerAsOpenCVWhileItLives) { run(keptElementViewRows(), false); }
TEST_F(MatrixHeaders, KeptViewsOfAnElementFollowTheElementsPlace) { run(keptElementViewRows(), true); }

TEST_F(MatrixHeaders, WhatAnObjectAloneKeepsOfAVectorAnswersAsOpenCVWhileItLives) { run(keptAloneRows(), false); }
TEST_F(MatrixHeaders, WhatAnObjectAloneKeepsOfAVectorIsRefusedOnceItGoesOrMoves) { run(keptAloneRows(), true); }

TEST_F(MatrixHeaders, WhatAMatcherLendsAnswersAsOpenCVWhileItHoldsIt) { run(lentThenChangedRows(), false); }
TEST_F(MatrixHeaders, WhatAMatcherLendsIsServedOnceItWasCopiedAndClearedAndTheVectorWent) { run(lentThenChangedRows(), true); }

}  // namespace QX_UNIT
}  // namespace
