// Before a conversion: the prediction of what it will write, for the
// command line (printed before encoding; `convert --dry-run` prints only
// this) and the desktop program. Reads the time line when the run's length
// depends on it, asks the current plug-in what it would write and, for an
// output whose size follows the pictures, makes a short trial encode of a
// few pictures spread over the input into a temporary folder (removed
// again).
//
// Threads: the UI thread, with no run going (the trial is a run of its own
// on the Worker thread, waited for). The session's decoder is moved about
// by the trial; the real run positions it again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/ConversionRun.h"
#include "host/RunPrediction.h"
#include "input/Timeline.h"
#include "settings/ConversionSettings.h"

namespace quarn {

class Session;

// The settings a run started now would carry: "Same as input" replaced by
// the source's rate and a Decode mode the stream cannot serve turned off,
// as the run's start does it.
ConversionSettings runSettingsOf(const ConversionSettings& settings, const Session& session);

struct PlanRequest {
  // Walk the input for the time line even when the run has a frame count
  // (a whole-input run always reads it).
  bool readTimeline = false;
  // A count run reads the time line by itself when the rest of the input
  // is at most this long (it is then quick), to see whether the input ends
  // first.
  int64_t quickTimelineBytes = int64_t{256} << 20;
  bool trialEncode = true;
  std::string trialFolder;  // empty: $TMPDIR or /tmp
  // The time line's progress (0-100); false stops the walk. May be empty.
  std::function<bool(int percent)> timelineProgress;
};

struct RunPlan {
  bool timelineRead = false;
  Timeline timeline;  // from the run's start position
  host::RunPrediction prediction;
  std::string outputFile;     // the plug-in's file
  std::string audioCopyFile;  // the direct-copy file, or empty
  std::string sizeNote;       // why the size is not known, when it is not
};

// False when there is no input or the walk for the time line failed or was
// stopped (the plan then has what could be worked out).
bool planRun(Session& session, host::ConversionRun& run, const ConversionSettings& settings,
             const PlanRequest& request, RunPlan* plan);

// The trial's size: segments of consecutive frames spread over the input,
// about one frame in 25 of the run's, from 4 to 25 a segment, so that a
// short run does not pay for a long trial (each segment after the first
// also decodes the pictures in front of its first complete GOP). Runs of
// fewer than 2000 frames take two segments, longer ones four.
struct TrialShape {
  int segments = 4;
  uint32_t framesPerSegment = 25;
};
TrialShape trialShapeFor(uint32_t runFrames);

}  // namespace quarn
