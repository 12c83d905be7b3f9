/*
 * Converts pictures of four bytes per pixel, blue first, to planar YUV 4:2:0. Each chroma sample
 * sums two neighbouring columns and weights four rows 1-3-3-1. setup must run before convert: it
 * chooses the kernels, makes the size even and allocates the ring of chroma row sums. convert
 * overwrites that ring as it moves down the picture, so one object can handle only one conversion
 * at a time.
 */
#include "plugins/common/Bgr0ToYuv420.h"

#include <algorithm>

namespace quarn::plugins {

namespace {

using namespace yuv601;

// Unlike chroma, luma is not clamped: the coefficients and bias must keep the shifted result
// within a byte. The fourth byte of a pixel is ignored.
void lumaRowPlain(const uint8_t* p, int width, uint8_t* y) {
  for (int x = 0; x < width; ++x, p += 4)
    y[x] = static_cast<uint8_t>((kYB * p[0] + kYG * p[1] + kYR * p[2] + kLumaBias) >> kShift);
}

// Stores the plain sum of two pixels, not their average. The row weights add up to 8, so
// chromaRows sees 16 times one pixel's value and kChromaShift has to remove that factor too.
void chromaPairsPlain(const uint8_t* p, int pairs, int32_t* u, int32_t* v) {
  for (int i = 0; i < pairs; ++i, p += 8) {
    const int b = p[0] + p[4], g = p[1] + p[5], r = p[2] + p[6];
    u[i] = kUB * b + kUG * g + kUR * r;
    v[i] = kVB * b + kVG * g + kVR * r;
  }
}

void chromaRowsPlain(const int32_t* r0, const int32_t* r1, const int32_t* r2, const int32_t* r3, int count,
                     uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    const int32_t sum = r0[i] + 3 * (r1[i] + r2[i]) + r3[i];
    out[i] = static_cast<uint8_t>(std::clamp((sum + kChromaBias) >> kChromaShift, 0, 255));
  }
}

const Yuv420Kernels kPlain{lumaRowPlain, chromaPairsPlain, chromaRowsPlain};

const Yuv420Kernels& chooseKernels() {
#if defined(QUARN_X86)
  __builtin_cpu_init();
  // Tested from widest to narrowest, because a processor with AVX2 also reports SSE2.
  if (__builtin_cpu_supports("avx2")) return *avx2Yuv420Kernels();
  if (__builtin_cpu_supports("sse2")) return *sse2Yuv420Kernels();
#endif
  return kPlain;
}

}  // namespace

const Yuv420Kernels& plainYuv420Kernels() { return kPlain; }

const Yuv420Kernels& bestYuv420Kernels() {
  // The processor is queried on the first call only; initialisation of a local static is
  // thread-safe.
  static const Yuv420Kernels& best = chooseKernels();
  return best;
}

void Bgr0ToYuv420::setup(int width, int height, const Yuv420Kernels& kernels) {
  kernels_ = &kernels;
  // Odd sizes lose their last column or row: 721 becomes 720.
  width_ = width & ~1;
  height_ = height & ~1;
  pairs_ = width_ / 2;
  // Four ring rows, each with a U and a V half: a width of 720 gives 360 pairs and 2880 values.
  rows_.assign(static_cast<size_t>(4) * 2 * pairs_, 0);
}

void Bgr0ToYuv420::convert(const uint8_t* top, ptrdiff_t rowStep, uint8_t* y, int yStride, uint8_t* u,
                           int uStride, uint8_t* v, int vStride) {
  if (width_ <= 0 || height_ <= 0) return;
  const Yuv420Kernels& k = *kernels_;
  auto row = [&](int r) { return top + rowStep * r; };
  for (int r = 0; r < height_; ++r) k.lumaRow(row(r), width_, y + static_cast<ptrdiff_t>(yStride) * r);

  // Chroma row j filters source rows 2j-1 .. 2j+2; each source row's pairs
  // are computed once into the ring and used by two chroma rows.
  const int last = height_ - 1;
  // Row 0 is computed ahead because the loop adds only rows r2 and r3; r0 and r1 come from earlier
  // passes. With a height of 4, the first pass filters rows 0, 0, 1, 2 and the second rows 1, 2,
  // 3, 3.
  k.chromaPairs(row(0), pairs_, uRow(0), vRow(0));
  for (int j = 0; 2 * j < height_; ++j) {
    const int r1 = 2 * j, r2 = 2 * j + 1, r3 = std::min(2 * j + 2, last);
    const int r0 = std::max(2 * j - 1, 0);
    k.chromaPairs(row(r2), pairs_, uRow(r2), vRow(r2));
    // At the bottom edge the clamped row is r2 itself; otherwise compute it
    // into its slot (it replaces row r0 - 1, no longer needed).
    int s3 = r3;
    if (r3 != r2) k.chromaPairs(row(r3), pairs_, uRow(r3), vRow(r3));
    else s3 = r2;
    k.chromaRows(uRow(r0), uRow(r1), uRow(r2), uRow(s3), pairs_, u + static_cast<ptrdiff_t>(uStride) * j);
    k.chromaRows(vRow(r0), vRow(r1), vRow(r2), vRow(s3), pairs_, v + static_cast<ptrdiff_t>(vStride) * j);
  }
}

}  // namespace quarn::plugins
