// Conversion of the host's bottom-up 32-bit frames (B, G, R, unused) into
// planar YUV 4:2:0 for the encoders, read in place. BT.601 colours in the
// limited range (Y 16..235, Cb/Cr 16..240), integer fixed point with 15
// fraction bits. Chroma is sited like FFmpeg's default conversion: each
// chroma sample averages two pixels across and filters four rows with the
// weights 1, 3, 3, 1 (the outer rows clamped at the picture's edges), so the
// result stays within one step of what libswscale gives.
//
// Threads: a converter is used by one thread; its row scratch is allocated
// once in setup, never per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn::plugins {

// Fixed-point coefficients, round(k * 2^15) of the BT.601 matrix scaled to
// the limited range (219/255 for Y, 224/255 for Cb and Cr). The chroma rows
// sum to 0 so that grey gives exactly 128.
namespace yuv601 {
inline constexpr int kShift = 15;
inline constexpr int16_t kYR = 8414, kYG = 16519, kYB = 3208;
inline constexpr int16_t kUR = -4857, kUG = -9535, kUB = 14392;
inline constexpr int16_t kVR = 14392, kVG = -12051, kVB = -2341;
// Y = 16 + the weighted sum, rounded.
inline constexpr int32_t kLumaBias = (16 << kShift) + (1 << (kShift - 1));
// Chroma pairs carry 2 pixels, the row filter weight 8: 16 times the value.
inline constexpr int kChromaShift = kShift + 4;
inline constexpr int32_t kChromaBias = (128 << kChromaShift) + (1 << (kChromaShift - 1));
}  // namespace yuv601

// The row kernels; `pixels` is one picture row of 4-byte pixels.
struct Yuv420Kernels {
  // y[x] for x in [0, width).
  void (*lumaRow)(const uint8_t* pixels, int width, uint8_t* y);
  // Unnormalised chroma of pixel pairs: u[i], v[i] = the coefficient sums
  // of pixels 2i and 2i+1, for i in [0, pairs).
  void (*chromaPairs)(const uint8_t* pixels, int pairs, int32_t* u, int32_t* v);
  // out[i] from four chroma rows with weights 1, 3, 3, 1, for i in [0, count).
  void (*chromaRows)(const int32_t* r0, const int32_t* r1, const int32_t* r2, const int32_t* r3, int count,
                     uint8_t* out);
};

// The plain kernels, and the ones chosen for this processor (chosen once).
const Yuv420Kernels& plainYuv420Kernels();
const Yuv420Kernels& bestYuv420Kernels();
#if defined(QUARN_X86)
// The x86 twins (callers check the processor first).
const Yuv420Kernels* sse2Yuv420Kernels();
const Yuv420Kernels* avx2Yuv420Kernels();
#endif

class Bgr0ToYuv420 {
public:
  // width and height must be even (the encoders' 4:2:0 size).
  void setup(int width, int height, const Yuv420Kernels& kernels = bestYuv420Kernels());

  // top: the picture's top row; rowStep: bytes from a row to the one below
  // (negative for bottom-up frames). Writes width x height luma and the
  // half-size chroma planes with the given line sizes.
  void convert(const uint8_t* top, ptrdiff_t rowStep, uint8_t* y, int yStride, uint8_t* u, int uStride,
               uint8_t* v, int vStride);

private:
  int32_t* uRow(int row) { return rows_.data() + static_cast<size_t>(row & 3) * 2 * pairs_; }
  int32_t* vRow(int row) { return uRow(row) + pairs_; }

  const Yuv420Kernels* kernels_ = nullptr;
  int width_ = 0, height_ = 0, pairs_ = 0;
  std::vector<int32_t> rows_;  // four source rows' chroma pairs (ring by row & 3)
};

}  // namespace quarn::plugins
