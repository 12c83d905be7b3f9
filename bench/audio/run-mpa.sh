#!/usr/bin/env bash
# MPEG audio (Layer II) decoding speed: our decoder (mpa_bench, a whole
# process reading the elementary stream, decoding every frame to 16-bit
# stereo and dropping the PCM) against ffmpeg with one thread (-f null) and
# mpg123 (-t: decode, no output) on the same stream: five minutes of 48 kHz
# stereo at 224 kbit/s made by ffmpeg's encoder. Whole processes, CPU time
# (user + system), pinned to one core; ROUNDS rounds (default 11) in which
# the programs take turns; the median of each counts, and the spread
# (lowest and highest) is printed with it, and the median of the per-round
# ratios.
#   bench/audio/run-mpa.sh BUILD_DIR [ROUNDS]
set -euo pipefail
BUILD=${1:?usage: run-mpa.sh BUILD_DIR [ROUNDS]}
ROUNDS=${2:-11}
BUILD=$(cd "$BUILD" && pwd)
DRIVER=$BUILD/bin/mpa_bench
[ -x "$DRIVER" ] || { echo "build the mpa_bench target first" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

SRC="aevalsrc=exprs=0.4*sin(2*PI*440*t)*(0.7+0.3*sin(2*PI*t))+0.05*(2*random(0)-1)|0.4*sin(2*PI*660*t+2*sin(2*PI*3*t))+0.05*(2*random(1)-1):channel_layout=stereo:sample_rate=48000:duration=300"
ffmpeg -v error -y -f lavfi -i "$SRC" -c:a mp2 -b:a 224k -f mp2 "$WORK/es.mp2"
FRAMES=$(( $(stat -c %s "$WORK/es.mp2") / 672 ))
AUDIO=$(awk -v f="$FRAMES" 'BEGIN { printf "%.1f", f * 1152 / 48000 }')

PIN=""
CORE=$(( $(nproc) - 1 ))
command -v taskset > /dev/null && PIN="taskset -c $CORE"
# CPU time (user + system) of one whole process in seconds, from its
# rusage (microseconds; /usr/bin/time only resolves 10 ms).
cputime() {
  python3 -c '
import os, sys
pid = os.fork()
if pid == 0:
    null = os.open("/dev/null", os.O_WRONLY)
    os.dup2(null, 1)
    os.dup2(null, 2)
    os.execvp(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
print("%.4f" % (usage.ru_utime + usage.ru_stime))
' $PIN "$@"
}
# median, lowest, highest of the numbers in a file
stats() { sort -g "$1" | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f %.4f %.4f\n", m, v[1], v[NR] }'; }

ratios() { paste "$1" "$2" | awk '{ print $1 / $2 }' > "$3"; }  # peer / ours per round

HAVE_MPG123=0
command -v mpg123 > /dev/null && HAVE_MPG123=1
: > "$WORK/ours"; : > "$WORK/ffmpeg"; : > "$WORK/mpg123"
for _ in $(seq "$ROUNDS"); do
  cputime "$DRIVER" "$WORK/es.mp2" >> "$WORK/ours"
  cputime ffmpeg -v error -threads 1 -i "$WORK/es.mp2" -f null - >> "$WORK/ffmpeg"
  [ "$HAVE_MPG123" = 1 ] && cputime mpg123 -q -t "$WORK/es.mp2" >> "$WORK/mpg123"
done

read -r OURS OURS_LO OURS_HI < <(stats "$WORK/ours")
read -r FF FF_LO FF_HI < <(stats "$WORK/ffmpeg")
echo "MPEG-1 Layer II, 48 kHz stereo 224 kbit/s, $AUDIO s of audio ($FRAMES frames); $ROUNDS alternating rounds on core $CORE of $(nproc)"
printf "  quarn MpaDecoder   median %6.4f s  (%.4f .. %.4f)\n" "$OURS" "$OURS_LO" "$OURS_HI"
printf "  ffmpeg -threads 1  median %6.4f s  (%.4f .. %.4f)\n" "$FF" "$FF_LO" "$FF_HI"
ratios "$WORK/ffmpeg" "$WORK/ours" "$WORK/rf"
read -r RF RF_LO RF_HI < <(stats "$WORK/rf")
printf "  ratio ffmpeg/quarn: %.2f, median of rounds %.2f (%.2f .. %.2f; goal >= 1.5)\n" \
  "$(awk -v o="$OURS" -v f="$FF" 'BEGIN { print f / o }')" "$RF" "$RF_LO" "$RF_HI"
if [ "$HAVE_MPG123" = 1 ]; then
  read -r MP MP_LO MP_HI < <(stats "$WORK/mpg123")
  printf "  mpg123 -t          median %6.4f s  (%.4f .. %.4f)\n" "$MP" "$MP_LO" "$MP_HI"
  ratios "$WORK/mpg123" "$WORK/ours" "$WORK/rm"
  read -r RM RM_LO RM_HI < <(stats "$WORK/rm")
  printf "  ratio mpg123/quarn: %.2f, median of rounds %.2f (%.2f .. %.2f; goal >= 1.0)\n" \
    "$(awk -v o="$OURS" -v m="$MP" 'BEGIN { print m / o }')" "$RM" "$RM_LO" "$RM_HI"
fi
exit 0
