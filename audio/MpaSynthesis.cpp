#include "audio/MpaSynthesis.h"

#include <array>
#include <cmath>
#include <cstring>

#include "audio/MpaTables.h"
#if defined(QUARN_X86)
#include "audio/x86/MpaSynthesisAvx2.h"
#endif

namespace quarn {
namespace {

// 1 / (2 cos(pi (2k + 1) / (2n))) for k < n/2: the odd half's pre-scale of
// the even/odd split at each size n.
template <int N>
struct OddScale {
  std::array<float, N / 2> value{};
  OddScale() {
    for (int k = 0; k < N / 2; ++k)
      value[k] = static_cast<float>(0.5 / std::cos(M_PI * (2 * k + 1) / (2.0 * N)));
  }
};

template <int N>
const OddScale<N> kOddScale{};

// y[m] = sum_{k<N} x[k] cos(pi (2k + 1) m / (2N)). The even outputs are the
// half-size transform of x[k] + x[N-1-k]; the odd ones are sums of
// neighbouring outputs of the half-size transform of
// (x[k] - x[N-1-k]) / (2 cos(pi (2k + 1) / (2N))), since
// 2 cos(a) cos((2r + 1) a) = cos(2r a) + cos((2r + 2) a).
template <int N>
inline void dct(const float* x, float* y) {
  constexpr int H = N / 2;
  float even[H], odd[H], ye[H], yo[H];
  const float* scale = kOddScale<N>.value.data();
  for (int k = 0; k < H; ++k) {
    even[k] = x[k] + x[N - 1 - k];
    odd[k] = (x[k] - x[N - 1 - k]) * scale[k];
  }
  dct<H>(even, ye);
  dct<H>(odd, yo);
  for (int r = 0; r < H - 1; ++r) {
    y[2 * r] = ye[r];
    y[2 * r + 1] = yo[r] + yo[r + 1];
  }
  y[N - 2] = ye[H - 1];
  y[N - 1] = yo[H - 1];
}

template <>
inline void dct<2>(const float* x, float* y) {
  // cos(pi/4) for the odd output.
  y[0] = x[0] + x[1];
  y[1] = (x[0] - x[1]) * 0.70710678118654752f;
}

// The steps for the CPU, chosen once.
bool useAvx2() {
#if defined(QUARN_X86)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

#if defined(QUARN_X86)
const MpaSynthesis::MatrixStep MpaSynthesis::matrixStep = useAvx2() ? synthesisMatrixAvx2 : synthesisMatrixPlain;
const MpaSynthesis::WindowStep MpaSynthesis::windowStep = useAvx2() ? synthesisWindowAvx2 : synthesisWindowPlain;
#else
const MpaSynthesis::MatrixStep MpaSynthesis::matrixStep = synthesisMatrixPlain;
const MpaSynthesis::WindowStep MpaSynthesis::windowStep = synthesisWindowPlain;
#endif

void MpaSynthesis::dct32(const float* x, float* y) { dct<32>(x, y); }

void MpaSynthesis::reset() {
  std::memset(v_, 0, sizeof v_);
  newest_ = 0;
}

void synthesisMatrixPlain(const float* subband, float* v) {
  float y[32];
  dct<32>(subband, y);
  for (int i = 0; i < 16; ++i) v[i] = y[i + 16];
  v[16] = 0.0f;
  for (int i = 17; i < 48; ++i) v[i] = -y[48 - i];
  for (int i = 48; i < 64; ++i) v[i] = -y[i - 48];
}

const MpaDctTables& mpaDctTables() {
  static const MpaDctTables tables = [] {
    MpaDctTables t{};
    for (int k = 0; k < 16; ++k)
      for (int r = 0; r < 16; ++r) {
        t.even[k][r] = static_cast<float>(std::cos(M_PI * (2 * k + 1) * (2 * r) / 64.0));
        t.odd[k][r] = static_cast<float>(std::cos(M_PI * (2 * k + 1) * (2 * r + 1) / 64.0));
      }
    return t;
  }();
  return tables;
}

void MpaSynthesis::slot(const float* subband, float* pcm) {
  newest_ = (newest_ - 1) & 15;
  matrixStep(subband, v_[newest_]);

  const float* rows[16];
  for (int m = 0; m < 16; ++m) rows[m] = v_[(newest_ + m) & 15] + ((m & 1) ? 32 : 0);
  windowStep(rows, mpa::kSynthesisWindow.data(), pcm);
}

void synthesisWindowPlain(const float* const* rows, const float* window, float* pcm) {
  float acc[32];
  for (int j = 0; j < 32; ++j) acc[j] = window[j] * rows[0][j];
  for (int m = 1; m < 16; ++m) {
    const float* __restrict src = rows[m];
    const float* __restrict win = window + 32 * m;
    for (int j = 0; j < 32; ++j) acc[j] += win[j] * src[j];
  }
  std::memcpy(pcm, acc, sizeof acc);
}

}  // namespace quarn
