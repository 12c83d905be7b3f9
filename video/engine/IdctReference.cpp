// iDCT type 3: double-precision separable transform with the cosine table
// c[u][x] = a(u) * cos((2x + 1) * u * pi / 16), a(0) = sqrt(1/8), a(u) = 1/2;
// each result rounded as floor(v + 0.5) and clamped to -256..255. Accurate
// to the limits of IEEE Std 1180-1990.
#include <cmath>
#include <cstdint>

#include "video/engine/Dsp.h"

namespace quarn::video {
namespace {

double cosine[8][8];
bool cosineReady = false;

}  // namespace

void prepareReferenceIdct() {
  if (cosineReady) return;
  const double pi = 3.14159265358979323846;
  for (int u = 0; u < 8; ++u) {
    double a = u == 0 ? std::sqrt(0.125) : 0.5;
    for (int x = 0; x < 8; ++x) cosine[u][x] = a * std::cos((2 * x + 1) * u * pi / 16.0);
  }
  cosineReady = true;
}

void idctReference(int16_t* block) {
  if (!cosineReady) prepareReferenceIdct();
  double tmp[8][8];
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      double s = 0.0;
      for (int k = 0; k < 8; ++k) s += cosine[k][j] * block[8 * i + k];
      tmp[i][j] = s;
    }
  }
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      double s = 0.0;
      for (int k = 0; k < 8; ++k) s += cosine[k][i] * tmp[k][j];
      double v = std::floor(s + 0.5);
      block[8 * i + j] = int16_t(v < -256.0 ? -256 : (v > 255.0 ? 255 : int(v)));
    }
  }
}

}  // namespace quarn::video
