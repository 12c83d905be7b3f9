// Mantissa unpacking and dequantisation (A/52 7.3): grouped quantisers for
// bap 1, 2 and 4, plain symmetric quantisers for bap 3 and 5, two's
// complement fractions for bap 6..15; dither for bap 0 where asked. Each
// mantissa is converted to its float coefficient as it is unpacked.
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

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

// The quantisers without grouping (bap 3, 5 and 6..15) read their value from
// the next 16 bits without a branch on bap: bap 6..15 keep the top bits as a
// two's complement fraction (mask, then an arithmetic shift), bap 3 and 5
// take a level by the top four bits. Both terms are looked up and added, one
// of them zero.
struct PlainQuantisers {
  uint32_t mask[16] = {};         // of the top 32 bits, bap 6..15
  int16_t level[16][16] = {};     // by the top 4 bits, bap 3 and 5
  uint16_t invalid[16] = {};      // bit t: top 4 bits t are an invalid code
  uint8_t bits[16] = {};          // bits consumed
  constexpr PlainQuantisers() {
    for (int bap = 6; bap < 16; ++bap) {
      bits[bap] = kMantissaBits[bap];
      mask[bap] = ~0u << (32 - bits[bap]);
    }
    bits[3] = 3;
    bits[5] = 4;
    for (int top = 0; top < 16; ++top) {
      level[3][top] = kLevels7[top >> 1];
      level[5][top] = kLevels15[top];
    }
    invalid[3] = 0xC000;  // code 7
    invalid[5] = 0x8000;  // code 15
  }
};
constexpr PlainQuantisers kPlain{};
constexpr bool isGrouped(int bap) { return ((0x16 >> bap) & 1) != 0; }  // bap 1, 2, 4

// The first bin in [bin, end) whose bap is not 0, or end; eight pointers at
// a time (the array has kBins entries, so whole words stay inside it).
inline int nextCodedBin(const uint8_t* baps, int bin, int end) {
  while (bin < end) {
    if (bin + 8 > kBins) {
      while (bin < end && baps[bin] == 0) ++bin;
      return bin;
    }
    uint64_t word;
    std::memcpy(&word, baps + bin, sizeof word);
    if (word != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        bin += std::countr_zero(word) >> 3;
      } else {
        bin += std::countl_zero(word) >> 3;
      }
      return bin < end ? bin : end;
    }
    bin += 8;
  }
  return end;
}

// Mantissas of one block in stream order. The groups of bap 1, 2 and 4 span
// channels, so their state lives here for the whole block.
class MantissaReader {
public:
  explicit MantissaReader(DecoderState& s) : s_(s) {}

  // One channel's bins [start, end) into mantissas, then into coefficients.
  // Dither: bins with bap 0 take the next dither values, else 0.
  template <bool Dither>
  void channel(ChannelData& c, float* coeffs, int start, int end) {
    if (end > 253) end = 253;
    if (end <= start) return;
    // The reader and the dither position live in locals for the loop.
    BitReader b = s_.bits;
    const int16_t* dither = s_.ditherValues + s_.ditherPosition;
    uint32_t invalid = 0;
    const uint8_t* baps = c.bap;
    int16_t* mant = c.mant;
    int bin = start;
    while (bin < end) {
      const int bap = baps[bin];
      if (bap == 0) {
        // Bins without bits come in long runs (most of them above the
        // coded part of the spectrum): copied or cleared at once.
        const int last = nextCodedBin(baps, bin + 1, end);
        if (Dither) {
          std::memcpy(mant + bin, dither, sizeof(int16_t) * size_t(last - bin));
          dither += last - bin;
        } else {
          std::memset(mant + bin, 0, sizeof(int16_t) * size_t(last - bin));
        }
        bin = last;
        continue;
      }
      int m;
      if (!isGrouped(bap)) {
        b.ensure(16);
        const uint32_t top = b.peek32();
        m = (int32_t(top & kPlain.mask[bap]) >> 16) + kPlain.level[bap][top >> 28];
        invalid |= kPlain.invalid[bap] >> (top >> 28);
        b.consume(kPlain.bits[bap]);
      } else {
        m = grouped(b, bap, invalid);
      }
      mant[bin++] = int16_t(m);
    }
    s_.bits = b;
    if (Dither) s_.ditherPosition = ditherPositionAfter(s_.ditherValues, dither);
    if (invalid & 1) bad();
    s_.kernels->mantissasToFloat(mant + start, c.exps + start, coeffs + start, end - start);
  }

private:
  // bap 1, 2, 4: a new group code at the first value of each group. Codes
  // out of range are reported and give zeros.
  int grouped(BitReader& b, int bap, uint32_t& invalid) {
    switch (bap) {
      case 1:
        if (used1_ == 3) {
          const uint32_t code = b.get(5);
          invalid |= code > 26;
          group1_ = kGroups1.value[code].data();
          used1_ = 0;
        }
        return group1_[used1_++];
      case 2:
        if (used2_ == 3) {
          const uint32_t code = b.get(7);
          invalid |= code > 124;
          group2_ = kGroups2.value[code].data();
          used2_ = 0;
        }
        return group2_[used2_++];
      default:
        if (used4_ == 2) {
          const uint32_t code = b.get(7);
          invalid |= code > 120;
          group4_ = kGroups4.value[code].data();
          used4_ = 0;
        }
        return group4_[used4_++];
    }
  }

  void bad() {
    if (!s_.invalidMantissa) printMessage(s_, "\n!! Invalid mantissa !!\n");
    s_.invalidMantissa = true;
  }

  DecoderState& s_;
  const int16_t* group1_ = nullptr;
  const int16_t* group2_ = nullptr;
  const int16_t* group4_ = nullptr;
  int used1_ = 3, used2_ = 3, used4_ = 2;
};

// Coupling-channel bins whose mantissa had bap 0: the coupled channels
// dither them during uncoupling.
void markZeroBins(const ChannelData& c, int start, int end, uint8_t* zero) {
  if (end > 253) end = 253;
  for (int bin = start; bin < end; ++bin) zero[bin] = c.bap[bin] == 0;
}

}  // namespace

void unpackMantissas(DecoderState& s) {
  AudioBlock& a = s.audblk;
  MantissaReader reader(s);
  s.invalidMantissa = false;
  bool cplDone = false;
  for (int ch = 0; ch < s.bsi.nfchans; ++ch) {
    if (a.dithflag[ch]) {
      reader.channel<true>(s.fbw[ch], s.coeffs[ch], 0, a.endmant[ch]);
    } else {
      reader.channel<false>(s.fbw[ch], s.coeffs[ch], 0, a.endmant[ch]);
    }
    if (a.cplinu && a.chincpl[ch] && !cplDone) {
      reader.channel<false>(s.cpl, s.cplCoeffs, a.cplstrtmant, a.cplendmant);
      markZeroBins(s.cpl, a.cplstrtmant, a.cplendmant, s.cplZero);
      cplDone = true;
    }
  }
  if (s.bsi.lfeon) reader.channel<false>(s.lfe, s.coeffs[kMaxFbw], 0, 7);
}

}  // namespace quarn::ac3
