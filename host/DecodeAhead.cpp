/*
 * Makes output frames ahead of the caller on one or two threads, passing them through pairs of
 * slots chosen by k % 2. start picks the layout: all work on the decoding thread, colour
 * conversion on a second thread from held pictures, or post-processing alone there. Counters under
 * mutex_ only rise during a run and say how far each stage has got; waits on changed_ compare
 * them, while pixels are worked on outside the lock. The caller alternates take and release, since
 * a third frame never becomes ready without a release.
 */
#include "host/DecodeAhead.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "host/PictureSource.h"
#include "host/Worker.h"
#include "postproc/Bitmap.h"
#include "postproc/PostProcess.h"

namespace quarn::host {

bool DecodeAhead::start(const Setup& setup) {
  if (running() || !setup.clock || !setup.source || !setup.bitmaps[0] || !setup.bitmaps[1]) return false;
  setup_ = setup;
  // Post-processing on the second thread wins over held pictures. Without both outputs and params
  // it is off, and the held pictures are considered instead.
  postOnly_ = setup.convertWhileDecoding && setup.outputs[0] && setup.outputs[1] && setup.params;
  separateConversion_ = !postOnly_ && setup.held && setup.source->canHoldPictures();
  decodedCount_ = readyCount_ = takenCount_ = releasedCount_ = 0;
  stopping_ = decodingDone_ = readyDone_ = false;
  try {
    // The converting thread first: it only waits until the decoder has a
    // picture, so nothing has been touched if the decoder cannot start.
    if (secondStage()) converting_ = std::thread([this] { convertLoop(); });
    decoding_ = std::thread([this] { decodeLoop(); });
  } catch (const std::system_error&) {
    // Wakes and joins a converting thread that did start; left joinable, it would keep running()
    // true and block the next start.
    stop();
    return false;
  }
  return true;
}

void DecodeAhead::decodeLoop() {
  int appliedPriority = -1;
  for (uint64_t k = 0; k < setup_.maxFrames; ++k) {
    {
      // Frame k reuses the held picture (or the bitmap) of frame k-2.
      std::unique_lock<std::mutex> lock(mutex_);
      // A second stage is finished with its input once the frame is ready, so readyCount_ is the
      // gate there; otherwise the bitmap itself must be released. Frame 4 starts when the count
      // reaches 3, meaning frame 2 is done.
      changed_.wait(lock, [&] {
        return stopping_ || k < (secondStage() ? readyCount_ : releasedCount_) + 2;
      });
      if (stopping_) break;
    }
    applyPriority(&appliedPriority, true);
    if (decodeOne(k)) break;  // the end of the stream
  }
  std::lock_guard<std::mutex> lock(mutex_);
  decodingDone_ = true;
  // With a second stage, decoded frames may still be waiting for it, so convertLoop sets
  // readyDone_ itself.
  if (!secondStage()) readyDone_ = true;
  changed_.notify_all();
}

bool DecodeAhead::decodeOne(uint64_t k) {
  AheadFrame frame;
  frame.bitmap = setup_.bitmaps[k % 2];
  frame.fetch = fetchPicture(*setup_.clock, *setup_.source);
  frame.inputPositionBytes = setup_.source->inputPositionBytes();
  // A frame that repeats the previous one (after a gap) converts nothing.
  const bool convert = !frame.fetch.repeatsPrevious;
  if (separateConversion_ || postOnly_) {
    if (postOnly_) keepPreviousIfNone(k, convert && setup_.source->convertInto(*frame.bitmap));
    else setup_.source->holdPicture(setup_.held[k % 2]);
    // Raising the count under the lock publishes the slot and the pixels written before it to the
    // other thread.
    std::lock_guard<std::mutex> lock(mutex_);
    decoded_[k % 2] = frame;
    decodedCount_ = k + 1;
  } else {
    convertFrame(k, convert && setup_.source->convertInto(*frame.bitmap), &frame);
    std::lock_guard<std::mutex> lock(mutex_);
    ready_[k % 2] = frame;
    decodedCount_ = readyCount_ = k + 1;
  }
  changed_.notify_all();
  return frame.fetch.endOfStream;
}

void DecodeAhead::convertLoop() {
  int appliedPriority = -1;
  for (uint64_t k = 0;; ++k) {
    AheadFrame frame;
    {
      // Frame k needs its picture and the bitmap of frame k-2 released.
      std::unique_lock<std::mutex> lock(mutex_);
      // Frame 3 needs decodedCount_ of at least 4 and releasedCount_ of at least 2. The last
      // condition ends the wait when the decoder stopped before making frame k.
      changed_.wait(lock, [&] {
        return stopping_ || (decodedCount_ > k && k < releasedCount_ + 2) || (decodingDone_ && decodedCount_ <= k);
      });
      if (stopping_ || decodedCount_ <= k) break;
      frame = decoded_[k % 2];
    }
    applyPriority(&appliedPriority, false);
    if (postOnly_) {
      postProcess(k, &frame);
    } else {
      const HeldPicture* held = setup_.held[k % 2].get();
      convertFrame(k, !frame.fetch.repeatsPrevious && held && held->convertInto(*frame.bitmap), &frame);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ready_[k % 2] = frame;
    readyCount_ = k + 1;
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  readyDone_ = true;
  changed_.notify_all();
}

void DecodeAhead::convertFrame(uint64_t k, bool converted, AheadFrame* frame) {
  keepPreviousIfNone(k, converted);
  postProcess(k, frame);
}

void DecodeAhead::keepPreviousIfNone(uint64_t k, bool converted) {
  // Frame 0 has no predecessor, so its bitmap stays as it is. Frame 5 copies from bitmaps[0] to
  // bitmaps[1]; the source is stable because only frame 6 writes it next.
  if (converted || k == 0) return;
  Bitmap& target = *setup_.bitmaps[k % 2];
  const Bitmap& previous = *setup_.bitmaps[(k - 1) % 2];
  if (previous.pixels && target.pixels && previous.imageSize == target.imageSize && target.imageSize > 0)
    std::memcpy(target.pixels, previous.pixels, static_cast<size_t>(target.imageSize));
}

void DecodeAhead::postProcess(uint64_t k, AheadFrame* frame) {
  if (!setup_.outputs[0] || !setup_.outputs[1] || !setup_.params) return;
  frame->output = setup_.outputs[k % 2];
  // after the last picture a frame shows the previous frame's picture (as
  // on the Worker), whose bitmap nothing writes any more
  const Bitmap* picture = frame->fetch.endOfStream && k > 0 ? setup_.bitmaps[(k - 1) % 2] : frame->bitmap;
  applyPostProcess(picture, frame->output, setup_.params);
}

bool DecodeAhead::take(AheadFrame* frame) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return readyCount_ > takenCount_ || readyDone_; });
    // Tested before giving up, so frames finished before readyDone_ was set are still handed out.
    if (readyCount_ > takenCount_) {
      *frame = ready_[takenCount_ % 2];
      ++takenCount_;
      return true;
    }
  }
  join();
  return false;
}

void DecodeAhead::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Releases every frame taken so far, so call it only when none of them is in use.
    releasedCount_ = takenCount_;
  }
  changed_.notify_all();
}

void DecodeAhead::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Joins after the lock is dropped, because the threads need mutex_ to see stopping_ and to
  // finish.
  join();
}

void DecodeAhead::join() {
  if (decoding_.joinable()) decoding_.join();
  if (converting_.joinable()) converting_.join();
}

void DecodeAhead::applyPriority(int* applied, bool sourceThreads) {
  const int wanted = priorityIndex_.load();
  // Each loop keeps its own applied value, starting at -1, so a new run's threads pick up an index
  // requested earlier.
  if (wanted < 0 || wanted == *applied) return;
  *applied = wanted;
  setThreadPriorityIndex(static_cast<int64_t>(::syscall(SYS_gettid)), wanted);
  // the source's own decoding threads follow (those started later inherit
  // the decoding thread's priority)
  if (sourceThreads)
    for (int64_t id : setup_.source->helperThreadIds()) setThreadPriorityIndex(id, wanted);
}

}  // namespace quarn::host
