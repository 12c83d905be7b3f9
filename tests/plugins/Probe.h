// ffprobe and ffmpeg as the real clients of what the plug-ins write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::test {

struct StreamFacts {
  std::string type;       // "video", "audio"
  std::string codec;      // ffprobe's codec_name
  std::string codecTag;   // codec_tag_string
  int width = 0, height = 0;
  std::string frameRate;  // r_frame_rate, e.g. "30000/1001"
  int64_t frames = -1;    // nb_read_frames (video) or packets decoded
  int sampleRate = 0;
  int channels = 0;
  std::string sampleFormat;
  double durationSeconds = -1;
};

// Every stream of the file, decoded to count frames. Empty when ffprobe
// cannot read the file.
std::vector<StreamFacts> probeStreams(const std::string& path);
const StreamFacts* firstOfType(const std::vector<StreamFacts>& streams, const std::string& type);

// What "ffmpeg -v error -i path -f null -" prints (empty for a clean file).
std::string decodeErrors(const std::string& path);

// Decodes the whole video to raw pixels in pixelFormat ("bgr0", "gray").
std::vector<uint8_t> decodeVideo(const std::string& path, const std::string& pixelFormat);
// Decodes the whole audio to 16-bit stereo at its own rate.
std::vector<int16_t> decodeAudio(const std::string& path);

// Total decoded audio in seconds, measured by decoding.
double audioSeconds(const std::string& path);

}  // namespace quarn::test
