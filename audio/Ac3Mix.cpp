// Inverse transform with overlap-add, then the stereo downmix and the
// per-block conversion to 16 bits.
#include <algorithm>
#include <cmath>

#include "audio/Ac3State.h"

namespace quarn::ac3 {
namespace {

// Centre and surround mix levels by cmixlev and surmixlev.
constexpr float kCentreLevel[4] = {0.2928f, 0.2468f, 0.2071f, 0.2468f};
constexpr float kSurroundLevel[4] = {0.2928f, 0.2071f, 0.0f, 0.2071f};
constexpr float kFront = 0.4142f;
constexpr float kMono = 0.7071f;

}  // namespace

void transformBlock(DecoderState& s) {
  alignas(32) float x[512];
  for (int ch = 0; ch < s.bsi.nfchans; ++ch) {
    float* out = s.samples[ch];
    float* delay = s.delay[ch];
    if (!s.audblk.blksw[ch]) {
      s.imdct.long512OverlapAdd(s.coeffs[ch], out, delay);
      continue;
    }
    s.imdct.short256(s.coeffs[ch], x);
    for (int n = 0; n < 256; ++n) {
      out[n] = 2.0f * (x[n] + delay[n]);
      delay[n] = x[256 + n];
    }
  }
}

void downmixToOutput(DecoderState& s, int16_t* out) {
  float (*c)[kBins] = s.samples;
  float* left = c[0];
  float* right = c[1];
  const float clev = kCentreLevel[s.bsi.cmixlev & 3];
  const float slev = kSurroundLevel[s.bsi.surmixlev & 3];
  switch (s.bsi.acmod) {
    case 0:
    case 1:
      for (int n = 0; n < 256; ++n) left[n] = right[n] = kMono * c[0][n];
      break;
    case 2:
      break;
    case 3:  // L C R
      for (int n = 0; n < 256; ++n) {
        const float centre = clev * c[1][n];
        left[n] = kFront * c[0][n] + centre;
        right[n] = kFront * c[2][n] + centre;
      }
      break;
    case 4:  // L R S
      for (int n = 0; n < 256; ++n) {
        const float surround = slev * c[2][n];
        left[n] = kFront * c[0][n] + surround;
        right[n] = kFront * c[1][n] + surround;
      }
      break;
    case 5:  // L C R S
      for (int n = 0; n < 256; ++n) {
        const float centre = clev * c[1][n];
        const float surround = slev * c[3][n];
        left[n] = kFront * c[0][n] + centre + surround;
        right[n] = kFront * c[2][n] + centre + surround;
      }
      break;
    case 6:  // L R Ls Rs
      for (int n = 0; n < 256; ++n) {
        left[n] = kFront * c[0][n] + slev * c[2][n];
        right[n] = kFront * c[1][n] + slev * c[3][n];
      }
      break;
    default:  // L C R Ls Rs
      for (int n = 0; n < 256; ++n) {
        const float centre = clev * c[1][n];
        left[n] = kFront * c[0][n] + centre + slev * c[3][n];
        right[n] = kFront * c[2][n] + centre + slev * c[4][n];
      }
      break;
  }
  float peak = 1.0f;
  for (int n = 0; n < 256; ++n) peak = std::max(peak, std::max(std::fabs(left[n]), std::fabs(right[n])));
  if (!(peak <= 3.0e38f)) peak = 3.0e38f;  // NaN or infinity from a damaged frame
  const float scale = 32766.0f / peak;
  for (int n = 0; n < 256; ++n) {
    float l = left[n] * scale, r = right[n] * scale;
    // NaN compares false both ways and becomes 0.
    l = (l >= -32767.0f && l <= 32767.0f) ? l : 0.0f;
    r = (r >= -32767.0f && r <= 32767.0f) ? r : 0.0f;
    out[2 * n] = int16_t(l);
    out[2 * n + 1] = int16_t(r);
  }
}

}  // namespace quarn::ac3
