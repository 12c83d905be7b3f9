// Write failures end the run cleanly: a message, no more frames pulled, the
// file so far closed, no hang and no crash.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "PluginPaths.h"
#include "Probe.h"
#include "TestHost.h"

namespace quarn::test {
namespace {

// Runs each plug-in against outputs that cannot be written and checks the result code, the text on
// stderr and how many frames were pulled. The parameterised tests take a FailureCase, which picks
// the plug-in, audio and threading, so each kind of failure is met with encoding both on the
// calling thread and on its own. Stderr capture starts just before compile and is read right after
// it, so the message holds only that run's output. The last test is not parameterised and covers a
// short run that succeeds.
struct FailureCase {
  const char* name;
  bool mpeg;
  bool audio;
  const char* extraSettings;  // ",threads=1": encoding on the calling thread, else on its own
};

const FailureCase kFailures[] = {
    {"Avi", false, true, ""},
    {"MpegElementary", true, false, ""},
    {"MpegProgram", true, true, ""},
    {"AviOneThread", false, true, ",threads=1"},
    {"MpegProgramOneThread", true, true, ",threads=1"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PluginFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PluginFailure, MissingFolderFailsBeforeAnyFrame) {
  const FailureCase& c = GetParam();
  TestHost host;
  ASSERT_TRUE(host.load(c.mpeg ? mpegPluginPath() : aviPluginPath())) << host.loadError();
  SyntheticRun run;
  // Only the temporary folder exists, not the folders below it, so creating the file fails with
  // ENOENT.
  run.outputName = makeTempDir("missing") + "/no/such/folder/out.avi";
  run.audio = c.audio;
  testing::internal::CaptureStderr();
  EXPECT_NE(host.compile(run), 0);
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(host.getFrameCalls(), 0u);
  EXPECT_NE(message.find("could not be created"), std::string::npos) << message;
  EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  EXPECT_FALSE(fileExists(run.outputName));
}

TEST_P(PluginFailure, FullDiskStopsTheRun) {
  const FailureCase& c = GetParam();
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TestHost host;
  ASSERT_TRUE(host.load(c.mpeg ? mpegPluginPath() : aviPluginPath())) << host.loadError();
  void* block = nullptr;
  // extraSettings brings its own leading comma: "codec=raw" becomes "codec=raw,threads=1". Raw
  // video, or a high bit rate with gop=1, produces plenty of data, so the write error shows up
  // well before the last frame.
  const std::string settings = std::string(c.mpeg ? "vbitrate=20000,gop=1,bframes=0" : "codec=raw") + c.extraSettings;
  ASSERT_EQ(host.parseSettings(&block, settings, nullptr), 0);
  SyntheticRun run;
  // This device opens normally but fails each write with ENOSPC, so the error comes during the run
  // and not at creation.
  run.outputName = "/dev/full";
  run.width = 320;
  run.height = 240;
  run.frames = 400;
  run.audio = c.audio;
  run.settingsBlock = block;
  testing::internal::CaptureStderr();
  EXPECT_NE(host.compile(run), 0);
  const std::string message = testing::internal::GetCapturedStderr();
  // A run that reaches its end asks for at least all 400 frames, so a smaller count proves it
  // stopped early.
  EXPECT_LT(host.getFrameCalls(), run.frames) << "the run goes on after the disk is full";
  EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  EXPECT_NE(message.find("was closed"), std::string::npos) << message;
}

TEST_P(PluginFailure, FolderWithoutWritePermissionFailsCleanly) {
  const FailureCase& c = GetParam();
  // A folder without write permission; root may write anywhere except into
  // sysfs, which refuses new files to everybody.
  std::string dir = makeTempDir("readonly");
  ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
  // Root bypasses the mode bits set above, so the 0500 folder would not refuse it.
  if (geteuid() == 0) dir = "/sys";
  if (!fileExists(dir)) GTEST_SKIP() << "no folder without write permission";
  TestHost host;
  ASSERT_TRUE(host.load(c.mpeg ? mpegPluginPath() : aviPluginPath())) << host.loadError();
  SyntheticRun run;
  run.outputName = dir + "/quarn-test-out.avi";
  run.audio = c.audio;
  testing::internal::CaptureStderr();
  EXPECT_NE(host.compile(run), 0);
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
  EXPECT_EQ(host.getFrameCalls(), 0u);
}

// The lambda's result becomes the test name suffix, as in FullDiskStopsTheRun/Avi, so case names
// must be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Plugins, PluginFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A run the host ends early (cancel) leaves a complete, playable file with
// the frames delivered so far.
TEST(PluginCancel, EarlyEndLeavesAPlayableFile) {
  for (bool mpeg : {false, true}) {
    SCOPED_TRACE(mpeg ? "mpeg" : "avi");
    TestHost host;
    ASSERT_TRUE(host.load(mpeg ? mpegPluginPath() : aviPluginPath())) << host.loadError();
    SyntheticRun run;
    run.outputName = makeTempDir("cancel") + (mpeg ? "/out.mpg" : "/out.avi");
    run.frames = 7;
    run.audio = true;
    ASSERT_EQ(host.compile(run), 0);
    auto streams = probeStreams(run.outputName);
    const StreamFacts* v = firstOfType(streams, "video");
    ASSERT_NE(v, nullptr);
    // All 7 delivered frames must be in the file, including those an encoder still held back when
    // the host ended the run.
    EXPECT_EQ(v->frames, 7);
    EXPECT_NE(firstOfType(streams, "audio"), nullptr);
    EXPECT_EQ(decodeErrors(run.outputName), "");
  }
}

}  // namespace
}  // namespace quarn::test
