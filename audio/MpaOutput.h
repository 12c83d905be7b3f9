// The MPEG audio decoder's output step: 32 sample frames of the two
// channels' filterbank output (full scale 1.0) to interleaved signed 16-bit
// stereo, x 32768, saturated, rounded to nearest with ties to even.
// The plain one and an AVX2 twin (audio/x86/MpaOutputAvx2.cpp) give the
// same samples; mpaInterleave16 is the one for this CPU, chosen once.
#pragma once

#include <cstdint>

namespace quarn {

using MpaInterleave = void (*)(const float* left, const float* right, int16_t* out);
extern const MpaInterleave mpaInterleave16;

void mpaInterleave16Plain(const float* left, const float* right, int16_t* out);

}  // namespace quarn
