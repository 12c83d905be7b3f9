// The preview player's playback loop on real inputs, without windows:
// playing to the end, repositioning by the slider, the stop handshake and
// its bound, "Normal speed", the direct copy while playing and the facts the
// dialog shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "input/PacketReader.h"
#include "shell/PlayerRig.h"
#include "video/VideoDecoder.h"

namespace quarn {
namespace {

using Clock = std::chrono::steady_clock;
using test::PlayerRig;
using test::samplePath;

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SCR of the first pack read from a byte position, as a reader positioned
// there sees it; 27 MHz ticks.
int64_t firstPackScr(const std::string& path, int64_t position) {
  PacketReader reader;
  EXPECT_TRUE(reader.openFile(path.c_str()));
  reader.input()->seek(position);
  const uint8_t* payload = nullptr;
  PacketInfo info;
  while (reader.readPacket(&payload, &info) > 0)
    if (info.newPack) return reader.currentScr();
  ADD_FAILURE() << "no pack after " << position;
  return -1;
}

TEST(PlayerPositions, SliderAndStartPositionFormulas) {
  EXPECT_EQ(startPositionOf(500, 2000000000), 1000000000);
  EXPECT_EQ(startPositionOf(0, 2000000000), 0);
  EXPECT_EQ(startPositionOf(1000, 49240064), 49240064);
  EXPECT_EQ(startPositionOf(333, 1000), 333);
  EXPECT_EQ(startPositionOf(1, 999), 0);  // truncated
  EXPECT_EQ(sliderPositionOf(1000000000, 2000000000), 500);
  EXPECT_EQ(sliderPositionOf(1999999999, 2000000000), 999);
  EXPECT_EQ(sliderPositionOf(2000000000, 2000000000), 1000);
  EXPECT_EQ(sliderPositionOf(5, 0), 0);  // no input size: no division
}

// A video-only file plays from its first picture to its last, the thread
// reports the end and ends by itself, and the stop that answers the notice
// leaves the player idle; no audio file appears although "Direct stream
// copy" was chosen (the Open command turns it off for a file without audio).
TEST(Player, VideoOnlyFilePlaysToTheEndAndReportsIt) {
  PlayerRig r("player-end");
  r.settings.audioMode = 1;
  ASSERT_TRUE(r.openInput(test::realSamplePath("xineui_logo.mpg")));
  EXPECT_EQ(+r.settings.audioMode, 0);
  ASSERT_EQ(r.openPlayer(), Player::OpenResult::Opened);
  EXPECT_EQ(r.player->state(), Player::State::Idle);
  ASSERT_TRUE(r.player->play());
  EXPECT_FALSE(r.player->play());  // not while playing
  ASSERT_TRUE(r.waitEnd());
  const uint64_t id = r.player->playId();
  EXPECT_EQ(r.ends(), std::vector<uint64_t>{id});
  EXPECT_TRUE(r.player->endNoticeIsCurrent(id));
  EXPECT_FALSE(r.player->endNoticeIsCurrent(id + 1));
  EXPECT_EQ(r.player->stop(), Player::StopResult::Stopped);
  EXPECT_EQ(r.player->state(), Player::State::Idle);
  EXPECT_FALSE(r.player->endNoticeIsCurrent(id));  // already answered
  // Every picture of the stream, at the output frame size.
  const auto shown = r.shownOf(id);
  ASSERT_EQ(shown.size(), 25u);
  for (const auto& p : shown) {
    EXPECT_EQ(p.width, r.player->frameWidth());
    EXPECT_EQ(p.height, r.player->frameHeight());
  }
  EXPECT_EQ(r.player->facts().picturesShown, 25u);
  EXPECT_EQ(r.player->facts().inputPositionBytes, r.player->facts().inputSizeBytes);
  EXPECT_TRUE(std::filesystem::is_empty(r.dir));
}

// Released at 500 of 1000: the start position is half the input size, and
// the first picture handed on is the first, in display order, of the second
// GOP after that offset (its I picture's two leading B pictures); ffprobe's
// packet list of the stream is the oracle.
TEST(Player, RepositionAtHalfPlaysFromTheSecondGopAfterTheOffset) {
  const std::string input = samplePath("pal-dvd.vob");
  PlayerRig r("player-reposition");
  ASSERT_TRUE(r.openInput(input));
  ASSERT_EQ(r.openPlayer(), Player::OpenResult::Opened);
  ASSERT_TRUE(r.player->play());
  ASSERT_TRUE(r.waitShown(3));
  ASSERT_EQ(r.player->reposition(500), Player::RepositionResult::Playing);
  EXPECT_FALSE(r.player->seeking());
  EXPECT_EQ(r.player->state(), Player::State::Playing);
  const int64_t size = r.session->video()->inputSize();
  const int64_t start = size / 2;
  EXPECT_EQ(r.session->startPosition(), start);
  const uint64_t id = r.player->playId();
  // The reposition waited for the first picture there.
  ASSERT_GE(r.shownOf(id).size(), 1u);
  ASSERT_TRUE(r.waitShown(3, id));
  EXPECT_EQ(r.player->stop(), Player::StopResult::Stopped);
  const auto shown = r.shownOf(id);

  std::string probe;
  ASSERT_EQ(test::runCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts,pos,flags "
                             "-of csv=p=0 '" + input + "'", &probe), 0);
  std::vector<long long> keys;  // PTS (90 kHz) of the I pictures after the offset
  std::istringstream lines(probe);
  std::string line;
  while (std::getline(lines, line)) {
    long long pts = 0, pos = 0;
    char flags[8] = {};
    if (std::sscanf(line.c_str(), "%lld,%lld,%7s", &pts, &pos, flags) == 3 && flags[0] == 'K' && pos > start)
      keys.push_back(pts);
  }
  ASSERT_GE(keys.size(), 2u);
  const int64_t scr = firstPackScr(input, start);
  EXPECT_EQ(shown[0].ptsTicks, (keys[1] - 7200) * 300 - scr);
  EXPECT_EQ(shown[1].ptsTicks - shown[0].ptsTicks, 1080000);
}

// Stop ends a thread that is decoding back to back, and one that waits for
// its next picture's time, well within the bound.
TEST(Player, StopEndsTheThreadWithinTheBound) {
  PlayerRig r("player-stop");
  ASSERT_TRUE(r.openInput(samplePath("pal-dvd.vob")));
  ASSERT_EQ(r.openPlayer(), Player::OpenResult::Opened);
  for (bool normalSpeed : {false, true}) {
    SCOPED_TRACE(normalSpeed);
    r.player->setNormalSpeed(normalSpeed);
    ASSERT_TRUE(r.player->play());
    ASSERT_TRUE(r.waitShown(3, r.player->playId()));
    const Clock::time_point before = Clock::now();
    EXPECT_EQ(r.player->stop(), Player::StopResult::Stopped);
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(Player::defaultWaitBoundMs));
    EXPECT_EQ(r.player->state(), Player::State::Idle);
    EXPECT_FALSE(r.session->video()->stopRequested.load());  // the decoder is left clean
  }
  EXPECT_EQ(r.player->stop(), Player::StopResult::NotPlaying);
  EXPECT_TRUE(r.ends().empty());
}

