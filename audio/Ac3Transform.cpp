// IMDCT of the AC-3 decoder (A/52 7.9.4): pre-twiddle, complex inverse FFT,
// post-twiddle, then windowing and de-interleaving into 512 time samples.
#include "audio/Ac3Transform.h"

#include <cmath>
#include <initializer_list>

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
  for (int n = 0; n < 64; ++n) {
    lw_.a[n] = -window_[2 * n];
    lw_.b[n] = window_[2 * n + 1];
    lw_.c[n] = -window_[128 + 2 * n];
    lw_.d[n] = window_[128 + 2 * n + 1];
    lw_.e[n] = -window_[255 - 2 * n];
    lw_.f[n] = window_[254 - 2 * n];
    lw_.g[n] = window_[127 - 2 * n];
    lw_.h[n] = -window_[126 - 2 * n];
  }
  for (int k = 0; k < 128; ++k) {
    const double a = (8 * k + 1) * kPi / 2048.0;
    tw1_[k] = {float(-std::cos(a)), float(-std::sin(a))};
  }
  for (int k = 0; k < 64; ++k) {
    const double a = (8 * k + 1) * kPi / 1024.0;
    tw2_[k] = {float(-std::cos(a)), float(-std::sin(a))};
  }
  for (Radix4Twiddles* t : {&r4_16_, &r4_64_}) {
    const int size = t == &r4_16_ ? 16 : 64;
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
    lastRe_[k] = float(std::cos(2 * kPi * k / 128));
    lastIm_[k] = float(std::sin(2 * kPi * k / 128));
  }
  buildBitReverse(bitrev128_, 128);
  buildBitReverse(bitrev64_, 64);
}

namespace {

// One radix-4 stage over groups of size 4m of bit-reversed data: with the
// bit-reversed layout, x[k + 2m] takes W^k and x[k + m] takes W^2k.
inline void radix4Stage(float* __restrict re, float* __restrict im, int n, int m, const float* wr1,
                        const float* wi1, const float* wr2, const float* wi2, const float* wr3,
                        const float* wi3) {
  for (int start = 0; start < n; start += 4 * m) {
    float* r0 = re + start;
    float* i0 = im + start;
    float* r1 = r0 + m;
    float* i1 = i0 + m;
    float* r2 = r0 + 2 * m;
    float* i2 = i0 + 2 * m;
    float* r3 = r0 + 3 * m;
    float* i3 = i0 + 3 * m;
    for (int k = 0; k < m; ++k) {
      const float a1r = r2[k] * wr1[k] - i2[k] * wi1[k], a1i = r2[k] * wi1[k] + i2[k] * wr1[k];
      const float a2r = r1[k] * wr2[k] - i1[k] * wi2[k], a2i = r1[k] * wi2[k] + i1[k] * wr2[k];
      const float a3r = r3[k] * wr3[k] - i3[k] * wi3[k], a3i = r3[k] * wi3[k] + i3[k] * wr3[k];
      const float t0r = r0[k] + a2r, t0i = i0[k] + a2i;
      const float t1r = r0[k] - a2r, t1i = i0[k] - a2i;
      const float t2r = a1r + a3r, t2i = a1i + a3i;
      const float t3r = a1r - a3r, t3i = a1i - a3i;
      r0[k] = t0r + t2r;
      i0[k] = t0i + t2i;
      r2[k] = t0r - t2r;
      i2[k] = t0i - t2i;
      // t1 +- j t3
      r1[k] = t1r - t3i;
      i1[k] = t1i + t3r;
      r3[k] = t1r + t3i;
      i3[k] = t1i - t3r;
    }
  }
}

}  // namespace

void Imdct::fft(float* __restrict re, float* __restrict im, int n) const {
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
  const Radix4Twiddles& a = r4_16_;
  radix4Stage(re, im, n, 4, a.re1, a.im1, a.re2, a.im2, a.re3, a.im3);
  const Radix4Twiddles& b = r4_64_;
  radix4Stage(re, im, n, 16, b.re1, b.im1, b.re2, b.im2, b.re3, b.im3);
  if (n == 128) {
    for (int k = 0; k < 64; ++k) {
      const float tr = re[64 + k] * lastRe_[k] - im[64 + k] * lastIm_[k];
      const float ti = re[64 + k] * lastIm_[k] + im[64 + k] * lastRe_[k];
      re[64 + k] = re[k] - tr;
      im[64 + k] = im[k] - ti;
      re[k] += tr;
      im[k] += ti;
    }
  }
}

