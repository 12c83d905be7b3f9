// Plain versions of the AC-3 decoder's hot loops and the one place where
// their SIMD twins are chosen.
#include "audio/Ac3Kernels.h"

#include <cstring>

#include "audio/Ac3State.h"
#if defined(QUARN_X86)
#include "audio/x86/Ac3Avx2.h"
#endif

namespace quarn::ac3 {
namespace {

void mantissasToFloatPlain(const int16_t* mant, const int16_t* exps, float* __restrict out, int count) {
  // 2^-x / 16384 built as a bit pattern: exponent field 127 - 14 - x. The
  // loop vectorises; a damaged stream's exponents outside 0..24 send the
  // whole range through the general form instead.
  unsigned outside = 0;
  for (int i = 0; i < count; ++i) {
    const int x = exps[i];
    int m = mant[i];
    m = m < -32767 ? -32767 : m;
    outside |= unsigned(x) > 24u;
    const uint32_t bits = uint32_t(113 - x) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    out[i] = float(m) * scale;
  }
  if (outside) {
    for (int i = 0; i < count; ++i) out[i] = mantissaToFloat(mant[i], exps[i]);
  }
}

void mixChannelPlain(const float* c, float w, bool accumulate, float* __restrict out) {
  if (accumulate) {
    for (int bin = 0; bin < kBins; ++bin) out[bin] += w * c[bin];
  } else {
    for (int bin = 0; bin < kBins; ++bin) out[bin] = w * c[bin];
  }
}

void blockToPcmPlain(const float* left, const float* right, int16_t* out) {
  // Peak of the block: on the bit patterns with the sign cleared, the integer
  // order is the float order for all finite values (infinity and NaN sort
  // above them); a plain integer maximum vectorises.
  uint32_t peakBits = 0x3F800000;  // 1.0f
  for (int n = 0; n < 256; ++n) {
    uint32_t l, r;
    std::memcpy(&l, &left[n], 4);
    std::memcpy(&r, &right[n], 4);
    l &= 0x7FFFFFFF;
    r &= 0x7FFFFFFF;
    peakBits = l > peakBits ? l : peakBits;
    peakBits = r > peakBits ? r : peakBits;
  }
  const float scale = pcmScale(peakBits);
  for (int n = 0; n < 256; ++n) {
    float l = left[n] * scale, r = right[n] * scale;
    // NaN compares false both ways and becomes 0.
    l = (l >= -32767.0f && l <= 32767.0f) ? l : 0.0f;
    r = (r >= -32767.0f && r <= 32767.0f) ? r : 0.0f;
    out[2 * n] = int16_t(l);
    out[2 * n + 1] = int16_t(r);
  }
}

constexpr Ac3Kernels kPlain{mantissasToFloatPlain, mixChannelPlain, blockToPcmPlain,
                             plain::long512,        plain::long512OverlapAdd, plain::short256};

Ac3Kernels choose() {
  Ac3Kernels k = kPlain;
#if defined(QUARN_X86)
  if (__builtin_cpu_supports("avx2")) {
    k.mantissasToFloat = mantissasToFloatAvx2;
    k.mixChannel = mixChannelAvx2;
    k.blockToPcm = blockToPcmAvx2;
    k.long512 = avx2::long512;
    k.long512OverlapAdd = avx2::long512OverlapAdd;
    k.short256 = avx2::short256;
  }
#endif
  return k;
}

}  // namespace

float pcmScale(uint32_t peakBits) {
  float peak;
  std::memcpy(&peak, &peakBits, 4);
  if (!(peak <= 3.0e38f)) peak = 3.0e38f;  // NaN or infinity from a damaged frame
  return 32766.0f / peak;
}

const Ac3Kernels& ac3Kernels() {
  static const Ac3Kernels kernels = choose();
  return kernels;
}

const Ac3Kernels& ac3PlainKernels() { return kPlain; }

}  // namespace quarn::ac3
