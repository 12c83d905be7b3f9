#!/usr/bin/env bash
# Generates the test streams into DIR (default build/samples) once; later
# calls find them complete and return at once.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/samples}
# The stamp names the generator's version: a folder made by an older one is
# made again.
stamp=$(cat tests/data/make-samples.sh tests/data/restart-clock.py | md5sum | cut -d' ' -f1)
if [ -e "$out/.complete" ] && [ "$(cat "$out/.complete")" = "$stamp" ]; then exit 0; fi
mkdir -p "$out"
bash tests/data/make-samples.sh "$out" > "$out/make-samples.log" 2>&1 || { cat "$out/make-samples.log" >&2; exit 1; }
echo "$stamp" > "$out/.complete"
echo "samples: generated in $out"
