#include "host/DamageSummary.h"

namespace quarn::host {
namespace {

std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

DamageSummary& DamageSummary::operator+=(const DamageSummary& other) {
  picturesWithErrors += other.picturesWithErrors;
  concealedMacroblocks += other.concealedMacroblocks;
  silencedAudioFrames += other.silencedAudioFrames;
  repairedTimeStamps += other.repairedTimeStamps;
  return *this;
}

std::string damageSummaryText(const DamageSummary& s) {
  return "Damaged input: " + counted(s.picturesWithErrors, "picture with errors", "pictures with errors") + ", " +
         counted(s.concealedMacroblocks, "concealed macroblock", "concealed macroblocks") + ", " +
         counted(s.silencedAudioFrames, "silenced audio frame", "silenced audio frames") + ", " +
         counted(s.repairedTimeStamps, "repaired time-stamp step", "repaired time-stamp steps");
}

}  // namespace quarn::host
