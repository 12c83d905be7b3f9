// The AVI plug-in's settings block (version 1) and how it becomes an encoder
// set-up for a run.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/common/Encoder.h"
#include "plugins/common/SettingsBlock.h"

namespace quarn::plugins {

enum class AviCodec : uint32_t { Mpeg4 = 0, H264 = 1, Mjpeg = 2, Ffv1 = 3, HuffYuv = 4, Raw = 5 };

struct AviSettings {
  SettingsHeader header;  // "QAVI", version 1
  uint32_t codec;         // AviCodec
  uint32_t videoKbps;     // 0: constant quality instead of a bit rate
  uint32_t quality;       // 0: codec default; qscale 1..31 (MPEG-4, MJPEG) or CRF 1..51 (H.264)
  uint32_t gopFrames;     // 0: codec default
  uint32_t bFrames;       // B pictures in a row (MPEG-4, H.264)
  uint32_t threads;       // encoder threads, 0: automatic
};
static_assert(sizeof(AviSettings) == 36 && sizeof(AviSettings) <= QUARN_SETTINGS_BLOCK_MAX_BYTES);

const SettingsLayout& aviSettingsLayout();

// AVI with the chosen video codec and, when audio is decoded, 16-bit PCM at
// the run's rate. FFmpeg's AVI muxer adds OpenDML indexes and RIFF-AVIX
// extensions by itself, so files above 2 GB play.
bool configureAvi(const QuarnCompileRecord& run, const void* record, EncoderConfig* config, std::string* error);

}  // namespace quarn::plugins
