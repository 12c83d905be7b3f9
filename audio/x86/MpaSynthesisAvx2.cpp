#include "audio/x86/MpaSynthesisAvx2.h"

#include <immintrin.h>

#include "audio/MpaSynthesis.h"

namespace quarn {

void synthesisWindowAvx2(const float* const* rows, const float* window, float* pcm) {
  // Multiply and add apart (no fused multiply-add): the plain twin's
  // rounding, step by step.
  __m256 acc[4];
  for (int q = 0; q < 4; ++q) acc[q] = _mm256_mul_ps(_mm256_loadu_ps(window + 8 * q), _mm256_loadu_ps(rows[0] + 8 * q));
  for (int m = 1; m < 16; ++m) {
    const float* src = rows[m];
    const float* win = window + 32 * m;
    for (int q = 0; q < 4; ++q)
      acc[q] = _mm256_add_ps(acc[q], _mm256_mul_ps(_mm256_loadu_ps(win + 8 * q), _mm256_loadu_ps(src + 8 * q)));
  }
  for (int q = 0; q < 4; ++q) _mm256_storeu_ps(pcm + 8 * q, acc[q]);
}

}  // namespace quarn

namespace quarn {
namespace {

// The eight floats of x in reverse order.
inline __m256 reversed(__m256 x) {
  const __m256 halves = _mm256_permute2f128_ps(x, x, 1);
  return _mm256_permute_ps(halves, _MM_SHUFFLE(0, 1, 2, 3));
}

// 16 outputs: sum over k of in[k] x table[k][0..15].
inline void product16(const float* in, const float (*table)[16], __m256* lo, __m256* hi) {
  __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
  for (int k = 0; k < 16; ++k) {
    const __m256 x = _mm256_broadcast_ss(in + k);
    a = _mm256_add_ps(a, _mm256_mul_ps(x, _mm256_load_ps(table[k])));
    b = _mm256_add_ps(b, _mm256_mul_ps(x, _mm256_load_ps(table[k] + 8)));
  }
  *lo = a;
  *hi = b;
}

}  // namespace

void synthesisMatrixAvx2(const float* subband, float* v) {
  const MpaDctTables& t = mpaDctTables();
  // a[k] = x[k] + x[31-k], b[k] = x[k] - x[31-k], k < 16.
  const __m256 x0 = _mm256_loadu_ps(subband), x1 = _mm256_loadu_ps(subband + 8);
  const __m256 r0 = reversed(_mm256_loadu_ps(subband + 24)), r1 = reversed(_mm256_loadu_ps(subband + 16));
  alignas(32) float a[16], b[16];
  _mm256_store_ps(a, _mm256_add_ps(x0, r0));
  _mm256_store_ps(a + 8, _mm256_add_ps(x1, r1));
  _mm256_store_ps(b, _mm256_sub_ps(x0, r0));
  _mm256_store_ps(b + 8, _mm256_sub_ps(x1, r1));
  __m256 e0, e1, o0, o1;
  product16(a, t.even, &e0, &e1);
  product16(b, t.odd, &o0, &o1);
  // y in natural order: y[2r] = even[r], y[2r+1] = odd[r].
  alignas(32) float y[32];
  const __m256 l0 = _mm256_unpacklo_ps(e0, o0), h0 = _mm256_unpackhi_ps(e0, o0);
  const __m256 l1 = _mm256_unpacklo_ps(e1, o1), h1 = _mm256_unpackhi_ps(e1, o1);
  _mm256_store_ps(y, _mm256_permute2f128_ps(l0, h0, 0x20));
  _mm256_store_ps(y + 8, _mm256_permute2f128_ps(l0, h0, 0x31));
  _mm256_store_ps(y + 16, _mm256_permute2f128_ps(l1, h1, 0x20));
  _mm256_store_ps(y + 24, _mm256_permute2f128_ps(l1, h1, 0x31));
  // V[i] = y[i + 16] (i < 16), 0 at 16, -y[48 - i] up to 47, -y[i - 48] from 48.
  const __m256 sign = _mm256_set1_ps(-0.0f);
  _mm256_storeu_ps(v, _mm256_load_ps(y + 16));
  _mm256_storeu_ps(v + 8, _mm256_load_ps(y + 24));
  // v[17..24] = -y[31..24], v[25..32] = -y[23..16], v[33..40] = -y[15..8],
  // v[41..48] would be -y[7..0] but v[48] = -y[0] too: write 17..47 by
  // reversed blocks, then 48..63.
  _mm256_storeu_ps(v + 17, _mm256_xor_ps(reversed(_mm256_load_ps(y + 24)), sign));
  _mm256_storeu_ps(v + 25, _mm256_xor_ps(reversed(_mm256_load_ps(y + 16)), sign));
  _mm256_storeu_ps(v + 33, _mm256_xor_ps(reversed(_mm256_load_ps(y + 8)), sign));
  _mm256_storeu_ps(v + 41, _mm256_xor_ps(reversed(_mm256_load_ps(y)), sign));
  v[16] = 0.0f;
  _mm256_storeu_ps(v + 48, _mm256_xor_ps(_mm256_load_ps(y), sign));
  _mm256_storeu_ps(v + 56, _mm256_xor_ps(_mm256_load_ps(y + 8), sign));
}

}  // namespace quarn
