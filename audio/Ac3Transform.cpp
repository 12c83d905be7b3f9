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
  // Inverse FFT roots e^{+j 2 pi k / n}.
  for (int k = 0; k < 64; ++k) {
    roots128_[k] = {float(std::cos(2 * kPi * k / 128)), float(std::sin(2 * kPi * k / 128))};
  }
  for (int k = 0; k < 32; ++k) {
    roots64_[k] = {float(std::cos(2 * kPi * k / 64)), float(std::sin(2 * kPi * k / 64))};
  }
  buildBitReverse(bitrev128_, 128);
  buildBitReverse(bitrev64_, 64);
}

// In-place radix-2 inverse FFT (no scaling). roots holds n/2 entries.
void Imdct::fft(Complex* data, int n, const Complex* roots, const unsigned char* bitrev) {
  for (int i = 0; i < n; ++i) {
    const int j = bitrev[i];
    if (j > i) {
      const Complex t = data[i];
      data[i] = data[j];
      data[j] = t;
    }
  }
  for (int size = 2; size <= n; size <<= 1) {
    const int half = size >> 1;
    const int step = n / size;
    for (int start = 0; start < n; start += size) {
      for (int k = 0; k < half; ++k) {
        const Complex w = roots[k * step];
        Complex& a = data[start + k];
        Complex& b = data[start + k + half];
        const float tr = b.re * w.re - b.im * w.im;
        const float ti = b.re * w.im + b.im * w.re;
        b.re = a.re - tr;
        b.im = a.im - ti;
        a.re += tr;
        a.im += ti;
      }
    }
  }
}

void Imdct::long512(const float* X, float* x) const {
  constexpr int N = 512;
  Complex z[128];
  for (int k = 0; k < N / 4; ++k) {
    const float re = X[N / 2 - 2 * k - 1], im = X[2 * k];
    const Complex t = tw1_[k];
    z[k] = {re * t.re - im * t.im, re * t.im + im * t.re};
  }
  fft(z, 128, roots128_, bitrev128_);
  for (int n = 0; n < N / 4; ++n) {
    const Complex t = tw1_[n];
    const Complex v = z[n];
    z[n] = {v.re * t.re - v.im * t.im, v.re * t.im + v.im * t.re};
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
  Complex z1[64], z2[64];
  for (int k = 0; k < N / 8; ++k) {
    // The two interleaved transforms: even coefficients first, odd second.
    const float re1 = X[2 * (N / 4 - 2 * k - 1)], im1 = X[2 * (2 * k)];
    const float re2 = X[2 * (N / 4 - 2 * k - 1) + 1], im2 = X[2 * (2 * k) + 1];
    const Complex t = tw2_[k];
    z1[k] = {re1 * t.re - im1 * t.im, re1 * t.im + im1 * t.re};
    z2[k] = {re2 * t.re - im2 * t.im, re2 * t.im + im2 * t.re};
  }
  fft(z1, 64, roots64_, bitrev64_);
  fft(z2, 64, roots64_, bitrev64_);
  for (int n = 0; n < N / 8; ++n) {
    const Complex t = tw2_[n];
    const Complex a = z1[n], b = z2[n];
    z1[n] = {a.re * t.re - a.im * t.im, a.re * t.im + a.im * t.re};
    z2[n] = {b.re * t.re - b.im * t.im, b.re * t.im + b.im * t.re};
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
