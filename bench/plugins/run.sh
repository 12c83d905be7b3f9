#!/usr/bin/env bash
# Whole-conversion benchmark: pal-dvd.vob (60 s, 720x576 MPEG-2 + AC-3 5.1)
# to a 352x288 MPEG-4 AVI at 25 fps, bicubic resize, AC-3 decoded to 16-bit
# stereo PCM at 44100 Hz. quarn-mpeg convert against ffmpeg doing the same
# job, both on one thread (ours: --threads 1 for the pictures and threads=1
# for the encoder) and with their default threads, in the same run. Prints
# the times and ratios (ffmpeg time / our time: above 1 means we are faster).
#
# usage: bench/plugins/run.sh BUILD_DIR [REPEATS]
# (samples from $QUARN_SAMPLES, BUILD_DIR/samples or build/samples)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
repeats=${2:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
samples=${QUARN_SAMPLES:-$build/samples}
[ -d "$samples" ] || samples=$root/build/samples
input=$samples/pal-dvd.vob
quarn=$build/bin/quarn-mpeg
[ -f "$input" ] || { echo "missing $input (run scripts/make-samples.sh)"; exit 1; }
[ -x "$quarn" ] || { echo "missing $quarn (build first)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config  # stored settings: the defaults

now() { date +%s.%N; }

# Best wall time of $repeats runs of the command.
best() {
  local best_s=""
  for _ in $(seq "$repeats"); do
    local t0 t1 s
    t0=$(now)
    "$@" >/dev/null 2>"$work/err" || { cat "$work/err"; echo "failed: $*"; exit 1; }
    t1=$(now)
    s=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best_s" ] || [ "$(echo "$s < $best_s" | bc -l)" = 1 ]; then best_s=$s; fi
  done
  printf '%.3f' "$best_s"
}

ours() {  # $@: thread options
  "$quarn" convert "$input" -o "$work/quarn" --format avi --size 352x288 --fps 25 --filter bicubic \
    --keep-aspect off --audio decode --rate 44100 --whole --quiet \
    --plugin-option codec=mpeg4 --plugin-option quality=4 "$@"
}

peer() {  # $@: thread options
  ffmpeg -nostdin -v error -y "$@" -i "$input" -map 0:v:0 -map 0:a:0 \
    -vf scale=352:288:flags=bicubic -r 25 -c:v mpeg4 -q:v 4 -c:a pcm_s16le -ar 44100 -ac 2 "$work/peer.avi"
}

peer1() { ffmpeg -nostdin -v error -y -threads 1 -i "$input" -map 0:v:0 -map 0:a:0 -filter_threads 1 \
    -vf scale=352:288:flags=bicubic -r 25 -c:v mpeg4 -q:v 4 -threads 1 -c:a pcm_s16le -ar 44100 -ac 2 "$work/peer.avi"; }

if [ -x "$build/bin/bench_yuv420" ]; then "$build/bin/bench_yuv420"; echo; fi

echo "whole conversion of pal-dvd.vob -> 352x288 MPEG-4 AVI + PCM 44100 Hz (best of $repeats)"
q1=$(best ours --threads 1 --plugin-option threads=1)
f1=$(best peer1)
qn=$(best ours)
fn=$(best peer)
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/quarn.avi")
peerFrames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/peer.avi")
printf '%-22s %10s %10s %8s\n' "threads" "quarn s" "ffmpeg s" "ratio"
printf '%-22s %10s %10s %8.2f\n' "one thread" "$q1" "$f1" "$(echo "$f1 / $q1" | bc -l)"
printf '%-22s %10s %10s %8.2f\n' "default threads" "$qn" "$fn" "$(echo "$fn / $qn" | bc -l)"
echo "frames written: quarn $frames, ffmpeg $peerFrames"
