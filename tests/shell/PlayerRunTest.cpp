// The player chooses where the next conversion starts: a conversion run
// (with the recording plug-ins) from the position the player left behind
// begins with the very picture the player showed there, post-processed the
// same way.
#include <gtest/gtest.h>

#include <mutex>

#include "host/RealRun.h"
#include "shell/PlayerRig.h"
#include "video/VideoDecoder.h"

namespace quarn {
namespace {

using test::PlayerRecorder;
using test::ShownPicture;

struct PlayerRun : test::RealRun {
  PlayerRun() : test::RealRun("player-run") {
    // A crop window and letterbox bars, so that the pictures compared have
    // been through the whole pipeline.
    settings.cropOn = 1;
    settings.cropTop = 16;
    settings.cropHeight = 256;
    settings.cropLeft = 16;
    settings.cropWidth = 320;
    settings.letterboxOn = 1;
    settings.letterboxTop = 8;
    settings.letterboxBottom = 8;
    settings.showOutput = 1;
    limitFrames(3);
  }

  // The first frame the conversion hands on, as the main window gets it.
  std::vector<uint8_t> convertFirstFrame() {
    std::mutex m;
    std::vector<uint8_t> first;
    run->setFrameView([&](const Bitmap& frame) {
      std::lock_guard<std::mutex> lock(m);
      if (first.empty()) first = test::frameBytes(frame);
    });
    test::RecordingLog log = convert();
    EXPECT_EQ(log.frames.size(), 4u);
    std::lock_guard<std::mutex> lock(m);
    return first;
  }
};

// The user opens a DVD title, plays it at normal speed, releases the slider
// at the scene to start from, exits the player and converts from there.
TEST(PlayerRun, ConversionBeginsWithThePictureShownAtTheChosenPosition) {
  PlayerRun r;
  ASSERT_TRUE(r.open(test::samplePath("dvd-title/vts_01_1.vob")));
  ShownPicture atStart, chosen;
  {
    Player player(*r.session, r.settings);
    PlayerRecorder recorder(player);
    recorder.keepPixels = true;
    ASSERT_EQ(player.open(), Player::OpenResult::Opened);
    EXPECT_TRUE(player.normalSpeed());
    EXPECT_EQ(player.frameWidth(), 320);
    EXPECT_EQ(player.frameHeight(), 256);
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(recorder.waitShown(5));
    atStart = recorder.shownOf(player.playId())[0];
    ASSERT_EQ(player.reposition(700), Player::RepositionResult::Playing);
    const auto shown = recorder.shownOf(player.playId());
    ASSERT_FALSE(shown.empty());
    chosen = shown[0];
    EXPECT_EQ(player.stop(), Player::StopResult::Stopped);
    player.close();  // Exit
  }
  EXPECT_EQ(r.session->startPosition(), startPositionOf(700, r.session->video()->inputSize()));
  EXPECT_EQ(chosen.width, 320);
  ASSERT_EQ(chosen.pixels.size(), 320u * 256 * 4);
  EXPECT_NE(chosen.pixels, atStart.pixels);
  EXPECT_EQ(r.convertFirstFrame(), chosen.pixels);
}

// "Seek first ||<<" puts the start back at byte 0: after a reposition, Seek
// first and Exit, the conversion begins with the stream's first picture.
TEST(PlayerRun, SeekFirstMakesTheConversionStartAtByteZero) {
  PlayerRun r;
  ASSERT_TRUE(r.open(test::samplePath("pal-dvd-stereo.vob")));
  ShownPicture first;
  {
    Player player(*r.session, r.settings);
    player.setNormalSpeed(false);
    PlayerRecorder recorder(player);
    recorder.keepPixels = true;
    ASSERT_EQ(player.open(), Player::OpenResult::Opened);
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(recorder.waitShown(1));
    first = recorder.shownOf(player.playId())[0];
    ASSERT_EQ(player.reposition(400), Player::RepositionResult::Playing);
    EXPECT_GT(r.session->startPosition(), 0);
    EXPECT_FALSE(player.seekFirst());  // not while playing
    EXPECT_EQ(player.stop(), Player::StopResult::Stopped);
    EXPECT_TRUE(player.seekFirst());
    EXPECT_EQ(r.session->startPosition(), 0);
  }  // the dialog closes
  EXPECT_EQ(r.session->startPosition(), 0);
  EXPECT_EQ(r.convertFirstFrame(), first.pixels);
}

}  // namespace
}  // namespace quarn
