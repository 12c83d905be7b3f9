#!/usr/bin/env bash
# The decoded-audio chain of a conversion against ffmpeg, in the same run:
#  1. AC-3 5.1 48 kHz -> 16-bit stereo 44100 Hz WAV (pal-dvd.vob, 60 s):
#     "quarn-mpeg audio --rate 44100" (source, span gathering, AC-3 decoding,
#     downmix, buffers, resampler) vs "ffmpeg -vn -ac 2 -ar 44100", best of 3,
#     as times realtime (audio seconds / CPU seconds).
#  2. A whole conversion with decoded audio to AVI (quarn-mpeg convert
#     --format avi --audio decode --rate 44100) vs ffmpeg doing the same job
#     (same video codec, size and bit rate as our output, PCM audio): wall
#     time and peak resident memory.
# Usage: bench/audio/run-chain.sh BUILD_DIR [SAMPLES_DIR]
set -euo pipefail
BUILD=${1:?usage: run-chain.sh BUILD_DIR [SAMPLES_DIR]}
SAMPLES=${2:-$BUILD/samples}
IN=$SAMPLES/pal-dvd.vob
Q=$BUILD/bin/quarn-mpeg
[ -x "$Q" ] || { echo "run-chain: $Q not built" >&2; exit 1; }
[ -f "$IN" ] || { echo "run-chain: $IN missing (scripts/make-samples.sh)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "run-chain: ffmpeg not found" >&2; exit 1; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
TIME=/usr/bin/time

# cpu seconds (user+sys), wall seconds and peak RSS (KiB) of one command
measure() {
  "$TIME" -f "%U %S %e %M" -o "$TMP/t" "$@" >/dev/null 2>"$TMP/err" || { cat "$TMP/err" >&2; return 1; }
  awk '{printf "%.3f %.3f %d\n", $1 + $2, $3, $4}' "$TMP/t"
}
best_cpu() {  # best of 3: "cpu wall rss" with the least cpu
  local best="" line
  for _ in 1 2 3; do
    line=$(measure "$@")
    if [ -z "$best" ] || awk -v a="$line" -v b="$best" 'BEGIN{split(a,x," ");split(b,y," ");exit !(x[1]<y[1])}'; then
      best=$line
    fi
  done
  echo "$best"
}

seconds=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of default=nw=1:nk=1 "$IN")
echo "input: $IN (audio ${seconds} s, AC-3 5.1 448 kb/s 48 kHz)"

ours=$(best_cpu "$Q" audio "$IN" --rate 44100 -o "$TMP/q.wav")
peer=$(best_cpu ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i "$IN" -vn -map 0:a:0 -ac 2 -ar 44100 "$TMP/f.wav")
read -r qc qw qm <<<"$ours"
read -r fc fw fm <<<"$peer"
awk -v s="$seconds" -v qc="$qc" -v fc="$fc" -v qm="$qm" -v fm="$fm" 'BEGIN {
  printf "audio chain 5.1 -> stereo 44100 Hz:\n"
  printf "  quarn-mpeg audio: %7.1f x realtime (%.3f s CPU, peak %d KiB)\n", s / qc, qc, qm
  printf "  ffmpeg          : %7.1f x realtime (%.3f s CPU, peak %d KiB)\n", s / fc, fc, fm
  printf "  speed ratio quarn/ffmpeg: %.2f\n", fc / qc
}'

# Whole conversion with decoded audio to AVI.
conv=$(measure "$Q" convert "$IN" --format avi --audio decode --rate 44100 --whole --quiet -o "$TMP/conv")
read -r cc cw cm <<<"$conv"
vcodec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of default=nw=1:nk=1 "$TMP/conv.avi")
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$TMP/conv.avi")
vbytes=$(ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$TMP/conv.avi" | awk '{s+=$1} END {print s}')
vsec=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of default=nw=1:nk=1 "$TMP/conv.avi")
kbps=$(awk -v b="$vbytes" -v s="$vsec" 'BEGIN {printf "%d", b * 8 / s / 1000}')
fconv=$(measure ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i "$IN" -map 0:v:0 -map 0:a:0 \
  -vf "scale=${size/x/:}" -r 25 -c:v "$vcodec" -b:v "${kbps}k" -c:a pcm_s16le -ac 2 -ar 44100 "$TMP/ff.avi")
read -r ec ew em <<<"$fconv"
awk -v cw="$cw" -v cm="$cm" -v ew="$ew" -v em="$em" -v vc="$vcodec" -v sz="$size" -v kb="$kbps" 'BEGIN {
  printf "whole conversion to AVI (%s %s ~%d kb/s, PCM 44100 Hz stereo):\n", vc, sz, kb
  printf "  quarn-mpeg convert: %6.2f s wall, peak %d KiB\n", cw, cm
  printf "  ffmpeg -threads 1 : %6.2f s wall, peak %d KiB\n", ew, em
  printf "  ratios quarn/ffmpeg: time %.2f, peak memory %.2f\n", cw / ew, cm / em
}'
