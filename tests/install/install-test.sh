#!/usr/bin/env bash
# Installing and packaging: "cmake --install" into a temporary prefix and the
# Debian package from CPack both hold the two programs, the two plug-ins in
# lib/quarn-mpeg/, the desktop entry, the icons and the metainfo; the
# installed quarn-mpeg converts with its plug-ins, found from its own real
# path (also when started through a symbolic link, and never from the
# current folder); the package declares its library dependencies.
#
# usage: install-test.sh BUILD_DIR SAMPLES_DIR
set -euo pipefail
build=$1 samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install-test: FAIL: $*" >&2; exit 1; }

layout=(
  bin/quarn-mpeg
  bin/quarn-mpeg-gui
  lib/quarn-mpeg/QuarnMPEGvelintorsk.dll
  lib/quarn-mpeg/aviout.cm.quarn
  share/applications/org.quarn.QuarnMPEG.desktop
  share/metainfo/org.quarn.QuarnMPEG.metainfo.xml
  share/icons/hicolor/scalable/apps/org.quarn.QuarnMPEG.svg
  share/icons/hicolor/48x48/apps/org.quarn.QuarnMPEG.png
  share/icons/hicolor/256x256/apps/org.quarn.QuarnMPEG.png
)

# A short conversion by the given program, started from a folder that holds
# decoy plug-in files: they must not be loaded.
convert_with() {  # program tag
  local here=$work/cwd-$2 home=$work/home-$2
  mkdir -p "$here" "$home"
  echo "not a plug-in" >"$here/aviout.cm.quarn"
  echo "not a plug-in" >"$here/QuarnMPEGvelintorsk.dll"
  (cd "$here" && env -u LD_LIBRARY_PATH HOME="$home" XDG_CONFIG_HOME="$home" \
     "$1" convert "$samples/pal-vcd.mpg" -o "$home/out" --format avi --frames 5 --audio none --quiet) \
    >"$work/$2.log" 2>&1 || fail "$2: quarn-mpeg convert failed: $(cat "$work/$2.log")"
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$home/out.avi")
  [ "$frames" = 5 ] || fail "$2: the AVI has '$frames' frames, not 5"
}

# ---- cmake --install
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
for f in "${layout[@]}"; do [ -f "$prefix/$f" ] || fail "cmake --install did not write $f"; done
[ -x "$prefix/bin/quarn-mpeg-gui" ] || fail "quarn-mpeg-gui is not executable"
convert_with "$prefix/bin/quarn-mpeg" installed
mkdir -p "$work/links"
ln -s "$prefix/bin/quarn-mpeg" "$work/links/qm"
convert_with "$work/links/qm" symlink

# ---- the Debian package
cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/pkg/quarn-mpeg_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack wrote no .deb: $(cat "$work/cpack.log")"
contents=$(dpkg-deb -c "$deb")
for f in "${layout[@]}"; do
  grep -q " \./usr/$f\$" <<<"$contents" || fail "the package lacks /usr/$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libavcodec libavformat libqt6widgets6 libqt6gui6 libc6 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = quarn-mpeg ] || fail "package name"
grep -q "^Exec=quarn-mpeg-gui" "$prefix/share/applications/org.quarn.QuarnMPEG.desktop" || fail "desktop entry Exec"
dpkg-deb -x "$deb" "$work/root"
convert_with "$work/root/usr/bin/quarn-mpeg" packaged
echo "install-test: ok ($(basename "$deb"))"
