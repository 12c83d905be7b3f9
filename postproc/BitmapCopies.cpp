// Bitmap rectangle copies with pixel-format conversion, the 32 -> 16-bit
// copies, the lookup-table copies and the rectangle fill. Rectangles take y
// from the top of the picture.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "postproc/Bitmap.h"

namespace quarn {
namespace {

// Address of pixel x in rectangle row r (0 = the rectangle's top row).
inline uint8_t* rectRow(const Bitmap& b, int32_t x, int32_t y, int32_t r) {
  // Memory row 0 is the bottom of the picture, so the row index is mirrored: with height 480, y =
  // 0 and r = 0 this is memory row 479, and a larger r moves down the picture to a lower row. The
  // casts to ptrdiff_t keep the products out of 32-bit arithmetic.
  return b.pixels + ptrdiff_t(b.height - y - 1 - r) * b.pitch + ptrdiff_t(x) * (b.bitsPerPixel / 8);
}

// Going through memcpy avoids any alignment or aliasing demand on the byte pointer.
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Low bits are cut off, not rounded. White (255, 255, 255) becomes 0x7FFF; bit 15 stays 0.
inline uint16_t to555(uint32_t b, uint32_t g, uint32_t r) {
  return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}
// Green keeps six bits here, so white becomes 0xFFFF.
inline uint16_t to565(uint32_t b, uint32_t g, uint32_t r) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
// x1r5g5b5 -> B, G, R with the low three bits zero.
inline void from555(uint16_t v, uint8_t* bgr) {
  // The top value 31 expands to 248, not 255. Only three bytes are written, so 32-bit callers must
  // set the fourth themselves.
  bgr[0] = static_cast<uint8_t>((v & 0x1F) << 3);
  bgr[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
  bgr[2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
}

using RowConverter = void (*)(uint8_t* dst, const uint8_t* src, int32_t w);

// Copies 16-bit pixels as they are, so r5g6b5 data survives even though the converting routines
// assume x1r5g5b5.
void copy16(uint8_t* d, const uint8_t* s, int32_t w) { std::memcpy(d, s, size_t(w) * 2); }
void copy24(uint8_t* d, const uint8_t* s, int32_t w) { std::memcpy(d, s, size_t(w) * 3); }
void copy32(uint8_t* d, const uint8_t* s, int32_t w) { std::memcpy(d, s, size_t(w) * 4); }
void c16from24(uint8_t* d, const uint8_t* s, int32_t w) {
  for (int32_t i = 0; i < w; ++i, s += 3) store16(d + 2 * i, to555(s[0], s[1], s[2]));
}
void c16from32(uint8_t* d, const uint8_t* s, int32_t w) {
  for (int32_t i = 0; i < w; ++i, s += 4) store16(d + 2 * i, to555(s[0], s[1], s[2]));
}
void c24from16(uint8_t* d, const uint8_t* s, int32_t w) {
  for (int32_t i = 0; i < w; ++i) from555(load16(s + 2 * i), d + 3 * i);
}
void c24from32(uint8_t* d, const uint8_t* s, int32_t w) {
  for (int32_t i = 0; i < w; ++i) std::memcpy(d + 3 * i, s + 4 * i, 3);
}
void c32from16(uint8_t* d, const uint8_t* s, int32_t w) {
  for (int32_t i = 0; i < w; ++i) {
    from555(load16(s + 2 * i), d + 4 * i);
    d[4 * i + 3] = 0;
  }
}
void c32from24(uint8_t* d, const uint8_t* s, int32_t w) {
  for (int32_t i = 0; i < w; ++i) {
    std::memcpy(d + 4 * i, s + 3 * i, 3);
    d[4 * i + 3] = 0;
  }
}

// Indexed by (destination bits / 8) * 3 + (source bits / 8) - 8.
const RowConverter kConverters[9] = {copy16,    c16from24, c16from32,  // 16 <- 16, 24, 32
                                     c24from16, copy24,    c24from32,  // 24 <- 16, 24, 32
                                     c32from16, c32from24, copy32};    // 32 <- 16, 24, 32

bool isDepth(int32_t bits) { return bits == 16 || bits == 24 || bits == 32; }

// Expects dst to be 16, 24 or 32 bits deep and the rectangle to be clipped already. Pixel bytes
// index the palette unchecked, so it needs all 256 entries.
void blitFromPalette(Bitmap& dst, int32_t dx, int32_t dy, const Bitmap& src, int32_t sx, int32_t sy,
                     int32_t w, int32_t h) {
  // Without a colour table the indices have no colours, and the destination stays untouched.
  if (!src.palette) return;
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* in = rectRow(src, sx, sy, r);
    uint8_t* out = rectRow(dst, dx, dy, r);
    for (int32_t i = 0; i < w; ++i) {
      const RgbQuad& q = src.palette[in[i]];
      if (dst.bitsPerPixel == 16) store16(out + 2 * i, to555(q.blue, q.green, q.red));
      else if (dst.bitsPerPixel == 24) std::memcpy(out + 3 * i, &q, 3);
      else std::memcpy(out + 4 * i, &q, 4);
    }
  }
}

}  // namespace

// Trims against the source first, then against this bitmap, moving both origins together so that
// source and destination pixels stay paired. The arguments are overwritten even when the result is
// false.
bool Bitmap::clipRect(int32_t& dstX, int32_t& dstY, const Bitmap& source, int32_t& srcX,
                      int32_t& srcY, int32_t& w, int32_t& h) const {
  // 64-bit arithmetic: extreme arguments cannot overflow into a bogus
  // rectangle.
  int64_t dx = dstX, dy = dstY, sx = srcX, sy = srcY, cw = w, ch = h;
  // -1 has to be resolved before any trimming; other negative sizes end up as an empty rectangle.
  if (cw == -1) cw = source.width;
  if (ch == -1) ch = source.height;
  if (sx < 0) { cw += sx; dx -= sx; sx = 0; }
  if (sy < 0) { ch += sy; dy -= sy; sy = 0; }
  if (sx + cw > source.width) cw = source.width - sx;
  if (sy + ch > source.height) ch = source.height - sy;
  // For dstX = -10, srcX = 0 and w = 100 this gives dstX 0, srcX 10 and w 90. srcX + w stays 100,
  // so the source limit checked above still holds.
  if (dx < 0) { cw += dx; sx -= dx; dx = 0; }
  if (dy < 0) { ch += dy; sy -= dy; dy = 0; }
  if (dx + cw > width) cw = width - dx;
  if (dy + ch > height) ch = height - dy;
  const bool ok = cw > 0 && ch > 0;
  // Clamping matters only for rejected rectangles, whose values may lie outside 32 bits; an
  // accepted one fits.
  auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  dstX = narrow(dx);
  dstY = narrow(dy);
  srcX = narrow(sx);
  srcY = narrow(sy);
  w = narrow(cw);
  h = narrow(ch);
  return ok;
}

void Bitmap::blit(int32_t dx, int32_t dy, const Bitmap& src, int32_t sx, int32_t sy, int32_t w,
                  int32_t h) {
  // clipRect rewrites the by-value parameters, so everything below works with the trimmed
  // rectangle.
  if (!pixels || !src.pixels || !clipRect(dx, dy, src, sx, sy, w, h)) return;
  if (src.bitsPerPixel == 8 && isDepth(bitsPerPixel)) {
    blitFromPalette(*this, dx, dy, src, sx, sy, w, h);
    return;
  }
  if (!isDepth(bitsPerPixel) || !isDepth(src.bitsPerPixel)) return;
  // The two isDepth tests keep the index within 0 to 8. For 32 <- 24 it is 4 * 3 + 3 - 8 = 7,
  // which is c32from24.
  const RowConverter convert = kConverters[(bitsPerPixel / 8) * 3 + (src.bitsPerPixel / 8) - 8];
  for (int32_t r = 0; r < h; ++r) convert(rectRow(*this, dx, dy, r), rectRow(src, sx, sy, r), w);
}

namespace {

// Plain rule: 5-bit channel (249 v + d) >> 11, 6-bit green (249 v + d) >> 10.
uint16_t ditherPlain(uint32_t p, int32_t d, bool rgb565) {
  // d runs from 0 to 1920. The factor 249 keeps the result in range: for 255, 63495 + 1920 =
  // 65415, and >> 11 gives 31, not 32. A value of 100 gives 12 with d = 0 and 13 with d = 1920,
  // which is the dither.
  const int32_t b = p & 255, g = (p >> 8) & 255, r = (p >> 16) & 255;
  const int32_t b5 = (249 * b + d) >> 11, r5 = (249 * r + d) >> 11;
  if (rgb565) return static_cast<uint16_t>(r5 << 11 | ((249 * g + d) >> 10) << 5 | b5);
  return static_cast<uint16_t>(r5 << 10 | ((249 * g + d) >> 11) << 5 | b5);
}

// SIMD-path rule: an 8-bit value (m v + d) >> 8 (saturated), top bits kept;
// m = 241 for 5-bit channels, 249 with the offset halved for 6-bit green.
uint16_t ditherWide(uint32_t p, int32_t d, bool rgb565) {
  // For a 5-bit channel of 100, d = 0 gives 24100 >> 8 = 94 and then 11, while d = 1920 gives 101
  // and then 12. The plain rule yields 12 and 13, so the two paths are not interchangeable bit for
  // bit.
  auto eight = [](int32_t m, int32_t v, int32_t off) {
    const int32_t e = (m * v + off) >> 8;
    return e > 255 ? 255 : e;
  };
  const int32_t b = p & 255, g = (p >> 8) & 255, r = (p >> 16) & 255;
  const int32_t b5 = eight(241, b, d) >> 3, r5 = eight(241, r, d) >> 3;
  if (rgb565) return static_cast<uint16_t>(r5 << 11 | (eight(249, g, d >> 1) >> 2) << 5 | b5);
  return static_cast<uint16_t>(r5 << 10 | (eight(241, g, d) >> 3) << 5 | b5);
}

uint16_t undithered(uint32_t p, bool rgb565) {
  return rgb565 ? to565(p & 255, (p >> 8) & 255, (p >> 16) & 255)
                : to555(p & 255, (p >> 8) & 255, (p >> 16) & 255);
}

}  // namespace

void Bitmap::blitTo16Dithered(int32_t dx, int32_t dy, const Bitmap& src, int32_t sx, int32_t sy,
                              int32_t w, int32_t h, bool rgb565) {
  // Other depth pairs use the ordinary conversion, where rgb565 has no influence.
  if (src.bitsPerPixel != 32 || bitsPerPixel != 16) {
    blit(dx, dy, src, sx, sy, w, h);
    return;
  }
  if (!pixels || !src.pixels || !clipRect(dx, dy, src, sx, sy, w, h)) return;
  // Read once per call, so one rectangle never mixes the two rules.
  const bool wide = useMmx;
  // Without dither: the odd last pixel (plain rule) or the last w mod 4
  // pixels (SIMD rule).
  const int32_t dithered = wide ? w - w % 4 : w - w % 2;
  // Carries the dither phase from row to row, so the rows cannot be reordered or processed
  // independently without recomputing it.
  int32_t base = 0;
  // Rows go from the rectangle's lowest memory row upward.
  for (int32_t r = h - 1; r >= 0; --r) {
    const uint8_t* in = rectRow(src, sx, sy, r);
    uint8_t* out = rectRow(*this, dx, dy, r);
    int32_t s = base;
    for (int32_t i = 0; i < dithered; ++i) {
      // Neighbouring pixels differ by 1024. From s = 0 the plain path uses 0, 1024, 256, 1280 and
      // repeats; the SIMD rule uses 0, 1024, 0, 1024, then 256, 1280, 256, 1280.
      const int32_t d = (i & 1) ? (s ^ 1024) : s;
      const uint32_t p = load32(in + 4 * i);
      store16(out + 2 * i, wide ? ditherWide(p, d, rgb565) : ditherPlain(p, d, rgb565));
      if ((i & (wide ? 3 : 1)) == (wide ? 3 : 1)) s ^= 256;
    }
    for (int32_t i = dithered; i < w; ++i) store16(out + 2 * i, undithered(load32(in + 4 * i), rgb565));
    const int32_t remaining = r + 1;
    // Four rows make a cycle. With an even h the bases are 0, 1536, 384, 1920; with an odd h they
    // are 0, 1920, 384, 1536.
    base ^= (remaining & 1) ? 1920 : 1536;
  }
}

void Bitmap::blitTo565(int32_t dx, int32_t dy, const Bitmap& src, int32_t sx, int32_t sy, int32_t w,
                       int32_t h) {
  if (src.bitsPerPixel != 32 || bitsPerPixel != 16) {
    blit(dx, dy, src, sx, sy, w, h);
    return;
  }
  if (!pixels || !src.pixels || !clipRect(dx, dy, src, sx, sy, w, h)) return;
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* in = rectRow(src, sx, sy, r);
    uint8_t* out = rectRow(*this, dx, dy, r);
    for (int32_t i = 0; i < w; ++i) store16(out + 2 * i, undithered(load32(in + 4 * i), true));
  }
}

namespace {

// Checks neither depth nor pointers, so callers must do that first. Each pixel is read before its
// result is stored, so a bitmap can be mapped onto itself at the same position.
template <typename Map>
void mapRect(Bitmap& dst, int32_t dx, int32_t dy, const Bitmap& src, int32_t sx, int32_t sy, int32_t w,
             int32_t h, Map map) {
  if (!dst.clipRect(dx, dy, src, sx, sy, w, h)) return;
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* in = rectRow(src, sx, sy, r);
    uint8_t* out = rectRow(dst, dx, dy, r);
    for (int32_t i = 0; i < w; ++i) {
      const uint32_t p = load32(in + 4 * i);
      store32(out + 4 * i, map(p & 255, (p >> 8) & 255, (p >> 16) & 255));
    }
  }
}

}  // namespace

