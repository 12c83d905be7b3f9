// The MPEG plug-in's settings block (version 1) and how it becomes an
// encoder set-up for a run.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/common/Encoder.h"
#include "plugins/common/SettingsBlock.h"

namespace quarn::plugins {

enum class MpegVideo : uint32_t { Mpeg1 = 0, Mpeg2 = 1 };
enum class MpegAudio : uint32_t { Mp2 = 0, Ac3 = 1 };

struct MpegSettings {
  SettingsHeader header;     // "QMPG", version 1
  uint32_t video;            // MpegVideo
  uint32_t videoKbps;        // 0: 1150 for MPEG-1, 6000 for MPEG-2
  uint32_t gopFrames;        // pictures from one I picture to the next
  uint32_t bFrames;          // B pictures between reference pictures
  uint32_t audio;            // MpegAudio; AC-3 only with MPEG-2 (DVD program stream)
  uint32_t audioKbps;        // 0: 224 for MP2, 448 for AC-3
  uint32_t threads;          // encoder threads, 0: automatic
};
static_assert(sizeof(MpegSettings) == 40 && sizeof(MpegSettings) <= QUARN_SETTINGS_BLOCK_MAX_BYTES);

const SettingsLayout& mpegSettingsLayout();

// Elementary stream (.m1v) without decoded audio; MPEG-1 program stream
// with MP2, or for MPEG-2 a DVD program stream with MP2 or AC-3 at 48 kHz.
bool configureMpeg(const QuarnCompileRecord& run, const void* record, EncoderConfig* config, std::string* error);

}  // namespace quarn::plugins
