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
  for (int n : {128, 64}) {
    float* re = n == 128 ? difRe128_ : difRe64_;
    float* im = n == 128 ? difIm128_ : difIm64_;
    int offset = 0;
    for (int size = n; size >= 8; size >>= 1) {
      for (int k = 0; k < size / 2; ++k) {
        re[offset + k] = float(std::cos(2 * kPi * k / size));
        im[offset + k] = float(std::sin(2 * kPi * k / size));
      }
      offset += size / 2;
    }
  }
  for (int k = 0; k < 128; ++k) {
    preRe128_[k] = tw1_[k].re;
    preIm128_[k] = tw1_[k].im;
  }
  buildBitReverse(bitrev128_, 128);
  buildBitReverse(bitrev64_, 64);
  for (int j = 0; j < 128; ++j) {
    postRe128_[j] = tw1_[bitrev128_[j]].re;
    postIm128_[j] = tw1_[bitrev128_[j]].im;
  }
  for (int j = 0; j < 64; ++j) {
    postRe64_[j] = tw2_[bitrev64_[j]].re;
    postIm64_[j] = tw2_[bitrev64_[j]].im;
  }
}

void Imdct::fft(float* __restrict re, float* __restrict im, int n) const {
  const float* wre = n == 128 ? difRe128_ : difRe64_;
  const float* wim = n == 128 ? difIm128_ : difIm64_;
  int offset = 0;
  for (int size = n; size >= 8; size >>= 1) {
    const int half = size >> 1;
    const float* wr = wre + offset;
    const float* wi = wim + offset;
    for (int start = 0; start < n; start += size) {
      float* ar = re + start;
      float* ai = im + start;
      float* br = re + start + half;
      float* bi = im + start + half;
      for (int k = 0; k < half; ++k) {
        const float dr = ar[k] - br[k], di = ai[k] - bi[k];
        ar[k] += br[k];
        ai[k] += bi[k];
        br[k] = dr * wr[k] - di * wi[k];
        bi[k] = dr * wi[k] + di * wr[k];
      }
    }
    offset += half;
  }
  // Sizes 4 and 2: twiddles 1 and +j, no multiplications.
  for (int i = 0; i < n; i += 4) {
    const float s0r = re[i] + re[i + 2], s0i = im[i] + im[i + 2];
    const float d0r = re[i] - re[i + 2], d0i = im[i] - im[i + 2];
    const float s1r = re[i + 1] + re[i + 3], s1i = im[i + 1] + im[i + 3];
    // (x1 - x3) * j
    const float d1r = -(im[i + 1] - im[i + 3]), d1i = re[i + 1] - re[i + 3];
    re[i] = s0r + s1r;
    im[i] = s0i + s1i;
    re[i + 1] = s0r - s1r;
    im[i + 1] = s0i - s1i;
    re[i + 2] = d0r + d1r;
    im[i + 2] = d0i + d1i;
    re[i + 3] = d0r - d1r;
    im[i + 3] = d0i - d1i;
  }
}

void Imdct::longCore(const float* X, float* zr, float* zi) const {
  constexpr int N = 512;
  alignas(32) float br[128], bi[128];
  for (int k = 0; k < N / 4; ++k) {
    const float re = X[N / 2 - 2 * k - 1], im = X[2 * k];
    br[k] = re * preRe128_[k] - im * preIm128_[k];
    bi[k] = re * preIm128_[k] + im * preRe128_[k];
  }
  fft(br, bi, 128);
  // Post-twiddle in the FFT's output order, then back to natural order.
  for (int j = 0; j < 128; ++j) {
    const float r = br[j], i = bi[j];
    br[j] = r * postRe128_[j] - i * postIm128_[j];
    bi[j] = r * postIm128_[j] + i * postRe128_[j];
  }
  for (int j = 0; j < 128; ++j) {
    zr[bitrev128_[j]] = br[j];
    zi[bitrev128_[j]] = bi[j];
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
    r1[k] = re1 * t.re - im1 * t.im;
    i1[k] = re1 * t.im + im1 * t.re;
    r2[k] = re2 * t.re - im2 * t.im;
    i2[k] = re2 * t.im + im2 * t.re;
  }
  fft(r1, i1, 64);
  fft(r2, i2, 64);
  Complex z1[64], z2[64];
  for (int j = 0; j < 64; ++j) {
    const int n = bitrev64_[j];
    const float pr = postRe64_[j], pi = postIm64_[j];
    z1[n] = {r1[j] * pr - i1[j] * pi, r1[j] * pi + i1[j] * pr};
    z2[n] = {r2[j] * pr - i2[j] * pi, r2[j] * pi + i2[j] * pr};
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
