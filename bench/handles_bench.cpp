// Cost of the address check of a handle read: kxCppGetPointer (read the
// fields, check the class, admit the address against the records) against
// the same read without the admission, per handle read, in the same run.
//
//   build/bin/handles_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "kx/Headers.hpp"
#include "kx/Layouts.hpp"
#include "kx/Objects.hpp"
#include "timing.hpp"

namespace kx {
template <> struct ClassInfo<cv::Mat_<float>> { static constexpr std::uint32_t id = 983; static constexpr const char* name = "cv::Mat_<float>"; using Derived = Types<>; };
template <> struct ClassInfo<cv::Mat> { static constexpr std::uint32_t id = 936; static constexpr const char* name = "cv::Mat"; using Derived = Types<cv::Mat_<float>>; };
template <> struct ClassInfo<cv::MatSize> { static constexpr std::uint32_t id = 406; static constexpr const char* name = "cv::MatSize"; using Derived = Types<>; };
template <> struct ClassInfo<cv::Point_<float>> { static constexpr std::uint32_t id = 364; static constexpr const char* name = "cv::Point_<float>"; using Derived = Types<>; };
}  // namespace kx

namespace {

using bench::nsPerCall;

// The read as it was before addresses were checked.
template <typename T>
T* uncheckedRead(const quilix::data::Array& handle) {
    const kx::HandleFields h = kx::readHandle(handle);
    if (h.address == 0) return nullptr;
    if (!kx::kxCppAccepts<T>(h.classId)) throw kx::kxCppInterfaceExceptionAccessViolation();
    return reinterpret_cast<T*>(h.address);
}

void *volatile sink;

void compare(const char* what, const quilix::data::Array& handle, auto checked, auto unchecked, int n) {
    const double tChecked = nsPerCall([&] { sink = checked(handle); }, n);
    const double tUnchecked = nsPerCall([&] { sink = unchecked(handle); }, n);
    // The check alone, on fields read once: what the address check adds to
    // every read (the host's field reads dominate a whole read).
    const kx::HandleFields fields = kx::readHandle(handle);
    const double tCheck =
        nsPerCall([&] { kx::detail::admitObject(fields, handle, true, &kx::detail::labelFits<cv::Mat>, "cv::Mat", sizeof(cv::Mat)); }, 20 * n);
    std::printf("%-28s read checked %7.1f ns, unchecked %7.1f ns (ratio %.3f); the check alone %5.1f ns per read\n",
                what, tChecked, tUnchecked, tChecked / tUnchecked, tCheck);
}

}  // namespace

int main() {
    constexpr int n = 200000;
    quilix::data::Array owned = kx::kxCppCreateOwned<cv::Mat>(3, 4, CV_8UC1);
    cv::Mat* mat = kx::kxCppGetPointer<cv::Mat>(owned);
    quilix::data::Array member = kx::kxCppCreateStructFromReference(mat->size);

    auto checkedMat = [](const quilix::data::Array& h) { return kx::kxCppGetPointer<cv::Mat>(h); };
    auto uncheckedMat = [](const quilix::data::Array& h) { return uncheckedRead<cv::Mat>(h); };
    auto checkedSize = [](const quilix::data::Array& h) { return kx::kxCppGetPointer<cv::MatSize>(h); };
    auto uncheckedSize = [](const quilix::data::Array& h) { return uncheckedRead<cv::MatSize>(h); };

    // A typed matrix's borrowed handle under the identifier of its base class.
    cv::Mat_<float> typed(2, 2);
    (void)kx::kxCppCreateStructFromReference(typed);
    quilix::data::Array asBase = kx::makeHandle({reinterpret_cast<std::uint64_t>(&typed), 936, 0, 937});

    std::printf("handle reads, %d per run, best of 7 runs\n", n);
    compare("owning handle (holder)", owned, checkedMat, uncheckedMat, n);
    compare("borrowed handle (member)", member, checkedSize, uncheckedSize, n);
    compare("derived object, base's label", asBase, checkedMat, uncheckedMat, n);

    // The same with many other borrowed records live.
    std::vector<cv::Point2f> points(100000);
    for (cv::Point2f& p : points) (void)kx::kxCppCreateStructFromReference(p);
    std::printf("with %zu borrowed records live:\n", kx::liveBorrowedCount());
    compare("borrowed handle (member)", member, checkedSize, uncheckedSize, n);
    return 0;
}
