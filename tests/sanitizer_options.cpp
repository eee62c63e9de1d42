// The sanitizers' options of every program of the sanitizer build, built
// into the program so that it runs the same from ctest, from
// tests/layouts.py and from the command line (an option given in
// ASAN_OPTIONS, LSAN_OPTIONS or UBSAN_OPTIONS still overrides its default).
//
// - Leak detection (QX_LEAK_DETECTION): a holder, container or host array
//   left behind fails its test; the records keep their addresses disguised,
//   so nothing they describe stays reachable. tests/lsan.supp lists
//   OpenCV's own allocations that live as long as the process. The smoke
//   program unloads the library before it exits, which leaves the library's
//   process-lifetime state unreachable: it is built without.
// - A failed allocation answers null, as the library's refusals of huge
//   sizes expect of the system's allocator.
// - __tls_get_addr is not intercepted: this LeakSanitizer guesses the range
//   of a dynamic TLS block from the 16 bytes before it when the block
//   starts 16 bytes into a page, and a heap block there (as glibc allocates
//   them) has the allocator's chunk header in those bytes, so the leak scan
//   at exit reads an address taken from that header and the checker faults
//   ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal
//   error") whenever the allocation sequence puts a block at such an
//   offset. Without the interceptor the blocks are still scanned as heap
//   blocks reachable from the thread's vector of TLS blocks, so nothing they
//   hold is reported as leaked.
// - Undefined behaviour stops the program with its stack.
//
// The runtime reads these before any constructor runs: built without the
// sanitizers (CMakeLists.txt).
extern "C" {
[[gnu::visibility("default"), gnu::used]] const char* __asan_default_options() {
    return QX_LEAK_DETECTION ? "detect_leaks=1:allocator_may_return_null=1:intercept_tls_get_addr=0"
                             : "detect_leaks=0:allocator_may_return_null=1:intercept_tls_get_addr=0";
}
[[gnu::visibility("default"), gnu::used]] const char* __lsan_default_options() {
    return "suppressions=" QX_LSAN_SUPPRESSIONS;
}
[[gnu::visibility("default"), gnu::used]] const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}

// OpenCV's loops run on the calling thread alone in every program of the
// sanitizer build that links OpenCV: this AddressSanitizer's allocator takes
// no lock around fork, so a child forked while one of OpenCV's worker
// threads is inside the allocator (freeing what its share of a loop used)
// waits on that lock for ever at its first allocation. With no worker
// thread every fork of a test is safe. (A test that sets its own count, as
// OneThreadTest does, sets 1 again; the variable OPENCV_FOR_THREADS_NUM is
// not read by this OpenCV.) OpenCV's libraries are initialized before this
// program's constructors run.
namespace cv {
[[gnu::weak]] void setNumThreads(int);
}  // namespace cv

namespace {
[[gnu::constructor]] void oneOpenCVThread() {
    if (&cv::setNumThreads != nullptr) cv::setNumThreads(1);
}
}  // namespace
