#!/usr/bin/env bash
# PacketReader walk of pal-dvd.vob (all packets) against
# `ffprobe -show_packets` on the same file, in the same run; and the
# time-line scan of the file against the plain walk (ratio of best times).
# Usage: bench/input/run.sh BUILD_DIR   (e.g. build)
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
case $build in /*) ;; *) build=$root/$build ;; esac
file=${QUARN_BENCH_FILE:-$build/samples/pal-dvd.vob}
[ -f "$file" ] || file=$root/build/samples/pal-dvd.vob
bin=$build/bin/bench_packet_reader
[ -x "$bin" ] || { echo "bench/input: $bin missing (build the bench_packet_reader target)" >&2; exit 1; }
command -v ffprobe >/dev/null || { echo "bench/input: ffprobe missing" >&2; exit 1; }

bytes=$(stat -c %s "$file")
cat "$file" > /dev/null  # warm the page cache for both

ours=$("$bin" "$file" 5)
walk=$(head -n 1 <<<"$ours")
ours_s=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$walk")

best=
for i in 1 2 3; do
  t0=$(date +%s.%N)
  n=$(ffprobe -v error -show_packets "$file" | grep -c '^\[PACKET\]')
  t1=$(date +%s.%N)
  best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; if (best == "" || t < best) best = t; print best }')
done

echo "file: $file ($bytes bytes)"
echo "PacketReader:            $walk"
echo "time-line scan:          $(sed -n 's/^timeline: //p' <<<"$ours")"
awk -v n="$n" -v t="$best" -v bytes="$bytes" -v ours="$ours_s" 'BEGIN {
  printf "ffprobe -show_packets:   packets=%s seconds=%.4f mbps=%.1f\n", n, t, bytes / 1e6 / t
  printf "ratio (PacketReader MB/s / ffprobe MB/s): %.1f\n", t / ours
}'
