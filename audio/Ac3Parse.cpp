// AC-3 bitstream syntax (A/52 5.3-5.4): syncinfo, bsi and the side
// information of one audio block, up to the mantissas.
#include <cstdio>

#include "audio/AudioFraming.h"
#include "audio/Ac3State.h"

namespace quarn::ac3 {
namespace {

constexpr int kChannelsOfAcmod[8] = {2, 1, 2, 3, 3, 4, 4, 5};

void parseSyncInfo(DecoderState& s) {
  BitReader& b = s.bits;
  SyncInfo& si = s.syncinfo;
  si.crc1 = int(b.get(16));
  si.fscod = int(b.get(2));
  si.frmsizecod = int(b.get(6));
  si.frameWords = ac3FrameSizeWords(si.frmsizecod, si.fscod);
}

void parseBsi(DecoderState& s) {
  BitReader& b = s.bits;
  Bsi& h = s.bsi;
  h.bsid = int(b.get(5));
  h.bsmod = int(b.get(3));
  h.acmod = int(b.get(3));
  h.nfchans = kChannelsOfAcmod[h.acmod];
  // Odd modes above 1 (3, 5, 7) have a centre beside other channels and modes 4 to 7 have
  // surrounds, the same cases in which mixWeights uses these levels.
  if ((h.acmod & 1) && h.acmod != 1) h.cmixlev = int(b.get(2));
  if (h.acmod & 4) h.surmixlev = int(b.get(2));
  if (h.acmod == 2) h.dsurmod = int(b.get(2));
  h.lfeon = int(b.get(1));
  h.dialnorm = int(b.get(5));
  if ((h.compre = int(b.get(1)))) h.compr = int(b.get(8));
  if ((h.langcode = int(b.get(1)))) h.langcod = int(b.get(8));
  if ((h.audprodie = int(b.get(1)))) {
    h.mixlevel = int(b.get(5));
    h.roomtyp = int(b.get(2));
  }
  if (h.acmod == 0) {
    h.dialnorm2 = int(b.get(5));
    if ((h.compr2e = int(b.get(1)))) h.compr2 = int(b.get(8));
    if ((h.langcod2e = int(b.get(1)))) h.langcod2 = int(b.get(8));
    if ((h.audprodi2e = int(b.get(1)))) {
      h.mixlevel2 = int(b.get(5));
      h.roomtyp2 = int(b.get(2));
    }
  }
  h.copyrightb = int(b.get(1));
  h.origbs = int(b.get(1));
  // Time codes (or, with bsid 6, the extended bsi words of the same size).
  if ((h.timecod1e = int(b.get(1)))) h.timecod1 = int(b.get(14));
  if ((h.timecod2e = int(b.get(1)))) h.timecod2 = int(b.get(14));
  if ((h.addbsie = int(b.get(1)))) {
    h.addbsil = int(b.get(6));
    // The stored length is one less than the byte count: 0 skips 8 bits, 63 skips 512.
    b.skip(uint32_t(h.addbsil + 1) * 8);
  }
}

void parseDelta(BitReader& b, DeltaAlloc& d) {
  d.nseg = int(b.get(3));
  // nseg is one less than the number of segments, hence the <=: 1 to 8 segments of 12 bits each.
  for (int seg = 0; seg <= d.nseg; ++seg) {
    d.offst[seg] = int(b.get(5));
    d.len[seg] = int(b.get(4));
    d.ba[seg] = int(b.get(3));
  }
}

void parseCouplingStrategy(DecoderState& s) {
  BitReader& b = s.bits;
  AudioBlock& a = s.audblk;
  const int nfchans = s.bsi.nfchans;
  if ((a.cplstre = int(b.get(1)))) {
    if ((a.cplinu = int(b.get(1)))) {
      for (int ch = 0; ch < nfchans; ++ch) a.chincpl[ch] = int(b.get(1));
      if (s.bsi.acmod == 2) a.phsflginu = int(b.get(1));
      a.cplbegf = int(b.get(4));
      a.cplendf = int(b.get(4));
      // Begin 4 and end 6 give 5 sub-bands. An end far enough below the begin gives zero or less;
      // then ncplbnd becomes 0 and no structure bits are read.
      a.ncplsubnd = 3 + a.cplendf - a.cplbegf;
      a.ncplbnd = a.ncplsubnd > 0 ? a.ncplsubnd : 0;
      a.cplbndstrc[0] = 0;
      for (int bnd = 1; bnd < a.ncplsubnd && bnd < kMaxCplBands; ++bnd) {
        a.cplbndstrc[bnd] = int(b.get(1));
        // A set bit joins the sub-band to the band before it, so 5 sub-bands with bits 0, 1, 1, 0
        // leave 3 bands.
        a.ncplbnd -= a.cplbndstrc[bnd];
      }
    } else {
      // parseCouplingCoordinates and the bandwidth test in parseExponents look at chincpl without
      // cplinu, so the flags must be cleared when coupling goes off.
      for (int ch = 0; ch < nfchans; ++ch) a.chincpl[ch] = 0;
    }
  }
}

void parseCouplingCoordinates(DecoderState& s) {
  BitReader& b = s.bits;
  AudioBlock& a = s.audblk;
  const int nfchans = s.bsi.nfchans;
  for (int ch = 0; ch < nfchans; ++ch) {
    if (!a.chincpl[ch]) continue;
    if ((a.cplcoe[ch] = int(b.get(1)))) {
      a.mstrcplco[ch] = int(b.get(2));
      // Coordinates come per merged band, not per sub-band, so this relies on the ncplbnd worked
      // out by the latest coupling strategy.
      for (int bnd = 0; bnd < a.ncplbnd && bnd < kMaxCplBands; ++bnd) {
        a.cplcoexp[ch][bnd] = int(b.get(4));
        a.cplcomant[ch][bnd] = int(b.get(4));
      }
    }
  }
  if (s.bsi.acmod == 2 && a.phsflginu && (a.cplcoe[0] || a.cplcoe[1])) {
    for (int bnd = 0; bnd < a.ncplbnd && bnd < kMaxCplBands; ++bnd) a.phsflg[bnd] = int(b.get(1));
  }
}

void parseRematrix(DecoderState& s) {
  BitReader& b = s.bits;
  AudioBlock& a = s.audblk;
  if ((a.rematstr = int(b.get(1)))) {
    int bands = 4;
    // Coupling that starts low leaves fewer bands to rematrix: 2 for cplbegf 0, 3 for 1 or 2,
    // otherwise all 4.
    if (a.cplinu && a.cplbegf <= 2) bands = a.cplbegf == 0 ? 2 : 3;
    a.nrematbands = bands;
    for (int r = 0; r < bands; ++r) a.rematflg[r] = int(b.get(1));
  }
}

// A group spans 3, 6 or 12 bins for strategies 1, 2 and 3. Callers pass a multiple of 3, for which
// the added 3 and 9 round up: 75 bins give 25, 13 and 7 groups. Strategy 0 sends no exponents.
int groupCount(int strategy, int bins) {
  // bins = end - start of the exponent range (for fbw channels end - 1).
  switch (strategy) {
    case 1: return bins / 3;
    case 2: return (bins + 3) / 6;
    case 3: return (bins + 9) / 12;
    default: return 0;
  }
}

void parseExponents(DecoderState& s) {
  BitReader& b = s.bits;
  AudioBlock& a = s.audblk;
  const int nfchans = s.bsi.nfchans;
  if (a.cplinu) a.cplexpstr = int(b.get(2));
  for (int ch = 0; ch < nfchans; ++ch) a.chexpstr[ch] = int(b.get(2));
  if (s.bsi.lfeon) a.lfeexpstr = int(b.get(1));
  for (int ch = 0; ch < nfchans; ++ch) {
    if (a.chexpstr[ch] != 0 && !a.chincpl[ch]) a.chbwcod[ch] = int(b.get(6));
  }
  // cplbegf 4 and cplendf 6 give bins 85 to 145 (end excluded), which is 60 bins or 5 sub-bands of
  // 12.
  a.cplstrtmant = 37 + 12 * a.cplbegf;
  a.cplendmant = 37 + 12 * (a.cplendf + 3);
  if (a.cplinu && a.cplexpstr != 0) {
    a.cplabsexp = int(b.get(4));
    const int shift = a.cplexpstr - 1;
    const int span = a.cplendmant - a.cplstrtmant;
    // The divisor is 3, 6 or 12 bins, so a span of 60 gives 20, 10 or 5 groups. The widest span,
    // 216 bins, gives 72.
    a.ncplgrps = span > 0 ? span / (3 << shift) : 0;
    if (a.ncplgrps > 72) a.ncplgrps = 72;
    for (int g = 0; g < a.ncplgrps; ++g) a.cplexps[g] = int(b.get(7));
  }
  for (int ch = 0; ch < nfchans; ++ch) {
    // A coupled channel ends where the coupling channel begins. Otherwise the bandwidth code sets
    // the end: 0 gives 73, 60 gives 253.
    a.endmant[ch] = a.chincpl[ch] && a.cplinu ? a.cplstrtmant : 37 + 3 * (a.chbwcod[ch] + 12);
    if (a.chexpstr[ch] != 0) {
      a.chabsexp[ch] = int(b.get(4));
      int groups = groupCount(a.chexpstr[ch], a.endmant[ch] - 1);
      // Bandwidth codes above 60 would ask for more, such as 87 groups for code 63 with strategy
      // 1.
      if (groups > 84) groups = 84;
      a.nchgrps[ch] = groups;
      for (int g = 0; g < groups; ++g) a.chexps[ch][g] = int(b.get(7));
      a.gainrng[ch] = int(b.get(2));
    }
  }
  // The LFE range is fixed, so its strategy is one bit and the group count is always two: one
  // absolute exponent plus two groups of three cover its 7 bins.
  if (s.bsi.lfeon && a.lfeexpstr != 0) {
    a.lfeabsexp = int(b.get(4));
    a.lfeexps[0] = int(b.get(7));
    a.lfeexps[1] = int(b.get(7));
  }
}

void parseBitAllocation(DecoderState& s, int block) {
  BitReader& b = s.bits;
  AudioBlock& a = s.audblk;
  const int nfchans = s.bsi.nfchans;
  if ((a.baie = int(b.get(1)))) {
    a.sdcycod = int(b.get(2));
    a.fdcycod = int(b.get(2));
    a.sgaincod = int(b.get(2));
    a.dbpbcod = int(b.get(2));
    a.floorcod = int(b.get(3));
  }
  if ((a.snroffste = int(b.get(1)))) {
    a.csnroffst = int(b.get(6));
    if (a.cplinu) {
      a.cplfsnroffst = int(b.get(4));
      a.cplfgaincod = int(b.get(3));
    }
    for (int ch = 0; ch < nfchans; ++ch) {
      a.fsnroffst[ch] = int(b.get(4));
      a.fgaincod[ch] = int(b.get(3));
    }
    if (s.bsi.lfeon) {
      a.lfefsnroffst = int(b.get(4));
      a.lfefgaincod = int(b.get(3));
    }
  }
  if (a.cplinu) {
    if ((a.cplleake = int(b.get(1)))) {
      a.cplfleak = int(b.get(3));
      a.cplsleak = int(b.get(3));
    }
  }
  if ((a.deltbaie = int(b.get(1)))) {
    if (a.cplinu) a.cpldeltbae = int(b.get(2));
    // All the codes precede all the segments, so the two loops cannot be merged. Only code 1
    // brings new segments.
    for (int ch = 0; ch < nfchans; ++ch) a.deltbae[ch] = int(b.get(2));
    if (a.cplinu && a.cpldeltbae == 1) parseDelta(b, a.cpldelt);
    for (int ch = 0; ch < nfchans; ++ch) {
      if (a.deltbae[ch] == 1) parseDelta(b, a.delt[ch]);
    }
  } else if (block == 0) {
    // Without delta information in the first block there is none to reuse.
    a.cpldeltbae = 2;
    for (int ch = 0; ch < nfchans; ++ch) a.deltbae[ch] = 2;
  }
  if ((a.skiple = int(b.get(1)))) {
    a.skipl = int(b.get(9));
    // skipl counts bytes. After this skip the reader stands at the block's first mantissa.
    b.skip(uint32_t(a.skipl) * 8);
  }
}

}  // namespace

bool syncAndParseHeaders(DecoderState& s) {
  BitReader& b = s.bits;
  uint32_t window = b.get(16);
  int skipped = 0;
  while (window != 0x0B77 && !b.overrun()) {
    // The sync word may start at any bit, so the window slides by one: 0x05BB followed by a 1
    // becomes 0x0B77. Running out of data also ends the search.
    window = ((window << 1) | b.get(1)) & 0xFFFF;
    ++skipped;
  }
  if (s.trace != nullptr) {
    char text[64];
    if (skipped > 0) {
      std::snprintf(text, sizeof text, "(sync) %d bits skipped to synchronize\n", skipped);
      traceText(s, text);
    }
    std::snprintf(text, sizeof text, "(sync) begin frame %d\n", s.frameCount);
    traceText(s, text);
  }
  ++s.frameCount;
  s.syncSkippedBits = uint32_t(skipped);
  // Placed between the sync word and crc1, so that the sync word and any skipped bits stay out of
  // the checksum.
  b.resetCrc();
  parseSyncInfo(s);
  if (s.syncinfo.frameWords == 0) return false;  // fscod 3 or frmsizecod >= 38
  parseBsi(s);
  if (s.trace != nullptr) {
    char text[160];
    const SyncInfo& si = s.syncinfo;
    const Bsi& h = s.bsi;
    std::snprintf(text, sizeof text, "(syncinfo) fscod %d frmsizecod %d words %d\n", si.fscod, si.frmsizecod,
                  si.frameWords);
    traceText(s, text);
    std::snprintf(text, sizeof text, "(bsi) bsid %d bsmod %d acmod %d lfeon %d cmixlev %d surmixlev %d dialnorm %d\n",
                  h.bsid, h.bsmod, h.acmod, h.lfeon, h.cmixlev, h.surmixlev, h.dialnorm);
    traceText(s, text);
  }
  return true;
}

void parseAudioBlock(DecoderState& s, int block) {
  BitReader& b = s.bits;
  AudioBlock& a = s.audblk;
  const int nfchans = s.bsi.nfchans;
  for (int ch = 0; ch < nfchans; ++ch) a.blksw[ch] = int(b.get(1));
  for (int ch = 0; ch < nfchans; ++ch) a.dithflag[ch] = int(b.get(1));
  if ((a.dynrnge = int(b.get(1)))) a.dynrng = int(b.get(8));
  if (s.bsi.acmod == 0) {
    if ((a.dynrng2e = int(b.get(1)))) a.dynrng2 = int(b.get(8));
  }
  parseCouplingStrategy(s);
  // Tests the current state, not cplstre: a block that reuses the strategy still carries
  // coordinate flags.
  if (a.cplinu) parseCouplingCoordinates(s);
  if (s.bsi.acmod == 2) parseRematrix(s);
  parseExponents(s);
  parseBitAllocation(s, block);
}

}  // namespace quarn::ac3
