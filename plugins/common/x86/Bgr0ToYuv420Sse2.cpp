// SSE2 twins of the plain BGR0 -> YUV 4:2:0 row kernels; the same integer
// sums, so the results are identical. Tails go to the plain formulas.
#include <emmintrin.h>

#include <algorithm>

#include "plugins/common/Bgr0ToYuv420.h"

namespace quarn::plugins {
namespace {

using namespace yuv601;

// Coefficients in pixel byte order B, G, R, unused.
inline __m128i weights(int16_t b, int16_t g, int16_t r) { return _mm_setr_epi16(b, g, r, 0, b, g, r, 0); }

// The even and the odd 32-bit lanes of a and b, added: [a0+a1, a2+a3, b0+b1, b2+b3].
inline __m128i pairSums(__m128i a, __m128i b) {
  const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(even, odd);
}

// Four pixels' weighted sums [p0, p1, p2, p3].
inline __m128i weighted4(__m128i pixels, __m128i w) {
  const __m128i zero = _mm_setzero_si128();
  return pairSums(_mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), w),
                  _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), w));
}

void lumaRow(const uint8_t* p, int width, uint8_t* y) {
  const __m128i w = weights(kYB, kYG, kYR);
  const __m128i bias = _mm_set1_epi32(kLumaBias);
  int x = 0;
  for (; x + 8 <= width; x += 8, p += 32) {
    __m128i a = weighted4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), w);
    __m128i b = weighted4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), w);
    a = _mm_srai_epi32(_mm_add_epi32(a, bias), kShift);
    b = _mm_srai_epi32(_mm_add_epi32(b, bias), kShift);
    const __m128i words = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(y + x), _mm_packus_epi16(words, words));
  }
  plainYuv420Kernels().lumaRow(p, width - x, y + x);
}

void chromaPairs(const uint8_t* p, int pairs, int32_t* u, int32_t* v) {
  const __m128i wu = weights(kUB, kUG, kUR), wv = weights(kVB, kVG, kVR);
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= pairs; i += 4, p += 32) {
    const __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    // Each 16-bit half holds one pair; the four 32-bit sums of its madd
    // add up to the pair's value.
    const __m128i h0 = _mm_unpacklo_epi8(q0, zero), h1 = _mm_unpackhi_epi8(q0, zero);
    const __m128i h2 = _mm_unpacklo_epi8(q1, zero), h3 = _mm_unpackhi_epi8(q1, zero);
    const __m128i su = pairSums(pairSums(_mm_madd_epi16(h0, wu), _mm_madd_epi16(h1, wu)),
                                pairSums(_mm_madd_epi16(h2, wu), _mm_madd_epi16(h3, wu)));
    const __m128i sv = pairSums(pairSums(_mm_madd_epi16(h0, wv), _mm_madd_epi16(h1, wv)),
                                pairSums(_mm_madd_epi16(h2, wv), _mm_madd_epi16(h3, wv)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i), su);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), sv);
  }
  plainYuv420Kernels().chromaPairs(p, pairs - i, u + i, v + i);
}

inline __m128i load4(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i filtered4(const int32_t* r0, const int32_t* r1, const int32_t* r2, const int32_t* r3, __m128i bias) {
  const __m128i mid = _mm_add_epi32(load4(r1), load4(r2));
  const __m128i sum = _mm_add_epi32(_mm_add_epi32(load4(r0), load4(r3)), _mm_add_epi32(mid, _mm_add_epi32(mid, mid)));
  return _mm_srai_epi32(_mm_add_epi32(sum, bias), kChromaShift);
}

void chromaRows(const int32_t* r0, const int32_t* r1, const int32_t* r2, const int32_t* r3, int count,
                uint8_t* out) {
  const __m128i bias = _mm_set1_epi32(kChromaBias);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i a = filtered4(r0 + i, r1 + i, r2 + i, r3 + i, bias);
    const __m128i b = filtered4(r0 + i + 4, r1 + i + 4, r2 + i + 4, r3 + i + 4, bias);
    const __m128i words = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
  }
  plainYuv420Kernels().chromaRows(r0 + i, r1 + i, r2 + i, r3 + i, count - i, out + i);
}

const Yuv420Kernels kSse2{lumaRow, chromaPairs, chromaRows};

}  // namespace

const Yuv420Kernels* sse2Yuv420Kernels() { return &kSse2; }

}  // namespace quarn::plugins
