// The prediction before a run and the sync report after it as lines of
// text, the same for the command line (printed) and the desktop program
// (shown in the report window); and the time texts of the reports.
// Plain functions, no threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/RunPrediction.h"
#include "host/SyncReport.h"
#include "input/Timeline.h"

namespace quarn {

struct RunPlan;

// "12.345 s" for a time in 27 MHz ticks (negative times keep their sign).
std::string secondsText(int64_t ticks);
// "1:02:03.456" (hours, minutes, seconds, milliseconds; rounded to the ms).
std::string clockText(int64_t ticks);
// "+12.3 ms" / "-0.5 ms" for a signed time in 27 MHz ticks.
std::string millisecondsText(int64_t ticks);
// "12.3 MB" for a byte count (decimal units, as file managers show them).
std::string bytesText(int64_t bytes);
// "25 fps", "29.97 fps", "23.976 fps".
std::string frameRateText(int numerator, int denominator);

// Clock break i of a time line: "break 1: byte 16414720 in vts_01_2.vob,
// SCR 20.271 s -> 0.000 s, at 0:00:20.273 (20.273 s): restart/backward".
std::string clockBreakLine(const Timeline& timeline, size_t i);

// The prediction, one fact per line, without a heading.
std::vector<std::string> predictionLines(const RunPlan& plan);
// The prediction in one line: "1513 frames, 0:01:00.520, about 24.3 MB"
// (without the size when it is not known; "length not known").
std::string predictionSummary(const RunPlan& plan);

// The sync report, one fact per line, without a heading; the damage line
// only when there was damage.
std::vector<std::string> syncReportLines(const host::SyncReport& report);

}  // namespace quarn
