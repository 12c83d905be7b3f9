/*
 * Keeps a 64-bit bit window supplied from consecutive byte segments and searches start codes
 * through it. When a segment is used up, nextSegment() picks the next one: the segment set aside
 * by replay(), else a new packet payload or a piece of an inner PES packet, else the end padding.
 * loadedBytes_ counts the bytes taken from the segments; bit positions, the packet marks in ring_
 * and the rewinding in gatherSlices() and replay() depend on it, so code that moves ptr_ has to
 * adjust it too.
 */
#include "video/engine/BitBuffer.h"

#include <cstring>

#include "video/engine/Diagnostics.h"

namespace quarn::video {
namespace {

// 255 bytes rounded up to whole codes: the block that replaces the input
// once it has ended.
alignas(16) const uint8_t endPadding[256] = {
#define Q 0x00, 0x00, 0x01, 0xB7
#define Q8 Q, Q, Q, Q, Q, Q, Q, Q
    Q8, Q8, Q8, Q8, Q8, Q8, Q8, Q8
#undef Q8
#undef Q
};

inline uint64_t loadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

}  // namespace

void BitBuffer::attach(PacketReader* reader, int streamId) {
  reader_ = reader;
  streamId_ = streamId;
  reset();
}

// Keeps reader_, streamId_ and systemLayer_. With ptr_ equal to end_, the next access goes through
// fill() to nextSegment(), and clearing endOfInput_ lets the reader be asked again.
void BitBuffer::reset() {
  bits_ = 0;
  count_ = 0;
  ptr_ = end_ = nullptr;
  loadedBytes_ = 0;
  resumePending_ = false;
  resumePtr_ = resumeEnd_ = nullptr;
  endOfInput_ = false;
  outerPtr_ = outerEnd_ = nullptr;
  innerRemaining_ = 0;
  innerPadPending_ = false;
  for (auto& mark : ring_) mark = InfoMark{};
  ringHead_ = 0;
}

void BitBuffer::attachMemory(const uint8_t* data, size_t size, size_t offset) {
  reader_ = nullptr;
  systemLayer_ = false;
  reset();
  setSegment(data + offset, data + size);
  // Set after reset(), which zeroes the count, so that positions are relative to data[0] and not
  // to data + offset.
  loadedBytes_ = int64_t(offset);
}

void BitBuffer::setSegment(const uint8_t* begin, const uint8_t* end) {
  ptr_ = begin;
  end_ = end;
}

// The padding holds whole four-byte codes, so repeating the block continues the pattern without a
// break, and a search for a start code ends even after the input has run out.
void BitBuffer::padSegment() { setSegment(endPadding, endPadding + sizeof endPadding); }

// Fills the window to at least 57 valid bits.
void BitBuffer::fill() {
  while (count_ <= 56) {
    if (ptr_ == end_) {
      nextSegment();
      continue;
    }
    if (end_ - ptr_ >= 8) {
      // Counts only whole bytes that fit: with count_ 20, five bytes are taken and count_ becomes
      // 60. The four bits below belong to the next byte, which a later refill ORs in again
      // unchanged.
      int bytes = (64 - count_) >> 3;
      bits_ |= loadBigEndian64(ptr_) >> count_;
      count_ += bytes * 8;
      ptr_ += bytes;
      loadedBytes_ += bytes;
      return;
    }
    // Fewer than eight bytes are left, so an eight-byte load would read past the segment; single
    // bytes are placed directly below the valid bits instead.
    bits_ |= uint64_t(*ptr_++) << (56 - count_);
    count_ += 8;
    ++loadedBytes_;
  }
}

bool BitBuffer::fetchPacket() {
  if (!reader_) return false;
  for (;;) {
    // The packet is read into the slot after the head, but ringHead_ moves only when the packet is
    // accepted, so skipped packets of other streams reuse one slot.
    int next = (ringHead_ + 1) % ringSize;
    const uint8_t* payload = nullptr;
    PacketInfo& info = ring_[next].info;
    int n = reader_->readTimedPacket(&payload, &info);
    if (n <= 0) return false;
    if (info.streamId != streamId_ || !payload) continue;
    // A fetch happens only when the previous segment is used up, so loadedBytes_ is the position
    // of this packet's first byte.
    ring_[next].startByte = loadedBytes_;
    ring_[next].ptsTaken = false;
    ringHead_ = next;
    if (systemLayer_) {
      outerPtr_ = payload;
      outerEnd_ = payload + n;
    } else {
      setSegment(payload, payload + n);
    }
    return true;
  }
}

void BitBuffer::nextSegment() {
  if (resumePending_) {
    resumePending_ = false;
    setSegment(resumePtr_, resumeEnd_);
    return;
  }
  if (systemLayer_) {
    nextSystemSegment();
    return;
  }
  // endOfInput_ stays set until reset(), so the reader is not asked again after it has reported
  // the end; each further call repeats the padding.
  if (endOfInput_ || !fetchPacket()) {
    endOfInput_ = true;
    padSegment();
  }
}

// The window may already hold bytes of a newer packet than the one being parsed, so this walks
// back from the newest mark to the first that starts at or before the position. With marks at 0,
// 2000 and 4000, position 3998 gives the one at 2000. If none matches, the oldest mark is
// returned.
int BitBuffer::markAtPosition() const {
  int64_t pos = bytePosition();
  int best = ringHead_;
  for (int k = 0; k < ringSize; ++k) {
    int i = (ringHead_ - k + ringSize) % ringSize;
    best = i;
    if (ring_[i].startByte <= pos) break;
  }
  return best;
}

const PacketInfo& BitBuffer::infoAtPosition() const { return ring_[markAtPosition()].info; }

PacketInfo BitBuffer::takePictureInfo() {
  InfoMark& mark = ring_[markAtPosition()];
  PacketInfo info = mark.info;
  // A pts of 0 means no time stamp; the mark itself keeps its value, and only the returned copy is
  // cleared.
  if (mark.ptsTaken) info.pts = 0;
  else if (info.pts != 0) mark.ptsTaken = true;
  return info;
}

void BitBuffer::nextStartCode() {
  byteAlign();
  for (;;) {
    ensure32();
    uint32_t w = uint32_t(bits_ >> 40);
    if (w == 1) return;
    // skip the bytes that cannot start a prefix
    if ((w & 0xFF) > 1) skip(24);
    else if ((w & 0xFFFF) != 0) skip(16);
    else skip(8);
  }
}

void BitBuffer::skipSlices() {
  for (;;) {
    nextStartCode();
    uint32_t code = show32();
    // The padding's code 0x1B7 lies outside the slice range, so the loop also stops at the end of
    // the input.
    if (code < 0x101 || code > 0x1AF) return;
    skip(32);
  }
}

namespace {
inline bool isSliceCode(uint8_t code) { return code >= 0x01 && code <= 0xAF; }
}  // namespace

size_t BitBuffer::gatherSlices(std::vector<uint8_t>& out, std::vector<uint32_t>& starts) {
  out.clear();
  starts.clear();
  nextStartCode();
  ensure32();
  // the window holds whole bytes here (nextStartCode aligned it)
  const int windowBytes = count_ >> 3;
  for (int i = 0; i < windowBytes; ++i) out.push_back(uint8_t(bits_ >> (56 - 8 * i)));
  if (!isSliceCode(out[3])) {
    out.resize(4);
    return 0;  // the window is untouched
  }
  bits_ = 0;
  count_ = 0;
  starts.push_back(0);
  // Index 2 is the 0x01 of the first prefix. Starting at 3 also keeps out[k - 1] and out[k - 2]
  // within the vector.
  size_t next = 3;         // index from which to look for the 0x01 of a prefix
  size_t lastChunk = 0;    // bytes of out that came from the current segment
  const uint8_t* chunkStart = ptr_;
  for (;;) {
    // every prefix 00 00 01 whose code byte has arrived
    while (next < out.size()) {
      const void* hit = std::memchr(out.data() + next, 1, out.size() - next);
      if (!hit) {
        next = out.size();
        break;
      }
      const size_t k = size_t(static_cast<const uint8_t*>(hit) - out.data());
      if (out[k - 1] != 0 || out[k - 2] != 0) {
        next = k + 1;
        continue;
      }
      if (k + 1 >= out.size()) {
        // Searching resumes at this same 0x01 once more bytes arrive, so a start code split
        // between two segments is still found.
        next = k;  // the code byte is still to come
        break;
      }
      const size_t prefix = k - 2;
      if (isSliceCode(out[k + 1])) {
        starts.push_back(uint32_t(prefix));
        next = k + 1;
        continue;
      }
      // The ending start code: the bytes from it on go back to the input,
      // those of the current segment by moving back in it, the few before
      // (at most the window's eight) into the window.
      size_t back = out.size() - prefix;
      if (back <= lastChunk) {
        ptr_ = end_ - back;
        loadedBytes_ -= int64_t(back);
      } else {
        ptr_ = chunkStart;
        // The whole chunk is unread again, while the bytes put back into the window stay counted
        // as loaded. That leaves bytePosition() at the prefix.
        loadedBytes_ -= int64_t(lastChunk);
        const size_t inWindow = back - lastChunk;
        bits_ = 0;
        for (size_t i = 0; i < inWindow; ++i) bits_ |= uint64_t(out[prefix + i]) << (56 - 8 * i);
        count_ = int(inWindow * 8);
      }
      out.resize(prefix + 4);
      return prefix;
    }
    if (ptr_ == end_) {
      nextSegment();
      chunkStart = ptr_;
      lastChunk = 0;
      continue;
    }
    chunkStart = ptr_;
    lastChunk = size_t(end_ - ptr_);
    out.insert(out.end(), ptr_, end_);
    loadedBytes_ += int64_t(lastChunk);
    ptr_ = end_;
  }
}

void BitBuffer::replay(const uint8_t* data, size_t n) {
  // Built in a separate vector because ptr_ may still point into replay_ when a replay is under
  // way; replay_ is replaced only after its rest has been copied.
  std::vector<uint8_t> bytes(data, data + n);
  const int windowBytes = count_ >> 3;
  for (int i = 0; i < windowBytes; ++i) bytes.push_back(uint8_t(bits_ >> (56 - 8 * i)));
  if (resumePending_) {
    bytes.insert(bytes.end(), ptr_, end_);  // still inside an earlier replay: its rest follows
  } else {
    resumePtr_ = ptr_;
    resumeEnd_ = end_;
    resumePending_ = true;
  }
  replay_.swap(bytes);
  // The window's bytes are loaded a second time, so they are subtracted along with n. With 1000
  // loaded, 4 in the window and n 100, bytePosition() goes from 996 to 896.
  loadedBytes_ -= int64_t(n) + windowBytes;
  bits_ = 0;
  count_ = 0;
  setSegment(replay_.data(), replay_.data() + replay_.size());
}

// --- system layer inside the payload -------------------------------------

bool BitBuffer::outerByte(uint8_t* byte) {
  while (outerPtr_ == outerEnd_) {
    if (endOfInput_ || !fetchPacket()) {
      endOfInput_ = true;
      return false;
    }
  }
  *byte = *outerPtr_++;
  return true;
}

bool BitBuffer::skipOuter(int bytes) {
  while (bytes > 0) {
    if (outerPtr_ == outerEnd_) {
      if (endOfInput_ || !fetchPacket()) {
        endOfInput_ = true;
        return false;
      }
      continue;
    }
    int run = int(outerEnd_ - outerPtr_);
    if (run > bytes) run = bytes;
    outerPtr_ += run;
    bytes -= run;
  }
  return true;
}

void BitBuffer::nextSystemSegment() {
  for (;;) {
    if (innerPadPending_) {
      innerPadPending_ = false;
      padSegment();
      return;
    }
    if (endOfInput_ && outerPtr_ == outerEnd_) {
      padSegment();
      return;
    }
    if (innerRemaining_ > 0) {
      if (outerPtr_ == outerEnd_) {
        if (endOfInput_ || !fetchPacket()) {
          endOfInput_ = true;
          continue;
        }
      }
      // An inner PES payload may span several outer packets and is handed out piecewise, in place:
      // with 3000 bytes remaining and 2000 in the outer payload, the segments are 2000 and then up
      // to 1000 bytes.
      int run = int(outerEnd_ - outerPtr_);
      if (run > innerRemaining_) run = innerRemaining_;
      setSegment(outerPtr_, outerPtr_ + run);
      outerPtr_ += run;
      innerRemaining_ -= run;
      return;
    }
    parseSystemHeaders();
  }
}

// Reads system-layer headers until the payload of a 0xE0 PES packet starts
// (innerRemaining_ > 0), the ISO end code arrives, or the input ends.
void BitBuffer::parseSystemHeaders() {
  uint32_t window = 0xFFFFFFFF;
  uint8_t b = 0;
  for (;;) {
    if (!outerByte(&b)) return;
    window = (window << 8) | b;
    if ((window & 0xFFFFFF00) != 0x00000100) continue;
    uint32_t code = window;
    // Refilling with ones keeps bytes of this code from counting towards the next prefix.
    window = 0xFFFFFFFF;
    int id = int(code & 0xFF);
    if (id == 0xBA) {  // pack header
      uint8_t first;
      if (!outerByte(&first)) return;
      if ((first >> 6) == 1) {  // MPEG-2 pack: 9 more bytes, then stuffing
        if (!skipOuter(8)) return;
        uint8_t last;
        if (!outerByte(&last)) return;
        if (!skipOuter(last & 7)) return;
      } else if (!skipOuter(7)) {
        return;
      }
      continue;
    }
    if (id == 0xB9) {  // ISO end code
      innerPadPending_ = true;
      return;
    }
    if (id < 0xBB) {
      diagError("Unexpected startcode %08x in system layer\n", unsigned(code));
      // innerRemaining_ is still 0, so nextSystemSegment() calls again and the scan goes on behind
      // this code.
      return;
    }
    uint8_t hi, lo;
    if (!outerByte(&hi) || !outerByte(&lo)) return;
    int length = (hi << 8) | lo;
    if (id != 0xE0) {
      if (!skipOuter(length)) return;
      continue;
    }
    // PES header of the video stream
    int used = 0;
    if (!outerByte(&b)) return;
    ++used;
    if ((b >> 6) == 2) {  // MPEG-2 PES header
      uint8_t flags, headerLength;
      if (!outerByte(&flags) || !outerByte(&headerLength)) return;
      used += 2;
      if (!skipOuter(headerLength)) return;
      used += headerLength;
    } else {
      while (b == 0xFF) {  // stuffing
        if (!outerByte(&b)) return;
        ++used;
      }
      if ((b >> 6) == 1) {  // STD buffer field
        uint8_t t;
        if (!outerByte(&t) || !outerByte(&b)) return;
        used += 2;
      }
      if ((b >> 4) == 2) {
        if (!skipOuter(4)) return;
        used += 4;
      } else if ((b >> 4) == 3) {
        if (!skipOuter(9)) return;
        used += 9;
      } else if (b != 0x0F) {
        diagError("Error in packet header\n");
        return;
      }
    }
    // The length field counts the header bytes after it as well. With length 1000 and headerLength
    // 5, used is 3 + 5 = 8 and 992 payload bytes remain. When nothing remains, the scan continues
    // with the next header.
    innerRemaining_ = length - used;
    if (innerRemaining_ < 0) innerRemaining_ = 0;
    if (innerRemaining_ > 0) return;
  }
}

}  // namespace quarn::video
