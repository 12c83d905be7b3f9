/*
 * Makes a two-volume test title with ffmpeg and measures flashes and beeps in a converted file.
 * One generated mux is written twice in a row, so the clock restarts in the middle, and the result
 * is cut into two files. The measuring functions decode to raw files in the work folder and scan
 * them for onsets.
 */
#include "support/SyncTitle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/Samples.h"

namespace quarn::test {
namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* kFf = "ffmpeg -nostdin -hide_banner -loglevel error -y ";

}  // namespace

// The picture carries noise so that every picture starts a packet of its
// own with its own time stamp; the volume cut lies at a third of the bytes.
bool makeSyncTitle(const std::string& dir) {
  // mod(t+2, 4) falls to 0 at t = 2, 6 and 10, and staying below 0.08 s makes each flash two
  // frames long at 25 fps. The sound uses the same condition, which keeps both marks together.
  const std::string video =
      "color=c=black:s=352x288:r=25:d=12,noise=alls=40:allf=t+u,"
      "drawbox=enable='lt(mod(t+2\\,4)\\,0.08)':color=white:t=fill";
  const std::string audio =
      "aevalsrc=exprs='if(lt(mod(t+2\\,4)\\,0.08)\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000:d=12:c=stereo";
  std::string part = dir + "/part.vob";
  if (runCommand(std::string(kFf) + "-f lavfi -i \"" + video + "\" -f lavfi -i \"" + audio +
                 "\" -target pal-dvd -s 352x288 -b:v 2000k -c:a ac3 -b:a 192k -ac 2 '" + part + "'") != 0)
    return false;
  std::vector<uint8_t> one = readFile(part);
  // A mux this small is treated as a failure even when ffmpeg returned 0.
  if (one.size() < 100000) return false;
  std::vector<uint8_t> title(one);
  title.insert(title.end(), one.begin(), one.end());
  // Rounds down to whole 2048-byte sectors: 30000000 bytes give 9998336. A third of the doubled
  // title lies inside the first mux, so the volume cut and the clock restart are at different
  // places.
  const size_t cut = title.size() / 3 / 2048 * 2048;
  std::ofstream(dir + "/vts_01_1.vob", std::ios::binary).write(reinterpret_cast<const char*>(title.data()), cut);
  std::ofstream(dir + "/vts_01_2.vob", std::ios::binary)
      .write(reinterpret_cast<const char*>(title.data() + cut), title.size() - cut);
  return true;
}

std::vector<double> flashTimes(const std::string& file, const std::string& work, double fps, int whiteAbove) {
  std::string raw = work + "/luma.raw";
  // A failed run marks the test as failed but does not stop it; the scan goes on with whatever the
  // raw file holds.
  EXPECT_EQ(runCommand(std::string(kFf) + "-i '" + file + "' -map 0:v:0 -vf scale=8:8,format=gray -f rawvideo '" +
                       raw + "'"),
            0);
  std::vector<uint8_t> v = readFile(raw);
  std::vector<double> times;
  bool white = false;
  for (size_t f = 0; f * 64 + 64 <= v.size(); ++f) {
    int sum = 0;
    for (int i = 0; i < 64; ++i) sum += v[f * 64 + i];
    const bool now = sum / 64 > whiteAbove;
    if (now && !white) times.push_back(static_cast<double>(f) / fps);
    white = now;
  }
  return times;
}

std::vector<double> beepTimes(const std::string& file, const std::string& work, int rate, int toneHz) {
  std::string raw = work + "/pcm.raw";
  const std::string tone =
      toneHz > 0 ? " -af bandpass=f=" + std::to_string(toneHz) + ":width_type=q:w=10" : std::string();
  // No resampling is asked for, so rate must be the file's own rate, or the times come out scaled.
  EXPECT_EQ(runCommand(std::string(kFf) + "-i '" + file + "' -map 0:a:0 -ac 1" + tone + " -f s16le '" + raw + "'"), 0);
  std::vector<uint8_t> bytes = readFile(raw);
  std::vector<double> times;
  long last = -rate;
  for (size_t i = 0; 2 * i + 1 < bytes.size(); ++i) {
    const int16_t s = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (std::abs(s) > 3000) {
      // Tests the gap before last moves on, so the later swings of one tone do not count as new
      // beeps.
      if (static_cast<long>(i) - last > rate / 2) times.push_back(static_cast<double>(i) / rate);
      last = static_cast<long>(i);
    }
  }
  return times;
}

}  // namespace quarn::test
