/*
 * Builds program streams in memory for tests. The building methods append to one buffer, out_, and
 * return the writer, so a chain of calls reads in stream order. The current layout decides how
 * pack() and pes() write their fields; private stream 1, padding and packetize() are put together
 * from those two. Length fields are first written as zeros and filled in once the bytes behind
 * them are known.
 */
#include "support/PsWriter.h"

#include <algorithm>
#include <cstdio>

namespace quarn::test {
namespace {

// MSB-first bit packer for the header fields.
class BitPacker {
public:
  explicit BitPacker(Bytes& out) : out_(out) {}
  // Takes the low bits of value, highest first. A byte reaches out only with its eighth bit, and
  // leftover bits are lost with the packer, so the widths in a header must add up to a multiple of
  // 8 before other code pushes to out.
  void put(uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1));
      if (++count_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        count_ = 0;
      }
    }
  }

private:
  Bytes& out_;
  uint8_t acc_ = 0;
  int count_ = 0;
};

void putStartCode(Bytes& out, int code) {
  out.push_back(0);
  out.push_back(0);
  out.push_back(1);
  out.push_back(static_cast<uint8_t>(code));
}

// Overwrites two bytes that out must already hold, high byte first; bits of length above 16 are
// dropped.
void putLength16(Bytes& out, size_t at, int length) {
  out[at] = static_cast<uint8_t>((length >> 8) & 0xFF);
  out[at + 1] = static_cast<uint8_t>(length & 0xFF);
}

bool hasNoHeaderFields(int streamId) { return streamId == 0xBE || streamId == 0xBF; }

}  // namespace

// The widths add up to 40 bits. Example: prefix 2 and 90000 (one second) split into 0, 2 and
// 24464, which gives 21 00 05 BF 21 with the marker bits. A negative value wraps to 33 bits.
void PsWriter::putTimeStamp(Bytes& out, int prefix4, int64_t ts90k) {
  const uint64_t ts = static_cast<uint64_t>(ts90k) & 0x1FFFFFFFFull;
  BitPacker b(out);
  b.put(prefix4, 4);
  b.put(ts >> 30, 3);
  b.put(1, 1);
  b.put((ts >> 15) & 0x7FFF, 15);
  b.put(1, 1);
  b.put(ts & 0x7FFF, 15);
  b.put(1, 1);
}

Bytes PsWriter::countingPayload(int length, int start) {
  Bytes b(static_cast<size_t>(length > 0 ? length : 0));
  for (int i = 0; i < length; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i);
  return b;
}

// The MPEG-1 header has no room for the extension or stuffing, so both are ignored there. Note
// that mpeg2Pack() takes the extension before the mux rate.
PsWriter& PsWriter::pack(int64_t scr90k, int muxRate, int scrExtension27MHz, int stuffingBytes) {
  if (layout_ == Layout::mpeg1) return mpeg1Pack(scr90k, muxRate);
  return mpeg2Pack(scr90k, scrExtension27MHz, muxRate, stuffingBytes);
}

PsWriter& PsWriter::mpeg1Pack(int64_t scr90k, int muxRate) {
  // ISO/IEC 11172-1 2.4.3.2: '0010' SCR[32..30] '1' SCR[29..15] '1'
  // SCR[14..0] '1' '1' mux_rate(22) '1'.
  putStartCode(out_, 0xBA);
  // The MPEG-1 SCR has the same bit pattern as a PTS with prefix 0010, so the time stamp helper
  // serves for both.
  putTimeStamp(out_, 0x2, scr90k);
  BitPacker b(out_);
  b.put(1, 1);
  b.put(static_cast<uint64_t>(muxRate) & 0x3FFFFF, 22);
  b.put(1, 1);
  return *this;
}

