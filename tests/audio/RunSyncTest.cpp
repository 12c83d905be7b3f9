// Audio/video sync as a user sees it: a DVD title of two muxes played back
// to back (the second restarts the system clock) and cut into two volumes,
// with a white flash and a short beep at the same instants, is converted to
// AVI with decoded audio; in the AVI every flash and its beep lie within one
// video frame of each other, at 48000 and 44100 Hz and from a start in the
// middle of the title.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/Samples.h"
#include "support/SyncMarks.h"

namespace quarn::test {
namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* kFf = "ffmpeg -nostdin -hide_banner -loglevel error -y ";

// vts_01_1.vob + vts_01_2.vob in dir: two 12 s muxes, flashes and beeps at
// 2, 6 and 10 s of each; the volume cut lies at a third of the bytes. The
// picture carries noise so that every picture starts a packet of its own
// with its own time stamp.
bool makeTitle(const std::string& dir) {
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
  if (one.size() < 100000) return false;
  std::vector<uint8_t> title(one);
  title.insert(title.end(), one.begin(), one.end());
  const size_t cut = title.size() / 3 / 2048 * 2048;
  std::ofstream(dir + "/vts_01_1.vob", std::ios::binary).write(reinterpret_cast<const char*>(title.data()), cut);
  std::ofstream(dir + "/vts_01_2.vob", std::ios::binary)
      .write(reinterpret_cast<const char*>(title.data() + cut), title.size() - cut);
  return true;
}

TEST(AudioSync, FlashAndBeepStayWithinOneFrameAcrossVolumesAndClockRestarts) {
  std::string dir = makeTempDir("asrc-sync");
  ASSERT_TRUE(makeTitle(dir));
  const std::string bin = binPath("quarn-mpeg");
  ASSERT_TRUE(fileExists(bin));
  struct Case { int rate; const char* start; size_t minPairs; };
  const Case cases[] = {{48000, "0", 6}, {44100, "0", 6}, {48000, "40%", 3}, {44100, "40%", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz from " << c.start);
    std::string base = dir + "/out" + std::to_string(c.rate) + (c.start[0] == '0' ? "a" : "b");
    std::string output;
    ASSERT_EQ(runCommand("'" + bin + "' convert '" + dir + "/vts_01_1.vob' --format avi --audio decode --rate " +
                             std::to_string(c.rate) + " --start " + c.start + " --whole --quiet -o '" + base +
                             "' 2>&1",
                         &output),
              0)
        << output;
    auto flashes = flashOnsets(base + ".avi", dir, 1 / 25.0);
    auto beeps = beepOnsets(base + ".avi", dir, c.rate);
    EXPECT_GE(flashes.size(), c.minPairs);
    EXPECT_EQ(flashes.size(), beeps.size());
    for (size_t i = 0; i < flashes.size() && i < beeps.size(); ++i)
      EXPECT_LE(std::fabs(flashes[i] - beeps[i]), 0.040) << "flash " << flashes[i] << " s, beep " << beeps[i] << " s";
  }
}

}  // namespace
}  // namespace quarn::test
