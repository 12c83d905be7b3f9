#!/usr/bin/env bash
# Runs every benchmark folder's run.sh against the Release build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DQUARN_SAMPLES_DIR="$PWD/build/samples"
bash scripts/make-samples.sh "$PWD/build/samples"
for s in bench/*/run.sh; do
  echo "== $s"
  bash "$s" build
done
