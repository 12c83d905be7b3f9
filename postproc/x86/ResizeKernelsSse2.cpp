// SSE2 versions of the resize kernels (compiled with -msse2; chosen at run
// time). Each computes exactly what its scalar twin in
// ResizeKernelsScalar.cpp computes; tails go to the twin.
#include <emmintrin.h>

#include "postproc/ResizeKernels.h"
#include "postproc/x86/NarrowBlend.h"

namespace quarn::postproc {
namespace {

inline __m128i load128(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store128(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Words of pixels a and b interleaved per channel: Ba Bb Ga Gb Ra Rb Xa Xb,
// from two adjacent pixels held in the low 64 bits of v.
inline __m128i pairWords(__m128i v, __m128i zero) {
  // Widening gives Ba Ga Ra Xa Bb Gb Rb Xb; interleaving with the upper half puts the two samples
  // of a channel side by side, as _mm_madd_epi16 needs to form a * c0 + b * c1 in one dword per
  // channel.
  const __m128i w = _mm_unpacklo_epi8(v, zero);
  return _mm_unpacklo_epi16(w, _mm_srli_si128(w, 8));
}

// Four dword sums (B, G, R, X) to one pixel each, (s + round) >> 14 and
// saturation by the packs.
inline __m128i roundPack4(__m128i s0, __m128i s1, __m128i s2, __m128i s3, int32_t round = 8192) {
  // Weights are scaled by 16384, so 8192 is one half: a flat 100 sums to 1638400, and (1638400 +
  // 8192) >> 14 is 100 again. The shift is arithmetic because negative weights can make a sum
  // negative; it then packs to 0.
  const __m128i r = _mm_set1_epi32(round);
  s0 = _mm_srai_epi32(_mm_add_epi32(s0, r), 14);
  s1 = _mm_srai_epi32(_mm_add_epi32(s1, r), 14);
  s2 = _mm_srai_epi32(_mm_add_epi32(s2, r), 14);
  s3 = _mm_srai_epi32(_mm_add_epi32(s3, r), 14);
  return _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
}

// Filters one pixel at 16.16 position x from source pixels index - 1 to index + 2, which must all
// be readable. The top 8 fraction bits pick a phase of four entries; e[0] and e[2] each carry two
// 16-bit weights, the left pixel's in the low half. For x = 0x00028000 the index is 2, the phase
// 128, the entries start at 512 and pixels 1 to 4 are read.
inline __m128i cubicSum(const uint32_t* src, uint32_t x, const int32_t* packed, __m128i zero) {
  const __m128i v = load128(src + (x >> 16) - 1);
  const int32_t* e = packed + ((x >> 8) & 255) * 4;
  const __m128i lo = pairWords(v, zero);
  const __m128i hi = pairWords(_mm_srli_si128(v, 8), zero);
  return _mm_add_epi32(_mm_madd_epi16(lo, _mm_set1_epi32(e[0])), _mm_madd_epi16(hi, _mm_set1_epi32(e[2])));
}

void cubicRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x, uint32_t step,
              const int32_t* packed) {
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s0 = cubicSum(src, x, packed, zero);
    const __m128i s1 = cubicSum(src, x + step, packed, zero);
    const __m128i s2 = cubicSum(src, x + 2 * step, packed, zero);
    const __m128i s3 = cubicSum(src, x + 3 * step, packed, zero);
    store128(dst + i, roundPack4(s0, s1, s2, s3));
    x += 4 * step;
  }
  if (i < count) scalarKernels().cubicRow(dst + i, src, count - i, x, step, packed);
}

// One planned column: first is its source index, c its c01 x 4 (c23 x 4
// follow 8 entries later).
inline __m128i plannedSum(const uint32_t* src, int32_t first, const int32_t* c, __m128i zero) {
  const __m128i v = load128(src + first);
  const __m128i c01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  const __m128i c23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8));
  return _mm_add_epi32(_mm_madd_epi16(pairWords(v, zero), c01),
                       _mm_madd_epi16(pairWords(_mm_srli_si128(v, 8), zero), c23));
}

