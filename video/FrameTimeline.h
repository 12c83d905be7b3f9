// The video decoder's delivery bookkeeping: which decoded pictures may be
// delivered after a positioning (counted in GOP headers), the time stamps
// noted at each picture header, and the presentation time given to each
// delivered picture, measured or interpolated (with 3:2-pulldown tracking).
// Pure logic with no engine dependency; owned by the VideoDecoder and driven
// from its decoding thread. All times are 27 MHz ticks.
#pragma once

#include <cstdint>

#include "video/FrameTime.h"

namespace quarn {

struct TimeSlot {
  int64_t pts = 0;  // corrected PTS, 0 = none
  int64_t scr = 0;  // corrected SCR of the pack in front of the picture
  int temporalReference = -1;  // of the picture, -1 = none
  int64_t gop = 0;             // which GOP it belongs to (counted from the start)
};

class FrameTimeline {
public:
  static constexpr int ptsTableSize = 1024;  // indexed by temporal_reference (10 bits)
  static constexpr int estimateSpan = 512;   // entries estimatePts looks at
  static constexpr int unknownGopLength = 512;
  static constexpr int maxLostPictures = 8;

  enum CodingType : int { codingI = 1, codingP = 2, codingB = 3 };

  // Positioning: positionedAtStart becomes (position == 0).
  void notePositioned(int64_t positionBytes);
  // Restart of decoding: clears the table, the slots and the interpolation
  // state; re-arms the GOP counter when positioned away from byte 0.
  void restart();
  // The engine's iDCT preparation also forgets the GOP length.
  void forgetGopLength();

  // Header events, in stream order.
  void onGopHeader();
  void onPictureHeader(int temporalReference, int codingType, int64_t packetPts,
                       int64_t packetScr);
  // Output rule, asked when a picture has been decoded and before the
  // standard reordering: false withholds what the picture would deliver.
  bool allowOutput(bool closedGop);
  // A picture was delivered by the reordering of a picture of codingType:
  // a B picture delivers itself, an I or P picture the previous reference.
  void noteDelivered(int codingType);
  // Whether the last reference frame of a sequence may be delivered: not
  // while no GOP header has been met since a positioning away from byte 0
  // (that frame was then decoded from references never seen).
  bool lastFrameAllowed() const { return gopsSinceReset_ >= 0; }
  // The last reference frame of a sequence was delivered: it is the latest
  // reference picture, whose time fill() then gives.
  void noteLastFrameDelivered() {
    outputSlot_ = currentRef_;
    positionedAtStart_ = true;
  }

  // Presentation time of the picture just delivered; then advances the
  // display counter. progressiveFrame / repeatFirstField are those of the
  // picture decoded last. An interpolated time steps one coded period (1.25
  // in 3:2 pulldown) per picture of display order: when the picture's
  // temporal_reference says that pictures of its GOP before it were never
  // delivered (lost to damage, at most maxLostPictures), their periods too.
  void fill(FrameTime* time, double codedPeriodSeconds, bool progressiveFrame,
            bool repeatFirstField);
  // Time of display slot n estimated from the nearest known table entry;
  // the output slot's SCR when the table knows nothing else.
  int64_t estimatePts(int n, double codedPeriodSeconds) const;

  // ---- inspection ----
  bool positionedAtStart() const { return positionedAtStart_; }
  int gopsSinceReset() const { return gopsSinceReset_; }
  int picInGop() const { return picInGop_; }
  int gopLength() const { return gopLength_; }
  int displayIndex() const { return displayIndex_; }
  bool gopHeaderSeen() const { return gopHeaderSeen_; }
  void clearGopHeaderSeen() { gopHeaderSeen_ = false; }
  bool pulldown() const { return pulldown_; }
  int64_t lastPts() const { return lastPts_; }
  const TimeSlot& outputSlot() const { return outputSlot_; }
  int64_t tableEntry(int temporalReference) const {
    return ptsTable_[temporalReference & (ptsTableSize - 1)];
  }

private:
  void clearTable();

  bool positionedAtStart_ = true;
  bool positionedAtZero_ = true;  // the last positioning was to byte 0
  int gopsSinceReset_ = 0;
  int picInGop_ = -1;
  int lastPicInGop_ = -1;
  int gopLength_ = unknownGopLength;
  bool gopHeaderSeen_ = false;
  int64_t ptsTable_[ptsTableSize] = {};

  TimeSlot bSlot_, currentRef_, previousRef_, outputSlot_;
  int64_t lastPts_ = 0;
  bool havePts_ = false;
  int64_t gopCount_ = 0;
  TimeSlot lastDelivered_;  // the slot of the picture delivered last
  int displayIndex_ = 0;
  bool pulldown_ = false;
  bool previousRepeat_ = false;
};

}  // namespace quarn
