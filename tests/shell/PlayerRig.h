// A preview player on a real input for the tests: the shell's Open command,
// a Player with a frame sink that records every picture handed on (with the
// playback it came from and its time) and an end notice that records its
// ids. Waits are bounded so that a fault fails the test instead of hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "postproc/Bitmap.h"
#include "settings/ConversionSettings.h"
#include "settings/UiPort.h"
#include "shell/Player.h"
#include "shell/Session.h"
#include "support/Samples.h"

namespace quarn::test {

struct ShownPicture {
  uint64_t playId = 0;
  int64_t ptsTicks = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // the frame handed on, bottom row first (when kept)
};

// The bytes of the frame handed on, from pixels + 4 x startOffset.
inline std::vector<uint8_t> frameBytes(const Bitmap& frame) {
  const uint8_t* first = frame.pixels + 4 * static_cast<ptrdiff_t>(frame.startOffset);
  return std::vector<uint8_t>(first, first + static_cast<size_t>(frame.width) * frame.height * 4);
}

// Records what a player hands on: its frame sink and end notice.
class PlayerRecorder {
public:
  bool keepPixels = false;
  // Called from the frame sink before it records (tests that hold the
  // playback thread there).
  std::function<void()> inSink;

  explicit PlayerRecorder(Player& player) : player_(player) {
    player.setFrameSink([this](const Bitmap& frame) { record(frame); });
    player.setEndNotice([this](uint64_t id) {
      std::lock_guard<std::mutex> lock(mutex_);
      ends_.push_back(id);
      changed_.notify_all();
    });
  }

  // Waits until `count` pictures of playback `playId` (0: any) were handed
  // on; false after timeoutMs.
  bool waitShown(size_t count, uint64_t playId = 0, int timeoutMs = 60000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return countOf(playId) >= count; });
  }
  bool waitEnd(int timeoutMs = 120000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !ends_.empty(); });
  }

  std::vector<ShownPicture> shownOf(uint64_t playId) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ShownPicture> out;
    for (const ShownPicture& p : shown_)
      if (p.playId == playId) out.push_back(p);
    return out;
  }
  std::vector<uint64_t> ends() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ends_;
  }

private:
  void record(const Bitmap& frame) {
    // The facts the thread published just before handing this frame on.
    const PlayerFacts facts = player_.facts();
    ShownPicture p;
    p.playId = facts.playId;
    p.ptsTicks = facts.picturePtsTicks;
    p.width = frame.width;
    p.height = frame.height;
    if (keepPixels) p.pixels = frameBytes(frame);
    if (inSink) inSink();
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(std::move(p));
    changed_.notify_all();
  }
  size_t countOf(uint64_t playId) const {
    size_t n = 0;
    for (const ShownPicture& p : shown_) n += playId == 0 || p.playId == playId;
    return n;
  }

  Player& player_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ShownPicture> shown_;
  std::vector<uint64_t> ends_;
};

// A session with default settings (the direct-copy base name in a fresh
// folder) and, once opened, a player with a recorder.
class PlayerRig {
public:
  ConversionSettings settings;
  SilentUiPort ui;
  std::string dir;
  std::unique_ptr<Session> session;
  std::unique_ptr<Player> player;
  std::unique_ptr<PlayerRecorder> recorder;

  explicit PlayerRig(const std::string& tag) : dir(makeTempDir(tag)) {
    fillDefaults(settings, nullptr);
    std::snprintf(settings.audioOutputName, sizeof settings.audioOutputName, "%s/audio", dir.c_str());
    session = std::make_unique<Session>(settings, ui);
  }
  ~PlayerRig() {
    player.reset();  // the thread ends before the decoder goes
    session.reset();
  }

  bool openInput(const std::string& path) { return session->openFile(path) == OpenResult::Opened; }

  // The dialog opens on the session's input; pictures back to back unless
  // normalSpeed.
  Player::OpenResult openPlayer(bool normalSpeed = false) {
    player = std::make_unique<Player>(*session, settings);
    player->setNormalSpeed(normalSpeed);
    recorder = std::make_unique<PlayerRecorder>(*player);
    return player->open();
  }

  bool waitShown(size_t count, uint64_t playId = 0) { return recorder->waitShown(count, playId); }
  bool waitEnd() { return recorder->waitEnd(); }
  std::vector<ShownPicture> shownOf(uint64_t playId) { return recorder->shownOf(playId); }
  std::vector<uint64_t> ends() { return recorder->ends(); }
};

}  // namespace quarn::test