// Columns h * 4 .. h * 4 + 3 of a group of eight.
inline __m128i plannedFour(const uint32_t* src, const int32_t* first, const int32_t* group, int h,
                           int32_t round, __m128i zero) {
  // Eight columns share 64 entries, with columns k and k + 4 interleaved in one block of 16.
  // Column 5 has h = 1 and is the second of its half, so its c01 starts at 4 + 16 = 20 and its c23
  // at 28.
  const int32_t* c = group + h * 4;
  return roundPack4(plannedSum(src, first[0], c, zero), plannedSum(src, first[1], c + 16, zero),
                    plannedSum(src, first[2], c + 32, zero), plannedSum(src, first[3], c + 48, zero), round);
}

void cubicRowPlanned(uint32_t* dst, const uint32_t* src, const CubicColumnPlan& plan) {
  const __m128i zero = _mm_setzero_si128();
  const int32_t count = plan.count;
  const int32_t* first = plan.first;
  const int32_t* group = plan.coefs;
  int32_t i = 0;
  for (; i + 8 <= count; i += 8, first += 8, group += 64) {
    store128(dst + i, plannedFour(src, first, group, 0, plan.round, zero));
    store128(dst + i + 4, plannedFour(src, first + 4, group, 1, plan.round, zero));
  }
  if (i < count) {
    // The plan is padded to eight columns: compute them, store the rest.
    alignas(16) uint32_t last[8];
    // Full vectors go to a local array because dst may end at count. With count = 10, the second
    // group yields pixels 8 and 9 and its other six results are dropped. The padding columns are
    // computed too, so their first indices must also point at readable pixels.
    _mm_store_si128(reinterpret_cast<__m128i*>(last), plannedFour(src, first, group, 0, plan.round, zero));
    _mm_store_si128(reinterpret_cast<__m128i*>(last + 4), plannedFour(src, first + 4, group, 1, plan.round, zero));
    for (int32_t j = 0; i + j < count; ++j) dst[i + j] = last[j];
  }
}

// One column of a table plan; c points at its first pair.
inline __m128i tablePlannedSum(const uint32_t* src, int32_t first, const int32_t* c, int32_t taps, __m128i zero) {
  // Each pair of taps occupies eight entries, four for this column and four for the one
  // interleaved with it, so four taps advance c by 16. Six taps take one full round and then the
  // two-pixel load. taps must be even, since the remainder is handled as one pair.
  const uint32_t* p = src + first;
  __m128i s = zero;
  int32_t t = 0;
  for (; t + 4 <= taps; t += 4, c += 16) {
    const __m128i v = load128(p + t);
    s = _mm_add_epi32(s, _mm_madd_epi16(pairWords(v, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(c))));
    s = _mm_add_epi32(s, _mm_madd_epi16(pairWords(_mm_srli_si128(v, 8), zero),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8))));
  }
  if (t < taps) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + t));
    s = _mm_add_epi32(s, _mm_madd_epi16(pairWords(v, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(c))));
  }
  return s;
}

inline __m128i tablePlannedFour(const uint32_t* src, const int32_t* first, const int32_t* group, int h,
                                int32_t taps, __m128i zero) {
  // Columns of one half start 4 * taps entries apart, and a full group takes 16 * taps. For taps =
  // 6, column 2 starts at 48 and the next group at 96.
  const int32_t* c = group + h * 4;
  return roundPack4(tablePlannedSum(src, first[0], c, taps, zero), tablePlannedSum(src, first[1], c + 4 * taps, taps, zero),
                    tablePlannedSum(src, first[2], c + 8 * taps, taps, zero),
                    tablePlannedSum(src, first[3], c + 12 * taps, taps, zero));
}

