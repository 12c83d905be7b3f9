#!/usr/bin/env bash
# Decoding plus colour conversion to 32-bit pixels: our VideoDecoder against
# ffmpeg's single-threaded MPEG-2 decoder with conversion to BGRA, on the
# same stream in the same run.
#
# usage: bench/video/run-decoder.sh BUILD_DIR [STREAM]
set -euo pipefail
BUILD=${1:?usage: run-decoder.sh BUILD_DIR [STREAM]}
STREAM=${2:-$BUILD/samples/pal-dvd.vob}
[ -f "$STREAM" ] || STREAM=$(dirname "$0")/../../build/samples/pal-dvd.vob
OURS=$BUILD/bin/quarn-video-decoder-bench
[ -x "$OURS" ] || { echo "run-decoder: $OURS not built (target quarn-video-decoder-bench)" >&2; exit 1; }

best_of() {  # best wall time of 3 runs of a command, seconds
  local best=
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    best=$(echo "$t0 $t1 ${best:-1e9}" | awk '{d=$2-$1; print (d<$3)?d:$3}')
  done
  echo "$best"
}

pictures=$("$OURS" "$STREAM" | awk '{print $2}')
for idct in 1 2 3; do
  ours=$(best_of "$OURS" "$STREAM" --idct "$idct")
  eval "ours_$idct=$ours"
done
ours_table=$(best_of "$OURS" "$STREAM" --table-colour)
ours_nocolour=$(best_of "$OURS" "$STREAM" --no-colour)
peer=$(best_of ffmpeg -nostdin -threads 1 -i "$STREAM" -an -pix_fmt bgra -f null -)

echo "stream: $STREAM ($pictures pictures)"
printf "ffmpeg -threads 1 (bgra):         %6.2f s\n" "$peer"
for idct in 1 2 3; do
  eval "t=\$ours_$idct"
  printf "quarn idct %d + MMX-variant colour: %6.2f s   ratio ffmpeg/quarn %.2f\n" "$idct" "$t" \
    "$(echo "$peer $t" | awk '{print $1/$2}')"
done
printf "quarn idct 1 + table colour:      %6.2f s   ratio ffmpeg/quarn %.2f\n" "$ours_table" \
  "$(echo "$peer $ours_table" | awk '{print $1/$2}')"
printf "quarn idct 1, no colour (share):  %6.2f s   colour conversion %.0f%% of the MMX-variant run\n" \
  "$ours_nocolour" "$(echo "$ours_1 $ours_nocolour" | awk '{print 100*($1-$2)/$1}')"
