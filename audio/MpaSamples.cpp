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

bool readSamplesLayer2(BitReader& bits, FrameState& f) {
  const int channels = f.header.channels;
  const int bound = channels == 2 ? f.header.bound : 32;
  const int sblimit = f.sblimit;
  // The coded subbands of a granule in stream order, each with what its
  // code words need; above the bound one job fills both channels.
  struct Job {
    int sb, ch;
    bool shared;
    int bits, offset;
    const Ungroup* ungroup;  // grouped code words
    float mult[2][3];        // per channel (shared: both) and third
  };
  Job jobs[64];
  int jobCount = 0;
  for (int sb = 0; sb < sblimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      const int cls = f.allocation[ch][sb];
      if (!cls || (ch == 1 && sb >= bound)) continue;
      const QuantClass& q = kQuantClasses[cls - 1];
      Job& job = jobs[jobCount++];
      job.sb = sb;
      job.ch = ch;
      job.shared = channels == 2 && sb >= bound;
      job.bits = q.bits;
      job.offset = q.levels - 1;
      job.ungroup = q.grouped ? &ungroupFor(q.levels) : nullptr;
      for (int c = 0; c < 2; ++c)
        for (int part = 0; part < 3; ++part)
          job.mult[c][part] = (c == ch || job.shared) && f.allocation[c][sb]
                                  ? kScalefactors[f.scaleIndex[c][sb][part]] / float(q.levels)
                                  : 0.0f;
    }
  }
  std::memset(f.samples, 0, sizeof(float) * 36 * 32 * size_t(channels));

  bool valid = true;
  for (int gr = 0; gr < 12; ++gr) {
    const int part = gr >> 2;
    for (int i = 0; i < jobCount; ++i) {
      const Job& job = jobs[i];
      int v0, v1, v2;
      if (job.ungroup) {
        const uint32_t code = bits.get(job.bits);
        const bool inRange = int(code) < job.ungroup->count;
        valid &= inRange;
        const uint32_t p = inRange ? job.ungroup->packed[code] : 0;
        v0 = 2 * int(p & 15) - job.offset;
        v1 = 2 * int((p >> 4) & 15) - job.offset;
        v2 = 2 * int(p >> 8) - job.offset;
      } else {
        // Three code words read at once, the first in the high bits.
        const uint64_t words = bits.getWide(3 * job.bits);
        const uint32_t mask = (1u << job.bits) - 1;
        v0 = 2 * int(uint32_t(words >> (2 * job.bits)) & mask) - job.offset;
        v1 = 2 * int(uint32_t(words >> job.bits) & mask) - job.offset;
        v2 = 2 * int(uint32_t(words) & mask) - job.offset;
      }
      float* out = &f.samples[job.ch][3 * gr][job.sb];
      const float m = job.mult[job.ch][part];
      out[0] = float(v0) * m;
      out[32] = float(v1) * m;
      out[64] = float(v2) * m;
      if (job.shared) {
        // Joint stereo above the bound: the same samples, the second
        // channel's scalefactors.
        float* out1 = &f.samples[1][3 * gr][job.sb];
        const float m1 = job.mult[1][part];
        out1[0] = float(v0) * m1;
        out1[32] = float(v1) * m1;
        out1[64] = float(v2) * m1;
      }
    }
  }
  return valid;
}

}  // namespace quarn::mpa
