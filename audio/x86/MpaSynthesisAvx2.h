// AVX2 twins of the filterbank's steps (audio/MpaSynthesis.h). Only call
// them when the CPU has AVX2 (MpaSynthesis chooses them once at start-up).
//   synthesisWindowAvx2: synthesisWindowPlain's sums in the same order,
//     eight outputs per step (the same floats);
//   synthesisMatrixAvx2: V by the even/odd cosine matrices, equal to the
//     plain fast DCT's to within float rounding.
#pragma once

namespace quarn {

void synthesisWindowAvx2(const float* const* rows, const float* window, float* pcm);
void synthesisMatrixAvx2(const float* subband, float* v);

}  // namespace quarn
