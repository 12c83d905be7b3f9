// What a compile with a given encoder set-up would write, for the host's
// size prediction (the DescribeOutput selector): the set bit rates, the
// audio as it is stored, and the container's overhead by muxer.
#pragma once

#include "host/include/quarn/output_plugin.h"
#include "plugins/common/Encoder.h"

namespace quarn::plugins {

// Fills every output field of *out from config (the set-up configure()
// made for out->run). The overheads are averages measured on FFmpeg's
// muxers with this program's settings; the bit rates and the PCM are the
// ones the encoder is given.
void describeOutput(const EncoderConfig& config, QuarnOutputDescription* out);

}  // namespace quarn::plugins
