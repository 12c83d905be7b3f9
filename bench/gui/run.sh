#!/usr/bin/env bash
# The desktop program's conversion with "Display output" on (frames painted
# in the main window, in a real X server) against quarn-mpeg convert, same
# input and same settings, in one run: pal-dvd.vob (60 s, 720x576 MPEG-2 +
# AC-3 5.1) to the default 352x288 MPEG-4 AVI with AC-3 decoded to PCM.
# The desktop program also runs with "Display output" off, which tells the
# cost of the window itself from that of the frames. The runs alternate
# REPEATS times, with a one-frame run of each for their fixed costs, each pinned with taskset to the same
# CPUS; the script prints the median and the spread of the CPU time
# (user + system of the process) and of the wall time, and the ratios
# desktop / command line (1.05 = 5 % slower). The X server is left unpinned
# (the cost of getting the pixels on screen is its own).
#
# usage: bench/gui/run.sh BUILD_DIR [REPEATS] [CPUS]
# (samples from $QUARN_SAMPLES, BUILD_DIR/samples or build/samples)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
repeats=${2:-7}
cpus=${3:-0-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
samples=${QUARN_SAMPLES:-$build/samples}
[ -d "$samples" ] || samples=$root/build/samples
input=$samples/pal-dvd.vob
cli=$build/bin/quarn-mpeg
gui=$build/bin/quarn-gui-bench
for f in "$input" "$cli" "$gui"; do [ -e "$f" ] || { echo "missing $f (build, then scripts/make-samples.sh)"; exit 1; }; done

if [ -z "${QUARN_BENCH_INNER:-}" ]; then
  export QUARN_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb

# "wall cpu" of one run.
measure() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c "$cpus" "$@" >/dev/null 2>"$work/err" \
    || { cat "$work/err"; echo "failed: $*"; exit 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}
frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}

# The stored settings both read: the defaults (the harness stores them).
"$gui" "$input" "$work/warmup" >/dev/null 2>&1
for i in $(seq "$repeats"); do
  measure "$cli" convert "$input" -o "$work/cli" --format avi --quiet >>"$work/cli.times"
  measure "$gui" "$input" "$work/gui" >>"$work/gui.times"
  measure "$gui" "$input" "$work/dark" --no-display >>"$work/dark.times"
  measure "$cli" convert "$input" -o "$work/cli1" --format avi --frames 1 --quiet >>"$work/cli1.times"
  measure "$gui" "$input" "$work/gui1" --frames 1 >>"$work/gui1.times"
done
[ "$(frames "$work/cli.avi")" = "$(frames "$work/gui.avi")" ] || { echo "the two files differ in frames"; exit 1; }
cmp -s "$work/cli.avi" "$work/gui.avi" && same="identical" || same="not byte-identical"

# Medians and spreads, and the ratios: of the medians, of the lowest, and
# the median of the ratios of runs made next to each other (which cancels
# most of the drift of a shared machine).
python3 - "$work" "$repeats" "$cpus" "$(nproc)" "$(frames "$work/cli.avi")" "$same" <<'PY'
import statistics, sys
work, repeats, cpus, cores, frames, same = sys.argv[1:]
def runs(name):
    return [tuple(map(float, line.split())) for line in open(f"{work}/{name}.times")]
names = [("cli", "quarn-mpeg convert"), ("gui", "desktop, Display output on"),
         ("dark", "desktop, Display output off"), ("cli1", "one frame: command line"),
         ("gui1", "one frame: desktop")]
data = {n: runs(n) for n, _ in names}
print(f"pal-dvd.vob -> 352x288 MPEG-4 AVI + PCM, {frames} frames; {repeats} alternating runs "
      f"on CPUs {cpus} of {cores}; outputs {same}")
print(f"{'':30} {'CPU s':>7} {'(min..max)':>15} {'wall s':>7} {'(min..max)':>15}")
for n, label in names:
    cpu = [r[1] for r in data[n]]; wall = [r[0] for r in data[n]]
    print(f"{label:30} {statistics.median(cpu):7.3f} ({min(cpu):.3f}..{max(cpu):.3f}) "
          f"{statistics.median(wall):7.3f} ({min(wall):.3f}..{max(wall):.3f})")
def ratios(a, b, k):
    x = [r[k] for r in data[a]]; y = [r[k] for r in data[b]]
    paired = statistics.median(p / q for p, q in zip(x, y))
    return statistics.median(x) / statistics.median(y), min(x) / min(y), paired
for n, label in (("gui", "Display output on"), ("dark", "Display output off")):
    c = ratios(n, "cli", 1); w = ratios(n, "cli", 0)
    print(f"desktop ({label}) / command line: CPU {c[0]:.3f} (lowest {c[1]:.3f}, paired {c[2]:.3f}), "
          f"wall {w[0]:.3f} (lowest {w[1]:.3f}, paired {w[2]:.3f})")
# The conversion alone: the whole run less the one-frame run (start-up,
# plug-in loading, opening the file, the window's own set-up).
med = lambda n, k: statistics.median(r[k] for r in data[n])
for k, unit in ((1, "CPU"), (0, "wall")):
    print(f"conversion alone, Display output on / command line ({unit}, medians): "
          f"{(med('gui', k) - med('gui1', k)) / (med('cli', k) - med('cli1', k)):.3f}")
PY
