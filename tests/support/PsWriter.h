// A tiny program-stream fixture writer for tests: emits MPEG-1 and MPEG-2
// pack headers, system headers, PES packets (with or without PTS/DTS),
// padding packets, private stream 1 with the DVD 4-byte sub-stream header,
// and arbitrary bytes (garbage, truncations, end codes), byte-exact after
// ISO/IEC 11172-1 and ISO/IEC 13818-1.
//
// Time stamps are given in 90 kHz units (the raw 33-bit field value); the
// MPEG-2 SCR extension is in 27 MHz ticks (0..299). Mux rates are in units
// of 50 bytes/s. Single-threaded; the writer owns its byte buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn::test {

using Bytes = std::vector<uint8_t>;

struct PesOptions {
  std::optional<int64_t> pts90k;     // PTS field (33 bits)
  std::optional<int64_t> dts90k;     // DTS field; written only together with pts90k
  int stuffingBytes = 0;             // 0xFF stuffing inside the header
  // Overrides for malformed packets: the 16-bit PES_packet_length and, for
  // MPEG-2, the PES_header_data_length byte. -1 writes the correct value.
  int packetLengthOverride = -1;
  int headerDataLengthOverride = -1;
  // MPEG-1 only: write the STD buffer field (01 scale size) in the header.
  bool mpeg1StdBuffer = false;
};

class PsWriter {
public:
  enum class Layout { mpeg1, mpeg2 };

  explicit PsWriter(Layout layout = Layout::mpeg2) : layout_(layout) {}

  // Switches the layout used by later pack() and pes() calls.
  void setLayout(Layout layout) { layout_ = layout; }
  Layout layout() const { return layout_; }

  // A pack header in the current layout. MPEG-1: 12 bytes. MPEG-2: 14 bytes
  // plus stuffingBytes (0..7) of 0xFF.
  PsWriter& pack(int64_t scr90k, int muxRate, int scrExtension27MHz = 0, int stuffingBytes = 0);
  PsWriter& mpeg1Pack(int64_t scr90k, int muxRate);
  PsWriter& mpeg2Pack(int64_t scrBase90k, int scrExtension27MHz, int muxRate, int stuffingBytes = 0);

  // A system header (0xBB) naming the given stream ids, with plausible bounds.
  PsWriter& systemHeader(const std::vector<int>& streamIds, int rateBound = 25200);

  // A PES packet in the current layout. Streams 0xBE (padding) and 0xBF
  // (private stream 2) get no header fields, as both standards require.
  PsWriter& pes(int streamId, const Bytes& payload, const PesOptions& options = {});
  PsWriter& pes(int streamId, const Bytes& payload, std::optional<int64_t> pts90k) {
    PesOptions o;
    o.pts90k = pts90k;
    return pes(streamId, payload, o);
  }

  // Private stream 1 (0xBD) with the DVD sub-stream header in front of the
  // payload: sub-stream id, frame count, first-access-unit pointer (16 bits).
  PsWriter& privateStream1(int subStreamId, const Bytes& payload, const PesOptions& options = {},
                           int frameCount = 1, int firstAccessUnit = 1);

  // A padding packet (0xBE) of totalBytes bytes including its 6-byte header
  // (totalBytes >= 6).
  PsWriter& padding(int totalBytes);

  // The program end code 00 00 01 B9.
  PsWriter& endCode();

  // Raw bytes as given (garbage between packs, partial headers, ...).
  PsWriter& raw(const Bytes& bytes);
  // count pseudo-random bytes from seed that contain no 00 00 01 prefix.
  PsWriter& garbage(int count, uint32_t seed = 1);

  // Cuts an elementary stream into packs of one PES packet each, payloads of
  // at most payloadBytes; the first packet carries pts90k when given. SCR
  // starts at scr90k and advances by scrStep90k per pack.
  PsWriter& packetize(int streamId, const Bytes& elementary, int payloadBytes, int64_t scr90k,
                      int64_t scrStep90k, int muxRate, std::optional<int64_t> pts90k = std::nullopt);

  const Bytes& bytes() const { return out_; }
  size_t size() const { return out_.size(); }
  void clear() { out_.clear(); }
  // Drops the last n bytes (a truncated file).
  void truncate(size_t n) { out_.resize(n < out_.size() ? out_.size() - n : 0); }

  // Writes the bytes to path; false on any failure.
  bool writeTo(const std::string& path) const;

  // Helpers for the byte-level fields, usable on their own.
  static void putTimeStamp(Bytes& out, int prefix4, int64_t ts90k);  // 5 bytes
  static Bytes countingPayload(int length, int start = 0);            // 0,1,2,... mod 256

private:
  Layout layout_;
  Bytes out_;
};

}  // namespace quarn::test
