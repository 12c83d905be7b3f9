// AVX2 twins of the plain BGR0 -> YUV 4:2:0 row kernels; the same integer
// sums, so the results are identical. Tails go to the plain formulas.
#include <immintrin.h>

#include "plugins/common/Bgr0ToYuv420.h"

namespace quarn::plugins {
namespace {

using namespace yuv601;

inline __m256i weights(int16_t b, int16_t g, int16_t r) {
  return _mm256_setr_epi16(b, g, r, 0, b, g, r, 0, b, g, r, 0, b, g, r, 0);
}

// Per 128-bit lane: [a0+a1, a2+a3, b0+b1, b2+b3].
inline __m256i pairSums(__m256i a, __m256i b) {
  const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
  const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm256_add_epi32(even, odd);
}

inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// Eight 32-bit values (in order) to eight bytes with unsigned saturation.
inline void store8(__m256i values, uint8_t* out) {
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

void lumaRow(const uint8_t* p, int width, uint8_t* y) {
  const __m256i w = weights(kYB, kYG, kYR);
  const __m256i bias = _mm256_set1_epi32(kLumaBias);
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= width; x += 8, p += 32) {
    // Lane 0 holds pixels 0-3, lane 1 pixels 4-7; the sums come out in order.
    const __m256i q = load(p);
    __m256i s = pairSums(_mm256_madd_epi16(_mm256_unpacklo_epi8(q, zero), w),
                         _mm256_madd_epi16(_mm256_unpackhi_epi8(q, zero), w));
    store8(_mm256_srai_epi32(_mm256_add_epi32(s, bias), kShift), y + x);
  }
  plainYuv420Kernels().lumaRow(p, width - x, y + x);
}

void chromaPairs(const uint8_t* p, int pairs, int32_t* u, int32_t* v) {
  const __m256i wu = weights(kUB, kUG, kUR), wv = weights(kVB, kVG, kVR);
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= pairs; i += 8, p += 64) {
    // q0 lanes: pairs 0-1 | 2-3; q1 lanes: pairs 4-5 | 6-7.
    const __m256i q0 = load(p), q1 = load(p + 32);
    const __m256i h0 = _mm256_unpacklo_epi8(q0, zero), h1 = _mm256_unpackhi_epi8(q0, zero);
    const __m256i h2 = _mm256_unpacklo_epi8(q1, zero), h3 = _mm256_unpackhi_epi8(q1, zero);
    // Per lane: [pair a, pair b, pair c, pair d] = lane 0 [0, 1, 4, 5], lane 1 [2, 3, 6, 7].
    const __m256i su = pairSums(pairSums(_mm256_madd_epi16(h0, wu), _mm256_madd_epi16(h1, wu)),
                                pairSums(_mm256_madd_epi16(h2, wu), _mm256_madd_epi16(h3, wu)));
    const __m256i sv = pairSums(pairSums(_mm256_madd_epi16(h0, wv), _mm256_madd_epi16(h1, wv)),
                                pairSums(_mm256_madd_epi16(h2, wv), _mm256_madd_epi16(h3, wv)));
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + i), _mm256_permutevar8x32_epi32(su, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + i), _mm256_permutevar8x32_epi32(sv, order));
  }
  plainYuv420Kernels().chromaPairs(p, pairs - i, u + i, v + i);
}

void chromaRows(const int32_t* r0, const int32_t* r1, const int32_t* r2, const int32_t* r3, int count,
                uint8_t* out) {
  const __m256i bias = _mm256_set1_epi32(kChromaBias);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i mid = _mm256_add_epi32(load(r1 + i), load(r2 + i));
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(load(r0 + i), load(r3 + i)),
                                         _mm256_add_epi32(mid, _mm256_add_epi32(mid, mid)));
    store8(_mm256_srai_epi32(_mm256_add_epi32(sum, bias), kChromaShift), out + i);
  }
  plainYuv420Kernels().chromaRows(r0 + i, r1 + i, r2 + i, r3 + i, count - i, out + i);
}

const Yuv420Kernels kAvx2{lumaRow, chromaPairs, chromaRows};

}  // namespace

const Yuv420Kernels* avx2Yuv420Kernels() { return &kAvx2; }

}  // namespace quarn::plugins
