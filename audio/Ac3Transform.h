// Inverse transforms of the AC-3 decoder: the 512-sample IMDCT and the pair
// of 256-sample IMDCTs of a switched block, computed with a complex FFT of
// N/4 (or N/8) points, windowed with the Kaiser-Bessel-derived window
// (alpha 5). Single precision; all tables are built once by init(), nothing
// is allocated afterwards.
#pragma once

namespace quarn::ac3 {

class Imdct {
public:
  void init();
  // coeffs: 256 transform coefficients. out: 512 windowed time samples (the
  // first half overlaps the previous block's second half).
  void long512(const float* coeffs, float* out) const;
  void short256(const float* coeffs, float* out) const;
  // The long transform with the overlap-add: pcm[n] = 2 (x[n] + delay[n]),
  // then delay[n] = x[256 + n], n = 0..255.
  void long512OverlapAdd(const float* coeffs, float* pcm, float* delay) const;

  // The direct O(N^2) form of the long transform, for tests.
  static void referenceLong512(const float* coeffs, float* out, const float* window);
  const float* window() const { return window_; }

private:
  struct Complex {
    float re, im;
  };
  // In-place inverse FFT (decimation in frequency) of n = 64 or 128 points
  // held as separate real and imaginary arrays: natural order in,
  // bit-reversed order out.
  void fft(float* __restrict re, float* __restrict im, int n) const;
  // Pre-twiddle, FFT and post-twiddle of the long transform; zr, zi get the
  // 128 points in natural order.
  void longCore(const float* X, float* zr, float* zi) const;

  float window_[256] = {};
  // The window rearranged for the long transform's output loop: for output
  // pair n (n < 64), the factors of its eight samples, each array in n order.
  struct LongWindow {
    alignas(32) float a[64], b[64], c[64], d[64];  // first half: 2n, 2n+1, 128+2n, 128+2n+1
    alignas(32) float e[64], f[64], g[64], h[64];  // second half, the same positions
  };
  LongWindow lw_ = {};
  Complex tw1_[128] = {};  // -(cos, sin) of (8k+1)pi/2048
  Complex tw2_[64] = {};   // -(cos, sin) of (8k+1)pi/1024
  // Decimation-in-frequency stages: for each stage size L = n .. 8, the
  // twiddles e^{+j 2 pi k / L}, k < L/2, stage after stage, for n = 128
  // and n = 64.
  alignas(32) float difRe128_[120] = {}, difIm128_[120] = {};
  alignas(32) float difRe64_[56] = {}, difIm64_[56] = {};
  // Post-twiddles in the FFT's bit-reversed output order.
  alignas(32) float postRe128_[128] = {}, postIm128_[128] = {};
  alignas(32) float postRe64_[64] = {}, postIm64_[64] = {};
  // Pre-twiddles of the long transform, split for straight loops.
  alignas(32) float preRe128_[128] = {}, preIm128_[128] = {};
  unsigned char bitrev128_[128] = {};
  unsigned char bitrev64_[64] = {};
};

}  // namespace quarn::ac3
