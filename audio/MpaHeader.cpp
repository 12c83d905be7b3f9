// MPEG audio frame header: fields, frame length, intensity bound.
#include "audio/MpaHeader.h"

#include "audio/MpaTables.h"

namespace quarn {

int mpaFrameBytes(uint8_t byte1, uint8_t byte2) {
  if ((byte1 & 0xF0) != 0xF0) return 0;
  const int lsf = (byte1 & 0x08) ? 0 : 1;
  const int layerCode = (byte1 >> 1) & 3;
  if (layerCode == 0) return 0;
  const int layer = 4 - layerCode;
  const int kbps = mpa::bitrateKbps(lsf, layer, byte2 >> 4);
  const int hz = mpa::sampleRateHz(lsf, (byte2 >> 2) & 3);
  if (kbps == 0 || hz == 0) return 0;
  const int64_t bits = int64_t(kbps) * 1000;
  const int pad = (byte2 >> 1) & 1;
  if (layer == 1) return int(4 * (12 * bits / hz + pad));
  // Layer III at the lower sampling frequencies has 576 samples a frame.
  const int64_t slotsPerBit = (layer == 3 && lsf) ? 72 : 144;
  return int(slotsPerBit * bits / hz + pad);
}

int mpaSampleFrames(uint8_t byte1) {
  const int layerCode = (byte1 >> 1) & 3;
  if (layerCode == 3) return 384;
  if (layerCode == 1 && !(byte1 & 0x08)) return 576;
  return 1152;
}

bool parseMpaHeader(const uint8_t* b, MpaHeader* header) {
  if (b[0] != 0xFF) return false;
  const int frameBytes = mpaFrameBytes(b[1], b[2]);
  if (frameBytes == 0) return false;
  MpaHeader h;
  h.lsf = (b[1] & 0x08) ? 0 : 1;
  h.layer = 4 - ((b[1] >> 1) & 3);
  h.hasCrc = (b[1] & 1) == 0;
  h.bitrateIndex = b[2] >> 4;
  h.bitrateKbps = mpa::bitrateKbps(h.lsf, h.layer, h.bitrateIndex);
  h.sampleRateHz = mpa::sampleRateHz(h.lsf, (b[2] >> 2) & 3);
  h.padding = (b[2] >> 1) & 1;
  h.mode = static_cast<MpaMode>(b[3] >> 6);
  h.modeExtension = (b[3] >> 4) & 3;
  h.channels = h.mode == MpaMode::Mono ? 1 : 2;
  h.frameBytes = frameBytes;
  h.sampleFrames = mpaSampleFrames(b[1]);
  // Joint stereo in Layers I and II: subbands from 4, 8, 12 or 16 on carry
  // one set of samples for both channels (11172-3 2.4.2.3 mode_extension).
  h.bound = (h.mode == MpaMode::JointStereo) ? 4 * (h.modeExtension + 1) : 32;
  *header = h;
  return true;
}

}  // namespace quarn
