// SSE2 versions of the engine's speed-critical routines: iDCT type 1 with
// the reconstruction fused in, block reconstruction and motion
// compensation. Each gives exactly the results of its plain twin.
#include <emmintrin.h>

#include <cstdint>

#include "video/engine/Dsp.h"
#include "video/engine/McTables.h"
#include "video/engine/x86/IdctFixedSimd.h"

namespace quarn::video {
namespace {

// Unlike idctFixedPutSimd, this leaves the residual unchanged, so clearing it for the next block
// is up to the caller. The loads are unaligned, so residual needs no 16-byte alignment.
void putBlockSse2(const int16_t* residual, uint8_t* dst, int stride) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8 * i));
  writePut(r, dst, stride);
}

void addBlockSse2(const int16_t* residual, uint8_t* dst, int stride) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8 * i));
  writeAdd(r, dst, stride);
}

void dcPutSse2(int v, uint8_t* dst, int stride) {
  // Clamping before the cast keeps clamped + 128 within 0..255: v = 200 becomes 127 and fills the
  // block with 255, where a bare cast of 328 would wrap to 72.
  int clamped = v < -128 ? -128 : (v > 127 ? 127 : v);
  const __m128i value = _mm_set1_epi8(char(clamped + 128));
  for (int i = 0; i < 8; ++i, dst += stride) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), value);
}

void dcAddSse2(int v, uint8_t* dst, int stride) {
  const __m128i z = _mm_setzero_si128();
  // Limits v to the lane range, since a plain cast would turn 40000 into -25536 and darken the
  // block instead of saturating it.
  int clamped = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
  const __m128i add = _mm_set1_epi16(int16_t(clamped));
  for (int i = 0; i < 8; ++i, dst += stride) {
    __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), z);
    // The saturating add holds 32767 + 255 at 32767, which packs to 255; a wrapping add would go
    // negative and pack to 0.
    __m128i r = _mm_adds_epi16(p, add);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(r, r));
  }
}

// Splits dc + 4 into quotient and remainder by 8: the quotient is common to all 64 samples, the
// remainder selects a table of per-sample offsets. For dc = 13, 17 gives 2 and table 1; for dc =
// -5, -1 gives -1 and table 7, so negative values split consistently too. The offset tables must
// be 16-byte aligned for the load below.
inline void dcMismatchRows(int dc, __m128i* r) {
  const __m128i q = _mm_set1_epi16(int16_t((dc + 4) >> 3));
  const int16_t* offsets = dcMismatchOffsets()[(dc + 4) & 7];
  for (int i = 0; i < 8; ++i)
    r[i] = _mm_add_epi16(q, _mm_load_si128(reinterpret_cast<const __m128i*>(offsets + 8 * i)));
}

void dcMismatchPutSse2(int dc, uint8_t* dst, int stride) {
  __m128i r[8];
  dcMismatchRows(dc, r);
  writePut(r, dst, stride);
}

void dcMismatchAddSse2(int dc, uint8_t* dst, int stride) {
  __m128i r[8];
  dcMismatchRows(dc, r);
  writeAdd(r, dst, stride);
}

// --- motion compensation -----------------------------------------------------

