// AVX2 versions of the row blends (8 pixels per step), of the planned cubic
// and table row passes (8 columns per step) and of the cubic and table row passes (2
// pixels per register); the others keep their SSE2 versions. Each computes
// exactly what its scalar twin computes.
#include <immintrin.h>

#include "postproc/ResizeKernels.h"
#include "postproc/x86/NarrowBlend.h"

namespace quarn::postproc {
namespace {

inline __m256i load256(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i load256i(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store256(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

inline void addRowPair(__m256i acc[4], const uint32_t* a, const uint32_t* b, __m256i c, __m256i zero) {
  const __m256i va = load256(a), vb = load256(b);
  const __m256i lo = _mm256_unpacklo_epi8(va, vb), hi = _mm256_unpackhi_epi8(va, vb);
  acc[0] = _mm256_add_epi32(acc[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), c));
  acc[1] = _mm256_add_epi32(acc[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), c));
  acc[2] = _mm256_add_epi32(acc[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), c));
  acc[3] = _mm256_add_epi32(acc[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), c));
}

// The unpacks work within 128-bit lanes, and so do the packs: the pixel
// order comes back unchanged.
inline __m256i roundPack8(const __m256i acc[4]) {
  const __m256i r = _mm256_set1_epi32(8192);
  const __m256i s0 = _mm256_srai_epi32(_mm256_add_epi32(acc[0], r), 14);
  const __m256i s1 = _mm256_srai_epi32(_mm256_add_epi32(acc[1], r), 14);
  const __m256i s2 = _mm256_srai_epi32(_mm256_add_epi32(acc[2], r), 14);
  const __m256i s3 = _mm256_srai_epi32(_mm256_add_epi32(acc[3], r), 14);
  return _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
}

// The blend in 16-bit arithmetic where that is exact (NarrowBlend.h), with
// PMADDUBSW: unsigned pixel bytes of two rows times signed bytes t, each
// pair summed into a word.
void cubicBlendNarrow(uint32_t* dst, const uint32_t* const* rows, int32_t width, const NarrowBlend& n) {
  auto bytes = [](int16_t a, int16_t b) { return static_cast<int16_t>(uint8_t(a) | uint8_t(b) << 8); };
  const __m256i t01 = _mm256_set1_epi16(bytes(n.t[0], n.t[1]));
  const __m256i t23 = _mm256_set1_epi16(bytes(n.t[2], n.t[3]));
  const __m256i round = _mm256_set1_epi16(n.round);
  const __m128i shift = _mm_cvtsi32_si128(n.shift);
  auto words = [&](__m256i p01, __m256i p23) {
    const __m256i s = _mm256_add_epi16(_mm256_maddubs_epi16(p01, t01), _mm256_maddubs_epi16(p23, t23));
    return _mm256_sra_epi16(_mm256_add_epi16(s, round), shift);
  };
  int32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m256i a = load256(rows[0] + i), b = load256(rows[1] + i);
    const __m256i c = load256(rows[2] + i), d = load256(rows[3] + i);
    // Unpacks and the pack work within lanes: the pixel order comes back.
    const __m256i lo = words(_mm256_unpacklo_epi8(a, b), _mm256_unpacklo_epi8(c, d));
    const __m256i hi = words(_mm256_unpackhi_epi8(a, b), _mm256_unpackhi_epi8(c, d));
    store256(dst + i, _mm256_packus_epi16(lo, hi));
  }
  if (i < width) {
    // The last pixels through copies padded to eight.
    alignas(32) uint32_t in[4][8] = {};
    alignas(32) uint32_t out[8];
    for (int r = 0; r < 4; ++r)
      for (int32_t j = 0; i + j < width; ++j) in[r][j] = rows[r][i + j];
    const uint32_t* tail[4] = {in[0], in[1], in[2], in[3]};
    cubicBlendNarrow(out, tail, 8, n);
    for (int32_t j = 0; i + j < width; ++j) dst[i + j] = out[j];
  }
}

