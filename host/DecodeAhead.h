// Decoding ahead of post-processing in a conversion run. A decoding thread
// picks and decodes the picture for output frame k+1 (the conversion
// clock's drop/hold decision and the decoding) while the Worker thread
// post-processes frame k and the plug-in encodes it. The colour conversion
// to 32 bits runs either on the decoding thread too, or, when the source can
// hand its pictures over (PictureSource::holdPicture), on a converting
// thread of its own from a copy of the picture, so that the decoder goes on
// with the next picture meanwhile. The thread that converts a frame's
// colours can also post-process it (resize, crop, letterbox) into one of
// two output bitmaps, so that the Worker only hands frames to the plug-in;
// a frame's output is then released one frame later, when the plug-in asks
// for the next frame and is done with it.
//
// Every step runs exactly as the Worker would run it for each frame, in the
// same order, so the frames, the clock's decisions and the input positions
// are the same as without decoding ahead. Frames alternate between two
// decoded-frame bitmaps of the same geometry (and two held pictures); a
// bitmap is written again only after the Worker has released the frame it
// held, so at most two frames wait at each stage.
//
// Ownership: the clock, the source, the bitmaps and the held pictures are
// the caller's; while the threads run (start .. the take that returns false,
// or stop) only they use the clock, the source and the held pictures.
// Threads: start, take, release and stop from one thread (the Worker).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "host/ConversionClock.h"

namespace quarn {

class Bitmap;
class HeldPicture;
struct PostProcessParams;
class PictureSource;

namespace host {

// One output frame's picture, ready for post-processing (or, with outputs
// in the set-up, post-processed).
struct AheadFrame {
  Bitmap* bitmap = nullptr;       // holds the converted picture
  Bitmap* output = nullptr;       // the post-processed frame, or null
  FetchResult fetch;              // the clock's decision for the frame
  int64_t inputPositionBytes = 0; // the source's position after the fetch
};

class DecodeAhead {
public:
  struct Setup {
    ConversionClock* clock = nullptr;
    PictureSource* source = nullptr;
    Bitmap* bitmaps[2] = {nullptr, nullptr};  // frame k goes into bitmaps[k % 2]
    // Non-null (and a source that can hold pictures): the colour conversion
    // runs on a thread of its own from these two holders.
    std::unique_ptr<HeldPicture>* held = nullptr;
    uint64_t maxFrames = 0;  // frames made at most; also ends after the end of the stream
    // Non-null: frame k is post-processed with *params into outputs[k % 2]
    // (the post-processing set up for these bitmaps and params).
    Bitmap* outputs[2] = {nullptr, nullptr};
    const PostProcessParams* params = nullptr;
    // With outputs: the decoding thread converts the colours itself (no
    // held copies) and the second thread only post-processes; for sources
    // that decode each picture on several threads, whose decoding thread
    // then has time to spare.
    bool convertWhileDecoding = false;
  };

  DecodeAhead() = default;
  ~DecodeAhead() { stop(); }
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Starts the threads. False (nothing started, nothing touched) when a
  // thread could not be created or a run is still going.
  bool start(const Setup& setup);
  // The next frame in order; waits until it is ready. False once the
  // threads have ended and every frame they made was taken: they are
  // joined, and the caller carries on with the clock and the source itself.
  bool take(AheadFrame* frame);
  // The frame last taken is done with; its bitmap may be written again.
  void release();
  // Ends the threads (after the frame each is working on) and joins them.
  // Frames not taken are discarded. Safe at any time, also when idle.
  void stop();
  bool running() const { return decoding_.joinable() || converting_.joinable(); }
  // Threads besides the Worker this run uses (0 when idle).
  int threadCount() const { return int(decoding_.joinable()) + int(converting_.joinable()); }
  // Any thread: the run's threads take on this priority index (as for
  // setThreadPriorityIndex) before their next frame; -1 leaves them as
  // created (with the Worker's priority).
  void requestPriority(int index) { priorityIndex_.store(index); }

private:
  void decodeLoop();
  void convertLoop();
  // The decoding thread's part of frame k; true at the end of the stream.
  bool decodeOne(uint64_t k);
  void convertOne(uint64_t k);
  // Converts into the frame's bitmap; without a picture the frame keeps the
  // previous frame's pixels, as the single bitmap of a plain run does. Then
  // post-processes it when the set-up asks for it.
  void convertFrame(uint64_t k, bool converted, AheadFrame* frame);
  void keepPreviousIfNone(uint64_t k, bool converted);
  void postProcess(uint64_t k, AheadFrame* frame);
  bool secondStage() const { return separateConversion_ || postOnly_; }
  // sourceThreads: also the source's helper threads (decoding thread only)
  void applyPriority(int* applied, bool sourceThreads);
  void join();

  Setup setup_;
  bool separateConversion_ = false;  // the second thread converts held pictures' colours
  bool postOnly_ = false;            // the second thread only post-processes
  std::thread decoding_, converting_;

  std::mutex mutex_;
  std::condition_variable changed_;
  AheadFrame decoded_[2];   // the decoding thread's results, by k % 2
  AheadFrame ready_[2];     // frames for take, by k % 2
  uint64_t decodedCount_ = 0;    // frames decoded (and held)
  uint64_t readyCount_ = 0;      // frames converted, ready for take
  uint64_t takenCount_ = 0;
  uint64_t releasedCount_ = 0;   // frames whose bitmap may be reused
  bool stopping_ = false;
  bool decodingDone_ = false;    // the decoding thread made its last frame
  bool readyDone_ = false;       // no frame will become ready any more

  std::atomic<int> priorityIndex_{-1};
};

}  // namespace host
}  // namespace quarn
