// Mantissa unpacking and dequantisation (A/52 7.3): grouped quantisers for
// bap 1, 2 and 4, plain symmetric quantisers for bap 3 and 5, two's
// complement fractions for bap 6..15; dither for bap 0 where asked. Each
// mantissa is converted to its float coefficient as it is unpacked.
#include <array>
#include <cstddef>

#include "audio/Ac3State.h"
#include "audio/Ac3Tables.h"

namespace quarn::ac3 {
namespace {

// Dequantised levels as 16-bit fractions (value x 32768, rounded), A/52
// Tables 7.19-7.23: 3, 5, 7, 11 and 15 levels, (2i - (L - 1)) / L.
constexpr int16_t kLevels3[3] = {-21845, 0, 21845};
constexpr int16_t kLevels5[5] = {-26214, -13107, 0, 13107, 26214};
constexpr int16_t kLevels7[8] = {-28087, -18725, -9362, 0, 9362, 18725, 28087, 0};  // code 7 invalid
constexpr int16_t kLevels11[11] = {-29789, -23831, -17873, -11916, -5958, 0,
                                   5958,   11916,  17873,  23831,  29789};
constexpr int16_t kLevels15[16] = {-30583, -26214, -21845, -17476, -13107, -8738, -4369, 0,
                                   4369,   8738,   13107,  17476,  21845,  26214, 30583, 0};  // 15 invalid

// Grouped codes -> their values; codes out of range give zeros.
template <int Values, int Levels, int Codes>
struct GroupTable {
  std::array<std::array<int16_t, Values>, Codes> value{};
  constexpr GroupTable(const int16_t* levels) {
    int limit = 1;
    for (int i = 0; i < Values; ++i) limit *= Levels;
    for (int code = 0; code < Codes && code < limit; ++code) {
      int rest = code;
      for (int i = Values - 1; i >= 0; --i) {
        value[std::size_t(code)][std::size_t(i)] = levels[rest % Levels];
        rest /= Levels;
      }
    }
  }
};
constexpr GroupTable<3, 3, 32> kGroups1(kLevels3);     // 5-bit codes, 0..26 valid
constexpr GroupTable<3, 5, 128> kGroups2(kLevels5);    // 7-bit codes, 0..124 valid
constexpr GroupTable<2, 11, 128> kGroups4(kLevels11);  // 7-bit codes, 0..120 valid

class MantissaReader {
public:
  explicit MantissaReader(DecoderState& s) : s_(s), b_(s.bits) {}

  int16_t read(int bap) {
    switch (bap) {
      case 1:
        if (used1_ == 3) {
          const uint32_t code = b_.get(5);
          if (code > 26) bad();
          group1_ = kGroups1.value[code].data();
          used1_ = 0;
        }
        return group1_[used1_++];
      case 2:
        if (used2_ == 3) {
          const uint32_t code = b_.get(7);
          if (code > 124) bad();
          group2_ = kGroups2.value[code].data();
          used2_ = 0;
        }
        return group2_[used2_++];
      case 3: {
        const uint32_t code = b_.get(3);
        if (code > 6) bad();
        return kLevels7[code];
      }
      case 4:
        if (used4_ == 2) {
          const uint32_t code = b_.get(7);
          if (code > 120) bad();
          group4_ = kGroups4.value[code].data();
          used4_ = 0;
        }
        return group4_[used4_++];
      case 5: {
        const uint32_t code = b_.get(4);
        if (code > 14) bad();
        return kLevels15[code];
      }
      default: {
        // bap 6..15: a two's complement fraction of kMantissaBits bits.
        const int bits = kMantissaBits[bap & 15];
        return int16_t(int32_t(b_.get(bits) << (32 - bits)) >> 16);
      }
    }
  }

  // One channel's bins [start, end) into mantissas and coefficients.
  // Dither: bap 0 takes a dither value. MarkZero: zeroFlags marks bap-0 bins.
  template <bool Dither, bool MarkZero>
  void channel(ChannelData& c, float* coeffs, int start, int end, uint8_t* zeroFlags) {
    if (end > 253) end = 253;
    for (int bin = start; bin < end; ++bin) {
      const int bap = c.bap[bin];
      int m = 0;
      if (bap != 0) {
        m = read(bap);
      } else if (Dither) {
        m = nextDither(s_.ditherState);
      }
      if (MarkZero) zeroFlags[bin] = bap == 0;
      c.mant[bin] = int16_t(m);
      coeffs[bin] = mantissaToFloat(m, c.exps[bin]);
    }
  }

 private:
  void bad() {
    if (!s_.invalidMantissa) printMessage(s_, "\n!! Invalid mantissa !!\n");
    s_.invalidMantissa = true;
  }

  DecoderState& s_;
  BitReader& b_;
  const int16_t* group1_ = nullptr;
  const int16_t* group2_ = nullptr;
  const int16_t* group4_ = nullptr;
  int used1_ = 3, used2_ = 3, used4_ = 2;
};

}  // namespace

void unpackMantissas(DecoderState& s) {
  AudioBlock& a = s.audblk;
  MantissaReader reader(s);
  s.invalidMantissa = false;
  bool cplDone = false;
  for (int ch = 0; ch < s.bsi.nfchans; ++ch) {
    if (a.dithflag[ch]) {
      reader.channel<true, false>(s.fbw[ch], s.coeffs[ch], 0, a.endmant[ch], nullptr);
    } else {
      reader.channel<false, false>(s.fbw[ch], s.coeffs[ch], 0, a.endmant[ch], nullptr);
    }
    if (a.cplinu && a.chincpl[ch] && !cplDone) {
      reader.channel<false, true>(s.cpl, s.cplCoeffs, a.cplstrtmant, a.cplendmant, s.cplZero);
      cplDone = true;
    }
  }
  if (s.bsi.lfeon) reader.channel<false, false>(s.lfe, s.coeffs[kMaxFbw], 0, 7, nullptr);
}

}  // namespace quarn::ac3