PsWriter& PsWriter::mpeg2Pack(int64_t scrBase90k, int scrExtension27MHz, int muxRate, int stuffingBytes) {
  // ISO/IEC 13818-1 2.5.3.3: '01' SCR_base[32..30] '1' [29..15] '1' [14..0]
  // '1' SCR_ext(9) '1' mux_rate(22) '11' reserved(5) stuffing_length(3).
  putStartCode(out_, 0xBA);
  const uint64_t base = static_cast<uint64_t>(scrBase90k) & 0x1FFFFFFFFull;
  // The two-bit prefix shifts every later field, so putTimeStamp() does not fit here. The puts add
  // up to 80 bits, so the last byte is out before the stuffing is pushed.
  BitPacker b(out_);
  b.put(1, 2);
  b.put(base >> 30, 3);
  b.put(1, 1);
  b.put((base >> 15) & 0x7FFF, 15);
  b.put(1, 1);
  b.put(base & 0x7FFF, 15);
  b.put(1, 1);
  b.put(static_cast<uint64_t>(scrExtension27MHz) & 0x1FF, 9);
  b.put(1, 1);
  b.put(static_cast<uint64_t>(muxRate) & 0x3FFFFF, 22);
  b.put(3, 2);
  b.put(0x1F, 5);
  b.put(static_cast<uint64_t>(stuffingBytes) & 7, 3);
  // Masked like the length field above, so that the field and the bytes written agree: 9 gives 1
  // in both.
  for (int i = 0; i < (stuffingBytes & 7); ++i) out_.push_back(0xFF);
  return *this;
}

PsWriter& PsWriter::systemHeader(const std::vector<int>& streamIds, int rateBound) {
  putStartCode(out_, 0xBB);
  const size_t lengthAt = out_.size();
  out_.push_back(0);
  out_.push_back(0);
  int audio = 0, video = 0;
  // Ids 0xC0 to 0xDF and 0xBD count as audio, 0xE0 to 0xEF as video. Other ids are listed below
  // but not counted, and a repeated id counts again.
  for (int id : streamIds) {
    if ((id & 0xE0) == 0xC0 || id == 0xBD) ++audio;
    if ((id & 0xF0) == 0xE0) ++video;
  }
  BitPacker b(out_);
  b.put(1, 1);
  b.put(static_cast<uint64_t>(rateBound) & 0x3FFFFF, 22);
  b.put(1, 1);
  b.put(audio & 0x3F, 6);
  b.put(0, 1);  // fixed_flag
  b.put(0, 1);  // CSPS_flag
  b.put(1, 1);  // system_audio_lock_flag
  b.put(1, 1);  // system_video_lock_flag
  b.put(1, 1);
  b.put(video & 0x1F, 5);
  b.put(0, 1);  // packet_rate_restriction_flag
  b.put(0x7F, 7);
  for (int id : streamIds) {
    const bool isVideo = (id & 0xF0) == 0xE0;
    b.put(static_cast<uint64_t>(id) & 0xFF, 8);
    b.put(3, 2);
    b.put(isVideo ? 1 : 0, 1);              // buffer bound scale: 1024 for video, 128 else
    b.put(isVideo ? 232 : 32, 13);          // 232 KiB video, 4 KiB audio
  }
  // The length leaves out its own two bytes. Two streams give 6 fixed bytes plus 2 x 3, so 12.
  putLength16(out_, lengthAt, static_cast<int>(out_.size() - lengthAt - 2));
  return *this;
}

PsWriter& PsWriter::pes(int streamId, const Bytes& payload, const PesOptions& o) {
  putStartCode(out_, streamId);
  const size_t lengthAt = out_.size();
  out_.push_back(0);
  out_.push_back(0);
  const size_t bodyAt = out_.size();
  if (!hasNoHeaderFields(streamId)) {
    const bool pts = o.pts90k.has_value();
    const bool dts = pts && o.dts90k.has_value();
    if (layout_ == Layout::mpeg1) {
      // MPEG-1 has no header length byte: stuffing must come first, where a reader can skip the
      // 0xFF bytes until another value appears. In MPEG-2 it follows the time stamps.
      for (int i = 0; i < o.stuffingBytes; ++i) out_.push_back(0xFF);
      if (o.mpeg1StdBuffer) {
        out_.push_back(0x60);  // '01' scale=1 size high bits
        out_.push_back(0xE8);
      }
      if (dts) {
        putTimeStamp(out_, 0x3, *o.pts90k);
        putTimeStamp(out_, 0x1, *o.dts90k);
      } else if (pts) {
        putTimeStamp(out_, 0x2, *o.pts90k);
      } else {
        // Without time stamps this byte closes the MPEG-1 header.
        out_.push_back(0x0F);
      }
    } else {
      out_.push_back(0x81);  // '10' not scrambled, not prioritised, original
      out_.push_back(static_cast<uint8_t>(dts ? 0xC0 : pts ? 0x80 : 0x00));
      // Counts the bytes after the length byte: PTS, DTS and 3 stuffing bytes give 13. An override
      // changes the stored byte, not what is written after it.
      const int dataLength = (dts ? 10 : pts ? 5 : 0) + o.stuffingBytes;
      out_.push_back(static_cast<uint8_t>(o.headerDataLengthOverride >= 0 ? o.headerDataLengthOverride
                                                                          : dataLength));
      if (dts) {
        putTimeStamp(out_, 0x3, *o.pts90k);
        putTimeStamp(out_, 0x1, *o.dts90k);
      } else if (pts) {
        putTimeStamp(out_, 0x2, *o.pts90k);
      }
      for (int i = 0; i < o.stuffingBytes; ++i) out_.push_back(0xFF);
    }
  }
  out_.insert(out_.end(), payload.begin(), payload.end());
  // Header fields count too: an MPEG-2 packet with a PTS and 100 payload bytes has length 3 + 5 +
  // 100 = 108.
  const int length = static_cast<int>(out_.size() - bodyAt);
  putLength16(out_, lengthAt, o.packetLengthOverride >= 0 ? o.packetLengthOverride : length);
  return *this;
}

