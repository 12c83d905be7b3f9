// The polyphase synthesis filterbank of MPEG audio (11172-3 2.4.3.2 and
// Annex A, Figure A.2): each time slot turns 32 subband samples of one
// channel into 32 PCM samples.
//
// The standard's matrixing V[i] = sum_k cos((16 + i)(2k + 1) pi / 64) S[k]
// is one 32-point DCT-II Y of S, spread over the 64 entries of V by the
// cosine's symmetries (V[i] = Y[i + 16] for i < 16, 0 at 16, -Y[48 - i] up
// to 47, -Y[i - 48] from 48), computed with the fast even/odd split of the
// DCT. The window step then reads, for output j, D[32m + j] x the slot m
// back's V at j (m even) or 32 + j (m odd), m = 0..15.
//
// Ownership: one object per channel holds that channel's last 16 V vectors
// (zero at construction and after reset). One thread at a time.
#pragma once

#include <cstdint>

namespace quarn {

class MpaSynthesis {
public:
  MpaSynthesis() { reset(); }
  void reset();
  // One time slot: subband[0..31] in (full scale 1.0), pcm[0..31] out at
  // the same scale.
  void slot(const float* subband, float* pcm);

  // The 32-point DCT-II y[m] = sum_k x[k] cos(pi (2k + 1) m / 64), exposed
  // for the tests.
  static void dct32(const float* x, float* y);

  // The matrixing step: the 64 entries of V for one slot from its 32
  // subband samples. The plain one (synthesisMatrixPlain) uses the fast
  // DCT; the AVX2 twin splits into even and odd halves and multiplies each
  // by its 16 x 16 cosine matrix (mpaDctTables), equal to within float
  // rounding.
  using MatrixStep = void (*)(const float* subband, float* v);
  static const MatrixStep matrixStep;

  // The window step: pcm[j] = sum over m = 0..15 of window[32m + j] x
  // rows[m][j], accumulated in that order with a multiply and an add each
  // (so that every variant gives the same floats). The plain one is
  // synthesisWindowPlain; an AVX2 twin is chosen at start-up where the CPU
  // has it.
  using WindowStep = void (*)(const float* const* rows, const float* window, float* pcm);
  static const WindowStep windowStep;

private:
  alignas(32) float v_[16][64];
  int newest_ = 0;  // ring index of the last slot's V
};

void synthesisWindowPlain(const float* const* rows, const float* window, float* pcm);
void synthesisMatrixPlain(const float* subband, float* v);

// Cosines of the DCT's even and odd outputs after the split into
// a[k] = x[k] + x[31-k] and b[k] = x[k] - x[31-k]:
// y[2r] = sum_k a[k] even[k][r], y[2r+1] = sum_k b[k] odd[k][r].
struct MpaDctTables {
  alignas(32) float even[16][16];
  alignas(32) float odd[16][16];
};
const MpaDctTables& mpaDctTables();

}  // namespace quarn
