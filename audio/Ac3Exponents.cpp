// Exponent decoding (A/52 7.1): 7-bit groups of three differentials,
// accumulated from the absolute exponent and expanded by the strategy's
// group size.
#include "audio/Ac3State.h"

namespace quarn::ac3 {
namespace {

// 7-bit group code -> its three differentials (code / 25, code % 25 / 5,
// code % 5, each minus 2); codes above 124 decode the same way.
struct ExponentGroups {
  int8_t diff[128][3] = {};
  constexpr ExponentGroups() {
    for (int code = 0; code < 128; ++code) {
      diff[code][0] = int8_t(code / 25 - 2);
      diff[code][1] = int8_t((code % 25) / 5 - 2);
      diff[code][2] = int8_t(code % 5 - 2);
    }
  }
};
constexpr ExponentGroups kGroups{};

// The groups with their differentials accumulated: out[i] = previous +
// step[code][i] for the three exponents of a group; the next group starts
// from out[2]. One addition on the chain from group to group.
struct ExponentSteps {
  int8_t step[128][4] = {};
  constexpr ExponentSteps() {
    for (int code = 0; code < 128; ++code) {
      int sum = 0;
      for (int d = 0; d < 3; ++d) step[code][d] = int8_t(sum += kGroups.diff[code][d]);
    }
  }
};
constexpr ExponentSteps kSteps{};

// Writes ngroups groups of GroupSize bins per exponent at out.
template <int GroupSize>
int expandGroupsOf(const int* groups, int ngroups, int previous, int16_t* out) {
  int invalid = 0;
  for (int g = 0; g < ngroups; ++g) {
    const int code = groups[g] & 127;
    invalid |= code > 124;
    const int8_t* step = kSteps.step[code];
    for (int d = 0; d < 3; ++d) {
      const int16_t e = int16_t(previous + step[d]);
      for (int j = 0; j < GroupSize; ++j) *out++ = e;
    }
    previous += step[2];
  }
  return invalid;
}

// Expands ngroups groups into exps starting at bin first; never writes at or
// beyond kBins. Reports a group code above 124 once per call.
void expandGroups(DecoderState& s, const int* groups, int ngroups, int absexp, int groupSize,
                  int first, int16_t* exps) {
  // Never write at or beyond kBins, whatever the group count says.
  const int room = (kBins - first) / (3 * groupSize);
  if (ngroups > room) ngroups = room < 0 ? 0 : room;
  int16_t* out = exps + first;
  int invalid;
  switch (groupSize) {
    case 1: invalid = expandGroupsOf<1>(groups, ngroups, absexp, out); break;
    case 2: invalid = expandGroupsOf<2>(groups, ngroups, absexp, out); break;
    default: invalid = expandGroupsOf<4>(groups, ngroups, absexp, out); break;
  }
  if (invalid) printMessage(s, "\n!! Invalid exponent !!\n");
}

}  // namespace

void unpackExponents(DecoderState& s) {
  AudioBlock& a = s.audblk;
  if (a.cplinu && a.cplexpstr != 0) {
    expandGroups(s, a.cplexps, a.ncplgrps, a.cplabsexp << 1, 1 << (a.cplexpstr - 1), a.cplstrtmant,
                 s.cpl.exps);
  }
  for (int ch = 0; ch < s.bsi.nfchans; ++ch) {
    if (a.chexpstr[ch] == 0) continue;
    int16_t* exps = s.fbw[ch].exps;
    exps[0] = int16_t(a.chabsexp[ch]);
    expandGroups(s, a.chexps[ch], a.nchgrps[ch], a.chabsexp[ch], 1 << (a.chexpstr[ch] - 1), 1, exps);
  }
  if (s.bsi.lfeon && a.lfeexpstr != 0) {
    s.lfe.exps[0] = int16_t(a.lfeabsexp);
    expandGroups(s, a.lfeexps, 2, a.lfeabsexp, 1, 1, s.lfe.exps);
  }
}

}  // namespace quarn::ac3
