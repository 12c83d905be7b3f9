// AVX2 versions of iDCT type 1 with the reconstruction fused in. The passes
// do both halves of a block's eight lanes in one 256-bit register; the
// results are exactly those of the SSE2 and plain twins.
#include <immintrin.h>

#include <cstdint>

#include "video/engine/Dsp.h"
#include "video/engine/x86/IdctFixedSimd.h"

namespace quarn::video {
namespace {

void idctFixedPutAvx2(int16_t* block, uint8_t* dst, int stride, unsigned rows) {
  __m128i r[8];
  idctMasked(block, rows, r);
  writePut(r, dst, stride);
  clearBlock(block);
}

void idctFixedAddAvx2(int16_t* block, uint8_t* dst, int stride, unsigned rows) {
  __m128i r[8];
  idctMasked(block, rows, r);
  writeAdd(r, dst, stride);
  clearBlock(block);
}

}  // namespace

void idctFixedAvx2(int16_t* block) {
  __m128i r[8];
  idctMasked(block, nonZeroRows(block), r);
  for (int i = 0; i < 8; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * i), r[i]);
}

void installAvx2(Dsp* d) {
  d->idctFixedPut = idctFixedPutAvx2;
  d->idctFixedAdd = idctFixedAddAvx2;
}

}  // namespace quarn::video