void tableRowPlanned(uint32_t* dst, const uint32_t* src, const TableColumnPlan& plan) {
  const __m128i zero = _mm_setzero_si128();
  const int32_t count = plan.count, taps = plan.taps;
  const int32_t* first = plan.first;
  const int32_t* group = plan.coefs;
  int32_t i = 0;
  for (; i + 8 <= count; i += 8, first += 8, group += 16 * taps) {
    store128(dst + i, tablePlannedFour(src, first, group, 0, taps, zero));
    store128(dst + i + 4, tablePlannedFour(src, first + 4, group, 1, taps, zero));
  }
  if (i < count) {
    alignas(16) uint32_t last[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), tablePlannedFour(src, first, group, 0, taps, zero));
    _mm_store_si128(reinterpret_cast<__m128i*>(last + 4), tablePlannedFour(src, first + 4, group, 1, taps, zero));
    for (int32_t j = 0; i + j < count; ++j) dst[i + j] = last[j];
  }
}

// Sums of rows a and b for pixels i .. i + 3 with packed pair c.
inline void addRowPair(__m128i acc[4], const uint32_t* a, const uint32_t* b, __m128i c, __m128i zero) {
  const __m128i va = load128(a), vb = load128(b);
  // Interleaving the bytes of a and b before widening puts each sample of row a beside its partner
  // from row b, so one multiply-add applies both weights: the low half of c to a, the high half to
  // b. Each acc entry belongs to one pixel, with a dword per channel.
  const __m128i lo = _mm_unpacklo_epi8(va, vb), hi = _mm_unpackhi_epi8(va, vb);
  acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), c));
  acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), c));
  acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), c));
  acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), c));
}

// The blend in 16-bit arithmetic where that is exact (NarrowBlend.h):
// zero-extended pixel words times t with PMULLW.
void cubicBlendNarrow(uint32_t* dst, const uint32_t* const* rows, int32_t width, const NarrowBlend& n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i t[4] = {_mm_set1_epi16(n.t[0]), _mm_set1_epi16(n.t[1]), _mm_set1_epi16(n.t[2]), _mm_set1_epi16(n.t[3])};
  const __m128i round = _mm_set1_epi16(n.round);
  const __m128i shift = _mm_cvtsi32_si128(n.shift);
  int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    // 16-bit adds wrap, so a partial sum may leave the signed range without harm, but the final
    // total, round included, must lie within it because the shift is arithmetic.
    __m128i lo = round, hi = round;
    for (int r = 0; r < 4; ++r) {
      const __m128i v = load128(rows[r] + i);
      lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), t[r]));
      hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), t[r]));
    }
    store128(dst + i, _mm_packus_epi16(_mm_sra_epi16(lo, shift), _mm_sra_epi16(hi, shift)));
  }
  if (i < width) {
    // The last pixels through copies padded to four.
    alignas(16) uint32_t in[4][4] = {};
    alignas(16) uint32_t out[4];
    for (int r = 0; r < 4; ++r)
      for (int32_t j = 0; i + j < width; ++j) in[r][j] = rows[r][i + j];
    const uint32_t* tail[4] = {in[0], in[1], in[2], in[3]};
    // The recursion goes one level deep: width is exactly four, so the inner call runs its loop
    // once and finds no tail. The copies keep it from reading past the source rows.
    cubicBlendNarrow(out, tail, 4, n);
    for (int32_t j = 0; i + j < width; ++j) dst[i + j] = out[j];
  }
}

void cubicBlend(uint32_t* dst, const uint32_t* const* rows, int32_t width, int32_t c01, int32_t c23) {
  NarrowBlend narrow;
  // When narrowBlend accepts the weights, the 16-bit route does the whole row, tail included.
  // 32767 is the largest value a signed word holds, matching the signed shift in cubicBlendNarrow.
  // Otherwise the sums below run in 32 bits.
  if (narrowBlend(c01, c23, 32767, narrow)) {
    cubicBlendNarrow(dst, rows, width, narrow);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i k01 = _mm_set1_epi32(c01), k23 = _mm_set1_epi32(c23);
  int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    __m128i acc[4] = {zero, zero, zero, zero};
    addRowPair(acc, rows[0] + i, rows[1] + i, k01, zero);
    addRowPair(acc, rows[2] + i, rows[3] + i, k23, zero);
    store128(dst + i, roundPack4(acc[0], acc[1], acc[2], acc[3]));
  }
  if (i < width) {
    const uint32_t* tail[4] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i};
    scalarKernels().cubicBlend(dst + i, tail, width - i, c01, c23);
  }
}

