#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds, generates
# the sample DVD title and runs quarn-mpeg on it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DQUARN_SAMPLES_DIR="$root/build/samples"
bash scripts/make-samples.sh "$root/build/samples"
build/bin/quarn-mpeg info build/samples/dvd-title/vts_01_1.vob
