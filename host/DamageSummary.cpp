/*
 * Adds up damage counts and words them as one comma-separated line, in which all four figures
 * appear even when they are zero.
 */
#include "host/DamageSummary.h"

namespace quarn::host {
namespace {

std::string countOf(int64_t n, const char* one, const char* many) {
  // Exactly 1 takes the singular, so zero reads "0 pictures with errors".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Leaves counted as the left side had it: adding a counted summary to a default one still gives
// counted false.
DamageSummary& DamageSummary::operator+=(const DamageSummary& other) {
  picturesWithErrors += other.picturesWithErrors;
  concealedMacroblocks += other.concealedMacroblocks;
  silencedAudioFrames += other.silencedAudioFrames;
  repairedTimeStampSteps += other.repairedTimeStampSteps;
  return *this;
}

std::string damageFiguresText(const DamageSummary& s) {
  return countOf(s.picturesWithErrors, "picture with errors", "pictures with errors") + ", " +
         countOf(s.concealedMacroblocks, "concealed macroblock", "concealed macroblocks") + ", " +
         countOf(s.silencedAudioFrames, "silenced audio frame", "silenced audio frames") + ", " +
         countOf(s.repairedTimeStampSteps, "repaired time-stamp step", "repaired time-stamp steps");
}

}  // namespace quarn::host
