#!/usr/bin/env bash
# Whole conversions against ffmpeg doing the same job, both with their
# default threads, measured in turn by bench/compare.py (median CPU time,
# wall time and peak memory of RUNS runs each, with the spread; time ratio
# = ffmpeg / ours, above 1: we are faster; memory ratio = ours / ffmpeg):
#  - SD: pal-dvd.vob -> 352x288 bicubic MPEG-4 AVI + PCM 44100 Hz (also on
#    one thread: ours --threads 1 and threads=1, ffmpeg -threads 1);
#  - HD: hd-1080.vob (1920x1080 MPEG-2) -> 1280x720 bicubic MPEG-4 AVI +
#    PCM 44100 Hz, and -> 720x576 MPEG-2 DVD program stream with AC-3.
# All pinned to CPUS (default 4-7: four cores; both sides see four); the
# default-threads rows again on ALL_CPUS (default: every processor of the
# machine), where both sides choose their threads from all of them.
#
# usage: bench/plugins/run.sh BUILD_DIR [RUNS]
# (samples from $QUARN_SAMPLES, BUILD_DIR/samples or build/samples)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-11}
root=$(cd "$(dirname "$0")/../.." && pwd)
compare=$root/bench/compare.py
samples=${QUARN_SAMPLES:-$build/samples}
[ -d "$samples" ] || samples=$root/build/samples
quarn=$build/bin/quarn-mpeg
cpus=${CPUS:-4-7}
allCpus=${ALL_CPUS:-0-$(( $(nproc) - 1 ))}
[ -x "$quarn" ] || { echo "missing $quarn (build first)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config  # stored settings: the defaults

if [ -x "$build/bin/bench_yuv420" ]; then "$build/bin/bench_yuv420"; echo; fi
echo "machine: $(nproc) cores; rows pinned to CPUs $cpus, then to $allCpus; $runs runs each"

sd=$samples/pal-dvd.vob
hd=$samples/hd-1080.vob
ff="ffmpeg -nostdin -v error -y"
sdOurs="'$quarn' convert '$sd' -o '$work/q' --format avi --size 352x288 --fps 25 --filter bicubic --keep-aspect off --audio decode --rate 44100 --whole --quiet --plugin-option codec=mpeg4 --plugin-option quality=4"
sdPeer="-i '$sd' -map 0:v:0 -map 0:a:0 -vf scale=352:288:flags=bicubic -r 25 -c:v mpeg4 -q:v 4 -c:a pcm_s16le -ar 44100 -ac 2 '$work/p.avi'"
"$compare" "SD pal-dvd -> 352x288 MPEG-4 AVI, one thread" "$runs" "$cpus" \
  "$sdOurs --threads 1 --plugin-option threads=1" "$ff -threads 1 $sdPeer -threads 1 -filter_threads 1"
row() {  # CPUS NAME OURS PEER
  "$compare" "$2 (CPUs $1)" "$runs" "$1" "$3" "$4"
}
hdOurs720="'$quarn' convert '$hd' -o '$work/q' --format avi --size 1280x720 --fps 25 --filter bicubic --keep-aspect off --audio decode --rate 44100 --whole --quiet --plugin-option codec=mpeg4 --plugin-option quality=4"
hdPeer720="$ff -i '$hd' -map 0:v:0 -map 0:a:0 -vf scale=1280:720:flags=bicubic -r 25 -c:v mpeg4 -q:v 4 -c:a pcm_s16le -ar 44100 -ac 2 '$work/p.avi'"
hdOursDvd="'$quarn' convert '$hd' -o '$work/q' --format mpeg --size 720x576 --fps 25 --filter bicubic --keep-aspect off --audio decode --rate 48000 --whole --quiet --plugin-option video=mpeg2 --plugin-option vbitrate=6000 --plugin-option audio=ac3 --plugin-option abitrate=192"
hdPeerDvd="$ff -i '$hd' -map 0:v:0 -map 0:a:0 -vf scale=720:576:flags=bicubic -r 25 -c:v mpeg2video -b:v 6000k -maxrate 9000k -bufsize 1835008 -g 15 -bf 2 -c:a ac3 -b:a 192k -ar 48000 -ac 2 -f dvd '$work/p.mpg'"
for set in "$cpus" "$allCpus"; do
  row "$set" "SD pal-dvd -> 352x288 MPEG-4 AVI, default threads" "$sdOurs" "$ff $sdPeer"
  if [ -f "$hd" ]; then
    row "$set" "HD 1080 -> 1280x720 MPEG-4 AVI + PCM, default threads" "$hdOurs720" "$hdPeer720"
    row "$set" "HD 1080 -> 720x576 MPEG-2 DVD PS + AC-3, default threads" "$hdOursDvd" "$hdPeerDvd"
  fi
done
