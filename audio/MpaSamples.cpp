// Subband samples of an MPEG audio frame: read, ungrouped (Layer II),
// requantised and scaled (11172-3 2.4.3.2 and 2.4.3.3).
//
// A code c of a quantiser with L levels stands for (2c - (L - 1)) / L, the
// standard's C x (s''' + D) with its leading bit inverted; the scalefactor
// then multiplies it. Both factors are folded into one multiplier per
// subband, channel and third of the frame.
#include <cstring>

#include "audio/MpaState.h"

namespace quarn::mpa {
namespace {

// Three samples of a grouped code word, packed 4 bits each (first sample in
// the low bits), for the 3-, 5- and 9-level quantisers; codes beyond L^3
// are invalid.
struct Ungroup {
  uint16_t packed[1024];
  int levels;
  int count;  // L^3
  explicit Ungroup(int l) : packed{}, levels(l), count(l * l * l) {
    for (int c = 0; c < count; ++c) packed[c] = uint16_t(c % l | (c / l % l) << 4 | (c / (l * l)) << 8);
  }
};
const Ungroup kUngroup3(3), kUngroup5(5), kUngroup9(9);

const Ungroup& ungroupFor(int levels) {
  return levels == 3 ? kUngroup3 : levels == 5 ? kUngroup5 : kUngroup9;
}

}  // namespace

bool readSamplesLayer1(BitReader& bits, FrameState& f) {
  const int channels = f.header.channels;
  const int bound = channels == 2 ? f.header.bound : 32;
  float mult[2][32];
  int offset[2][32];
  for (int ch = 0; ch < channels; ++ch) {
    for (int sb = 0; sb < 32; ++sb) {
      const int nb = f.allocation[ch][sb];
      const int levels = (1 << nb) - 1;
      mult[ch][sb] = nb ? kScalefactors[f.scaleIndex[ch][sb][0]] / float(levels) : 0.0f;
      offset[ch][sb] = levels - 1;
    }
  }
  for (int s = 0; s < 12; ++s) {
    float* out0 = f.samples[0][s];
    float* out1 = f.samples[1][s];
    for (int sb = 0; sb < 32; ++sb) {
      const int nb = f.allocation[0][sb];
      if (sb < bound) {
        out0[sb] = nb ? float(2 * int(bits.get(nb)) - offset[0][sb]) * mult[0][sb] : 0.0f;
        if (channels == 2) {
          const int nb1 = f.allocation[1][sb];
          out1[sb] = nb1 ? float(2 * int(bits.get(nb1)) - offset[1][sb]) * mult[1][sb] : 0.0f;
        }
      } else if (nb) {
        const float v = float(2 * int(bits.get(nb)) - offset[0][sb]);
        out0[sb] = v * mult[0][sb];
        out1[sb] = v * mult[1][sb];
      } else {
        out0[sb] = out1[sb] = 0.0f;
      }
    }
  }
  return true;
}

namespace {

// Reads the three samples of one granule of one subband as centred integers
// 2c - (L - 1). False for an invalid grouped code.
inline bool readTriple(BitReader& bits, const QuantClass& q, int v[3]) {
  const int offset = q.levels - 1;
  if (q.grouped) {
    const uint32_t code = bits.get(q.bits);
    const Ungroup& u = ungroupFor(q.levels);
    if (int(code) >= u.count) {
      v[0] = v[1] = v[2] = 0;
      return false;
    }
    const uint32_t p = u.packed[code];
    v[0] = 2 * int(p & 15) - offset;
    v[1] = 2 * int((p >> 4) & 15) - offset;
    v[2] = 2 * int(p >> 8) - offset;
  } else {
    v[0] = 2 * int(bits.get(q.bits)) - offset;
    v[1] = 2 * int(bits.get(q.bits)) - offset;
    v[2] = 2 * int(bits.get(q.bits)) - offset;
  }
  return true;
}

}  // namespace

bool readSamplesLayer2(BitReader& bits, FrameState& f) {
  const int channels = f.header.channels;
  const int bound = channels == 2 ? f.header.bound : 32;
  const int sblimit = f.sblimit;
  float mult[2][3][32];
  for (int ch = 0; ch < channels; ++ch) {
    for (int sb = 0; sb < sblimit; ++sb) {
      const int cls = f.allocation[ch][sb];
      for (int part = 0; part < 3; ++part) {
        mult[ch][part][sb] =
            cls ? kScalefactors[f.scaleIndex[ch][sb][part]] / float(kQuantClasses[cls - 1].levels) : 0.0f;
      }
    }
  }
  // Subbands above sblimit carry nothing.
  for (int ch = 0; ch < channels; ++ch)
    for (int s = 0; s < 36; ++s)
      if (sblimit < 32) std::memset(&f.samples[ch][s][sblimit], 0, sizeof(float) * size_t(32 - sblimit));

  bool valid = true;
  for (int gr = 0; gr < 12; ++gr) {
    const int part = gr >> 2;
    float* out0 = f.samples[0][3 * gr];
    float* out1 = f.samples[1][3 * gr];
    for (int sb = 0; sb < sblimit; ++sb) {
      int v[3];
      for (int ch = 0; ch < channels; ++ch) {
        float* out = ch == 0 ? out0 : out1;
        const int cls = f.allocation[ch][sb];
        // Joint stereo above the bound: the second channel was written with
        // the first (shared samples, its own scalefactors).
        if (ch == 1 && sb >= bound) continue;
        if (!cls) {
          out[sb] = out[32 + sb] = out[64 + sb] = 0.0f;
          continue;
        }
        valid &= readTriple(bits, kQuantClasses[cls - 1], v);
        const float m = mult[ch][part][sb];
        out[sb] = float(v[0]) * m;
        out[32 + sb] = float(v[1]) * m;
        out[64 + sb] = float(v[2]) * m;
        if (ch == 0 && channels == 2 && sb >= bound) {
          const float m1 = mult[1][part][sb];
          out1[sb] = float(v[0]) * m1;
          out1[32 + sb] = float(v[1]) * m1;
          out1[64 + sb] = float(v[2]) * m1;
        }
      }
      if (channels == 2 && sb >= bound && !f.allocation[0][sb]) {
        out1[sb] = out1[32 + sb] = out1[64 + sb] = 0.0f;
      }
    }
  }
  return valid;
}

}  // namespace quarn::mpa
