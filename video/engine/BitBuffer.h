// The engine's bit buffer: a 64-bit look-ahead window over the elementary
// video stream. Bytes come in place from the payloads of the PacketReader's
// packets of one stream id (or, with system-layer parsing on, from the PES
// packets of a program stream carried inside those payloads). At the end of
// the input the stream continues with sequence_end_codes (0x000001B7).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/PacketReader.h"

namespace quarn::video {

class BitBuffer {
public:
  void attach(PacketReader* reader, int streamId);
  void setSystemLayer(bool on) { systemLayer_ = on; }
  bool systemLayer() const { return systemLayer_; }
  void reset();  // empty window and block; the next access refills
  // Reads data[offset, size) (no reader; then the end padding); positions
  // count from data[0]. The bytes must outlive the reading.
  void attachMemory(const uint8_t* data, size_t size, size_t offset);

  // Window access. show/get take 1..32 bits; the window holds at least 32
  // valid bits after ensure32().
  void ensure32() {
    if (count_ >= 32) return;
    if (end_ - ptr_ >= 8) {  // common case: refill from the segment in one load
      refillFast();
      return;
    }
    fill();
  }
  uint32_t show(int n) {
    ensure32();
    return uint32_t(bits_ >> (64 - n));
  }
  uint32_t show32() {
    ensure32();
    return uint32_t(bits_ >> 32);
  }
  void skip(int n) {  // n <= 32 and n <= valid bits (after ensure32)
    bits_ <<= n;
    count_ -= n;
  }
  uint32_t get(int n) {
    uint32_t v = show(n);
    skip(n);
    return v;
  }
  uint32_t get1() { return get(1); }
  // Unchecked variants for hot loops that called ensure32() themselves.
  uint32_t peekRaw(int n) const { return uint32_t(bits_ >> (64 - n)); }
  uint64_t window() const { return bits_; }
  int validBits() const { return count_; }

  // Bytes of the current segment not yet loaded into the window.
  ptrdiff_t segmentBytesLeft() const { return end_ - ptr_; }

  void byteAlign() { skip(count_ & 7); }
  void nextStartCode();  // byte-align, then skip to the next 0x000001 prefix
  // Skips to the next start code and, while it is a slice start code
  // (0x101..0x1AF), past it; stops in front of the first other start code.
  void skipSlices();

  // Byte index (from the last reset) of the next unread byte of the window.
  int64_t bytePosition() const { return loadedBytes_ - (count_ >> 3); }
  // Bits consumed since the last reset.
  int64_t bitPosition() const { return loadedBytes_ * 8 - count_; }

  // The slices of a picture in one piece, for decoding them on several
  // threads: from the next start code, while it is a slice start code
  // (0x101..0x1AF), every byte up to the first other start code is copied
  // into out (the slices' start codes included), followed by the four bytes
  // of that start code; starts receives each slice's offset in out. The
  // buffer is left in front of that start code, as nextStartCode would leave
  // it. Returns the offset of the ending start code in out.
  size_t gatherSlices(std::vector<uint8_t>& out, std::vector<uint32_t>& starts);
  // Goes back over bytes already read: the stream continues with data[0, n)
  // and then with the window's bytes and the rest of the input, and the
  // positions are those of the bytes read again (data must be the n bytes
  // just before the window, which must be byte-aligned, as gatherSlices
  // leaves it). The bytes are copied.
  void replay(const uint8_t* data, size_t n);
  // PacketInfo of the packet that delivered the byte at bytePosition().
  const PacketInfo& infoAtPosition() const;
  // The same for a picture start code at bytePosition(): a packet's PTS
  // belongs to the first picture that starts in it, so every later picture
  // starting in the same packet gets pts 0 (no time stamp of its own; its
  // time is interpolated).
  PacketInfo takePictureInfo();
  const PacketInfo& lastInfo() const { return ring_[ringHead_].info; }
  bool atEndOfInput() const { return endOfInput_; }

