// The xCompileEntry dispatch shared by both plug-ins. Each plug-in describes
// itself in a PluginInfo (its settings layout, its formats and how a compile
// record plus its settings become an EncoderConfig) and forwards its export
// to dispatchEntry.
#pragma once

#include <cstdint>

#include "host/include/quarn/output_plugin.h"
#include "plugins/common/Encoder.h"
#include "plugins/common/SettingsBlock.h"

namespace quarn::plugins {

struct FormatInfo {
  uint32_t code;          // four characters, first in the most significant byte
  const char* name;
  const char* extension;
};

struct PluginInfo {
  const char* name;                 // prefix of messages on standard error
  const SettingsLayout* layout;
  const FormatInfo* formats;
  int formatCount;
  // The encoder set-up for one run; record is the loaded settings record.
  // False with a reason when the settings cannot serve this run.
  bool (*configure)(const QuarnCompileRecord& run, const void* record, EncoderConfig* config, std::string* error);
};

int32_t dispatchEntry(const PluginInfo& info, int32_t selector, QuarnHostRecord* host, void* data, int32_t index);

// Shows the settings dialog for record when the host runs a Qt application;
// true when the user accepted it (record changed). Without Qt: false.
bool editSettingsDialog(const PluginInfo& info, void* record);

}  // namespace quarn::plugins
