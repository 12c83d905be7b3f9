// What damage in the input did to one conversion run: the figures the
// command line prints in one line at the end of a run and the desktop
// program shows when the run ends (and the sync report includes). Plain
// data, no UI; filled by the run (ConversionRun) from the video decoder,
// the audio source and their time bases once the run's threads are done.
#pragma once

#include <cstdint>
#include <string>

namespace quarn::host {

struct DamageSummary {
  // Coded pictures (a field counts alone) with a decoding error or with
  // macroblocks left undecoded.
  int64_t picturesWithErrors = 0;
  // Macroblocks that kept what the frame store held (the rest of a damaged
  // slice, slices lost altogether).
  int64_t concealedMacroblocks = 0;
  // Audio frames the decoder found damaged and replaced by silence.
  int64_t silencedAudioFrames = 0;
  // Clock values the readers' time bases repaired: SCR steps bridged as
  // forward jumps or damaged values, and PTS values out of reach of their
  // pack's clock, which the picture or audio frame replaced by an
  // interpolated time. DVD cell and volume restarts are not counted.
  int64_t repairedTimeStamps = 0;

  bool any() const {
    return picturesWithErrors != 0 || concealedMacroblocks != 0 || silencedAudioFrames != 0 ||
           repairedTimeStamps != 0;
  }
  DamageSummary& operator+=(const DamageSummary& other);
  bool operator==(const DamageSummary&) const = default;
};

// The one summary line, e.g. "Damaged input: 37 pictures with errors, 1204
// concealed macroblocks, 2 silenced audio frames, 5 repaired time-stamp
// steps" (each figure in singular or plural).
std::string damageSummaryText(const DamageSummary& summary);

}  // namespace quarn::host
