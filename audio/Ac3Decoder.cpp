// AC-3 decoder object: runs the decoding steps of one syncframe with the
// integrity checks between them.
#include "audio/Ac3Decoder.h"

#include <cstdio>
#include <cstring>

#include "audio/Ac3State.h"

namespace quarn {

using ac3::DecoderState;

Ac3Decoder::Ac3Decoder() : state_(std::make_unique<DecoderState>()) {}
Ac3Decoder::~Ac3Decoder() = default;

void Ac3Decoder::initialise() {
  state_->bits.clear();
  state_->imdct.init();
  state_->syncinfo.magic = ac3::kMarker;
  state_->bsi.magic = ac3::kMarker;
  state_->audblk.magic1 = state_->audblk.magic2 = state_->audblk.magic3 = ac3::kMarker;
}

void Ac3Decoder::setInput(const uint8_t* frame, uint32_t frameBytes) {
  input_ = frame;
  inputBytes_ = frameBytes;
}

int Ac3Decoder::decodeFrame(const uint8_t* frame, uint32_t frameBytes, int16_t* output) {
  setInput(frame, frameBytes);
  return decode(output);
}

namespace {

// Trace listing of the fields that steer the decoding of one block.
void traceBlock(DecoderState& s, int block) {
  if (s.trace == nullptr) return;
  const ac3::AudioBlock& a = s.audblk;
  char text[256];
  int n = std::snprintf(text, sizeof text, "(audblk) %d: cplinu %d cplbegf %d cplendf %d cplexpstr %d", block,
                        a.cplinu, a.cplbegf, a.cplendf, a.cplexpstr);
  for (int ch = 0; ch < s.bsi.nfchans && n > 0 && n < 200; ++ch) {
    n += std::snprintf(text + n, sizeof text - size_t(n), " | ch%d blksw %d dith %d incpl %d expstr %d bw %d deltbae %d",
                       ch, a.blksw[ch], a.dithflag[ch], a.chincpl[ch], a.chexpstr[ch], a.chbwcod[ch], a.deltbae[ch]);
  }
  ac3::traceText(s, text);
  ac3::traceText(s, "\n");
}

bool decodeBlocks(DecoderState& s, int16_t* output) {
  for (int block = 0; block < 6; ++block) {
    s.blockStartBits[block] = s.bits.bitsRead() - s.syncSkippedBits;
    ac3::parseAudioBlock(s, block);
    traceBlock(s, block);
    if (ac3::runChecks(s)) return false;
    ac3::unpackExponents(s);
    if (ac3::runChecks(s)) return false;
    ac3::allocateBits(s, block);
    if (ac3::runChecks(s)) return false;
    ac3::unpackMantissas(s);
    if (ac3::runChecks(s)) return false;
    ac3::convertAndUncouple(s);
    if (ac3::runChecks(s)) return false;
    if (s.bsi.acmod == 2) ac3::rematrix(s);
    ac3::transformBlock(s);
    if (ac3::runChecks(s)) return false;
    ac3::downmixToOutput(s, output + 2 * 256 * block);
  }
  return true;
}

void finishFrame(DecoderState& s) {
  // Skip the auxiliary data, then the two bits before crc2 and crc2 itself.
  const int64_t auxBits = int64_t(s.syncinfo.frameWords) * 16 - (int64_t(s.bits.bitsRead()) - s.syncSkippedBits) - 18;
  if (auxBits > 0) s.bits.skip(uint32_t(auxBits));
  s.bits.get(2);
  s.bits.get(16);
  // The CRC only selects a trace text; without a trace it is not computed.
  if (s.trace != nullptr) {
    s.crcPassed = s.bits.crc() == 0;
    ac3::traceText(s, s.crcPassed ? "(crc) CRC check passed\n" : "(crc) CRC check failed\n");
  }
}

}  // namespace

int Ac3Decoder::decode(int16_t* output) {
  DecoderState& s = *state_;
  s.syncinfo.magic = ac3::kMarker;
  s.bsi.magic = ac3::kMarker;
  s.audblk.magic1 = s.audblk.magic2 = s.audblk.magic3 = ac3::kMarker;
  s.bits.start(input_, input_ != nullptr ? inputBytes_ : 0);
  s.checkFailed = false;
  s.crcPassed = false;

  bool sound = ac3::syncAndParseHeaders(s);
  if (sound) {
    // The reader never goes beyond the syncframe the header describes.
    s.bits.limitTo(uint32_t(s.syncinfo.frameWords) * 2 + (s.syncSkippedBits + 7) / 8);
    s.sampleRate = s.syncinfo.fscod == 0 ? 48000 : s.syncinfo.fscod == 1 ? 44100 : 32000;
    // The block checks look at block records that the first block renews, so
    // they run only after it; the headers alone can only run out of frame.
    sound = !s.bits.overrun() && decodeBlocks(s, output);
  }
  if (sound) {
    finishFrame(s);
    sound = ac3::runChecks(s) == 0;
  }
  if (!sound) {
    s.checkFailed = true;
    std::memset(output, 0, outputBytes);
  }
  return outputBytes;
}

void Ac3Decoder::setTraceSink(TraceSink sink, void* context) {
  state_->trace = sink;
  state_->traceContext = context;
}

void Ac3Decoder::setMessageSink(MessageSink sink, void* context) {
  state_->message = sink;
  state_->messageContext = context;
}

void Ac3Decoder::setQuiet(bool quiet) { state_->quiet = quiet; }

int Ac3Decoder::lastSampleRate() const { return state_->sampleRate; }
int Ac3Decoder::lastAcmod() const { return state_->bsi.acmod; }
bool Ac3Decoder::lastLfeOn() const { return state_->bsi.lfeon != 0; }
bool Ac3Decoder::lastCrcPassed() const { return state_->crcPassed; }
bool Ac3Decoder::lastCheckFailed() const { return state_->checkFailed; }
int Ac3Decoder::framesDecoded() const { return state_->frameCount; }
int Ac3Decoder::lastBlockStartBit(int block) const {
  return block >= 0 && block < 6 ? int(state_->blockStartBits[block]) : 0;
}

}  // namespace quarn
