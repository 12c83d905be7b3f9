// Helpers of the post-processing tests: owned 32-bit images, random fills,
// a guard that restores the CPU path flags.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "postproc/Bitmap.h"
#include "postproc/ResizeKernels.h"

namespace quarn::test {

// A bitmap with its own buffer (rows padded to 8 bytes) plus guard bytes
// after the image, filled with a known value.
struct OwnedBitmap {
  std::vector<uint8_t> storage;
  Bitmap bitmap;
  static constexpr size_t kGuardBytes = 64;

  OwnedBitmap(int32_t w, int32_t h, int32_t bpp = 32, uint8_t fill = 0) {
    Bitmap probe;
    probe.initBuffer(nullptr, w, h, bpp);
    storage.assign(size_t(probe.imageSize) + kGuardBytes, fill);
    bitmap.initBuffer(storage.data(), w, h, bpp);
  }
  uint32_t& at(int32_t x, int32_t memoryRow) {
    return reinterpret_cast<uint32_t*>(bitmap.row(memoryRow))[x];
  }
  uint32_t at(int32_t x, int32_t memoryRow) const {
    return reinterpret_cast<const uint32_t*>(bitmap.row(memoryRow))[x];
  }
  bool guardIntact(uint8_t fill = 0) const {
    for (size_t i = size_t(bitmap.imageSize); i < storage.size(); ++i)
      if (storage[i] != fill) return false;
    return true;
  }
};

inline void fillRandom(OwnedBitmap& b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < b.bitmap.height; ++y)
    for (int32_t x = 0; x < b.bitmap.width; ++x) b.at(x, y) = rng() & 0xFFFFFF;
}

// A smooth picture with some detail: gradients plus a few hard edges.
inline void fillPattern(OwnedBitmap& b) {
  for (int32_t y = 0; y < b.bitmap.height; ++y)
    for (int32_t x = 0; x < b.bitmap.width; ++x) {
      const uint32_t blue = (x * 255) / std::max(1, b.bitmap.width - 1);
      const uint32_t green = (y * 255) / std::max(1, b.bitmap.height - 1);
      const uint32_t red = ((x / 24 + y / 24) & 1) ? 220 : 30;
      b.at(x, y) = blue | green << 8 | red << 16;
    }
}

inline uint32_t bgr(uint32_t p) { return p & 0xFFFFFF; }

// Restores useMmx and the SIMD level at scope exit.
struct CpuPathGuard {
  bool savedMmx = useMmx;
  postproc::SimdLevel savedLevel = postproc::selectedSimd();
  ~CpuPathGuard() {
    useMmx = savedMmx;
    postproc::selectSimd(savedLevel);
  }
};

}  // namespace quarn::test
