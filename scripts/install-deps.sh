#!/usr/bin/env bash
# Installs every Debian package that building, testing, generating the test
# samples and benchmarking need. Safe to run again: when everything is there
# already it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential      # g++ and make: the compiler
  cmake                # the build system
  ninja-build          # the build tool CMake drives
  pkg-config           # finds FFmpeg's libraries for the plug-ins
  ccache               # faster rebuilds (used when present)
  clang                # libFuzzer targets (clang -fsanitize=fuzzer)
  libclang-rt-14-dev   # clang's sanitizer and fuzzer runtimes
  libgtest-dev         # GoogleTest: the unit and end-to-end tests
  libgmock-dev         # GoogleMock, part of the GoogleTest package set
  libbenchmark-dev     # Google Benchmark for the micro-benchmarks under bench/
  qt6-base-dev         # Qt 6 Widgets: the desktop program and the plug-ins' settings dialogs
  libxkbcommon-dev     # needed by Qt 6's CMake package
  qt6-qpa-plugins      # Qt's platform plug-ins: offscreen for the window tests, xcb under Xvfb
  xvfb                 # a real X server for the desktop program's window tests
  xauth                # used by xvfb-run
  imagemagick          # screenshots of the window under Xvfb (import)
  xdotool              # drives the desktop program under Xvfb in its end-to-end test (keys, typing)
  dpkg-dev             # dpkg-shlibdeps: the Debian package's library dependencies (CPack)
  file                 # CPack's Debian generator finds the package's programs and libraries with it
  libavcodec-dev       # encoders inside the output plug-ins (never linked by the host)
  libavformat-dev      # AVI and MPEG muxers inside the output plug-ins
  libavutil-dev        # FFmpeg utility library for the plug-ins
  libswscale-dev       # BGRA -> encoder pixel format inside the plug-ins
  libswresample-dev    # audio sample-format conversion inside the plug-ins
  ffmpeg               # sample generation, and ffmpeg/ffprobe as test oracles and benchmark peers
  mjpegtools           # mpeg2enc/mplex: the 3:2-pulldown and field-picture samples
  mpeg2dec             # libmpeg2's mpeg2dec: video-decoding benchmark peer
  liba52-0.7.4-dev     # its a52dec program: the AC-3 decoding benchmark peer (no package of that name in Debian 12)
  mpg123               # mpg123: MPEG audio (Layer II) decoding benchmark peer (bench/audio/run-mpa.sh)
  valgrind             # memory and instruction-count checks in the benchmarks
  time                 # /usr/bin/time -v: peak memory in the benchmarks
  python3              # small helper scripts in the tests and benchmarks
  bc                   # arithmetic in the benchmark scripts
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "${missing[@]}"
