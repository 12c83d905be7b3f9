/*
 * Casts the host's untyped data pointer to the record its selector implies and runs the matching
 * handler. Handlers that need settings first load the host's block into a temporary record sized
 * by the plug-in's layout, so a null or foreign block simply means defaults. Editing and text
 * parsing write that record back through storeSettings; compiling and describing hand it to the
 * plug-in's configure, which completes an EncoderConfig. Nothing is kept here between calls except
 * FFmpeg's process-wide log level.
 */
#include "plugins/common/PluginEntry.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "plugins/common/CompileLoop.h"
#include "plugins/common/OutputDescription.h"
#include "plugins/common/SettingsText.h"

namespace quarn::plugins {
namespace {

// Null when any link of the chain is missing. storeSettings accepts that and can still overwrite a
// block in place, but cannot allocate a new one.
const QuarnMemorySuite* memorySuite(const QuarnHostRecord* host) {
  return host && host->suites ? host->suites->memorySuite : nullptr;
}

int32_t startup(QuarnStartupRecord* record) {
  if (!record) return 1;
  // FFmpeg's own chatter (encoder statistics, thread notes) stays out of
  // the host's output; its errors still show. The host itself does not use
  // FFmpeg, so the process-wide level is ours to set.
  av_log_set_level(AV_LOG_ERROR);
  // Neither plug-in reads the words back; they are its format count and
  // interface version.
  record->startupWord0 = 1;
  record->startupWord1 = 0;
  return 0;
}

int32_t queryFormat(const PluginInfo& info, QuarnFormatRecord* record, int32_t index) {
  if (!record || index < 0 || index >= info.formatCount) return 1;
  const FormatInfo& f = info.formats[index];
  // The zeroed record supplies the terminators: strncpy copies at most size - 1 bytes, so an
  // overlong name is cut and its last byte stays zero.
  std::memset(record, 0, sizeof *record);
  record->formatFlags = 0;
  record->formatCode = f.code;
  std::strncpy(record->formatName, f.name, sizeof record->formatName - 1);
  std::strncpy(record->fileExtension, f.extension, sizeof record->fileExtension - 1);
  return 0;
}

int32_t editSettings(const PluginInfo& info, QuarnHostRecord* host, void** block) {
  if (!block) return 0;
  std::vector<uint8_t> record(info.layout->recordBytes);
  loadSettings(*info.layout, *block, record.data());
  // A cancelled dialog leaves the host's block untouched. The address of the block pointer is
  // passed on because storing may replace the block.
  if (editSettingsDialog(info, record.data())) storeSettings(*info.layout, memorySuite(host), block, record.data());
  return 0;
}

int32_t parseSettingsText(const PluginInfo& info, QuarnHostRecord* host, QuarnSettingsText* request) {
  if (!request || !request->settingsBlock) return 1;
  std::vector<uint8_t> record(info.layout->recordBytes);
  loadSettings(*info.layout, *request->settingsBlock, record.data());
  std::string error;
  // The text is applied on top of the stored settings, so keys it does not mention keep their
  // present values.
  if (!applySettingsText(*info.layout, request->text, record.data(), &error)) {
    writeErrorText(error, request->errorText, request->errorTextBytes);
    return 1;
  }
  if (!storeSettings(*info.layout, memorySuite(host), request->settingsBlock, record.data())) {
    writeErrorText("Out of memory", request->errorText, request->errorTextBytes);
    return 1;
  }
  return 0;
}

int32_t compile(const PluginInfo& info, QuarnHostRecord* host, const QuarnCompileRecord* run) {
  if (!run) return 1;
  std::vector<uint8_t> record(info.layout->recordBytes);
  loadSettings(*info.layout, run->settingsBlock, record.data());
  EncoderConfig config = configFromRecord(*run);
  std::string error;
  // configure receives a config already filled from the run record, and may still refuse the run;
  // runCompile is then never reached.
  if (!info.configure(*run, record.data(), &config, &error)) {
    reportFailure(info.name, error);
    return 1;
  }
  return runCompile(host, config, info.name);
}

// The size prediction's question: what would a compile of this run write?
int32_t describe(const PluginInfo& info, QuarnOutputDescription* request) {
  if (!request || !request->run) return 1;
  std::vector<uint8_t> record(info.layout->recordBytes);
  loadSettings(*info.layout, request->run->settingsBlock, record.data());
  EncoderConfig config = configFromRecord(*request->run);
  std::string error;
  // Uses the same loading and configure steps as compile, so the prediction rests on the set-up a
  // real run would get. A refusal goes into the request's own text buffer.
  if (!info.configure(*request->run, record.data(), &config, &error)) {
    writeErrorText(error, request->errorText, static_cast<int32_t>(sizeof request->errorText));
    return 1;
  }
  describeOutput(config, request);
  return 0;
}

}  // namespace

int32_t dispatchEntry(const PluginInfo& info, int32_t selector, QuarnHostRecord* host, void* data, int32_t index) {
  switch (selector) {
    case QUARN_SELECTOR_STARTUP:
      return startup(static_cast<QuarnStartupRecord*>(data));
    case QUARN_SELECTOR_QUERY_FORMAT:
      return queryFormat(info, static_cast<QuarnFormatRecord*>(data), index);
    case QUARN_SELECTOR_EDIT_SETTINGS:
      return editSettings(info, host, static_cast<void**>(data));
    case QUARN_SELECTOR_COMPILE:
      return compile(info, host, static_cast<const QuarnCompileRecord*>(data));
    case QUARN_SELECTOR_PARSE_SETTINGS_TEXT:
      return parseSettingsText(info, host, static_cast<QuarnSettingsText*>(data));
    case QUARN_SELECTOR_DESCRIBE_OUTPUT:
      return describe(info, static_cast<QuarnOutputDescription*>(data));
    // An unknown selector returns 0 like a success and leaves data untouched.
    default:
      return 0;
  }
}

}  // namespace quarn::plugins
