// iDCT type 1 in SIMD registers, shared by the SSE2 and AVX2 translation
// units: the pair constants, the transposition, the two passes, the sparse
// path and the reconstruction writers. Everything has internal linkage, so
// each unit gets its own copy compiled for its own instruction set; with
// AVX2 the pass works on both halves of the eight lanes at once and computes
// the same sums, shifts and saturations as the SSE2 pass.
#pragma once

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

namespace quarn::video {
namespace {

// --- iDCT type 1 -------------------------------------------------------------

// Pair constants (k[u0][x], k[u1][x]) for pmaddwd; see IdctFixed.cpp.
constexpr int cosineConstant[9] = {0, 22725, 21407, 19266, 16384, 12873, 8867, 4520, 0};

constexpr int weight(int u, int x) {
  if (u == 0) return 16384;
  int m = ((2 * x + 1) * u) % 32;
  int sign = 1;
  if (m > 16) m = 32 - m;
  if (m > 8) {
    m = 16 - m;
    sign = -1;
  }
  return sign * cosineConstant[m];
}

struct PairConstants {
  // [x][pair]: pairs (0,4), (2,6), (1,3), (5,7)
  alignas(16) int32_t v[4][4][4];
  constexpr PairConstants() : v{} {
    const int pairs[4][2] = {{0, 4}, {2, 6}, {1, 3}, {5, 7}};
    for (int x = 0; x < 4; ++x)
      for (int p = 0; p < 4; ++p) {
        uint32_t lo = uint16_t(int16_t(weight(pairs[p][0], x)));
        uint32_t hi = uint16_t(int16_t(weight(pairs[p][1], x)));
        for (int k = 0; k < 4; ++k) v[x][p][k] = int32_t(lo | (hi << 16));
      }
  }
};
constexpr PairConstants pairConstants;

// Row-pass constants of the sparse path: for pairs (0,4), (2,6), (1,5),
// (3,7), the weights (k[a][x], k[b][x]) for outputs x = 0..3.
struct RowConstants {
  alignas(16) int16_t v[4][8];
  constexpr RowConstants() : v{} {
    const int pairs[4][2] = {{0, 4}, {2, 6}, {1, 5}, {3, 7}};
    for (int p = 0; p < 4; ++p)
      for (int x = 0; x < 4; ++x) {
        v[p][2 * x] = int16_t(weight(pairs[p][0], x));
        v[p][2 * x + 1] = int16_t(weight(pairs[p][1], x));
      }
  }
};
constexpr RowConstants rowConstants;

inline void transpose8x8(__m128i* r) {
  __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]);
  __m128i a1 = _mm_unpackhi_epi16(r[0], r[1]);
  __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]);
  __m128i a3 = _mm_unpackhi_epi16(r[2], r[3]);
  __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]);
  __m128i a5 = _mm_unpackhi_epi16(r[4], r[5]);
  __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]);
  __m128i a7 = _mm_unpackhi_epi16(r[6], r[7]);
  __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// One pass. in[u] holds coefficient u of eight independent 1-D transforms
