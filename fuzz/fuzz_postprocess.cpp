// Fuzzes the post-processing pipeline with arbitrary geometry: source size,
// output size, filter mode, keep-aspect, crop and letterbox values (valid or
// not) and either CPU path. The pipeline must refuse what it cannot do and
// never write outside the output buffer of outputWidth x outputHeight.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "postproc/Bitmap.h"
#include "postproc/PostProcess.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  uint32_t byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  int32_t range(int32_t lo, int32_t hi) { return lo + int32_t((byte() << 8 | byte()) % uint32_t(hi - lo + 1)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  quarn::detectCpu();
  quarn::setUseMmx(int(in.byte() & 1));
  const int32_t sw = in.range(1, 200), sh = in.range(1, 160);
  quarn::PostProcessParams p;
  p.filterMode = in.range(-1, 5);
  p.keepAspect = int32_t(in.byte() & 1);
  p.aspect = in.range(-10, 300) / 200.0;
  // Mostly multiples of 16, sometimes anything.
  auto size16 = [&](int32_t hi) { return (in.byte() & 7) ? in.range(0, hi / 16) * 16 : in.range(-20, hi); };
  p.outputWidth = size16(256);
  p.outputHeight = size16(256);
  p.cropOn = int32_t(in.byte() & 1);
  p.cropTop = in.range(-20, 260);
  p.cropLeft = in.range(-20, 260);
  p.cropWidth = size16(256);
  p.cropHeight = size16(256);
  p.letterboxOn = int32_t(in.byte() & 1);
  p.letterboxTop = in.range(-5, 260);
  p.letterboxBottom = in.range(-5, 260);
  p.letterboxLeft = in.range(-5, 260);
  p.letterboxRight = in.range(-5, 260);

  std::vector<uint32_t> source(size_t(sw) * sh);
  for (auto& px : source) px = in.byte() * 0x010101u ^ in.byte();
  quarn::Bitmap src;
  src.initBuffer(reinterpret_cast<uint8_t*>(source.data()), sw, sh, 32);
  if (src.pitch != sw * 4) return 0;  // odd widths: rows padded; keep a packed buffer simple
  const int32_t fw = quarn::postProcessFrameWidth(p), fh = quarn::postProcessFrameHeight(p);
  const int64_t ow = p.outputWidth > 0 ? p.outputWidth : 1, oh = p.outputHeight > 0 ? p.outputHeight : 1;
  const size_t pixels = size_t(std::max<int64_t>(ow * oh, int64_t(fw > 0 ? fw : 1) * (fh > 0 ? fh : 1)));
  constexpr size_t kGuard = 64;
  std::vector<uint32_t> out(pixels + kGuard, 0xA5A5A5A5u);
  quarn::Bitmap output;
  output.initBuffer(reinterpret_cast<uint8_t*>(out.data()), fw > 0 ? fw : 1, fh > 0 ? fh : 1, 32);
  if (quarn::setupPostProcess(&src, &output, &p) == quarn::kSetupOk) {
    quarn::applyPostProcess(&src, &output, &p);
    // Written only inside outputWidth x outputHeight pixels.
    for (size_t i = size_t(p.outputWidth) * p.outputHeight; i < out.size(); ++i)
      if (out[i] != 0xA5A5A5A5u) std::abort();
  } else if (quarn::applyPostProcess(&src, &output, &p) != 0) {
    std::abort();
  }
  quarn::endPostProcess();
  return 0;
}
