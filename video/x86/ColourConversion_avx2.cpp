// AVX2 implementation of the MMX-variant colour arithmetic, sixteen pixels
// per step: the same exact 32-bit sums as the SSE2 routine (pmaddwd of
// luma/chroma pairs, arithmetic shift by 6, saturating packs), so the result
// equals rowMmxVariantPlain for every input.
#include "video/ColourConversion.h"

#if defined(QUARN_X86)

#include <immintrin.h>

namespace quarn::colour {

namespace {

inline __m256i pairs(int16_t first, int16_t second) {
  return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first)) |
                           (static_cast<int32_t>(static_cast<uint16_t>(second)) << 16));
}

// Eight chroma bytes, each doubled and widened to int16 - 128, in pixel
// order across both 128-bit lanes (c0 c0 c1 c1 ... c7 c7).
inline __m256i chroma16(const uint8_t* c, __m256i bias) {
  const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
  const __m128i doubled = _mm_unpacklo_epi8(eight, eight);
  return _mm256_sub_epi16(_mm256_cvtepu8_epi16(doubled), bias);
}

// Packs eight 32-bit sums per half (pixels 0-3 | 8-11 in lo, 4-7 | 12-15 in
// hi, the in-lane order of unpacklo/unpackhi) to bytes; the lane-wise packs
// restore pixel order within each 128-bit lane.
inline __m256i toBytes(__m256i lo, __m256i hi) {
  const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(lo, 6), _mm256_srai_epi32(hi, 6));
  return _mm256_packus_epi16(words, words);  // per lane: 8 bytes, repeated
}

}  // namespace

void rowMmxVariantAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgrx,
                       int pixels) {
  const __m256i lumaBias = _mm256_set1_epi16(16);
  const __m256i chromaBias = _mm256_set1_epi16(128);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i kBlue = pairs(74, 129);
  const __m256i kRed = pairs(74, 102);
  const __m256i kGreen = pairs(74, -25);
  const __m256i kGreenCr = pairs(-52, 0);
  int x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const __m256i yv = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x))), lumaBias);
    const __m256i u = chroma16(cb + x / 2, chromaBias);
    const __m256i v = chroma16(cr + x / 2, chromaBias);

    const __m256i yuLo = _mm256_unpacklo_epi16(yv, u), yuHi = _mm256_unpackhi_epi16(yv, u);
    const __m256i yvLo = _mm256_unpacklo_epi16(yv, v), yvHi = _mm256_unpackhi_epi16(yv, v);
    const __m256i vLo = _mm256_unpacklo_epi16(v, zero), vHi = _mm256_unpackhi_epi16(v, zero);
    const __m256i blue = toBytes(_mm256_madd_epi16(yuLo, kBlue), _mm256_madd_epi16(yuHi, kBlue));
    const __m256i red = toBytes(_mm256_madd_epi16(yvLo, kRed), _mm256_madd_epi16(yvHi, kRed));
    const __m256i green =
        toBytes(_mm256_add_epi32(_mm256_madd_epi16(yuLo, kGreen), _mm256_madd_epi16(vLo, kGreenCr)),
                _mm256_add_epi32(_mm256_madd_epi16(yuHi, kGreen), _mm256_madd_epi16(vHi, kGreenCr)));

    // Per lane: B G R G for the lane's eight pixels (lane 0: 0-7, lane 1: 8-15).
    const __m256i bg = _mm256_unpacklo_epi8(blue, green);
    const __m256i rg = _mm256_unpacklo_epi8(red, green);
    const __m256i first = _mm256_unpacklo_epi16(bg, rg);   // pixels 0-3 | 8-11
    const __m256i second = _mm256_unpackhi_epi16(bg, rg);  // pixels 4-7 | 12-15
    __m256i* out = reinterpret_cast<__m256i*>(bgrx + 4 * x);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(first, second, 0x31));
  }
  if (x < pixels) rowMmxVariantSse2(y + x, cb + x / 2, cr + x / 2, bgrx + 4 * x, pixels - x);
}

}  // namespace quarn::colour

#endif
