#include "plugins/common/OutputDescription.h"

#include <cstring>
#include <string>

namespace quarn::plugins {
namespace {

// Container overhead by FFmpeg muxer.
struct MuxerOverhead {
  const char* muxer;
  int headerBytes;         // headers and trailer that do not grow with the run
  int bytesPerChunk;       // per stored packet: chunk header, padding, index entries
  int perMille;            // per 1000 coded bytes: pack and packet headers
};

// AVI: the header with its OpenDML index reserve; each chunk has an 8-byte
// header, pads to an even size and takes a 16-byte idx1 and an 8-byte
// OpenDML index entry. Program streams: 2048-byte packs whose pack and
// packet headers take about 1.5 % (MPEG-1) and 2.5 % (DVD, with its
// navigation packs). Elementary streams have none.
const MuxerOverhead kOverheads[] = {
    {"avi", 9000, 33, 0},
    {"mpeg", 2048, 0, 15},
    {"dvd", 4096, 0, 25},
    {"mpeg1video", 0, 0, 0},
    {"mpeg2video", 0, 0, 0},
};

const MuxerOverhead* overheadOf(const std::string& muxer) {
  for (const MuxerOverhead& o : kOverheads)
    if (muxer == o.muxer) return &o;
  return nullptr;
}

void copyName(char* to, size_t size, const std::string& name) {
  std::strncpy(to, name.c_str(), size - 1);
  to[size - 1] = '\0';
}

}  // namespace

void describeOutput(const EncoderConfig& c, QuarnOutputDescription* out) {
  const MuxerOverhead none{"", 0, 0, 0};
  const MuxerOverhead& o = overheadOf(c.muxer) ? *overheadOf(c.muxer) : none;
  const double fps = c.rateDen > 0 ? static_cast<double>(c.rateNum) / c.rateDen : 0.0;

  out->videoBitsPerSecond = c.videoBitsPerSecond;
  out->videoBytesPerFrame = 0;
  // Uncompressed video: 24 bits a pixel (rows of a width divisible by 16
  // need no padding).
  if (c.videoCodec == "rawvideo") out->videoBytesPerFrame = int64_t{c.width} * c.height * 3;
  // Only a bit rate the encoder is held to counts; lossless and
  // constant-quality codecs follow the pictures.
  if (c.videoCodec == "rawvideo" || c.videoCodec == "ffv1" || c.videoCodec == "huffyuv") out->videoBitsPerSecond = 0;

  out->audioBitsPerSecond = 0;
  out->audioSampleRate = 0;
  out->audioIsPcm = 0;
  if (c.audio) {
    out->audioSampleRate = c.outputSampleRate > 0 ? c.outputSampleRate : c.inputSampleRate;
    out->audioIsPcm = c.audioCodec == "pcm_s16le" ? 1 : 0;
    out->audioBitsPerSecond = out->audioIsPcm ? int64_t{out->audioSampleRate} * 32 : c.audioBitsPerSecond;
  }
  out->headerBytes = o.headerBytes;
  out->bytesPerVideoFrame = o.bytesPerChunk;
  // The host hands one frame's worth of PCM at a time; each becomes a chunk.
  out->bytesPerAudioSecond = c.audio ? static_cast<int32_t>(o.bytesPerChunk * fps + 0.5) : 0;
  out->overheadPerMille = o.perMille;
  copyName(out->container, sizeof out->container, c.muxer);
  copyName(out->videoCodec, sizeof out->videoCodec, c.videoCodec);
  copyName(out->audioCodec, sizeof out->audioCodec, c.audio ? c.audioCodec : std::string());
  out->errorText[0] = '\0';
}

}  // namespace quarn::plugins
