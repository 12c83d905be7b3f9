// postproc_bench IN.bgra W H OUT_W OUT_H [SECONDS [MODE [PATH]]]
// Resizes one top-down BGRA picture repeatedly with every filter mode (or
// only MODE, e.g. "bicubic"), plain and SIMD path (or only PATH, "plain" or
// "simd"), and prints one line per run:
//   <mode> <plain|simd> <output Mpixel/s>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/ThreadCpuTime.h"
#include "postproc/Bitmap.h"
#include "postproc/ResizeEngine.h"

using namespace quarn;

namespace {

using bench::threadCpuSeconds;

// Returns output megapixels per second of thread CPU time. 240 frames of 720x576 in 0.5 s give 240
// * 414720 / 0.5 / 1e6 = 199.1.
double measure(const Bitmap& src, Bitmap& dst, double seconds) {
  resizeFrame(src, dst);  // warm-up
  int64_t frames = 0;
  const double start = threadCpuSeconds();
  double elapsed = 0;
  do {
    // The clock is read once per eight frames to keep its own cost small. The loop body runs at
    // least once, so even a time of 0 seconds measures one batch.
    for (int i = 0; i < 8; ++i) resizeFrame(src, dst);
    frames += 8;
    elapsed = threadCpuSeconds() - start;
  } while (elapsed < seconds);
  return double(frames) * dst.width * dst.height / elapsed / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: postproc_bench IN.bgra W H OUT_W OUT_H [SECONDS]\n");
    return 2;
  }
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  const int ow = std::atoi(argv[4]), oh = std::atoi(argv[5]);
  const double seconds = argc > 6 ? std::atof(argv[6]) : 0.5;
  const char* onlyMode = argc > 7 ? argv[7] : nullptr;
  const char* onlyPath = argc > 8 ? argv[8] : nullptr;
  std::vector<uint8_t> raw(size_t(w) * h * 4);
  FILE* f = std::fopen(argv[1], "rb");
  // A file shorter than W * H * 4 bytes is refused; bytes beyond that are ignored.
  if (!f || std::fread(raw.data(), 1, raw.size(), f) != raw.size()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::fclose(f);
  decodedFrame.initBuffer(decodedFrameBuffer(), w, h, 32);
  // The file is top-down, so its row y goes to bitmap row h - 1 - y: with 576 rows, file row 0
  // lands in row 575.
  for (int y = 0; y < h; ++y) std::memcpy(decodedFrame.row(h - 1 - y), raw.data() + size_t(y) * w * 4, size_t(w) * 4);
  outputFrame.initBuffer(outputFrameBuffer(), ow, oh, 32);
  detectCpu();
  // The position in this list is also the number cast to FilterMode below, so the order must
  // follow that enum.
  const char* names[] = {"nearest", "bilinear", "bicubic", "precise-bilinear", "precise-bicubic"};
  for (int mode = 0; mode < 5; ++mode)
    for (int simd = 0; simd < 2; ++simd) {
      if (onlyMode && std::strcmp(onlyMode, names[mode]) != 0) continue;
      if (onlyPath && std::strcmp(onlyPath, simd ? "simd" : "plain") != 0) continue;
      // The simd pass turns the switch on only where mmxPresent is set; otherwise it runs with 0,
      // like the plain pass.
      setUseMmx(simd && mmxPresent ? 1 : 0);
      if (!configureResize(ow, oh, false, 0, FilterMode(mode), decodedFrame)) return 1;
      // Configuring and releasing stay outside measure, so the set-up cost of a filter is not part
      // of its speed.
      const double mpix = measure(decodedFrame, outputFrame, seconds);
      releaseResize();
      std::printf("%s %s %.1f\n", names[mode], simd ? "simd" : "plain", mpix);
      // Shows each result as soon as it is measured, even when the output goes to a pipe.
      std::fflush(stdout);
    }
  return 0;
}
