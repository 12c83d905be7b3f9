/*
 * Runs AC-3 decoder steps on eight lanes at a time: mantissas and exponents become floats,
 * weighted channels are mixed into an output, and left and right blocks of 256 floats become
 * interleaved 16-bit PCM. The functions share no state, and their unaligned loads and stores put
 * no alignment demand on the caller's arrays. Scalar helpers supply the general mantissa
 * conversion and the PCM scale.
 */
#include "audio/x86/Ac3Avx2.h"

#include <immintrin.h>

#include "audio/Ac3State.h"

namespace quarn::ac3 {

void mantissasToFloatAvx2(const int16_t* mant, const int16_t* exps, float* out, int count) {
  const __m256i lowest = _mm256_set1_epi32(-32767);
  const __m256i bias = _mm256_set1_epi32(113);
  const __m256i top = _mm256_set1_epi32(24);
  __m256i outside = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(exps + i)));
    __m256i m = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mant + i)));
    m = _mm256_max_epi32(m, lowest);
    // x outside 0..24 (as unsigned): min(x, 24) differs from x.
    outside = _mm256_or_si256(outside, _mm256_xor_si256(_mm256_min_epu32(x, top), x));
    // Builds 2^(-14 - x) directly as float bits with exponent field 113 - x: mantissa 16384 gives
    // 1.0 for x = 0 and 0.5 for x = 1. For x in 0..24 the field stays within 89..113, a normal
    // float.
    const __m256 scale = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_sub_epi32(bias, x), 23));
    _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_cvtepi32_ps(m), scale));
  }
  // A damaged stream's exponents outside 0..24: the general form.
  if (!_mm256_testz_si256(outside, outside)) i = 0;
  // Finishes the last count % 8 values or, after the reset of i, redoes the whole array over the
  // vector results.
  for (; i < count; ++i) out[i] = mantissaToFloat(mant[i], exps[i]);
}

// Without accumulate, out is only written, so its old contents do not matter.
void mixChannelAvx2(const float* c, float w, bool accumulate, float* out) {
  const __m256 weight = _mm256_set1_ps(w);
  if (accumulate) {
    for (int bin = 0; bin < kBins; bin += 8) {
      const __m256 product = _mm256_mul_ps(weight, _mm256_loadu_ps(c + bin));
      _mm256_storeu_ps(out + bin, _mm256_add_ps(_mm256_loadu_ps(out + bin), product));
    }
  } else {
    for (int bin = 0; bin < kBins; bin += 8) _mm256_storeu_ps(out + bin, _mm256_mul_ps(weight, _mm256_loadu_ps(c + bin)));
  }
}

void blockToPcmAvx2(const float* left, const float* right, int16_t* out) {
  // With the sign cleared, floats order like their bit patterns, so integer maxima find the peak;
  // starting from 1.0 sets its floor.
  const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
  __m256i peak = _mm256_set1_epi32(0x3F800000);  // 1.0f
  for (int n = 0; n < 256; n += 8) {
    const __m256i l = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + n)), magnitude);
    const __m256i r = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + n)), magnitude);
    peak = _mm256_max_epi32(peak, _mm256_max_epi32(l, r));
  }
  __m128i p = _mm_max_epi32(_mm256_castsi256_si128(peak), _mm256_extracti128_si256(peak, 1));
  p = _mm_max_epi32(p, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 3, 2)));
  p = _mm_max_epi32(p, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m256 scale = _mm256_set1_ps(pcmScale(uint32_t(_mm_cvtsi128_si32(p))));
  const __m256 low = _mm256_set1_ps(-32767.0f), high = _mm256_set1_ps(32767.0f);
  // A negative left sample is sign-extended and would overwrite the right half: left -1 and right
  // 2 must give 0x0002FFFF.
  const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
  for (int n = 0; n < 256; n += 8) {
    __m256 l = _mm256_mul_ps(_mm256_loadu_ps(left + n), scale);
    __m256 r = _mm256_mul_ps(_mm256_loadu_ps(right + n), scale);
    // Ordered comparisons: NaN fails both and becomes 0.
    l = _mm256_and_ps(l, _mm256_and_ps(_mm256_cmp_ps(l, low, _CMP_GE_OQ), _mm256_cmp_ps(l, high, _CMP_LE_OQ)));
    r = _mm256_and_ps(r, _mm256_and_ps(_mm256_cmp_ps(r, low, _CMP_GE_OQ), _mm256_cmp_ps(r, high, _CMP_LE_OQ)));
    // One 32-bit word per stereo frame: left in the low half, right above.
    const __m256i frames = _mm256_or_si256(_mm256_and_si256(_mm256_cvttps_epi32(l), lowHalf),
                                           _mm256_slli_epi32(_mm256_cvttps_epi32(r), 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * n), frames);
  }
}

}  // namespace quarn::ac3
