// SSE2 implementation of the MMX-variant colour arithmetic, eight pixels per
// step. The sums are formed exactly in 32-bit lanes (pmaddwd of luma/chroma
// pairs), shifted arithmetically by 6 and clamped by the saturating packs, so
// the result equals rowMmxVariantPlain for every input.
#include "video/ColourConversion.h"

#if defined(QUARN_X86)

#include <emmintrin.h>

#include <cstring>

namespace quarn::colour {

namespace {

inline __m128i pairs(int16_t first, int16_t second) {
  return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first)) |
                        (static_cast<int32_t>(static_cast<uint16_t>(second)) << 16));
}

// Four chroma bytes, each doubled and widened: c0 c0 c1 c1 c2 c2 c3 c3 as int16 - 128.
inline __m128i chroma8(const uint8_t* c, __m128i zero, __m128i bias) {
  int32_t four;
  std::memcpy(&four, c, 4);
  __m128i v = _mm_cvtsi32_si128(four);
  v = _mm_unpacklo_epi8(v, v);
  return _mm_sub_epi16(_mm_unpacklo_epi8(v, zero), bias);
}

// (a * ka + b * kb) >> 6 for eight lanes, packed to eight unsigned bytes
// (low half of the result).
inline __m128i channel(__m128i a, __m128i b, __m128i k) {
  const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), k), 6);
  const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), k), 6);
  const __m128i words = _mm_packs_epi32(lo, hi);
  return _mm_packus_epi16(words, words);
}

}  // namespace

void rowMmxVariantSse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgrx,
                       int pixels) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lumaBias = _mm_set1_epi16(16);
  const __m128i chromaBias = _mm_set1_epi16(128);
  const __m128i kBlue = pairs(74, 129);
  const __m128i kRed = pairs(74, 102);
  const __m128i kGreen = pairs(74, -25);
  const __m128i kGreenCr = pairs(-52, 0);
  int x = 0;
  for (; x + 8 <= pixels; x += 8) {
    const __m128i yv = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x)), zero),
        lumaBias);
    const __m128i u = chroma8(cb + x / 2, zero, chromaBias);
    const __m128i v = chroma8(cr + x / 2, zero, chromaBias);

    const __m128i blue = channel(yv, u, kBlue);
    const __m128i red = channel(yv, v, kRed);
    // Green has three terms: (74 y - 25 u) + (-52 v), summed in 32 bits.
    const __m128i gLo = _mm_srai_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(yv, u), kGreen),
                      _mm_madd_epi16(_mm_unpacklo_epi16(v, zero), kGreenCr)),
        6);
    const __m128i gHi = _mm_srai_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(yv, u), kGreen),
                      _mm_madd_epi16(_mm_unpackhi_epi16(v, zero), kGreenCr)),
        6);
    const __m128i gWords = _mm_packs_epi32(gLo, gHi);
    const __m128i green = _mm_packus_epi16(gWords, gWords);

    const __m128i bg = _mm_unpacklo_epi8(blue, green);  // B G B G ...
    const __m128i rg = _mm_unpacklo_epi8(red, green);   // R G R G ...
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgrx + 4 * x), _mm_unpacklo_epi16(bg, rg));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgrx + 4 * x + 16), _mm_unpackhi_epi16(bg, rg));
  }
  if (x < pixels) rowMmxVariantPlain(y + x, cb + x / 2, cr + x / 2, bgrx + 4 * x, pixels - x);
}

}  // namespace quarn::colour

#endif