// A thread that outlives the wait (held inside the frame sink) is never
// raced: the player stays Stopping and refuses every command; the stop, or
// the reposition that asked for it, completes once the thread has ended.
TEST(Player, ThreadThatOutlivesTheBoundIsWaitedFor) {
  PlayerRig r("player-outlive");
  ASSERT_TRUE(r.openInput(samplePath("pal-dvd-stereo.vob")));
  ASSERT_EQ(r.openPlayer(), Player::OpenResult::Opened);
  r.player->setWaitBoundMs(100);
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool held = false, open = false;
  r.recorder->inSink = [&] {
    std::unique_lock<std::mutex> lock(gateMutex);
    held = true;
    gateChanged.notify_all();
    gateChanged.wait(lock, [&] { return open; });
  };
  auto hold = [&] {
    std::unique_lock<std::mutex> lock(gateMutex);
    held = open = false;
  };
  auto waitHeld = [&] {
    std::unique_lock<std::mutex> lock(gateMutex);
    return gateChanged.wait_for(lock, std::chrono::seconds(30), [&] { return held; });
  };
  auto release = [&] {
    std::lock_guard<std::mutex> lock(gateMutex);
    open = true;
    gateChanged.notify_all();
  };

  for (bool byReposition : {false, true}) {
    SCOPED_TRACE(byReposition);
    hold();
    ASSERT_TRUE(r.player->play());
    ASSERT_TRUE(waitHeld());
    const int64_t startBefore = r.session->startPosition();
    if (byReposition) {
      EXPECT_EQ(r.player->reposition(500), Player::RepositionResult::StillRunning);
      EXPECT_TRUE(r.player->seeking());
    } else {
      EXPECT_EQ(r.player->stop(), Player::StopResult::StillRunning);
    }
    EXPECT_EQ(r.player->state(), Player::State::Stopping);
    EXPECT_FALSE(r.player->play());
    EXPECT_FALSE(r.player->seekFirst());
    EXPECT_EQ(r.player->reposition(100), Player::RepositionResult::Ignored);
    EXPECT_EQ(r.player->stop(), Player::StopResult::NotPlaying);
    EXPECT_FALSE(r.player->finishPending());
    EXPECT_EQ(r.session->startPosition(), startBefore);  // nothing moved meanwhile
    release();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (!r.player->finishPending() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(r.player->seeking());
    if (byReposition) {
      EXPECT_EQ(r.player->state(), Player::State::Playing);
      EXPECT_EQ(r.session->startPosition(), r.session->video()->inputSize() / 2);
      r.player->setWaitBoundMs(Player::defaultWaitBoundMs);  // a slow build may take 100 ms a picture
      EXPECT_EQ(r.player->stop(), Player::StopResult::Stopped);
    }
    EXPECT_EQ(r.player->state(), Player::State::Idle);
  }
}

// "Normal speed" never hands a picture on before its time: ten pictures
// 40 ms apart take at least 360 ms of wall time.
TEST(Player, NormalSpeedPacesPicturesToTheirTimes) {
  PlayerRig r("player-pace");
  ASSERT_TRUE(r.openInput(samplePath("pal-dvd-stereo.vob")));
  ASSERT_EQ(r.openPlayer(true), Player::OpenResult::Opened);
  std::vector<Clock::time_point> at;
  std::mutex atMutex;
  r.recorder->inSink = [&] {
    std::lock_guard<std::mutex> lock(atMutex);
    at.push_back(Clock::now());
  };
  ASSERT_TRUE(r.player->play());
  ASSERT_TRUE(r.waitShown(10));
  EXPECT_EQ(r.player->stop(), Player::StopResult::Stopped);
  const auto shown = r.shownOf(r.player->playId());
  ASSERT_GE(shown.size(), 10u);
  const int64_t spanTicks = shown[9].ptsTicks - shown[0].ptsTicks;
  EXPECT_EQ(spanTicks, 9 * 1080000);
  std::lock_guard<std::mutex> lock(atMutex);
  EXPECT_GE(at[9] - at[0], std::chrono::microseconds(spanTicks / 27) - std::chrono::milliseconds(2));
}

// In "Direct stream copy" mode every Play starts the audio file afresh: after
// two Play presses with a Stop between, the file holds only the second
// stretch, a run of whole frames of the stream (ffmpeg's extraction is the
// oracle) that lies after the first stretch.
TEST(Player, DirectCopyKeepsOnlyTheStretchPlayedLast) {
  const std::string input = samplePath("pal-dvd-stereo.vob");
  PlayerRig r("player-copy");
  r.settings.audioMode = 1;
  ASSERT_TRUE(r.openInput(input));
  ASSERT_EQ(+r.settings.audioMode, 1);
  const std::string whole = r.dir + "/whole.ac3";
  ASSERT_EQ(test::runCommand("ffmpeg -nostdin -hide_banner -loglevel quiet -y -i '" + input +
                             "' -map 0:a:0 -c copy -f ac3 '" + whole + "'"), 0);
  const std::vector<uint8_t> stream = readFile(whole);
  const std::string copied = r.dir + "/audio.AC3";
  ASSERT_EQ(r.openPlayer(), Player::OpenResult::Opened);

  ASSERT_TRUE(r.player->play());
  ASSERT_TRUE(r.waitShown(50, r.player->playId()));
  ASSERT_EQ(r.player->stop(), Player::StopResult::Stopped);
  const std::vector<uint8_t> first = readFile(copied);
  ASSERT_GT(first.size(), 10000u);
  // From the start position 0 the copy is the stream's beginning.
  ASSERT_LE(first.size(), stream.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), stream.begin()));

  ASSERT_TRUE(r.player->play());
  ASSERT_TRUE(r.waitShown(50, r.player->playId()));
  ASSERT_EQ(r.player->stop(), Player::StopResult::Stopped);
  const std::vector<uint8_t> second = readFile(copied);
  ASSERT_GT(second.size(), 10000u);
  ASSERT_EQ(second[0], 0x0B);
  ASSERT_EQ(second[1], 0x77);
  const auto at = std::search(stream.begin(), stream.end(), second.begin(), second.end());
  ASSERT_NE(at, stream.end()) << "the second stretch is not a run of the stream";
  EXPECT_GE(static_cast<size_t>(at - stream.begin()), first.size());
}

