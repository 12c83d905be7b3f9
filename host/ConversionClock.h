// Frame-rate conversion by time stamps: each output frame covers one period
// D of the output time base starting at the output clock T; the picture
// whose presentation time P lies in [T, T + D) belongs to it. Earlier
// pictures are dropped, a later one is held (used, and kept without
// decoding) until the clock reaches it. Only after a gap in the pictures
// (a step from the previous picture of more than 1.75 times the step
// before it: pictures lost to damage) does a frame before the held picture
// repeat the previous frame instead, so that the pictures after a lost one
// are not shown ahead of their time (and of their sound).
// Units: 27 MHz ticks.
#pragma once

#include <cstdint>

namespace quarn {

class PictureSource;

// D for a time base num/den: (1 / (num / den)) * 27,000,000 in double
// precision, truncated toward zero. 0 for a zero or negative time base.
int64_t framePeriodTicks(int numerator, int denominator);

struct ConversionClock {
  int64_t outputTicks = 0;   // T
  int64_t periodTicks = 0;   // D
  bool hold = false;         // the current picture lies beyond T + D
  bool firstCall = true;
  int64_t currentPts = 0;    // P of the current picture
  bool havePicture = false;  // a picture was decoded since start
  int64_t spacingTicks = 0;  // the last step between pictures that was no gap
  bool afterGap = false;     // the current picture came after a gap

  void start(int64_t period) { *this = ConversionClock{}; periodTicks = period; }
  // A picture was decoded: notes its time and whether a gap lies before it.
  void notePicture(int64_t pts);
};

struct FetchResult {
  bool endOfStream = false;  // no further picture; the last one stays current
  bool decoded = false;      // at least one picture was decoded for this frame
  bool held = false;         // the picture is kept for the next frame
  // The frame shows the previous frame again (the held picture lies after a
  // gap); the current picture is not converted for it.
  bool repeatsPrevious = false;
  uint32_t dropped = 0;      // pictures skipped before this frame's
  uint32_t pictures = 0;     // pictures taken from the source (the dropped ones included)
  int64_t frameTicks = 0;    // T of this output frame
  int64_t pictureTicks = 0;  // P of the picture it shows (the last one after the end)
};

// Picks the picture for the output frame at T (steps 1-3 of GetFrame):
// decodes unless a picture is held, drops late ones, holds an early one, and
// advances T by D. A period of 0 never drops or holds (every picture used).
FetchResult fetchPicture(ConversionClock& clock, PictureSource& source);

}  // namespace quarn
