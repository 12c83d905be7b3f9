#!/usr/bin/env bash
# Single-threaded decoding speed of the video engine (to the frame stores, no
# output) against ffmpeg (-threads 1, null output) and libmpeg2's mpeg2dec
# (null output) on the same files, in the same run. Wall-clock time of each
# whole process, best of REPEAT runs; ratios > 1 mean we are faster.
#
# usage: bench/video/run.sh BUILD_DIR [SAMPLES_DIR]
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [SAMPLES_DIR]}
samples=${2:-$build/samples}
[ -d "$samples" ] || samples=$(dirname "$0")/../../build/samples
ours=$build/bin/bench_video_engine
repeat=${REPEAT:-3}
[ -x "$ours" ] || { echo "run.sh: build the bench_video_engine target first" >&2; exit 1; }

best() {  # best wall-clock seconds of "$@" over $repeat runs
  local best=999999 t0 t1 t
  for _ in $(seq "$repeat"); do
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}

printf "%-16s %10s %10s %10s %12s %12s\n" file quarn ffmpeg mpeg2dec "ffmpeg/quarn" "mpeg2dec/quarn"
for f in pal-dvd.vob pal-vcd.mpg; do
  path=$samples/$f
  [ -f "$path" ] || { echo "missing $path" >&2; continue; }
  q=$(best "$ours" "$path" --idct 1)
  ff=$(best ffmpeg -nostdin -v error -threads 1 -i "$path" -an -f null -)
  m2=$(best mpeg2dec -s -o null "$path")
  printf "%-16s %9.3fs %9.3fs %9.3fs %12.2f %12.2f\n" "$f" "$q" "$ff" "$m2" \
    "$(echo "$ff / $q" | bc -l)" "$(echo "$m2 / $q" | bc -l)"
done