template <int Width>
inline __m128i load(const uint8_t* p) {
  // The 8-wide case reads just 8 bytes and zeroes the upper half. The 16-wide load must be
  // unaligned, as src + 1 is also loaded.
  if constexpr (Width == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  else return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int Width>
inline void store(uint8_t* p, __m128i v) {
  // Writes exactly Width bytes, so the samples to the right of the block stay untouched.
  if constexpr (Width == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// (a + b + c + d + 2) >> 2 from byte averages: avg(avg(a,b), avg(c,d))
// rounds up once too often exactly when the correction bit below is set.
inline __m128i average4(__m128i a, __m128i b, __m128i c, __m128i d) {
  // Example: a, b, c, d = 0, 1, 0, 0 give ab = 1, cd = 0 and an average of 1, while (1 + 2) >> 2
  // is 0; the correction bit is 1 and repairs it. The subtraction can't underflow: the bit needs
  // ab and cd to differ, which makes their average at least 1.
  const __m128i one = _mm_set1_epi8(1);
  __m128i ab = _mm_avg_epu8(a, b);
  __m128i cd = _mm_avg_epu8(c, d);
  __m128i correction = _mm_and_si128(
      _mm_and_si128(_mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)), _mm_xor_si128(ab, cd)), one);
  return _mm_sub_epi8(_mm_avg_epu8(ab, cd), correction);
}

// Modes 1 and 3 read one column beyond Width, modes 2 and 3 one row beyond height, so the source
// must be readable there. Source and destination share one stride.
template <int Width, int Mode, bool Average>
void mcSse2(uint8_t* dst, const uint8_t* src, int stride, int height) {
  for (int y = 0; y < height; ++y) {
    __m128i p;
    if constexpr (Mode == 0) {
      p = load<Width>(src);
    } else if constexpr (Mode == 1) {
      p = _mm_avg_epu8(load<Width>(src), load<Width>(src + 1));
    } else if constexpr (Mode == 2) {
      p = _mm_avg_epu8(load<Width>(src), load<Width>(src + stride));
    } else {
      p = average4(load<Width>(src), load<Width>(src + 1), load<Width>(src + stride),
                   load<Width>(src + stride + 1));
    }
    // Blends the finished, already rounded prediction into what dst holds, so the first prediction
    // must have been written before this runs.
    if constexpr (Average) p = _mm_avg_epu8(p, load<Width>(dst));
    store<Width>(dst, p);
    dst += stride;
    src += stride;
  }
}

// The prediction of successive rows of one block in half-sample case Mode.
// The vertical cases keep the previous row's loads (and, for the 4-point
// case, its horizontal average and difference bits), so that every row
// loads each source line once.
template <int Width, int Mode>
struct RowPredictor {
  // In modes 0 and 1 this is the row to predict next; in modes 2 and 3 it is the row already held
  // in top.
  const uint8_t* src;
  int stride;
  __m128i top, topDiff;  // the row above: samples (2) or pair average and a ^ b (3)
  RowPredictor(const uint8_t* s, int st) : src(s), stride(st) {
    if constexpr (Mode == 2) {
      top = load<Width>(src);
    } else if constexpr (Mode == 3) {
      __m128i a = load<Width>(src), b = load<Width>(src + 1);
      top = _mm_avg_epu8(a, b);
      // The difference has to be kept because the average loses it: the pairs (0,1) and (1,1) both
      // average to 1.
      topDiff = _mm_xor_si128(a, b);
    }
  }
  // Call once per output row, in order, as each call moves on by one row.
  __m128i next() {
    __m128i p;
    if constexpr (Mode == 0) {
      p = load<Width>(src);
      src += stride;
    } else if constexpr (Mode == 1) {
      p = _mm_avg_epu8(load<Width>(src), load<Width>(src + 1));
      src += stride;
    } else if constexpr (Mode == 2) {
      src += stride;
      __m128i below = load<Width>(src);
      p = _mm_avg_epu8(top, below);
      top = below;
    } else {
      // avg(avg(a,b), avg(c,d)) rounds up once too often exactly when the
      // correction bit is set (see average4)
      src += stride;
      __m128i c = load<Width>(src), d = load<Width>(src + 1);
      __m128i cd = _mm_avg_epu8(c, d);
      __m128i cdDiff = _mm_xor_si128(c, d);
      __m128i correction = _mm_and_si128(_mm_and_si128(_mm_or_si128(topDiff, cdDiff), _mm_xor_si128(top, cd)),
                                         _mm_set1_epi8(1));
      p = _mm_sub_epi8(_mm_avg_epu8(top, cd), correction);
      top = cd;
      topDiff = cdDiff;
    }
    return p;
  }
};

struct Sse2Mc {
  template <int Width, int Height, int Mode>
  static void block(uint8_t* dst, const uint8_t* src, int stride) {
    RowPredictor<Width, Mode> rows(src, stride);
#pragma GCC unroll 16
    for (int y = 0; y < Height; ++y) {
      store<Width>(dst, rows.next());
      dst += stride;
    }
  }
  template <int Width, int Height, int Mode0, int Mode1>
  static void bi(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int stride) {
    RowPredictor<Width, Mode0> rows0(src0, stride);
    RowPredictor<Width, Mode1> rows1(src1, stride);
#pragma GCC unroll 16
    for (int y = 0; y < Height; ++y) {
      // Averages both predictions in registers, with the same result as a put followed by an
      // averaging mcSse2, but without reading dst. Each predictor has its own state, so the order
      // of the two next() calls doesn't matter.
      store<Width>(dst, _mm_avg_epu8(rows0.next(), rows1.next()));
      dst += stride;
    }
  }
};

}  // namespace

// The block must be 16-byte aligned, as the shared code uses aligned loads and stores.
void idctFixedSse2(int16_t* block) { idctFixedInPlaceSimd(block); }

// The mc indices are: average into dst, 8 instead of 16 wide, half-sample mode. installAvx2 sets
// idctFixedPut and idctFixedAdd as well, so on the same Dsp it must run after this function for
// its versions to stay.
void installSse2(Dsp* d) {
  d->mc[0][0][0] = mcSse2<16, 0, false>;
  d->mc[0][0][1] = mcSse2<16, 1, false>;
  d->mc[0][0][2] = mcSse2<16, 2, false>;
  d->mc[0][0][3] = mcSse2<16, 3, false>;
  d->mc[0][1][0] = mcSse2<8, 0, false>;
  d->mc[0][1][1] = mcSse2<8, 1, false>;
  d->mc[0][1][2] = mcSse2<8, 2, false>;
  d->mc[0][1][3] = mcSse2<8, 3, false>;
  d->mc[1][0][0] = mcSse2<16, 0, true>;
  d->mc[1][0][1] = mcSse2<16, 1, true>;
  d->mc[1][0][2] = mcSse2<16, 2, true>;
  d->mc[1][0][3] = mcSse2<16, 3, true>;
  d->mc[1][1][0] = mcSse2<8, 0, true>;
  d->mc[1][1][1] = mcSse2<8, 1, true>;
  d->mc[1][1][2] = mcSse2<8, 2, true>;
  d->mc[1][1][3] = mcSse2<8, 3, true>;
  fillMcTables<Sse2Mc>(d);
  d->putBlock = putBlockSse2;
  d->dcPut = dcPutSse2;
  d->dcAdd = dcAddSse2;
  d->addBlock = addBlockSse2;
  d->idctFixedPut = idctFixedPutSimd;
  d->idctFixedAdd = idctFixedAddSimd;
  d->dcMismatchPut = dcMismatchPutSse2;
  d->dcMismatchAdd = dcMismatchAddSse2;
}

}  // namespace quarn::video
