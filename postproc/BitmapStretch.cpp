// Bitmap::stretchNearest and Bitmap::stretchBilinear: 32-bit stretches with
// 32.32 fixed-point positions; y values are memory rows.
#include <algorithm>
#include <cmath>

#include "postproc/Bitmap.h"
#include "postproc/ResizeKernels.h"

namespace quarn {
namespace {

constexpr double kTwo32 = 4294967296.0;

bool stretchAllowed(const Bitmap& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                    const Bitmap& src, double sx, double sy, double sw, double sh) {
  if (dst.bitsPerPixel != 32 || src.bitsPerPixel != 32 || !dst.pixels || !src.pixels) return false;
  if (dw < 1 || dh < 1 || dx < 0 || dy < 0) return false;
  if (int64_t(dx) + dw > dst.width || int64_t(dy) + dh > dst.height) return false;
  if (src.width < 1 || src.height < 1) return false;
  auto inside = [](double v, int32_t limit) { return v >= 0 && v <= limit; };
  return inside(sx, src.width) && inside(sy, src.height) && inside(sx + sw, src.width) &&
         inside(sy + sh, src.height);
}

inline int32_t channel(uint32_t p, int c) { return static_cast<int32_t>((p >> (8 * c)) & 255); }

}  // namespace

bool Bitmap::stretchNearest(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Bitmap& src,
                            double sx, double sy, double sw, double sh) {
  if (!stretchAllowed(*this, dx, dy, dw, dh, src, sx, sy, sw, sh)) return false;
  const int64_t stepX = static_cast<int64_t>(sw * kTwo32 / dw);
  const int64_t stepY = static_cast<int64_t>(sh * kTwo32 / dh);
  const int64_t startX = toFixed32(sx, -sw) + stepX / 2;
  const int64_t startY = toFixed32(sy, -sh) + stepY / 2;
  const int32_t lastColumn = src.width - 1, lastRow = src.height - 1;
  for (int32_t j = 0; j < dh; ++j) {
    const int32_t sr = static_cast<int32_t>(std::clamp<int64_t>((startY + j * stepY) >> 32, 0, lastRow));
    const uint32_t* in = reinterpret_cast<const uint32_t*>(src.row(sr));
    uint32_t* out = reinterpret_cast<uint32_t*>(row(dy + j)) + dx;
    int64_t X = startX;
    for (int32_t i = 0; i < dw; ++i, X += stepX)
      out[i] = in[std::clamp<int64_t>(X >> 32, 0, lastColumn)];
  }
  return true;
}

namespace {

uint32_t edgeBlend(uint32_t p0, uint32_t p1, int32_t wy) {
  uint32_t v = 0;
  for (int ch = 0; ch < 3; ++ch)
    v |= static_cast<uint32_t>((channel(p0, ch) * (16 - wy) + channel(p1, ch) * wy) >> 4) << (8 * ch);
  return v;
}

uint32_t bilinearPixel(const uint32_t* r0, const uint32_t* r1, int32_t x0, int32_t wx, int32_t wy) {
  uint32_t v = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t top = channel(r0[x0], ch) * (16 - wx) + channel(r0[x0 + 1], ch) * wx;
    const int32_t bottom = channel(r1[x0], ch) * (16 - wx) + channel(r1[x0 + 1], ch) * wx;
    v |= static_cast<uint32_t>((top * (16 - wy) + bottom * wy) >> 8) << (8 * ch);
  }
  return v;
}

// Channels B, G, R spread into 16-bit lanes of a 64-bit word.
inline uint64_t spread(uint32_t p) {
  return (p & 0xFFull) | (uint64_t(p & 0xFF00) << 8) | (uint64_t(p & 0xFF0000) << 16);
}

// Plain path for the columns before the edge: the vertical blend once per
// source column (lanes at most 4080), then the horizontal blend per output
// column (lanes at most 65280, so no lane carries into the next). Same
// products as bilinearPixel. False when the span does not fit the buffer.
bool bilinearRowSpread(uint32_t* out, const uint32_t* r0, const uint32_t* r1, int32_t count,
                       int64_t startX, int64_t stepX, int32_t wy) {
  constexpr int32_t kMaxSpan = 2048;
  if (count < 1) return true;
  const int32_t first = static_cast<int32_t>(startX >> 32);
  const int32_t last = static_cast<int32_t>((startX + (count - 1) * stepX) >> 32) + 1;
  if (last - first + 1 > kMaxSpan) return false;
  uint64_t column[kMaxSpan];
  for (int32_t x = first; x <= last; ++x)
    column[x - first] = spread(r0[x]) * uint64_t(16 - wy) + spread(r1[x]) * uint64_t(wy);
  int64_t X = startX;
  for (int32_t i = 0; i < count; ++i, X += stepX) {
    const int32_t x0 = static_cast<int32_t>(X >> 32) - first;
    const uint64_t wx = static_cast<uint32_t>(X) >> 28;
    const uint64_t v = ((column[x0] * (16 - wx) + column[x0 + 1] * wx) >> 8) & 0x000000FF00FF00FFull;
    out[i] = static_cast<uint32_t>(v & 0xFF) | static_cast<uint32_t>((v >> 8) & 0xFF00) |
             static_cast<uint32_t>((v >> 16) & 0xFF0000);
  }
  return true;
}

int64_t bilinearStep(double s, int32_t d) {
  const double g = s >= 1 ? s - 1 : (s <= -1 ? s + 1 : 0);
  // A single output column or row samples only the start.
  return d > 1 ? static_cast<int64_t>(g * kTwo32 / (d - 1)) : 0;
}

}  // namespace

