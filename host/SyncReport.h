// The sync report of a conversion run: what the frame-rate rule did with the
// pictures, how much audio went with the frames, and how far the sound and
// the pictures drifted apart while the run went.
//
// The gap between the clocks is measured frame by frame: for output frame k
// (shown at T = k x D) the picture on screen carries its time stamp P, and
// the sound played at T is the audio source's sound of time A (the time
// stamp of the audio frame placed there, on the same continuous clock). The
// gap A - P is what a viewer sees: positive when the sound is early (a beep
// before its flash), negative when it is late. Frames that show a picture
// more than a period before its time (the first picture, or the first of a
// cell after a gap in the video, held until the clock reaches it) and the
// frames after the last picture are stills, not measured.
//
// Threads: the SyncMeter is fed on the Worker thread during a run; the
// report is read once the run has finished. Units: 27 MHz ticks.
#pragma once

#include <cstdint>

#include "host/ConversionClock.h"
#include "host/DamageSummary.h"

namespace quarn::host {

struct SyncReport {
  bool valid = false;            // a run has ended
  int64_t periodTicks = 0;       // D of the run's time base
  // Pictures and frames of the frames the plug-in received.
  uint32_t picturesDecoded = 0;  // taken from the decoder
  uint32_t picturesDropped = 0;  // decoded but shown in no frame (late for their frame)
  uint32_t framesWritten = 0;    // frames handed to the plug-in
  uint32_t framesHeld = 0;       // frames that repeat the picture of the frame before
  // Audio handed to the plug-in (Decode mode).
  bool audioDecoded = false;
  int audioRateHz = 0;
  int64_t audioSampleFrames = 0;
  // Gap between the clocks (see above) over the measured frames.
  uint32_t gapFrames = 0;        // frames measured; 0: no gap known
  int64_t largestGapTicks = 0;   // the gap of largest size, with its sign
  int64_t largestGapAtTicks = 0; // output time of the frame where it was seen
  int64_t lastGapTicks = 0;      // the gap at the last measured frame
  DamageSummary damage;          // what damage in the input did (counted once the run ended)

  int64_t videoDurationTicks() const { return int64_t{framesWritten} * periodTicks; }
  int64_t audioDurationTicks() const {
    return audioRateHz > 0 ? static_cast<int64_t>(static_cast<__int128>(audioSampleFrames) * 27000000 / audioRateHz)
                           : 0;
  }
};

// Where the sound of an output sample comes from: the audio source's clock
// time of output sample frame n (counted from the start of the audio mode,
// at the run's output rate). False when no audio has been placed at or
// before n.
class AudioClock {
public:
  virtual ~AudioClock() = default;
  virtual bool sourceTicksAtOutput(int64_t outputSampleFrame, int64_t* ticks27MHz) = 0;
};

// Collects a SyncReport during a run.
class SyncMeter {
public:
  // Start of a run. audio: the run's audio clock in Decode mode, else null.
  void start(int64_t periodTicks, AudioClock* audio, int audioRateHz);
  // GetFrame: the clock's decision for the frame (with its T and the
  // picture's P) and whether the frame was handed on (false: the call that
  // ended the run).
  void onFrame(const FetchResult& fetch, bool written);
  // GetAudioBlip with a new number: sampleFrames of PCM handed on. Also
  // measures the gap of the frame before, now that its sound is placed.
  void onAudio(int64_t sampleFrames);
  void setDamage(const DamageSummary& damage) { report_.damage = damage; }
  const SyncReport& report() const { return report_; }

private:
  void measure(int64_t outputTicks, int64_t pictureTicks);

  SyncReport report_;
  AudioClock* audio_ = nullptr;
  // The last written frame whose gap waits for its sound.
  bool pending_ = false;
  int64_t pendingOutputTicks_ = 0;
  int64_t pendingPictureTicks_ = 0;
};

}  // namespace quarn::host
