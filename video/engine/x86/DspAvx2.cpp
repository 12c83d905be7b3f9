// AVX2 versions of iDCT type 1 with the reconstruction fused in. The passes
// do both halves of a block's eight lanes in one 256-bit register; the
// results are exactly those of the SSE2 and plain twins.
#include <immintrin.h>

#include <cstdint>

#include "video/engine/Dsp.h"
#include "video/engine/x86/IdctFixedSimd.h"

namespace quarn::video {

void idctFixedAvx2(int16_t* block) { idctFixedInPlaceSimd(block); }

void installAvx2(Dsp* d) {
  d->idctFixedPut = idctFixedPutSimd;
  d->idctFixedAdd = idctFixedAddSimd;
}

}  // namespace quarn::video
