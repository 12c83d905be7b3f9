#!/usr/bin/env bash
# The desktop program in a real X server, driven like a user with xdotool:
#   1. first start: the Welcome dialog, then the main window; Exit saves the
#      settings (the record is then set to AVI, 480x320, N frames);
#   2. second start: the idle window is 352x288 below the menu and shows the
#      logo; Open (Ctrl+O), the path typed into the file dialog, the DVD
#      volume list box; Start Conversion! from the menu; the run is paused
#      from the Progress window: the client area is 480x320 and shows a
#      picture, frozen while paused; Resume; the Sync Report window follows
#      the run, "Don't show this again" ticked and OK keep showSyncReport=0
#      in the Preferences file; after the run the logo is back at 352x288;
#   3. the AVI has N frames of 480x320 and 16-bit stereo PCM (ffprobe).
# Screenshots are kept in OUTDIR for a person to look at.
#
# usage: end-to-end.sh PROGRAM SAMPLES_DIR LOGO_PNG OUTDIR
set -euo pipefail

program=$1 samples=$2 logo=$3 out=$4
frames=1500

for tool in xvfb-run xdotool import convert ffprobe python3; do
  command -v "$tool" >/dev/null || { echo "end-to-end: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

if [ -z "${QUARN_E2E_INNER:-}" ]; then
  export QUARN_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

mkdir -p "$out"
rm -f "$out"/*.png
home=$(mktemp -d)
trap 'rm -rf "$home"; [ -z "${pid:-}" ] || kill "$pid" 2>/dev/null || true' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home QT_QPA_PLATFORM=xcb
config=$home/config/Quarn\ Development/Quarn\ MPEG/Config

fail() { echo "end-to-end: FAIL: $*" >&2; exit 1; }
window() { timeout 20 xdotool search --sync --name "$1" 2>/dev/null | head -1 || true; }
focus() { xdotool windowfocus --sync "$1"; }
shot() { import -window "$1" "$out/$2.png"; }
size() { convert "$out/$1.png" -format "%w %h" info:; }
# One pixel of a PNG as "r,g,b".
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
# Mean brightness (0..1) of a WxH+X+Y region.
mean() { convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:mean]" info:; }
wait_gone() {
  for _ in $(seq 240); do xdotool search --name "$1" >/dev/null 2>&1 || return 0; sleep 0.25; done
  return 1
}
# The logo's colours at a few points of a client area drawn at y offset.
check_logo() {  # shot yoffset
  for at in "5 5" "50 226" "136 226" "220 226" "300 226" "176 80"; do
    set -- "$1" "$2" $at
    [ "$(pixel "$out/$1.png" "$3" $(($4 + $2)))" = "$(pixel "$logo" "$3" "$4")" ] \
      || fail "$1: pixel ($3,$4) is not the logo's"
  done
}

# ---- 1. first start
"$program" >"$out/first.log" 2>&1 &
pid=$!
w=$(window "Welcome to Quarn MPEG!")
[ -n "$w" ] || fail "no Welcome dialog"
xdotool search --onlyvisible --name "^Quarn MPEG$" >/dev/null 2>&1 \
  && fail "the main window shows before the Welcome dialog is closed"
shot "$w" 1-welcome
focus "$w"; xdotool key Return
m=$(window "^Quarn MPEG$")
sleep 0.5
focus "$m"; xdotool key alt+f; sleep 0.3; xdotool key x
wait "$pid" || fail "the first start ended with $?"
pid=
[ "$(stat -c %s "$config")" = 10400 ] || fail "no settings record saved at exit"

# AVI, 480 x 320, a fixed number of frames (offsets of the stored record).
python3 - "$config" "$frames" <<'EOF'
import struct, sys
path, frames = sys.argv[1], int(sys.argv[2])
record = bytearray(open(path, 'rb').read())
for offset, value in ((0x10, 0), (0x20, frames), (0x24, 1), (0x34, 480), (0x38, 320)):
    struct.pack_into('<i', record, offset, value)
open(path, 'wb').write(record)
EOF

# ---- 2. second start: open, convert, watch
"$program" >"$out/second.log" 2>&1 &
pid=$!
m=$(window "^Quarn MPEG$")
[ -n "$m" ] || fail "no main window"
sleep 0.7
shot "$m" 2-idle
read -r iw ih <<<"$(size 2-idle)"
menu=$((ih - 288))
[ "$iw" = 352 ] && [ "$menu" -ge 10 ] && [ "$menu" -le 60 ] || fail "idle window is ${iw}x${ih}"
check_logo 2-idle "$menu"

focus "$m"; xdotool key ctrl+o
d=$(window "Quarn MPEG - Choose input stream file")
[ -n "$d" ] || fail "no open dialog"
sleep 0.5
shot "$d" 3-open
focus "$d"; xdotool type --delay 5 "$samples/dvd-title/vts_01_1.vob"; xdotool key Return
b=$(window "Quarn Warning")
[ -n "$b" ] || fail "no volume list box"
sleep 0.3
shot "$b" 4-volumes
focus "$b"; xdotool key Return
wait_gone "Quarn MPEG Parser" || fail "the Parser window stays"
sleep 0.5

focus "$m"; xdotool key alt+r; sleep 0.3; xdotool key s
p=$(window "Quarn MPEG Progress")
[ -n "$p" ] || fail "no Progress window"
sleep 0.8  # a tick or two of figures first
focus "$p"; xdotool key alt+p
sleep 1.5
xdotool search --name "Quarn MPEG Progress" >/dev/null 2>&1 || fail "the run ended before it could be paused"
shot "$m" 5-paused
shot "$p" 6-progress
sleep 0.7
shot "$m" 7-paused-later
read -r rw rh <<<"$(size 5-paused)"
[ "$rw" = 480 ] && [ "$rh" = $((320 + menu)) ] || fail "during the run the window is ${rw}x${rh}, not 480x$((320 + menu))"
bright=$(mean "$out/5-paused.png" "480x320+0+$menu")
python3 -c "import sys; sys.exit(0 if $bright > 0.05 else 1)" || fail "the client area is black during the run ($bright)"
cmp -s <(convert "$out/5-paused.png" rgb:-) <(convert "$out/7-paused-later.png" rgb:-) \
  || fail "the picture moved on while paused"
case "$(xdotool getwindowname "$m")" in "Quarn Encoding "*) ;; *) fail "title during the run: $(xdotool getwindowname "$m")";; esac

focus "$p"; xdotool key alt+r
wait_gone "Quarn MPEG Progress" || fail "the run does not end"
r=$(window "Sync Report")
[ -n "$r" ] || fail "no Sync Report window after the run"
sleep 0.3
shot "$r" 8-report
focus "$r"; xdotool key space Return   # tick "Don't show this again", then OK
wait_gone "Sync Report" || fail "the Sync Report window does not close"
grep -qx "showSyncReport=0" "$home/config/Quarn Development/Quarn MPEG/Preferences" \
  || fail "\"Don't show this again\" was not kept in the Preferences file"
sleep 0.7
shot "$m" 8-after
read -r aw ah <<<"$(size 8-after)"
[ "$aw" = 352 ] && [ "$ah" = "$ih" ] || fail "after the run the window is ${aw}x${ah}"
check_logo 8-after "$menu"
[ "$(xdotool getwindowname "$m")" = "Quarn MPEG" ] || fail "title after the run: $(xdotool getwindowname "$m")"

focus "$m"; xdotool key alt+f; sleep 0.3; xdotool key x
wait "$pid" || fail "the program ended with $?"
pid=

# ---- 3. the file
facts=$(ffprobe -v error -count_frames -show_entries \
  stream=codec_type,width,height,nb_read_frames,codec_name,sample_rate,channels -of compact "$home/videoOut.avi")
echo "$facts"
video=$(grep "codec_type=video" <<<"$facts") || fail "no video stream: $facts"
audio=$(grep "codec_type=audio" <<<"$facts") || fail "no audio stream: $facts"
for want in "|width=480|" "|height=320|" "|nb_read_frames=$frames"; do
  [[ "$video" == *"$want"* ]] || fail "video stream: $video (wanted $want)"
done
for want in "codec_name=pcm_s16le|" "|sample_rate=48000|" "|channels=2|"; do
  [[ "$audio|" == *"$want"* ]] || fail "audio stream: $audio (wanted $want)"
done
echo "end-to-end: ok (screenshots in $out)"
