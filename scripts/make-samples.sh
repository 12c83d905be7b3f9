#!/usr/bin/env bash
# Generates the test streams into DIR (default build/samples) once; later
# calls find them complete and return at once. The stamp holds the checksum
# of the generator, so a generator that makes new files runs again.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/samples}
stamp=$(sha256sum tests/data/make-samples.sh | cut -d' ' -f1)
if [ -e "$out/.complete" ] && [ "$(cat "$out/.complete")" = "$stamp" ]; then exit 0; fi
mkdir -p "$out"
bash tests/data/make-samples.sh "$out" > "$out/make-samples.log" 2>&1 || { cat "$out/make-samples.log" >&2; exit 1; }
echo "$stamp" > "$out/.complete"
echo "samples: generated in $out"
