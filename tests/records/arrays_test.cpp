// The handles of a host-side array's elements stay valid through a setElem
// of another element: setElem drops only what the replaced element reached
// through its pointers, whether the array is a vector or a buffer (whose
// first element lies at the buffer's own address).
#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "common/reasons.hpp"
#include "records/tables.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace records;
using checks::refusedWith;
using libtest::expectSilent;
using libtest::i64;

class HostArrayElements : public libtest::LibraryTest {};

// What a class's element reads through its keys, against the element itself.
struct Probe {
    std::string cls;
    std::string key;  // reads a number of the element
    long long (*direct)(const void* element);
    void (*setUp)(void* element, int i);  // gives element i a value of its own
};

template <typename T>
T& at(void* element) {
    return *static_cast<T*>(element);
}

TEST_F(HostArrayElements, SetElemOfOneElementKeepsTheHandlesOfTheOthers) {
    const std::vector<Probe> probes = {
        {"cv::Mat", "DM/?get/cv::Mat/rows", [](const void* e) { return static_cast<long long>(static_cast<const cv::Mat*>(e)->rows); },
         [](void* e, int i) { at<cv::Mat>(e) = cv::Mat(i + 1, 2, CV_8UC1, cv::Scalar(i)); }},
        {"cv::KeyPoint", "DM/?get/cv::KeyPoint/octave",
         [](const void* e) { return static_cast<long long>(static_cast<const cv::KeyPoint*>(e)->octave); },
         [](void* e, int i) { at<cv::KeyPoint>(e).octave = 10 + i; }},
        {"cv::Point_<float>", "MF/cv::Point_<float>/ddot@[cv::Point_<float>]ConstRef#[double]", nullptr,
         [](void* e, int i) { at<cv::Point2f>(e) = cv::Point2f(static_cast<float>(i), 1); }},
    };
    const std::vector<std::vector<long long>> shapes = {{2, 3}, {1, 3}, {2, 2}, {6}};
    for (const Probe& p : probes)
        for (const std::vector<long long>& shape : shapes) {
            SCOPED_TRACE(p.cls + ", " + std::to_string(shape.size() == 1 ? 0 : shape[0]) + "x" + std::to_string(shape.back()));
            HArray dims = libtest::i64row(shape);
            HArray array = one(call("V/" + p.cls + "/createBySize", {&dims}));
            const testhost::ContainerFields f = testhost::readContainer(array);
            long long n = 1;
            for (long long e : shape) n *= e;
            const std::size_t size = p.cls == "cv::Mat" ? sizeof(cv::Mat) : p.cls == "cv::KeyPoint" ? sizeof(cv::KeyPoint) : sizeof(cv::Point2f);
            char* first = f.addressType == 0 ? *reinterpret_cast<char**>(f.address) : reinterpret_cast<char*>(f.address);
            for (int i = 0; i < n; ++i) p.setUp(first + i * size, i);
            std::vector<HArray> elements;
            for (long long i = 0; i < n; ++i) {
                HArray k = i64(i);
                elements.push_back(one(call("V/" + p.cls + "/getElem", {&array, &k})));
            }
            // What the replaced element reached through its pointers goes.
            HArray storage;
            if (p.cls == "cv::Mat") storage = one(call("DM/?get/cv::Mat/u", {&elements[0]}));
            auto read = [&](const HArray& e) { return p.direct ? call(p.key, {&e}) : call(p.key, {&e, &e}); };
            auto reads = [&](long long i) {
                const testhost::CallResult r = read(elements[static_cast<std::size_t>(i)]);
                EXPECT_TRUE(r.ok()) << "element " << i << ": " << r.errorMessage;
                if (!r.ok()) return;
                const void* element = first + i * size;
                if (p.direct)
                    EXPECT_EQ(r.outputs[0].scalarValue<long long>(), p.direct(element)) << i;
                else
                    EXPECT_EQ(r.outputs[0].scalarValue<double>(), static_cast<const cv::Point2f*>(element)->ddot(*static_cast<const cv::Point2f*>(element))) << i;
            };
            for (long long set : {0LL, 1LL, n - 1}) {
                SCOPED_TRACE(set);
                HArray k = i64(set);
                const HArray& source = elements[static_cast<std::size_t>((set + 1) % n)];
                expectSilent(call("V/" + p.cls + "/setElem", {&array, &k, &source}));
                for (long long i = 0; i < n; ++i) reads(i);
                if (set == 0 && storage) {
                    EXPECT_TRUE(refusedWith(call("DM/?get/cv::UMatData/refcount", {&storage}), kUnknownHandle));
                }
            }
            expectSilent(call("V/" + p.cls + "/delete", {&array}));
            for (const HArray& e : elements) EXPECT_TRUE(refusedWith(read(e), kUnknownHandle));
        }
}

}  // namespace QX_UNIT
}  // namespace
