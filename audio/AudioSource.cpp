#include "audio/AudioSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quarn {

namespace {

constexpr int64_t kClockHz = 27000000;
// A frame is multiplexed well before it is due (about a second at most), so a
// PTS further than this beyond the span's end is a damaged time stamp: such a
// frame would wait in the queue for ever.
constexpr int64_t kMaxPtsLeadTicks = 10 * kClockHz;

// AC-3 channel count by acmod (1+1 counts as two; LFE not counted).
constexpr int kAcmodChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

}  // namespace

AudioSource::AudioSource(const char* fileName, int streamId, int subStreamId)
    : streamId_(streamId), subStreamId_(subStreamId) {
  if (fileName != nullptr) openFile(fileName);
  initialise();
}

AudioSource::AudioSource(InputFile* borrowedInput, int streamId, int subStreamId)
    : streamId_(streamId), subStreamId_(subStreamId) {
  attachFile(borrowedInput);
  initialise();
}

void AudioSource::initialise() {
  setPayloadStream(streamId_);  // only this stream's packets are framed
  seek(0);
  resetTiming();
  if (subStreamId_ >= 0x80 && subStreamId_ <= 0x87) {
    isAc3_ = true;
    decoder_.initialise();
  } else if (streamId_ >= 0xC0 && streamId_ <= 0xDF) {
    isMpegAudio_ = true;
  }
  framer_.configure(streamId_, subStreamId_, isAc3_, isMpegAudio_);
  readStreamInfo();
}

AudioSource::~AudioSource() { releaseMode(); }

bool AudioSource::seek(int64_t position) {
  if (input() == nullptr) return false;
  return input()->seek(position);
}

int64_t AudioSource::framesFor(int64_t ticks) const {
  // Exact floor of ticks x rate / 27 MHz (128-bit so that a clock jump of
  // any size cannot overflow); rate is the stream's own rate.
  const int64_t rate = sampleRate_ > 0 ? sampleRate_ : 48000;
  return static_cast<int64_t>(static_cast<__int128>(ticks) * rate / kClockHz);
}

void AudioSource::trace(const char* text) {
  if (trace_ != nullptr) trace_(traceContext_, text);
}

void AudioSource::decodeSyncframe(const AudioFrame& frame, int16_t* out) {
  if (decodeHook_ != nullptr) {
    decodeHook_(decodeContext_, frame, out);
    return;
  }
  decoder_.decodeFrame(frame.bytes, frame.length, out);
}

void AudioSource::readPacketInHand() {
  inHandPayload_ = nullptr;
  inHandValid_ = isOpen() && readTimedPacket(&inHandPayload_, &inHand_) != 0;
  if (inHandValid_) lastSpanScr_ = inHand_.scr;
}

void AudioSource::restart() {
  lastSpanScr_ = 0;
  framer_.restart();
  carryOver_ = CarryOver{};
  span_ = Span{};
  inHandValid_ = false;
  inHandPayload_ = nullptr;
  if (isOpen()) inHandValid_ = readTimedPacket(&inHandPayload_, &inHand_) != 0;
}

int AudioSource::gatherSpan(int64_t spanTicks27MHz, int64_t* startTicks, int64_t* endTicks) {
  const int64_t start = lastSpanScr_ + 1;
  *startTicks = start;
  *endTicks = start;
  if (!queue_) queue_ = std::make_unique<FrameQueue>();
  for (;;) {
    if (inHandValid_) framer_.assemblePacket(inHand_, inHandPayload_, queue_.get());
    readPacketInHand();
    if (!inHandValid_) return 0;
    *endTicks = lastSpanScr_;
    if (lastSpanScr_ - start >= spanTicks27MHz) return 1;
  }
}

