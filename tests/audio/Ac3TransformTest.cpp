// The inverse transforms against the encoder-side definition of the AC-3
// transforms: a signal analysed with the forward 512- and 256-sample
// transforms (any mix of long and switched blocks) must come back exactly
// after our inverse transforms, windowing and overlap-add.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/Ac3Transform.h"

namespace {

using quarn::ac3::Imdct;

constexpr double kPi = 3.14159265358979323846;

double fullWindow(const float* half, int n) { return n < 256 ? half[n] : half[511 - n]; }

// Forward transform of one windowed 512-sample block: X[k] = -2/N sum x[n]
// cos(2pi/4N (2n+1)(2k+1) + pi/4 (2k+1)(1+alpha)); long: N = 512, alpha 0;
// switched: two N = 256 transforms (alpha -1 on the first half, +1 on the
// second) whose coefficients are interleaved.
void forward(const double* x, bool switched, float* X) {
  if (!switched) {
    constexpr int N = 512;
    for (int k = 0; k < N / 2; ++k) {
      double sum = 0;
      for (int n = 0; n < N; ++n) {
        sum += x[n] * std::cos(2 * kPi / (4 * N) * (2 * n + 1) * (2 * k + 1) + kPi / 4 * (2 * k + 1));
      }
      X[k] = float(-2.0 / N * sum);
    }
    return;
  }
  constexpr int N = 256;
  for (int t = 0; t < 2; ++t) {
    const double alpha = t == 0 ? -1.0 : 1.0;
    for (int k = 0; k < N / 2; ++k) {
      double sum = 0;
      for (int n = 0; n < N; ++n) {
        sum += x[t * N + n] *
               std::cos(2 * kPi / (4 * N) * (2 * n + 1) * (2 * k + 1) + kPi / 4 * (2 * k + 1) * (1 + alpha));
      }
      X[2 * k + t] = float(-2.0 / N * sum);
    }
  }
}

struct RoundTrip {
  double maxError = 0;
  double maxSignal = 0;
};

RoundTrip roundTrip(const std::vector<bool>& switched, unsigned seed) {
  Imdct imdct;
  imdct.init();
  const int blocks = int(switched.size());
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> signal(size_t(256 * (blocks + 1)), 0.0);
  for (size_t i = 256; i < signal.size() - 256; ++i) signal[i] = dist(rng);
  std::vector<float> delay(256, 0.0f), out(size_t(256 * blocks));
  double x[512];
  float X[256], y[512];
  for (int b = 0; b < blocks; ++b) {
    for (int n = 0; n < 512; ++n) x[n] = signal[size_t(256 * b + n)] * fullWindow(imdct.window(), n);
    forward(x, switched[size_t(b)], X);
    if (switched[size_t(b)]) {
      imdct.short256(X, y);
    } else {
      imdct.long512(X, y);
    }
    for (int n = 0; n < 256; ++n) {
      out[size_t(256 * b + n)] = 2.0f * (y[n] + delay[size_t(n)]);
      delay[size_t(n)] = y[256 + n];
    }
  }
  // Output block b covers input samples 256 b .. 256 b + 255 (delay of one block).
  RoundTrip r;
  for (int b = 1; b < blocks; ++b) {
    for (int n = 0; n < 256; ++n) {
      const double want = signal[size_t(256 * b + n)];
      r.maxError = std::max(r.maxError, std::fabs(out[size_t(256 * b + n)] - want));
      r.maxSignal = std::max(r.maxSignal, std::fabs(want));
    }
  }
  return r;
}

TEST(Ac3Transform, WindowIsPowerComplementary) {
  Imdct imdct;
  imdct.init();
  const float* w = imdct.window();
  for (int n = 0; n < 256; ++n) {
    EXPECT_NEAR(w[n] * w[n] + w[255 - n] * w[255 - n], 1.0, 1e-6) << n;
  }
  EXPECT_LT(w[0], 0.01f);
  EXPECT_GT(w[255], 0.99f);
}

TEST(Ac3Transform, LongTransformMatchesDirectForm) {
  Imdct imdct;
  imdct.init();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  float X[256], fast[512], slow[512];
  for (float& v : X) v = dist(rng);
  imdct.long512(X, fast);
  Imdct::referenceLong512(X, slow, imdct.window());
  // Same shape up to one constant factor (the fast path carries N/4 of the FFT).
  double num = 0, den = 0;
  for (int n = 0; n < 512; ++n) {
    num += double(fast[n]) * slow[n];
    den += double(slow[n]) * slow[n];
  }
  const double gain = num / den;
  for (int n = 0; n < 512; ++n) EXPECT_NEAR(fast[n], gain * slow[n], 1e-3 * std::fabs(gain)) << n;
}

struct SwitchCase {
  const char* name;
  std::vector<bool> switched;
};

TEST(Ac3Transform, ReconstructsSignalForEveryBlockMix) {
  const SwitchCase cases[] = {
      {"all long", {false, false, false, false, false, false}},
      {"all switched", {true, true, true, true, true, true}},
      {"alternating", {false, true, false, true, true, false, false, true}},
  };
  for (const SwitchCase& c : cases) {
    const RoundTrip r = roundTrip(c.switched, 11);
    EXPECT_LT(r.maxError, 1e-4 * r.maxSignal) << c.name << " max error " << r.maxError;
  }
}

}  // namespace

namespace {

TEST(Ac3Transform, FusedOverlapAddMatchesTheTwoSteps) {
  quarn::ac3::Imdct imdct;
  imdct.init();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  float X[256], x[512], pcmA[256], pcmB[256], delayA[256], delayB[256];
  for (int n = 0; n < 256; ++n) delayA[n] = delayB[n] = dist(rng);
  for (int round = 0; round < 3; ++round) {
    for (float& v : X) v = dist(rng);
    imdct.long512(X, x);
    for (int n = 0; n < 256; ++n) {
      pcmA[n] = 2.0f * (x[n] + delayA[n]);
      delayA[n] = x[256 + n];
    }
    imdct.long512OverlapAdd(X, pcmB, delayB);
    for (int n = 0; n < 256; ++n) {
      ASSERT_FLOAT_EQ(pcmA[n], pcmB[n]) << round << " " << n;
      ASSERT_FLOAT_EQ(delayA[n], delayB[n]) << round << " " << n;
    }
  }
}

}  // namespace
