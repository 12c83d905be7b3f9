// iDCT type 2: fast integer row-column transform with Chen-Wang butterflies
// in 11-bit fixed point. Constants 2048 * sqrt(2) * cos(k*pi/16) for
// k = 1, 2, 3, 5, 6, 7 and 1/sqrt(2) as 181/256. Output clipped to
// -256..255 through a table of 1024 entries (values -512..511).
#include <cstdint>
#include <cstring>

#include "video/engine/Dsp.h"

namespace quarn::video {
namespace {

constexpr int64_t w1 = 2841;  // 2048*sqrt(2)*cos(1*pi/16)
constexpr int64_t w2 = 2676;  // 2048*sqrt(2)*cos(2*pi/16)
constexpr int64_t w3 = 2408;  // 2048*sqrt(2)*cos(3*pi/16)
constexpr int64_t w5 = 1609;  // 2048*sqrt(2)*cos(5*pi/16)
constexpr int64_t w6 = 1108;  // 2048*sqrt(2)*cos(6*pi/16)
constexpr int64_t w7 = 565;   // 2048*sqrt(2)*cos(7*pi/16)

int16_t clipTable[1024];  // index v + 512 -> v clamped to -256..255
bool clipTableReady = false;

inline int16_t clip(int64_t v) {
  if (v < -512) v = -512;
  if (v > 511) v = 511;
  return clipTable[v + 512];
}

// One row: 11-bit scaled inputs, result >> 8. Intermediate sums are kept in
// 64 bits so that no input can overflow them.
void row(const int16_t* in, int32_t* out) {
  int64_t x1 = int64_t(in[4]) << 11, x2 = in[6], x3 = in[2], x4 = in[1];
  int64_t x5 = in[7], x6 = in[5], x7 = in[3];
  if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
    int32_t dc = int32_t(in[0]) * 8;
    for (int i = 0; i < 8; ++i) out[i] = dc;
    return;
  }
  int64_t x0 = (int64_t(in[0]) << 11) + 128;
  // first stage
  int64_t x8 = w7 * (x4 + x5);
  x4 = x8 + (w1 - w7) * x4;
  x5 = x8 - (w1 + w7) * x5;
  x8 = w3 * (x6 + x7);
  x6 = x8 - (w3 - w5) * x6;
  x7 = x8 - (w3 + w5) * x7;
  // second stage
  x8 = x0 + x1;
  x0 -= x1;
  x1 = w6 * (x3 + x2);
  x2 = x1 - (w2 + w6) * x2;
  x3 = x1 + (w2 - w6) * x3;
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;
  // third stage
  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = (181 * (x4 + x5) + 128) >> 8;
  x4 = (181 * (x4 - x5) + 128) >> 8;
  // fourth stage
  out[0] = int32_t((x7 + x1) >> 8);
  out[1] = int32_t((x3 + x2) >> 8);
  out[2] = int32_t((x0 + x4) >> 8);
  out[3] = int32_t((x8 + x6) >> 8);
  out[4] = int32_t((x8 - x6) >> 8);
  out[5] = int32_t((x0 - x4) >> 8);
  out[6] = int32_t((x3 - x2) >> 8);
  out[7] = int32_t((x7 - x1) >> 8);
}

// One column (stride 8): products + 4 >> 3, DC as (DC << 8) + 8192,
// results >> 14 through the clipping table.
void column(const int32_t* in, int16_t* out) {
  int64_t x1 = int64_t(in[8 * 4]) << 8, x2 = in[8 * 6], x3 = in[8 * 2], x4 = in[8 * 1];
  int64_t x5 = in[8 * 7], x6 = in[8 * 5], x7 = in[8 * 3];
  if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
    int16_t v = clip((int64_t(in[0]) + 32) >> 6);
    for (int i = 0; i < 8; ++i) out[8 * i] = v;
    return;
  }
  int64_t x0 = (int64_t(in[0]) << 8) + 8192;
  // first stage
  int64_t x8 = w7 * (x4 + x5) + 4;
  x4 = (x8 + (w1 - w7) * x4) >> 3;
  x5 = (x8 - (w1 + w7) * x5) >> 3;
  x8 = w3 * (x6 + x7) + 4;
  x6 = (x8 - (w3 - w5) * x6) >> 3;
  x7 = (x8 - (w3 + w5) * x7) >> 3;
  // second stage
  x8 = x0 + x1;
  x0 -= x1;
  x1 = w6 * (x3 + x2) + 4;
  x2 = (x1 - (w2 + w6) * x2) >> 3;
  x3 = (x1 + (w2 - w6) * x3) >> 3;
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;
  // third stage
  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = (181 * (x4 + x5) + 128) >> 8;
  x4 = (181 * (x4 - x5) + 128) >> 8;
  // fourth stage
  out[8 * 0] = clip((x7 + x1) >> 14);
  out[8 * 1] = clip((x3 + x2) >> 14);
  out[8 * 2] = clip((x0 + x4) >> 14);
  out[8 * 3] = clip((x8 + x6) >> 14);
  out[8 * 4] = clip((x8 - x6) >> 14);
  out[8 * 5] = clip((x0 - x4) >> 14);
  out[8 * 6] = clip((x3 - x2) >> 14);
  out[8 * 7] = clip((x7 - x1) >> 14);
}

}  // namespace

void prepareChenWang() {
  if (clipTableReady) return;
  for (int i = 0; i < 1024; ++i) {
    int v = i - 512;
    clipTable[i] = int16_t(v < -256 ? -256 : (v > 255 ? 255 : v));
  }
  clipTableReady = true;
}

void idctChenWang(int16_t* block) {
  if (!clipTableReady) prepareChenWang();
  int32_t rows[64];
  for (int r = 0; r < 8; ++r) row(block + 8 * r, rows + 8 * r);
  for (int c = 0; c < 8; ++c) column(rows + c, block + c);
}

}  // namespace quarn::video