int AudioSource::readStreamInfo() {
  queue_ = std::make_unique<FrameQueue>();
  restart();
  if (isAc3_) {
    int64_t start = 0;
    int64_t end = 0;
    while (queue_->empty() && gatherSpan(spanTicks, &start, &end) == 1) {
    }
    // Also a stream shorter than one span: its frames are queued by the
    // call that met the end of the input.
    if (AudioFrame* first = queue_->head(); first != nullptr && first->length >= 7) {
      const int fscod = first->bytes[4] >> 6;
      const int frmsizecod = first->bytes[4] & 0x3F;
      const int acmod = first->bytes[6] >> 5;
      static constexpr int kRates[3] = {48000, 44100, 32000};
      static constexpr const char* kRateTexts[3] = {"48 Khz", "44.1 Khz", "32 Khz"};
      if (fscod < 3) {
        sampleRate_ = kRates[fscod];
        sampleRateText_ = kRateTexts[fscod];
        char text[256];
        std::snprintf(text, sizeof text, "%d Kbps", ac3NominalBitrateKbps(frmsizecod));
        bitrateText_ = text;
        std::snprintf(text, sizeof text, "%d Channels ", kAcmodChannels[acmod]);
        channelsText_ = text;
      }
    }
  }
  queue_.reset();
  return 1;
}

int AudioSource::startDecoding(int outputRateHz) {
  if (mode_ != AudioMode::None) stop();
  // Without a known stream rate the block length and the resampler factor
  // are undefined: refuse, the caller leaves audio out.
  if (!isAc3_ || sampleRate_ <= 0 || outputRateHz <= 0) return 0;
  mode_ = AudioMode::Decode;
  outputRate_ = outputRateHz;
  resetTiming();
  restart();
  queue_ = std::make_unique<FrameQueue>();
  firstBuffer_ = std::make_unique<SampleBuffer>(this, firstBufferBytes, 1);
  if (outputRateHz != sampleRate_) {
    const double factor = static_cast<double>(outputRateHz) / sampleRate_;
    resampler_ = std::make_unique<Resampler>(factor, 2, firstBuffer_.get());
    resampler_->initialise();
    resampledBuffer_ =
        std::make_unique<SampleBuffer>(resampler_.get(), resampledBlockBytes, resampledBlocks);
  }
  return 1;
}

const uint8_t* AudioSource::readOutput(int sampleFrames) {
  const int bytes = std::max(sampleFrames, 0) * 4;
  SampleBuffer* buffer = resampledBuffer_ ? resampledBuffer_.get() : firstBuffer_.get();
  if (mode_ == AudioMode::Decode && buffer != nullptr) {
    const uint8_t* out = nullptr;
    buffer->read(&out, bytes);
    return out;
  }
  if (silence_.size() < static_cast<size_t>(bytes)) silence_.assign(bytes, 0);
  if (silence_.empty()) silence_.assign(4, 0);
  return silence_.data();
}

int AudioSource::lastOutputDataBytes() const {
  const SampleBuffer* buffer = resampledBuffer_ ? resampledBuffer_.get() : firstBuffer_.get();
  return mode_ == AudioMode::Decode && buffer != nullptr ? buffer->lastReadDataBytes() : 0;
}

bool AudioSource::outputEnded() const {
  const SampleBuffer* buffer = resampledBuffer_ ? resampledBuffer_.get() : firstBuffer_.get();
  return mode_ != AudioMode::Decode || buffer == nullptr || buffer->exhausted();
}

void AudioSource::releaseMode() {
  copyFile_.close();
  resampledBuffer_.reset();
  resampler_.reset();
  firstBuffer_.reset();
  queue_.reset();
}

void AudioSource::stop() {
  if (mode_ == AudioMode::None) return;
  releaseMode();
  mode_ = AudioMode::None;
  outputRate_ = 0;
}

// --- the decode-mode block producer ----------------------------------------

int AudioSource::produce(int16_t* destination, int capacityBytes) {
  if (!span_.active) {
    int64_t s = 0;
    int64_t t = 0;
    gatherSpan(spanTicks, &s, &t);
    span_ = Span{true, s, t, std::max<int64_t>(framesFor(t - s), 0), 0};
    trace("span start");
  }
  const int64_t left = span_.totalFrames - span_.doneFrames;
  const int64_t windowFrames = std::min<int64_t>(left, std::max(capacityBytes, 0) / 4);
  if (windowFrames <= 0) {
    // An empty span is the end of the audio (gatherSpan met the end of the
    // input); a zero capacity hands out nothing this time.
    if (left <= 0) span_.active = false;
    return 0;
  }
  const int bytes = writeWindow(destination, windowFrames);
  span_.doneFrames += windowFrames;
  if (span_.doneFrames >= span_.totalFrames) span_.active = false;
  return bytes;
}

