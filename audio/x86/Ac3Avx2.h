// AVX2 twins of the AC-3 decoder's hot loops (audio/Ac3Kernels.h): the same
// results, eight floats per step. Only call them when the CPU has AVX2.
#pragma once

#include <cstdint>

namespace quarn::ac3 {

void mantissasToFloatAvx2(const int16_t* mant, const int16_t* exps, float* out, int count);
void mixChannelAvx2(const float* c, float w, bool accumulate, float* out);
void blockToPcmAvx2(const float* left, const float* right, int16_t* out);

}  // namespace quarn::ac3
