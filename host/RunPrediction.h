// What a conversion run will write, worked out before it starts: the output
// frames and their duration, the audio samples that go with them and the
// expected size of the file.
//
// Frames follow the run's own frame-rate rule: a frame count or a length in
// seconds is exact (the run stops there, unless the input ends first); a
// whole-input run is worked out by running the rule (fetchPicture, as
// GetFrame does) over the pictures the time line shows, one source period
// apart from the video's first time stamp on, so drops, holds and the first
// picture held until the clock reaches it come out as in the run.
// A run that decodes audio goes on after the last picture, holding it,
// while at least one frame's worth of sound is left (the time line's last
// audio time stamp plus one audio frame), up to its frame count. Audio in
// Decode mode is one frame's worth of PCM per frame. The size is
// exact for PCM and uncompressed video, from the bit rate where the
// plug-in encodes at a set rate, and from a trial encode of a few pictures
// for outputs whose size follows the pictures; the plug-in names its
// container's overhead (QuarnOutputDescription). A set bit rate is a
// ceiling: an encoder spends less on pictures that need fewer bits even at
// its finest quantiser, so a trial that stays below the rate is taken
// instead.
//
// Plain functions of their inputs, no threads. Units: 27 MHz ticks.
#pragma once

#include <cstdint>
#include <string>

#include "input/Timeline.h"
#include "quarn/output_plugin.h"

namespace quarn::host {

enum class LengthBasis {
  FrameCount,  // the run's frame count (frames, seconds)
  TimeLine,    // the frame-rate rule over the time line's pictures
  Unknown,     // a whole-input run without a usable time line
};

enum class SizeBasis {
  None,         // not predicted (no description, or no trial)
  Exact,        // uncompressed video
  BitRate,      // the plug-in's set bit rate
  TrialEncode,  // bytes per frame of a trial encode
};

struct SizePrediction {
  bool known = false;
  int64_t totalBytes = 0;
  int64_t videoBytes = 0;
  int64_t audioBytes = 0;
  int64_t containerBytes = 0;
  SizeBasis video = SizeBasis::None;
  // TrialEncode for a set bit rate: the trial stayed below it.
  bool belowBitRate = false;
  bool audioExact = false;  // PCM: the audio part is exact
  std::string container, videoCodec, audioCodec;  // the plug-in's names
};

struct RunPrediction {
  bool valid = false;
  int timeBaseNumerator = 0, timeBaseDenominator = 0;
  int64_t periodTicks = 0;  // D
  uint32_t frames = 0;
  LengthBasis length = LengthBasis::FrameCount;
  // The input ends before the frame count (known only with a time line).
  bool endsWithInput = false;
  // By the rule over the time line's pictures (TimeLine; else 0).
  uint32_t picturesDropped = 0;
  uint32_t framesHeld = 0;
  bool audioDecoded = false;
  int audioRateHz = 0;
  int64_t audioSampleFrames = 0;
  SizePrediction size;

  int64_t durationTicks() const { return int64_t{frames} * periodTicks; }
};

// The frame-rate rule over pictureCount pictures one source period apart
// from firstTicks, at most frameLimit frames: the frames written (the
// rule's frames until the pictures run out), the pictures dropped and the
// frames that repeat a picture.
struct RuleOutcome {
  uint32_t frames = 0;
  uint32_t picturesDropped = 0;
  uint32_t framesHeld = 0;
};
RuleOutcome applyFrameRateRule(int64_t firstTicks, int64_t pictureCount, double sourceRate, int64_t periodTicks,
                               uint32_t frameLimit);

// The pictures a video stream of the time line holds: its picture count,
// or more when its time stamps span more pictures (pictures lost).
int64_t pictureCountOf(const StreamTimes& video, double sourceRate);

struct LengthInputs {
  int timeBaseNumerator = 25, timeBaseDenominator = 1;
  uint32_t frameLimit = 0;   // runFrameLimit of the run's settings
  bool wholeInput = false;   // compileWholeFile
  double sourceRate = 0;     // pictures per second of the source (the decoder's measured rate)
  const Timeline* timeline = nullptr;  // read from the run's start position, or null
  bool audioDecoded = false;
  int audioRateHz = 0;       // the run's rate (after "Same as input")
  // Decode mode: the duration of one audio frame of the stream (AC-3: 1536
  // samples), for the end of the sound after its last time stamp.
  int64_t audioFrameTicks = 0;
};
// Frames, duration and audio samples.
RunPrediction predictLength(const LengthInputs& inputs);

// Bytes per frame measured by a trial encode: the file's size less the
// container's header and per-frame overhead, over its frames.
struct TrialMeasure {
  uint32_t frames = 0;
  int64_t fileBytes = 0;
};

// Fills prediction->size from the plug-in's description of the run and the
// trial (may be null).
void predictSize(const QuarnOutputDescription& description, const TrialMeasure* trial, RunPrediction* prediction);

// Whether a trial encode serves predictSize for this description (every
// coded video; not uncompressed video).
bool needsTrialEncode(const QuarnOutputDescription& description);

}  // namespace quarn::host