// General form of cubicSum for an even number of taps. The window starts taps / 2 - 1 pixels left
// of the index, so six taps at index 10 read pixels 8 to 13; at a low index it reaches before src,
// where pixels must be readable too. An even entry row[k] packs the weights of taps k and k + 1.
inline __m128i tableSum(const uint32_t* src, uint32_t x, const int32_t* table, int32_t taps, __m128i zero) {
  const int32_t* row = table + ((x >> 8) & 255) * taps;
  const uint32_t* p = src + static_cast<int32_t>(x >> 16) + 1 - taps / 2;
  __m128i s = _mm_setzero_si128();
  int32_t k = 0;
  for (; k + 4 <= taps; k += 4) {
    const __m128i v = load128(p + k);
    s = _mm_add_epi32(s, _mm_madd_epi16(pairWords(v, zero), _mm_set1_epi32(row[k])));
    s = _mm_add_epi32(s, _mm_madd_epi16(pairWords(_mm_srli_si128(v, 8), zero), _mm_set1_epi32(row[k + 2])));
  }
  if (k < taps) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k));
    s = _mm_add_epi32(s, _mm_madd_epi16(pairWords(v, zero), _mm_set1_epi32(row[k])));
  }
  return s;
}

void tableRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x, uint32_t step,
              const int32_t* table, int32_t taps) {
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s0 = tableSum(src, x, table, taps, zero);
    const __m128i s1 = tableSum(src, x + step, table, taps, zero);
    const __m128i s2 = tableSum(src, x + 2 * step, table, taps, zero);
    const __m128i s3 = tableSum(src, x + 3 * step, table, taps, zero);
    store128(dst + i, roundPack4(s0, s1, s2, s3));
    x += 4 * step;
  }
  if (i < count) scalarKernels().tableRow(dst + i, src, count - i, x, step, table, taps);
}

void tableBlend(uint32_t* dst, const uint32_t* const* rows, int32_t taps, const int32_t* row, int32_t width) {
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    __m128i acc[4] = {zero, zero, zero, zero};
    // row[k] packs the weights of rows k and k + 1, so the step is two and the entries at odd k
    // are not read.
    for (int32_t k = 0; k + 1 < taps; k += 2)
      addRowPair(acc, rows[k] + i, rows[k + 1] + i, _mm_set1_epi32(row[k]), zero);
    store128(dst + i, roundPack4(acc[0], acc[1], acc[2], acc[3]));
  }
  // Tail pixels one at a time, as the scalar twin computes them.
  for (; i < width; ++i) {
    __m128i acc = zero;
    for (int32_t k = 0; k + 1 < taps; k += 2) {
      const __m128i a = _mm_cvtsi32_si128(static_cast<int32_t>(rows[k][i]));
      const __m128i b = _mm_cvtsi32_si128(static_cast<int32_t>(rows[k + 1][i]));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero), _mm_set1_epi32(row[k])));
    }
    const __m128i r = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(8192)), 14);
    const __m128i p = _mm_packs_epi32(r, r);
    dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
  }
}

// Words of pixels 0 and 2 (pick 0) or 1 and 3 (pick 1) of four at p.
template <int pick>
inline __m128i alternate(const uint32_t* p, __m128i zero) {
  // Four pixels are loaded although two are used, so all four must be readable. The shuffle moves
  // the chosen lanes into the low half, the part that the unpack widens.
  const __m128i v = load128(p);
  const __m128i s = pick == 0 ? _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)) : _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 0, 3, 1));
  return _mm_unpacklo_epi8(s, zero);
}

