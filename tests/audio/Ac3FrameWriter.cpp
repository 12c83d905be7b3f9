// AC-3 syncframe writer for tests (see Ac3FrameWriter.h). The bit
// allocation pointers come from the decoder's own allocation routine; frames
// made here are also decoded by ffmpeg in the oracle tests, which checks that
// routine against an independent decoder.
#include "Ac3FrameWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/Ac3State.h"
#include "audio/Ac3Tables.h"
#include "audio/AudioFraming.h"
#include "support/BitWriter.h"

namespace quarn::test {
namespace {

// Bitwise CRC with polynomial 0x8005, high bit first, starting at 0 and with no final inversion.
// Appending the result high byte first makes the CRC of the longer region 0, which is how
// fixAc3Crcs places crc2.
uint16_t crc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint16_t(data[i] << 8);
    for (int b = 0; b < 8; ++b) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x8005 : (crc << 1));
  }
  return crc;
}

// Chooses the 16-bit word at region[0..1] so that the CRC of the region is 0
// (the CRC is linear in that word: solve the 16 x 16 system over GF(2)).
void solveLeadingCrc(uint8_t* region, size_t n) {
  region[0] = region[1] = 0;
  // With the word held at zero, base is what the rest of the region contributes; the word must
  // contribute the same value to cancel it.
  const uint16_t base = crc16(region, n);
  uint16_t column[16];
  // Column i is the change in the CRC when only bit i of the big-endian word is set. For i = 9 the
  // bytes are 0x02 and 0x00, since the cast drops the high part.
  for (int i = 0; i < 16; ++i) {
    region[0] = uint8_t((1u << i) >> 8);
    region[1] = uint8_t(1u << i);
    column[i] = uint16_t(crc16(region, n) ^ base);
  }
  // Gaussian elimination on rows: bit r of sum(c_i column_i) must equal bit r of base.
  uint32_t rows[16];
  // Each row is one equation: bits 0-15 hold the coefficients of the unknown word bits, bit 16 the
  // right-hand side from base.
  for (int r = 0; r < 16; ++r) {
    uint32_t row = 0;
    for (int i = 0; i < 16; ++i) row |= uint32_t((column[i] >> r) & 1) << i;
    rows[r] = row | (uint32_t((base >> r) & 1) << 16);
  }
  int rank = 0;
  int pivotOf[16];
  for (int col = 0; col < 16; ++col) {
    int p = -1;
    for (int r = rank; r < 16; ++r) {
      if ((rows[r] >> col) & 1) {
        p = r;
        break;
      }
    }
    pivotOf[col] = -1;
    if (p < 0) continue;
    std::swap(rows[p], rows[rank]);
    // The pivot column is cleared in the rows above as well as below, so no back substitution is
    // needed: each pivot row ends up giving its word bit directly in bit 16.
    for (int r = 0; r < 16; ++r) {
      if (r != rank && ((rows[r] >> col) & 1)) rows[r] ^= rows[rank];
    }
    pivotOf[col] = rank++;
  }
  uint16_t word = 0;
  // A column that found no pivot leaves its word bit at 0.
  for (int col = 0; col < 16; ++col) {
    if (pivotOf[col] >= 0 && ((rows[pivotOf[col]] >> 16) & 1)) word |= uint16_t(1u << col);
  }
  region[0] = uint8_t(word >> 8);
  region[1] = uint8_t(word);
}

// Picks the exponent that scales |v| by 2^e into the range above 0.5 up to 1: 0.3 gives 1, hence a
// mantissa of 0.6. Zero has no logarithm and takes the largest exponent, 24; magnitudes above 1
// are held at exponent 0.
int exponentFor(float v) {
  if (v == 0.0f) return 24;
  const int e = int(std::floor(-std::log2(std::fabs(double(v)))));
  return std::clamp(e, 0, 24);
}

