#!/usr/bin/env bash
# The test command: installs what is missing, builds (Release and an
# ASan+UBSan build), generates the sample streams, runs every test, then the
# fuzz targets' smoke runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DQUARN_SAMPLES_DIR="$root/build/samples"
bash scripts/make-samples.sh "$root/build/samples"

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
echo "== tests (Release)"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 900

echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer, fast cases)"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_SANITIZE=ON \
  -DQUARN_BUILD_GUI=OFF -DQUARN_BUILD_BENCH=OFF -DQUARN_SAMPLES_DIR="$root/build/samples"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -j "$jobs" --output-on-failure -LE slow --timeout 900

if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz smoke runs"
  bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DQUARN_BUILD_FUZZ=ON -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_GUI=OFF \
    -DQUARN_BUILD_BENCH=OFF -DQUARN_BUILD_PLUGINS=OFF
  ctest --test-dir build-fuzz -j "$jobs" --output-on-failure --timeout 600
fi
