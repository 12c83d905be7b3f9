// AVX2 twin of interpolateLinear15 (audio/Resampler.h): the same samples and
// the same final position, eight outputs per step. Only call it when the CPU
// has AVX2 (Resampler chooses it once at start-up).
#pragma once

#include <cstdint>

namespace quarn {

int interpolateLinear15Avx2(const int16_t* x, int16_t* y, uint32_t* position, uint32_t length,
                            uint32_t step);

}  // namespace quarn
