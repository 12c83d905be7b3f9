/*
 * Passes frames between threads by swapping whole buffers, so the mutex is never held for a pixel
 * copy. offer() swaps spare_ with ready_, and take() swaps ready_ with front_ if fresh_ is set.
 * wakePending_ keeps further offers from notifying until take() runs.
 */
#include "gui/FrameMailbox.h"

#include <cstring>
#include <utility>

#include "postproc/Bitmap.h"

namespace quarn::gui {

void FrameMailbox::offerLive(const Bitmap& frame) {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastCopy_ < std::chrono::milliseconds(liveIntervalMs)) {
    offered_.fetch_add(1);
    return;
  }
  offer(frame);
}

void FrameMailbox::offer(const Bitmap& frame) {
  offered_.fetch_add(1);
  if (!frame.pixels || frame.bitsPerPixel != 32 || frame.width <= 0 || frame.height <= 0) return;
  lastCopy_ = std::chrono::steady_clock::now();
  // The copy goes into the producer's own buffer, outside the lock.
  const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
  spare_.bytes.resize(row * static_cast<std::size_t>(frame.height));
  spare_.width = frame.width;
  spare_.height = frame.height;
  // Memory row 0 is the picture's bottom row.
  const uint8_t* bottom = frame.pixels + 4 * static_cast<std::ptrdiff_t>(frame.startOffset);
  // For a height of 288, y = 0 copies memory row 287, the picture's top.
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(spare_.bytes.data() + row * y,
                bottom + static_cast<std::ptrdiff_t>(frame.pitch) * (frame.height - 1 - y), row);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(spare_, ready_);
    fresh_ = true;
  }
  copied_.fetch_add(1);
  if (!wakePending_.exchange(true) && notify_) notify_();
}

bool FrameMailbox::take() {
  // Reset before the swap, so a frame made ready afterwards notifies again; resetting it last
  // could lose that wake-up.
  wakePending_.store(false);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fresh_) return false;
  std::swap(front_, ready_);
  fresh_ = false;
  taken_.fetch_add(1);
  return true;
}

void FrameMailbox::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // ready_ keeps its old bytes, but take() ignores them until the next offer().
  fresh_ = false;
  front_.width = front_.height = 0;
  front_.bytes.clear();
}

}  // namespace quarn::gui
