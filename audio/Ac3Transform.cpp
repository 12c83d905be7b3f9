// IMDCT of the AC-3 decoder (A/52 7.9.4): pre-twiddle, complex inverse FFT,
// post-twiddle, then windowing and de-interleaving into 512 time samples.
#include "audio/Ac3Transform.h"

#include <cmath>

namespace quarn::ac3 {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Kaiser-Bessel kernel: modified Bessel function of the first kind, order 0.
double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 60; ++k) {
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
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    table[i] = (unsigned char)r;
  }
}

}  // namespace

void Imdct::init() {
  buildWindow(window_);
  for (int k = 0; k < 128; ++k) {
    const double a = (8 * k + 1) * kPi / 2048.0;
    tw1_[k] = {float(-std::cos(a)), float(-std::sin(a))};
  }
  for (int k = 0; k < 64; ++k) {
    const double a = (8 * k + 1) * kPi / 1024.0;
    tw2_[k] = {float(-std::cos(a)), float(-std::sin(a))};
  }
  int offset = 0;
  for (int size = 8; size <= 128; size <<= 1) {
    for (int k = 0; k < size / 2; ++k) {
      rootRe_[offset + k] = float(std::cos(2 * kPi * k / size));
      rootIm_[offset + k] = float(std::sin(2 * kPi * k / size));
    }
    offset += size / 2;
  }
  buildBitReverse(bitrev128_, 128);
  buildBitReverse(bitrev64_, 64);
}

void Imdct::fft(float* re, float* im, int n) const {
  // Sizes 2 and 4: twiddles 1 and +j, no multiplications.
  for (int i = 0; i < n; i += 4) {
    const float ar = re[i] + re[i + 1], ai = im[i] + im[i + 1];
    const float br = re[i] - re[i + 1], bi = im[i] - im[i + 1];
    const float cr = re[i + 2] + re[i + 3], ci = im[i + 2] + im[i + 3];
    const float dr = re[i + 2] - re[i + 3], di = im[i + 2] - im[i + 3];
    re[i] = ar + cr;
    im[i] = ai + ci;
    re[i + 2] = ar - cr;
    im[i + 2] = ai - ci;
    // (dr + j di) * j = -di + j dr
    re[i + 1] = br - di;
    im[i + 1] = bi + dr;
    re[i + 3] = br + di;
    im[i + 3] = bi - dr;
  }
  int offset = 0;
  for (int size = 8; size <= n; size <<= 1) {
    const int half = size >> 1;
    const float* wr = rootRe_ + offset;
    const float* wi = rootIm_ + offset;
    for (int start = 0; start < n; start += size) {
      float* ar = re + start;
      float* ai = im + start;
      float* br = re + start + half;
      float* bi = im + start + half;
      for (int k = 0; k < half; ++k) {
        const float tr = br[k] * wr[k] - bi[k] * wi[k];
        const float ti = br[k] * wi[k] + bi[k] * wr[k];
        br[k] = ar[k] - tr;
        bi[k] = ai[k] - ti;
        ar[k] += tr;
        ai[k] += ti;
      }
    }
    offset += half;
  }
}

void Imdct::long512(const float* X, float* x) const {
  constexpr int N = 512;
  alignas(32) float zr[128], zi[128];
  for (int k = 0; k < N / 4; ++k) {
    const float re = X[N / 2 - 2 * k - 1], im = X[2 * k];
    const Complex t = tw1_[k];
    const int j = bitrev128_[k];
    zr[j] = re * t.re - im * t.im;
    zi[j] = re * t.im + im * t.re;
  }
  fft(zr, zi, 128);
  Complex z[128];
  for (int n = 0; n < N / 4; ++n) {
    const Complex t = tw1_[n];
    z[n] = {zr[n] * t.re - zi[n] * t.im, zr[n] * t.im + zi[n] * t.re};
  }
  const float* w = window_;
  for (int n = 0; n < N / 8; ++n) {
    x[2 * n] = -z[N / 8 + n].im * w[2 * n];
    x[2 * n + 1] = z[N / 8 - n - 1].re * w[2 * n + 1];
    x[N / 4 + 2 * n] = -z[n].re * w[N / 4 + 2 * n];
    x[N / 4 + 2 * n + 1] = z[N / 4 - n - 1].im * w[N / 4 + 2 * n + 1];
    x[N / 2 + 2 * n] = -z[N / 8 + n].re * w[N / 2 - 2 * n - 1];
    x[N / 2 + 2 * n + 1] = z[N / 8 - n - 1].im * w[N / 2 - 2 * n - 2];
    x[3 * N / 4 + 2 * n] = z[n].im * w[N / 4 - 2 * n - 1];
    x[3 * N / 4 + 2 * n + 1] = -z[N / 4 - n - 1].re * w[N / 4 - 2 * n - 2];
  }
}

void Imdct::short256(const float* X, float* x) const {
  constexpr int N = 512;
  alignas(32) float r1[64], i1[64], r2[64], i2[64];
  for (int k = 0; k < N / 8; ++k) {
    // The two interleaved transforms: even coefficients first, odd second.
    const float re1 = X[2 * (N / 4 - 2 * k - 1)], im1 = X[2 * (2 * k)];
    const float re2 = X[2 * (N / 4 - 2 * k - 1) + 1], im2 = X[2 * (2 * k) + 1];
    const Complex t = tw2_[k];
    const int j = bitrev64_[k];
    r1[j] = re1 * t.re - im1 * t.im;
    i1[j] = re1 * t.im + im1 * t.re;
    r2[j] = re2 * t.re - im2 * t.im;
    i2[j] = re2 * t.im + im2 * t.re;
  }
  fft(r1, i1, 64);
  fft(r2, i2, 64);
  Complex z1[64], z2[64];
  for (int n = 0; n < N / 8; ++n) {
    const Complex t = tw2_[n];
    z1[n] = {r1[n] * t.re - i1[n] * t.im, r1[n] * t.im + i1[n] * t.re};
    z2[n] = {r2[n] * t.re - i2[n] * t.im, r2[n] * t.im + i2[n] * t.re};
  }
  const float* w = window_;
  for (int n = 0; n < N / 8; ++n) {
    x[2 * n] = -z1[n].im * w[2 * n];
    x[2 * n + 1] = z1[N / 8 - n - 1].re * w[2 * n + 1];
    x[N / 4 + 2 * n] = -z1[n].re * w[N / 4 + 2 * n];
    x[N / 4 + 2 * n + 1] = z1[N / 8 - n - 1].im * w[N / 4 + 2 * n + 1];
    x[N / 2 + 2 * n] = -z2[n].re * w[N / 2 - 2 * n - 1];
    x[N / 2 + 2 * n + 1] = z2[N / 8 - n - 1].im * w[N / 2 - 2 * n - 2];
    x[3 * N / 4 + 2 * n] = z2[n].im * w[N / 4 - 2 * n - 1];
    x[3 * N / 4 + 2 * n + 1] = -z2[N / 8 - n - 1].re * w[N / 4 - 2 * n - 2];
  }
}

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
    x[n] = float(-sum * fullWindow(window, n));
  }
}

}  // namespace quarn::ac3