// Desired exponents of bins [start, end), smoothed so that neighbours differ
// by at most 2 (only ever lowering exponents, which keeps mantissas < 1).
void smoothExponents(int16_t* e, int start, int end, int firstMax) {
  // The backward pass lowers a left neighbour that is too high, the forward pass a right one.
  // Exponents 10, 3, 9 become 5, 3, 9 and then 5, 3, 5. The first exponent is capped before both
  // passes so that the rest follow it.
  e[start] = int16_t(std::min<int>(e[start], firstMax));
  for (int i = end - 1; i > start; --i) e[i - 1] = int16_t(std::min<int>(e[i - 1], e[i] + 2));
  for (int i = start + 1; i < end; ++i) e[i] = int16_t(std::min<int>(e[i], e[i - 1] + 2));
}

// Packs three exponent differences of -2..2 as base-5 digits, the first most significant: +1, 0,
// -2 become digits 3, 2, 0 and code 85. The input must have been through smoothExponents, or a
// digit leaves 0..4 and spills into its neighbours. The running exponent carries over from one
// group to the next.
void writeGroups(BitWriter& w, const int16_t* e, int first, int count, int previous, int badLastCode) {
  for (int g = 0; g < count; ++g) {
    int code = 0;
    for (int k = 0; k < 3; ++k) {
      const int bin = first + 3 * g + k;
      const int d = e[bin] - previous;
      previous = e[bin];
      code = code * 5 + (d + 2);
    }
    if (g == count - 1 && badLastCode >= 0) code = badLastCode;
    w.put(uint32_t(code), 7);
  }
}

// One mantissa that takes up bits in the block; bins with pointer 0 get no entry.
struct Entry {
  int bap;
  int code;  // level index (bap 1-5) or two's complement value (6-15)
};

// Quantiser level count for pointers 1-5. The table ends there, so callers test the pointer first.
int levelsOf(int bap) {
  static constexpr int kLevels[6] = {0, 3, 5, 7, 11, 15};
  return kLevels[bap];
}

Entry quantise(int bap, float value, int exponent) {
  const double m = double(value) * std::ldexp(1.0, exponent);
  if (bap <= 5) {
    const int L = levelsOf(bap);
    // Level k of L stands for (2k - (L - 1)) / L, and this is the inverse. With L = 3 and m = 0.6
    // it gives 1.9, so index 2, which decodes as 2/3. The clamp brings m = 1.0 back to the top
    // level.
    const int idx = int(std::lround((m * L + (L - 1)) / 2.0));
    return {bap, std::clamp(idx, 0, L - 1)};
  }
  const int bits = ac3::kMantissaBits[bap];
  const int limit = 1 << (bits - 1);
  // A plain signed fraction: for a 5-bit mantissa the limit is 16, so 0.6 becomes 10. Positive
  // full scale has no code and is clamped to limit - 1.
  const int code = int(std::lround(m * limit));
  return {bap, std::clamp(code, -limit, limit - 1)};
}

// Out-of-range codes per bap (grouped: the group code; A/52 ranges end at
// 26, 124, 6, 120, 14).
constexpr int kInvalidCode[6] = {0, 27, 125, 7, 121, 15};

// Writes one block's mantissas, with each group placed where its first member stands, because the
// decoder reads a group when it first needs a value from it. Pointers 1, 6, 1, 1 give one 5-bit
// group followed by the single mantissa of pointer 6. Groups can span channels, but not blocks,
// since every block passes its own list.
void writeMantissas(BitWriter& w, const std::vector<Entry>& entries, int overrideBap, bool invalid) {
  std::vector<bool> done(entries.size(), false);
  bool overridden = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (done[i]) continue;
    done[i] = true;
    // Applies to the first match only. An overrideBap of 0 matches nothing, because entries have
    // nonzero pointers.
    const bool override = !overridden && e.bap == overrideBap;
    if (override) overridden = true;
    if (e.bap == 1 || e.bap == 2 || e.bap == 4) {
      const int groupSize = e.bap == 4 ? 2 : 3;
      const int L = levelsOf(e.bap);
      int code = e.code;
      int taken = 1;
      // Collects later entries of the same pointer, skipping over others, and marks them done so
      // that the outer loop passes them by. Levels 2, 1, 0 of pointer 1 combine to 2 * 9 + 1 * 3 +
      // 0 = 21.
      for (size_t j = i + 1; j < entries.size() && taken < groupSize; ++j) {
        if (entries[j].bap != e.bap || done[j]) continue;
        done[j] = true;
        code = code * L + entries[j].code;
        ++taken;
      }
      // A group left short at the end of the block is filled with the middle level, which stands
      // for zero.
      for (; taken < groupSize; ++taken) code = code * L + (L - 1) / 2;
      // Replaces the whole group while its members stay marked done, so the following mantissas
      // keep their places. The all-zero code for pointer 1 is 9 + 3 + 1 = 13.
      if (override) {
        code = 0;
        for (int k = 0; k < groupSize; ++k) code = code * L + (L - 1) / 2;
        if (invalid) code = kInvalidCode[e.bap];
      }
      w.put(uint32_t(code), e.bap == 1 ? 5 : 7);
    } else if (e.bap == 3 || e.bap == 5) {
      int code = e.code;
      if (override) code = invalid ? kInvalidCode[e.bap] : (levelsOf(e.bap) - 1) / 2;
      w.put(uint32_t(code), e.bap == 3 ? 3 : 4);
    } else {
      const int bits = ac3::kMantissaBits[e.bap];
      // Masking keeps just the field's bits of a negative value: -3 in 5 bits is 29.
      w.put(uint32_t(e.code) & ((1u << bits) - 1), bits);
    }
  }
}

