// Cost of a lookup and of each trivial passthrough call, the call as a ratio
// against the bare host array work it cannot avoid, all measured in this run.
// Columns: the call and its bare work in ns (best round), the median of the
// rounds' ratios, and the host operations of each.
//
//   build/bin/passthrough_bench build/lib/libquilix_opencv.so [OTHER.so ...]
//
// With several libraries (a build before and after a change), each in turn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quilix/data/ArrayFactory.hpp"
#include "calls.hpp"
#include "testhost/testhost.hpp"
#include "timing.hpp"

namespace {

using bench::nsPerCall;
using bench::rawCall;
using testhost::HArray;
using testhost::ArrayImpl;
namespace qd = quilix::data;

// The bare host array work a trivial call cannot avoid, through the same
// access layer the library uses: its inputs taken over as the host hands
// them, the fields and values it must read, the results it must make.
qd::Array taken(const HArray& a) { return qd::Array(qdaHostRetain(a.get())); }

void readFields(const HArray& handle, std::initializer_list<const char*> names) {
    const qd::StructArray st(taken(handle));
    for (const char* name : names) {
        const qd::Array value = st[0][name];  // only read: no unshare step
        volatile unsigned long long v = qd::detail::castTo<unsigned long long, false>(value[0]);
        (void)v;
    }
}

long long readIndex(const HArray& a) {
    const qd::TypedArray<long long> i(taken(a));
    return i[0];
}

void readString(const HArray& a) {
    const qd::Array array = taken(a);
    const qd::TypedArray<signed char> bytes(array);
    std::string s(array.getNumberOfElements(), '\0');
    auto it = bytes.begin();
    for (char& c : s) {
        c = static_cast<char>(*it);
        ++it;
    }
    volatile char first = s.empty() ? 0 : s[0];
    (void)first;
}

template <typename T>
void makeScalar(T value) {
    qd::ArrayFactory f;
    (void)f.createScalar<T>(value);
}

void makeHandle() {
    qd::ArrayFactory f;
    (void)f.createStruct({"address", "classID", "sharedPtrAddress", "sharedPtrClassID"},
                         {f.createScalar<unsigned long long>(1), f.createScalar<unsigned int>(2),
                          f.createScalar<unsigned long long>(3), f.createScalar<unsigned int>(4)});
}

// Host operations of one run of `f`, from the host's call log.
std::size_t operations(const std::function<void()>& f) {
    qdaTestLogClear();
    qdaTestLogEnable(1);
    f();
    qdaTestLogEnable(0);
    const std::size_t n = qdaTestLogSize();
    qdaTestLogClear();
    return n;
}

struct Trivial {
    const char* what;
    std::function<void()> call;
    std::function<void()> bare;
};

// The call and its bare work take turns, so that both see the same machine;
// the ratio is the median of the rounds' ratios.
void measure(const Trivial& t) {
    constexpr int kRounds = 11;
    std::vector<double> ratios;
    double tBare = 1e300, tCall = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const double b = nsPerCall(t.bare, 4000, 1);
        const double c = nsPerCall(t.call, 4000, 1);
        tBare = std::min(tBare, b);
        tCall = std::min(tCall, c);
        ratios.push_back(c / b);
    }
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    std::printf("%-58s %8.1f %8.1f  %5.2f  %4zu %4zu\n", t.what, tCall, tBare, ratios[kRounds / 2], operations(t.call),
                operations(t.bare));
}

