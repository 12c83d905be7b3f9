#!/usr/bin/env bash
# Compares a decode-md5.sh list with a reference list made before a change
# (any thread counts in either): every decode of the same file with the same
# iDCT must have the reference's MD5. Prints the differences; exit 1 if any.
# usage: bench/video/compare-md5.sh REFERENCE NEW
set -euo pipefail
awk 'NR == FNR { ref[$2 " " $NF] = $1; next }
     { key = $2 " " $NF
       if (!(key in ref)) { print "not in the reference: " $0; bad++ }
       else if (ref[key] != $1) { print "DIFFERENT: " $0; bad++ }
       n++ }
     END { printf "%d decodes compared, %d different\n", n, bad; exit bad > 0 }' "$1" "$2"
