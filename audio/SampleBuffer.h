// A pull buffer between two stages of the audio chain. It holds up to its
// nominal size (block size x blocks) of data from its source and hands out
// the address of the next n bytes; the storage is twice the nominal size so
// that a refill made while less than the nominal size is held always has at
// least the nominal size free.
//
// Ownership: owns its storage; the source is borrowed and must outlive the
// buffer. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/SampleSource.h"

namespace quarn {

class SampleBuffer {
public:
  SampleBuffer(SampleSource* source, int blockBytes, int blocks);
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;

  // Hands out (in *out) the address of the next n bytes and returns the
  // result of the last produce call made on the source (the block size
  // before the first call; 0 once the source has ended). The address stays
  // valid until the next read. Once the source has ended, the bytes beyond
  // the last produced data read as silence (zero), never as stale data.
  int read(const uint8_t** out, int bytes);

  // Whether at least bytes of the source's data lie ahead of the read
  // position, pulling from the source as a read of that size would (nothing
  // is handed out; the next read sees the same bytes).
  bool holds(int bytes);

  int nominalBytes() const { return blockBytes_ * blocks_; }
  int storageBytes() const { return static_cast<int>(storage_.size()); }
  int fillBytes() const { return fill_; }
  int readPosition() const { return readPosition_; }
  int lastProduced() const { return lastProduced_; }
  // Bytes of the last read that came from the source (the rest, if any, is
  // the silence after its end).
  int lastReadDataBytes() const { return lastReadData_; }
  bool sourceEnded() const { return ended_; }
  // The source has ended and every byte it produced has been handed out.
  bool exhausted() const { return ended_ && readPosition_ >= dataEnd_; }

private:
  void refill(int wantedBytes);
  // Moves the unread bytes to the start and pulls until bytes are held.
  void compactAndRefill(int bytes);
  int dataAhead() const { return (ended_ ? dataEnd_ : fill_) - readPosition_; }

  SampleSource* source_;
  int blocks_;
  int blockBytes_;
  std::vector<uint8_t> storage_;  // 2 x blockBytes x blocks; 2-byte aligned
  int fill_ = 0;                  // bytes held from the start of storage
  int readPosition_ = 0;          // next byte to hand out
  int lastProduced_;
  bool ended_ = false;
  int dataEnd_ = 0;      // end of the source's data in storage once it has ended
  int lastReadData_ = 0;
};

}  // namespace quarn
