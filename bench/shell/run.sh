#!/usr/bin/env bash
# The Output Pad's refresh at 720x576 -> 720x576 with precise bicubic (the
# redraw after every click), in milliseconds of CPU time, against swscale's
# bicubic on the same picture as the peer. swscale passes a picture whose
# size does not change through without filtering, so the peer scales
# 720x576 -> 720x578, the nearest job it filters. Pinned to one core;
# ours and the peer alternate ROUNDS times; medians and the spread.
# usage: bench/shell/run.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?usage: run.sh BUILD_DIR}
BIN="$BUILD/bin/pad_refresh_bench"
[ -x "$BIN" ] || cmake --build "$BUILD" --target pad_refresh_bench >/dev/null
SAMPLE="$BUILD/samples/pal-dvd.vob"
CPU=${CPU:-2}
ROUNDS=${ROUNDS:-7}
FRAMES=${FRAMES:-200}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# The pad's picture for the peer: the first picture after the middle, as BGRA.
size=$(stat -c %s "$SAMPLE")
"$BUILD/bin/quarn-mpeg" frame "$SAMPLE" --at $((size / 2)) -o "$TMP/pad.bmp" >/dev/null 2>&1
ffmpeg -v error -y -i "$TMP/pad.bmp" -pix_fmt bgra -f rawvideo "$TMP/pad.bgra"

sws_ms() {  # milliseconds per picture of the filter chain $1, minus a pass-through run
  local t base
  t=$(taskset -c "$CPU" ffmpeg -hide_banner -nostdin -benchmark -threads 1 -filter_threads 1 \
        -stream_loop $((FRAMES - 1)) -f rawvideo -pix_fmt bgra -s 720x576 -i "$TMP/pad.bgra" \
        -vf "$1" -f null - 2>&1 | sed -n 's/.*bench: utime=\([0-9.]*\)s.*/\1/p')
  base=$(taskset -c "$CPU" ffmpeg -hide_banner -nostdin -benchmark -threads 1 -filter_threads 1 \
        -stream_loop $((FRAMES - 1)) -f rawvideo -pix_fmt bgra -s 720x576 -i "$TMP/pad.bgra" \
        -vf format=bgra -f null - 2>&1 | sed -n 's/.*bench: utime=\([0-9.]*\)s.*/\1/p')
  awk -v t="$t" -v b="$base" -v n="$FRAMES" 'BEGIN { printf "%.3f", (t - b) * 1000 / n }'
}

: > "$TMP/simd"; : > "$TMP/plain"; : > "$TMP/peer"
for _ in $(seq "$ROUNDS"); do
  taskset -c "$CPU" "$BIN" "$SAMPLE" 1.0 simd 2>/dev/null | awk '{print $3}' >> "$TMP/simd"
  sws_ms "scale=720:578:flags=bicubic" >> "$TMP/peer"; echo >> "$TMP/peer"
  taskset -c "$CPU" "$BIN" "$SAMPLE" 1.0 plain 2>/dev/null | awk '{print $3}' >> "$TMP/plain"
done

stats() {  # median min max of the numbers in $1
  sort -g "$1" | awk 'NF { v[n++] = $1 } END { printf "%.2f %.2f %.2f\n", (n % 2 ? v[int(n/2)] : (v[n/2-1] + v[n/2]) / 2), v[0], v[n-1] }'
}
read -r sm smin smax < <(stats "$TMP/simd")
read -r pm pmin pmax < <(stats "$TMP/plain")
read -r wm wmin wmax < <(stats "$TMP/peer")
echo "== Output Pad refresh, 720x576 -> 720x576 precise bicubic (CPU ms per refresh; core $CPU of $(nproc), $ROUNDS rounds)"
printf "%-34s %8s %8s %8s\n" "" median min max
printf "%-34s %8s %8s %8s\n" "pad refresh (SIMD, as run)" "$sm" "$smin" "$smax"
printf "%-34s %8s %8s %8s\n" "pad refresh (plain C++)" "$pm" "$pmin" "$pmax"
printf "%-34s %8s %8s %8s\n" "swscale bicubic 720x576->720x578" "$wm" "$wmin" "$wmax"
awk -v a="$sm" -v b="$wm" -v c="$pm" 'BEGIN { printf "ratio swscale / pad: %.2f (SIMD), %.2f (plain); a 60 Hz frame is 16.7 ms\n", b / a, b / c }'
