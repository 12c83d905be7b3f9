#include "audio/MpaOutput.h"

#include <algorithm>

#if defined(QUARN_X86)
#include "audio/x86/MpaOutputAvx2.h"
#endif

namespace quarn {
namespace {

// Adding and taking away 1.5 x 2^23 leaves a float of at most 2^22 rounded
// to a whole number, ties to even, as the processor's conversion rounds.
inline int16_t toPcm16(float x) {
  const float s = std::min(std::max(x * 32768.0f, -32768.0f), 32767.0f);
  return int16_t((s + 12582912.0f) - 12582912.0f);
}

MpaInterleave chooseInterleave() {
#if defined(QUARN_X86)
  if (__builtin_cpu_supports("avx2")) return mpaInterleave16Avx2;
#endif
  return mpaInterleave16Plain;
}

}  // namespace

void mpaInterleave16Plain(const float* left, const float* right, int16_t* out) {
  for (int j = 0; j < 32; ++j) {
    out[2 * j] = toPcm16(left[j]);
    out[2 * j + 1] = toPcm16(right[j]);
  }
}

const MpaInterleave mpaInterleave16 = chooseInterleave();

}  // namespace quarn
