// The audio source's kind, stream information, mode changes and the decode
// refusals, on small generated program streams.
#include <gtest/gtest.h>

#include <memory>

#include "SourceFixture.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

// The file name is fixed, so streams made with the same tag stay apart only by their temporary
// directories. A failed write marks the test as failed but still returns the path.
std::string writeStream(const PsWriter& w, const std::string& tag) {
  std::string path = makeTempDir(tag) + "/stream.vob";
  EXPECT_TRUE(w.writeTo(path));
  return path;
}

// Pack times count in 27 MHz ticks and frame times in 90 kHz ticks: the frame is due at 9000 /
// 90000 = 0.1 s, and the empty second pack stands at 29700000 / 27000000 = 1.1 s, so the stream
// goes on after its only frame.
std::string oneFrameStream(int fscod, int frmsizecod, int acmod, int subStreamId = 0x80) {
  PsWriter w;
  addPack(w, 0, {{fakeAc3Frame(0, fscod, frmsizecod, acmod), 9000}}, subStreamId);
  addPack(w, 29700000, {});
  return writeStream(w, "asrc-info");
}

// Every case opens the same file, whose only frame is in sub-stream 0x80, so the kind has to come
// from the ids and not from the content.
TEST(SourceKind, FromStreamAndSubStreamIds) {
  std::string path = oneFrameStream(0, 8, 2);
  struct Case { int streamId, subStreamId; bool ac3, mpeg; };
  // A sub-stream id of 0x80 or 0x85 makes the source AC-3 even under stream id 0xC0, which with
  // sub-stream 0 would be MPEG audio; 0xBD with 0x20 is neither.
  const Case cases[] = {{0xBD, 0x85, true, false}, {0xC3, 0x00, false, true},
                        {0xBD, 0x20, false, false}, {0xC0, 0x80, true, false},
                        {0xE0, 0x00, false, false}, {0xDF, 0x00, false, true}};
  for (const auto& c : cases) {
    AudioSource source(path.c_str(), c.streamId, c.subStreamId);
    EXPECT_EQ(source.isAc3(), c.ac3) << std::hex << c.streamId << "/" << c.subStreamId;
    EXPECT_EQ(source.isMpegAudio(), c.mpeg) << std::hex << c.streamId << "/" << c.subStreamId;
    EXPECT_EQ(source.mode(), AudioMode::None);
  }
}

// Two frmsizecod values share each bit rate, so the odd 37 gives 640 Kbps just as 36 would. acmod
// 0 is two separate mono channels and counts as 2. The channel text keeps its plural and its
// trailing space even for 1.
TEST(SourceInfo, TextsFromTheFirstSyncframe) {
  struct Case { int fscod, frmsizecod, acmod; int rate; const char* rateText; const char* bitrate; const char* channels; };
  const Case cases[] = {
      {1, 30, 7, 44100, "44.1 Khz", "448 Kbps", "5 Channels "},
      {0, 8, 2, 48000, "48 Khz", "64 Kbps", "2 Channels "},
      {2, 37, 0, 32000, "32 Khz", "640 Kbps", "2 Channels "},
      {0, 28, 1, 48000, "48 Khz", "384 Kbps", "1 Channels "},
      {0, 0, 6, 48000, "48 Khz", "32 Kbps", "4 Channels "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rateText);
    // The path is a temporary string that dies with this statement, so the source must not rely on
    // the pointer afterwards.
    AudioSource source(oneFrameStream(c.fscod, c.frmsizecod, c.acmod).c_str(), 0xBD, 0x80);
    EXPECT_EQ(source.sampleRate(), c.rate);
    EXPECT_EQ(source.sampleRateText(), c.rateText);
    EXPECT_EQ(source.bitrateText(), c.bitrate);
    EXPECT_EQ(source.channelsText(), c.channels);
  }
}

TEST(SourceInfo, StreamShorterThanOneSpanStillGivesItsRate) {
  // One pack only: the search meets the end of the input in its first span.
  PsWriter w;
  addPack(w, 0, {{fakeAc3Frame(0, 1, 30, 7), 9000}});
  AudioSource source(writeStream(w, "asrc-short").c_str(), 0xBD, 0x80);
  EXPECT_EQ(source.sampleRate(), 44100);
  EXPECT_EQ(source.channelsText(), "5 Channels ");
  // Looking for the rate has already run into the end of the input; decoding must still be able to
  // start after a seek back.
  source.seek(0);
  EXPECT_EQ(source.startDecoding(48000), 1);
}

