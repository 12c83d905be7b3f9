// Inverse transforms of the AC-3 decoder: the 512-sample IMDCT and the pair
// of 256-sample IMDCTs of a switched block, computed with a complex FFT of
// N/4 (or N/8) points, windowed with the Kaiser-Bessel-derived window
// (alpha 5). Single precision; all tables are built once by init(), nothing
// is allocated afterwards.
#pragma once

namespace quarn::ac3 {

// The transform's tables, built by Imdct::init. The transform kernels
// (audio/Ac3ImdctKernels.h) read them.
struct ImdctTables {
  struct Complex {
    float re, im;
  };
  float window[256] = {};
  // The window rearranged for the long transform's output loop: for output
  // pair n (n < 64), the factors of its eight samples, each array in n order.
  struct LongWindow {
    alignas(32) float a[64], b[64], c[64], d[64];  // first half: 2n, 2n+1, 128+2n, 128+2n+1
    alignas(32) float e[64], f[64], g[64], h[64];  // second half, the same positions
  };
  LongWindow lw = {};
  Complex tw1[128] = {};  // -(cos, sin) of (8k+1)pi/2048
  Complex tw2[64] = {};   // -(cos, sin) of (8k+1)pi/1024
  // Twiddles of the radix-4 stages of sizes 16 and 64: for each k < size/4,
  // W^k, W^2k, W^3k with W = e^{+j 2 pi / size}; and e^{+j 2 pi k / 128}
  // for the last radix-2 stage of the 128-point transform.
  struct Radix4Twiddles {
    alignas(32) float re1[16], im1[16], re2[16], im2[16], re3[16], im3[16];
  };
  Radix4Twiddles r4_16 = {};
  Radix4Twiddles r4_64 = {};
  alignas(32) float lastRe[64] = {};
  alignas(32) float lastIm[64] = {};
  unsigned char bitrev128[128] = {};
  unsigned char bitrev64[64] = {};
};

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
  const float* window() const { return t_.window; }
  const ImdctTables& tables() const { return t_; }

private:
  ImdctTables t_;
};

}  // namespace quarn::ac3
