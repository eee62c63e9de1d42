#!/usr/bin/env bash
# Builds (installing what is missing) and runs the whole test suite, then the
# sanitizer pass: the host array layer, the runtime, the registry, the
# wrappers and one generated unit of each module under AddressSanitizer
# (with leak detection) and UndefinedBehaviorSanitizer, with their suites
# (QX_SANITIZE_GROUPS and QX_SANITIZE_SUITES in CMakeLists.txt). The
# sanitizers' options are built into the programs of that build
# (tests/sanitizer_options.cpp), and each test program runs through
# tests/sanitized-run.sh (fixed address layout).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs=$(nproc)
export OPENCV_OPENCL_DEVICE=disabled
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_BINDGEN="$PWD/build/bin/bindgen" \
  -DQX_PLAIN_BUILD="$PWD/build"
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
