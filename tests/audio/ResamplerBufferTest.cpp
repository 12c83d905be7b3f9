// The pull buffer of the audio chain: refill rule, the room it offers its
// source, and what it hands out after the source has ended.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/SampleBuffer.h"

namespace quarn {
namespace {

// Produces blocks of a counting byte pattern; optionally ends after a total,
// and records the room each call was offered.
class CountingSource : public SampleSource {
public:
  CountingSource(int blockBytes, long totalBytes = -1) : blockBytes_(blockBytes), total_(totalBytes) {}
  int produce(int16_t* destination, int capacityBytes) override {
    capacities.push_back(capacityBytes);
    long left = total_ < 0 ? blockBytes_ : std::min<long>(blockBytes_, total_ - produced_);
    int bytes = static_cast<int>(std::min<long>(left, capacityBytes));
    auto* out = reinterpret_cast<uint8_t*>(destination);
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((produced_ + i) * 7 + 1);
    produced_ += bytes;
    return bytes;
  }
  static uint8_t expected(long offset) { return static_cast<uint8_t>(offset * 7 + 1); }
  std::vector<int> capacities;

private:
  int blockBytes_;
  long total_;
  long produced_ = 0;
};

TEST(SampleBuffer, RefillMovesTheUnreadBytesAndCallsProduceOnce) {
  CountingSource source(192000);
  SampleBuffer buffer(&source, 192000, 1);
  EXPECT_EQ(buffer.storageBytes(), 384000);
  const uint8_t* p = nullptr;
  EXPECT_EQ(buffer.read(&p, 188000), 192000);  // first read: one block
  ASSERT_EQ(source.capacities.size(), 1u);
  EXPECT_EQ(buffer.fillBytes() - buffer.readPosition(), 4000);
  EXPECT_EQ(buffer.read(&p, 16344), 192000);
  ASSERT_EQ(source.capacities.size(), 2u);
  // The 4000 unread bytes moved to the front, the new block right behind.
  for (long i = 0; i < 16344; ++i) ASSERT_EQ(p[i], CountingSource::expected(188000 + i)) << i;
  EXPECT_EQ(buffer.fillBytes(), 196000);
  // The room offered is all the storage behind the held bytes, never less
  // than the nominal size.
  EXPECT_EQ(source.capacities[0], 384000);
  EXPECT_EQ(source.capacities[1], 380000);
}

TEST(SampleBuffer, ContinuousStreamOverManyReadSizes) {
  CountingSource source(4096);
  SampleBuffer buffer(&source, 4096, 10);
  long offset = 0;
  const int sizes[] = {7680, 7056, 1, 40960, 3, 40961, 16344};
  for (int round = 0; round < 20; ++round) {
    for (int n : sizes) {
      const uint8_t* p = nullptr;
      buffer.read(&p, n);
      for (int i = 0; i < n; ++i) ASSERT_EQ(p[i], CountingSource::expected(offset + i));
      offset += n;
    }
  }
  for (int c : source.capacities) EXPECT_GE(c, 4096);
}

TEST(SampleBuffer, AfterTheEndTheRestIsSilence) {
  // First a full storage of non-zero data so that stale bytes would show.
  CountingSource source(192000, 384000 + 1000);
  SampleBuffer buffer(&source, 192000, 1);
  const uint8_t* p = nullptr;
  long offset = 0;
  for (int i = 0; i < 48; ++i, offset += 8000) buffer.read(&p, 8000);
  ASSERT_EQ(offset, 384000);
  EXPECT_EQ(buffer.read(&p, 8000), 0);  // the source has ended
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], CountingSource::expected(384000 + i));
  for (int i = 1000; i < 8000; ++i) ASSERT_EQ(p[i], 0) << i;
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(buffer.read(&p, 7680), 0);
    for (int i = 0; i < 7680; ++i) ASSERT_EQ(p[i], 0);
  }
}

TEST(SampleBuffer, RequestLargerThanStorageIsServed) {
  CountingSource source(100);
  SampleBuffer buffer(&source, 100, 1);
  const uint8_t* p = nullptr;
  buffer.read(&p, 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], CountingSource::expected(i));
}

TEST(SampleBuffer, LastProducedIsTheBlockSizeBeforeAnyCall) {
  CountingSource source(100, 0);
  SampleBuffer buffer(&source, 100, 1);
  EXPECT_EQ(buffer.lastProduced(), 100);
  const uint8_t* p = nullptr;
  EXPECT_EQ(buffer.read(&p, 0), 100);  // nothing needed, nothing pulled
  EXPECT_TRUE(source.capacities.empty());
  EXPECT_EQ(buffer.read(&p, 4), 0);
  EXPECT_EQ(p[0], 0);
}

}  // namespace
}  // namespace quarn
