// Smoke program: the library's typical request, smoothing an image, end to
// end through passthroughs alone, on a generated test image, checked against
// OpenCV's own result on the same pixels.
//
// host pixel array -> host image -> matrix; an empty destination matrix;
// an input proxy over the source and an output proxy over the destination;
// a size object; F/cv::GaussianBlur with the omitted trailing arguments left
// to their defaults; a matrix-to-host image over the destination -> its pixel
// array. Every object made is released through its "D/" key, and no host
// array handle is left behind.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "testhost/testhost.hpp"

namespace {

using testhost::HArray;

constexpr std::size_t kRows = 48, kCols = 64, kChannels = 3;
constexpr int kKernel = 5;
constexpr double kSigma = 1.5;

const char* const kBlur =
    "F/cv::GaussianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[double],[double],[int]#[void]";

// The test image: gradients with a checker pattern, one value per row,
// column and channel.
std::uint8_t pixel(std::size_t r, std::size_t c, std::size_t k) {
    const std::size_t checker = ((r / 8 + c / 8) % 2) * 90;
    return static_cast<std::uint8_t>((r * 5 + c * 3 + k * 70 + checker) % 256);
}

// One passthrough call that must succeed; its outputs.
std::vector<HArray> run(const testhost::Library& lib, const char* key, std::vector<const HArray*> inputs,
                        std::size_t outputs) {
    testhost::CallResult r = testhost::call(lib, key, std::move(inputs));
    if (r.errorCalls != 0) throw std::runtime_error(std::string(key) + ": " + r.errorId + ": " + r.errorMessage);
    if (!r.inputsReleased) throw std::runtime_error(std::string(key) + ": inputs not released");
    if (r.outputs.size() != outputs || r.outputCalls != (outputs ? 1 : 0))
        throw std::runtime_error(std::string(key) + ": unexpected outputs");
    return r.outputs;
}

// Releases that reported something or made an output.
std::vector<std::string> failedReleases;

// An object the program owns through its handle, released through
// "D/<class>" when it goes (a release must report nothing).
class Owned {
public:
    Owned(const testhost::Library& lib, std::string cls, const char* key, std::vector<const HArray*> inputs)
        : lib_(lib), cls_(std::move(cls)), handle_(run(lib, key, std::move(inputs), 1)[0]) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        const std::string key = "D/" + cls_;
        const testhost::CallResult r = testhost::call(lib_, key.c_str(), {&handle_});
        if (r.outputCalls + r.errorCalls != 0 || !r.inputsReleased) failedReleases.push_back(key + " " + r.errorMessage);
    }
    const HArray* p() const { return &handle_; }

private:
    const testhost::Library& lib_;
    std::string cls_;
    HArray handle_;
};

struct Image {
    std::vector<std::size_t> dims;
    std::vector<std::uint8_t> columnMajor;
};

std::uint64_t checksum(const std::vector<std::uint8_t>& v) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < v.size(); ++i) sum = sum * 31 + v[i];
    return sum;
}

std::string describe(const Image& im) {
    std::string s;
    for (std::size_t i = 0; i < im.dims.size(); ++i) s += (i ? "x" : "") + std::to_string(im.dims[i]);
    return s + " checksum " + std::to_string(checksum(im.columnMajor));
}

// The typical request through the library.
Image throughTheLibrary(const testhost::Library& lib, const std::vector<std::uint8_t>& pixels) {
    const HArray source = HArray::numeric<std::uint8_t>(pixels, {kRows, kCols, kChannels});
    Owned image(lib, "nuImage3D<unsigned char>", "A/nuImage3D<unsigned char>@[unsigned char]ConstPtr,[int],[int],[int]",
                {&source});
    Owned src(lib, "cv::Mat", "MF/nuImage3D<unsigned char>/getVal#[cv::Mat]", {image.p()});
    Owned dst(lib, "cv::Mat", "A/cv::Mat", {});
    Owned in(lib, "cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {src.p()});
    Owned out(lib, "cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {dst.p()});
    const HArray width = HArray::scalar<long long>(kKernel), height = HArray::scalar<long long>(kKernel);
    Owned ksize(lib, "cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {&width, &height});
    const HArray sigma = HArray::scalar<double>(kSigma);
    run(lib, kBlur, {in.p(), out.p(), ksize.p(), &sigma}, 0);
    Owned result(lib, "imageFromMat<unsigned char>", "A/imageFromMat<unsigned char>@[cv::Mat]Const", {dst.p()});
    const HArray back = run(lib, "DM/?get/imageFromMat<unsigned char>/Ptr", {result.p()}, 1)[0];
    return {back.dims(), back.values<std::uint8_t>()};
}

// The same smoothing by OpenCV directly, as the host array the library gives.
Image throughOpenCV(const std::vector<std::uint8_t>& pixels) {
    cv::Mat m(static_cast<int>(kRows), static_cast<int>(kCols), CV_8UC3);
    for (std::size_t k = 0; k < kChannels; ++k)
        for (std::size_t c = 0; c < kCols; ++c)
            for (std::size_t r = 0; r < kRows; ++r)
                m.ptr<std::uint8_t>(static_cast<int>(r))[c * kChannels + k] = pixels[r + kRows * (c + kCols * k)];
    cv::Mat blurred;
    cv::GaussianBlur(m, blurred, cv::Size(kKernel, kKernel), kSigma);
    Image im{{kRows, kCols, kChannels}, std::vector<std::uint8_t>(kRows * kCols * kChannels)};
    for (std::size_t k = 0; k < kChannels; ++k)
        for (std::size_t c = 0; c < kCols; ++c)
            for (std::size_t r = 0; r < kRows; ++r)
                im.columnMajor[r + kRows * (c + kCols * k)] =
                    blurred.ptr<std::uint8_t>(static_cast<int>(r))[c * kChannels + k];
    return im;
}

}  // namespace

// Arguments after the library are left alone, as a test program leaves
// those it does not know.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: smoke LIBRARY\n");
        return 2;
    }
    try {
        testhost::Library lib(argv[1]);
        cv::setNumThreads(1);
        std::vector<std::uint8_t> pixels(kRows * kCols * kChannels);
        for (std::size_t k = 0; k < kChannels; ++k)
            for (std::size_t c = 0; c < kCols; ++c)
                for (std::size_t r = 0; r < kRows; ++r) pixels[r + kRows * (c + kCols * k)] = pixel(r, c, k);

        const testhost::LeakGuard guard;
        const Image library = throughTheLibrary(lib, pixels);
        for (const std::string& f : failedReleases) throw std::runtime_error("release failed: " + f);
        const std::string leaks = guard.check();
        if (!leaks.empty()) throw std::runtime_error("host handles left behind: " + leaks);
        const Image reference = throughOpenCV(pixels);

        std::printf("smoke: GaussianBlur %dx%d sigma %g of a %zux%zux%zu image\n", kKernel, kKernel, kSigma, kRows, kCols,
                    kChannels);
        std::printf("  library: %s\n", describe(library).c_str());
        std::printf("  opencv:  %s\n", describe(reference).c_str());
        if (library.dims != reference.dims || library.columnMajor != reference.columnMajor)
            throw std::runtime_error("the library's result differs from OpenCV's");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "smoke: %s\n", e.what());
        return 1;
    }
    std::printf("smoke: ok\n");
    return 0;
}
