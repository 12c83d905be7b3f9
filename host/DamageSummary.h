// What damage in the input did to one conversion run: the figures of the
// one line that ends a run on damaged input (in the sync report of the
// command line and of the desktop program, or in a box of its own when the
// report window is not shown). Plain data, no UI; filled by the run
// (ConversionRun) from the video decoder, the audio source and their time
// bases once the run's threads are done.
#pragma once

#include <cstdint>
#include <string>

namespace quarn::host {

struct DamageSummary {
  // The run filled the figures in (false in a report without a run).
  bool counted = false;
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
  int64_t repairedTimeStampSteps = 0;

  bool any() const {
    return picturesWithErrors != 0 || concealedMacroblocks != 0 || silencedAudioFrames != 0 ||
           repairedTimeStampSteps != 0;
  }
  DamageSummary& operator+=(const DamageSummary& other);
  bool operator==(const DamageSummary&) const = default;
};

// The figures of the summary line: "37 pictures with errors, 1204
// concealed macroblocks, 2 silenced audio frames, 5 repaired time-stamp
// steps" (each in singular or plural).
std::string damageFiguresText(const DamageSummary& summary);

}  // namespace quarn::host
