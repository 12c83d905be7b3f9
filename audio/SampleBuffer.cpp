#include "audio/SampleBuffer.h"

#include <algorithm>
#include <cstring>

namespace quarn {

SampleBuffer::SampleBuffer(SampleSource* source, int blockBytes, int blocks)
    : source_(source),
      blocks_(blocks),
      blockBytes_(blockBytes),
      storage_(static_cast<size_t>(2) * blockBytes * blocks),
      lastProduced_(blockBytes) {}

// Pulls blocks until the nominal size (and at least wantedBytes) is held or
// the source has ended. The
// source is told how much room is left, so a long block can never be written
// past the storage.
void SampleBuffer::refill(int wantedBytes) {
  while ((fill_ < nominalBytes() || fill_ < wantedBytes) && !ended_) {
    int room = storageBytes() - fill_;
    auto* destination = reinterpret_cast<int16_t*>(storage_.data() + fill_);
    int produced = source_->produce(destination, room);
    if (produced < 0 || produced > room) produced = 0;  // a broken source ends the chain
    lastProduced_ = produced;
    fill_ += produced;
    if (produced == 0) ended_ = true;
  }
  if (ended_) lastProduced_ = 0;
}

void SampleBuffer::compactAndRefill(int bytes) {
  int unread = fill_ > readPosition_ ? fill_ - readPosition_ : 0;
  if (unread > 0) std::memmove(storage_.data(), storage_.data() + readPosition_, unread);
  fill_ = unread;
  readPosition_ = 0;
  // A request larger than the storage (never made by the chain) grows it
  // once rather than handing out memory beyond its end.
  if (bytes > storageBytes()) storage_.resize(static_cast<size_t>(bytes) + nominalBytes());
  refill(bytes);
  dataEnd_ = fill_;
}

bool SampleBuffer::holds(int bytes) {
  if (bytes <= 0 || dataAhead() >= bytes) return true;
  if (ended_) return false;
  compactAndRefill(bytes);
  return dataAhead() >= bytes;
}

int SampleBuffer::read(const uint8_t** out, int bytes) {
  if (bytes < 0) bytes = 0;
  if (fill_ - readPosition_ < bytes) {
    compactAndRefill(bytes);
    if (fill_ < bytes) {
      // The source has ended: what follows the last data is silence.
      std::memset(storage_.data() + fill_, 0, bytes - fill_);
      fill_ = bytes;
    }
  }
  const int dataLeft = ended_ ? std::max(dataEnd_ - readPosition_, 0) : bytes;
  lastReadData_ = std::min(bytes, dataLeft);
  *out = storage_.data() + readPosition_;
  readPosition_ += bytes;
  return lastProduced_;
}

}  // namespace quarn