void Imdct::longCore(const float* X, float* zr, float* zi) const {
  constexpr int N = 512;
  for (int k = 0; k < N / 4; ++k) {
    const float re = X[N / 2 - 2 * k - 1], im = X[2 * k];
    const Complex t = tw1_[k];
    const int j = bitrev128_[k];
    zr[j] = re * t.re - im * t.im;
    zi[j] = re * t.im + im * t.re;
  }
  fft(zr, zi, 128);
  // Post-twiddle in place.
  for (int n = 0; n < N / 4; ++n) {
    const Complex t = tw1_[n];
    const float r = zr[n], i = zi[n];
    zr[n] = r * t.re - i * t.im;
    zi[n] = r * t.im + i * t.re;
  }
}

void Imdct::long512(const float* X, float* x) const {
  constexpr int N = 512;
  alignas(32) float zr[128], zi[128];
  longCore(X, zr, zi);
  const float* w = window_;
  for (int n = 0; n < N / 8; ++n) {
    x[2 * n] = -zi[N / 8 + n] * w[2 * n];
    x[2 * n + 1] = zr[N / 8 - n - 1] * w[2 * n + 1];
    x[N / 4 + 2 * n] = -zr[n] * w[N / 4 + 2 * n];
    x[N / 4 + 2 * n + 1] = zi[N / 4 - n - 1] * w[N / 4 + 2 * n + 1];
    x[N / 2 + 2 * n] = -zr[N / 8 + n] * w[N / 2 - 2 * n - 1];
    x[N / 2 + 2 * n + 1] = zi[N / 8 - n - 1] * w[N / 2 - 2 * n - 2];
    x[3 * N / 4 + 2 * n] = zi[n] * w[N / 4 - 2 * n - 1];
    x[3 * N / 4 + 2 * n + 1] = -zr[N / 4 - n - 1] * w[N / 4 - 2 * n - 2];
  }
}

void Imdct::long512OverlapAdd(const float* X, float* __restrict pcm, float* __restrict delay) const {
  alignas(32) float zr[128], zi[128];
  longCore(X, zr, zi);
  // Gather the post-twiddled values each output pair needs into arrays in
  // n order (two of them run backwards through z), so that the loops below
  // are straight and vectorise.
  alignas(32) float p[64], q[64], r[64], t[64], u[64], v[64], x[64], y[64];
  for (int n = 0; n < 64; ++n) {
    p[n] = zi[64 + n];
    q[n] = zr[63 - n];
    r[n] = zr[n];
    t[n] = zi[127 - n];
    u[n] = zr[64 + n];
    v[n] = zi[63 - n];
    x[n] = zi[n];
    y[n] = zr[127 - n];
  }
  const LongWindow& w = lw_;
  for (int n = 0; n < 64; ++n) {
    // First half: overlap with the previous block's second half.
    pcm[2 * n] = 2.0f * (p[n] * w.a[n] + delay[2 * n]);
    pcm[2 * n + 1] = 2.0f * (q[n] * w.b[n] + delay[2 * n + 1]);
  }
  for (int n = 0; n < 64; ++n) {
    pcm[128 + 2 * n] = 2.0f * (r[n] * w.c[n] + delay[128 + 2 * n]);
    pcm[128 + 2 * n + 1] = 2.0f * (t[n] * w.d[n] + delay[128 + 2 * n + 1]);
  }
  // Second half: kept for the next block.
  for (int n = 0; n < 64; ++n) {
    delay[2 * n] = u[n] * w.e[n];
    delay[2 * n + 1] = v[n] * w.f[n];
  }
  for (int n = 0; n < 64; ++n) {
    delay[128 + 2 * n] = x[n] * w.g[n];
    delay[128 + 2 * n + 1] = y[n] * w.h[n];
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
