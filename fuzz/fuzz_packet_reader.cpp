// Fuzzes PacketReader: every packet of arbitrary bytes, read with the time
// base, with a repositioning and a timing reset half-way. Aborts when a
// returned packet breaks the reader's contract (payload outside its buffer,
// impossible lengths, a pack header returned as a packet, no progress) or
// the clock breaks come out of order, outside the input or miscounted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "input/PacketReader.h"

namespace {

class CheckedReader : public quarn::PacketReader {
public:
  const uint8_t* bufferBegin() const { return buffer_; }
  const uint8_t* bufferEnd() const { return buffer_ + bufferSize; }
};

void check(bool ok) {
  if (!ok) std::abort();
}

class BreakChecker : public quarn::ClockBreakObserver {
public:
  explicit BreakChecker(int64_t size) : size_(size) {}
  void onClockBreak(const quarn::ClockBreak& b) override {
    check(b.byteOffset > lastOffset_ && b.byteOffset < size_);
    check(b.volume == 0);
    lastOffset_ = b.byteOffset;
    ++count;
  }
  void restart() {
    lastOffset_ = -1;
    count = 0;
  }
  int64_t count = 0;

private:
  int64_t size_;
  int64_t lastOffset_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::InputFile file;
  if (!file.openMemory(data, static_cast<int64_t>(size))) return 0;
  CheckedReader reader;
  check(reader.attachFile(&file));
  BreakChecker breaks(static_cast<int64_t>(size));
  reader.setClockBreakObserver(&breaks);
  reader.resetTiming();
  const int64_t seekTo = size > 0 ? static_cast<int64_t>(data[0]) * static_cast<int64_t>(size) / 256 : 0;
  bool repositioned = false;
  size_t packets = 0;
  for (;;) {
    const uint8_t* payload = nullptr;
    quarn::PacketInfo info;
    const int64_t before = file.tell();
    const int n = reader.readTimedPacket(&payload, &info);
    if (n == 0) {
      check(info.payloadLength == 255);
      check(breaks.count == reader.clockBreakCount());
      if (repositioned) break;
      repositioned = true;
      file.seek(seekTo);
      reader.resetTiming();
      breaks.restart();
      continue;
    }
    check(file.tell() > before);
    check(n == info.payloadLength);
    check(info.streamId != 0xBA && info.streamId >= 0 && info.streamId <= 0xFF);
    const bool pes = (info.streamId >= 0xC0 && info.streamId <= 0xEF) || info.streamId == 0xBD;
    if (pes) {
      check(n > 0 && n <= 65535);
      check(payload >= reader.bufferBegin() && payload + n <= reader.bufferEnd());
    } else {
      check(n == 255);
    }
    check(info.subStreamId >= 0 && info.subStreamId <= 0xFF);
    check(++packets <= size + 1);
  }
  return 0;
}
