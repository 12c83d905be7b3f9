// A one-slot, latest-wins handoff of 32-bit frames from a producing thread
// (the Worker thread of a conversion, the Player's playback thread) to the
// UI thread. offer() copies the frame into a spare buffer and swaps it in
// as the ready one, replacing a ready frame the UI has not taken yet, so
// nothing ever queues up and the producer never waits for a paint. take()
// hands the UI thread the newest frame. Three buffers rotate: the one the
// producer fills, the ready one, the one the UI paints from.
//
// offerLive() is for streams faster than a screen shows (a conversion runs
// at hundreds of frames a second): a frame that comes less than
// liveIntervalMs after the last one copied is skipped without being copied,
// so the producer spends its time on at most about 60 copies a second.
//
// The producer's Bitmap has its rows bottom-up; the copy turns them upright
// (row 0 of the buffer is the picture's top row), so the UI thread paints
// it with a plain blit. Pixels stay 32-bit B, G, R, X, width * 4 bytes a row.
//
// Threads: offer() from any one producer thread at a time; take(), clear()
// and front() from the UI thread. The notify callback runs on the producer's
// thread, once for each ready frame that follows a take() (so at most one
// wake-up is outstanding); it must only post to the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace quarn {

class Bitmap;

namespace gui {

struct FrameBuffer {
  std::vector<uint8_t> bytes;  // height rows of width * 4 bytes, top row first
  int width = 0;
  int height = 0;
  int bytesPerRow() const { return width * 4; }
};

class FrameMailbox {
public:
  explicit FrameMailbox(std::function<void()> notify = {}) : notify_(std::move(notify)) {}

  void setNotify(std::function<void()> notify) { notify_ = std::move(notify); }

  static constexpr int liveIntervalMs = 15;

  // Producer: copies frame (a 32-bit bottom-up bitmap; others are ignored)
  // upright and makes it the ready frame.
  void offer(const Bitmap& frame);
  // Producer: as offer(), unless the last copy is less than liveIntervalMs
  // old; then the frame is skipped.
  void offerLive(const Bitmap& frame);

  // UI thread: moves the ready frame to the front; false when no new frame
  // came since the last take.
  bool take();
  // UI thread: the frame taken last (empty before the first take and after
  // clear()).
  const FrameBuffer& front() const { return front_; }
  bool hasFront() const { return front_.width > 0 && front_.height > 0; }
  // UI thread: drops the front frame and a ready one not yet taken.
  void clear();

  // Frames offered, copied and taken so far (for tests and statistics).
  uint64_t offered() const { return offered_.load(); }
  uint64_t copied() const { return copied_.load(); }
  uint64_t taken() const { return taken_.load(); }

private:
  std::function<void()> notify_;
  std::mutex mutex_;       // guards ready_ and fresh_ (the swaps only)
  FrameBuffer spare_;      // producer's
  std::chrono::steady_clock::time_point lastCopy_{};  // producer's
  FrameBuffer ready_;      // shared
  bool fresh_ = false;     // ready_ holds a frame not yet taken
  FrameBuffer front_;      // UI thread's
  std::atomic<bool> wakePending_{false};
  std::atomic<uint64_t> offered_{0};
  std::atomic<uint64_t> copied_{0};
  std::atomic<uint64_t> taken_{0};
};

}  // namespace gui
}  // namespace quarn
