// Plain versions of the engine's speed-critical routines and the one
// dispatch point that overrides them with SIMD versions at first use.
#include "video/engine/Dsp.h"

#include <cstring>

#include "video/engine/McTables.h"

namespace quarn::video {
namespace {

inline uint8_t clampByte(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Mode is x half + 2 * y half, fixed at compile time together with the width. Modes 1 and 3 read
// one sample to the right of the block and modes 2 and 3 one line below it, so src must be
// readable there.
template <int Width, int Mode, bool Average>
void mc(uint8_t* dst, const uint8_t* src, int stride, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < Width; ++x) {
      int p;
      if (Mode == 0) p = src[x];
      else if (Mode == 1) p = (src[x] + src[x + 1] + 1) >> 1;
      else if (Mode == 2) p = (src[x] + src[x + stride] + 1) >> 1;
      else p = (src[x] + src[x + 1] + src[x + stride] + src[x + stride + 1] + 2) >> 2;
      // The average rounds halves up: dst 10 and p 13 give (10 + 13 + 1) >> 1 = 12.
      dst[x] = Average ? uint8_t((dst[x] + p + 1) >> 1) : uint8_t(p);
    }
    dst += stride;
    src += stride;
  }
}

// One sample of the prediction in half-sample case Mode at src[x].
template <int Mode>
inline int predictSample(const uint8_t* src, int x, int stride) {
  if (Mode == 0) return src[x];
  if (Mode == 1) return (src[x] + src[x + 1] + 1) >> 1;
  if (Mode == 2) return (src[x] + src[x + stride] + 1) >> 1;
  return (src[x] + src[x + 1] + src[x + stride] + src[x + stride + 1] + 2) >> 2;
}

// The plain block functions handed to fillMcTables, with size and half-sample cases as template
// arguments.
struct PlainMc {
  template <int Width, int Height, int Mode>
  static void block(uint8_t* dst, const uint8_t* src, int stride) {
    mc<Width, Mode, false>(dst, src, stride, Height);
  }
  template <int Width, int Height, int Mode0, int Mode1>
  static void bi(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int stride) {
    // Each prediction is rounded to a whole sample before the two are averaged, which keeps the
    // result equal to a put followed by an average. Samples 1 and 2 in mode 1 give 2, and with 4
    // from the other source the result is (2 + 4 + 1) >> 1 = 3.
    for (int y = 0; y < Height; ++y, dst += stride, src0 += stride, src1 += stride)
      for (int x = 0; x < Width; ++x)
        dst[x] = uint8_t((predictSample<Mode0>(src0, x, stride) + predictSample<Mode1>(src1, x, stride) + 1) >> 1);
  }
};

// Intra residuals are centred on zero, so -128 becomes 0 and 127 becomes 255; anything outside
// that range saturates.
void putBlockPlain(const int16_t* r, uint8_t* dst, int stride) {
  for (int y = 0; y < 8; ++y, dst += stride, r += 8)
    for (int x = 0; x < 8; ++x) dst[x] = clampByte(r[x] + 128);
}

void addBlockPlain(const int16_t* r, uint8_t* dst, int stride) {
  for (int y = 0; y < 8; ++y, dst += stride, r += 8)
    for (int x = 0; x < 8; ++x) dst[x] = clampByte(dst[x] + r[x]);
}

void dcPutPlain(int v, uint8_t* dst, int stride) {
  uint8_t value = clampByte(v + 128);
  for (int y = 0; y < 8; ++y, dst += stride) std::memset(dst, value, 8);
}

void dcAddPlain(int v, uint8_t* dst, int stride) {
  for (int y = 0; y < 8; ++y, dst += stride)
    for (int x = 0; x < 8; ++x) dst[x] = clampByte(dst[x] + v);
}

// The row mask is ignored because the plain transform works on the full block. The block is zeroed
// after use, since coefficients left behind would leak into the next block decoded there.
void idctFixedPutPlain(int16_t* block, uint8_t* dst, int stride, unsigned /*rows*/) {
  idctFixedPlain(block);
  putBlockPlain(block, dst, stride);
  std::memset(block, 0, 64 * sizeof(int16_t));
}

void idctFixedAddPlain(int16_t* block, uint8_t* dst, int stride, unsigned /*rows*/) {
  idctFixedPlain(block);
  addBlockPlain(block, dst, stride);
  std::memset(block, 0, 64 * sizeof(int16_t));
}

void dcMismatchPutPlain(int dc, uint8_t* dst, int stride) {
  // Splits dc + 4 into 8 * q + r, so that dc = 8 * q + (r - 4). For dc = 21, q is 3 and r is 1,
  // whose table entry was built with dc -3, and 24 - 3 = 21. It holds below zero too, as the shift
  // rounds down: dc = -5 gives q = -1 and r = 7, and -8 + 3 = -5.
  const int q = (dc + 4) >> 3;
  const int16_t* offsets = dcMismatchOffsets()[(dc + 4) & 7];
  for (int y = 0; y < 8; ++y, dst += stride, offsets += 8)
    for (int x = 0; x < 8; ++x) dst[x] = clampByte(q + offsets[x] + 128);
}

void dcMismatchAddPlain(int dc, uint8_t* dst, int stride) {
  const int q = (dc + 4) >> 3;
  const int16_t* offsets = dcMismatchOffsets()[(dc + 4) & 7];
  for (int y = 0; y < 8; ++y, dst += stride, offsets += 8)
    for (int x = 0; x < 8; ++x) dst[x] = clampByte(dst[x] + q + offsets[x]);
}

// Runs the real transform once per remainder, so the shortcut follows any change made to
// idctFixedPlain.
struct OffsetTable {
  alignas(16) DcMismatchOffsets v;
  OffsetTable() {
    for (int r = 0; r < 8; ++r) {
      // The transform works in place, so each remainder needs a freshly zeroed block.
      alignas(16) int16_t block[64] = {};
      block[0] = int16_t(r - 4);
      block[63] = 1;
      idctFixedPlain(block);
      std::memcpy(v[r], block, sizeof block);
    }
  }
};

Dsp makePlain() {
  Dsp d{};
  d.mc[0][0][0] = mc<16, 0, false>;
  d.mc[0][0][1] = mc<16, 1, false>;
  d.mc[0][0][2] = mc<16, 2, false>;
  d.mc[0][0][3] = mc<16, 3, false>;
  d.mc[0][1][0] = mc<8, 0, false>;
  d.mc[0][1][1] = mc<8, 1, false>;
  d.mc[0][1][2] = mc<8, 2, false>;
  d.mc[0][1][3] = mc<8, 3, false>;
  d.mc[1][0][0] = mc<16, 0, true>;
  d.mc[1][0][1] = mc<16, 1, true>;
  d.mc[1][0][2] = mc<16, 2, true>;
  d.mc[1][0][3] = mc<16, 3, true>;
  d.mc[1][1][0] = mc<8, 0, true>;
  d.mc[1][1][1] = mc<8, 1, true>;
  d.mc[1][1][2] = mc<8, 2, true>;
  d.mc[1][1][3] = mc<8, 3, true>;
  fillMcTables<PlainMc>(&d);
  d.putBlock = putBlockPlain;
  d.dcPut = dcPutPlain;
  d.dcAdd = dcAddPlain;
  d.addBlock = addBlockPlain;
  d.idctFixedPut = idctFixedPutPlain;
  d.idctFixedAdd = idctFixedAddPlain;
  d.dcMismatchPut = dcMismatchPutPlain;
  d.dcMismatchAdd = dcMismatchAddPlain;
  return d;
}

Dsp makeDispatched() {
  // Starting from the plain table keeps a usable function in any entry that the SIMD installers do
  // not replace.
  Dsp d = makePlain();
#if defined(QUARN_X86)
  __builtin_cpu_init();
  // SSE2 must come before AVX2: in the reverse order it would overwrite the faster entries.
  if (__builtin_cpu_supports("sse2")) installSse2(&d);
  if (__builtin_cpu_supports("avx2")) installAvx2(&d);
#endif
  return d;
}

}  // namespace

const DcMismatchOffsets& dcMismatchOffsets() {
  // The local static is built on the first call, and the language makes concurrent first calls
  // wait until it is complete.
  static const OffsetTable table;
  return table.v;
}

const Dsp& plainDsp() {
  static const Dsp table = makePlain();
  return table;
}

const Dsp& dsp() {
  static const Dsp table = makeDispatched();
  return table;
}

void mcPlain(int average, int width, int halfpel, uint8_t* dst, const uint8_t* src, int stride,
             int height) {
  // Any width other than 16 selects the 8-wide functions, and the mask keeps halfpel inside its
  // four entries.
  plainDsp().mc[average ? 1 : 0][width == 16 ? 0 : 1][halfpel & 3](dst, src, stride, height);
}

}  // namespace quarn::video
