// AVX2 twin of mpaInterleave16Plain (audio/MpaOutput.h): the same samples,
// eight stereo frames per step. Only call it when the CPU has AVX2.
#pragma once

#include <cstdint>

namespace quarn {

void mpaInterleave16Avx2(const float* left, const float* right, int16_t* out);

}  // namespace quarn
