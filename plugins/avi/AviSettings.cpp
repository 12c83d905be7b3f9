/*
 * Describes the AVI settings record to the shared option code and turns such a record into an
 * encoder set-up. The option table ties names and limits to fields by offset, checkAvi adds the
 * rules that depend on the chosen codec, and configureAvi looks the codec number up in parallel
 * tables.
 */
#include "plugins/avi/AviSettings.h"

#include <cstddef>
#include <iterator>

namespace quarn::plugins {
namespace {

// The position is the AviCodec value, so a new codec needs an entry at the same place in all three
// tables and a higher limit than 5 in the codec option.
const char* const kCodecNames[] = {"mpeg4", "h264", "mjpeg", "ffv1", "huffyuv", "raw", nullptr};
// FFmpeg encoder per AviCodec, in the same order.
const char* const kEncoders[] = {"mpeg4", "libx264", "mjpeg", "ffv1", "huffyuv", "rawvideo"};
// Quality used when neither a bit rate nor a quality is set.
const uint32_t kDefaultQuality[] = {4, 23, 4, 0, 0, 0};

const OptionSpec kAviOptions[] = {
    {"codec", offsetof(AviSettings, codec), 0, 0, 5, kCodecNames, "video codec"},
    {"bitrate", offsetof(AviSettings, videoKbps), 0, 0, 100000, nullptr, "video kbit/s, 0 = constant quality"},
    {"quality", offsetof(AviSettings, quality), 0, 0, 51, nullptr, "qscale 1-31, or CRF for h264; 0 = default"},
    {"gop", offsetof(AviSettings, gopFrames), 0, 0, 600, nullptr, "key frame interval, 0 = default"},
    {"bframes", offsetof(AviSettings, bFrames), 0, 0, 4, nullptr, "B pictures in a row"},
    {"threads", offsetof(AviSettings, threads), 0, 0, 64, nullptr, "encoder threads, 0 = automatic"},
};

// The option table allows quality up to 51 for the sake of H.264; here the qscale codecs are held
// to 31. Quality 40 thus passes for h264 and is refused for mpeg4.
std::string checkAvi(const void* record) {
  const auto& s = *static_cast<const AviSettings*>(record);
  const auto codec = static_cast<AviCodec>(s.codec);
  if ((codec == AviCodec::Mpeg4 || codec == AviCodec::Mjpeg) && s.quality > 31)
    return "quality for mpeg4 and mjpeg is 1 to 31 (lower is better)";
  if (s.bFrames > 0 && codec != AviCodec::Mpeg4 && codec != AviCodec::H264)
    return "bframes is only for mpeg4 and h264";
  return {};
}

const SettingsLayout kAviLayout = {"QAVI", 1, sizeof(AviSettings), kAviOptions, std::size(kAviOptions), checkAvi};

}  // namespace

const SettingsLayout& aviSettingsLayout() { return kAviLayout; }

bool configureAvi(const QuarnCompileRecord& run, const void* record, EncoderConfig* c, std::string* error) {
  const auto& s = *static_cast<const AviSettings*>(record);
  // A codec number beyond the table falls back to 0, MPEG-4, which keeps both table lookups below
  // in bounds.
  const uint32_t codec = s.codec < std::size(kEncoders) ? s.codec : 0;
  c->muxer = "avi";
  c->videoCodec = kEncoders[codec];
  c->videoBitsPerSecond = int64_t(s.videoKbps) * 1000;
  // Zero means "not set", so h264 gets 23 and an explicit CRF of 0 cannot be asked for.
  c->videoQuality = static_cast<int>(s.quality ? s.quality : kDefaultQuality[codec]);
  c->gopFrames = static_cast<int>(s.gopFrames);
  // For the other codecs the field keeps the value the caller's configuration came with.
  if (codec == uint32_t(AviCodec::Mpeg4) || codec == uint32_t(AviCodec::H264)) c->bFrames = static_cast<int>(s.bFrames);
  c->threads = static_cast<int>(s.threads);
  // Uncompressed AVI is a 24-bit DIB, the form every player reads.
  if (codec == uint32_t(AviCodec::Raw)) c->pixelFormat = "bgr24";
  // Motion JPEG is full-range YUV by its standard.
  if (codec == uint32_t(AviCodec::Mjpeg)) c->pixelFormat = "yuvj420p";
  if (c->audio) {
    if (run.sampleRate <= 0) {
      *error = "The run's audio sample rate is not valid";
      // The video fields are already written at this point, so after a false return *c is only
      // partly set up.
      return false;
    }
    c->audioCodec = "pcm_s16le";
  }
  return true;
}

}  // namespace quarn::plugins
