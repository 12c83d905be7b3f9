// Integrity checks run between the decoding steps: any failed condition
// silences the whole frame.
#include <cstdio>

#include "audio/Ac3State.h"

namespace quarn::ac3 {
namespace {

// Allocation and uncoupling stop at bin 253, so a non-zero entry in 253..255 means a step wrote
// too far. Exponent expansion is bounded by kBins instead, so too many groups can show up here.
template <typename T>
bool tailClear(const T* entries) {
  return entries[253] == 0 && entries[254] == 0 && entries[255] == 0;
}

}  // namespace

void traceText(DecoderState& s, const char* text) {
  if (s.trace != nullptr) s.trace(s.traceContext, text);
}

// Quiet wins over a set sink; standard output is only the fallback when no sink is set.
void printMessage(DecoderState& s, const char* text) {
  if (s.quiet) return;
  if (s.message != nullptr) {
    s.message(s.messageContext, text);
  } else {
    std::fputs(text, stdout);
  }
}

// Returns the number of failed conditions and goes on after the first, so the trace lists them
// all; callers only test for zero.
int runChecks(DecoderState& s) {
  int failed = 0;
  auto fail = [&](const char* text) {
    ++failed;
    traceText(s, text);
  };
  const AudioBlock& a = s.audblk;
  // decode() sets the markers again before parsing, so a mismatch means something overwrote the
  // record during this frame.
  if (s.syncinfo.magic != kMarker) fail("\n** Sanity check failed -- syncinfo magic number **");
  if (s.bsi.magic != kMarker) fail("\n** Sanity check failed -- bsi magic number **");
  if (a.magic1 != kMarker) fail("\n** Sanity check failed -- audblk magic number 1 **");
  if (a.magic2 != kMarker) fail("\n** Sanity check failed -- audblk magic number 2 **");
  if (a.magic3 != kMarker) fail("\n** Sanity check failed -- audblk magic number 3 **");
  for (int ch = 0; ch < s.bsi.nfchans; ++ch) {
    if (!tailClear(s.fbw[ch].exps)) fail("\n** Sanity check failed -- fbw_exp out of bounds **");
    if (!tailClear(s.fbw[ch].bap)) fail("\n** Sanity check failed -- fbw_bap out of bounds **");
    if (!tailClear(s.fbw[ch].mant)) fail("\n** Sanity check failed -- chmant out of bounds **");
  }
  if (!tailClear(s.cpl.exps)) fail("\n** Sanity check failed -- cpl_exp out of bounds **");
  if (!tailClear(s.cpl.bap)) fail("\n** Sanity check failed -- cpl_bap out of bounds **");
  if (!tailClear(s.cpl.mant)) fail("\n** Sanity check failed -- cpl_mant out of bounds **");
  // Coupling spans 3 + cplendf - cplbegf subbands, which must be at least one: with cplendf 7,
  // cplbegf 9 passes and 10 fails.
  if (a.cplinu && a.cplbegf > a.cplendf + 2) fail("\n** Sanity check failed -- cpl params inconsistent **");
  for (int ch = 0; ch < s.bsi.nfchans; ++ch) {
    // Code 60 ends the channel at bin (60 + 12) * 3 + 37 = 253; 61 would give 256. Coupled
    // channels don't use the code.
    if (!(a.cplinu && a.chincpl[ch]) && a.chbwcod[ch] > 60) {
      fail("\n** Sanity check failed -- chbwcod too big **");
    }
  }
  // The reader ran out of frame: what follows would be made of zero bits.
  if (s.bits.overrun()) fail("\n** Sanity check failed -- read past the end of the frame **");
  return failed;
}

}  // namespace quarn::ac3