TEST(SourceInfo, OtherSubStreamAndMissingFramesLeaveTheRateUnknown) {
  // The frames are in sub-stream 0x81; the source reads 0x80.
  AudioSource other(oneFrameStream(0, 8, 2, 0x81).c_str(), 0xBD, 0x80);
  EXPECT_EQ(other.sampleRate(), 0);
  EXPECT_EQ(other.bitrateText(), "");
  EXPECT_EQ(other.channelsText(), "");
  EXPECT_EQ(other.sampleRateText(), "");
  // Decode needs the rate: refused, no mode, no chain, and reads are silence.
  EXPECT_EQ(other.startDecoding(48000), 0);
  EXPECT_EQ(other.mode(), AudioMode::None);
  const uint8_t* p = other.readOutput(1920);
  // 1920 sample frames x 2 channels x 2 bytes = 7680: a refused source still hands out a full
  // block.
  for (int i = 0; i < 7680; ++i) ASSERT_EQ(p[i], 0);
  // MPEG audio is never decoded.
  AudioSource mpeg(oneFrameStream(0, 8, 2).c_str(), 0xC0, 0);
  EXPECT_EQ(mpeg.startDecoding(48000), 0);
  EXPECT_EQ(mpeg.mode(), AudioMode::None);
}

TEST(SourceInfo, MissingFileGivesAnIdleSource) {
  AudioSource source("/nonexistent/folder/x.vob", 0xBD, 0x80);
  EXPECT_FALSE(source.isOpen());
  EXPECT_EQ(source.sampleRate(), 0);
  EXPECT_EQ(source.startDecoding(48000), 0);
  // A copy starts even without an input; the calls after it must simply return with nothing to
  // read.
  EXPECT_EQ(source.startCopy((makeTempDir("asrc-nofile") + "/a").c_str()), 1);
  source.copyUpTo(1 << 20);
  source.stop();
}

TEST(SourceModes, EqualRatesBuildNoResamplerOtherRatesDo) {
  std::string p48 = oneFrameStream(0, 8, 2);
  std::string p441 = oneFrameStream(1, 8, 2);
  // The cases point at the two path strings, which therefore have to outlive the loop.
  struct Case { const std::string* path; int rate; bool resampler; };
  const Case cases[] = {{&p48, 48000, false}, {&p48, 44100, true},
                        {&p441, 44100, false}, {&p441, 48000, true}};
  for (const auto& c : cases) {
    AudioSource source(c.path->c_str(), 0xBD, 0x80);
    ASSERT_EQ(source.startDecoding(c.rate), 1);
    EXPECT_EQ(source.mode(), AudioMode::Decode);
    EXPECT_EQ(source.usesResampler(), c.resampler) << source.sampleRate() << " -> " << c.rate;
    EXPECT_EQ(source.outputRate(), c.rate);
    source.stop();
  }
}

TEST(SourceModes, TwoStopCallsReleaseOnceAndTheSourceCanStartAgain) {
  std::string path = oneFrameStream(0, 8, 2);
  AudioSource source(path.c_str(), 0xBD, 0x80);
  ASSERT_EQ(source.startDecoding(44100), 1);
  // Pulls 40 ms through the resampling chain, so that stop() releases one that has been in use.
  source.readOutput(1764);
  source.stop();
  EXPECT_EQ(source.mode(), AudioMode::None);
  EXPECT_EQ(source.queue(), nullptr);
  EXPECT_FALSE(source.usesResampler());
  source.stop();
  EXPECT_EQ(source.mode(), AudioMode::None);
  // A start while a mode is active replaces it cleanly.
  std::string base = makeTempDir("asrc-stop") + "/audio";
  ASSERT_EQ(source.startCopy(base.c_str()), 1);
  ASSERT_EQ(source.startDecoding(48000), 1);
  // The empty name shows that starting to decode also ended the copy.
  EXPECT_EQ(source.copyFileName(), "");
  source.stop();
  source.stop();
}

TEST(SourceModes, SeekThenRestartReadsFromTheNewPosition) {
  PsWriter w;
  addPack(w, 0, {{fakeAc3Frame(1), 9000}});
  // Taken before the second pack is added, the size so far is that pack's byte offset, the seek
  // target below.
  size_t second = w.size();
  addPack(w, 27000000, {{fakeAc3Frame(2), 180000}});
  addPack(w, 2 * 29700000, {});
  std::string path = writeStream(w, "asrc-seek");
  AudioSource source(path.c_str(), 0xBD, 0x80);
  // The hook marks each decoded frame with its number, which lets findRun tell frame 1 from frame
  // 2 in the output.
  source.setFrameDecodeHook(markFrame, nullptr);
  ASSERT_TRUE(source.seek(static_cast<int64_t>(second)));
  ASSERT_EQ(source.startDecoding(48000), 1);
  auto block = produceBlock(source);
  // The time base restarts at the pack found there: its frame's PTS (2 s
  // raw, 1 s after that pack's SCR) lands 1 s into the block.
  EXPECT_EQ(findRun(block, 1).start, -1);
  // 180000 / 90000 - 27000000 / 27000000 = 1 s, or 48000 sample frames at this rate; the run is
  // expected one earlier. A time base still counted from the first pack would put it near 96000.
  EXPECT_EQ(findRun(block, 2).start, 47999);
}

}  // namespace
}  // namespace quarn::test
