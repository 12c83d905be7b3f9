// Where a run takes its pictures from: the opened input's VideoDecoder in
// normal use (VideoDecoderPictures), a synthetic source in tests.
// Threads: positioned on the UI thread before the run, read on the Worker
// thread during it.
#pragma once

#include <cstdint>

namespace quarn {

class Bitmap;
class VideoDecoder;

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

private:
  VideoDecoder& decoder_;
  int64_t lastPts_ = 0;
};

}  // namespace quarn
