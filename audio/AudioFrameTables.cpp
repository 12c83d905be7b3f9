// Frame-size tables of the two audio formats the framing cuts: AC-3
// syncframe sizes; the MPEG audio ones come from the decoder's header tables.
#include "audio/AudioFraming.h"
#include "audio/MpaHeader.h"
#include "audio/MpaTables.h"

namespace quarn {
namespace {

// ATSC A/52, Table 5.18 (frame size code table): nominal bit rate in kbit/s
// and the syncframe size in 16-bit words at 48, 44.1 and 32 kHz, indexed by
// frmsizecod 0..37.
struct Ac3FrameSize {
  int kbps;
  int words[3];
};
constexpr Ac3FrameSize kAc3FrameSizes[38] = {
    {32, {64, 69, 96}},
    {32, {64, 70, 96}},
    {40, {80, 87, 120}},
    {40, {80, 88, 120}},
    {48, {96, 104, 144}},
    {48, {96, 105, 144}},
    {56, {112, 121, 168}},
    {56, {112, 122, 168}},
    {64, {128, 139, 192}},
    {64, {128, 140, 192}},
    {80, {160, 174, 240}},
    {80, {160, 175, 240}},
    {96, {192, 208, 288}},
    {96, {192, 209, 288}},
    {112, {224, 243, 336}},
    {112, {224, 244, 336}},
    {128, {256, 278, 384}},
    {128, {256, 279, 384}},
    {160, {320, 348, 480}},
    {160, {320, 349, 480}},
    {192, {384, 417, 576}},
    {192, {384, 418, 576}},
    {224, {448, 487, 672}},
    {224, {448, 488, 672}},
    {256, {512, 557, 768}},
    {256, {512, 558, 768}},
    {320, {640, 696, 960}},
    {320, {640, 697, 960}},
    {384, {768, 835, 1152}},
    {384, {768, 836, 1152}},
    {448, {896, 975, 1344}},
    {448, {896, 976, 1344}},
    {512, {1024, 1114, 1536}},
    {512, {1024, 1115, 1536}},
    {576, {1152, 1253, 1728}},
    {576, {1152, 1254, 1728}},
    {640, {1280, 1393, 1920}},
    {640, {1280, 1394, 1920}},
};

}  // namespace

int ac3FrameSizeWords(int frmsizecod, int fscod) {
  if (frmsizecod < 0 || frmsizecod >= 38 || fscod < 0 || fscod >= 3) return 0;
  return kAc3FrameSizes[frmsizecod].words[fscod];
}

int ac3NominalBitrateKbps(int frmsizecod) {
  if (frmsizecod < 0 || frmsizecod >= 38) return 0;
  return kAc3FrameSizes[frmsizecod].kbps;
}

int mpegAudioBitrateKbps(int layer, int bitrateIndex) { return mpa::bitrateKbps(0, layer, bitrateIndex); }

int mpegAudioFrameBytes(int layer, int bitrateIndex, int samplingIndex, int paddingBit) {
  if (layer < 1 || layer > 3 || bitrateIndex < 0 || bitrateIndex > 15 || samplingIndex < 0 || samplingIndex > 3)
    return 0;
  const uint8_t byte1 = uint8_t(0xF8 | (4 - layer) << 1 | 1);
  const uint8_t byte2 = uint8_t(bitrateIndex << 4 | samplingIndex << 2 | (paddingBit ? 2 : 0));
  return mpaFrameBytes(byte1, byte2);
}

}  // namespace quarn
