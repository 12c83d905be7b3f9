// The pictures of a trial encode (the size prediction of outputs whose size
// follows the pictures): a few runs of consecutive pictures taken from
// places spread evenly over the input from the run's start position, each
// run lasting a fixed number of output frames. The runs are put one after
// the other on one clock, so that the run's frame-rate rule treats them as
// one stream.
//
// Ownership: the source is borrowed (the opened input's pictures) and must
// outlive this object. Threads: as PictureSource.
#pragma once

#include <cstdint>

#include "host/PictureSource.h"

namespace quarn {

class SamplePictures : public PictureSource {
public:
  SamplePictures(PictureSource& source, int segments, uint32_t framesPerSegment, int64_t periodTicks);

  int width() const override { return source_.width(); }
  int height() const override { return source_.height(); }
  double displayAspect() const override { return source_.displayAspect(); }
  // The run's start position: the first run starts there, the others are
  // spread over the rest of the input.
  void seek(int64_t positionBytes) override;
  void resetDecoding(int idctChoice) override;
  bool nextPicture(int64_t* ptsTicks27MHz) override;
  bool convertInto(Bitmap& target) override { return source_.convertInto(target); }
  int64_t inputPositionBytes() const override { return source_.inputPositionBytes(); }
  int64_t inputSizeBytes() const override { return source_.inputSizeBytes(); }
  bool canHoldPictures() const override { return source_.canHoldPictures(); }
  void holdPicture(std::unique_ptr<HeldPicture>& held) override { source_.holdPicture(held); }

  // Where segment i starts in the input, bytes.
  int64_t segmentPosition(int i) const;

private:
  bool openSegment(int i);

  PictureSource& source_;
  int segments_;
  uint32_t framesPerSegment_;
  int64_t periodTicks_;
  int64_t startBytes_ = 0;
  int idct_ = 1;
  int segment_ = 0;
  bool first_ = true;        // the segment's first picture is still to come
  int64_t baseTicks_ = 0;    // the segment's first picture time in the source
};

}  // namespace quarn
