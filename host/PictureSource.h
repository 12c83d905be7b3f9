// Where a run takes its pictures from: the opened input's VideoDecoder in
// normal use (VideoDecoderPictures), a synthetic source in tests.
// Threads: positioned on the UI thread before the run, read during it on
// the Worker thread or, while the run decodes ahead, on its decoding thread
// (never on both at once).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/DamageSummary.h"

namespace quarn {

class Bitmap;
class VideoDecoder;

// A decoded picture copied out of its source, so that its colour conversion
// can run on another thread while the source decodes on.
class HeldPicture {
public:
  virtual ~HeldPicture() = default;
  // As PictureSource::convertInto at the time the picture was held.
  virtual bool convertInto(Bitmap& target) const = 0;
};

class PictureSource {
public:
  virtual ~PictureSource() = default;
  virtual int width() const = 0;   // pixels of the decoded picture
  virtual int height() const = 0;
  virtual double displayAspect() const = 0;  // height / width shown
  virtual void seek(int64_t positionBytes) = 0;
  virtual void resetDecoding(int idctChoice) = 0;
  // The next picture in display order; false at the end of the stream.
  // *ptsTicks27MHz: its presentation time (0 at the first pack after seek).
  virtual bool nextPicture(int64_t* ptsTicks27MHz) = 0;
  // Writes the current picture into the 32-bit bottom-up bitmap; false
  // (bitmap untouched) when there is none.
  virtual bool convertInto(Bitmap& target) = 0;
  virtual int64_t inputPositionBytes() const = 0;
  virtual int64_t inputSizeBytes() const = 0;

  // Whether holdPicture works for this source.
  virtual bool canHoldPictures() const { return false; }
  // Copies the current picture into *held, replacing it by a holder of this
  // source's kind when it is null or of another kind; a holder's buffers are
  // reused from picture to picture. Runs on the decoding thread; the holder
  // may then be converted on any thread.
  virtual void holdPicture(std::unique_ptr<HeldPicture>& held) { (void)held; }

  // Adds what damage did to the pictures since resetDecoding (pictures with
  // errors, concealed macroblocks, repaired time stamps). Called when no
  // picture is being decoded.
  virtual void addDamage(host::DamageSummary& summary) const { (void)summary; }
  // Sets how many threads decode each picture (1: the calling thread alone,
  // 0: one per processor); the pictures are the same for every count.
  virtual void setDecodingThreads(int threads) { (void)threads; }
  // Kernel ids of the threads besides the caller that decode for this
  // source, so that a run's priority reaches them too.
  virtual std::vector<int64_t> helperThreadIds() const { return {}; }
  // Threads that decode each picture now (after setDecodingThreads and
  // resetDecoding).
  virtual int decodingThreadsInUse() const { return 1; }
};

// The adapter over a VideoDecoder (not owned). A picture delivered without a
// new time (the last picture of a sequence) keeps the previous time.
class VideoDecoderPictures : public PictureSource {
public:
  explicit VideoDecoderPictures(VideoDecoder& decoder) : decoder_(decoder) {}
  int width() const override;
  int height() const override;
  double displayAspect() const override;
  void seek(int64_t positionBytes) override;
  void resetDecoding(int idctChoice) override;
  bool nextPicture(int64_t* ptsTicks27MHz) override;
  bool convertInto(Bitmap& target) override;
  int64_t inputPositionBytes() const override;
  int64_t inputSizeBytes() const override;
  bool canHoldPictures() const override { return true; }
  void holdPicture(std::unique_ptr<HeldPicture>& held) override;
  void addDamage(host::DamageSummary& summary) const override;
  void setDecodingThreads(int threads) override;
  std::vector<int64_t> helperThreadIds() const override;
  int decodingThreadsInUse() const override;

private:
  VideoDecoder& decoder_;
  int64_t lastPts_ = 0;
  // The engine's counts at resetDecoding (it counts for the process).
  int64_t picturesWithErrorsAtReset_ = 0;
  int64_t concealedAtReset_ = 0;
};

}  // namespace quarn
