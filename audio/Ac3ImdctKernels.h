// The IMDCT's transform steps (A/52 7.9.4: pre-twiddle, complex inverse
// FFT, post-twiddle, windowing), written once and compiled twice: plainly in
// Ac3Transform.cpp and with AVX2 in x86/Ac3ImdctAvx2.cpp. The compiler
// vectorises the loops for the target; without fused multiply-adds and
// without reassociation every sample takes the same operations in both, so
// the two give the same bits. Include only from those two files, with
// QUARN_IMDCT_VARIANT set to the namespace of the variant.
#ifndef QUARN_IMDCT_VARIANT
#error "define QUARN_IMDCT_VARIANT before including Ac3ImdctKernels.h"
#endif

#include "audio/Ac3Transform.h"

namespace quarn::ac3::QUARN_IMDCT_VARIANT {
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

inline void fft(const ImdctTables& t, float* __restrict re, float* __restrict im, int n) {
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
  const ImdctTables::Radix4Twiddles& a = t.r4_16;
  radix4Stage(re, im, n, 4, a.re1, a.im1, a.re2, a.im2, a.re3, a.im3);
  const ImdctTables::Radix4Twiddles& b = t.r4_64;
  radix4Stage(re, im, n, 16, b.re1, b.im1, b.re2, b.im2, b.re3, b.im3);
  if (n == 128) {
    for (int k = 0; k < 64; ++k) {
      const float tr = re[64 + k] * t.lastRe[k] - im[64 + k] * t.lastIm[k];
      const float ti = re[64 + k] * t.lastIm[k] + im[64 + k] * t.lastRe[k];
      re[64 + k] = re[k] - tr;
      im[64 + k] = im[k] - ti;
      re[k] += tr;
      im[k] += ti;
    }
  }
}

inline void longCore(const ImdctTables& t, const float* X, float* zr, float* zi) {
  constexpr int N = 512;
  for (int k = 0; k < N / 4; ++k) {
    const float re = X[N / 2 - 2 * k - 1], im = X[2 * k];
    const ImdctTables::Complex w = t.tw1[k];
    const int j = t.bitrev128[k];
    zr[j] = re * w.re - im * w.im;
    zi[j] = re * w.im + im * w.re;
  }
  fft(t, zr, zi, 128);
  // Post-twiddle in place.
  for (int n = 0; n < N / 4; ++n) {
    const ImdctTables::Complex w = t.tw1[n];
    const float r = zr[n], i = zi[n];
    zr[n] = r * w.re - i * w.im;
    zi[n] = r * w.im + i * w.re;
  }
}

}  // namespace

void long512(const ImdctTables& t, const float* X, float* x) {
  constexpr int N = 512;
  alignas(32) float zr[128], zi[128];
  longCore(t, X, zr, zi);
  const float* win = t.window;
  for (int n = 0; n < N / 8; ++n) {
    x[2 * n] = -zi[N / 8 + n] * win[2 * n];
    x[2 * n + 1] = zr[N / 8 - n - 1] * win[2 * n + 1];
    x[N / 4 + 2 * n] = -zr[n] * win[N / 4 + 2 * n];
    x[N / 4 + 2 * n + 1] = zi[N / 4 - n - 1] * win[N / 4 + 2 * n + 1];
    x[N / 2 + 2 * n] = -zr[N / 8 + n] * win[N / 2 - 2 * n - 1];
    x[N / 2 + 2 * n + 1] = zi[N / 8 - n - 1] * win[N / 2 - 2 * n - 2];
    x[3 * N / 4 + 2 * n] = zi[n] * win[N / 4 - 2 * n - 1];
    x[3 * N / 4 + 2 * n + 1] = -zr[N / 4 - n - 1] * win[N / 4 - 2 * n - 2];
  }
}

void long512OverlapAdd(const ImdctTables& tables, const float* X, float* __restrict pcm, float* __restrict delay) {
  alignas(32) float zr[128], zi[128];
  longCore(tables, X, zr, zi);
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
  const ImdctTables::LongWindow& w = tables.lw;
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

void short256(const ImdctTables& t, const float* X, float* x) {
  constexpr int N = 512;
  alignas(32) float r1[64], i1[64], r2[64], i2[64];
  for (int k = 0; k < N / 8; ++k) {
    // The two interleaved transforms: even coefficients first, odd second.
    const float re1 = X[2 * (N / 4 - 2 * k - 1)], im1 = X[2 * (2 * k)];
    const float re2 = X[2 * (N / 4 - 2 * k - 1) + 1], im2 = X[2 * (2 * k) + 1];
    const ImdctTables::Complex w = t.tw2[k];
    const int j = t.bitrev64[k];
    r1[j] = re1 * w.re - im1 * w.im;
    i1[j] = re1 * w.im + im1 * w.re;
    r2[j] = re2 * w.re - im2 * w.im;
    i2[j] = re2 * w.im + im2 * w.re;
  }
  fft(t, r1, i1, 64);
  fft(t, r2, i2, 64);
  ImdctTables::Complex z1[64], z2[64];
  for (int n = 0; n < N / 8; ++n) {
    const ImdctTables::Complex w = t.tw2[n];
    z1[n] = {r1[n] * w.re - i1[n] * w.im, r1[n] * w.im + i1[n] * w.re};
    z2[n] = {r2[n] * w.re - i2[n] * w.im, r2[n] * w.im + i2[n] * w.re};
  }
  const float* win = t.window;
  for (int n = 0; n < N / 8; ++n) {
    x[2 * n] = -z1[n].im * win[2 * n];
    x[2 * n + 1] = z1[N / 8 - n - 1].re * win[2 * n + 1];
    x[N / 4 + 2 * n] = -z1[n].re * win[N / 4 + 2 * n];
    x[N / 4 + 2 * n + 1] = z1[N / 8 - n - 1].im * win[N / 4 + 2 * n + 1];
    x[N / 2 + 2 * n] = -z2[n].re * win[N / 2 - 2 * n - 1];
    x[N / 2 + 2 * n + 1] = z2[N / 8 - n - 1].im * win[N / 2 - 2 * n - 2];
    x[3 * N / 4 + 2 * n] = z2[n].im * win[N / 4 - 2 * n - 1];
    x[3 * N / 4 + 2 * n + 1] = -z2[N / 8 - n - 1].re * win[N / 4 - 2 * n - 2];
  }
}

}  // namespace quarn::ac3::QUARN_IMDCT_VARIANT
