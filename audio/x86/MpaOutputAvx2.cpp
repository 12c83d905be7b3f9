#include "audio/x86/MpaOutputAvx2.h"

#include <immintrin.h>

namespace quarn {

void mpaInterleave16Avx2(const float* left, const float* right, int16_t* out) {
  const __m256 scale = _mm256_set1_ps(32768.0f);
  const __m256 low = _mm256_set1_ps(-32768.0f), high = _mm256_set1_ps(32767.0f);
  for (int j = 0; j < 32; j += 8) {
    // Saturate in float, then convert rounding to nearest (ties to even).
    const __m256i l = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_loadu_ps(left + j), scale), low), high));
    const __m256i r = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_loadu_ps(right + j), scale), low), high));
    // Per 128-bit lane: L0 R0 L1 R1 | L2 R2 L3 R3, packed to 16 bits in order.
    const __m256i packed = _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * j), packed);
  }
}

}  // namespace quarn