void cubicBlend(uint32_t* dst, const uint32_t* const* rows, int32_t width, int32_t c01, int32_t c23) {
  NarrowBlend narrow;
  if (narrowBlend(c01, c23, 127, narrow)) {
    cubicBlendNarrow(dst, rows, width, narrow);
    return;
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i k01 = _mm256_set1_epi32(c01), k23 = _mm256_set1_epi32(c23);
  int32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    __m256i acc[4] = {zero, zero, zero, zero};
    addRowPair(acc, rows[0] + i, rows[1] + i, k01, zero);
    addRowPair(acc, rows[2] + i, rows[3] + i, k23, zero);
    store256(dst + i, roundPack8(acc));
  }
  if (i < width) {
    const uint32_t* tail[4] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i};
    scalarKernels().cubicBlend(dst + i, tail, width - i, c01, c23);
  }
}

void tableBlend(uint32_t* dst, const uint32_t* const* rows, int32_t taps, const int32_t* row, int32_t width) {
  const __m256i zero = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    __m256i acc[4] = {zero, zero, zero, zero};
    for (int32_t k = 0; k + 1 < taps; k += 2)
      addRowPair(acc, rows[k] + i, rows[k + 1] + i, _mm256_set1_epi32(row[k]), zero);
    store256(dst + i, roundPack8(acc));
  }
  for (; i < width; ++i) {
    int32_t s[3] = {8192, 8192, 8192};
    for (int32_t k = 0; k < taps; ++k) {
      const int32_t c = (k & 1) ? static_cast<int16_t>(static_cast<uint32_t>(row[k]) >> 16)
                                : static_cast<int16_t>(row[k] & 0xFFFF);
      const uint32_t p = rows[k][i];
      for (int ch = 0; ch < 3; ++ch) s[ch] += c * static_cast<int32_t>((p >> (8 * ch)) & 255);
    }
    uint32_t v = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const int32_t c = s[ch] >> 14;
      v |= static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c)) << (8 * ch);
    }
    dst[i] = v;
  }
}

void special1Blend(uint32_t* dst, const uint32_t* const* rows, int32_t width) {
  const __m256i zero = _mm256_setzero_si256(), four = _mm256_set1_epi16(4), five = _mm256_set1_epi16(5);
  int32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    __m256i out[2];
    for (int h = 0; h < 2; ++h) {
      auto words = [&](int r) {
        const __m256i v = load256(rows[r] + i);
        return h == 0 ? _mm256_unpacklo_epi8(v, zero) : _mm256_unpackhi_epi8(v, zero);
      };
      __m256i s = _mm256_add_epi16(_mm256_slli_epi16(words(4), 3),
                                   _mm256_mullo_epi16(_mm256_add_epi16(words(3), words(5)), five));
      s = _mm256_sub_epi16(s, _mm256_add_epi16(words(1), words(6)));
      out[h] = _mm256_srai_epi16(_mm256_add_epi16(s, four), 4);
    }
    store256(dst + i, _mm256_packus_epi16(out[0], out[1]));
  }
  if (i < width) {
    const uint32_t* tail[7];
    for (int r = 0; r < 7; ++r) tail[r] = rows[r] + i;
    scalarKernels().special1Blend(dst + i, tail, width - i);
  }
}

void special2Blend(uint32_t* dst, const uint32_t* const* rows, int32_t width) {
  const __m256i zero = _mm256_setzero_si256(), two = _mm256_set1_epi16(2);
  int32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m256i a = load256(rows[1] + i), b = load256(rows[2] + i), c = load256(rows[3] + i);
    __m256i lo = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(c, zero)),
                                  _mm256_slli_epi16(_mm256_unpacklo_epi8(b, zero), 1));
    __m256i hi = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(c, zero)),
                                  _mm256_slli_epi16(_mm256_unpackhi_epi8(b, zero), 1));
    lo = _mm256_srai_epi16(_mm256_add_epi16(lo, two), 2);
    hi = _mm256_srai_epi16(_mm256_add_epi16(hi, two), 2);
    store256(dst + i, _mm256_packus_epi16(lo, hi));
  }
  if (i < width) {
    const uint32_t* tail[4];
    for (int r = 0; r < 4; ++r) tail[r] = rows[r] + i;
    scalarKernels().special2Blend(dst + i, tail, width - i);
  }
}

