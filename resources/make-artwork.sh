#!/usr/bin/env bash
# Draws the desktop program's pictures with ImageMagick 6 and the DejaVu
# fonts (Debian: imagemagick, fonts-dejavu-core). The results are kept in
# the tree, so building never needs this script; run it again after changing
# a picture here.
#
#   images/logo.png    the main window's idle picture, 352 x 288, 8-bit palette
#   images/about.png   the About and Welcome picture, 352 x 288
#   icons/hicolor/<N>x<N>/apps/org.quarn.QuarnMPEG.png   the program icon drawn
#                      like icons/org.quarn.QuarnMPEG.svg, for N = 16 .. 256
set -euo pipefail
cd "$(dirname "$0")"
IM=${IM:-/usr/bin/convert}

# ---------------------------------------------------------------- logo
perforations() {  # y0 y1: the sprocket holes of a film strip between two rows
  local d="" x
  for ((x = 6; x < 352; x += 22)); do d+="roundrectangle $x,$1 $((x + 11)),$2 2,2 "; done
  echo "$d"
}
"$IM" -size 352x288 gradient:'#123a66'-'#050f1e' \
  -fill '#0b0b0b' -draw 'rectangle 0,190 351,262' \
  -fill '#c8ccd2' -draw "$(perforations 195 203)" -draw "$(perforations 249 257)" \
  -fill '#e08a1e' -draw 'rectangle 14,208 90,244' \
  -fill '#2a9d8f' -draw 'rectangle 98,208 174,244' \
  -fill '#e9c46a' -draw 'rectangle 182,208 258,244' \
  -fill '#d1495b' -draw 'rectangle 266,208 342,244' \
  -fill '#ffffff' -font DejaVu-Sans-Bold -pointsize 46 -gravity north -annotate +0+46 'Quarn' \
  -fill '#f4a63a' -font DejaVu-Sans-Bold -pointsize 30 -annotate +0+104 'M P E G' \
  -fill '#f4a63a' -draw 'rectangle 96,150 256,153' \
  -fill '#9fb8d6' -font DejaVu-Sans -pointsize 12 -annotate +0+160 'MPEG-1  ·  MPEG-2  ·  DVD titles' \
  -gravity none -dither None -colors 64 PNG8:images/logo.png

# ---------------------------------------------------------------- About / Welcome
"$IM" -size 352x288 gradient:'#fbf6ea'-'#e2d6b8' \
  -fill none -stroke '#123a66' -strokewidth 18 -draw 'circle 176,128 176,62' \
  -stroke '#e08a1e' -strokewidth 16 -draw 'line 206,160 246,204' \
  -stroke none -fill '#123a66' -draw 'polygon 160,104 160,152 200,128' \
  -fill '#0b0b0b' -draw 'rectangle 0,234 351,274' \
  -fill '#e2d6b8' -draw "$(perforations 239 245)" -draw "$(perforations 263 269)" \
  -fill '#2a9d8f' -draw 'rectangle 14,250 90,258' -fill '#e9c46a' -draw 'rectangle 98,250 174,258' \
  -fill '#d1495b' -draw 'rectangle 182,250 258,258' -fill '#e08a1e' -draw 'rectangle 266,250 342,258' \
  -fill '#123a66' -font DejaVu-Sans-Bold -pointsize 20 -gravity north -annotate +0+6 'Quarn MPEG' \
  -gravity none -dither None -colors 64 PNG8:images/about.png

# ---------------------------------------------------------------- icon
# The same shapes as icons/org.quarn.QuarnMPEG.svg, drawn at 256 and scaled.
icon256=$(mktemp --suffix=.png)
trap 'rm -f "$icon256"' EXIT
"$IM" -size 256x256 xc:none \
  -fill '#123a66' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill '#0b0b0b' -draw 'roundrectangle 36,56 219,199 10,10' \
  -fill '#c8ccd2' -draw 'rectangle 46,66 58,78 rectangle 46,100 58,112 rectangle 46,134 58,146 rectangle 46,168 58,180' \
  -draw 'rectangle 197,66 209,78 rectangle 197,100 209,112 rectangle 197,134 209,146 rectangle 197,168 209,180' \
  -fill none -stroke '#f4a63a' -strokewidth 18 -draw 'circle 128,124 128,78' \
  -draw 'line 148,146 178,178' -stroke none \
  -fill '#ffffff' -draw 'polygon 114,100 114,148 152,124' \
  "PNG32:$icon256"
for n in 16 24 32 48 64 128 256; do
  mkdir -p "icons/hicolor/${n}x${n}/apps"
  "$IM" "$icon256" -resize "${n}x${n}" "PNG32:icons/hicolor/${n}x${n}/apps/org.quarn.QuarnMPEG.png"
done
