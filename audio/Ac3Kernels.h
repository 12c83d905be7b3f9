// The AC-3 decoder's hot loops that have SIMD twins. The table holds the
// plain versions, replaced once (at the first call of ac3Kernels) by the
// AVX2 ones when the processor has AVX2. Every twin computes exactly the
// plain version's floating-point operations, lane by lane, so that the
// output does not depend on the processor.
#pragma once

#include <cstdint>

#include "audio/Ac3Transform.h"

namespace quarn::ac3 {

struct Ac3Kernels {
  // out[i] = mant[i] x 2^-exps[i] / 16384 (mantissaToFloat), i < count.
  void (*mantissasToFloat)(const int16_t* mant, const int16_t* exps, float* out, int count);
  // out[i] = w x c[i] over 256 bins, or out[i] += w x c[i] when accumulate.
  void (*mixChannel)(const float* c, float w, bool accumulate, float* out);
  // 256 stereo sample frames: both channels scaled by 32766 / max(1, peak),
  // truncated toward zero; values that are not finite or out of range give 0.
  void (*blockToPcm)(const float* left, const float* right, int16_t* out);
  // The inverse transforms of Imdct (audio/Ac3Transform.h) on its tables.
  void (*long512)(const ImdctTables& t, const float* coeffs, float* out);
  void (*long512OverlapAdd)(const ImdctTables& t, const float* coeffs, float* pcm, float* delay);
  void (*short256)(const ImdctTables& t, const float* coeffs, float* out);
};

// The transforms compiled from audio/Ac3ImdctKernels.h, plain variant.
namespace plain {
void long512(const ImdctTables& t, const float* coeffs, float* out);
void long512OverlapAdd(const ImdctTables& t, const float* coeffs, float* pcm, float* delay);
void short256(const ImdctTables& t, const float* coeffs, float* out);
}  // namespace plain

const Ac3Kernels& ac3Kernels();       // the table in use
const Ac3Kernels& ac3PlainKernels();  // the plain versions (for twin tests)

}  // namespace quarn::ac3
