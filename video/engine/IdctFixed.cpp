// iDCT type 1: 16-bit fixed-point row-column transform built on 16x16->32
// multiply-adds. Constants: 2^14 * sqrt(2) * cos(k*pi/16) (k = 1..7) and
// 2^14 for the DC and k = 4 terms. Row pass: sums + 2048 >> 12, saturated to
// 16 bits; column pass: sums + 262144 >> 19, saturated to 16 bits. Sums wrap
// modulo 2^32 like the packed 32-bit adds of the SIMD version.
#include <cstdint>

#include "video/engine/Dsp.h"

namespace quarn::video {
namespace {

// |2^14 * sqrt(2) * cos(m * pi / 16)| for m = 1..7, and 0 for m = 8
constexpr int cosineConstant[9] = {0, 22725, 21407, 19266, 16384, 12873, 8867, 4520, 0};

struct FixedMatrix {
  int k[8][8];  // k[u][x]: weight of coefficient u in output x
  constexpr FixedMatrix() : k{} {
    for (int u = 0; u < 8; ++u) {
      for (int x = 0; x < 8; ++x) {
        if (u == 0) {
          k[u][x] = 16384;
          continue;
        }
        int m = ((2 * x + 1) * u) % 32;  // angle in units of pi/16
        int sign = 1;
        if (m > 16) m = 32 - m;          // cos(2pi - a) = cos(a)
        if (m > 8) {                     // cos(pi - a) = -cos(a)
          m = 16 - m;
          sign = -1;
        }
        k[u][x] = sign * cosineConstant[m];
      }
    }
  }
};
constexpr FixedMatrix fixedMatrix;

inline int16_t saturate16(int32_t v) {
  return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

inline int32_t wrappedDot(const int32_t* in, int x) {
  int64_t acc = 0;
  for (int u = 0; u < 8; ++u) acc += int64_t(in[u]) * fixedMatrix.k[u][x];
  return int32_t(uint32_t(uint64_t(acc)));
}

inline int32_t roundShift(int32_t v, uint32_t bias, int shift) {
  return int32_t(uint32_t(v) + bias) >> shift;
}

}  // namespace

void idctFixedPlain(int16_t* block) {
  int16_t rows[64];
  int32_t in[8];
  for (int r = 0; r < 8; ++r) {
    for (int u = 0; u < 8; ++u) in[u] = block[r * 8 + u];
    for (int x = 0; x < 8; ++x) rows[r * 8 + x] = saturate16(roundShift(wrappedDot(in, x), 2048, 12));
  }
  for (int c = 0; c < 8; ++c) {
    for (int v = 0; v < 8; ++v) in[v] = rows[v * 8 + c];
    for (int y = 0; y < 8; ++y) block[y * 8 + c] = saturate16(roundShift(wrappedDot(in, y), 262144, 19));
  }
}

}  // namespace quarn::video
