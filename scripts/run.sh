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
# Convert the whole DVD title (its three volumes) to an AVI: 352x288 MPEG-4,
# AC-3 decoded to 16-bit stereo PCM at 44100 Hz.
mkdir -p build/out
build/bin/quarn-mpeg convert build/samples/dvd-title/vts_01_1.vob -o "$root/build/out/dvd-title" \
  --format avi --size 352x288 --audio decode --rate 44100 --whole
echo "run.sh: the converted title is $root/build/out/dvd-title.avi"
