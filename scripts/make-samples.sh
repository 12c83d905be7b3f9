#!/usr/bin/env bash
# Generates the test streams into DIR (default build/samples) once; later
# calls find them complete and return at once.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/samples}
if [ -e "$out/.complete" ]; then exit 0; fi
mkdir -p "$out"
bash tests/data/make-samples.sh "$out" > "$out/make-samples.log" 2>&1 || { cat "$out/make-samples.log" >&2; exit 1; }
touch "$out/.complete"
echo "samples: generated in $out"
