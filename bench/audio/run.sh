#!/usr/bin/env bash
# AC-3 decoding speed: our decoder against ffmpeg (one thread) and a52dec
# on the same elementary stream, the 5.1 448 kbit/s audio of pal-dvd.vob
# repeated to five minutes. The programs take turns for seven rounds; each
# one's best CPU time (user + system) counts. Prints times realtime and the ratios.
#   bench/audio/run.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?usage: run.sh BUILD_DIR}
BUILD=$(cd "$BUILD" && pwd)
SAMPLES=${QUARN_SAMPLES_DIR:-$BUILD/samples}
[ -f "$SAMPLES/pal-dvd.vob" ] || SAMPLES=$(dirname "$0")/../../build/samples
DRIVER=$BUILD/bin/ac3_bench
[ -x "$DRIVER" ] || { echo "build the ac3_bench target first" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

ffmpeg -v fatal -y -i "$SAMPLES/pal-dvd.vob" -map 0:a:0 -c copy -f ac3 "$WORK/one.ac3"
for i in 1 2 3 4 5; do cat "$WORK/one.ac3"; done > "$WORK/es.ac3"
SECONDS_AUDIO=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$WORK/es.ac3" | cut -d. -f1)
FRAMES=$(( $(stat -c %s "$WORK/es.ac3") / 1792 ))
AUDIO=$(awk -v f="$FRAMES" 'BEGIN { printf "%.3f", f * 1536 / 48000 }')

# CPU time (user + system) of one run of a command, in seconds; pinned to
# one core when taskset exists.
PIN=""
command -v taskset > /dev/null && PIN="taskset -c $(( $(nproc) - 1 ))"
cputime() {
  /usr/bin/time -f "%U %S" -o "$WORK/time" $PIN "$@" > /dev/null 2> /dev/null
  tail -1 "$WORK/time" | awk '{ print $1 + $2 }'
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a) ? b : a }'; }

# Seven rounds, the programs taking turns so that they see the same load;
# the best time of each counts.
OURS=999; FFMPEG=999; A52=999
HAVE_A52=0
command -v a52dec > /dev/null && HAVE_A52=1
for _ in 1 2 3 4 5 6 7; do
  OURS=$(min "$OURS" "$(cputime "$DRIVER" "$WORK/es.ac3")")
  FFMPEG=$(min "$FFMPEG" "$(cputime ffmpeg -v error -threads 1 -i "$WORK/es.ac3" -vn -f null -)")
  [ "$HAVE_A52" = 1 ] && A52=$(min "$A52" "$(cputime a52dec -o null "$WORK/es.ac3")")
done
[ "$HAVE_A52" = 1 ] || A52=""

rt() { awk -v a="$AUDIO" -v t="$1" 'BEGIN { printf "%.0f", (t > 0) ? a / t : 0 }'; }
echo "AC-3 5.1 448 kbit/s, $AUDIO s of audio ($FRAMES syncframes, ffprobe: ${SECONDS_AUDIO}s)"
printf "  quarn Ac3Decoder   %6.3f s  %5s x realtime\n" "$OURS" "$(rt "$OURS")"
printf "  ffmpeg -threads 1  %6.3f s  %5s x realtime\n" "$FFMPEG" "$(rt "$FFMPEG")"
[ -n "$A52" ] && printf "  a52dec -o null     %6.3f s  %5s x realtime\n" "$A52" "$(rt "$A52")"
awk -v o="$OURS" -v f="$FFMPEG" 'BEGIN { printf "  ratio ffmpeg/quarn: %.2f (above 1: we are faster)\n", f / o }'
[ -n "$A52" ] && awk -v o="$OURS" -v a="$A52" 'BEGIN { printf "  ratio a52dec/quarn: %.2f (above 1: we are faster)\n", a / o }'
# MPEG audio (Layer II) against ffmpeg and mpg123.
bash "$(dirname "$0")/run-mpa.sh" "$BUILD"
exit 0