  // The window state copied into locals for a hot loop (the block layer), so
  // that it stays in registers across the codes of a block. While a Local is
  // live, only it may touch the buffer; store() writes the state back and
  // must be called before the buffer is used again (the destructor does it).
  class Local {
  public:
    explicit Local(BitBuffer& b) : b_(b) { load(); }
    ~Local() { store(); }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
    void ensure32() {
      if (count_ >= 32) return;
      if (end_ - ptr_ >= 8) refill();
      else slowFill();
    }
    // ensure32 for a stretch of codes known to end at least 8 bytes before
    // the end of the current segment (see bytesLeft): never leaves it.
    void ensure32InSegment() {
      if (count_ < 32) refill();
    }
    // The same for codes of at most 24 bits (MPEG-2 DCT coefficients): a
    // refill leaves at least 56 valid bits, so it is needed less often.
    void ensure24InSegment() {
      if (count_ < 24) refill();
    }
    uint32_t show32() const { return uint32_t(bits_ >> 32); }
    uint64_t window() const { return bits_; }  // next bit at bit 63
    void skip(int n) {  // n <= 32 and n <= valid bits (after ensure32)
      bits_ <<= n;
      count_ -= n;
    }
    uint32_t show(int n) {  // 1..32 bits
      ensure32();
      return uint32_t(bits_ >> (64 - n));
    }
    uint32_t get(int n) {  // 1..32 bits
      uint32_t v = show(n);
      skip(n);
      return v;
    }
    void store() {
      b_.loadedBytes_ += ptr_ - b_.ptr_;
      b_.ptr_ = ptr_;
      b_.bits_ = bits_;
      b_.count_ = count_;
    }

  private:
    void load() {
      bits_ = b_.bits_;
      count_ = b_.count_;
      ptr_ = b_.ptr_;
      end_ = b_.end_;
    }
    // Loads eight bytes and counts the whole bytes that fit below 64 bits
    // (count_ <= 63 here, so 63 - count_ == count_ ^ 63 and the new count is
    // 56 + count_ % 8 == count_ | 56): fewer instructions than counting up
    // to 64, and it keeps the invariant on the bits below count_.
    void refill() {
      uint64_t v;
      __builtin_memcpy(&v, ptr_, 8);
      bits_ |= __builtin_bswap64(v) >> count_;
      ptr_ += unsigned(count_ ^ 63) >> 3;
      count_ |= 56;
    }
    void slowFill() {  // segment ends: the buffer's own refill
      store();
      b_.ensure32();
      load();
    }
    BitBuffer& b_;
    uint64_t bits_;
    int count_;
    const uint8_t* ptr_;
    const uint8_t* end_;
  };

private:
  void refillFast() {
    int bytes = (64 - count_) >> 3;
    uint64_t v;
    __builtin_memcpy(&v, ptr_, 8);
    bits_ |= __builtin_bswap64(v) >> count_;
    count_ += bytes * 8;
    ptr_ += bytes;
    loadedBytes_ += bytes;
  }
  void fill();
  void nextSegment();
  void setSegment(const uint8_t* begin, const uint8_t* end);
  void padSegment();
  bool fetchPacket();  // next payload of streamId into block_; false at the end
  // system-layer path
  void nextSystemSegment();
  bool outerByte(uint8_t* byte);
  bool skipOuter(int bytes);
  void parseSystemHeaders();

  struct InfoMark {
    int64_t startByte = 0;
    PacketInfo info;
    bool ptsTaken = false;  // a picture starting in this packet took its PTS
  };
  int markAtPosition() const;
  static constexpr int ringSize = 8;

  // Next bit at bit 63. The bits below count_ are either 0 or the bytes that
  // follow in the current segment (a refill loads eight bytes and counts only
  // the whole bytes that fit): OR-ing those bytes in again changes nothing,
  // so a refill needs no mask.
  uint64_t bits_ = 0;
  int count_ = 0;
  const uint8_t* ptr_ = nullptr;  // current segment of elementary bytes
  const uint8_t* end_ = nullptr;
  int64_t loadedBytes_ = 0;       // bytes moved into the window since reset

  // replay(): the segment to go on with once the replayed bytes are read
  std::vector<uint8_t> replay_;
  const uint8_t* resumePtr_ = nullptr;
  const uint8_t* resumeEnd_ = nullptr;
  bool resumePending_ = false;

  PacketReader* reader_ = nullptr;
  int streamId_ = 0xE0;
  bool systemLayer_ = false;
  bool endOfInput_ = false;

  // outer packet payload (system-layer mode)
  const uint8_t* outerPtr_ = nullptr;
  const uint8_t* outerEnd_ = nullptr;
  int innerRemaining_ = 0;
  bool innerPadPending_ = false;

  InfoMark ring_[ringSize];
  int ringHead_ = 0;
};

}  // namespace quarn::video