struct Plan {
  ac3::DecoderState state;  // exponents and pointers as the decoder computes them
};

// Fills a decoder state with the parameters and exponents that writeBlock then sends, and lets the
// decoder's routine derive the pointers from it. State and written fields must agree: a decoder
// that derives other pointers would read the mantissas at the wrong widths.
void planBitAllocation(const Ac3FixtureFrame& f, int csnroffst, Plan& plan) {
  ac3::DecoderState& s = plan.state;
  const int nfchans = int(f.channels.size());
  s.syncinfo.fscod = f.fscod;
  s.bsi.acmod = f.acmod;
  s.bsi.nfchans = nfchans;
  s.bsi.lfeon = f.lfeon;
  ac3::AudioBlock& a = s.audblk;
  a.cplinu = f.coupling;
  a.cplbegf = f.cplbegf;
  a.cplendf = f.cplendf;
  // Coupling covers subbands of 12 bins starting at bin 37; cplbegf = 0 and cplendf = 0 give bins
  // 37 to 72.
  a.cplstrtmant = 37 + 12 * f.cplbegf;
  a.cplendmant = 37 + 12 * (f.cplendf + 3);
  a.sdcycod = 2;
  a.fdcycod = 1;
  a.sgaincod = 1;
  a.dbpbcod = 2;
  a.floorcod = 4;
  a.csnroffst = csnroffst;
  a.cplfsnroffst = 0;
  a.cplfgaincod = 4;
  a.lfefsnroffst = 0;
  a.lfefgaincod = 4;
  // Code 2 means no delta bit allocation, matching the deltbaie of 0 that writeBlock sends.
  a.cpldeltbae = 2;
  for (int ch = 0; ch < nfchans; ++ch) {
    const Ac3FixtureChannel& c = f.channels[size_t(ch)];
    a.chincpl[ch] = f.coupling && c.inCoupling;
    a.chbwcod[ch] = c.bandwidthCode;
    // A coupled channel's own bins stop where the coupling channel starts. Otherwise the bandwidth
    // code decides: 60 gives 37 + 3 * 72 = 253.
    a.endmant[ch] = a.chincpl[ch] ? a.cplstrtmant : 37 + 3 * (c.bandwidthCode + 12);
    a.fsnroffst[ch] = 0;
    a.fgaincod[ch] = 4;
    a.deltbae[ch] = 2;
    int16_t* e = s.fbw[ch].exps;
    const int end = std::min(a.endmant[ch], 253);
    for (int bin = 0; bin < end; ++bin) e[bin] = int16_t(exponentFor(c.coeff[size_t(bin)]));
    // The first exponent is sent as an absolute value in 4 bits, hence the cap of 15.
    smoothExponents(e, 0, end, 15);
  }
  if (f.coupling) {
    int16_t* e = s.cpl.exps;
    const int start = a.cplstrtmant, end = std::min(a.cplendmant, 253);
    for (int bin = start; bin < end; ++bin) e[bin] = int16_t(exponentFor(f.cplCoeff[size_t(bin)]));
    // No lower cap is needed here, since the coupling reference is sent halved.
    smoothExponents(e, start, end, 24);
  }
  if (f.lfeon) {
    int16_t* e = s.lfe.exps;
    for (int bin = 0; bin < 7; ++bin) e[bin] = int16_t(exponentFor(f.lfe[size_t(bin)]));
    smoothExponents(e, 0, 7, 15);
  }
  // Must come after the smoothing, because the pointers have to follow from the exponents actually
  // sent.
  ac3::allocateBits(s, 0);
}

