// A test output plug-in that writes down what the host hands it, so that
// runs can be checked end to end without an encoder. Built in several
// variants (compile definitions below) and copied under the real plug-in
// file names into the test's own folder.
//
//   RECORDING_KIND        0 MPEG, 1 AVI: startupWord0 'MPEG' or 'AVI '
//   RECORDING_STARTUP_FAILS  Startup returns 1
//   RECORDING_FORMATS_END_AT n: QueryFormat index n returns 1 (default 3)
//   RECORDING_RAW_AT      n: format n has the RAW code
//
// Compile writes a text log to the compile record's output name:
//   R <hex of the whole compile record>
//   F <call> <status> <rowSizeBytes> <checksum of the frame> <echoed number> <pixels null?>
//   A <blip> <sizeBytes> <checksum of the PCM> <RMS of the samples>
//   M <GetBlipMax>
//   N <callback name> <result>
// Settings text keys: notices=0|1, size=N (resize the block), editSize=N
// (EditSettings makes an N-byte block), editNull=1 (EditSettings leaves the
// pointer null), blips=N (audio blips asked per frame pattern, see below).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quarn/output_plugin.h"

#ifndef RECORDING_KIND
#define RECORDING_KIND 0
#endif
#ifndef RECORDING_FORMATS_END_AT
#define RECORDING_FORMATS_END_AT 3
#endif
#ifndef RECORDING_RAW_AT
#define RECORDING_RAW_AT -1
#endif

namespace {

struct Block {
  char magic[4];
  int32_t callNotices;
  int32_t editSize;
  int32_t editNull;
  // 0: blips 1,2,3..; 1: each number twice; 2: odd numbers only; 3: blips
  // 1,2,3.. even when the run does not decode audio
  int32_t blipPattern;
  int32_t compileResult;  // what the Compile call returns
  int32_t stopAfter;      // > 0: give up after this many GetFrame calls (a failing plug-in)
};

uint64_t checksum(const uint8_t* data, std::size_t bytes) {
  uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < bytes; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

const QuarnMemorySuite* memory(QuarnHostRecord* host) { return host->suites->memorySuite; }

Block* ensureBlock(QuarnHostRecord* host, void** slot) {
  if (!*slot) {
    *slot = memory(host)->newPtr(sizeof(Block));
    if (!*slot) return nullptr;
    Block b{};
    std::memcpy(b.magic, "QREC", 4);
    std::memcpy(*slot, &b, sizeof b);
  }
  return static_cast<Block*>(*slot);
}

int32_t parseText(QuarnHostRecord* host, QuarnSettingsText* request) {
  auto fail = [&](const std::string& why) {
    if (request->errorText && request->errorTextBytes > 0)
      std::snprintf(request->errorText, static_cast<std::size_t>(request->errorTextBytes), "%s", why.c_str());
    return 1;
  };
  Block values{};
  if (*request->settingsBlock) std::memcpy(&values, *request->settingsBlock, sizeof values);
  int32_t resizeTo = -1;
  std::string text = request->text ? request->text : "";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    pos = comma == std::string::npos ? text.size() : comma + 1;
    std::size_t eq = item.find('=');
    if (eq == std::string::npos) return fail("missing '=' in \"" + item + "\"");
    std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    char* end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end) return fail("bad value for " + key + ": \"" + value + "\"");
    if (key == "notices") values.callNotices = static_cast<int32_t>(number);
    else if (key == "editSize") values.editSize = static_cast<int32_t>(number);
    else if (key == "editNull") values.editNull = static_cast<int32_t>(number);
    else if (key == "blips") values.blipPattern = static_cast<int32_t>(number);
    else if (key == "result") values.compileResult = static_cast<int32_t>(number);
    else if (key == "stopAfter") values.stopAfter = static_cast<int32_t>(number);
    else if (key == "size") resizeTo = static_cast<int32_t>(number);
    else return fail("unknown key \"" + key + "\"");
  }
  Block* block = ensureBlock(host, request->settingsBlock);
  if (!block) return fail("out of memory");
  std::memcpy(values.magic, "QREC", 4);
  std::memcpy(block, &values, sizeof values);
  if (resizeTo >= static_cast<int32_t>(sizeof(Block))) {
    void* bigger = memory(host)->setPtrSize(*request->settingsBlock, resizeTo);
    if (bigger) {
      *request->settingsBlock = bigger;
      std::memset(static_cast<char*>(bigger) + sizeof(Block), 0x5A, resizeTo - sizeof(Block));
    }
  }
  return 0;
}

void editSettings(QuarnHostRecord* host, void** slot) {
  Block values{};
  if (*slot) std::memcpy(&values, *slot, sizeof values);
  if (values.editNull) {
    if (*slot) memory(host)->disposePtr(*slot);
    *slot = nullptr;
    return;
  }
  int32_t size = values.editSize > static_cast<int32_t>(sizeof(Block)) ? values.editSize : 64;
  void* block = memory(host)->newPtr(size);
  if (!block) return;
  std::memset(block, 0xA5, static_cast<std::size_t>(size));
  std::memcpy(block, &values, sizeof values);
  std::memcpy(block, "QEDT", 4);
  if (*slot) memory(host)->disposePtr(*slot);
  *slot = block;
}