// The facts and texts the dialog shows, for a DVD title read as one input:
// the stream facts, the size, and the volume being read, which follows the
// position across the volumes; the slider time is the SCR of the pack there.
TEST(Player, FactsFollowTheVolumeBeingRead) {
  const std::string input = samplePath("dvd-title/vts_01_1.vob");
  PlayerRig r("player-facts");
  ASSERT_TRUE(r.openInput(input));
  ASSERT_EQ(r.openPlayer(), Player::OpenResult::Opened);
  PlayerTexts texts = playerTexts(r.player->facts());
  EXPECT_EQ(texts.videoSize, "720 x 576 pixels");
  EXPECT_EQ(texts.fps, "PAL at 25 fps");
  EXPECT_EQ(texts.detectedFps, "PAL at 25 fps");
  EXPECT_EQ(texts.aspect, "4:3");
  EXPECT_EQ(texts.structure, "Progressive");
  const int64_t size = r.session->video()->inputSize();
  EXPECT_EQ(texts.totalSize, std::to_string(size / 1048576) + " Mbytes");
  EXPECT_NE(texts.file.find("vts_01_1.vob"), std::string::npos) << texts.file;

  ASSERT_TRUE(r.player->play());
  ASSERT_EQ(r.player->reposition(900), Player::RepositionResult::Playing);
  ASSERT_TRUE(r.waitShown(2, r.player->playId()));
  const PlayerFacts playing = r.player->facts();
  texts = playerTexts(playing);
  EXPECT_NE(texts.file.find("vts_01_3.vob"), std::string::npos) << texts.file;
  const int slider = sliderPositionOf(playing.inputPositionBytes, playing.inputSizeBytes);
  EXPECT_GE(slider, 900);
  EXPECT_LT(slider, 940);
  EXPECT_EQ(texts.fileTime.size(), 7u);  // "0:00:54"
  EXPECT_EQ(r.player->stop(), Player::StopResult::Stopped);

  for (int p : {0, 500, 900}) {
    const int64_t scr = firstPackScr(input, startPositionOf(p, size));
    EXPECT_EQ(r.player->sliderTimeMs(p), scr / 27000) << p;
  }
  EXPECT_EQ(r.player->sliderTimeMs(1000), -1);  // no pack at the very end
}

// Settings the rule set refuses keep the player closed (the dialog shows
// message 5 and does not open).
TEST(Player, RefusedPictureSettingsKeepItClosed) {
  PlayerRig r("player-refused");
  ASSERT_TRUE(r.openInput(test::realSamplePath("xineui_logo.mpg")));
  r.settings.outputWidth = 350;  // not a multiple of 16
  EXPECT_EQ(r.openPlayer(), Player::OpenResult::InvalidPictureSettings);
  EXPECT_EQ(r.player->state(), Player::State::Closed);
  EXPECT_FALSE(r.player->play());
}

}  // namespace
}  // namespace quarn
