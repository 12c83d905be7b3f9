// Working state of the AC-3 decoder and the steps that decode one frame.
// Internal to the audio library.
#pragma once

#include <cstdint>

#include "audio/Ac3BitReader.h"
#include "audio/Ac3Dither.h"
#include "audio/Ac3Kernels.h"
#include "audio/Ac3Transform.h"

namespace quarn::ac3 {

constexpr uint32_t kMarker = 0xDEADBEEF;
constexpr int kMaxFbw = 5;
constexpr int kBins = 256;
constexpr int kMaxCplBands = 18;

struct SyncInfo {
  uint32_t magic = kMarker;
  int crc1 = 0;
  int fscod = 0;
  int frmsizecod = 0;
  int frameWords = 0;  // syncframe size in 16-bit words
};

struct Bsi {
  uint32_t magic = kMarker;
  int bsid = 0, bsmod = 0, acmod = 0;
  int cmixlev = 0, surmixlev = 0, dsurmod = 0;
  int lfeon = 0;
  int dialnorm = 0, compre = 0, compr = 0, langcode = 0, langcod = 0;
  int audprodie = 0, mixlevel = 0, roomtyp = 0;
  int dialnorm2 = 0, compr2e = 0, compr2 = 0, langcod2e = 0, langcod2 = 0;
  int audprodi2e = 0, mixlevel2 = 0, roomtyp2 = 0;
  int copyrightb = 0, origbs = 0;
  int timecod1e = 0, timecod1 = 0, timecod2e = 0, timecod2 = 0;
  int addbsie = 0, addbsil = 0;
  int nfchans = 0;  // full-bandwidth channels of acmod
};

struct DeltaAlloc {
  int nseg = 0;  // segments - 1
  int offst[8] = {}, len[8] = {}, ba[8] = {};
};

// Audio-block fields. Most persist from block to block because the stream
// may reuse them; the derived ranges are recomputed per block.
struct AudioBlock {
  uint32_t magic1 = kMarker;
  int blksw[kMaxFbw] = {}, dithflag[kMaxFbw] = {};
  int dynrnge = 0, dynrng = 0, dynrng2e = 0, dynrng2 = 0;
  int cplstre = 0, cplinu = 0, chincpl[kMaxFbw] = {}, phsflginu = 0;
  int cplbegf = 0, cplendf = 0, ncplsubnd = 0, ncplbnd = 0;
  int cplbndstrc[kMaxCplBands] = {};
  int cplcoe[kMaxFbw] = {}, mstrcplco[kMaxFbw] = {};
  int cplcoexp[kMaxFbw][kMaxCplBands] = {}, cplcomant[kMaxFbw][kMaxCplBands] = {};
  int phsflg[kMaxCplBands] = {};
  int rematstr = 0, rematflg[4] = {}, nrematbands = 0;
  int cplexpstr = 0, chexpstr[kMaxFbw] = {}, lfeexpstr = 0;
  int chbwcod[kMaxFbw] = {};
  uint32_t magic2 = kMarker;
  // raw exponent fields of this block: absolute exponent then 7-bit groups
  int cplabsexp = 0, ncplgrps = 0, cplexps[72] = {};
  int chabsexp[kMaxFbw] = {}, nchgrps[kMaxFbw] = {}, chexps[kMaxFbw][84] = {};
  int gainrng[kMaxFbw] = {};
  int lfeabsexp = 0, lfeexps[2] = {};
  int baie = 0, sdcycod = 0, fdcycod = 0, sgaincod = 0, dbpbcod = 0, floorcod = 0;
  int snroffste = 0, csnroffst = 0, cplfsnroffst = 0, cplfgaincod = 0;
  int fsnroffst[kMaxFbw] = {}, fgaincod[kMaxFbw] = {}, lfefsnroffst = 0, lfefgaincod = 0;
  int cplleake = 0, cplfleak = 0, cplsleak = 0;
  int deltbaie = 0, cpldeltbae = 0, deltbae[kMaxFbw] = {};
  DeltaAlloc cpldelt, delt[kMaxFbw];
  int skiple = 0, skipl = 0;
  uint32_t magic3 = kMarker;
  // derived ranges (bins)
  int endmant[kMaxFbw] = {};
  int cplstrtmant = 0, cplendmant = 0;
};

// Exponents, bit-allocation pointers and 16-bit mantissas of one channel.
// Entries 253..255 are never written by a sound frame and must stay 0.
struct ChannelData {
  int16_t exps[kBins] = {};
  uint8_t bap[kBins] = {};
  int16_t mant[kBins] = {};
};

using TextSink = void (*)(void* context, const char* text);

struct DecoderState {
  BitReader bits;
  SyncInfo syncinfo;
  Bsi bsi;
  AudioBlock audblk;
  ChannelData fbw[kMaxFbw];
  ChannelData cpl;
  ChannelData lfe;
  // 1 for coupling-channel bins whose mantissa had bap 0 (dithered per
  // channel during uncoupling when that channel's dithflag is set)
  uint8_t cplZero[kBins] = {};
  alignas(32) float cplCoeffs[kBins] = {};  // coupling channel mantissas as floats
  alignas(32) float coeffs[kMaxFbw + 1][kBins] = {};
  // Left and right output of the block, before the conversion to 16 bits.
  alignas(32) float samples[2][kBins] = {};
  // Second half of the previous block's transforms, already mixed to left
  // and right (the transform is linear, so the mix is applied to the
  // coefficients and only two channels are transformed).
  alignas(32) float delay[2][kBins] = {};
  // The dither generator: its position in the shared table of its values.
  uint32_t ditherPosition = 0;
  const int16_t* ditherValues = ditherSequence();
  Imdct imdct;
  const Ac3Kernels* kernels = &ac3Kernels();