// The optional fields depend on acmod and must match what a decoder expects, or everything after
// them shifts. Mode 7 carries both mix levels, mode 2 only dsurmod.
void writeBsi(BitWriter& w, const Ac3FixtureFrame& f) {
  w.put(8, 5);  // bsid
  w.put(0, 3);  // bsmod
  w.put(uint32_t(f.acmod), 3);
  if ((f.acmod & 1) && f.acmod != 1) w.put(uint32_t(f.cmixlev), 2);
  if (f.acmod & 4) w.put(uint32_t(f.surmixlev), 2);
  if (f.acmod == 2) w.put(0, 2);  // dsurmod
  w.put(f.lfeon ? 1 : 0, 1);
  w.put(27, 5);  // dialnorm
  w.put(0, 1);   // compre
  w.put(0, 1);   // langcode
  w.put(0, 1);   // audprodie
  // Dual mono repeats dialnorm and the three presence flags for the second programme.
  if (f.acmod == 0) {
    w.put(27, 5);
    w.put(0, 1);
    w.put(0, 1);
    w.put(0, 1);
  }
  w.put(0, 1);  // copyrightb
  w.put(1, 1);  // origbs
  w.put(0, 1);  // timecod1e
  w.put(0, 1);  // timecod2e
  w.put(0, 1);  // addbsie
}

