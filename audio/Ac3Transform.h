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

  // The direct O(N^2) form of the long transform, for tests.
  static void referenceLong512(const float* coeffs, float* out, const float* window);
  const float* window() const { return window_; }

private:
  struct Complex {
    float re, im;
  };
  // In-place inverse FFT of n = 64 or 128 points held as separate real and
  // imaginary arrays that are already in bit-reversed order.
  void fft(float* re, float* im, int n) const;

  float window_[256] = {};
  Complex tw1_[128] = {};  // -(cos, sin) of (8k+1)pi/2048
  Complex tw2_[64] = {};   // -(cos, sin) of (8k+1)pi/1024
  // Twiddles e^{+j 2 pi k / size} of the stages size = 8 .. 128, stage after
  // stage (size / 2 entries each).
  alignas(32) float rootRe_[128] = {};
  alignas(32) float rootIm_[128] = {};
  unsigned char bitrev128_[128] = {};
  unsigned char bitrev64_[64] = {};
};

}  // namespace quarn::ac3
