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

private:
  alignas(32) float v_[16][64];
  int newest_ = 0;  // ring index of the last slot's V
};

}  // namespace quarn
