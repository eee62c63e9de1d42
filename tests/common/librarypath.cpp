// The interface library the suites of this build load, compiled in each
// build: a suite of the sanitizer build links the plain build's objects of
// its test code (tests/CMakeLists.txt), and this object of its own.
namespace libtest {
const char* libraryPath() { return QX_LIBRARY_PATH; }
}  // namespace libtest
