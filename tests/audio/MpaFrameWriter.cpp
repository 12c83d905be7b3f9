/*
 * Builds one frame's bits in stream order through a single BitWriter. The header bytes are parsed
 * back first, and the channel count, joint bound, table and frame length all follow from that
 * result. Allocation codes, level counts and scalefactor indices are kept in arrays because the
 * sample step quantises with them. The CRC goes in last, over the finished bytes. The result is
 * empty when the header is rejected or the bits exceed the frame.
 */
#include "MpaFrameWriter.h"

#include <algorithm>
#include <cmath>

#include "audio/MpaState.h"
#include "audio/MpaTables.h"
#include "support/BitWriter.h"

namespace quarn::test {
namespace {

// The smallest scalefactor 2^(1 - i/3) not below peak.
int scaleIndexFor(float peak) {
  // The table falls as the index rises, so the walk stops at the last entry still covering peak:
  // 0.9 gives index 3 (1.0), since entry 4 is about 0.79. Silence runs to 62, and a peak above 2
  // stays at 0.
  int index = 0;
  while (index < 62 && mpa::kScalefactors[index + 1] >= peak) ++index;
  return index;
}

// Code of x / scale on a quantiser with levels steps: value (2c - (L-1)) / L.
uint32_t quantise(float x, float scale, int levels) {
  const double v = scale > 0 ? double(x) / scale : 0.0;
  // Solves the value formula for c. With 3 levels, v = 0.5 gives 1.75, so code 2; v = 1 gives 2.5,
  // which rounds to 3 and needs the clamp back to 2.
  const long c = std::lround((v * levels + (levels - 1)) / 2.0);
  return uint32_t(std::clamp(c, 0L, long(levels - 1)));
}


}  // namespace

std::vector<uint8_t> writeMpaFrame(const MpaWriterConfig& c, const MpaAllocation& a, const MpaSubbands& in) {
  // The lowest bit is set when there is no CRC, and the layer is stored as 4 - layer. Layer II
  // without lsf or CRC gives 0xFD.
  const uint8_t byte1 = uint8_t(0xF0 | (c.lsf ? 0 : 8) | (4 - c.layer) << 1 | (c.crc ? 0 : 1));
  const uint8_t byte2 = uint8_t(c.bitrateIndex << 4 | c.samplingIndex << 2);
  const uint8_t byte3 = uint8_t(int(c.mode) << 6 | c.modeExtension << 4);
  MpaHeader h;
  const uint8_t header[4] = {0xFF, byte1, byte2, byte3};
  if (!parseMpaHeader(header, &h)) return {};
  BitWriter w;
  for (uint8_t b : header) w.put(b, 8);
  // Holds the place of bytes 4 and 5 until the frame is complete.
  if (c.crc) w.put(0, 16);
  const int channels = h.channels;
  // A single channel has nothing to share, so its bound lies past the last subband.
  const int bound = channels == 2 ? h.bound : 32;
  const bool layer1 = c.layer == 1;
  const mpa::AllocationTable* table =
      layer1 ? nullptr : &mpa::layer2Table(h.lsf, h.sampleRateHz, h.bitrateKbps, h.channels);
  const int sblimit = layer1 ? 32 : table->sblimit;
  const int slots = layer1 ? 12 : 36;

  // Allocation (shared above the bound).
  int code[2][32] = {};
  for (int sb = 0; sb < sblimit; ++sb) {
    const int bits = layer1 ? 4 : table->rows[sb]->nbal;
    for (int ch = 0; ch < channels; ++ch) {
      // Copying the shared code lets the later loops test code[ch][sb] for either channel.
      code[ch][sb] = (ch == 1 && sb >= bound) ? code[0][sb] : a.code[ch][sb];
      if (ch == 0 || sb < bound) w.put(uint32_t(code[ch][sb]), bits);
    }
  }
  // Levels of each allocated subband, and its scalefactor per third.
  int levels[2][32] = {};
  int scale[2][32][3] = {};
  for (int ch = 0; ch < channels; ++ch) {
    for (int sb = 0; sb < sblimit; ++sb) {
      if (!code[ch][sb]) continue;
      if (layer1) {
        // Code n stands for n + 1 bits and one level fewer than they could hold: code 1 gives 2
        // bits and 3 levels.
        levels[ch][sb] = (1 << (code[ch][sb] + 1)) - 1;
      } else {
        levels[ch][sb] = mpa::kQuantClasses[table->rows[sb]->classPlusOne[code[ch][sb]] - 1].levels;
      }
      const int parts = layer1 ? 1 : 3;
      for (int part = 0; part < parts; ++part) {
        float peak = 0;
        for (int s = part * 12; s < part * 12 + 12; ++s) peak = std::max(peak, std::fabs(in.s[ch][s][sb]));
        scale[ch][sb][part] = scaleIndexFor(peak);
      }
    }
  }
  if (!layer1) {
    for (int sb = 0; sb < sblimit; ++sb)
      for (int ch = 0; ch < channels; ++ch)
        if (code[ch][sb]) w.put(0, 2);  // scfsi 0: three scalefactors
  }
  // Taken before the scalefactors, so the CRC length ends after the allocation and, in Layer II,
  // the scfsi.
  const size_t protectedEnd = w.bits();
  // Shared subbands still get a scalefactor for each channel, the second one from its own samples.
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (code[ch][sb])
        for (int part = 0; part < (layer1 ? 1 : 3); ++part) w.put(uint32_t(scale[ch][sb][part]), 6);

  // Samples; above the bound the first channel's values, normalised by its
  // own scalefactor, are written once.
  auto codeOf = [&](int ch, int s, int sb) {
    const int part = layer1 ? 0 : s / 12;
    const int from = (ch == 1 && sb >= bound) ? 0 : ch;
    return quantise(in.s[from][s][sb], mpa::kScalefactors[scale[from][sb][part]], levels[from][sb]);
  };
  if (layer1) {
    for (int s = 0; s < slots; ++s)
      for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < channels; ++ch)
          if (code[ch][sb] && (ch == 0 || sb < bound)) w.put(codeOf(ch, s, sb), code[ch][sb] + 1);
  } else {
    // Each of the 12 rounds takes three successive slots, so a subband's triple can be packed into
    // one word.
    for (int gr = 0; gr < 12; ++gr) {
      for (int sb = 0; sb < sblimit; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
          if (!code[ch][sb] || (ch == 1 && sb >= bound)) continue;
          const mpa::QuantClass& q = mpa::kQuantClasses[table->rows[sb]->classPlusOne[code[ch][sb]] - 1];
          uint32_t v[3];
          for (int i = 0; i < 3; ++i) v[i] = codeOf(ch, 3 * gr + i, sb);
          if (q.grouped) {
            // The three codes are digits in base levels, the first one lowest: 2, 1, 2 with 3
            // levels give 2 + 3 * (1 + 3 * 2) = 23.
            w.put(v[0] + uint32_t(q.levels) * (v[1] + uint32_t(q.levels) * v[2]), q.bits);
          } else {
            for (int i = 0; i < 3; ++i) w.put(v[i], q.bits);
          }
        }
      }
    }
  }
  // Must come before the resize, which would silently cut off an overlong frame.
  if (w.bits() > size_t(h.frameBytes) * 8) return {};  // did not fit
  std::vector<uint8_t> frame = std::move(w.bytes());
  frame.resize(size_t(h.frameBytes), 0);
  if (c.crc) {
    const uint16_t crc = mpa::frameCrc(frame.data(), uint32_t(protectedEnd));
    frame[4] = uint8_t(crc >> 8);
    frame[5] = uint8_t(crc);
  }
  return frame;
}

}  // namespace quarn::test