// (one per lane); out[x] receives output x of each of them. Even26 = false
// says that in[2] and in[6] are zero, Odd57 = false that in[5] and in[7]
// are: the products of zero pairs (exactly 0) are left out, which changes no
// sum.
template <int Bias, int Shift, bool Even26 = true, bool Odd57 = true>
inline void pass(const __m128i* in, __m128i* out) {
#if defined(__AVX2__)
  // Low half of each register: lanes 0..3 (the unpacklo pairs), high half:
  // lanes 4..7 (the unpackhi pairs). packs then gives (x low, 7-x low |
  // x high, 7-x high); the qword permutation 0,2,1,3 makes it (x | 7-x).
  const __m256i bias = _mm256_set1_epi32(Bias);
  auto pairsOf = [](__m128i a, __m128i b) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi16(a, b)), _mm_unpackhi_epi16(a, b), 1);
  };
  const __m256i p04 = pairsOf(in[0], in[4]);
  const __m256i p26 = pairsOf(in[2], in[6]);
  const __m256i p13 = pairsOf(in[1], in[3]);
  const __m256i p57 = pairsOf(in[5], in[7]);
  for (int x = 0; x < 4; ++x) {
    const __m256i c04 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pairConstants.v[x][0])));
    const __m256i c26 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pairConstants.v[x][1])));
    const __m256i c13 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pairConstants.v[x][2])));
    const __m256i c57 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pairConstants.v[x][3])));
    __m256i e = _mm256_madd_epi16(p04, c04);
    if constexpr (Even26) e = _mm256_add_epi32(e, _mm256_madd_epi16(p26, c26));
    __m256i o = _mm256_madd_epi16(p13, c13);
    if constexpr (Odd57) o = _mm256_add_epi32(o, _mm256_madd_epi16(p57, c57));
    e = _mm256_add_epi32(e, bias);
    __m256i s = _mm256_srai_epi32(_mm256_add_epi32(e, o), Shift);
    __m256i d = _mm256_srai_epi32(_mm256_sub_epi32(e, o), Shift);
    __m256i both = _mm256_permute4x64_epi64(_mm256_packs_epi32(s, d), 0xD8);
    out[x] = _mm256_castsi256_si128(both);
    out[7 - x] = _mm256_extracti128_si256(both, 1);
  }
#else
  const __m128i bias = _mm_set1_epi32(Bias);
  __m128i p04l = _mm_unpacklo_epi16(in[0], in[4]), p04h = _mm_unpackhi_epi16(in[0], in[4]);
  __m128i p26l = _mm_unpacklo_epi16(in[2], in[6]), p26h = _mm_unpackhi_epi16(in[2], in[6]);
  __m128i p13l = _mm_unpacklo_epi16(in[1], in[3]), p13h = _mm_unpackhi_epi16(in[1], in[3]);
  __m128i p57l = _mm_unpacklo_epi16(in[5], in[7]), p57h = _mm_unpackhi_epi16(in[5], in[7]);
  for (int x = 0; x < 4; ++x) {
    const __m128i c04 = _mm_load_si128(reinterpret_cast<const __m128i*>(pairConstants.v[x][0]));
    const __m128i c26 = _mm_load_si128(reinterpret_cast<const __m128i*>(pairConstants.v[x][1]));
    const __m128i c13 = _mm_load_si128(reinterpret_cast<const __m128i*>(pairConstants.v[x][2]));
    const __m128i c57 = _mm_load_si128(reinterpret_cast<const __m128i*>(pairConstants.v[x][3]));
    __m128i el = _mm_madd_epi16(p04l, c04), eh = _mm_madd_epi16(p04h, c04);
    if constexpr (Even26) {
      el = _mm_add_epi32(el, _mm_madd_epi16(p26l, c26));
      eh = _mm_add_epi32(eh, _mm_madd_epi16(p26h, c26));
    }
    __m128i ol = _mm_madd_epi16(p13l, c13), oh = _mm_madd_epi16(p13h, c13);
    if constexpr (Odd57) {
      ol = _mm_add_epi32(ol, _mm_madd_epi16(p57l, c57));
      oh = _mm_add_epi32(oh, _mm_madd_epi16(p57h, c57));
    }
    el = _mm_add_epi32(el, bias);
    eh = _mm_add_epi32(eh, bias);
    __m128i sl = _mm_srai_epi32(_mm_add_epi32(el, ol), Shift);
    __m128i sh = _mm_srai_epi32(_mm_add_epi32(eh, oh), Shift);
    __m128i dl = _mm_srai_epi32(_mm_sub_epi32(el, ol), Shift);
    __m128i dh = _mm_srai_epi32(_mm_sub_epi32(eh, oh), Shift);
    out[x] = _mm_packs_epi32(sl, sh);
    out[7 - x] = _mm_packs_epi32(dl, dh);
  }
#endif
}

