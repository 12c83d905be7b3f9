/*
 * Turns the arguments of the convert command into a ConvertOptions and then into
 * ConversionSettings. parseConvertOptions runs first and passes one shared Args scanner to the
 * helpers, which take their flags out of it; what is left is a file name or an unknown option.
 * applyConvertOptions then writes the given values over the settings. applyRunLength has to wait
 * until the settings hold the time base, because it converts between frames and seconds. An
 * optional value that was not given leaves its setting as it is. A refusal while parsing prints
 * its reason and returns kExitInvalid.
 */
#include "cli/ConvertOptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/Command.h"
#include "settings/SettingsRules.h"
#include "settings/UiPort.h"

namespace quarn::cli {

const char* const kConvertUsage =
    "convert FILE [-o BASE] [--format mpeg|avi] [--size WxH] [--fps 23.976|24|25|29.97|30]\n"
    "    [--filter nearest|bilinear|bicubic|precise-bilinear|precise-bicubic] [--keep-aspect on|off]\n"
    "    [--crop TOP,LEFT,WIDTH,HEIGHT] [--letterbox TOP,BOTTOM,LEFT,RIGHT]\n"
    "    [--audio decode|copy|none] [--audio-out BASE] [--rate 44100|48000|same]\n"
    "    [--frames N | --seconds S | --whole] [--start BYTES|PERCENT%] [--video-stream ID]\n"
    "    [--audio-stream ID] [--idct 1|2|3] [--threads N] [--plugin-option KEY=VALUE]... [--quiet]\n"
    "    [--dry-run] [--report-json FILE]\n"
    "    --dry-run: print the prediction (frames, duration, audio, size) and write\n"
    "    nothing; --report-json FILE: the input's facts, the time line, the\n"
    "    prediction and the sync report as one JSON object (\"-\": standard output).\n"
    "    --threads N: threads for the pictures: 1 decodes, converts and resizes on\n"
    "    the conversion thread alone; 2 decodes the next picture on a second\n"
    "    thread; 0 (the default) also converts its colours and resizes on a third.\n"
    "    Pictures larger than a DVD's are decoded on N threads (0: one per\n"
    "    processor).\n"
    "    Encoder threads are the plug-in's: --plugin-option threads=N.";

namespace {

// Returns the exit code so that a caller can print and leave in one statement; usage() does the
// same and adds the option list.
int fail(const std::string& why) {
  std::fprintf(stderr, "quarn-mpeg convert: %s\n", why.c_str());
  return kExitInvalid;
}

int usage(const std::string& why) {
  std::fprintf(stderr, "quarn-mpeg convert: %s\nusage: quarn-mpeg %s\n", why.c_str(), kConvertUsage);
  return kExitInvalid;
}

// The program's numbered message for a refused value.
int message(int number, const std::string& flag) {
  const char* text = messageText(number);
  return fail(std::string(text ? text : "Invalid value") + " (" + flag + ")");
}

bool parseInt(const std::string& text, long long low, long long high, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno but never clears it, so an older error has to be wiped
  // first.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // A character left at end means junk after the digits, so "10x" is refused. *value stays
  // untouched on failure.
  if (*end || errno || v < low || v > high) return false;
  *value = v;
  return true;
}

struct RateName {
  const char* text;
  int numerator, denominator;
};
constexpr long long kMaxThreads = 256;

// Exact ratios: 29.97 stands for 30000/1001. The text must match an entry character for character,
// so "25.0" is refused.
const RateName kRates[] = {{"23.976", 24000, 1001}, {"24", 24, 1}, {"25", 25, 1}, {"29.97", 30000, 1001}, {"30", 30, 1}};

// Fills one of two fields: "25%" sets startPercent to 25 and leaves startBytes alone, "25" sets
// startBytes to 25 and leaves startPercent alone.
int parseStart(const std::string& v, ConvertOptions* o) {
  char* end = nullptr;
  if (!v.empty() && v.back() == '%') {
    double percent = std::strtod(v.c_str(), &end);
    // The number has to end right at the percent sign: in "12.5%" that is index 4 of 5 characters.
    // The negated range test also refuses NaN, for which both comparisons are false.
    if (end != v.c_str() + v.size() - 1 || !(percent >= 0 && percent <= 100)) return message(5, "--start " + v);
    o->startPercent = percent;
    return kExitOk;
  }
  long long bytes = 0;
  if (!parseInt(v, 0, INT64_MAX, &bytes)) return message(5, "--start " + v);
  o->startBytes = bytes;
  return kExitOk;
}

int parseLength(Args& a, ConvertOptions* o) {
  std::string v;
  // Counts the length flags seen. The conflict is checked last, so a bad value is reported before
  // it.
  int given = 0;
  if (a.value("--frames", &v)) {
    ++given;
    long long frames = 0;
    if (!parseInt(v, -1, 0xFFFFFFFFLL, &frames)) return message(5, "--frames " + v);
    // -1 passes the range above but not this line: a negative count gets message 5 when
    // checkFramesToCompile has no message of its own.
    if (int m = checkFramesToCompile(frames); m >= 0 || frames < 0) return message(m >= 0 ? m : 5, "--frames " + v);
    o->frames = frames;
  }
  if (a.value("--seconds", &v)) {
    ++given;
    double seconds = 0;
    if (int m = checkSecondsText(v, &seconds); m >= 0) return message(m, "--seconds " + v);
    // Zero, negative values, NaN and anything above 1000000 seconds get message 2.
    if (!(seconds > 0) || seconds > 1e6) return message(2, "--seconds " + v);
    o->seconds = seconds;
  }
  if (a.has("--whole")) {
    ++given;
    o->whole = true;
  }
  if (given > 1) return usage("--frames, --seconds and --whole exclude each other");
  return kExitOk;
}

int parseStreams(Args& a, ConvertOptions* o) {
  std::string v;
  if (a.value("--video-stream", &v) && !parseStreamId(v, &o->videoStreamId)) return message(5, "--video-stream " + v);
  if (a.value("--audio-stream", &v) && !parseStreamId(v, &o->audioStreamId)) return message(5, "--audio-stream " + v);
  return kExitOk;
}

int parsePicture(Args& a, ConvertOptions* o) {
  std::string v;
  std::string error;
  if (!parsePictureFlags(a, &o->picture, &error)) return fail(error);
  if (a.value("--fps", &v)) {
    bool found = false;
    for (const RateName& r : kRates)
      if (v == r.text) {
        o->rateNumerator = r.numerator;
        o->rateDenominator = r.denominator;
        found = true;
      }
    if (!found) return message(5, "--fps " + v);
  }
  if (a.value("--idct", &v)) {
    if (v != "1" && v != "2" && v != "3") return message(5, "--idct " + v);
    // The test above leaves exactly one digit, so '2' - '0' gives 2.
    o->idct = v[0] - '0';
  }
  return kExitOk;
}

int parseAudio(Args& a, ConvertOptions* o) {
  std::string v;
  if (a.value("--audio", &v)) {
    if (v == "none") o->audioMode = 0;
    else if (v == "copy") o->audioMode = 1;
    else if (v == "decode") o->audioMode = 2;
    else return message(5, "--audio " + v);
  }
  if (a.value("--audio-out", &v)) {
    // A name as long as the settings array would leave no room for the terminating zero. Refusing
    // it here means the snprintf in applyConvertOptions never cuts a parsed name.
    if (v.empty() || v.size() >= sizeof(ConversionSettings::audioOutputName)) return message(5, "--audio-out");
    o->audioBase = v;
  }
  if (a.value("--rate", &v)) {
    if (v == "44100") o->sampleRate = 44100;
    else if (v == "48000") o->sampleRate = 48000;
    else if (v == "same") o->sampleRate = 0;
    else return message(5, "--rate " + v);
  }
  return kExitOk;
}

}  // namespace

int parseConvertOptions(const std::vector<std::string>& args, ConvertOptions* o) {
  Args a(args);
  std::string v;
  if (a.value("-o", &v)) {
    if (v.empty() || v.size() >= sizeof(ConversionSettings::videoOutputName)) return message(5, "-o");
    o->outputBase = v;
  }
  if (a.value("--format", &v)) {
    if (v == "mpeg") o->format = OutputKind::Mpeg;
    else if (v == "avi") o->format = OutputKind::Avi;
    else return message(5, "--format " + v);
  }
  if (int rc = parsePicture(a, o); rc != kExitOk) return rc;
  if (int rc = parseAudio(a, o); rc != kExitOk) return rc;
  if (int rc = parseLength(a, o); rc != kExitOk) return rc;
  if (a.value("--start", &v))
    if (int rc = parseStart(v, o); rc != kExitOk) return rc;
  if (int rc = parseStreams(a, o); rc != kExitOk) return rc;
  if (a.value("--threads", &v)) {
    long long threads = 0;
    if (!parseInt(v, 0, kMaxThreads, &threads)) return message(5, "--threads " + v);
    o->threads = static_cast<int>(threads);
  }
  for (const std::string& option : a.values("--plugin-option")) {
    // pluginSettingsText joins the options with commas, so a comma inside one would blur where the
    // next begins.
    if (option.find('=') == std::string::npos || option.find(',') != std::string::npos)
      return message(5, "--plugin-option " + option);
    o->pluginOptions.push_back(option);
  }
  // The switches have to be read before unknownFlag(), which would otherwise return them as
  // unknown.
  o->quiet = a.has("--quiet");
  o->dryRun = a.has("--dry-run");
  if (a.value("--report-json", &v)) {
    if (v.empty()) return message(5, "--report-json");
    o->reportJson = v;
  }
  // Checked after the last value() call, since each of those calls can record a flag that lacks
  // its value.
  if (!a.missingValue().empty()) return usage(a.missingValue() + " needs a value");
  const std::vector<std::string> files = a.positional();
  const std::string unknown = a.unknownFlag();
  if (!unknown.empty()) return usage("unknown option '" + unknown + "'");
  if (files.size() != 1) return usage(files.empty() ? "no input file" : "more than one input file");
  o->path = files[0];
  return kExitOk;
}

bool applyConvertOptions(const ConvertOptions& o, ConversionSettings& s) {
  if (o.outputBase) std::snprintf(s.videoOutputName, sizeof s.videoOutputName, "%s", o.outputBase->c_str());
  if (o.audioBase) std::snprintf(s.audioOutputName, sizeof s.audioOutputName, "%s", o.audioBase->c_str());
  if (o.format) s.outputKind = static_cast<int32_t>(*o.format);
  if (o.audioMode) s.audioMode = *o.audioMode;
  if (o.sampleRate) {
    // 0 means the input's rate: it sets the flag and leaves the stored sampleRate alone, while
    // 48000 clears the flag and stores the rate.
    s.sameRateAsInput = *o.sampleRate == 0 ? 1 : 0;
    if (*o.sampleRate) s.sampleRate = *o.sampleRate;
  }
  if (o.idct) s.idctChoice = *o.idct;

  // The run refuses picture values outside the rule set; say so before
  // anything is opened.
  std::string error;
  // The settings have already been written when this fails, so they then hold the refused values.
  if (!applyPictureFlags(o.picture, s, nullptr, &error)) {
    fail(error);
    return false;
  }
  return true;
}

void applyRunLength(const ConvertOptions& o, ConversionSettings& s) {
  if (o.frames) {
    s.compileWholeFile = 0;
    // Counts above 2147483647 keep their 32 bits and turn negative as int32_t: 3000000000 is
    // stored as -1294967296.
    s.framesToCompile = static_cast<int32_t>(static_cast<uint32_t>(*o.frames));
    s.secondsToCompile = linkFromFrames(*o.frames, s.timeBaseNumerator, s.timeBaseDenominator).seconds;
  } else if (o.seconds) {
    CompileLength length = linkFromSeconds(*o.seconds, s.timeBaseNumerator, s.timeBaseDenominator);
    s.compileWholeFile = 0;
    // A time too short for a single frame still runs for one.
    s.framesToCompile = static_cast<int32_t>(length.frames > 0 ? length.frames : 1);
    s.secondsToCompile = length.seconds;
  } else if (o.whole) {
    s.compileWholeFile = 1;
    s.framesToCompile = kWholeFileFrames;
  }
}

// Options a=1 and b=2 give "a=1,b=2"; no options give an empty text.
std::string pluginSettingsText(const ConvertOptions& o) {
  std::string text;
  for (const std::string& option : o.pluginOptions) text += (text.empty() ? "" : ",") + option;
  return text;
}

}  // namespace quarn::cli
