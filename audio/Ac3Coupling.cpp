// Mantissas to float coefficients, uncoupling (A/52 7.4) and rematrixing
// (A/52 7.5).
#include <algorithm>

#include "audio/Ac3State.h"

#include <cmath>

namespace quarn::ac3 {

float mantissaToFloatWide(int m, int x) {
  // Damaged streams only: exponents that A/52 never produces.
  if (x > 60) return 0.0f;
  return std::ldexp(float(m) / 16384.0f, -std::max(x, -30));
}

namespace {

// Coupling coordinate of one band as a float (see mantissaToFloat).
float couplingCoordinate(const AudioBlock& a, int ch, int band) {
  const int exp = a.cplcoexp[ch][band];
  const int mant = a.cplcomant[ch][band];
  const int m16 = exp == 15 ? mant * 4096 : (mant + 16) * 2048;
  return mantissaToFloat(m16, exp + 3 * a.mstrcplco[ch]);
}

void uncouple(DecoderState& s, int ch) {
  const AudioBlock& a = s.audblk;
  float* out = s.coeffs[ch];
  const bool dither = a.dithflag[ch] != 0;
  int band = -1;
  float coordinate = 0.0f;
  // A channel takes at most 18 x 12 dither values: the table's slack covers them.
  const int16_t* next = s.ditherValues + s.ditherPosition;
  for (int sub = 0; sub < a.ncplsubnd && sub < kMaxCplBands; ++sub) {
    if (sub == 0 || !a.cplbndstrc[sub]) {
      ++band;
      // Uncoupled coefficients carry twice the A/52 value (mantissaToFloat),
      // so the coupled ones do too: A/52 rebuilds them as 8 x coordinate x
      // mantissa, twice the product of our coordinate and mantissa floats.
      coordinate = 2.0f * couplingCoordinate(a, ch, band);
      // Phase flags invert the right channel's coordinate in 2/0.
      if (s.bsi.acmod == 2 && ch == 1 && a.phsflginu && a.phsflg[band]) coordinate = -coordinate;
    }
    const int first = a.cplstrtmant + 12 * sub;
    const int last = first + 12 < 253 ? first + 12 : 253;
    for (int bin = first; bin < last; ++bin) {
      float value = s.cplCoeffs[bin];
      if (s.cplZero[bin]) value = dither ? mantissaToFloat(*next++, s.cpl.exps[bin]) : 0.0f;
      out[bin] = coordinate * value;
    }
  }
  s.ditherPosition = ditherPositionAfter(s.ditherValues, next);
}

}  // namespace

void convertAndUncouple(DecoderState& s) {
  // The mantissas were converted while unpacking; what is left is the
  // coupled region and clearing the bins above each channel's end.
  const AudioBlock& a = s.audblk;
  for (int ch = 0; ch < s.bsi.nfchans; ++ch) {
    float* out = s.coeffs[ch];
    const int end = a.endmant[ch] < 253 ? a.endmant[ch] : 253;
    int last = end;
    if (a.cplinu && a.chincpl[ch]) {
      uncouple(s, ch);
      last = a.cplendmant < 253 ? a.cplendmant : 253;
      if (last < end) last = end;
    }
    for (int bin = last; bin < kBins; ++bin) out[bin] = 0.0f;
  }
  if (s.bsi.lfeon) {
    float* out = s.coeffs[kMaxFbw];
    for (int bin = 7; bin < kBins; ++bin) out[bin] = 0.0f;
  }
}

void rematrix(DecoderState& s) {
  const AudioBlock& a = s.audblk;
  static constexpr int kBandFirst[4] = {13, 25, 37, 61};
  static constexpr int kBandLast[4] = {24, 36, 60, 252};
  int bands = 4;
  if (a.cplinu && a.cplbegf <= 2) bands = a.cplbegf == 0 ? 2 : 3;
  float* left = s.coeffs[0];
  float* right = s.coeffs[1];
  for (int r = 0; r < bands; ++r) {
    if (!a.rematflg[r]) continue;
    int last = kBandLast[r];
    if (a.cplinu && r == bands - 1) last = 12 * a.cplbegf + 36;
    for (int bin = kBandFirst[r]; bin <= last && bin < kBins; ++bin) {
      const float l = left[bin], rr = right[bin];
      // The encoder sent (L + R) / 2 and (L - R) / 2; sum and difference
      // restore L and R at their own level (A/52 7.5.4).
      left[bin] = l + rr;
      right[bin] = l - rr;
    }
  }
}

}  // namespace quarn::ac3