// Output i is centred on source pixel m = m0 + 2 * i, with weights 8 at m, 5 at m - 1 and m + 1,
// and -1 at m - 3 and m + 3, summing to 16. Sums stay between -510 and 4590, so signed words are
// enough. A flat 100 gives 1600, and (1600 + 4) >> 4 is 100.
void special1Row(uint32_t* dst, const uint32_t* src, int32_t count, int32_t m0) {
  const __m128i zero = _mm_setzero_si128(), four = _mm_set1_epi16(4), five = _mm_set1_epi16(5);
  int32_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const uint32_t* p = src + m0 + 2 * i;
    const __m128i m3 = alternate<0>(p - 3, zero);  // p(m-3), p(m-1)
    const __m128i m1 = alternate<0>(p - 1, zero);  // p(m-1), p(m+1)
    const __m128i c0 = alternate<0>(p, zero);      // p(m), p(m+2)
    const __m128i p1 = alternate<1>(p, zero);      // p(m+1), p(m+3)
    // Picking the odd lanes from p + 2, and not the even ones from p + 3, makes the load end at
    // p(m+5), the last pixel the second output needs.
    const __m128i p3 = alternate<1>(p + 2, zero);  // p(m+3), p(m+5)
    __m128i s = _mm_add_epi16(_mm_slli_epi16(c0, 3), _mm_mullo_epi16(_mm_add_epi16(m1, p1), five));
    s = _mm_sub_epi16(s, _mm_add_epi16(m3, p3));
    s = _mm_srai_epi16(_mm_add_epi16(s, four), 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(s, s));
  }
  if (i < count) scalarKernels().special1Row(dst + i, src, count - i, m0 + 2 * i);
}

// Weights 1, 2, 1 around m = m0 + 2 * i. Samples 10, 20 and 30 give 10 + 40 + 30 + 2 = 82, and 82
// >> 2 is 20. A pair of outputs reads pixels m - 1 to m + 3.
void special2Row(uint32_t* dst, const uint32_t* src, int32_t count, int32_t m0) {
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  int32_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const uint32_t* p = src + m0 + 2 * i;
    const __m128i m1 = alternate<0>(p - 1, zero);  // p(m-1), p(m+1)
    const __m128i c0 = alternate<1>(p - 1, zero);  // p(m), p(m+2)
    const __m128i p1 = alternate<1>(p, zero);      // p(m+1), p(m+3)
    __m128i s = _mm_add_epi16(_mm_add_epi16(m1, p1), _mm_slli_epi16(c0, 1));
    s = _mm_srai_epi16(_mm_add_epi16(s, two), 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(s, s));
  }
  if (i < count) scalarKernels().special2Row(dst + i, src, count - i, m0 + 2 * i);
}

void special1Blend(uint32_t* dst, const uint32_t* const* rows, int32_t width) {
  const __m128i zero = _mm_setzero_si128(), four = _mm_set1_epi16(4), five = _mm_set1_epi16(5);
  int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    __m128i out[2];
    // A register holds two pixels as words, so the filter runs once for the low two and once for
    // the high two, and one pack joins them.
    for (int h = 0; h < 2; ++h) {
      auto words = [&](int r) {
        const __m128i v = load128(rows[r] + i);
        return h == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
      };
      __m128i s = _mm_add_epi16(_mm_slli_epi16(words(4), 3), _mm_mullo_epi16(_mm_add_epi16(words(3), words(5)), five));
      s = _mm_sub_epi16(s, _mm_add_epi16(words(1), words(6)));
      out[h] = _mm_srai_epi16(_mm_add_epi16(s, four), 4);
    }
    store128(dst + i, _mm_packus_epi16(out[0], out[1]));
  }
  if (i < width) {
    const uint32_t* tail[7];
    for (int r = 0; r < 7; ++r) tail[r] = rows[r] + i;
    scalarKernels().special1Blend(dst + i, tail, width - i);
  }
}

