// The queue of complete audio frames waiting to be decoded or copied.
#include <cstring>

#include "audio/AudioFraming.h"

namespace quarn {

FrameQueue::~FrameQueue() {
  AudioFrame* entry = tail_;
  while (entry != nullptr) {
    // Read before the delete, which destroys the link.
    AudioFrame* previous = entry->previous;
    delete[] entry->bytes;
    delete entry;
    entry = previous;
  }
}

// Copies the bytes, so the caller may reuse its buffer; the returned entry stays owned by the
// queue until remove or the destructor frees it.
AudioFrame* FrameQueue::append(const uint8_t* bytes, uint32_t length, const AudioTime& time) {
  auto* entry = new AudioFrame;
  entry->bytes = new uint8_t[length > 0 ? length : 1];
  if (length > 0) std::memcpy(entry->bytes, bytes, length);
  entry->length = length;
  entry->pts = time.pts;
  entry->hasPts = time.hasPts;
  entry->previous = tail_;
  if (tail_ != nullptr) {
    tail_->next = entry;
  } else {
    head_ = entry;
  }
  tail_ = entry;
  ++count_;
  return entry;
}

// Unlinks from any position, but the entry must belong to this queue. Its bytes are freed too, so
// use them first. Removing the sole entry takes both else branches and leaves head_ and tail_
// null.
void FrameQueue::remove(AudioFrame* entry) {
  if (entry == nullptr) return;
  if (entry->previous != nullptr) {
    entry->previous->next = entry->next;
  } else {
    head_ = entry->next;
  }
  if (entry->next != nullptr) {
    entry->next->previous = entry->previous;
  } else {
    tail_ = entry->previous;
  }
  --count_;
  delete[] entry->bytes;
  delete entry;
}

}  // namespace quarn
