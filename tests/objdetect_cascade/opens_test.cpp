// A load reads its file twice where OpenCV's own load reads it once: the
// text check reads it, then the storage the load parses; nothing else opens
// it. The library's and OpenCV's calls to fopen and open bind to this
// program's definitions below (exported from the executable, see
// CMakeLists.txt), which count the opens of one path and pass them on.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <opencv2/ml.hpp>
#include <opencv2/objdetect.hpp>

#include "common/libtest.hpp"
#include "common/scratch.hpp"

namespace {
namespace QX_UNIT {

const char* gCounted = nullptr;  // the path whose opens are counted, while counting
int gOpens = 0;

void note(const char* path) {
    if (gCounted != nullptr && path != nullptr && std::strcmp(path, gCounted) == 0) ++gOpens;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace QX_UNIT
}  // namespace

extern "C" FILE* fopen(const char* path, const char* mode) {
    static const auto real = QX_UNIT::next<FILE* (*)(const char*, const char*)>("fopen");
    QX_UNIT::note(path);
    return real(path, mode);
}
extern "C" int open(const char* path, int flags, ...) {
    static const auto real = QX_UNIT::next<int (*)(const char*, int, ...)>("open");
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(ap, mode_t) : 0;  // only where it creates one
    va_end(ap);
    QX_UNIT::note(path);
    return real(path, flags, mode);
}
// The 64-bit names are the same calls on this platform.
extern "C" FILE* fopen64(const char* path, const char* mode) __attribute__((alias("fopen")));
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));

namespace {
namespace QX_UNIT {

using namespace libtest;

int opensOf(const std::string& path, const std::function<void()>& f) {
    gOpens = 0;
    gCounted = path.c_str();
    f();
    gCounted = nullptr;
    return gOpens;
}

class Opens : public LibraryTest {};

TEST_F(Opens, ALoadReadsItsFileOnceMoreThanOpenCVsOwnLoad) {
    scratch::File cascade("cascade.xml"), model("svm.yml"), missing("missing.xml");
    std::filesystem::copy_file("/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml", cascade.path);
    {
        auto svm = cv::ml::SVM::create();
        const cv::Mat samples = (cv::Mat_<float>(4, 2) << 0, 0, 0, 1, 1, 0, 1, 1);
        const cv::Mat labels = (cv::Mat_<int>(4, 1) << 0, 0, 1, 1);
        svm->train(samples, cv::ml::ROW_SAMPLE, labels);
        svm->save(model.path);
    }
    struct Case {
        const char* what;
        const scratch::File& file;
        std::function<void()> direct;
        const char* key;
        const char* release;
        int more;  // the check's own read
    };
    const Case cases[] = {
        {"a cascade", cascade, [&] { cv::CascadeClassifier c(cascade.path); }, "A/cv::CascadeClassifier@[std::string]ConstRef",
         "D/cv::CascadeClassifier", 1},
        {"a learner", model, [&] { (void)cv::ml::SVM::load(model.path); },
         "MF/static/cv::ml::SVM/load@[std::string]ConstRef#[cv::Ptr<cv::ml::SVM>]", "D/cv::Ptr<cv::ml::SVM>", 1},
        {"no file", missing, [&] { cv::CascadeClassifier c(missing.path); }, "A/cv::CascadeClassifier@[std::string]ConstRef",
         "D/cv::CascadeClassifier", 0},
    };
    for (const Case& c : cases) {
        const HArray name = c.file.str();
        const int direct = opensOf(c.file.path, c.direct);
        EXPECT_GE(direct, 1) << c.what;
        testhost::CallResult r;
        const int viaKey = opensOf(c.file.path, [&] { r = call(c.key, {&name}); });
        EXPECT_EQ(viaKey, direct + c.more) << c.what << " (OpenCV opens it " << direct << " times)";
        const HArray made = one(r);
        EXPECT_EQ(call(c.release, {&made}).errorCalls, 0) << c.what;
    }
}

}  // namespace QX_UNIT
}  // namespace
