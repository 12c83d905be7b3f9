// An AVI above 2 GB: the AVI plug-in's file stays readable to the end
// (OpenDML: RIFF-AVIX extensions and the super index), frame count and the
// content of a frame past the 2 GB mark included. Writes about 2.4 GB, so
// it is labelled slow.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PluginPaths.h"
#include "Probe.h"
#include "TestHost.h"

namespace quarn::test {
namespace {

TEST(PluginLargeAvi, FilesAboveTwoGigabytesPlayToTheEnd) {
  TestHost host;
  ASSERT_TRUE(host.load(aviPluginPath())) << host.loadError();
  void* block = nullptr;
  ASSERT_EQ(host.parseSettings(&block, "codec=raw", nullptr), 0);
  SyntheticRun run;
  run.outputName = makeTempDir("large") + "/big.avi";
  run.width = 1024;
  run.height = 1024;
  run.frames = 760;  // 3 MiB each: about 2.4 GB
  run.audio = true;
  run.sampleRate = 48000;
  run.settingsBlock = block;
  ASSERT_EQ(host.compile(run), 0);

  struct stat st {};
  ASSERT_EQ(stat(run.outputName.c_str(), &st), 0);
  EXPECT_GT(int64_t(st.st_size), int64_t(2) << 30);

  std::string out;
  ASSERT_EQ(runCommand("ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets "
                       "-of csv=p=0 '" + run.outputName + "'", &out), 0);
  EXPECT_EQ(std::atoi(out.c_str()), 760);

  // Frame 750 lies beyond 2 GB: decode it and compare with what was sent.
  out.clear();
  runCommand("ffmpeg -nostdin -v error -i '" + run.outputName +
                 "' -map 0:v:0 -vf 'select=eq(n\\,749)' -frames:v 1 -f rawvideo -pix_fmt bgr0 - 2>/dev/null",
             &out);
  ASSERT_EQ(out.size(), size_t(1024) * 1024 * 4);
  std::vector<uint8_t> expected(out.size());
  TestHost::fillFrame(expected, 1024, 1024, 750);
  int mismatches = 0;
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x)
      for (int ch = 0; ch < 3; ++ch)
        mismatches += uint8_t(out[(size_t(y) * 1024 + x) * 4 + ch]) != expected[(size_t(1023 - y) * 1024 + x) * 4 + ch];
  EXPECT_EQ(mismatches, 0);
  EXPECT_NEAR(audioSeconds(run.outputName), 760 / 25.0, 0.05);
}

}  // namespace
}  // namespace quarn::test