void linearBlend(uint32_t* dst, const uint32_t* older, const uint32_t* newer, int32_t u, int32_t width) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wo = _mm256_set1_epi16(static_cast<int16_t>(256 - u)), wn = _mm256_set1_epi16(static_cast<int16_t>(u));
  int32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m256i a = load256(older + i), b = load256(newer + i);
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), wo),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), wn));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), wo),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), wn));
    store256(dst + i, _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
  }
  if (i < width) scalarKernels().linearBlend(dst + i, older + i, newer + i, u, width - i);
}

// Row passes, two output pixels per register (one per 128-bit lane). Four
// source pixels are spread by a byte shuffle into the words
// B0 B1 G0 G1 B2 B3 G2 G3 and R0 R1 X0 X1 R2 R3 X2 X3, so that one 16-byte
// load of a packed table row (pairs 2j and 2j + 2, each twice) multiplies
// four taps per PMADDWD.
inline __m256i spreadBG() {
  return _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 8, -1, 12, -1, 9, -1, 13, -1,
                          0, -1, 4, -1, 1, -1, 5, -1, 8, -1, 12, -1, 9, -1, 13, -1);
}
inline __m256i spreadRX() {
  return _mm256_setr_epi8(2, -1, 6, -1, 3, -1, 7, -1, 10, -1, 14, -1, 11, -1, 15, -1,
                          2, -1, 6, -1, 3, -1, 7, -1, 10, -1, 14, -1, 11, -1, 15, -1);
}

inline __m256i loadPair(const void* lowLane, const void* highLane) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(lowLane))),
                                 _mm_loadu_si128(static_cast<const __m128i*>(highLane)), 1);
}
inline __m256i loadPair64(const void* lowLane, const void* highLane) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadl_epi64(static_cast<const __m128i*>(lowLane))),
                                 _mm_loadl_epi64(static_cast<const __m128i*>(highLane)), 1);
}

// Sums [B01 G01 B23 G23] and [R01 X01 R23 X23] per lane into B G R X,
// rounded and shifted.
inline __m256i finishPair(__m256i bg, __m256i rx) {
  bg = _mm256_add_epi32(bg, _mm256_shuffle_epi32(bg, _MM_SHUFFLE(1, 0, 3, 2)));
  rx = _mm256_add_epi32(rx, _mm256_shuffle_epi32(rx, _MM_SHUFFLE(1, 0, 3, 2)));
  const __m256i s = _mm256_unpacklo_epi64(bg, rx);
  return _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(8192)), 14);
}

// Packs pixels (p0 | p1) and (p2 | p3) as dwords B G R X into 4 pixels.
inline __m128i packFour(__m256i a, __m256i b) {
  const __m256i w = _mm256_packs_epi32(a, b);   // lane0: p0 p2, lane1: p1 p3
  const __m256i v = _mm256_packus_epi16(w, w);  // lane0: p0 p2 p0 p2, lane1: p1 p3 p1 p3
  const __m256i o = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
  return _mm256_castsi256_si128(o);
}

inline __m256i cubicPair(const uint32_t* src, uint32_t xa, uint32_t xb, const int32_t* packed) {
  const __m256i v = loadPair(src + (xa >> 16) - 1, src + (xb >> 16) - 1);
  const __m256i c = loadPair(packed + ((xa >> 8) & 255) * 4, packed + ((xb >> 8) & 255) * 4);
  const __m256i bg = _mm256_madd_epi16(_mm256_shuffle_epi8(v, spreadBG()), c);
  const __m256i rx = _mm256_madd_epi16(_mm256_shuffle_epi8(v, spreadRX()), c);
  return finishPair(bg, rx);
}

void cubicRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x, uint32_t step,
              const int32_t* packed) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256i a = cubicPair(src, x, x + step, packed);
    const __m256i b = cubicPair(src, x + 2 * step, x + 3 * step, packed);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), packFour(a, b));
    x += 4 * step;
  }
  if (i < count) scalarKernels().cubicRow(dst + i, src, count - i, x, step, packed);
}

// Planned row pass: the taps of two columns come as one 16-byte source
// load per lane, spread by a byte shuffle into the words
// B0 B1 G0 G1 R0 R1 X0 X1 and B2 B3 G2 G3 R2 R3 X2 X3, multiplied by the
// lane's c01 and c23 (the plan holds them repeated per lane) and added: the
// dwords are B G R X without any horizontal add.
inline __m256i spreadTaps01() {
  return _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,
                          0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
}
inline __m256i spreadTaps23() {
  return _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1,
                          8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
}

struct PlannedConstants {
  explicit PlannedConstants(int32_t r) : round(_mm256_set1_epi32(r)) {}
  __m256i taps01 = spreadTaps01();
  __m256i taps23 = spreadTaps23();
  __m256i round;
};

// Columns q (low lane) and q + 4 (high lane) of a group, rounded and shifted.
inline __m256i plannedPair(const uint32_t* src, const int32_t* first, const int32_t* pair,
                           const PlannedConstants& k) {
  const __m256i v = loadPair(src + first[0], src + first[4]);
  const __m256i c01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair));
  const __m256i c23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair + 8));
  const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, k.taps01), c01),
                                     _mm256_madd_epi16(_mm256_shuffle_epi8(v, k.taps23), c23));
  return _mm256_srai_epi32(_mm256_add_epi32(s, k.round), 14);
}

// Eight columns of a group in column order: first and group point at the
// group's first column.
inline __m256i plannedEight(const uint32_t* src, const int32_t* first, const int32_t* group,
                            const PlannedConstants& k) {
  const __m256i a = plannedPair(src, first, group, k);           // columns 0 | 4
  const __m256i b = plannedPair(src, first + 1, group + 16, k);  // 1 | 5
  const __m256i c = plannedPair(src, first + 2, group + 32, k);  // 2 | 6
  const __m256i d = plannedPair(src, first + 3, group + 48, k);  // 3 | 7
  // Lanes: the packs give 0 1 | 4 5 and 2 3 | 6 7, packus 0 1 2 3 | 4 5 6 7.
  return _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
}

void cubicRowPlanned(uint32_t* dst, const uint32_t* src, const CubicColumnPlan& plan) {
  const PlannedConstants k(plan.round);
  const int32_t count = plan.count;
  const int32_t* first = plan.first;
  const int32_t* group = plan.coefs;
  int32_t i = 0;
  for (; i + 8 <= count; i += 8, first += 8, group += 64) store256(dst + i, plannedEight(src, first, group, k));
  if (i < count) {
    // The plan is padded to eight columns: compute them all, store the rest.
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, plannedEight(src, first, group, k));
  }
}

// Planned tap-table row pass, laid out like the planned cubic pass: columns
// q (low lane) and q + 4 (high lane) of a group, four taps per source load.
inline __m256i tablePlannedPair(const uint32_t* src, const int32_t* first, const int32_t* c, int32_t taps,
                                const PlannedConstants& k) {
  const uint32_t* a = src + first[0];
  const uint32_t* b = src + first[4];
  __m256i s = k.round;
  int32_t t = 0;
  for (; t + 4 <= taps; t += 4, c += 16) {
    const __m256i v = loadPair(a + t, b + t);
    s = _mm256_add_epi32(s, _mm256_madd_epi16(_mm256_shuffle_epi8(v, k.taps01), load256i(c)));
    s = _mm256_add_epi32(s, _mm256_madd_epi16(_mm256_shuffle_epi8(v, k.taps23), load256i(c + 8)));
  }
  if (t < taps) {  // a last pair of taps
    const __m256i v = loadPair64(a + t, b + t);
    s = _mm256_add_epi32(s, _mm256_madd_epi16(_mm256_shuffle_epi8(v, k.taps01), load256i(c)));
  }
  return _mm256_srai_epi32(s, 14);
}

