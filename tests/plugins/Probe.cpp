/*
 * Runs the ffprobe and ffmpeg command-line tools and turns what they print into values the tests
 * can compare. Each query quotes the path into a shell command, lets runCommand capture the
 * output, then parses or copies it. Nothing is cached, so every query starts its own process.
 * audioSeconds joins the two sides: it probes for the sample rate and decodes for the length.
 */
#include "Probe.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "support/Samples.h"

namespace quarn::test {
namespace {

// Single quotes keep the shell from interpreting the path; an embedded quote closes the string,
// adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::vector<StreamFacts> probeStreams(const std::string& path) {
  std::string out;
  // nw=0 keeps the [STREAM] wrapper lines, which the loop below needs to tell one stream's keys
  // from the next.
  int rc = runCommand("ffprobe -v error -count_frames -show_entries "
                      "stream=codec_type,codec_name,codec_tag_string,width,height,r_frame_rate,nb_read_frames,"
                      "sample_rate,channels,sample_fmt,duration -of default=nw=0 " + quote(path) + " 2>/dev/null",
                      &out);
  std::vector<StreamFacts> streams;
  if (rc != 0) return streams;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "[STREAM]") {
      streams.emplace_back();
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || streams.empty()) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    StreamFacts& s = streams.back();
    // A numeric field that ffprobe reports as N/A keeps its default, so an unknown frame count
    // stays -1 instead of becoming 0.
    const bool known = value != "N/A" && !value.empty();
    if (key == "codec_type") s.type = value;
    else if (key == "codec_name") s.codec = value;
    else if (key == "codec_tag_string") s.codecTag = value;
    else if (key == "width" && known) s.width = std::atoi(value.c_str());
    else if (key == "height" && known) s.height = std::atoi(value.c_str());
    else if (key == "r_frame_rate") s.frameRate = value;
    else if (key == "nb_read_frames" && known) s.frames = std::atoll(value.c_str());
    else if (key == "sample_rate" && known) s.sampleRate = std::atoi(value.c_str());
    else if (key == "channels" && known) s.channels = std::atoi(value.c_str());
    else if (key == "sample_fmt") s.sampleFormat = value;
    else if (key == "duration" && known) s.durationSeconds = std::atof(value.c_str());
  }
  return streams;
}

// The result points into the caller's vector and lasts only as long as that vector is left
// unchanged; null means no such stream.
const StreamFacts* firstOfType(const std::vector<StreamFacts>& streams, const std::string& type) {
  for (const auto& s : streams)
    if (s.type == type) return &s;
  return nullptr;
}

std::string decodeErrors(const std::string& path) {
  std::string out;
  int rc = runCommand("ffmpeg -nostdin -v error -i " + quote(path) + " -f null - 2>&1", &out);
  // A failure without any message still gives text, so an empty result means a silent, successful
  // decode.
  if (rc != 0 && out.empty()) out = "ffmpeg exited with " + std::to_string(rc);
  return out;
}

std::vector<uint8_t> decodeVideo(const std::string& path, const std::string& pixelFormat) {
  std::string out;
  runCommand("ffmpeg -nostdin -v error -i " + quote(path) + " -map 0:v:0 -f rawvideo -pix_fmt " + pixelFormat +
                 " - 2>/dev/null",
             &out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::vector<int16_t> decodeAudio(const std::string& path) {
  std::string out;
  runCommand("ffmpeg -nostdin -v error -i " + quote(path) + " -map 0:a:0 -f s16le -ac 2 - 2>/dev/null", &out);
  // Two bytes make one sample; an odd last byte is dropped.
  std::vector<int16_t> pcm(out.size() / 2);
  std::memcpy(pcm.data(), out.data(), pcm.size() * 2);
  return pcm;
}

double audioSeconds(const std::string& path) {
  auto streams = probeStreams(path);
  const StreamFacts* a = firstOfType(streams, "audio");
  if (!a || a->sampleRate <= 0) return -1;
  // The samples are interleaved stereo, so 88200 of them at 44100 Hz are 44100 sample frames, or
  // one second.
  return double(decodeAudio(path).size() / 2) / a->sampleRate;
}

}  // namespace quarn::test
