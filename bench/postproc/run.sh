#!/usr/bin/env bash
# Resize speed: each filter mode, 720x576 -> 352x288 and 352x288 -> 720x576,
# output Mpixel/s of our plain and SIMD paths against ffmpeg's swscale with
# the matching filter on the same BGRA input (one thread, the time of a
# no-scale pass subtracted), in the same run.
# usage: bench/postproc/run.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?usage: run.sh BUILD_DIR}
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BIN="$BUILD/bin/postproc_bench"
[ -x "$BIN" ] || cmake --build "$BUILD" --target postproc_bench >/dev/null
SAMPLE="$ROOT/tests/data/real-samples/cinecutie_test.m2v"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
FRAMES=${FRAMES:-200}

ffmpeg -v error -y -i "$SAMPLE" -ss 1 -frames:v 1 -pix_fmt bgra -f rawvideo "$TMP/big.bgra"
ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 720x576 -i "$TMP/big.bgra" -vf scale=352:288:flags=bicubic \
  -pix_fmt bgra -f rawvideo "$TMP/small.bgra"

# swscale time in user seconds for FRAMES pictures of IN (WxH) through VF.
sws_seconds() {
  local in=$1 size=$2 vf=$3
  ffmpeg -hide_banner -nostdin -benchmark -threads 1 -filter_threads 1 -stream_loop $((FRAMES - 1)) \
    -f rawvideo -pix_fmt bgra -s "$size" -i "$in" -vf "$vf" -f null - 2>&1 |
    sed -n 's/.*bench: utime=\([0-9.]*\)s.*/\1/p'
}

# Our mode name -> swscale flags: the 4-bit bilinear stretch has swscale's
# fast_bilinear as its twin; the widened precise filters match bilinear and
# bicubic.
declare -A SWS=([nearest]=neighbor [bilinear]=fast_bilinear [bicubic]=bicubic
                [precise-bilinear]=bilinear [precise-bicubic]=bicubic)

run_direction() {
  local in=$1 w=$2 h=$3 ow=$4 oh=$5
  echo "== ${w}x${h} -> ${ow}x${oh} (output Mpixel/s; ratio = ours / swscale)"
  local base
  base=$(sws_seconds "$in" "${w}x${h}" "format=bgra")
  "$BIN" "$in" "$w" "$h" "$ow" "$oh" 0.6 > "$TMP/ours.txt"
  printf "%-17s %9s %9s %9s %8s %8s\n" mode plain simd swscale plain/sws simd/sws
  for mode in nearest bilinear bicubic precise-bilinear precise-bicubic; do
    local plain simd t sws
    plain=$(awk -v m="$mode" '$1==m && $2=="plain" {print $3}' "$TMP/ours.txt")
    simd=$(awk -v m="$mode" '$1==m && $2=="simd" {print $3}' "$TMP/ours.txt")
    t=$(sws_seconds "$in" "${w}x${h}" "scale=${ow}:${oh}:flags=${SWS[$mode]},format=bgra")
    sws=$(awk -v t="$t" -v b="$base" -v n="$FRAMES" -v p=$((ow * oh)) \
      'BEGIN { d = t - b; if (d < 0.001) d = 0.001; printf "%.1f", n * p / d / 1e6 }')
    printf "%-17s %9s %9s %9s %8.2f %8.2f\n" "$mode" "$plain" "$simd" "$sws" \
      "$(awk -v a="$plain" -v b="$sws" 'BEGIN{print a/b}')" "$(awk -v a="$simd" -v b="$sws" 'BEGIN{print a/b}')"
  done
}

run_direction "$TMP/big.bgra" 720 576 352 288
run_direction "$TMP/small.bgra" 352 288 720 576
