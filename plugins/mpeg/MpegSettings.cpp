/*
 * Describes the MPEG settings record as data and turns such a record into an encoder set-up. The
 * option table ties each option name to a field offset, a default and a range, and the layout
 * joins that table with a check for rules that span several fields. configureMpeg repeats none of
 * these checks, so a record has to satisfy both before it gets there. A bit rate of 0 passes
 * through the checks and becomes a concrete default only in configureMpeg.
 */
#include "plugins/mpeg/MpegSettings.h"

#include <cstddef>

namespace quarn::plugins {
namespace {

// The position in the list is the stored value, so the order must match MpegVideo, and nullptr
// ends the list.
const char* const kVideoNames[] = {"mpeg1", "mpeg2", nullptr};
const char* const kAudioNames[] = {"mp2", "ac3", nullptr};

// Layer II bit rates (ISO/IEC 11172-3, table of bitrate_index for layer II)
// and AC-3 bit rates (ATSC A/52, frmsizecod table), kbit/s.
const uint32_t kMp2Kbps[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
const uint32_t kAc3Kbps[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

template <size_t N>
bool contains(const uint32_t (&table)[N], uint32_t v) {
  for (uint32_t t : table)
    if (t == v) return true;
  return false;
}

// After the offset come default, minimum and maximum. Each range covers one field alone;
// combinations are left to checkMpeg.
const OptionSpec kMpegOptions[] = {
    {"video", offsetof(MpegSettings, video), 0, 0, 1, kVideoNames, "video standard"},
    {"vbitrate", offsetof(MpegSettings, videoKbps), 0, 0, 50000, nullptr, "video kbit/s, 0 = standard's default"},
    {"gop", offsetof(MpegSettings, gopFrames), 15, 1, 300, nullptr, "GOP length in pictures"},
    {"bframes", offsetof(MpegSettings, bFrames), 2, 0, 4, nullptr, "B pictures in a row"},
    {"audio", offsetof(MpegSettings, audio), 0, 0, 1, kAudioNames, "audio codec"},
    {"abitrate", offsetof(MpegSettings, audioKbps), 0, 0, 640, nullptr, "audio kbit/s, 0 = codec's default"},
    {"threads", offsetof(MpegSettings, threads), 0, 0, 64, nullptr, "encoder threads, 0 = automatic"},
};

// Returns the message of the first broken rule, or an empty string when the record is acceptable.
std::string checkMpeg(const void* record) {
  const auto& s = *static_cast<const MpegSettings*>(record);
  // A gop of 1 therefore needs bframes=0: with the default of 2 B pictures it is refused.
  if (s.bFrames >= s.gopFrames) return "bframes must be smaller than gop";
  if (s.audio == uint32_t(MpegAudio::Ac3) && s.video != uint32_t(MpegVideo::Mpeg2))
    return "AC-3 audio needs MPEG-2 video (video=mpeg2)";
  // 0 stands for the codec's default and is in neither table, so it must skip the lookup.
  if (s.audioKbps != 0) {
    if (s.audio == uint32_t(MpegAudio::Mp2) && !contains(kMp2Kbps, s.audioKbps))
      return "MP2 bit rates are 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 or 384";
    if (s.audio == uint32_t(MpegAudio::Ac3) && !contains(kAc3Kbps, s.audioKbps))
      return "AC-3 bit rates are 32 to 640 in the steps of the standard (192, 224, 256, 320, 384, 448, ...)";
  }
  if (s.video == uint32_t(MpegVideo::Mpeg1) && s.videoKbps > 0 && s.videoKbps < 64)
    return "vbitrate below 64 kbit/s is too low";
  return {};
}

const SettingsLayout kMpegLayout = {"QMPG", 1, sizeof(MpegSettings), kMpegOptions, std::size(kMpegOptions), checkMpeg};

}  // namespace

const SettingsLayout& mpegSettingsLayout() { return kMpegLayout; }

bool configureMpeg(const QuarnCompileRecord& run, const void* record, EncoderConfig* c, std::string* error) {
  const auto& s = *static_cast<const MpegSettings*>(record);
  const bool mpeg2 = s.video == uint32_t(MpegVideo::Mpeg2);
  c->videoCodec = mpeg2 ? "mpeg2video" : "mpeg1video";
  // One kbit is 1000 bits: videoKbps 0 with MPEG-2 gives 6000 * 1000 = 6,000,000 bit/s.
  c->videoBitsPerSecond = int64_t(s.videoKbps ? s.videoKbps : (mpeg2 ? 6000 : 1150)) * 1000;
  c->gopFrames = static_cast<int>(s.gopFrames);
  c->bFrames = static_cast<int>(s.bFrames);
  c->threads = static_cast<int>(s.threads);
  // The caller must have set c->audio beforehand. Without audio the run's sample rate is not
  // looked at and the audio settings have no effect.
  if (!c->audio) {
    c->muxer = mpeg2 ? "mpeg2video" : "mpeg1video";
    return true;
  }
  // On this failure the video fields of c are already filled in.
  if (run.sampleRate <= 0) {
    *error = "The run's audio sample rate is not valid";
    return false;
  }
  const bool ac3 = s.audio == uint32_t(MpegAudio::Ac3);
  c->muxer = mpeg2 ? "dvd" : "mpeg";
  c->dvdVideo = mpeg2;
  c->audioCodec = ac3 ? "ac3" : "mp2";
  c->audioBitsPerSecond = int64_t(s.audioKbps ? s.audioKbps : (ac3 ? 448 : 224)) * 1000;
  // DVD audio is always 48 kHz; MPEG-1 keeps the run's rate when Layer II
  // has it.
  c->outputSampleRate = mpeg2 ? 48000 : 0;
  return true;
}

}  // namespace quarn::plugins