inline __m256i tablePlannedEight(const uint32_t* src, const int32_t* first, const int32_t* group, int32_t taps,
                                 const PlannedConstants& k) {
  const __m256i a = tablePlannedPair(src, first, group, taps, k);
  const __m256i b = tablePlannedPair(src, first + 1, group + 4 * taps, taps, k);
  const __m256i c = tablePlannedPair(src, first + 2, group + 8 * taps, taps, k);
  const __m256i d = tablePlannedPair(src, first + 3, group + 12 * taps, taps, k);
  return _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
}

void tableRowPlanned(uint32_t* dst, const uint32_t* src, const TableColumnPlan& plan) {
  const PlannedConstants k(8192);
  const int32_t count = plan.count, taps = plan.taps;
  const int32_t* first = plan.first;
  const int32_t* group = plan.coefs;
  int32_t i = 0;
  for (; i + 8 <= count; i += 8, first += 8, group += 16 * taps)
    store256(dst + i, tablePlannedEight(src, first, group, taps, k));
  if (i < count) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, tablePlannedEight(src, first, group, taps, k));
  }
}

inline __m256i tablePair(const uint32_t* src, uint32_t xa, uint32_t xb, const int32_t* table, int32_t taps) {
  const uint32_t* pa = src + static_cast<int32_t>(xa >> 16) + 1 - taps / 2;
  const uint32_t* pb = src + static_cast<int32_t>(xb >> 16) + 1 - taps / 2;
  const int32_t* ra = table + ((xa >> 8) & 255) * taps;
  const int32_t* rb = table + ((xb >> 8) & 255) * taps;
  __m256i bg = _mm256_setzero_si256(), rx = _mm256_setzero_si256();
  int32_t k = 0;
  for (; k + 4 <= taps; k += 4) {
    const __m256i v = loadPair(pa + k, pb + k);
    const __m256i c = loadPair(ra + k, rb + k);
    bg = _mm256_add_epi32(bg, _mm256_madd_epi16(_mm256_shuffle_epi8(v, spreadBG()), c));
    rx = _mm256_add_epi32(rx, _mm256_madd_epi16(_mm256_shuffle_epi8(v, spreadRX()), c));
  }
  if (k < taps) {  // a last pair: the upper words are zero
    const __m256i v = loadPair64(pa + k, pb + k);
    const __m256i c = loadPair64(ra + k, rb + k);
    bg = _mm256_add_epi32(bg, _mm256_madd_epi16(_mm256_shuffle_epi8(v, spreadBG()), c));
    rx = _mm256_add_epi32(rx, _mm256_madd_epi16(_mm256_shuffle_epi8(v, spreadRX()), c));
  }
  return finishPair(bg, rx);
}

void tableRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x, uint32_t step,
              const int32_t* table, int32_t taps) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256i a = tablePair(src, x, x + step, table, taps);
    const __m256i b = tablePair(src, x + 2 * step, x + 3 * step, table, taps);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), packFour(a, b));
    x += 4 * step;
  }
  if (i < count) scalarKernels().tableRow(dst + i, src, count - i, x, step, table, taps);
}

}  // namespace

void fillAvx2Kernels(ResizeKernels& k) {
  k.cubicRow = cubicRow;
  k.cubicRowPlanned = cubicRowPlanned;
  k.tableRow = tableRow;
  k.tableRowPlanned = tableRowPlanned;
  k.cubicBlend = cubicBlend;
  k.tableBlend = tableBlend;
  k.special1Blend = special1Blend;
  k.special2Blend = special2Blend;
  k.linearBlend = linearBlend;
}

}  // namespace quarn::postproc
