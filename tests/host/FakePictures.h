// A picture source with chosen presentation times; each picture converts to
// a frame filled with a value derived from its index, so the recording
// plug-in's checksums tell the pictures apart. It can hand its pictures over
// for conversion on another thread (holdable), can say that it decodes on
// several threads (the run then converts on the decoding thread and
// post-processes on the second), and chosen pictures can fail to convert
// (the bitmap is then left as it was).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "host/PictureSource.h"
#include "postproc/Bitmap.h"

namespace quarn::test {

class FakePictures : public PictureSource {
public:
  FakePictures(std::vector<int64_t> pts, int width = 64, int height = 48)
      : pts_(std::move(pts)), width_(width), height_(height) {}

  // Pictures at start + k * period, k = 0 .. count-1.
  static std::vector<int64_t> regular(int count, double periodTicks, int64_t start = 0) {
    std::vector<int64_t> v;
    for (int k = 0; k < count; ++k) v.push_back(start + static_cast<int64_t>(k * periodTicks));
    return v;
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  double displayAspect() const override { return 0.75; }
  void seek(int64_t position) override { seekedTo = position; next_ = 0; }
  void resetDecoding(int idct) override { idctChoice = idct; }
  bool nextPicture(int64_t* pts) override {
    if (next_ >= pts_.size()) return false;
    current = static_cast<int>(next_);
    *pts = pts_[next_++];
    ++decodes;
    return true;
  }
  bool convertInto(Bitmap& target) override { return fill(current, target); }
  bool canHoldPictures() const override { return holdable; }
  int decodingThreadsInUse() const override { return decodingThreads; }
  void holdPicture(std::unique_ptr<HeldPicture>& held) override {
    auto* mine = dynamic_cast<Held*>(held.get());
    if (!mine) {
      held = std::make_unique<Held>(*this);
      mine = static_cast<Held*>(held.get());
    }
    mine->index = current;
  }
  int64_t inputPositionBytes() const override { return static_cast<int64_t>(next_) * 1000; }
  int64_t inputSizeBytes() const override { return static_cast<int64_t>(pts_.size()) * 1000; }

  int current = -1;  // index of the current picture
  int decodes = 0;
  bool holdable = true;
  int decodingThreads = 1;  // as a decoder of large pictures with slice threads would say
  std::set<int> failingConversions;  // pictures whose conversion fails
  int64_t seekedTo = -1;
  int idctChoice = 0;

private:
  struct Held : HeldPicture {
    explicit Held(const FakePictures& s) : source(s) {}
    bool convertInto(Bitmap& target) const override { return source.fill(index, target); }
    const FakePictures& source;
    int index = -1;
  };

  bool fill(int index, Bitmap& target) const {
    if (index < 0 || !target.pixels || failingConversions.count(index)) return false;
    uint32_t value = 0x00102030u + static_cast<uint32_t>(index) * 0x00010101u;
    for (int y = 0; y < target.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(target.pixels + static_cast<ptrdiff_t>(y) * target.pitch);
      for (int x = 0; x < target.width; ++x) row[x] = value;
    }
    return true;
  }

  std::vector<int64_t> pts_;
  std::size_t next_ = 0;
  int width_, height_;
};

}  // namespace quarn::test
