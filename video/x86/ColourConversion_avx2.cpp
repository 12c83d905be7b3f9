// AVX2 implementation of the MMX-variant colour arithmetic, sixteen pixels
// per step in 16-bit lanes. The sums of the plain routine fit 16 bits except
// blue's: red lies within -14240 ... 30640 and green within -10963 ... 27542,
// so an arithmetic shift of the 16-bit sum gives (sum >> 6) exactly; blue
// (-17696 ... 34069) is formed modulo 2^16 with 277 * 64 added, which makes
// it an unsigned 16-bit value, shifted logically and 277 taken off again.
// The saturating pack clamps to 0..255, so the result equals
// rowMmxVariantPlain for every input.
#include "video/ColourConversion.h"

#if defined(QUARN_X86)

#include <immintrin.h>

namespace quarn::colour {

namespace {

constexpr int16_t blueBiasSteps = 277;  // 277 * 64 >= 17696, the most negative blue sum

// Eight chroma bytes, each doubled and widened to int16 - 128, in pixel
// order across both 128-bit lanes (c0 c0 c1 c1 ... c7 c7).
inline __m256i chroma16(const uint8_t* c, __m256i bias) {
  const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
  const __m128i doubled = _mm_unpacklo_epi8(eight, eight);
  return _mm256_sub_epi16(_mm256_cvtepu8_epi16(doubled), bias);
}

// A multiplier the compiler may not see: it would rewrite the multiply by a
// known constant into a longer chain of shifts and adds.
inline __m256i multiplier(int16_t k) {
  __m256i v = _mm256_set1_epi16(k);
  asm("" : "+x"(v));
  return v;
}

}  // namespace

void rowMmxVariantAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgrx,
                       int pixels) {
  const __m256i lumaBias = _mm256_set1_epi16(16);
  const __m256i chromaBias = _mm256_set1_epi16(128);
  const __m256i kLuma = multiplier(74);
  const __m256i kBlue = multiplier(129);
  const __m256i kRed = multiplier(102);
  const __m256i kGreenCb = multiplier(-25);
  const __m256i kGreenCr = multiplier(-52);
  const __m256i blueBias = _mm256_set1_epi16(int16_t(blueBiasSteps * 64));
  const __m256i blueSteps = _mm256_set1_epi16(blueBiasSteps);
  int x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const __m256i yv = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x))), lumaBias);
    const __m256i u = chroma16(cb + x / 2, chromaBias);
    const __m256i v = chroma16(cr + x / 2, chromaBias);
    const __m256i luma = _mm256_mullo_epi16(yv, kLuma);

    const __m256i blueSum = _mm256_add_epi16(_mm256_add_epi16(luma, _mm256_mullo_epi16(u, kBlue)), blueBias);
    const __m256i blue = _mm256_sub_epi16(_mm256_srli_epi16(blueSum, 6), blueSteps);
    const __m256i red = _mm256_srai_epi16(_mm256_add_epi16(luma, _mm256_mullo_epi16(v, kRed)), 6);
    const __m256i green = _mm256_srai_epi16(
        _mm256_add_epi16(luma, _mm256_add_epi16(_mm256_mullo_epi16(u, kGreenCb), _mm256_mullo_epi16(v, kGreenCr))),
        6);

    // Per lane (lane 0: pixels 0-7, lane 1: 8-15): B0..7 R0..7 and G0..7 G0..7
    // as bytes, then B G and R G pairs, then B G R G per pixel.
    const __m256i blueRed = _mm256_packus_epi16(blue, red);
    const __m256i greens = _mm256_packus_epi16(green, green);
    const __m256i bg = _mm256_unpacklo_epi8(blueRed, greens);
    const __m256i rg = _mm256_unpackhi_epi8(blueRed, greens);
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