// Block 0 carries the strategies, exponents and allocation parameters; blocks 1-5 only say
// "reuse". One Plan therefore serves all six blocks, and the mantissas are sent again in each.
void writeBlock(BitWriter& w, const Ac3FixtureFrame& f, const Plan& plan, int block) {
  const ac3::DecoderState& s = plan.state;
  const ac3::AudioBlock& a = s.audblk;
  const int nfchans = int(f.channels.size());
  const bool first = block == 0;
  for (int ch = 0; ch < nfchans; ++ch) w.put(0, 1);  // blksw
  for (int ch = 0; ch < nfchans; ++ch) w.put(f.channels[size_t(ch)].dither ? 1 : 0, 1);
  w.put(f.dynrng ? 1 : 0, 1);
  if (f.dynrng) w.put(uint32_t(f.dynrngValue), 8);
  if (f.acmod == 0) {
    w.put(f.dynrng ? 1 : 0, 1);
    if (f.dynrng) w.put(uint32_t(f.dynrngValue), 8);
  }
  // Coupling strategy, in the first block only.
  w.put(first ? 1 : 0, 1);
  if (first) {
    w.put(f.coupling ? 1 : 0, 1);
    if (f.coupling) {
      for (int ch = 0; ch < nfchans; ++ch) w.put(a.chincpl[ch] ? 1 : 0, 1);
      if (f.acmod == 2) w.put(0, 1);  // phsflginu
      w.put(uint32_t(f.cplbegf), 4);
      w.put(uint32_t(f.cplendf), 4);
      // Zeros keep every subband a coupling band of its own, which is the count ncplbnd relies on.
      // The first has no flag: cplbegf = 2 and cplendf = 5 give 6 bands and 5 flags.
      for (int bnd = 1; bnd < 3 + f.cplendf - f.cplbegf; ++bnd) w.put(0, 1);  // cplbndstrc
    }
  }
  const int ncplbnd = std::max(0, 3 + f.cplendf - f.cplbegf);
  if (f.coupling) {
    for (int ch = 0; ch < nfchans; ++ch) {
      if (!a.chincpl[ch]) continue;
      w.put(first ? 1 : 0, 1);  // cplcoe
      if (first) {
        w.put(uint32_t(f.mstrcplco), 2);
        for (int bnd = 0; bnd < ncplbnd; ++bnd) {
          w.put(uint32_t(f.cplcoexp), 4);
          w.put(uint32_t(f.cplcomant), 4);
        }
      }
    }
  }
  if (f.acmod == 2) {
    w.put(first ? 1 : 0, 1);  // rematstr
    if (first) {
      // Rematrixing bands that coupling takes over are not sent, so the flag count depends on
      // where coupling starts.
      const int bands = (f.coupling && f.cplbegf <= 2) ? (f.cplbegf == 0 ? 2 : 3) : 4;
      for (int r = 0; r < bands; ++r) w.put(f.rematrix ? 1 : 0, 1);
    }
  }
  // Exponent strategies: D15 in the first block, reuse afterwards.
  const uint32_t strategy = first ? 1 : 0;
  if (f.coupling) w.put(strategy, 2);
  for (int ch = 0; ch < nfchans; ++ch) w.put(strategy, 2);
  if (f.lfeon) w.put(strategy, 1);
  if (first) {
    for (int ch = 0; ch < nfchans; ++ch) {
      if (!a.chincpl[ch]) w.put(uint32_t(f.channels[size_t(ch)].bandwidthCode), 6);
    }
    if (f.coupling) {
      const int start = a.cplstrtmant;
      // The reference is sent as half its value and is therefore even. A first exponent of 13
      // gives reference 12, sent as 6, and a first difference of +1. Unlike in the other channels,
      // the groups here include the first bin.
      const int reference = (s.cpl.exps[start] / 2) * 2;
      w.put(uint32_t(reference / 2), 4);
      writeGroups(w, s.cpl.exps, start, (a.cplendmant - start) / 3, reference, -1);
    }
    for (int ch = 0; ch < nfchans; ++ch) {
      const int16_t* e = s.fbw[ch].exps;
      w.put(uint32_t(e[0]), 4);
      // Groups start at bin 1, as bin 0 was sent in full; an end of 253 makes 84 groups.
      writeGroups(w, e, 1, (a.endmant[ch] - 1) / 3, e[0], ch == 0 ? f.badExponentGroupCode : -1);
      w.put(0, 2);  // gainrng
    }
    if (f.lfeon) {
      w.put(uint32_t(s.lfe.exps[0]), 4);
      writeGroups(w, s.lfe.exps, 1, 2, s.lfe.exps[0], -1);
    }
  }
  // Bit-allocation parameters in the first block.
  w.put(first ? 1 : 0, 1);  // baie
  if (first) {
    w.put(uint32_t(a.sdcycod), 2);
    w.put(uint32_t(a.fdcycod), 2);
    w.put(uint32_t(a.sgaincod), 2);
    w.put(uint32_t(a.dbpbcod), 2);
    w.put(uint32_t(a.floorcod), 3);
  }
  w.put(first ? 1 : 0, 1);  // snroffste
  if (first) {
    w.put(uint32_t(a.csnroffst), 6);
    if (f.coupling) {
      w.put(uint32_t(a.cplfsnroffst), 4);
      w.put(uint32_t(a.cplfgaincod), 3);
    }
    for (int ch = 0; ch < nfchans; ++ch) {
      w.put(uint32_t(a.fsnroffst[ch]), 4);
      w.put(uint32_t(a.fgaincod[ch]), 3);
    }
    if (f.lfeon) {
      w.put(uint32_t(a.lfefsnroffst), 4);
      w.put(uint32_t(a.lfefgaincod), 3);
    }
  }
  if (f.coupling) {
    w.put(first ? 1 : 0, 1);  // cplleake
    if (first) w.put(0, 6);   // cplfleak, cplsleak
  }
  w.put(0, 1);  // deltbaie
  w.put(0, 1);  // skiple
  // Mantissas in the decoder's unpacking order.
  std::vector<Entry> entries;
  // The coupling channel's mantissas are sent once, straight after those of the first coupled
  // channel. The order also determines which mantissas share a group.
  bool cplDone = false;
  for (int ch = 0; ch < nfchans; ++ch) {
    for (int bin = 0; bin < a.endmant[ch]; ++bin) {
      const int bap = s.fbw[ch].bap[bin];
      if (bap) entries.push_back(quantise(bap, f.channels[size_t(ch)].coeff[size_t(bin)], s.fbw[ch].exps[bin]));
    }
    if (f.coupling && a.chincpl[ch] && !cplDone) {
      for (int bin = a.cplstrtmant; bin < a.cplendmant; ++bin) {
        const int bap = s.cpl.bap[bin];
        if (bap) entries.push_back(quantise(bap, f.cplCoeff[size_t(bin)], s.cpl.exps[bin]));
      }
      cplDone = true;
    }
  }
  if (f.lfeon) {
    for (int bin = 0; bin < 7; ++bin) {
      const int bap = s.lfe.bap[bin];
      if (bap) entries.push_back(quantise(bap, f.lfe[size_t(bin)], s.lfe.exps[bin]));
    }
  }
  writeMantissas(w, entries, first ? f.overrideBap : 0, f.invalidMantissa);
}

}  // namespace