void callNotices(QuarnHostRecord* host, std::FILE* log) {
  const QuarnHostSuites* s = host->suites;
  std::fprintf(log, "N SetClassData %d\n", s->classDataSuite->SetClassData(1, nullptr));
  std::fprintf(log, "N GetClassData %d\n", s->classDataSuite->GetClassData(1));
  std::fprintf(log, "N GetFrameInfo %d\n", s->videoSuite->GetFrameInfo(0, nullptr));
  std::fprintf(log, "N HistogramInit %d\n", s->videoSuite->HistogramInit(nullptr));
  s->videoSuite->HistogramFree(nullptr);
  std::fprintf(log, "N updateProgressFunc %d\n", s->progressSuite->updateProgressFunc(7));
  s->progressSuite->setProgressStrFunc("pass", 3);
}

int32_t compile(QuarnHostRecord* host, QuarnCompileRecord* record) {
  std::FILE* log = std::fopen(record->outputName, "w");
  if (!log) return 1;
  std::fprintf(log, "R ");
  const auto* bytes = reinterpret_cast<const uint8_t*>(record);
  for (std::size_t i = 0; i < sizeof *record; ++i) std::fprintf(log, "%02x", bytes[i]);
  std::fprintf(log, "\n");
  Block settings{};
  if (record->settingsBlock) std::memcpy(&settings, record->settingsBlock, sizeof settings);
  if (settings.callNotices) callNotices(host, log);
  std::fprintf(log, "M %d\n", host->suites->audioSuite->GetBlipMax(0));
  int32_t blip = 0;
  for (int32_t call = 1; call < 1000000; ++call) {
    void* pixels = nullptr;
    int32_t rowSize = -1;
    QuarnFrameStatusRecord status;
    std::memset(&status, 0x77, sizeof status);
    int32_t result = host->suites->videoSuite->GetFrame(call - 1, &pixels, &rowSize, &status, 0, 0);
    uint64_t sum = pixels ? checksum(static_cast<const uint8_t*>(pixels),
                                     static_cast<std::size_t>(rowSize) * record->frameHeight)
                          : 0;
    std::fprintf(log, "F %d %d %d %016llx %d %d %d %d\n", call, result, rowSize,
                 static_cast<unsigned long long>(sum), status.frameNumber, status.status,
                 status.zero4 | status.zero8 | status.zero12 | status.zero20, pixels ? 1 : 0);
    if (record->audioDecoded || settings.blipPattern == 3) {
      if (settings.blipPattern == 1) blip = (call + 1) / 2;
      else if (settings.blipPattern == 2) blip = 2 * call - 1;
      else blip = call;
      int32_t size = -1;
      void** handle = nullptr;
      host->suites->audioSuite->GetAudioBlip(blip, 0, &size, 0, &handle);
      const void* pcm = handle ? *handle : nullptr;
      uint64_t pcmSum = pcm && size > 0 ? checksum(static_cast<const uint8_t*>(pcm), static_cast<std::size_t>(size)) : 0;
      double rms = 0;
      if (pcm && size >= 2) {
        const auto* samples = static_cast<const int16_t*>(pcm);
        for (int32_t i = 0; i < size / 2; ++i) rms += double(samples[i]) * samples[i];
        rms = std::sqrt(rms / (size / 2));
      }
      std::fprintf(log, "A %d %d %016llx %.3f\n", blip, size, static_cast<unsigned long long>(pcmSum), rms);
    }
    if (result == QUARN_FRAME_END) break;
    if (settings.stopAfter > 0 && call >= settings.stopAfter) break;
  }
  std::fclose(log);
  return settings.compileResult;
}

}  // namespace

extern "C" QUARN_PLUGIN_EXPORT int32_t
#ifdef RECORDING_NO_EXPORT
notTheEntry
#else
xCompileEntry
#endif
(int32_t selector, QuarnHostRecord* host, void* data, int32_t index) {
  switch (selector) {
    case QUARN_SELECTOR_STARTUP: {
      auto* startup = static_cast<QuarnStartupRecord*>(data);
      startup->startupWord0 = RECORDING_KIND == 0 ? 0x4D504547 : 0x41564920;
      startup->startupWord1 = 7 + RECORDING_KIND;
#ifdef RECORDING_STARTUP_FAILS
      return 1;
#else
      return 0;
#endif
    }
    case QUARN_SELECTOR_QUERY_FORMAT: {
      auto* format = static_cast<QuarnFormatRecord*>(data);
      if (index >= RECORDING_FORMATS_END_AT) return 1;
      format->formatCode = index == RECORDING_RAW_AT ? QUARN_FORMAT_CODE_RAW : 0x464D5430u + index;
      return 0;
    }
    case QUARN_SELECTOR_EDIT_SETTINGS: editSettings(host, static_cast<void**>(data)); return 0;
    case QUARN_SELECTOR_COMPILE: return compile(host, static_cast<QuarnCompileRecord*>(data));
    case QUARN_SELECTOR_PARSE_SETTINGS_TEXT: return parseText(host, static_cast<QuarnSettingsText*>(data));
    default: return -1;
  }
}
