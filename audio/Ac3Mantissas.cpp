// Mantissa unpacking and dequantisation (A/52 7.3): grouped quantisers for
// bap 1, 2 and 4, plain symmetric quantisers for bap 3 and 5, two's
// complement fractions for bap 6..15; dither for bap 0 where asked.
#include "audio/Ac3State.h"
#include "audio/Ac3Tables.h"

namespace quarn::ac3 {
namespace {

// Dequantised levels as 16-bit fractions (value x 32768, rounded), A/52
// Tables 7.19-7.23: 3, 5, 7, 11 and 15 levels, (2i - (L - 1)) / L.
constexpr int16_t kLevels3[3] = {-21845, 0, 21845};
constexpr int16_t kLevels5[5] = {-26214, -13107, 0, 13107, 26214};
constexpr int16_t kLevels7[7] = {-28087, -18725, -9362, 0, 9362, 18725, 28087};
constexpr int16_t kLevels11[11] = {-29789, -23831, -17873, -11916, -5958, 0,
                                   5958,   11916,  17873,  23831,  29789};
constexpr int16_t kLevels15[15] = {-30583, -26214, -21845, -17476, -13107, -8738, -4369, 0,
                                   4369,   8738,   13107,  17476,  21845,  26214, 30583};

// Pending grouped values; groups run on across channels within a block.
struct Groups {
  int16_t v1[3];
  int n1 = 0, used1 = 3;
  int16_t v2[3];
  int used2 = 3;
  int16_t v4[2];
  int used4 = 2;
};

class MantissaReader {
public:
  explicit MantissaReader(DecoderState& s) : s_(s) {}

  int16_t read(int bap) {
    BitReader& b = s_.bits;
    switch (bap) {
      case 1:
        if (g_.used1 == 3) {
          const int code = int(b.get(5));
          if (code > 26) {
            bad();
            g_.v1[0] = g_.v1[1] = g_.v1[2] = 0;
          } else {
            g_.v1[0] = kLevels3[code / 9];
            g_.v1[1] = kLevels3[(code % 9) / 3];
            g_.v1[2] = kLevels3[code % 3];
          }
          g_.used1 = 0;
        }
        return g_.v1[g_.used1++];
      case 2:
        if (g_.used2 == 3) {
          const int code = int(b.get(7));
          if (code > 124) {
            bad();
            g_.v2[0] = g_.v2[1] = g_.v2[2] = 0;
          } else {
            g_.v2[0] = kLevels5[code / 25];
            g_.v2[1] = kLevels5[(code % 25) / 5];
            g_.v2[2] = kLevels5[code % 5];
          }
          g_.used2 = 0;
        }
        return g_.v2[g_.used2++];
      case 3: {
        const int code = int(b.get(3));
        if (code > 6) return bad();
        return kLevels7[code];
      }
      case 4:
        if (g_.used4 == 2) {
          const int code = int(b.get(7));
          if (code > 120) {
            bad();
            g_.v4[0] = g_.v4[1] = 0;
          } else {
            g_.v4[0] = kLevels11[code / 11];
            g_.v4[1] = kLevels11[code % 11];
          }
          g_.used4 = 0;
        }
        return g_.v4[g_.used4++];
      case 5: {
        const int code = int(b.get(4));
        if (code > 14) return bad();
        return kLevels15[code];
      }
      default: {
        // bap 6..15: a two's complement fraction of kMantissaBits bits.
        const int bits = kMantissaBits[bap & 15];
        const int raw = int(b.get(bits));
        const int value = (raw ^ (1 << (bits - 1))) - (1 << (bits - 1));
        return int16_t(value * (1 << (16 - bits)));
      }
    }
  }

  // One channel's bins [start, end). dither: draw dither for bap 0.
  void channel(ChannelData& c, int start, int end, bool dither, uint8_t* zeroFlags) {
    for (int bin = start; bin < end && bin < 253; ++bin) {
      const int bap = c.bap[bin];
      if (bap == 0) {
        c.mant[bin] = dither ? int16_t(nextDither(s_.ditherState)) : 0;
        if (zeroFlags != nullptr) zeroFlags[bin] = 1;
      } else {
        c.mant[bin] = read(bap);
        if (zeroFlags != nullptr) zeroFlags[bin] = 0;
      }
    }
  }

private:
  int16_t bad() {
    if (!s_.invalidMantissa) printMessage(s_, "\n!! Invalid mantissa !!\n");
    s_.invalidMantissa = true;
    return 0;
  }

  DecoderState& s_;
  Groups g_;
};

}  // namespace

void unpackMantissas(DecoderState& s) {
  AudioBlock& a = s.audblk;
  MantissaReader reader(s);
  s.invalidMantissa = false;
  bool cplDone = false;
  for (int ch = 0; ch < s.bsi.nfchans; ++ch) {
    reader.channel(s.fbw[ch], 0, a.endmant[ch], a.dithflag[ch] != 0, nullptr);
    if (a.cplinu && a.chincpl[ch] && !cplDone) {
      reader.channel(s.cpl, a.cplstrtmant, a.cplendmant, false, s.cplZero);
      cplDone = true;
    }
  }
  if (s.bsi.lfeon) reader.channel(s.lfe, 0, 7, false, nullptr);
}

}  // namespace quarn::ac3
