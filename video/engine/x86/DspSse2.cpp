// SSE2 versions of the engine's speed-critical routines: iDCT type 1 with
// the reconstruction fused in, block reconstruction and motion
// compensation. Each gives exactly the results of its plain twin.
#include <emmintrin.h>

#include <cstdint>

#include "video/engine/Dsp.h"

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
// (one per lane); out[x] receives output x of each of them.
template <int Bias, int Shift>
inline void pass(const __m128i* in, __m128i* out) {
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
    __m128i el = _mm_add_epi32(_mm_madd_epi16(p04l, c04), _mm_madd_epi16(p26l, c26));
    __m128i eh = _mm_add_epi32(_mm_madd_epi16(p04h, c04), _mm_madd_epi16(p26h, c26));
    __m128i ol = _mm_add_epi32(_mm_madd_epi16(p13l, c13), _mm_madd_epi16(p57l, c57));
    __m128i oh = _mm_add_epi32(_mm_madd_epi16(p13h, c13), _mm_madd_epi16(p57h, c57));
    el = _mm_add_epi32(el, bias);
    eh = _mm_add_epi32(eh, bias);
    __m128i sl = _mm_srai_epi32(_mm_add_epi32(el, ol), Shift);
    __m128i sh = _mm_srai_epi32(_mm_add_epi32(eh, oh), Shift);
    __m128i dl = _mm_srai_epi32(_mm_sub_epi32(el, ol), Shift);
    __m128i dh = _mm_srai_epi32(_mm_sub_epi32(eh, oh), Shift);
    out[x] = _mm_packs_epi32(sl, sh);
    out[7 - x] = _mm_packs_epi32(dl, dh);
  }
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

// Blocks with at most four non-zero rows (most non-intra blocks): the row
// pass only for those rows, no transpositions; results identical to
// idctRegisters.
inline bool idctSparseRegisters(__m128i* r) {
  const __m128i z = _mm_setzero_si128();
  unsigned nonZero = 0;
  for (int i = 0; i < 8; ++i) nonZero |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(r[i], z)) != 0xFFFF) << i;
  // more than four rows set? (x & (x - 1) clears the lowest set bit)
  unsigned m = nonZero;
  for (int k = 0; k < 4 && m; ++k) m &= m - 1;
  if (m) return false;
  __m128i t[8];
  for (int i = 0; i < 8; ++i) t[i] = (nonZero >> i) & 1 ? rowPass(r[i]) : z;
  pass<262144, 19>(t, r);
  return true;
}

inline void idctAnyRegisters(__m128i* r) {
  if (!idctSparseRegisters(r)) idctRegisters(r);
}

inline void loadBlock(const int16_t* block, __m128i* r) {
  for (int i = 0; i < 8; ++i) r[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
}

inline void clearBlock(int16_t* block) {
  const __m128i z = _mm_setzero_si128();
  for (int i = 0; i < 8; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * i), z);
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

void idctFixedPutSse2(int16_t* block, uint8_t* dst, int stride) {
  __m128i r[8];
  loadBlock(block, r);
  idctAnyRegisters(r);
  writePut(r, dst, stride);
  clearBlock(block);
}

void idctFixedAddSse2(int16_t* block, uint8_t* dst, int stride) {
  __m128i r[8];
  loadBlock(block, r);
  idctAnyRegisters(r);
  writeAdd(r, dst, stride);
  clearBlock(block);
}

void putBlockSse2(const int16_t* residual, uint8_t* dst, int stride) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8 * i));
  writePut(r, dst, stride);
}

void addBlockSse2(const int16_t* residual, uint8_t* dst, int stride) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8 * i));
  writeAdd(r, dst, stride);
}

void dcPutSse2(int v, uint8_t* dst, int stride) {
  int clamped = v < -128 ? -128 : (v > 127 ? 127 : v);
  const __m128i value = _mm_set1_epi8(char(clamped + 128));
  for (int i = 0; i < 8; ++i, dst += stride) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), value);
}

void dcAddSse2(int v, uint8_t* dst, int stride) {
  const __m128i z = _mm_setzero_si128();
  int clamped = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
  const __m128i add = _mm_set1_epi16(int16_t(clamped));
  for (int i = 0; i < 8; ++i, dst += stride) {
    __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), z);
    __m128i r = _mm_adds_epi16(p, add);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(r, r));
  }
}

// --- motion compensation -----------------------------------------------------

template <int Width>
inline __m128i load(const uint8_t* p) {
  if constexpr (Width == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  else return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int Width>
inline void store(uint8_t* p, __m128i v) {
  if constexpr (Width == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// (a + b + c + d + 2) >> 2 from byte averages: avg(avg(a,b), avg(c,d))
// rounds up once too often exactly when the correction bit below is set.
inline __m128i average4(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i ab = _mm_avg_epu8(a, b);
  __m128i cd = _mm_avg_epu8(c, d);
  __m128i correction = _mm_and_si128(
      _mm_and_si128(_mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)), _mm_xor_si128(ab, cd)), one);
  return _mm_sub_epi8(_mm_avg_epu8(ab, cd), correction);
}

template <int Width, int Mode, bool Average>
void mcSse2(uint8_t* dst, const uint8_t* src, int stride, int height) {
  for (int y = 0; y < height; ++y) {
    __m128i p;
    if constexpr (Mode == 0) {
      p = load<Width>(src);
    } else if constexpr (Mode == 1) {
      p = _mm_avg_epu8(load<Width>(src), load<Width>(src + 1));
    } else if constexpr (Mode == 2) {
      p = _mm_avg_epu8(load<Width>(src), load<Width>(src + stride));
    } else {
      p = average4(load<Width>(src), load<Width>(src + 1), load<Width>(src + stride),
                   load<Width>(src + stride + 1));
    }
    if constexpr (Average) p = _mm_avg_epu8(p, load<Width>(dst));
    store<Width>(dst, p);
    dst += stride;
    src += stride;
  }
}

}  // namespace

void idctFixedSse2(int16_t* block) {
  __m128i r[8];
  loadBlock(block, r);
  idctAnyRegisters(r);
  for (int i = 0; i < 8; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * i), r[i]);
}

void installSse2(Dsp* d) {
  d->mc[0][0][0] = mcSse2<16, 0, false>;
  d->mc[0][0][1] = mcSse2<16, 1, false>;
  d->mc[0][0][2] = mcSse2<16, 2, false>;
  d->mc[0][0][3] = mcSse2<16, 3, false>;
  d->mc[0][1][0] = mcSse2<8, 0, false>;
  d->mc[0][1][1] = mcSse2<8, 1, false>;
  d->mc[0][1][2] = mcSse2<8, 2, false>;
  d->mc[0][1][3] = mcSse2<8, 3, false>;
  d->mc[1][0][0] = mcSse2<16, 0, true>;
  d->mc[1][0][1] = mcSse2<16, 1, true>;
  d->mc[1][0][2] = mcSse2<16, 2, true>;
  d->mc[1][0][3] = mcSse2<16, 3, true>;
  d->mc[1][1][0] = mcSse2<8, 0, true>;
  d->mc[1][1][1] = mcSse2<8, 1, true>;
  d->mc[1][1][2] = mcSse2<8, 2, true>;
  d->mc[1][1][3] = mcSse2<8, 3, true>;
  d->putBlock = putBlockSse2;
  d->dcPut = dcPutSse2;
  d->dcAdd = dcAddSse2;
  d->addBlock = addBlockSse2;
  d->idctFixedPut = idctFixedPutSse2;
  d->idctFixedAdd = idctFixedAddSse2;
}

}  // namespace quarn::video
