// AVX2 twins of the AC-3 decoder's hot loops (audio/Ac3Kernels.h): the same
// results, eight floats per step. Only call them when the CPU has AVX2.
#pragma once

#include <cstdint>

#include "audio/Ac3Transform.h"

namespace quarn::ac3 {

void mantissasToFloatAvx2(const int16_t* mant, const int16_t* exps, float* out, int count);
void mixChannelAvx2(const float* c, float w, bool accumulate, float* out);
void blockToPcmAvx2(const float* left, const float* right, int16_t* out);

// The transforms compiled from audio/Ac3ImdctKernels.h with AVX2.
namespace avx2 {
void long512(const ImdctTables& t, const float* coeffs, float* out);
void long512OverlapAdd(const ImdctTables& t, const float* coeffs, float* pcm, float* delay);
void short256(const ImdctTables& t, const float* coeffs, float* out);
}  // namespace avx2

}  // namespace quarn::ac3
