// Parametric bit allocation (A/52 7.2): power spectral density from the
// exponents, banded integration, excitation and masking curves, delta bit
// allocation, and the bit-allocation pointers.
#include <algorithm>

#include "audio/Ac3State.h"
#include "audio/Ac3Tables.h"

namespace quarn::ac3 {
namespace {

struct AllocParams {
  int start = 0, end = 0;  // bins [start, end)
  int fgain = 0, snroffset = 0;
  int fastleak = 0, slowleak = 0;  // initial leaks (coupling channel only)
  bool isLfe = false;
  const DeltaAlloc* delta = nullptr;  // null: no delta bit allocation
};

inline int logAdd(int a, int b) {
  const int c = a - b;
  const int address = std::min(std::abs(c) >> 1, 255);
  return (c >= 0 ? a : b) + kLogAdd[address];
}

// Low-frequency compensation (A/52 7.2.2.4), written with selects: which
// case applies depends on the signal and is no better than a coin toss for
// a branch. The two tests exclude each other (b0 + 256 == b1 means b0 < b1).
inline int lowComp(int a, int b0, int b1, int bin) {
  if (bin >= 20) return std::max(0, a - 128);
  int r = b0 > b1 ? std::max(0, a - 64) : a;
  r = b0 + 256 == b1 ? (bin < 7 ? 384 : 320) : r;
  return r;
}

// Log-addition of the PSD of bins [first, last) of one band (last > first).
inline int integrateBand(const int* psd, int first, int last) {
  int sum = psd[first];
  for (int j = first + 1; j < last; ++j) sum = logAdd(sum, psd[j]);
  return sum;
}

// The same for `Lanes` whole bands of `width` bins starting at first,
// first + width, ...: each band is its own chain of dependent additions, so
// running several side by side keeps the processor busy; every band gets
// exactly the additions of integrateBand.
template <int Lanes>
inline void integrateWholeBands(const int* psd, int first, int width, int* out) {
  int sum[Lanes];
  for (int l = 0; l < Lanes; ++l) sum[l] = psd[first + l * width];
  for (int j = 1; j < width; ++j) {
    for (int l = 0; l < Lanes; ++l) sum[l] = logAdd(sum[l], psd[first + l * width + j]);
  }
  for (int l = 0; l < Lanes; ++l) out[l] = sum[l];
}

// bndpsd of every band that bins [start, end) touch (A/52 7.2.2.3): bands
// cut by start or end integrate their part; whole bands of equal width go
// four or two at a time.
void integrateBands(const int* psd, int start, int end, int* bndpsd) {
  int k = kBandOfBin.band[start];
  int bin = start;
  while (bin < end) {
    const int bandEnd = kBandStart[k] + kBandSize[k];
    const int width = kBandSize[k];
    const bool whole = bin == kBandStart[k];
    if (whole && width > 1) {
      // Whole bands of this width that follow, inside [start, end).
      int count = 0;
      while (count < 4 && k + count < 50 && kBandSize[k + count] == width &&
             kBandStart[k + count] + width <= end) {
        ++count;
      }
      if (count >= 2) {
        const int lanes = count == 4 ? 4 : 2;
        if (lanes == 4) {
          integrateWholeBands<4>(psd, bin, width, bndpsd + k);
        } else {
          integrateWholeBands<2>(psd, bin, width, bndpsd + k);
        }
        k += lanes;
        bin += lanes * width;
        continue;
      }
    }
    const int last = std::min(bandEnd, end);
    bndpsd[k] = integrateBand(psd, bin, last);
    bin = last;
    ++k;
  }
}

void allocate(const DecoderState& s, const AllocParams& p, const int16_t* exps, uint8_t* bap) {
  const AudioBlock& a = s.audblk;
  const int start = p.start, end = std::min(p.end, 253);
  if (end <= start) return;
  int psd[kBins];
  int bndpsd[50] = {}, excite[50] = {}, mask[50] = {};
  for (int bin = start; bin < end; ++bin) psd[bin] = 3072 - (exps[bin] << 7);

  integrateBands(psd, start, end, bndpsd);

  const int bndstrt = kBandOfBin.band[start];
  const int bndend = kBandOfBin.band[end - 1] + 1;
  const int sdecay = kSlowDecay[a.sdcycod], fdecay = kFastDecay[a.fdcycod];
  const int sgain = kSlowGain[a.sgaincod], dbknee = kDbPerBit[a.dbpbcod];
  const int floorValue = kFloor[a.floorcod];
  const int fgain = p.fgain;
  int fastleak = p.fastleak, slowleak = p.slowleak;
  int begin = bndstrt;
  if (bndstrt == 0) {
    // Full-bandwidth and LFE channels: low-frequency compensation.
    int lowcomp = lowComp(0, bndpsd[0], bndpsd[1], 0);
    excite[0] = bndpsd[0] - fgain - lowcomp;
    lowcomp = lowComp(lowcomp, bndpsd[1], bndpsd[2], 1);
    excite[1] = bndpsd[1] - fgain - lowcomp;
    begin = 7;
    for (int bin = 2; bin < 7; ++bin) {
      const bool skipLfe = (bndend == 7 && bin == 6);
      if (!skipLfe) lowcomp = lowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
      fastleak = bndpsd[bin] - fgain;
      slowleak = bndpsd[bin] - sgain;
      excite[bin] = fastleak - lowcomp;
      if (!skipLfe && bndpsd[bin] <= bndpsd[bin + 1]) {
        begin = bin + 1;
        break;
      }
    }
    for (int bin = begin; bin < std::min(bndend, 22); ++bin) {
      const bool skipLfe = (bndend == 7 && bin == 6);
      if (!skipLfe) lowcomp = lowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
      fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
      slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
      excite[bin] = std::max(fastleak - lowcomp, slowleak);
    }
    begin = 22;
  }
  for (int bin = begin; bin < bndend; ++bin) {
    fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
    slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
    excite[bin] = std::max(fastleak, slowleak);
  }
  const int16_t* hth = kHearingThreshold[s.syncinfo.fscod < 3 ? s.syncinfo.fscod : 0];
  for (int bin = bndstrt; bin < bndend; ++bin) {
    if (bndpsd[bin] < dbknee) excite[bin] += (dbknee - bndpsd[bin]) >> 2;
    mask[bin] = std::max(excite[bin], int(hth[bin]));
  }
  if (p.delta != nullptr) {
    int band = 0;
    for (int seg = 0; seg <= p.delta->nseg; ++seg) {
      band += p.delta->offst[seg];
      const int delta = (p.delta->ba[seg] >= 4 ? p.delta->ba[seg] - 3 : p.delta->ba[seg] - 4) << 7;
      for (int n = 0; n < p.delta->len[seg] && band < 50; ++n, ++band) {
        if (band >= bndstrt && band < bndend) mask[band] += delta;
      }
    }
  }
  // Pointers from PSD against the masking curve.
  int i = start;
  int j = kBandOfBin.band[start];
  int lastbin = 0;
  do {
    lastbin = std::min(kBandStart[j] + kBandSize[j], end);
    int m = mask[j] - p.snroffset - floorValue;
    if (m < 0) m = 0;
    m &= 0x1fe0;
    m += floorValue;
    for (; i < lastbin; ++i) {
      const int address = std::clamp((psd[i] - m) >> 5, 0, 63);
      bap[i] = kBapTable[address];
    }
    ++j;
  } while (end > lastbin && j < 50);
}

int snrOffset(int csnroffst, int fsnroffst) { return (((csnroffst - 15) << 4) + fsnroffst) << 2; }

}  // namespace

void allocateBits(DecoderState& s, int block) {
  const AudioBlock& a = s.audblk;
  // Pointers change only with new exponents or new allocation parameters;
  // the first block of a frame always computes everything.
  const bool all = block == 0 || a.baie || a.snroffste || a.deltbaie || a.cplstre;
  if (a.cplinu && (all || a.cplexpstr != 0 || a.cplleake)) {
    AllocParams p;
    p.start = a.cplstrtmant;
    p.end = a.cplendmant;
    p.fgain = kFastGain[a.cplfgaincod];
    p.snroffset = snrOffset(a.csnroffst, a.cplfsnroffst);
    p.fastleak = (a.cplfleak << 8) + 768;
    p.slowleak = (a.cplsleak << 8) + 768;
    p.delta = (a.cpldeltbae == 0 || a.cpldeltbae == 1) ? &a.cpldelt : nullptr;
    allocate(s, p, s.cpl.exps, s.cpl.bap);
  }
  for (int ch = 0; ch < s.bsi.nfchans; ++ch) {
    if (!all && a.chexpstr[ch] == 0) continue;
    AllocParams p;
    p.start = 0;
    p.end = a.endmant[ch];
    p.fgain = kFastGain[a.fgaincod[ch]];
    p.snroffset = snrOffset(a.csnroffst, a.fsnroffst[ch]);
    p.delta = (a.deltbae[ch] == 0 || a.deltbae[ch] == 1) ? &a.delt[ch] : nullptr;
    allocate(s, p, s.fbw[ch].exps, s.fbw[ch].bap);
  }
  if (s.bsi.lfeon && (all || a.lfeexpstr != 0)) {
    AllocParams p;
    p.start = 0;
    p.end = 7;
    p.fgain = kFastGain[a.lfefgaincod];
    p.snroffset = snrOffset(a.csnroffst, a.lfefsnroffst);
    p.isLfe = true;
    allocate(s, p, s.lfe.exps, s.lfe.bap);
  }
}

}  // namespace quarn::ac3
