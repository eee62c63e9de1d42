// Cost of a lookup and of a trivial passthrough call, as ratios against the
// bare host array work such a call cannot avoid, all measured in this run.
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
#include "testhost/testhost.hpp"
#include "timing.hpp"

namespace {

using bench::nsPerCall;

void runFor(const char* path) {
    using testhost::HArray;
    testhost::Library lib(path);
    auto lookup = [&lib](const char* k) { return reinterpret_cast<void*>(lib.lookup(k)); };

    HArray data = HArray::numeric<double>({1.5, 2.5, 3.5}, {1, 3});
    auto made = testhost::call(lib, "V/double/createByData", {&data});
    HArray container = made.outputs.at(0);
    HArray index = HArray::scalar<long long>(1);
    testhost::PassThroughFn getElem = lib.lookup("V/double/getElem");

    // Baseline: the host array work getElem cannot avoid, through the same
    // access layer: the container's "address", "addressType" and "classID",
    // the index, and one double scalar made for the result.
    auto field = [](const quilix::data::StructArray& st, const char* name) {
        const quilix::data::Array value = st[0][name];  // only read: no unshare step
        return quilix::data::detail::castTo<unsigned long long, false>(value[0]);
    };
    auto bare = [&] {
        const quilix::data::StructArray st(quilix::data::Array(qdaHostRetain(container.get())));
        volatile unsigned long long a = field(st, "address") + field(st, "addressType") + field(st, "classID");
        (void)a;
        const quilix::data::TypedArray<long long> i(quilix::data::Array(qdaHostRetain(index.get())));
        volatile long long v = i[0];
        (void)v;
        quilix::data::ArrayFactory f;
        auto s = f.createScalar<double>(2.5);
    };
    // The bare work and the call take turns, so that both see the same machine.
    double tBare = 1e300, tCall = 1e300;
    for (int run = 0; run < 9; ++run) {
        tBare = std::min(tBare, nsPerCall(bare, 5000, 1));
        tCall = std::min(tCall, nsPerCall([&] { (void)testhost::call(getElem, {&container, &index}); }, 5000, 1));
    }
    const double tLookup = nsPerCall([&] { (void)lookup("V/double/getElem"); }, 200000);
    const double tLongLookup = nsPerCall([&] { (void)lookup("MF/cv::Stitcher/featuresFinder#[cv::Ptr<cv::Feature2D>]"); }, 200000);

    // Host operations per call of each kind of passthrough, from the host's call log.
    auto operations = [](const std::function<void()>& f) {
        qdaTestLogClear();
        qdaTestLogEnable(1);
        f();
        qdaTestLogEnable(0);
        const std::size_t n = qdaTestLogSize();
        qdaTestLogClear();
        return n;
    };
    HArray mat = testhost::call(lib, "A/cv::Mat", {}).outputs.at(0);
    HArray params = testhost::call(lib, "A/cv::flann::IndexParams", {}).outputs.at(0);
    HArray name = HArray::str("algorithm"), value = HArray::str("kdtree");
    const auto total = lib.lookup("MF/cv::Mat/total#[unsigned long]");
    const auto setString = lib.lookup("MF/cv::flann::IndexParams/setString@[std::string]ConstRef,[std::string]ConstRef#[void]");
    const auto makeMat = lib.lookup("A/cv::Mat");
    const auto releaseMat = lib.lookup("D/cv::Mat");
    struct Kind {
        const char* what;
        std::function<void()> call;
    };
    const Kind kinds[] = {
        {"container and scalar in, scalar out (V/double/getElem)", [&] { testhost::call(getElem, {&container, &index}); }},
        {"handle in, scalar out (MF/cv::Mat/total)", [&] { testhost::call(total, {&mat}); }},
        {"handle and two strings in (MF/cv::flann::IndexParams/setString)", [&] { testhost::call(setString, {&params, &name, &value}); }},
        {"handle out (A/cv::Mat), then its release (D/cv::Mat)", [&] {
             auto r = testhost::call(makeMat, {});
             testhost::call(releaseMat, {&r.outputs.at(0)});
         }},
    };
    for (const Kind& k : kinds)
        std::printf("%-68s: %6.1f ns, %zu host operations\n", k.what, nsPerCall(k.call, 5000), operations(k.call));
    std::printf("bare host array work of getElem (baseline): %zu host operations\n", operations(bare));
    testhost::call(lib, "D/cv::Mat", {&mat});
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

    std::printf("lookup of every key (%d)      : %8.1f ns  against an unordered_map %.1f ns: ratio %.2f\n", n, tTable,
                tMap, tTable / tMap);
    std::printf("bare host array work of getElem : %8.1f ns (baseline)\n", tBare);
    std::printf("lookup \"V/double/getElem\"       : %8.1f ns  ratio %.2f\n", tLookup, tLookup / tBare);
    std::printf("lookup of a long key            : %8.1f ns  ratio %.2f\n", tLongLookup, tLongLookup / tBare);
    std::printf("call \"V/double/getElem\"         : %8.1f ns  ratio %.2f\n", tCall, tCall / tBare);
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
