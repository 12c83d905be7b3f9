// The Compile selector shared by both plug-ins: open the file, pull every
// output frame through GetFrame (and a frame's worth of PCM through
// GetAudioBlip when the run decodes audio), close the file.
#pragma once

#include <cstdint>
#include <string>

#include "host/include/quarn/output_plugin.h"
#include "plugins/common/Encoder.h"

namespace quarn::plugins {

// The run's facts from the compile record: output name, frame size, frame
// rate and, when audio is decoded, the PCM rate. Codec choices stay empty.
EncoderConfig configFromRecord(const QuarnCompileRecord& record);

// Runs the whole conversion. A failure to create or write the file ends the
// run (no more GetFrame calls), closes what was written and is reported on
// standard error with pluginName as prefix. Returns 0 on success, 1 on
// failure: the Compile result, by which the host reports the run as failed.
int32_t runCompile(const QuarnHostRecord* host, const EncoderConfig& config, const char* pluginName);

// Writes "pluginName: message" to standard error.
void reportFailure(const char* pluginName, const std::string& message);

}  // namespace quarn::plugins
