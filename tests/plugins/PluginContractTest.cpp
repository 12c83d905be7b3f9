// The contract side of both plug-ins: exports, start-up, formats, settings
// blocks and the command line's settings text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PluginPaths.h"
#include "Probe.h"
#include "TestHost.h"

namespace quarn::test {
namespace {

std::string pluginPath(bool mpeg) { return mpeg ? mpegPluginPath() : aviPluginPath(); }

TEST(PluginContract, ExportsOnlyTheEntry) {
  for (bool mpeg : {true, false}) {
    std::string out;
    ASSERT_EQ(runCommand("nm -D --defined-only '" + pluginPath(mpeg) + "'", &out), 0);
    std::vector<std::string> names;
    size_t pos = 0;
    while ((pos = out.find('\n')) != std::string::npos) {
      std::string line = out.substr(0, pos);
      out.erase(0, pos + 1);
      names.push_back(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(names, std::vector<std::string>{"xCompileEntry"}) << pluginPath(mpeg);
  }
}

TEST(PluginContract, StartsAndListsItsFormatsWithoutTheRawCode) {
  TestHost mpeg, avi;
  ASSERT_TRUE(mpeg.load(mpegPluginPath())) << mpeg.loadError();
  ASSERT_TRUE(avi.load(aviPluginPath())) << avi.loadError();
  EXPECT_EQ(mpeg.formatCodes(), (std::vector<uint32_t>{0x4D504547u, 0x4D315620u}));
  EXPECT_EQ(avi.formatCodes(), (std::vector<uint32_t>{0x41564920u}));
}

TEST(PluginContract, EditSettingsWithoutAQtApplicationLeavesTheBlock) {
  for (bool mpeg : {true, false}) {
    TestHost host;
    ASSERT_TRUE(host.load(pluginPath(mpeg)));
    void* block = nullptr;
    host.call(QUARN_SELECTOR_EDIT_SETTINGS, &block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(host.liveBlocks(), 0u);
  }
}

// Settings texts that must be refused, with a word the reason must contain.
struct BadText {
  bool mpeg;
  const char* text;
  const char* reasonHas;
};

const BadText kBadTexts[] = {
    {false, "codec=divx", "codec"},
    {false, "colour=red", "Unknown option \"colour\""},
    {false, "quality=52", "quality"},
    {false, "quality=40", "1 to 31"},  // above qscale's range for mpeg4
    {false, "bitrate=-5", "bitrate"},
    {false, "bitrate=12abc", "bitrate"},
    {false, "bitrate=", "bitrate"},
    {false, "codec=mjpeg,bframes=2", "bframes"},
    {false, "gop", "key=value"},
    {false, "=5", "no key"},
    {true, "audio=ac3", "MPEG-2"},  // AC-3 only in the DVD program stream
    {true, "abitrate=100", "MP2 bit rates"},
    {true, "video=mpeg2,audio=ac3,abitrate=500", "AC-3 bit rates"},
    {true, "bframes=5", "bframes"},
    {true, "gop=2,bframes=2", "smaller than gop"},
    {true, "video=h264", "mpeg1, mpeg2"},
    {true, "vbitrate=99999999999999999999", "vbitrate"},
};

TEST(PluginSettingsText, RefusesBadKeysAndValuesAndKeepsTheBlock) {
  for (const BadText& c : kBadTexts) {
    SCOPED_TRACE(c.text);
    TestHost host;
    ASSERT_TRUE(host.load(pluginPath(c.mpeg)));
    void* block = nullptr;
    ASSERT_EQ(host.parseSettings(&block, "threads=2", nullptr), 0);
    ASSERT_NE(block, nullptr);
    std::vector<uint8_t> before(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + host.blockSize(block));
    void* const same = block;
    std::string reason;
    EXPECT_NE(host.parseSettings(&block, c.text, &reason), 0);
    EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
    EXPECT_EQ(block, same);
    EXPECT_EQ(std::memcmp(block, before.data(), before.size()), 0);
  }
}

TEST(PluginSettingsText, ErrorTextIsCutToTheBufferAndTerminated) {
  TestHost host;
  ASSERT_TRUE(host.load(aviPluginPath()));
  void* block = nullptr;
  char error[8];
  std::memset(error, 'x', sizeof error);
  QuarnSettingsText request{&block, "nonsense=1", error, static_cast<int32_t>(sizeof error)};
  EXPECT_NE(host.call(QUARN_SELECTOR_PARSE_SETTINGS_TEXT, &request), 0);
  EXPECT_EQ(error[7], '\0');
  EXPECT_EQ(std::string(error), "Unknown");
  EXPECT_EQ(block, nullptr);
}

TEST(PluginSettingsBlock, IsSmallVersionedAndSurvivesTheHostsStoredArea) {
  for (bool mpeg : {true, false}) {
    SCOPED_TRACE(mpeg ? "mpeg" : "avi");
    TestHost host;
    ASSERT_TRUE(host.load(pluginPath(mpeg)));
    void* block = nullptr;
    ASSERT_EQ(host.parseSettings(&block, mpeg ? "video=mpeg2" : "codec=mjpeg", nullptr), 0);
    ASSERT_NE(block, nullptr);
    const size_t size = host.blockSize(block);
    EXPECT_GE(size, 12u);
    EXPECT_LE(size, size_t(QUARN_SETTINGS_BLOCK_MAX_BYTES));
    EXPECT_EQ(std::memcmp(block, mpeg ? "QMPG" : "QAVI", 4), 0);
    uint32_t version = 0, bytes = 0;
    std::memcpy(&version, static_cast<uint8_t*>(block) + 4, 4);
    std::memcpy(&bytes, static_cast<uint8_t*>(block) + 8, 4);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(bytes, size);

    // The host keeps the block in a zeroed 2048-byte stored area and, after
    // a restart, hands the plug-in a 2048-byte copy: the plug-in edits that
    // copy in place and keeps the earlier choices.
    void* restored = host.allocBlock(QUARN_SETTINGS_BLOCK_MAX_BYTES);
    std::memcpy(restored, block, size);
    void* edited = restored;
    ASSERT_EQ(host.parseSettings(&edited, "gop=10", nullptr), 0);
    EXPECT_EQ(edited, restored);

    SyntheticRun run;
    run.outputName = makeTempDir("restored") + (mpeg ? "/out.m1v" : "/out.avi");
    run.frames = 3;
    run.settingsBlock = edited;
    ASSERT_EQ(host.compile(run), 0);
    auto streams = probeStreams(run.outputName);
    ASSERT_NE(firstOfType(streams, "video"), nullptr);
    EXPECT_EQ(firstOfType(streams, "video")->codec, mpeg ? "mpeg2video" : "mjpeg");
  }
}

TEST(PluginSettingsBlock, DamagedBlocksAreReplacedByDefaults) {
  TestHost host;
  ASSERT_TRUE(host.load(aviPluginPath()));
  // Foreign bytes in a 2048-byte block: the plug-in reads nothing from them
  // and stores its record in a fresh block.
  std::vector<uint8_t> junk(QUARN_SETTINGS_BLOCK_MAX_BYTES, 0xEE);
  void* block = junk.data();
  ASSERT_EQ(host.parseSettings(&block, "quality=7", nullptr), 0);
  EXPECT_NE(block, static_cast<void*>(junk.data()));
  ASSERT_NE(host.blockSize(block), 0u) << "the new block comes from newPtr";

  // A block of ours with a value out of range: that field falls back to its
  // default, the others are kept.
  uint32_t codec = 99;
  std::memcpy(static_cast<uint8_t*>(block) + 12, &codec, 4);
  const std::string dir = makeTempDir("damaged");
  SyntheticRun run;
  run.outputName = dir + "/out.avi";
  run.frames = 3;
  run.settingsBlock = block;
  ASSERT_EQ(host.compile(run), 0);
  auto streams = probeStreams(run.outputName);
  ASSERT_NE(firstOfType(streams, "video"), nullptr);
  EXPECT_EQ(firstOfType(streams, "video")->codec, "mpeg4");
}

}  // namespace
}  // namespace quarn::test
