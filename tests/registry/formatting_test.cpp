// A call that is not refused formats nothing: a refusal's reason (the
// input's name, the extents, the text itself) is written only when the
// refusal is raised. The library's calls to snprintf and vsnprintf bind to
// this program's definitions below (exported from the executable, see
// CMakeLists.txt), which count them and pass them on.
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

#include "common/errors.hpp"
#include "common/libtest.hpp"

namespace {
namespace QX_UNIT {

bool gCounting = false;
int gFormats = 0;

using Vsnprintf = int (*)(char*, std::size_t, const char*, va_list);
Vsnprintf realVsnprintf() {
    static const auto real = reinterpret_cast<Vsnprintf>(dlsym(RTLD_NEXT, "vsnprintf"));
    return real;
}

}  // namespace QX_UNIT
}  // namespace

extern "C" int vsnprintf(char* s, std::size_t n, const char* format, va_list ap) noexcept {
    if (QX_UNIT::gCounting) ++QX_UNIT::gFormats;
    return QX_UNIT::realVsnprintf()(s, n, format, ap);
}

extern "C" int snprintf(char* s, std::size_t n, const char* format, ...) noexcept {
    va_list ap;
    va_start(ap, format);
    const int written = vsnprintf(s, n, format, ap);
    va_end(ap);
    return written;
}

namespace {
namespace QX_UNIT {

using namespace libtest;

// The formatting calls the library makes inside one served call.
int formatsOf(const std::string& key, std::vector<const HArray*> inputs, testhost::CallResult* result = nullptr) {
    realVsnprintf();  // resolved before counting
    gFormats = 0;
    gCounting = true;
    testhost::CallResult r = call(key, std::move(inputs));
    gCounting = false;
    if (result) *result = std::move(r);
    return gFormats;
}

class Formatting : public LibraryTest {};

TEST_F(Formatting, OnlyARefusedCallWritesAReason) {
    HArray data = HArray::numeric<double>({1.5, 2.5, 3.5}, {1, 3});
    const HArray container = make("V/double/createByData", {&data});
    const HArray first = i64(1), past = i64(7), value = f64(4.5);
    const HArray mat = make("A/cv::Mat");
    const HArray keyPoint = make("A/cv::KeyPoint");
    const HArray pixels = HArray::numeric<unsigned char>({0, 1, 2, 0, 3, 0}, {2, 3});
    const HArray size = i64(37);
    // A host image (its pixels copied and their extents read), then its matrix.
    testhost::CallResult made;
    EXPECT_EQ(formatsOf("A/nuImage2D<unsigned char>@[unsigned char]ConstPtr,[int],[int]", {&pixels}, &made), 0);
    const HArray image = one(made);
    struct Served {
        const char* key;
        std::vector<const HArray*> inputs;
    };
    const Served served[] = {
        {"V/double/getElem", {&container, &first}},
        {"V/double/setElem", {&container, &first, &value}},
        {"V/double/append", {&container, &value}},
        {"V/double/removeLast", {&container}},
        {"MF/cv::Mat/total#[unsigned long]", {&mat}},
        {"DM/?get/cv::KeyPoint/size", {&keyPoint}},
        {"F/cv::getOptimalDFTSize@[int]#[int]", {&size}},
    };
    for (const Served& s : served) {
        testhost::CallResult r;
        EXPECT_EQ(formatsOf(s.key, s.inputs, &r), 0) << s.key;
        EXPECT_EQ(r.errorCalls, 0) << s.key << ": " << r.errorId << ": " << r.errorMessage;
    }
    EXPECT_EQ(formatsOf("MF/nuImage2D<unsigned char>/getVal#[cv::Mat]", {&image}, &made), 0);
    const HArray matrix = one(made);
    // The count sees the library's formatting: a refusal writes its reason.
    testhost::CallResult r;
    EXPECT_GT(formatsOf("V/double/getElem", {&container, &past}, &r), 0);
    expectError(r, errors::kInterface, "IndexOutOfRange");
    expectSilent(call("D/cv::Mat", {&matrix}));
    expectSilent(call("D/nuImage2D<unsigned char>", {&image}));
    expectSilent(call("D/cv::KeyPoint", {&keyPoint}));
    expectSilent(call("D/cv::Mat", {&mat}));
    expectSilent(call("V/double/delete", {&container}));
}

}  // namespace QX_UNIT
}  // namespace
