// IMDCT of the AC-3 decoder (A/52 7.9.4): pre-twiddle, complex inverse FFT,
// post-twiddle, then windowing and de-interleaving into 512 time samples.
#include "audio/Ac3Transform.h"

#include "audio/Ac3Kernels.h"

// Builds the tables of the inverse transform and passes them to the kernel set returned by
// ac3Kernels(), which does the transforms themselves. init() fills t_ once and has to run before
// any of the forwarding methods, because until then the window and twiddles are all zero. After
// that the tables are only read, so the const transform methods can share one instance.
// referenceLong512 stands apart: it evaluates the sum directly and needs nothing but the window it
// is given.
#define QUARN_IMDCT_VARIANT plain
#include "audio/Ac3ImdctKernels.h"

#include <cmath>
#include <initializer_list>

namespace quarn::ac3 {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Kaiser-Bessel kernel: modified Bessel function of the first kind, order 0.
double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 60; ++k) {
    // Each term follows from the last by the factor (x/2k)^2, which avoids computing factorials.
    // For the largest argument used here, 5 pi, the terms grow up to k = 7 and then shrink
    // quickly.
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Kaiser-Bessel-derived window, alpha 5, rising half of a 512-point window.
void buildWindow(float* window) {
  constexpr int half = 256;
  constexpr double alpha = 5.0;
  double kernel[half + 1];
  double total = 0.0;
  for (int j = 0; j <= half; ++j) {
    const double r = (j - half / 2.0) / (half / 2.0);
    kernel[j] = besselI0(kPi * alpha * std::sqrt(std::max(0.0, 1.0 - r * r)));
    // The total takes in all 257 kernel points, while the running sum below stops at 256. As the
    // kernel is symmetric, window[n]^2 + window[255 - n]^2 = 1, which overlap-add needs to restore
    // the signal level.
    total += kernel[j];
  }
  double running = 0.0;
  for (int n = 0; n < half; ++n) {
    running += kernel[n];
    window[n] = float(std::sqrt(running / total));
  }
}

void buildBitReverse(unsigned char* table, int n) {
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  for (int i = 0; i < n; ++i) {
    int r = 0;
    // Moves bit b to position bits - 1 - b. With n = 128 there are 7 bits, so 1 maps to 64 and 3
    // maps to 96. The entries are bytes, so n must not exceed 256.
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    table[i] = (unsigned char)r;
  }
}

}  // namespace

void Imdct::init() {
  buildWindow(t_.window);
  for (int n = 0; n < 64; ++n) {
    t_.lw.a[n] = -t_.window[2 * n];
    t_.lw.b[n] = t_.window[2 * n + 1];
    t_.lw.c[n] = -t_.window[128 + 2 * n];
    t_.lw.d[n] = t_.window[128 + 2 * n + 1];
    // The second half of the window mirrors the first, so output 256 + 2n takes window[511 - (256
    // + 2n)] = window[255 - 2n]. The minus signs are stored with the factors and must stay matched
    // to the kernels' output loop.
    t_.lw.e[n] = -t_.window[255 - 2 * n];
    t_.lw.f[n] = t_.window[254 - 2 * n];
    t_.lw.g[n] = t_.window[127 - 2 * n];
    t_.lw.h[n] = -t_.window[126 - 2 * n];
  }
  for (int k = 0; k < 128; ++k) {
    const double a = (8 * k + 1) * kPi / 2048.0;
    t_.tw1[k] = {float(-std::cos(a)), float(-std::sin(a))};
  }
  for (int k = 0; k < 64; ++k) {
    const double a = (8 * k + 1) * kPi / 1024.0;
    t_.tw2[k] = {float(-std::cos(a)), float(-std::sin(a))};
  }
  for (ImdctTables::Radix4Twiddles* t : {&t_.r4_16, &t_.r4_64}) {
    const int size = t == &t_.r4_16 ? 16 : 64;
    // Size 16 fills only entries 0..3 of the 16-entry arrays, size 64 fills all of them. The
    // second and third powers come from their own angles in double precision, so no float rounding
    // builds up.
    for (int k = 0; k < size / 4; ++k) {
      const double a = 2 * kPi * k / size;
      t->re1[k] = float(std::cos(a));
      t->im1[k] = float(std::sin(a));
      t->re2[k] = float(std::cos(2 * a));
      t->im2[k] = float(std::sin(2 * a));
      t->re3[k] = float(std::cos(3 * a));
      t->im3[k] = float(std::sin(3 * a));
    }
  }
  for (int k = 0; k < 64; ++k) {
    t_.lastRe[k] = float(std::cos(2 * kPi * k / 128));
    t_.lastIm[k] = float(std::sin(2 * kPi * k / 128));
  }
  buildBitReverse(t_.bitrev128, 128);
  buildBitReverse(t_.bitrev64, 64);
}

void Imdct::long512(const float* X, float* x) const { ac3Kernels().long512(t_, X, x); }

// delay carries state from one block to the next, so each output channel needs its own buffer and
// its blocks must come in stream order.
void Imdct::long512OverlapAdd(const float* X, float* pcm, float* delay) const {
  ac3Kernels().long512OverlapAdd(t_, X, pcm, delay);
}

void Imdct::short256(const float* X, float* x) const { ac3Kernels().short256(t_, X, x); }

// Direct forms: x[n] = -sum_k X[k] cos(2pi/(4N) (2n+1)(2k+1) + pi/4 (2k+1)(1+alpha)),
// windowed with the symmetric 512-point window.
static float fullWindow(const float* half, int n) { return n < 256 ? half[n] : half[511 - n]; }

void Imdct::referenceLong512(const float* X, float* x, const float* window) {
  constexpr int N = 512;
  for (int n = 0; n < N; ++n) {
    double sum = 0;
    for (int k = 0; k < N / 2; ++k) {
      sum += X[k] * std::cos(2 * kPi / (4 * N) * (2 * n + 1) * (2 * k + 1) + kPi / 4 * (2 * k + 1));
    }
    // Only the rising 256 window values are passed in; fullWindow mirrors them, so n = 256 reads
    // entry 255 and n = 511 reads entry 0.
    x[n] = float(-sum * fullWindow(window, n));
  }
}

}  // namespace quarn::ac3
