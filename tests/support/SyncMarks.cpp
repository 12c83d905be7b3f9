/*
 * Finds flashes and beeps by having ffmpeg decode a file to raw luma or PCM in the scratch folder,
 * then scanning those bytes for onsets. When ffmpeg fails, the result is empty, just as for a file
 * without marks.
 */
#include "support/SyncMarks.h"

#include <cstdint>
#include <cstdlib>

#include "support/Samples.h"

namespace quarn::test {
namespace {

const char* const kFfmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::vector<double> flashOnsets(const std::string& file, const std::string& scratch, double frameSeconds,
                                int lumaThreshold) {
  const std::string raw = scratch + "/luma.raw";
  std::vector<double> times;
  if (runCommand(std::string(kFfmpeg) + "-i " + quoted(file) + " -map 0:v:0 -vf scale=8:8,format=gray -f rawvideo " +
                 quoted(raw)) != 0)
    return times;
  const std::vector<uint8_t> v = readFileBytes(raw);
  bool white = false;
  // Each frame is 8 x 8 gray bytes, so 64; an incomplete last frame is ignored.
  for (size_t f = 0; f * 64 + 64 <= v.size(); ++f) {
    int sum = 0;
    for (int i = 0; i < 64; ++i) sum += v[f * 64 + i];
    const bool now = sum / 64 > lumaThreshold;
    // Only the change from dark to white counts: white frames 50 and 51 at 0.04 s give the single
    // onset 2.0.
    if (now && !white) times.push_back(static_cast<double>(f) * frameSeconds);
    white = now;
  }
  return times;
}

std::vector<double> beepOnsets(const std::string& file, const std::string& scratch, int rate, int toneHz) {
  const std::string raw = scratch + "/pcm.raw";
  std::vector<double> times;
  const std::string filter =
      toneHz > 0 ? " -af bandpass=f=" + std::to_string(toneHz) + ":width_type=q:w=10" : std::string();
  if (runCommand(std::string(kFfmpeg) + "-i " + quoted(file) + " -map 0:a:0 -ac 1 -ar " + std::to_string(rate) +
                 filter + " -f s16le " + quoted(raw)) != 0)
    return times;
  const std::vector<uint8_t> bytes = readFileBytes(raw);
  // Starts a full second before the file, so that a loud sample at index 0 already counts as an
  // onset.
  long last = -rate;
  for (size_t i = 0; 2 * i + 1 < bytes.size(); ++i) {
    const int16_t s = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (std::abs(s) <= 3000) continue;
    if (static_cast<long>(i) - last > rate / 2) times.push_back(static_cast<double>(i) / rate);
    // Moves with every loud sample, so the quiet is measured from the end of the last sound. At
    // 48000 Hz a new beep needs a gap of more than 24000 samples.
    last = static_cast<long>(i);
  }
  return times;
}

}  // namespace quarn::test