  int frameCount = 0;
  uint32_t syncSkippedBits = 0;  // bits before the sync word of this frame
  uint32_t blockStartBits[6] = {};  // first bit of each audio block, from the sync word
  bool crcPassed = false;
  bool checkFailed = false;
  int sampleRate = 0;
  bool invalidMantissa = false;  // a bad code was seen in this block

  TextSink trace = nullptr;
  void* traceContext = nullptr;
  TextSink message = nullptr;
  void* messageContext = nullptr;
  bool quiet = false;
};

void traceText(DecoderState& s, const char* text);
void printMessage(DecoderState& s, const char* text);

// One step each; the decoder runs the checks between them.
bool syncAndParseHeaders(DecoderState& s);  // sync, syncinfo, bsi
void parseAudioBlock(DecoderState& s, int block);
void unpackExponents(DecoderState& s);
void allocateBits(DecoderState& s, int block);  // only what changed in this block
void unpackMantissas(DecoderState& s);
void convertAndUncouple(DecoderState& s);
void rematrix(DecoderState& s);
// Stereo downmix weights of the full-bandwidth channels in stream order.
struct MixWeights {
  float left[kMaxFbw] = {};
  float right[kMaxFbw] = {};
  bool sameOnBothSides = false;  // 1+1 and 1/0
};
MixWeights mixWeights(int acmod, int cmixlev, int surmixlev);
// Mixes the coefficients to left and right, transforms them with
// overlap-add into samples.
void transformBlock(DecoderState& s);
// Scales the block's left and right samples to 16 bits (256 stereo frames).
void downmixToOutput(DecoderState& s, int16_t* blockOut);
int runChecks(DecoderState& s);  // number of failed conditions

// 2^-x / 16384 for exponents 0..24, exact in single precision.
struct ExponentScale {
  float value[25] = {};
  constexpr ExponentScale() {
    float v = 1.0f / 16384.0f;
    for (int x = 0; x < 25; ++x, v *= 0.5f) value[x] = v;
  }
};
inline constexpr ExponentScale kExponentScale{};

float mantissaToFloatWide(int m, int x);  // exponents outside 0..24
// 32766 / the block's peak, from the peak's bit pattern (at least 1.0).
float pcmScale(uint32_t peakBits);

// Mantissa (two's-complement fraction in 16 bits) with exponent -> float,
// twice the A/52 value: m * 2^-x / 16384; -32768 counts as -32767.
inline float mantissaToFloat(int m, int x) {
  if (m < -32767) m = -32767;
  if (unsigned(x) <= 24u) return float(m) * kExponentScale.value[x];
  return mantissaToFloatWide(m, x);
}

}  // namespace quarn::ac3
