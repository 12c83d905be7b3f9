// Building the QuarnCompileRecord handed to the plug-in's Compile call, and
// the figures it carries.
#pragma once

#include <cstdint>
#include <string>

#include "quarn/output_plugin.h"
#include "settings/ConversionSettings.h"

namespace quarn::host {

// PCM bytes of one output frame: rate / (num / den) * 4 in double precision,
// truncated, raised to the next multiple of 4. 0 for a zero rate or time base.
int32_t audioBytesPerFrame(int sampleRateHz, int numerator, int denominator);

// The stored video output name plus ".avi" (AVI), ".mpg" (MPEG, audio
// decoded) or ".m1v" (MPEG, other audio modes).
std::string outputFileName(const ConversionSettings& settings, OutputKind kind);

struct CompileInputs {
  OutputKind kind = OutputKind::Mpeg;
  const QuarnStartupRecord* startup = nullptr;  // shared record, may be null
  void* settingsBlock = nullptr;                // current plug-in's block or null
  int32_t frameWidth = 0, frameHeight = 0;      // output frame, pixels
  uint32_t frameLimit = 0;                      // frames the run may deliver
};

// Fills *record from the settings and inputs; every byte not named is zero.
// False (record zeroed) when the output name with its extension is longer
// than QUARN_OUTPUT_NAME_MAX_CHARS; *error then says so.
bool buildCompileRecord(const ConversionSettings& settings, const CompileInputs& inputs,
                        QuarnCompileRecord* record, std::string* error);

}  // namespace quarn::host
