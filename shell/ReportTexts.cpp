/*
 * Builds the wording of the prediction and the sync report from figures worked out elsewhere;
 * nothing is stored between calls. The small formatters turn 27 MHz ticks, byte counts and rates
 * into text, and the line builders combine them through one printf-style helper. Lines whose facts
 * do not apply are left out or replaced by a "not known" wording, so callers can't rely on a fixed
 * number of lines.
 */
#include "shell/ReportTexts.h"

#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>

#include "shell/RunPlan.h"

namespace quarn {
namespace {

// Declared apart from the definition because GCC does not accept the attribute on a definition. It
// lets the compiler check the arguments against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* pattern, ...) {
  // Longer results are cut at 511 characters. Texts of open length, such as file names, count
  // towards that limit when they pass through here.
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// Without a default label, compilers can warn when a new enumerator is not handled; None leaves
// the switch and gets the final text.
const char* sizeBasisText(host::SizeBasis basis) {
  switch (basis) {
    case host::SizeBasis::Exact: return "exact";
    case host::SizeBasis::BitRate: return "from the bit rate";
    case host::SizeBasis::TrialEncode: return "from a trial encode";
    case host::SizeBasis::None: break;
  }
  return "not known";
}

std::string lengthText(const host::RunPrediction& p) {
  switch (p.length) {
    case host::LengthBasis::FrameCount: return "the frame count";
    case host::LengthBasis::TimeLine: return p.endsWithInput ? "the time line (the input ends first)" : "the time line";
    case host::LengthBasis::Unknown: break;
  }
  return "not known";
}

}  // namespace

std::string secondsText(int64_t ticks) { return format("%.3f s", static_cast<double>(ticks) / 27e6); }

// The sign is taken off first, so that rounding and the remainders work on a positive number.
// Adding 13500, half a millisecond, rounds halves away from zero: -40500 ticks become 54000 /
// 27000 = 2 and print as "-0:00:00.002".
std::string clockText(int64_t ticks) {
  const bool negative = ticks < 0;
  const int64_t ms = ((negative ? -ticks : ticks) + 13500) / 27000;
  return format("%s%" PRId64 ":%02d:%02d.%03d", negative ? "-" : "", ms / 3600000, static_cast<int>(ms / 60000 % 60),
                static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
}

std::string millisecondsText(int64_t ticks) {
  const double ms = static_cast<double>(ticks) / 27000.0;
  // Values that would round to zero are replaced by 0.0, so -1000 ticks (-0.037 ms) print as "+0.0
  // ms" and not "-0.0 ms".
  return format("%+.1f ms", std::fabs(ms) < 0.05 ? 0.0 : ms);
}

// The unit is chosen before rounding: 24300000 gives "24.3 MB", 999 stays "999 bytes". Negative
// counts fall through to plain bytes.
std::string bytesText(int64_t bytes) {
  const double b = static_cast<double>(bytes);
  if (b >= 1e9) return format("%.2f GB", b / 1e9);
  if (b >= 1e6) return format("%.1f MB", b / 1e6);
  if (b >= 1e3) return format("%.1f kB", b / 1e3);
  return format("%" PRId64 " bytes", bytes);
}

std::string frameRateText(int numerator, int denominator) {
  if (denominator <= 0) return "? fps";
  // Three decimals, then trailing zeros go: 30000/1001 gives "29.970" and ends as "29.97". The
  // point stops the loop, so 30/1 goes from "30.000" to "30." and keeps the zero of 30.
  std::string t = format("%.3f", static_cast<double>(numerator) / denominator);
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t + " fps";
}

// i counts from 0 and must be below breaks.size(), as it is not checked; the printed number is i +
// 1. A volume index outside the name list prints as "?".
std::string clockBreakLine(const Timeline& t, size_t i) {
  const ClockBreak& b = t.breaks[i];
  const std::string volume =
      b.volume >= 0 && b.volume < static_cast<int>(t.volumeNames.size()) ? t.volumeNames[b.volume] : "?";
  return format("break %zu: byte %" PRId64 " in %s, SCR %s -> %s, at %s (%s): %s", i + 1, b.byteOffset,
                volume.c_str(), secondsText(b.scrBefore).c_str(), secondsText(b.scrAfter).c_str(),
                clockText(b.correctedTime).c_str(), secondsText(b.correctedTime).c_str(), clockBreakKindText(b.kind));
}

std::vector<std::string> predictionLines(const RunPlan& plan) {
  const host::RunPrediction& p = plan.prediction;
  std::vector<std::string> lines;
  if (p.length == host::LengthBasis::Unknown) {
    lines.push_back("frames: not known (the time line shows no video pictures)");
  } else {
    lines.push_back(format("frames: %u at %s, %s (%s), from %s", p.frames,
                           frameRateText(p.timeBaseNumerator, p.timeBaseDenominator).c_str(),
                           clockText(p.durationTicks()).c_str(), secondsText(p.durationTicks()).c_str(),
                           lengthText(p).c_str()));
  }
  // Dropped and held pictures are reported only for a length taken from the time line, not for one
  // set by a frame count.
  if (p.length == host::LengthBasis::TimeLine)
    lines.push_back(format("frame-rate rule: %u pictures dropped, %u frames held", p.picturesDropped, p.framesHeld));
  if (p.audioDecoded)
    lines.push_back(format("audio: %" PRId64 " sample frames at %d Hz", p.audioSampleFrames, p.audioRateHz));
  // Tested separately from decoded audio, so both audio lines can appear. The name is joined
  // directly and thus escapes the helper's length limit.
  if (!plan.audioCopyFile.empty()) lines.push_back("audio: copied to " + plan.audioCopyFile);
  const host::SizePrediction& s = p.size;
  if (s.known) {
    std::string line = format("size: about %s (%" PRId64 " bytes) for %s: video %s %s%s",
                              bytesText(s.totalBytes).c_str(), s.totalBytes, plan.outputFile.c_str(),
                              bytesText(s.videoBytes).c_str(), sizeBasisText(s.video),
                              s.belowBitRate ? " (below the set bit rate)" : "");
    // The audio part is left out at zero bytes, while the container part is always added to a
    // known size.
    if (s.audioBytes > 0) line += format(", audio %s %s", bytesText(s.audioBytes).c_str(), s.audioExact ? "exact" : "from the bit rate");
    line += format(", container %s", bytesText(s.containerBytes).c_str());
    lines.push_back(line);
  } else {
    lines.push_back("size: not known" + (plan.sizeNote.empty() ? std::string() : " (" + plan.sizeNote + ")"));
  }
  return lines;
}

std::string predictionSummary(const RunPlan& plan) {
  const host::RunPrediction& p = plan.prediction;
  // An unknown length ends the summary here, even if a size is known.
  if (p.length == host::LengthBasis::Unknown) return "length not known";
  std::string text = format("%u frames, %s", p.frames, clockText(p.durationTicks()).c_str());
  if (p.size.known) text += ", about " + bytesText(p.size.totalBytes);
  return text;
}

std::vector<std::string> syncReportLines(const host::SyncReport& r) {
  std::vector<std::string> lines;
  lines.push_back(format("pictures: %u decoded, %u dropped; frames: %u written, %u held", r.picturesDecoded,
                         r.picturesDropped, r.framesWritten, r.framesHeld));
  // Needed in both branches: as the yardstick for the audio, or alone when no audio was decoded.
  const int64_t video = r.videoDurationTicks();
  if (r.audioDecoded) {
    const int64_t audio = r.audioDurationTicks();
    // The difference is audio minus video, so 60.0 s of sound against 59.5 s of pictures shows
    // "+500.0 ms", meaning the sound is longer.
    lines.push_back(format("audio: %" PRId64 " sample frames at %d Hz, %s against video %s (%s)", r.audioSampleFrames,
                           r.audioRateHz, secondsText(audio).c_str(), secondsText(video).c_str(),
                           millisecondsText(audio - video).c_str()));
    if (r.gapFrames > 0) {
      // The sign of the largest gap picks the wording: positive is early sound, negative is late
      // sound.
      const char* way = r.largestGapTicks > 0 ? "sound early" : r.largestGapTicks < 0 ? "sound late" : "together";
      lines.push_back(format("largest audio/video gap: %s at %s (%s), %s at the end, over %u frames",
                             millisecondsText(r.largestGapTicks).c_str(), clockText(r.largestGapAtTicks).c_str(), way,
                             millisecondsText(r.lastGapTicks).c_str(), r.gapFrames));
    } else {
      lines.push_back("largest audio/video gap: not measured (no frame had both a picture and its sound)");
    }
  } else {
    lines.push_back(format("video: %s; no audio decoded", secondsText(video).c_str()));
  }
  if (r.damage.any()) lines.push_back("damage: " + host::damageFiguresText(r.damage));
  return lines;
}

}  // namespace quarn
