#include "audio/x86/ResampleAvx2.h"

#include <immintrin.h>

#include <algorithm>

namespace quarn {

// Per output: i = pos >> 15, f = pos & 0x7FFF and
//   ((32768 - f) a + f b + 16384) >> 15  ==  a + ((f (b - a) + 16384) >> 15)
// (32768 a is a whole multiple of 2^15, and the arithmetic shift floors),
// which fits 32-bit lanes: |f (b - a)| + 16384 < 2^31. One 32-bit gather at
// byte offset 2i fetches a (low half) and b (high half) together. The value
// always lies between a and b; the saturating pack stands in for the clamp.
int interpolateLinear15Avx2(const int16_t* x, int16_t* y, uint32_t* position, uint32_t length,
                            uint32_t step) {
  uint32_t pos = *position;
  const uint32_t end = pos + length * 32768u;
  if (pos >= end) return 0;
  const uint64_t total = (static_cast<uint64_t>(end - pos) + step - 1) / step;
  const int n = static_cast<int>(std::min<uint64_t>(total, 0x7FFFFFFF));

  const __m256i lanes = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                           _mm256_set1_epi32(static_cast<int>(step)));
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(step * 8u));
  const __m256i fractionMask = _mm256_set1_epi32(0x7FFF);
  const __m256i rounding = _mm256_set1_epi32(16384);
  __m256i p = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(pos)), lanes);
  const auto* words = reinterpret_cast<const int*>(x);
  int count = 0;
  for (; count + 8 <= n; count += 8) {
    const __m256i index = _mm256_srli_epi32(p, 15);
    const __m256i f = _mm256_and_si256(p, fractionMask);
    const __m256i pair = _mm256_i32gather_epi32(words, index, 2);
    const __m256i a = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
    const __m256i b = _mm256_srai_epi32(pair, 16);
    const __m256i delta = _mm256_mullo_epi32(f, _mm256_sub_epi32(b, a));
    const __m256i v = _mm256_add_epi32(a, _mm256_srai_epi32(_mm256_add_epi32(delta, rounding), 15));
    const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + count), packed);
    p = _mm256_add_epi32(p, stride);
  }
  pos += static_cast<uint32_t>(count) * step;
  // The last outputs one at a time, exactly as the plain routine.
  while (pos < end) {
    const uint32_t i = pos >> 15;
    const int32_t f = static_cast<int32_t>(pos & 0x7FFF);
    int32_t v = ((32768 - f) * x[i] + f * x[i + 1] + 16384) >> 15;
    v = std::clamp(v, -32768, 32767);
    y[count++] = static_cast<int16_t>(v);
    pos += step;
  }
  *position = pos;
  return count;
}

}  // namespace quarn
