#!/usr/bin/env bash
# Builds (installing what is missing) and runs the whole test suite, then the
# sanitizer pass: the host array layer, the runtime, the registry, the
# wrappers and one generated unit of each module under AddressSanitizer
# (with leak detection) and UndefinedBehaviorSanitizer, with their suites
# (QX_SANITIZE_GROUPS and QX_SANITIZE_SUITES in CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs=$(nproc)
export OPENCV_OPENCL_DEVICE=disabled
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_BINDGEN="$PWD/build/bin/bindgen"
cmake --build build-asan -j"$jobs"
# Leak detection is on: a holder, container or host array left behind fails
# its test (the records keep their addresses disguised, so nothing they
# describe stays reachable). tests/lsan.supp lists OpenCV's own
# process-lifetime allocations. The smoke program unloads the library before
# it exits, which leaves the library's process-lifetime state unreachable, so
# it runs without leak detection. Every test program of the sanitizer build
# runs through tests/sanitized-run.sh (fixed address layout, and dynamic TLS
# blocks scanned as the heap blocks they are).
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^Smoke\.'
ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -R '^Smoke\.'