// The transform of a block in registers: rows in, rows out.
inline void idctRegisters(__m128i* r) {
  __m128i t[8];
  transpose8x8(r);             // r[u] = coefficient u of each row
  pass<2048, 12>(r, t);        // t[x] = row-pass output x of each row
  transpose8x8(t);             // t[v] = row v of the intermediate
  pass<262144, 19>(t, r);      // r[y] = output row y
}

// Row pass of one row, lanes = outputs x (same sums as pass<2048, 12>).
inline __m128i rowPass(__m128i row) {
  const __m128i* c = reinterpret_cast<const __m128i*>(rowConstants.v);
  __m128i pairs = _mm_unpacklo_epi16(row, _mm_srli_si128(row, 8));  // (0,4) (1,5) (2,6) (3,7)
  __m128i e = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(pairs, 0x00), _mm_load_si128(c + 0)),
                            _mm_madd_epi16(_mm_shuffle_epi32(pairs, 0xAA), _mm_load_si128(c + 1)));
  __m128i o = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(pairs, 0x55), _mm_load_si128(c + 2)),
                            _mm_madd_epi16(_mm_shuffle_epi32(pairs, 0xFF), _mm_load_si128(c + 3)));
  e = _mm_add_epi32(e, _mm_set1_epi32(2048));
  __m128i low = _mm_srai_epi32(_mm_add_epi32(e, o), 12);                            // x = 0..3
  __m128i high = _mm_shuffle_epi32(_mm_srai_epi32(_mm_sub_epi32(e, o), 12), 0x1B);  // x = 4..7
  return _mm_packs_epi32(low, high);
}

#if defined(__AVX2__)
// rowPass of two rows at once: lane 0 holds one row, lane 1 the other.
inline __m256i rowPassPair(__m256i rows) {
  auto constants = [](int p) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(rowConstants.v[p])));
  };
  __m256i pairs = _mm256_unpacklo_epi16(rows, _mm256_srli_si256(rows, 8));
  __m256i e = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi32(pairs, 0x00), constants(0)),
                               _mm256_madd_epi16(_mm256_shuffle_epi32(pairs, 0xAA), constants(1)));
  __m256i o = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi32(pairs, 0x55), constants(2)),
                               _mm256_madd_epi16(_mm256_shuffle_epi32(pairs, 0xFF), constants(3)));
  e = _mm256_add_epi32(e, _mm256_set1_epi32(2048));
  __m256i low = _mm256_srai_epi32(_mm256_add_epi32(e, o), 12);
  __m256i high = _mm256_shuffle_epi32(_mm256_srai_epi32(_mm256_sub_epi32(e, o), 12), 0x1B);
  return _mm256_packs_epi32(low, high);
}
#endif

inline void loadBlock(const int16_t* block, __m128i* r) {
  for (int i = 0; i < 8; ++i) r[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
}

// Bit r set for every non-zero row r of the block.
inline unsigned nonZeroRows(const int16_t* block) {
  const __m128i z = _mm_setzero_si128();
  unsigned rows = 0;
  for (int i = 0; i < 8; ++i) {
    __m128i row = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    rows |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(row, z)) != 0xFFFF) << i;
  }
  return rows;
}

// The transform of a block whose rows outside `rows` are zero (the block
// decoder knows which rows it filled; most blocks fill few): output rows in
// r, identical to idctRegisters. The row pass runs without transpositions
// and only on rows that can be non-zero (a zero row gives zeros); the column
// pass leaves out the coefficient pairs that are zero in every lane.
inline void idctMasked(const int16_t* block, unsigned rows, __m128i* r) {
  const __m128i z = _mm_setzero_si128();
  if (rows <= 1) {  // only row 0: every output row is (t0 * 16384 + 262144) >> 19
    __m128i t0 = rowPass(_mm_load_si128(reinterpret_cast<const __m128i*>(block)));
    const __m128i k = _mm_set1_epi32(16384);  // pairs (16384, 0)
    const __m128i bias = _mm_set1_epi32(262144);
    __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(t0, z), k), bias), 19);
    __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(t0, z), k), bias), 19);
    __m128i row = _mm_packs_epi32(lo, hi);
    for (int i = 0; i < 8; ++i) r[i] = row;
    return;
  }
  __m128i t[8];
