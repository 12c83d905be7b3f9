// MPEG audio frame decoding: header, CRC, the layer's side information and
// samples, the filterbank per channel and the 16-bit stereo output.
#include "audio/MpaDecoder.h"

#include <cstring>

#include "audio/MpaOutput.h"
#include "audio/MpaState.h"
#include "audio/MpaSynthesis.h"


namespace quarn {
namespace mpa {

struct DecoderState {
  alignas(32) uint8_t frame[kMaxFrameBytes + kFramePadding] = {};
  FrameState side;
  MpaSynthesis synthesis[2];
  alignas(32) float pcm[2][32] = {};
  int lastRate = 0;
  int lastLayer = 0;
  int lastChannels = 0;
  bool lastFailed = false;
  bool lastCrcFailed = false;
  int frames = 0;
};

}  // namespace mpa

namespace {

// Side information and samples of one Layer I or II frame into state.side;
// false when the frame is damaged.
bool parseFrame(mpa::DecoderState& st, uint32_t bytes) {
  mpa::FrameState& f = st.side;
  const MpaHeader& h = f.header;
  mpa::BitReader bits;
  bits.start(st.frame, 8 * bytes);
  bits.get(16);
  bits.get(16);
  const uint32_t crcWord = h.hasCrc ? bits.get(16) : 0;
  bool valid;
  if (h.layer == 1) {
    valid = mpa::readAllocationLayer1(bits, f);
  } else {
    f.table = &mpa::layer2Table(h.lsf, h.sampleRateHz, h.bitrateKbps, h.channels);
    mpa::readAllocationLayer2(bits, f);
    valid = true;
  }
  if (h.hasCrc && !bits.overrun()) {
    st.lastCrcFailed = mpa::frameCrc(st.frame, bits.position()) != crcWord;
    valid &= !st.lastCrcFailed;
  }
  if (!valid) return false;
  if (h.layer == 1) valid = mpa::readScalefactorsLayer1(bits, f) && mpa::readSamplesLayer1(bits, f);
  else valid = mpa::readScalefactorsLayer2(bits, f) && mpa::readSamplesLayer2(bits, f);
  return valid && !bits.overrun();
}

}  // namespace

MpaDecoder::MpaDecoder() : state_(std::make_unique<mpa::DecoderState>()) {}
MpaDecoder::~MpaDecoder() = default;

void MpaDecoder::reset() {
  state_->synthesis[0].reset();
  state_->synthesis[1].reset();
}

int MpaDecoder::decodeFrame(const uint8_t* frame, uint32_t bytes, int16_t* output) {
  mpa::DecoderState& st = *state_;
  ++st.frames;
  st.lastFailed = true;
  st.lastCrcFailed = false;
  st.lastRate = st.lastLayer = st.lastChannels = 0;
  MpaHeader& h = st.side.header;
  int sampleFrames = (frame != nullptr && bytes >= 2) ? mpaSampleFrames(frame[1]) : maxSampleFrames;
  bool ok = frame != nullptr && bytes >= 4 && parseMpaHeader(frame, &h);
  if (ok) {
    sampleFrames = h.sampleFrames;
    st.lastRate = h.sampleRateHz;
    st.lastLayer = h.layer;
    st.lastChannels = h.channels;
    // Layer III is not decoded; a frame shorter than its header says is cut.
    ok = h.layer != 3 && bytes >= uint32_t(h.frameBytes) && h.frameBytes <= mpa::kMaxFrameBytes;
  }
  if (ok) {
    std::memcpy(st.frame, frame, size_t(h.frameBytes));
    std::memset(st.frame + h.frameBytes, 0, mpa::kFramePadding);
    ok = parseFrame(st, uint32_t(h.frameBytes));
  }
  if (!ok) {
    std::memset(output, 0, sizeof(int16_t) * 2 * size_t(sampleFrames));
    reset();
    return sampleFrames;
  }
  st.lastFailed = false;
  // Dual channel plays its first channel; mono is copied to both sides.
  const bool both = h.channels == 2 && h.mode != MpaMode::DualChannel;
  const int slots = h.layer == 1 ? 12 : 36;
  for (int s = 0; s < slots; ++s) {
    int16_t* out = output + 64 * s;
    st.synthesis[0].slot(st.side.samples[0][s], st.pcm[0]);
    if (both) st.synthesis[1].slot(st.side.samples[1][s], st.pcm[1]);
    mpaInterleave16(st.pcm[0], st.pcm[both ? 1 : 0], out);
  }
  return sampleFrames;
}

int MpaDecoder::lastSampleRate() const { return state_->lastRate; }
int MpaDecoder::lastLayer() const { return state_->lastLayer; }
int MpaDecoder::lastChannels() const { return state_->lastChannels; }
bool MpaDecoder::lastFailed() const { return state_->lastFailed; }
bool MpaDecoder::lastCrcFailed() const { return state_->lastCrcFailed; }
int MpaDecoder::framesDecoded() const { return state_->frames; }

}  // namespace quarn
