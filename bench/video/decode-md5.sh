#!/usr/bin/env bash
# MD5 of `quarn-mpeg decode` (YUV4MPEG2) for every generated sample, the DVD
# title set, every real sample with video (the .m2v ones muxed first) and a
# few deliberately damaged streams, with each inverse DCT and each thread
# count asked for. Run it before and after a change to the decoder and diff
# the two lists: every line must stay the same.
#
# usage: bench/video/decode-md5.sh QUARN_MPEG SAMPLES_DIR OUT_FILE [THREADS...]
#        (THREADS default: "default", no --threads; each other value is passed
#        as decode --threads N; JOBS decodes run at a time, default 4)
set -euo pipefail
quarn=${1:?usage: decode-md5.sh QUARN_MPEG SAMPLES_DIR OUT_FILE [THREADS...]}
samples=${2:?samples folder}
out=${3:?output file}
shift 3
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(default)
root=$(cd "$(dirname "$0")/../.." && pwd)
real=$root/tests/data/real-samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=()
for f in "$samples"/*.vob "$samples"/*.mpg "$samples/dvd-title/vts_01_1.vob"; do
  [ -f "$f" ] && inputs+=("$f")
done
for f in "$real"/*.mpg "$real"/*.ps; do inputs+=("$f"); done
for f in "$real"/*.m2v; do
  ffmpeg -nostdin -v error -y -i "$f" -c copy -f vob "$work/$(basename "$f" .m2v).vob"
  inputs+=("$work/$(basename "$f" .m2v).vob")
done
# damaged copies: bytes overwritten at fixed places (same damage every run)
for f in pal-dvd.vob ntsc-dvd.vob hd-1080.vob; do
  [ -f "$samples/$f" ] || continue
  cp "$samples/$f" "$work/damaged-$f"
  python3 - "$work/damaged-$f" <<'PY'
import sys, random
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
rng = random.Random(17)
for _ in range(400):
    at = rng.randrange(2048, len(data) - 64)
    for k in range(rng.randrange(1, 24)):
        data[at + k] = rng.randrange(256)
open(path, 'wb').write(data)
PY
  inputs+=("$work/damaged-$f")
done

: > "$out"
# one line per decode: "MD5 idctN [tT] NAME"; JOBS decodes at a time
one() {  # QUARN FILE IDCT THREADS
  local args=(decode "$2" --idct "$3" -o -) tag=""
  if [ "$4" != default ]; then args+=(--threads "$4"); tag=" t$4"; fi
  printf '%s idct%s%s %s\n' "$("$1" "${args[@]}" 2>/dev/null | md5sum | cut -d' ' -f1)" "$3" "$tag" "$(basename "$2")"
}
export -f one
for f in "${inputs[@]}"; do
  for idct in 1 2 3; do
    for t in "${threads[@]}"; do printf '%s\0%s\0%s\0%s\0' "$quarn" "$f" "$idct" "$t"; done
  done
done | xargs -0 -n 4 -P "${JOBS:-4}" bash -c 'one "$@"' _ | sort -k3 -k2 > "$out"
echo "decode-md5: $(wc -l < "$out") decodes written to $out"