void special2Blend(uint32_t* dst, const uint32_t* const* rows, int32_t width) {
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    // rows[2] is the centre with weight 2 and its neighbours weigh 1. rows[0] is not read here,
    // but the tail still passes it on so that the twin sees the same indexing.
    const __m128i a = load128(rows[1] + i), b = load128(rows[2] + i), c = load128(rows[3] + i);
    __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(c, zero)),
                               _mm_slli_epi16(_mm_unpacklo_epi8(b, zero), 1));
    __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(c, zero)),
                               _mm_slli_epi16(_mm_unpackhi_epi8(b, zero), 1));
    lo = _mm_srai_epi16(_mm_add_epi16(lo, two), 2);
    hi = _mm_srai_epi16(_mm_add_epi16(hi, two), 2);
    store128(dst + i, _mm_packus_epi16(lo, hi));
  }
  if (i < width) {
    const uint32_t* tail[4];
    for (int r = 0; r < 4; ++r) tail[r] = rows[r] + i;
    scalarKernels().special2Blend(dst + i, tail, width - i);
  }
}

// The 8-bit fraction u gives weights 256 - u and u for pixels index and index + 1; both are read
// even when u is 0. For x = 0x00034000 the index is 3 and u is 64: samples 100 and 200 give 192 *
// 100 + 64 * 200 = 32000, and 32000 >> 8 is 125. The remainder is cut, not rounded.
inline __m128i linearSum(const uint32_t* src, uint32_t x, __m128i zero) {
  const int32_t u = (x >> 8) & 255;
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + (x >> 16)));
  const __m128i w = _mm_set1_epi32((u << 16) | (256 - u));
  return _mm_srli_epi32(_mm_madd_epi16(pairWords(v, zero), w), 8);
}

void linearRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x, uint32_t step) {
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s0 = linearSum(src, x, zero), s1 = linearSum(src, x + step, zero);
    const __m128i s2 = linearSum(src, x + 2 * step, zero), s3 = linearSum(src, x + 3 * step, zero);
    store128(dst + i, _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3)));
    x += 4 * step;
  }
  if (i < count) scalarKernels().linearRow(dst + i, src, count - i, x, step);
}

void linearBlend(uint32_t* dst, const uint32_t* older, const uint32_t* newer, int32_t u, int32_t width) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wo = _mm_set1_epi16(static_cast<int16_t>(256 - u)), wn = _mm_set1_epi16(static_cast<int16_t>(u));
  int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    const __m128i a = load128(older + i), b = load128(newer + i);
    // At most 255 x 256 = 65280: unsigned 16-bit sums are exact.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wo), _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wn));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wo), _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wn));
    // The shift must be logical: 65280 read as a signed word is negative, and an arithmetic shift
    // would make the pack return 0 in place of 255.
    store128(dst + i, _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
  if (i < width) scalarKernels().linearBlend(dst + i, older + i, newer + i, u, width - i);
}

// Horizontal weight words (16 - wx) x 4, wx x 4 for each 4-bit wx.
struct BilinearWeights {
  alignas(16) uint16_t w[16][8];
  BilinearWeights() {
    for (int wx = 0; wx < 16; ++wx)
      for (int k = 0; k < 8; ++k) w[wx][k] = static_cast<uint16_t>(k < 4 ? 16 - wx : wx);
  }
};
// Filled by a constructor, possibly at start-up, so bilinearRow must not be called from the static
// initializers of other files, which may run earlier.
const BilinearWeights kBilinearWeights;

