#!/usr/bin/env bash
# AC-3 decoding speed against a52dec (and ffmpeg with one thread), whole
# processes, CPU time (user + system, microsecond resolution), the programs
# taking turns round by round on one pinned core. Two rows:
#  1. "quarn-mpeg audio --raw" on the 60 s 5.1 448 kbit/s pal-dvd.vob (demux
#     of the VOB + decoding + WAV writing) against "a52dec -o null" on the
#     same audio extracted with "ffmpeg -c copy".
#  2. The raw decoder alone: ac3_bench against a52dec and ffmpeg on that
#     elementary stream repeated to five minutes.
# Prints the median of each program, the spread (lowest..highest) and the
# median of the per-round ratios (above 1: we are faster).
#   bench/audio/run.sh BUILD_DIR [ROUNDS]   (ROUNDS defaults to 11)
set -euo pipefail
BUILD=${1:?usage: run.sh BUILD_DIR [ROUNDS]}
ROUNDS=${2:-11}
BUILD=$(cd "$BUILD" && pwd)
SAMPLES=${QUARN_SAMPLES_DIR:-$BUILD/samples}
[ -f "$SAMPLES/pal-dvd.vob" ] || SAMPLES=$(dirname "$0")/../../build/samples
VOB=$SAMPLES/pal-dvd.vob
DRIVER=$BUILD/bin/ac3_bench
QUARN=$BUILD/bin/quarn-mpeg
[ -x "$DRIVER" ] && [ -x "$QUARN" ] || { echo "build the ac3_bench and quarn-mpeg targets first" >&2; exit 1; }
command -v a52dec > /dev/null || { echo "a52dec not found (scripts/install-deps.sh)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

ffmpeg -v fatal -y -i "$VOB" -map 0:a:0 -c copy -f ac3 "$WORK/one.ac3"
for i in 1 2 3 4 5; do cat "$WORK/one.ac3"; done > "$WORK/es.ac3"
FRAMES=$(( $(stat -c %s "$WORK/one.ac3") / 1792 ))
AUDIO=$(awk -v f="$FRAMES" 'BEGIN { printf "%.3f", f * 1536 / 48000 }')

# CPU time (user + system) of one run in seconds, from the child's resource
# usage; pinned to the last core when taskset exists.
PIN=()
command -v taskset > /dev/null && PIN=(taskset -c "$(( $(nproc) - 1 ))")
cat > "$WORK/cputime.py" <<'EOF'
import os, subprocess, sys
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(p.pid, 0)
print("%.6f" % (usage.ru_utime + usage.ru_stime))
sys.exit(0 if os.waitstatus_to_exitcode(status) == 0 else 1)
EOF
cputime() { python3 "$WORK/cputime.py" "${PIN[@]}" "$@"; }

# median / lowest / highest of the numbers in a file, one per line
stats() { sort -g "$1" | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f %.4f %.4f", m, v[1], v[NR] }'; }
ratios() { paste "$1" "$2" | awk '{ print $1 / $2 }' > "$3"; }  # peer / ours per round

# Row 1: audio --raw on the VOB against a52dec on the extracted audio.
: > "$WORK/q1"; : > "$WORK/a1"
for _ in $(seq "$ROUNDS"); do
  cputime "$QUARN" audio --raw "$VOB" -o /dev/null >> "$WORK/q1"
  cputime a52dec -o null "$WORK/one.ac3" >> "$WORK/a1"
done
ratios "$WORK/a1" "$WORK/q1" "$WORK/r1"

# Row 2: the decoders alone on five minutes of the elementary stream.
: > "$WORK/q2"; : > "$WORK/a2"; : > "$WORK/f2"
for _ in $(seq "$ROUNDS"); do
  cputime "$DRIVER" "$WORK/es.ac3" >> "$WORK/q2"
  cputime a52dec -o null "$WORK/es.ac3" >> "$WORK/a2"
  cputime ffmpeg -v error -threads 1 -i "$WORK/es.ac3" -vn -f null - >> "$WORK/f2"
done
ratios "$WORK/a2" "$WORK/q2" "$WORK/r2a"
ratios "$WORK/f2" "$WORK/q2" "$WORK/r2f"

row() {  # label file
  read -r med low high <<< "$(stats "$2")"
  printf "  %-36s median %7.4f s  (%.4f .. %.4f)\n" "$1" "$med" "$low" "$high"
}
ratio() {  # label file
  read -r med low high <<< "$(stats "$2")"
  printf "  %-36s %.2f  (rounds %.2f .. %.2f; above 1: we are faster)\n" "$1" "$med" "$low" "$high"
}
echo "AC-3 5.1 448 kbit/s, $ROUNDS alternating rounds on one core of $(nproc), CPU time (user + system)"
echo "audio --raw of pal-dvd.vob ($AUDIO s of audio, $(( $(stat -c %s "$VOB") / 1048576 )) MiB) vs a52dec on its AC-3:"
row "quarn-mpeg audio --raw VOB -o /dev/null" "$WORK/q1"
row "a52dec -o null extracted.ac3" "$WORK/a1"
ratio "ratio a52dec / quarn (median of rounds)" "$WORK/r1"
echo "decoders alone, $(awk -v a="$AUDIO" 'BEGIN { print a * 5 }') s of audio:"
row "quarn Ac3Decoder (ac3_bench)" "$WORK/q2"
row "a52dec -o null" "$WORK/a2"
row "ffmpeg -threads 1 -f null" "$WORK/f2"
ratio "ratio a52dec / quarn" "$WORK/r2a"
ratio "ratio ffmpeg / quarn" "$WORK/r2f"
# MPEG audio (Layer II) against ffmpeg and mpg123.
bash "$(dirname "$0")/run-mpa.sh" "$BUILD" "$ROUNDS"
exit 0
