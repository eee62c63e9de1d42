// Image transfer in both directions, as ratios against one copy of the same
// bytes into freshly mapped memory (first touch included), all measured in
// this run:
//   in:  host pixel array -> "A/nuImage2D<T>@..." or "A/nuImage3D<T>@..."
//   out: "A/imageFromMat<T>@[cv::Mat]Const", then "DM/?get/imageFromMat<T>/Ptr"
//
//   build/bin/image_bench build/lib/libquilix_opencv.so [OTHER.so ...]
//
// With several libraries (say a build before and after a change), each is
// measured in turn within every run, one row each.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "testhost/testhost.hpp"

namespace {

using testhost::HArray;

// Best of `runs` timings of f, in milliseconds; `after` runs untimed after each.
double bestMs(const std::function<void()>& f, const std::function<void()>& after, int runs) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        after();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

// One copy of `bytes` bytes into freshly mapped memory, first touch included
// (mapped for each run, so that no run reuses pages an earlier one touched).
double copyBaselineMs(const void* source, std::size_t bytes, int runs) {
    void* destination = nullptr;
    return bestMs(
        [&] {
            destination = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (destination == MAP_FAILED) std::exit(1);
            std::memcpy(destination, source, bytes);
            asm volatile("" : : "r"(destination) : "memory");
        },
        [&] { munmap(destination, bytes); }, runs);
}

void check(const testhost::CallResult& r, const char* what) {
    if (!r.ok()) {
        std::fprintf(stderr, "%s failed: %s %s\n", what, r.errorId.c_str(), r.errorMessage.c_str());
        std::exit(1);
    }
}

// One library's keys for an element type and channel count.
struct Keys {
    testhost::PassThroughFn in, release, ctor, ptr, outRelease;
    testhost::CallResult mat;  // the matrix the out direction starts from
};

template <typename T>
void measure(const std::vector<const testhost::Library*>& libs, const char* name, std::size_t h, std::size_t w,
             std::size_t ch) {
    const std::size_t count = h * w * ch, bytes = count * sizeof(T);
    std::vector<T> pixels(count);
    for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<T>(i * 7 % 251);
    const std::vector<std::size_t> dims = ch == 1 ? std::vector<std::size_t>{h, w} : std::vector<std::size_t>{h, w, ch};
    HArray host = HArray::numeric<T>(pixels, dims);
    const int runs = bytes > (64u << 20) ? 6 : 16;

    const std::string t = name;
    const std::string in = ch == 1 ? "A/nuImage2D<" + t + ">@[" + t + "]ConstPtr,[int],[int]"
                                   : "A/nuImage3D<" + t + ">@[" + t + "]ConstPtr,[int],[int],[int]";
    const std::string release = ch == 1 ? "D/nuImage2D<" + t + ">" : "D/nuImage3D<" + t + ">";
    const std::string getVal = ch == 1 ? "MF/nuImage2D<" + t + ">/getVal#[cv::Mat]" : "MF/nuImage3D<" + t + ">/getVal#[cv::Mat]";
    const std::string outCtor = "A/imageFromMat<" + t + ">@[cv::Mat]Const";
    const std::string outPtr = "DM/?get/imageFromMat<" + t + ">/Ptr";
    const std::string outRelease = "D/imageFromMat<" + t + ">";
    std::vector<Keys> keys;
    for (const testhost::Library* lib : libs) {
        Keys k{lib->lookup(in.c_str()), lib->lookup(release.c_str()), lib->lookup(outCtor.c_str()),
               lib->lookup(outPtr.c_str()), lib->lookup(outRelease.c_str()), {}};
        testhost::CallResult made = testhost::call(k.in, {&host});
        check(made, "in");
        k.mat = testhost::call(*lib, getVal.c_str(), {&made.outputs.at(0)});
        check(k.mat, "getVal");
        testhost::call(k.release, {&made.outputs.at(0)});
        keys.push_back(std::move(k));
    }

    // The figures are taken in turn within each run, the copy and every
    // library's two directions, so that they see the same machine (a shared
    // machine's speed drifts from one second to the next); the libraries take
    // turns at going first, since what one frees the next may find warm.
    // Each figure is the best of its runs.
    double tCopy = 1e300;
    std::vector<double> tIn(libs.size(), 1e300), tOut(libs.size(), 1e300);
    for (int r = 0; r < runs; ++r) {
        tCopy = std::min(tCopy, copyBaselineMs(pixels.data(), bytes, 1));
        for (std::size_t turn = 0; turn < libs.size(); ++turn) {
            const std::size_t l = (turn + static_cast<std::size_t>(r)) % libs.size();
            const Keys& k = keys[l];
            testhost::CallResult made, image, read;
            tIn[l] = std::min(tIn[l], bestMs([&] { made = testhost::call(k.in, {&host}); },
                                             [&] {
                                                 check(made, "in");
                                                 testhost::call(k.release, {&made.outputs.at(0)});
                                             },
                                             1));
            tOut[l] = std::min(tOut[l], bestMs(
                                            [&] {
                                                image = testhost::call(k.ctor, {&k.mat.outputs.at(0)});
                                                check(image, "out");
                                                read = testhost::call(k.ptr, {&image.outputs.at(0)});
                                            },
                                            [&] {
                                                check(read, "Ptr");
                                                if (read.outputs.at(0).values<T>() != pixels) {
                                                    std::fprintf(stderr, "pixels differ after the round trip\n");
                                                    std::exit(1);
                                                }
                                                testhost::call(k.outRelease, {&image.outputs.at(0)});
                                                read = {};
                                            },
                                            1));
        }
    }
    for (std::size_t l = 0; l < libs.size(); ++l) {
        testhost::call(*libs[l], "D/cv::Mat", {&keys[l].mat.outputs.at(0)});
        const std::string which = libs.size() > 1 ? "   library " + std::to_string(l + 1) : "";
        std::printf("%-14s %5zux%-5zux%zu  copy %8.2f ms   in %8.2f ms  ratio %.2f   out %8.2f ms  ratio %.2f%s\n",
                    name, h, w, ch, tCopy, tIn[l], tIn[l] / tCopy, tOut[l], tOut[l] / tCopy, which.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: image_bench LIBRARY [LIBRARY...]\n");
        return 2;
    }
    std::vector<std::unique_ptr<testhost::Library>> owned;
    std::vector<const testhost::Library*> libs;
    for (int i = 1; i < argc; ++i) {
        owned.push_back(std::make_unique<testhost::Library>(argv[i]));
        libs.push_back(owned.back().get());
        if (argc > 2) std::printf("library %d: %s\n", i, argv[i]);
    }
    for (auto [h, w] : {std::pair<std::size_t, std::size_t>{480, 640}, {3000, 4000}})
        for (std::size_t ch : {1, 3}) {
            measure<std::uint8_t>(libs, "unsigned char", h, w, ch);
            measure<double>(libs, "double", h, w, ch);
        }
    return 0;
}