// The first check covers 5/8 of the frame after the syncword, the second the rest. In a 768-word
// frame the split is at word 480: crc1 in bytes 2-3 zeroes the CRC of bytes 2-959, and crc2 in
// bytes 1534-1535 covers bytes 960-1533.
void fixAc3Crcs(uint8_t* frame, size_t frameBytes) {
  const size_t words = frameBytes / 2;
  const size_t words58 = (words >> 1) + (words >> 3);
  solveLeadingCrc(frame + 2, 2 * words58 - 2);
  const uint16_t crc2 = crc16(frame + 2 * words58, 2 * words - 2 * words58 - 2);
  frame[2 * words - 2] = uint8_t(crc2 >> 8);
  frame[2 * words - 1] = uint8_t(crc2);
}

// Mode 0 is dual mono and so counts two channels; the LFE channel is not included.
int ac3ChannelCount(int acmod) {
  static constexpr int kCount[8] = {2, 1, 2, 3, 3, 4, 4, 5};
  return kCount[acmod & 7];
}

// Builds the body first, since its length decides the frame size code, then takes the smallest
// size that holds it. If none does, the SNR offset drops by one and the plan is made anew, because
// the pointers change with it. The channels vector must hold as many entries as acmod implies.
std::vector<uint8_t> writeAc3Frame(const Ac3FixtureFrame& f) {
  for (int csnroffst = f.csnroffst; csnroffst >= 0; --csnroffst) {
    auto plan = std::make_unique<Plan>();
    planBitAllocation(f, csnroffst, *plan);
    BitWriter body;
    writeBsi(body, f);
    for (int block = 0; block < 6; ++block) writeBlock(body, f, *plan, block);
    // syncword + crc1 + fscod/frmsizecod = 40 bits, then the body, then 18.
    const size_t needBits = 40 + body.bits() + 18;
    // Codes come in pairs of equal bit rate, so the even ones cover every rate. The 18 bits
    // counted after the body are auxdatae, crcrsv and crc2.
    for (int code = 0; code < 38; code += 2) {
      const int words = ac3FrameSizeWords(code, f.fscod);
      if (size_t(words) * 16 < needBits) continue;
      BitWriter w;
      w.put(0x0B77, 16);
      w.put(0, 16);
      w.put(uint32_t(f.fscod), 2);
      w.put(uint32_t(code), 6);
      std::vector<uint8_t>& bodyBytes = body.bytes();
      for (size_t bit = 0; bit < body.bits(); ++bit) {
        w.put((bodyBytes[bit >> 3] >> (7 - (bit & 7))) & 1, 1);
      }
      std::vector<uint8_t> frame = w.bytes();
      // Zero padding up to the chosen size also supplies auxdatae and crcrsv as 0.
      frame.resize(size_t(words) * 2, 0);
      fixAc3Crcs(frame.data(), frame.size());
      // Done after the CRCs are set, and in the last byte, so that only the second check fails and
      // crc1 still holds.
      if (f.badCrc2) frame.back() ^= 0x01;
      return frame;
    }
  }
  return {};
}

}  // namespace quarn::test
