// Runs on real streams: the shell's Open command builds the decoder, the
// Worker thread calls the recording plug-in, GetFrame converts the frame rate
// by time stamps and post-processes each picture.
#include <gtest/gtest.h>

#include <set>

#include "host/RealRun.h"
#include "support/Samples.h"
#include "video/VideoDecoder.h"

namespace quarn {
namespace {

struct RealRun : test::RealRun {
  RealRun() : test::RealRun("realrun") { settings.filterMode = 1; }
};

// Frames at the start that repeat the first picture: the stream's first
// presentation time lies beyond the first output periods (the usual
// SCR-to-PTS delay), so that picture is held until the clock reaches it.
uint32_t leadingRepeats(const test::RecordingLog& log) {
  uint32_t n = 0;
  while (n + 1 < log.frames.size() && log.frames[n + 1].checksum == log.frames[0].checksum) ++n;
  return n;
}

int distinctChecksums(const test::RecordingLog& log) {
  std::set<std::string> s;
  for (const auto& f : log.frames) s.insert(f.checksum);
  return static_cast<int>(s.size());
}

TEST(RealStreamRun, PalAt25HasNoDropsAndNoHolds) {
  RealRun r;
  ASSERT_TRUE(r.open(test::samplePath("pal-dvd.vob")));
  EXPECT_EQ(+r.settings.timeBaseNumerator, 25);
  EXPECT_EQ(+r.settings.timeBaseDenominator, 1);
  EXPECT_EQ(r.session->menuState(), MenuState::InputOpen);
  r.limitFrames(100);
  test::RecordingLog log = r.convert();
  ASSERT_EQ(log.frames.size(), 101u);
  host::RunProgress p = r.run->progress();
  EXPECT_EQ(p.framesDropped, 0u);
  // Holds only while the first picture waits for the clock; from then on
  // every frame is a new picture.
  EXPECT_EQ(p.framesHeld, leadingRepeats(log));
  EXPECT_LT(p.framesHeld, 25u);
  EXPECT_EQ(log.frames[0].rowSize, 352 * 4);
  EXPECT_EQ(distinctChecksums(log), static_cast<int>(101 - p.framesHeld));  // moving test picture
  EXPECT_EQ(log.frames[100].status, 2);
}

TEST(RealStreamRun, WholeRunShowsEveryPictureIncludingTheLast) {
  RealRun r;
  ASSERT_TRUE(r.open(test::samplePath("pal-dvd.vob")));
  test::RecordingLog log = r.convert();  // whole file, 25 fps from 25 fps
  host::RunProgress p = r.run->progress();
  // The last picture, delivered when the sequence ends, has a time of its
  // own: it is shown, not dropped as late.
  EXPECT_EQ(p.framesDropped, 0u);
  EXPECT_EQ(p.framesHeld, leadingRepeats(log));
  // 1500 pictures after the held start, then the final status-2 call.
  ASSERT_EQ(log.frames.size(), 1500u + p.framesHeld + 1);
  EXPECT_EQ(distinctChecksums(log), 1500);
}

TEST(RealStreamRun, NtscTo25DropsAboutOnePictureInSix) {
  RealRun r;
  ASSERT_TRUE(r.open(test::samplePath("ntsc-dvd.vob")));
  EXPECT_EQ(+r.settings.timeBaseNumerator, 30000);
  EXPECT_EQ(+r.settings.timeBaseDenominator, 1001);
  r.settings.timeBaseNumerator = 25;
  r.settings.timeBaseDenominator = 1;
  r.limitFrames(150);
  test::RecordingLog log = r.convert();
  ASSERT_EQ(log.frames.size(), 151u);
  host::RunProgress p = r.run->progress();
  EXPECT_EQ(p.framesHeld, leadingRepeats(log));
  double shown = 150.0 - p.framesHeld;
  double droppedShare = p.framesDropped / (shown + p.framesDropped);
  EXPECT_NEAR(droppedShare, 1.0 / 6.0, 0.03) << p.framesDropped;
}

TEST(RealStreamRun, FilmTo2997HoldsAboutOnePictureInFour) {
  RealRun r;
  ASSERT_TRUE(r.open(test::samplePath("film-pulldown.vob")));
  r.settings.timeBaseNumerator = 30000;
  r.settings.timeBaseDenominator = 1001;
  r.limitFrames(150);
  test::RecordingLog log = r.convert();
  ASSERT_EQ(log.frames.size(), 151u);
  host::RunProgress p = r.run->progress();
  EXPECT_EQ(p.framesDropped, 0u);
  // After the start, 4 pictures fill 5 frames: one picture in four is held
  // and shown twice.
  uint32_t lead = leadingRepeats(log);
  double later = 150.0 - lead;
  EXPECT_NEAR(p.framesHeld - lead, later / 5.0, 3.0);
  int repeats = 0;
  for (std::size_t i = lead + 1; i < 150; ++i) repeats += log.frames[i].checksum == log.frames[i - 1].checksum;
  EXPECT_NEAR(repeats, later / 5.0, 3.0);
}

TEST(RealStreamRun, EndOfStreamGivesStatus2WithTheLastPicture) {
  RealRun r;
  ASSERT_TRUE(r.open(test::realSamplePath("xineui_logo.mpg")));
  EXPECT_EQ(+r.settings.audioMode, 0);  // video only
  test::RecordingLog log = r.convert();  // whole file
  // About 25 pictures after the held start, then the final status-2 call
  // (the decoder may keep back a picture it cannot complete).
  uint32_t lead = leadingRepeats(log);
  EXPECT_GE(log.frames.size(), 24u + lead);
  EXPECT_LE(log.frames.size(), 26u + lead);
  EXPECT_EQ(log.frames.back().status, 2);
  for (std::size_t i = 0; i + 1 < log.frames.size(); ++i) EXPECT_EQ(log.frames[i].status, 0);
  EXPECT_EQ(log.frames.back().checksum, log.frames[log.frames.size() - 2].checksum);
  EXPECT_TRUE(r.run->progress().stopRequested);
}

TEST(RealStreamRun, FailedOpenDropsThePreviousInput) {
  RealRun r;
  ASSERT_TRUE(r.open(test::realSamplePath("xineui_logo.mpg")));
  EXPECT_NE(r.session->video(), nullptr);
  EXPECT_EQ(r.session->openFile(test::realSamplePath("androidx_sample_h262_mpeg_audio.ts")),
            OpenResult::NotProgramStream);
  EXPECT_EQ(r.session->video(), nullptr);
  EXPECT_EQ(r.session->menuState(), MenuState::NoInput);
  EXPECT_EQ(r.session->openFile(r.dir + "/missing.mpg"), OpenResult::CannotOpen);
  ASSERT_EQ(r.ui.warnings.size(), 2u);
  EXPECT_EQ(r.ui.warnings[1], "An error ocurred when opening the file");
  EXPECT_EQ(r.run->startConversion(r.session->runInput()), host::StartResult::NoInput);
}

// A stream chosen before the open replaces the scan's selection; a stream
// the file does not have fails the open like any other failed open.
TEST(RealStreamRun, ChosenStreamsReplaceTheScansSelection) {
  struct Case {
    StreamChoice choice;
    OpenResult result;
    int audioSubStreamId;  // of the selected audio entry when opened
    const char* warning;   // when refused
  };
  const Case cases[] = {
      {{-1, -1}, OpenResult::Opened, 0x80, nullptr},
      {{0xE0, 0x81}, OpenResult::Opened, 0x81, nullptr},
      {{-1, 0x80}, OpenResult::Opened, 0x80, nullptr},
      {{0xE5, -1}, OpenResult::NoSuchVideoStream, 0, "The file has no video stream 0xE5"},
      {{-1, 0x85}, OpenResult::NoSuchAudioStream, 0, "The file has no audio stream 0x85"},
      {{-1, 0xC3}, OpenResult::NoSuchAudioStream, 0, "The file has no audio stream 0xC3"},
  };
  RealRun r;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.choice.videoStreamId << " " << c.choice.audioStreamId);
    r.ui.warnings.clear();
    ASSERT_EQ(r.session->openFile(test::samplePath("two-audio.vob"), c.choice), c.result);
    if (c.result == OpenResult::Opened) {
      ASSERT_NE(r.session->video(), nullptr);
      ASSERT_NE(r.session->audio(), nullptr);
      EXPECT_EQ(r.session->streams().audio()->subStreamId, c.audioSubStreamId);
      EXPECT_EQ(r.session->menuState(), MenuState::InputOpen);
      EXPECT_TRUE(r.ui.warnings.empty());
    } else {
      EXPECT_EQ(r.session->video(), nullptr);
      EXPECT_EQ(r.session->audio(), nullptr);
      EXPECT_EQ(r.session->menuState(), MenuState::NoInput);
      EXPECT_EQ(r.ui.warnings, std::vector<std::string>{c.warning});
    }
  }
}

}  // namespace
}  // namespace quarn