void runFor(const char* path) {
    testhost::Library lib(path);
    auto lookup = [&lib](const char* k) { return reinterpret_cast<void*>(lib.lookup(k)); };

    HArray data = HArray::numeric<double>({1.5, 2.5, 3.5}, {1, 3});
    HArray container = testhost::call(lib, "V/double/createByData", {&data}).outputs.at(0);
    HArray index = HArray::scalar<long long>(1);
    HArray mat = testhost::call(lib, "A/cv::Mat", {}).outputs.at(0);
    HArray keyPoint = testhost::call(lib, "A/cv::KeyPoint", {}).outputs.at(0);
    HArray params = testhost::call(lib, "A/cv::flann::IndexParams", {}).outputs.at(0);
    HArray name = HArray::str("algorithm"), value = HArray::str("kdtree");
    HArray length = HArray::scalar<long long>(1000);
    const auto getElem = lib.lookup("V/double/getElem");
    const auto total = lib.lookup("MF/cv::Mat/total#[unsigned long]");
    const auto size = lib.lookup("DM/?get/cv::KeyPoint/size");
    const auto pt = lib.lookup("DM/?get/cv::KeyPoint/pt");
    const auto setString = lib.lookup("MF/cv::flann::IndexParams/setString@[std::string]ConstRef,[std::string]ConstRef#[void]");
    const auto makeMat = lib.lookup("A/cv::Mat");
    const auto releaseMat = lib.lookup("D/cv::Mat");
    const auto dftSize = lib.lookup("F/cv::getOptimalDFTSize@[int]#[int]");
    const std::initializer_list<const char*> container3 = {"addressType", "address", "classID"};
    const std::initializer_list<const char*> object3 = {"address", "classID", "sharedPtrAddress"};

    const Trivial trivials[] = {
        {"element of a vector (V/double/getElem)", [&] { rawCall(getElem, {&container, &index}); },
         [&] {
             (void)readIndex(index);
             readFields(container, container3);
             makeScalar<double>(2.5);
         }},
        {"handle in, scalar out (MF/cv::Mat/total)", [&] { rawCall(total, {&mat}); },
         [&] {
             readFields(mat, object3);
             makeScalar<unsigned long long>(0);
         }},
        {"a KeyPoint's value member (DM/?get/cv::KeyPoint/size)", [&] { rawCall(size, {&keyPoint}); },
         [&] {
             readFields(keyPoint, object3);
             makeScalar<double>(1.0);
         }},
        {"a borrowed handle out (DM/?get/cv::KeyPoint/pt)", [&] { rawCall(pt, {&keyPoint}); },
         [&] {
             readFields(keyPoint, object3);
             makeHandle();
         }},
        {"handle and two strings in (IndexParams/setString)", [&] { rawCall(setString, {&params, &name, &value}); },
         [&] {
             readFields(params, object3);
             readString(name);
             readString(value);
         }},
        {"handle out (A/cv::Mat), then its release (D/cv::Mat)",
         [&] {
             ArrayImpl* made = nullptr;
             rawCall(makeMat, {}, &made);
             HArray handle = HArray::adopt(made);
             rawCall(releaseMat, {&handle});
         },
         [&] {
             makeHandle();
             HArray handle = mat;
             readFields(handle, {"sharedPtrAddress", "sharedPtrClassID"});
         }},
        {"scalar in, scalar out (F/cv::getOptimalDFTSize)", [&] { rawCall(dftSize, {&length}); },
         [&] {
             (void)readIndex(length);
             makeScalar<long long>(1000);
         }},
    };
    std::printf("%-58s %8s %8s  %5s  %4s %4s\n", "trivial call", "call ns", "bare ns", "ratio", "ops", "bare");
    for (const Trivial& t : trivials) measure(t);
    testhost::call(lib, "D/cv::Mat", {&mat});
    testhost::call(lib, "D/cv::KeyPoint", {&keyPoint});
    testhost::call(lib, "D/cv::flann::IndexParams", {&params});

    // Lookup of every key of the table, in a fixed shuffled order, against a
    // hash map from the same keys (as string views: no allocation per find).
    std::vector<std::string> keys;
    {
        std::ifstream in(QX_KEYS_FILE);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) keys.push_back(line);
    }
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    std::unordered_map<std::string_view, void*> map;
    for (const std::string& k : keys) map.emplace(k, lookup(k.c_str()));
    const int n = static_cast<int>(keys.size());
    volatile void* sink = nullptr;
    const double tTable = nsPerCall([&] { for (const std::string& k : keys) sink = lookup(k.c_str()); }, 20) / n;
    const double tMap = nsPerCall([&] { for (const std::string& k : keys) sink = map.find(std::string_view(k.c_str()))->second; }, 20) / n;
    (void)sink;

    const double tLookup = nsPerCall([&] { (void)lookup("V/double/getElem"); }, 200000);
    const double tLongLookup = nsPerCall([&] { (void)lookup("MF/cv::Stitcher/featuresFinder#[cv::Ptr<cv::Feature2D>]"); }, 200000);
    std::printf("lookup of every key (%d)      : %8.1f ns  against an unordered_map %.1f ns: ratio %.2f\n", n, tTable,
                tMap, tTable / tMap);
    std::printf("lookup \"V/double/getElem\"       : %8.1f ns\n", tLookup);
    std::printf("lookup of a long key            : %8.1f ns\n", tLongLookup);
    testhost::call(lib, "V/double/delete", {&container});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: passthrough_bench LIBRARY [LIBRARY...]\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (argc > 2) std::printf("%slibrary %d: %s\n", i > 1 ? "\n" : "", i, argv[i]);
        runFor(argv[i]);
    }
    return 0;
}