// Places the queued frames into one window of the current span: sample
// frames [doneFrames, doneFrames + windowFrames) of the span, written at
// destination. Frames are placed at their PTS, or after the previous frame
// when they have none; a frame that would run past the window's end is split
// and its tail carried over to the next window.
int AudioSource::writeWindow(int16_t* destination, int64_t windowFrames) {
  std::memset(destination, 0, static_cast<size_t>(windowFrames) * 4);
  const int64_t s = span_.startTicks;
  const int64_t t = span_.endTicks;
  const int64_t done = span_.doneFrames;
  const bool lastWindow = done + windowFrames >= span_.totalFrames;
  const int64_t rate = sampleRate_ > 0 ? sampleRate_ : 48000;

  int64_t e = 0;
  if (carryOver_.pending) {
    const int64_t bytes = std::min<int64_t>(carryOver_.remainingBytes, windowFrames * 4);
    std::memcpy(destination, carryOver_.samples + 2 * carryOver_.startFrame, bytes);
    e = bytes / 4;
    carryOver_.startFrame += static_cast<int>(e);
    carryOver_.remainingBytes -= static_cast<int>(bytes);
    carryOver_.pending = carryOver_.remainingBytes > 0;
  }

  AudioFrame* entry = queue_ ? queue_->head() : nullptr;
  while (entry != nullptr && e < windowFrames) {
    AudioFrame* next = entry->next;
    if (entry->hasPts) {
      const int64_t p = entry->pts;
      const int64_t at = framesFor(p - s) - done;  // window-relative PTS position
      bool beyond;
      bool fits;
      if (lastWindow) {
        beyond = p > t;
        // t - p >= the duration of one syncframe at the stream's rate
        // (864000 ticks at 48 kHz), compared exactly in integers.
        fits = static_cast<__int128>(t - p) * rate >=
               static_cast<__int128>(frameSampleFrames) * kClockHz;
      } else {
        beyond = at >= windowFrames;
        fits = at + frameSampleFrames <= windowFrames;
      }
      if (p < s || at < 0 || p - t > kMaxPtsLeadTicks) {
        queue_->remove(entry);  // too late for any block, or a damaged time
      } else if (beyond) {
        // stays queued for a later block
      } else if (fits && at + frameSampleFrames <= windowFrames) {
        decodeSyncframe(*entry, destination + 2 * at);
        e = at + frameSampleFrames;
        queue_->remove(entry);
      } else {
        // A straddle that would need more than one syncframe of carry-over
        // is moved to its PTS position first.
        if (windowFrames - e > frameSampleFrames) e = std::max(e, at);
        straddle(entry, destination, e, windowFrames);
        e = std::min<int64_t>(e + frameSampleFrames, windowFrames);
        queue_->remove(entry);
      }
    } else {
      if (e + frameSampleFrames <= windowFrames) {
        decodeSyncframe(*entry, destination + 2 * e);
        e += frameSampleFrames;
      } else {
        straddle(entry, destination, e, windowFrames);
        e = windowFrames;
      }
      queue_->remove(entry);
    }
    entry = next;
  }
  return static_cast<int>(windowFrames * 4);
}

// Decodes entry into the carry-over store, copies its first (windowFrames -
// e) sample frames to the window at e and keeps the rest pending. When the
// whole syncframe fits, nothing is carried over.
void AudioSource::straddle(AudioFrame* entry, int16_t* destination, int64_t e,
                           int64_t windowFrames) {
  decodeSyncframe(*entry, carryOver_.samples);
  const int head = static_cast<int>(std::min<int64_t>(windowFrames - e, frameSampleFrames));
  std::memcpy(destination + 2 * e, carryOver_.samples, static_cast<size_t>(head) * 4);
  carryOver_.startFrame = head;
  carryOver_.remainingBytes = frameBytes - 4 * head;
  carryOver_.pending = carryOver_.remainingBytes > 0;
}

}  // namespace quarn