#if defined(__AVX2__)
  for (int p = 0; p < 4; ++p) {
    if ((rows >> (2 * p)) & 3) {
      __m256i both = rowPassPair(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 16 * p)));
      t[2 * p] = _mm256_castsi256_si128(both);
      t[2 * p + 1] = _mm256_extracti128_si256(both, 1);
    } else {
      t[2 * p] = t[2 * p + 1] = z;
    }
  }
#else
  if (__builtin_popcount(rows) > 4) {  // dense: the transposing path is cheaper
    loadBlock(block, r);
    idctRegisters(r);
    return;
  }
  for (int i = 0; i < 8; ++i)
    t[i] = (rows >> i) & 1 ? rowPass(_mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i))) : z;
#endif
  switch ((rows & 0x44 ? 1 : 0) | (rows & 0xA0 ? 2 : 0)) {
    case 0: pass<262144, 19, false, false>(t, r); break;
    case 1: pass<262144, 19, true, false>(t, r); break;
    case 2: pass<262144, 19, false, true>(t, r); break;
    default: pass<262144, 19, true, true>(t, r); break;
  }
}

// Written out store by store: as a loop the compiler turns it into a call
// or a "rep stos", which costs more than the transform of a sparse block.
inline void clearBlock(int16_t* block) {
#if defined(__AVX2__)
  const __m256i z = _mm256_setzero_si256();
  __m256i* p = reinterpret_cast<__m256i*>(block);
  _mm256_storeu_si256(p + 0, z);
  _mm256_storeu_si256(p + 1, z);
  _mm256_storeu_si256(p + 2, z);
  _mm256_storeu_si256(p + 3, z);
#else
  const __m128i z = _mm_setzero_si128();
  __m128i* p = reinterpret_cast<__m128i*>(block);
  _mm_store_si128(p + 0, z);
  _mm_store_si128(p + 1, z);
  _mm_store_si128(p + 2, z);
  _mm_store_si128(p + 3, z);
  _mm_store_si128(p + 4, z);
  _mm_store_si128(p + 5, z);
  _mm_store_si128(p + 6, z);
  _mm_store_si128(p + 7, z);
#endif
}

// Rows of residuals r (8 x int16) onto dst: put adds 128, add adds the
// prediction; saturating adds then an unsigned pack clamp to 0..255 exactly.
inline void writePut(const __m128i* r, uint8_t* dst, int stride) {
  const __m128i c128 = _mm_set1_epi16(128);
  for (int i = 0; i < 8; ++i, dst += stride) {
    __m128i v = _mm_adds_epi16(r[i], c128);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
  }
}

inline void writeAdd(const __m128i* r, uint8_t* dst, int stride) {
  const __m128i z = _mm_setzero_si128();
  for (int i = 0; i < 8; ++i, dst += stride) {
    __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), z);
    __m128i v = _mm_adds_epi16(r[i], p);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
  }
}

// The entry points of iDCT type 1, compiled for the instruction set of the
// unit that includes this header: fused with the reconstruction (the block
// cleared afterwards), and in place (rows found by looking).
inline void idctFixedPutSimd(int16_t* block, uint8_t* dst, int stride, unsigned rows) {
  __m128i r[8];
  idctMasked(block, rows, r);
  writePut(r, dst, stride);
  clearBlock(block);
}

inline void idctFixedAddSimd(int16_t* block, uint8_t* dst, int stride, unsigned rows) {
  __m128i r[8];
  idctMasked(block, rows, r);
  writeAdd(r, dst, stride);
  clearBlock(block);
}

inline void idctFixedInPlaceSimd(int16_t* block) {
  __m128i r[8];
  idctMasked(block, nonZeroRows(block), r);
  for (int i = 0; i < 8; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * i), r[i]);
}

}  // namespace
}  // namespace quarn::video
