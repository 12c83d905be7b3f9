// Helpers of the audio-source tests: stand-in AC-3 syncframes that carry an
// id, a decode hook that marks each sample frame with (id + 1, index in the
// syncframe), and the program streams built from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioFraming.h"
#include "audio/AudioSource.h"
#include "support/PsWriter.h"

namespace quarn::test {

// A syncframe with a valid header (fscod, frmsizecod, acmod) and the id in
// byte 7; the rest is filler. Its length is the A/52 size for the codes.
inline Bytes fakeAc3Frame(int id, int fscod = 0, int frmsizecod = 0, int acmod = 2) {
  const int length = 2 * ac3FrameSizeWords(frmsizecod, fscod);
  Bytes frame(static_cast<size_t>(length), 0x00);
  frame[0] = 0x0B;
  frame[1] = 0x77;
  frame[4] = static_cast<uint8_t>(fscod << 6 | frmsizecod);
  frame[5] = 8 << 3;  // bsid 8
  frame[6] = static_cast<uint8_t>(acmod << 5);
  frame[7] = static_cast<uint8_t>(id);
  return frame;
}

inline Bytes concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Decode hook: sample frame k of syncframe id gets left = id + 1, right = k.
inline void markFrame(void*, const AudioFrame& frame, int16_t* out) {
  const int id = frame.length > 7 ? frame.bytes[7] : 0;
  for (int k = 0; k < 1536; ++k) {
    out[2 * k] = static_cast<int16_t>(id + 1);
    out[2 * k + 1] = static_cast<int16_t>(k);
  }
}

// The AC-3 packet of a pack: its payload (whole frames or pieces) and PTS.
struct Ac3Packet {
  Bytes payload;
  std::optional<int64_t> pts90k;
};

// A pack at scr (in 27 MHz ticks, as base x 300 + extension) holding the
// given AC-3 packets, or a padding packet when there are none.
inline void addPack(PsWriter& w, int64_t scrTicks, const std::vector<Ac3Packet>& packets,
                    int subStreamId = 0x80, int muxRate = 25200) {
  w.mpeg2Pack(scrTicks / 300, static_cast<int>(scrTicks % 300), muxRate);
  if (packets.empty()) w.padding(64);
  for (const auto& p : packets) {
    PesOptions o;
    o.pts90k = p.pts90k;
    w.privateStream1(subStreamId, p.payload, o);
  }
}

// Produces blocks straight from the source (no buffer), concatenated.
struct Blocks {
  std::vector<std::vector<int16_t>> blocks;  // each interleaved stereo
  size_t frames(size_t i) const { return blocks[i].size() / 2; }
};

inline std::vector<int16_t> produceBlock(AudioSource& source, int capacityBytes = 1 << 23) {
  std::vector<int16_t> block(static_cast<size_t>(capacityBytes) / 2 + 4);
  int bytes = source.produce(block.data(), capacityBytes);
  block.resize(static_cast<size_t>(bytes) / 2);
  return block;
}

// Where a marked syncframe shows in a block: the first sample frame with its
// id and the index it shows there, and how many frames in a row follow.
struct FrameRun {
  long start = -1;
  int firstIndex = -1;
  long length = 0;
};

inline FrameRun findRun(const std::vector<int16_t>& block, int id) {
  FrameRun run;
  const size_t frames = block.size() / 2;
  for (size_t i = 0; i < frames; ++i) {
    if (block[2 * i] != id + 1) continue;
    if (run.start < 0) {
      run.start = static_cast<long>(i);
      run.firstIndex = block[2 * i + 1];
    }
    if (static_cast<long>(i) != run.start + run.length) break;  // only the first run
    if (block[2 * i + 1] != run.firstIndex + run.length) break;
    ++run.length;
  }
  return run;
}

inline bool silent(const std::vector<int16_t>& block, size_t fromFrame, size_t toFrame) {
  for (size_t i = fromFrame; i < toFrame && 2 * i + 1 < block.size(); ++i)
    if (block[2 * i] != 0 || block[2 * i + 1] != 0) return false;
  return true;
}

}  // namespace quarn::test
