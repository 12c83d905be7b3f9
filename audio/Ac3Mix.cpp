// Inverse transform with overlap-add, then the stereo downmix and the
// per-block conversion to 16 bits.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/Ac3State.h"

namespace quarn::ac3 {
namespace {

// Centre and surround mix levels by cmixlev and surmixlev.
constexpr float kCentreLevel[4] = {0.2928f, 0.2468f, 0.2071f, 0.2468f};
constexpr float kSurroundLevel[4] = {0.2928f, 0.2071f, 0.0f, 0.2071f};
constexpr float kFront = 0.4142f;
constexpr float kMono = 0.7071f;

}  // namespace

MixWeights mixWeights(int acmod, int cmixlev, int surmixlev) {
  const float clev = kCentreLevel[cmixlev & 3];
  const float slev = kSurroundLevel[surmixlev & 3];
  MixWeights w;
  float* l = w.left;
  float* r = w.right;
  switch (acmod & 7) {
    case 0:  // Ch1 Ch2: the first channel only
    case 1:  // C
      l[0] = r[0] = kMono;
      w.sameOnBothSides = true;
      break;
    case 2:  // L R
      l[0] = 1.0f;
      r[1] = 1.0f;
      break;
    case 3:  // L C R
      l[0] = kFront;
      r[2] = kFront;
      l[1] = r[1] = clev;
      break;
    case 4:  // L R S
      l[0] = kFront;
      r[1] = kFront;
      l[2] = r[2] = slev;
      break;
    case 5:  // L C R S
      l[0] = kFront;
      r[2] = kFront;
      l[1] = r[1] = clev;
      l[3] = r[3] = slev;
      break;
    case 6:  // L R Ls Rs
      l[0] = kFront;
      r[1] = kFront;
      l[2] = slev;
      r[3] = slev;
      break;
    default:  // L C R Ls Rs
      l[0] = kFront;
      r[2] = kFront;
      l[1] = r[1] = clev;
      l[3] = slev;
      r[4] = slev;
      break;
  }
  return w;
}

namespace {

// Weighted sum of the channels whose block-switch flag equals shortBlocks;
// false when no such channel has a weight.
bool mixCoefficients(const DecoderState& s, const float* weight, bool shortBlocks, float* __restrict out) {
  bool any = false;
  for (int ch = 0; ch < s.bsi.nfchans; ++ch) {
    const float w = weight[ch];
    if (w == 0.0f || (s.audblk.blksw[ch] != 0) != shortBlocks) continue;
    s.kernels->mixChannel(s.coeffs[ch], w, any, out);
    any = true;
  }
  return any;
}

}  // namespace

void transformBlock(DecoderState& s) {
  const MixWeights w = mixWeights(s.bsi.acmod, s.bsi.cmixlev, s.bsi.surmixlev);
  const int sides = w.sameOnBothSides ? 1 : 2;
  alignas(32) float mixed[kBins];
  alignas(32) float x[512];
  for (int side = 0; side < sides; ++side) {
    const float* weight = side == 0 ? w.left : w.right;
    float* pcm = s.samples[side];
    float* delay = s.delay[side];
    // Long and switched channels go through their own transform; the
    // overlap-add sums both.
    if (mixCoefficients(s, weight, false, mixed)) {
      s.imdct.long512OverlapAdd(mixed, pcm, delay);
    } else {
      for (int n = 0; n < 256; ++n) {
        pcm[n] = 2.0f * delay[n];
        delay[n] = 0.0f;
      }
    }
    if (mixCoefficients(s, weight, true, mixed)) {
      s.imdct.short256(mixed, x);
      for (int n = 0; n < 256; ++n) {
        pcm[n] += 2.0f * x[n];
        delay[n] += x[256 + n];
      }
    }
  }
  if (w.sameOnBothSides) {
    std::memcpy(s.samples[1], s.samples[0], sizeof s.samples[0]);
    std::memcpy(s.delay[1], s.delay[0], sizeof s.delay[0]);
  }
}

void downmixToOutput(DecoderState& s, int16_t* out) { s.kernels->blockToPcm(s.samples[0], s.samples[1], out); }

}  // namespace quarn::ac3
