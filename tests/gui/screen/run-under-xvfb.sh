#!/usr/bin/env bash
# Runs a program under its own Xvfb server. The server picks a free display
# itself (-displayfd), so tests run side by side do not race for one.
# usage: run-under-xvfb.sh PROGRAM [ARGS...]
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 30 display <"$fifo" || { echo "run-under-xvfb: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
"$@"