bool Bitmap::stretchBilinear(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Bitmap& src,
                             double sx, double sy, double sw, double sh) {
  if (!stretchAllowed(*this, dx, dy, dw, dh, src, sx, sy, sw, sh)) return false;
  const int64_t stepX = bilinearStep(sw, dw), stepY = bilinearStep(sh, dh);
  const int64_t startX = static_cast<int64_t>(std::floor(sx * kTwo32 + 0.5)) - (sw < 0 ? 1 : 0);
  const int64_t startY = static_cast<int64_t>(std::floor(sy * kTwo32 + 0.5)) - (sh < 0 ? 1 : 0);
  const int32_t M = src.width - 1, lastRow = src.height - 1;
  // Columns at or beyond column M blend vertically only: with a positive
  // step they are the last ones; otherwise any column may be one.
  // With a positive step the edge columns are the last dw - plainEnd ones:
  // plainEnd = (M * 2^32 - startX - 1) / stepX + 1, the first column at or
  // beyond column M (0 when the start already lies there).
  int32_t plainEnd = dw;
  if (stepX > 0) {
    const int64_t edgeLimit = int64_t(M) << 32;
    if (startX >= edgeLimit) plainEnd = 0;
    else if (startX + (dw - 1) * stepX >= edgeLimit)
      plainEnd = static_cast<int32_t>(std::min<int64_t>(dw, (edgeLimit - startX - 1) / stepX + 1));
  }
  const bool simd = useMmx && stepX > 0 && startX >= 0;
  for (int32_t j = 0; j < dh; ++j) {
    const int64_t Y = startY + j * stepY;
    const int32_t y0 = static_cast<int32_t>(std::clamp<int64_t>(Y >> 32, 0, lastRow));
    const int32_t wy = static_cast<int32_t>(static_cast<uint32_t>(Y) >> 28);
    const int32_t y1 = y0 == lastRow ? y0 : y0 + 1;
    const uint32_t* r0 = reinterpret_cast<const uint32_t*>(src.row(y0));
    const uint32_t* r1 = reinterpret_cast<const uint32_t*>(src.row(y1));
    uint32_t* out = reinterpret_cast<uint32_t*>(row(dy + j)) + dx;
    int32_t i = 0;
    if (simd && plainEnd > 0) {
      postproc::activeKernels().bilinearRow(out, r0, r1, plainEnd, startX, stepX, wy);
      i = plainEnd;
    } else if (stepX > 0 && startX >= 0 && bilinearRowSpread(out, r0, r1, plainEnd, startX, stepX, wy)) {
      i = plainEnd;
    }
    int64_t X = startX + i * stepX;
    for (; i < dw; ++i, X += stepX) {
      const int32_t x0 = static_cast<int32_t>(std::clamp<int64_t>(X >> 32, 0, M));
      const int32_t wx = static_cast<int32_t>(static_cast<uint32_t>(X) >> 28);
      out[i] = (x0 >= M || i >= plainEnd) ? edgeBlend(r0[x0], r1[x0], wy)
                                          : bilinearPixel(r0, r1, x0, wx, wy);
    }
  }
  return true;
}

}  // namespace quarn
