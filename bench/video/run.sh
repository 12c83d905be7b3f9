#!/usr/bin/env bash
# Video decoding speed against the peers, whole processes measured in turn
# by bench/compare.py (median CPU time, wall time and peak memory of RUNS
# runs each, with the spread; ratio = peer / ours, above 1: we are faster):
#  - quarn-mpeg decode --idct 1 (Y4M to /dev/null, one thread) against
#    libmpeg2's mpeg2dec -s -o pgmpipe on pal-dvd, ntsc-dvd, pal-vcd and
#    the HD sample, pinned to one CPU;
#  - the HD sample with our slice threads (decode --threads 0) against
#    ffmpeg with its default threads (rawvideo to /dev/null), pinned to
#    THREAD_CPUS.
# Also the engine alone (bench_video_engine, to the frame stores).
#
# usage: bench/video/run.sh BUILD_DIR [SAMPLES_DIR]
#        env: RUNS (default 11), CPU (default 3), THREAD_CPUS (default 4-7)
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [SAMPLES_DIR]}" && pwd)
samples=${2:-$build/samples}
here=$(cd "$(dirname "$0")" && pwd)
compare=$here/../compare.py
quarn=$build/bin/quarn-mpeg
runs=${RUNS:-11}
cpu=${CPU:-3}
threadCpus=${THREAD_CPUS:-4-7}
[ -x "$quarn" ] || { echo "run.sh: build quarn-mpeg first" >&2; exit 1; }
echo "machine: $(nproc) cores; single-thread rows on CPU $cpu, threaded rows on CPUs $threadCpus; $runs runs each"
for f in pal-dvd.vob ntsc-dvd.vob pal-vcd.mpg hd-1080.vob; do
  path=$samples/$f
  [ -f "$path" ] || { echo "missing $path" >&2; continue; }
  "$compare" "decode --idct 1 $f vs mpeg2dec" "$runs" "$cpu" \
    "'$quarn' decode '$path' --idct 1 --threads 1 --quiet -o /dev/null" \
    "mpeg2dec -s -o pgmpipe '$path' >/dev/null"
done
hd=$samples/hd-1080.vob
if [ -f "$hd" ]; then
  "$compare" "decode --idct 1 hd-1080.vob threads vs ffmpeg threads" "$runs" "$threadCpus" \
    "'$quarn' decode '$hd' --idct 1 --quiet -o /dev/null" \
    "ffmpeg -nostdin -v error -i '$hd' -an -f rawvideo -y /dev/null"
fi
if [ -x "$build/bin/bench_video_engine" ]; then
  "$compare" "engine alone pal-dvd.vob vs mpeg2dec -o null" "$runs" "$cpu" \
    "'$build/bin/bench_video_engine' '$samples/pal-dvd.vob' --idct 1" \
    "mpeg2dec -s -o null '$samples/pal-dvd.vob'"
fi