// Blends the two rows vertically once per source column (words, at most
// 4080), then each output pixel horizontally (at most 65280, so unsigned
// 16-bit arithmetic is exact). The products are those of the scalar rule.
void bilinearRow(uint32_t* dst, const uint32_t* r0, const uint32_t* r1, int32_t count, int64_t x0,
                 int64_t step, int32_t wy) {
  constexpr int32_t kMaxSpan = 2048;
  const int32_t first = static_cast<int32_t>(x0 >> 32);
  // Positions are 32.32 fixed point. The + 1 takes in the right neighbour of the last output,
  // which is read even when its weight is 0. With x0 = 0, a step of two pixels and count = 4, the
  // last position is 6, so last is 7 and span is 8.
  const int32_t last = static_cast<int32_t>((x0 + (count - 1) * step) >> 32) + 1;
  const int32_t span = last - first + 1;
  // A wider span would overrun the column buffer, and a step running back to a lower pixel gives a
  // span below 2; the twin takes both.
  if (span > kMaxSpan || span < 2) {
    scalarKernels().bilinearRow(dst, r0, r1, count, x0, step, wy);
    return;
  }
  alignas(16) uint16_t column[kMaxSpan * 4 + 8];
  const __m128i zero = _mm_setzero_si128();
  const __m128i w0 = _mm_set1_epi16(static_cast<int16_t>(16 - wy)), w1 = _mm_set1_epi16(static_cast<int16_t>(wy));
  const uint32_t* a = r0 + first;
  const uint32_t* b = r1 + first;
  int32_t j = 0;
  for (; j + 4 <= span; j += 4) {
    const __m128i va = load128(a + j), vb = load128(b + j);
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), w0), _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), w1));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), w0), _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), w1));
    _mm_store_si128(reinterpret_cast<__m128i*>(column + 4 * j), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(column + 4 * j + 8), hi);
  }
  for (; j < span; ++j) {
    const __m128i va = _mm_cvtsi32_si128(static_cast<int32_t>(a[j])), vb = _mm_cvtsi32_si128(static_cast<int32_t>(b[j]));
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), w0), _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), w1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(column + 4 * j), v);
  }
  auto pixel = [&](int64_t X) {
    // column starts at source pixel first, hence the subtraction. The top 4 bits of the fraction
    // pick the weights: a half is 0x80000000, which gives wx = 8 and weights 8 and 8.
    const int32_t xi = static_cast<int32_t>(X >> 32) - first;
    const int32_t wx = static_cast<int32_t>(static_cast<uint32_t>(X) >> 28);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 4 * xi));
    const __m128i t = _mm_mullo_epi16(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kBilinearWeights.w[wx])));
    // The left pixel's products sit in the low four words and the right pixel's in the high four;
    // the byte shift lines them up for the add. Only the low half of the result is a pixel, and
    // the loops below drop the rest. The scale is 16 * 16 = 256, hence the shift by 8.
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_si128(t, 8)), 8);
  };
  int64_t X = x0;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i p01 = _mm_unpacklo_epi64(pixel(X), pixel(X + step));
    const __m128i p23 = _mm_unpacklo_epi64(pixel(X + 2 * step), pixel(X + 3 * step));
    store128(dst + i, _mm_packus_epi16(p01, p23));
    X += 4 * step;
  }
  for (; i < count; ++i, X += step) {
    const __m128i p = pixel(X);
    dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
  }
}

}  // namespace

// Replaces only the pointers assigned here and leaves the rest of k as it was. The installed
// kernels execute SSE2 instructions, so the processor must support them.
void fillSse2Kernels(ResizeKernels& k) {
  k.cubicRow = cubicRow;
  k.cubicRowPlanned = cubicRowPlanned;
  k.cubicBlend = cubicBlend;
  k.tableRow = tableRow;
  k.tableRowPlanned = tableRowPlanned;
  k.tableBlend = tableBlend;
  k.special1Row = special1Row;
  k.special2Row = special2Row;
  k.special1Blend = special1Blend;
  k.special2Blend = special2Blend;
  k.linearRow = linearRow;
  k.linearBlend = linearBlend;
  k.bilinearRow = bilinearRow;
}

}  // namespace quarn::postproc
