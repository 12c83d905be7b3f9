// The time line of a whole input: one walk over every packet with the
// packet reader's continuous time base (the one the decoders use, 0 at the
// first pack), collecting the clock breaks it bridged, in input order, the
// earliest and latest time stamp of the chosen video and audio streams and
// the video's picture count.
// `info --timeline` prints it; reports and the duration prediction of a
// whole-file conversion read it. UI-free; one call runs on the caller's
// thread and owns everything it opens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input/ClockBreak.h"

namespace quarn {

struct StreamTimes {
  int streamId = 0;     // 0: no stream of this kind chosen
  int subStreamId = 0;  // AC-3 sub-stream 0x80-0x87 inside 0xBD, else 0
  int64_t packets = 0;     // PES packets of the stream
  int64_t timeStamps = 0;  // of them with a usable PTS
  // Earliest and latest corrected PTS, 27 MHz ticks; valid when timeStamps > 0.
  // A picture's or frame's own duration is not added.
  int64_t firstTicks = 0;
  int64_t lastTicks = 0;
  // Video only: the frames its packets carry (picture headers, fields
  // paired), counted whether or not their packet has a time stamp.
  int64_t pictures = 0;
};

struct Timeline {
  std::vector<ClockBreak> breaks;  // in input order
  std::vector<std::string> volumeNames;  // file name (no folder) of each volume
  int64_t bytes = 0;   // size of the input
  int64_t startBytes = 0;  // where the walk started (the clock's zero is the first pack from there)
  int64_t packets = 0; // packets delivered (pack headers not counted)
  // The end of the clock: the last pack's corrected SCR plus its transfer
  // time at its mux rate, 27 MHz ticks.
  int64_t clockEndTicks = 0;
  // The title's length on the continuous time base: the later of the clock's
  // end and the latest time stamp of a chosen stream.
  int64_t durationTicks = 0;
  StreamTimes video, audio;
};

struct TimelineRequest {
  // Where the walk starts (a conversion's start position): the clock's zero
  // is then the first pack at or after it, as for the decoders after a seek.
  int64_t startBytes = 0;
  int videoStreamId = 0;     // 0xE0-0xEF, or 0 for none
  int audioStreamId = 0;     // 0xC0-0xDF, 0xBD, or 0 for none
  int audioSubStreamId = 0;  // for 0xBD: 0x80-0x87
  // Called with the share done (0-100) whenever it grows; returning false
  // stops the walk (scanTimeline then returns false). May be empty.
  std::function<bool(int percent)> progress;
};

// Walks the input at path (a vts_NN_1.vob opens the whole title set) from
// request.startBytes (clamped to the input) to its end. False when it cannot be opened or the walk was
// stopped; *out is filled as far as the walk went.
bool scanTimeline(const std::string& path, const TimelineRequest& request, Timeline* out);

}  // namespace quarn
