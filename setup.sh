#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the smoke program.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ make pkg-config python3 unzip binutils
          libopencv-dev opencv-data
          clang-14 libclang-14-dev libclang-cpp14-dev llvm-14-dev
          zlib1g-dev libgtest-dev libgmock-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
./build/bin/smoke build/lib/libquilix_opencv.so