PsWriter& PsWriter::privateStream1(int subStreamId, const Bytes& payload, const PesOptions& options,
                                   int frameCount, int firstAccessUnit) {
  Bytes body;
  body.reserve(payload.size() + 4);
  body.push_back(static_cast<uint8_t>(subStreamId));
  body.push_back(static_cast<uint8_t>(frameCount));
  body.push_back(static_cast<uint8_t>((firstAccessUnit >> 8) & 0xFF));
  body.push_back(static_cast<uint8_t>(firstAccessUnit & 0xFF));
  body.insert(body.end(), payload.begin(), payload.end());
  return pes(0xBD, body, options);
}

PsWriter& PsWriter::padding(int totalBytes) {
  // Start code and length take 6 bytes and 0xBE has no header fields, so 2048 leaves 2042 bytes of
  // 0xFF. Totals below 6 still give a 6-byte packet.
  const int n = totalBytes > 6 ? totalBytes - 6 : 0;
  return pes(0xBE, Bytes(static_cast<size_t>(n), 0xFF));
}

PsWriter& PsWriter::endCode() {
  putStartCode(out_, 0xB9);
  return *this;
}

PsWriter& PsWriter::raw(const Bytes& bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  return *this;
}

PsWriter& PsWriter::garbage(int count, uint32_t seed) {
  // The xorshift steps below would stay at zero forever from a zero state, so seed 0 acts as 1.
  uint32_t x = seed ? seed : 1;
  for (int i = 0; i < count; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    uint8_t v = static_cast<uint8_t>(x >> 24);
    const size_t n = out_.size();
    // Looks back into out_, so a prefix begun by zeros from before this call is broken as well.
    if (v == 1 && n >= 2 && out_[n - 1] == 0 && out_[n - 2] == 0) v = 2;
    out_.push_back(v);
  }
  return *this;
}

PsWriter& PsWriter::packetize(int streamId, const Bytes& elementary, int payloadBytes, int64_t scr90k,
                              int64_t scrStep90k, int muxRate, std::optional<int64_t> pts90k) {
  if (payloadBytes <= 0) payloadBytes = 2000;
  size_t at = 0;
  bool first = true;
  while (at < elementary.size()) {
    // The last packet takes the rest: 4500 bytes at 2000 give 2000, 2000 and 500. An empty stream
    // writes nothing, not even a pack.
    const size_t n = std::min(elementary.size() - at, static_cast<size_t>(payloadBytes));
    pack(scr90k, muxRate);
    Bytes chunk(elementary.begin() + static_cast<std::ptrdiff_t>(at),
                elementary.begin() + static_cast<std::ptrdiff_t>(at + n));
    pes(streamId, chunk, first ? pts90k : std::nullopt);
    first = false;
    at += n;
    scr90k += scrStep90k;
  }
  return *this;
}

bool PsWriter::writeTo(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = out_.empty() || std::fwrite(out_.data(), 1, out_.size(), f) == out_.size();
  // fclose comes first so that the file is closed even after a short write; it can also report
  // buffered data that failed to reach the disk.
  return std::fclose(f) == 0 && ok;
}

}  // namespace quarn::test