// True means the arguments were accepted, even if clipping left nothing to write.
bool Bitmap::mapChannels8(int32_t dx, int32_t dy, const Bitmap& src, int32_t sx, int32_t sy, int32_t w,
                          int32_t h, const uint8_t* t) {
  if (bitsPerPixel != 32) return false;
  // The source is read as 32-bit pixels: refuse any other depth instead of
  // reading past its rows.
  if (src.bitsPerPixel != 32 || !t || !pixels || !src.pixels) return false;
  mapRect(*this, dx, dy, src, sx, sy, w, h, [t](uint32_t b, uint32_t g, uint32_t r) {
    // With t[v] = 255 - v, the pixel B 10, G 20, R 30 becomes 0x00E1EBF5. The X byte always ends
    // up 0.
    return uint32_t(t[b]) | uint32_t(t[g]) << 8 | uint32_t(t[r]) << 16;
  });
  return true;
}

bool Bitmap::mapChannels32(int32_t dx, int32_t dy, const Bitmap& src, int32_t sx, int32_t sy,
                           int32_t w, int32_t h, const uint32_t* t) {
  if (bitsPerPixel != 32) return false;
  if (src.bitsPerPixel != 32 || !t || !pixels || !src.pixels) return false;
  mapRect(*this, dx, dy, src, sx, sy, w, h, [t](uint32_t b, uint32_t g, uint32_t r) {
    // Each entry carries three results: its low byte serves blue, the next green and the third
    // red, so one table can hold a separate curve per channel.
    return (t[b] & 0xFFu) | (t[g] & 0xFF00u) | (t[r] & 0xFF0000u);
  });
  return true;
}

bool Bitmap::fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t value) {
  if (bitsPerPixel != 32 || !pixels) return false;
  int64_t fx = x, fy = y, fw = w, fh = h;  // 64-bit: no overflow on extreme arguments
  if (fw == -1) fw = width;
  if (fh == -1) fh = height;
  // Cutting off the left part shrinks the width by the same amount: x = -5 with w = 20 becomes x =
  // 0 with w = 15.
  if (fx < 0) { fw += fx; fx = 0; }
  if (fy < 0) { fh += fy; fy = 0; }
  if (fx + fw > width) fw = width - fx;
  if (fy + fh > height) fh = height - fy;
  // Unlike the mapping routines, an empty rectangle counts as false here.
  if (fw <= 0 || fh <= 0) return false;
  x = static_cast<int32_t>(fx);
  y = static_cast<int32_t>(fy);
  w = static_cast<int32_t>(fw);
  h = static_cast<int32_t>(fh);
  for (int32_t r = 0; r < h; ++r) {
    uint32_t* out = reinterpret_cast<uint32_t*>(rectRow(*this, x, y, r));
    // The value is stored whole, X byte included.
    for (int32_t i = 0; i < w; ++i) out[i] = value;
  }
  return true;
}

}  // namespace quarn
