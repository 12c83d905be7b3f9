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
// How far (in sample frames) a frame's time stamp may lie from the end of
// the frame before it and still continue it.
constexpr int64_t kPtsJitterFrames = 1;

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
    mpaDecoder_ = std::make_unique<MpaDecoder>();
  }
  framer_.configure(streamId_, subStreamId_, isAc3_, isMpegAudio_);
  readStreamInfo();
}

AudioSource::~AudioSource() { releaseMode(); }

bool AudioSource::seek(int64_t position) {
  if (input() == nullptr) return false;
  return input()->seek(position);
}

int64_t AudioSource::outputFrameAt(int64_t ticks) const {
  // The first span after restart starts one tick after the clock's zero.
  return framesFor(ticks - 1);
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
  if (mpaDecoder_) {
    mpaDecoder_->decodeFrame(frame.bytes, frame.length, out);
    if (mpaDecoder_->lastFailed()) ++silencedFrames_;
    return;
  }
  decoder_.decodeFrame(frame.bytes, frame.length, out);
  if (decoder_.lastCheckFailed()) ++silencedFrames_;
}

int AudioSource::frameSamplesOf(const AudioFrame& frame) const {
  if (isMpegAudio_ && frame.length >= 2) return mpaSampleFrames(frame.bytes[1]);
  return frameSampleFrames;
}

void AudioSource::readPacketInHand() {
  inHandPayload_ = nullptr;
  inHandValid_ = isOpen() && readTimedPacket(&inHandPayload_, &inHand_) != 0;
  if (inHandValid_) lastSpanScr_ = inHand_.scr;
}

void AudioSource::restart() {
  lastSpanScr_ = 0;
  silencedFrames_ = 0;
  framer_.restart();
  carryOver_ = CarryOver{};
  span_ = Span{};
  windowStart_ = 0;
  chainEnd_ = -1;
  placed_.clear();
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
  if (isAc3_ || isMpegAudio_) {
    int64_t start = 0;
    int64_t end = 0;
    while (queue_->empty() && gatherSpan(spanTicks, &start, &end) == 1) {
    }
    // Also a stream shorter than one span: its frames are queued by the
    // call that met the end of the input.
    if (AudioFrame* first = queue_->head()) {
      if (isAc3_) readAc3Facts(*first);
      else readMpegFacts(*first);
    }
  }
  queue_.reset();
  return 1;
}

void AudioSource::readAc3Facts(const AudioFrame& first) {
  if (first.length < 7) return;
  const int fscod = first.bytes[4] >> 6;
  const int frmsizecod = first.bytes[4] & 0x3F;
  const int acmod = first.bytes[6] >> 5;
  static constexpr int kRates[3] = {48000, 44100, 32000};
  if (fscod >= 3) return;
  setFacts(kRates[fscod], ac3NominalBitrateKbps(frmsizecod), kAcmodChannels[acmod]);
}

void AudioSource::readMpegFacts(const AudioFrame& first) {
  MpaHeader header;
  if (first.length < 4 || !parseMpaHeader(first.bytes, &header)) return;
  mpegLayer_ = header.layer;
  setFacts(header.sampleRateHz, header.bitrateKbps, header.channels);
}

// "48 Khz", "44.1 Khz", "22.05 Khz": the rate in kHz without trailing zeros.
void AudioSource::setFacts(int rateHz, int kbps, int channels) {
  sampleRate_ = rateHz;
  char text[256];
  std::snprintf(text, sizeof text, "%g Khz", rateHz / 1000.0);
  sampleRateText_ = text;
  std::snprintf(text, sizeof text, "%d Kbps", kbps);
  bitrateText_ = text;
  std::snprintf(text, sizeof text, "%d Channels ", channels);
  channelsText_ = text;
}

int AudioSource::startDecoding(int outputRateHz) {
  if (mode_ != AudioMode::None) stop();
  // Without a known stream rate the block length and the resampler factor
  // are undefined: refuse, the caller leaves audio out.
  if (!canDecode() || outputRateHz <= 0) return 0;
  mode_ = AudioMode::Decode;
  outputRate_ = outputRateHz;
  resetTiming();
  restart();
  queue_ = std::make_unique<FrameQueue>();
  if (mpaDecoder_) mpaDecoder_->reset();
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

void AudioSource::notePlaced(int64_t windowFrame, int64_t ticks) {
  if (placed_.size() >= maxPlaced) placed_.pop_front();
  placed_.push_back(Placed{windowStart_ + windowFrame, ticks});
}

bool AudioSource::sourceTicksAtOutput(int64_t outputSampleFrame, int64_t* ticks27MHz) {
  if (mode_ != AudioMode::Decode || outputSampleFrame < 0) return false;
  // Output sample j of the resampler interpolates at input sample
  // j x step / 32768.
  const int64_t frame = resampler_ ? static_cast<int64_t>(static_cast<__int128>(outputSampleFrame) *
                                                          resampler_->step() / 32768)
                                   : outputSampleFrame;
  while (placed_.size() > 1 && placed_[1].sampleFrame <= frame) placed_.pop_front();
  if (placed_.empty() || placed_.front().sampleFrame > frame) return false;
  const int64_t rate = sampleRate_ > 0 ? sampleRate_ : 48000;
  const Placed& p = placed_.front();
  *ticks27MHz = p.ticks + static_cast<int64_t>(static_cast<__int128>(frame - p.sampleFrame) * kClockHz / rate);
  return true;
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
    const bool more = gatherSpan(spanTicks, &s, &t) == 1;
    // The block reaches to the sample frame of its end on the whole run's
    // timeline, so that no fraction of a sample is lost from block to block
    // (the audio would fall behind the pictures by about a sample every two
    // blocks, and frames placed by their time stamps would jump).
    int64_t total = std::max<int64_t>(outputFrameAt(t) - windowStart_, 0);
    // At the end of the input the frames multiplexed ahead of their time
    // (their PTS beyond the last pack's clock) still get their place.
    if (!more) total = std::max(total, queuedEndFrames(s, t));
    span_ = Span{true, s, t, total, 0, !more};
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
  // The last window of a span places frames by the clock at its end; the
  // final span (end of input) places every frame by its position.
  const bool lastWindow = done + windowFrames >= span_.totalFrames && !span_.final;
  const int64_t rate = sampleRate_ > 0 ? sampleRate_ : 48000;
  const int64_t windowStart = windowStart_;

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
    const int64_t n = frameSamplesOf(*entry);
    if (entry->hasPts) {
      const int64_t p = entry->pts;
      int64_t at = outputFrameAt(p) - windowStart;  // window-relative PTS position
      // A time stamp within a sample of the end of the frame before is that
      // frame's successor: the 90 kHz time stamps of 44.1 kHz frames are
      // rounded, and placing by them alone would drop or repeat a sample
      // (an audible click) every few seconds.
      const bool continues = chainEnd_ == windowStart + e && at >= e - kPtsJitterFrames && at <= e + kPtsJitterFrames;
      if (continues) at = e;
      bool beyond;
      bool fits;
      if (lastWindow) {
        beyond = p > t;
        // t - p >= the duration of one frame at the stream's rate (864000
        // ticks for an AC-3 syncframe at 48 kHz), compared exactly.
        fits = static_cast<__int128>(t - p) * rate >=
               static_cast<__int128>(n) * kClockHz;
      } else {
        beyond = at >= windowFrames;
        fits = at + n <= windowFrames;
      }
      if (continues && !beyond && at + n <= windowFrames) {
        decodeSyncframe(*entry, destination + 2 * at);
        notePlaced(at, p);
        e = at + n;
        chainEnd_ = windowStart + e;
        queue_->remove(entry);
      } else if (p < s || at < 0 || p - t > kMaxPtsLeadTicks) {
        queue_->remove(entry);  // too late for any block, or a damaged time
      } else if (beyond) {
        // stays queued for a later block
      } else if (fits && at + n <= windowFrames) {
        decodeSyncframe(*entry, destination + 2 * at);
        notePlaced(at, p);
        e = at + n;
        chainEnd_ = windowStart + e;
        queue_->remove(entry);
      } else {
        // A straddle that would need more than one syncframe of carry-over
        // is moved to its PTS position first.
        if (windowFrames - e > n) e = std::max(e, at);
        straddle(entry, destination, e, windowFrames);
        notePlaced(e, p);
        chainEnd_ = windowStart + e + n;
        e = std::min<int64_t>(e + n, windowFrames);
        queue_->remove(entry);
      }
    } else {
      if (e + n <= windowFrames) {
        decodeSyncframe(*entry, destination + 2 * e);
        e += n;
        chainEnd_ = windowStart + e;
      } else {
        straddle(entry, destination, e, windowFrames);
        chainEnd_ = windowStart + e + n;
        e = windowFrames;
      }
      queue_->remove(entry);
    }
    entry = next;
  }
  windowStart_ += windowFrames;
  return static_cast<int>(windowFrames * 4);
}

int64_t AudioSource::queuedEndFrames(int64_t s, int64_t t) const {
  int64_t end = carryOver_.pending ? carryOver_.remainingBytes / 4 : 0;
  int64_t last = end;
  for (const AudioFrame* entry = queue_ ? queue_->head() : nullptr; entry != nullptr; entry = entry->next) {
    const int64_t n = frameSamplesOf(*entry);
    if (entry->hasPts) {
      // Frames writeWindow drops take no room.
      const int64_t at = outputFrameAt(entry->pts) - windowStart_;
      const bool continues = at >= last - kPtsJitterFrames && at <= last + kPtsJitterFrames;
      if (!continues && (entry->pts < s || entry->pts - t > kMaxPtsLeadTicks)) continue;
      last = (continues ? last : at) + n;
    } else {
      last += n;
    }
    end = std::max(end, last);
  }
  return end;
}

bool AudioSource::hasOutputAhead(int sampleFrames) {
  SampleBuffer* buffer = resampledBuffer_ ? resampledBuffer_.get() : firstBuffer_.get();
  return mode_ == AudioMode::Decode && buffer != nullptr && buffer->holds(4 * std::max(sampleFrames, 0));
}

// Decodes entry into the carry-over store, copies its first (windowFrames -
// e) sample frames to the window at e and keeps the rest pending. When the
// whole frame fits, nothing is carried over.
void AudioSource::straddle(AudioFrame* entry, int16_t* destination, int64_t e,
                           int64_t windowFrames) {
  decodeSyncframe(*entry, carryOver_.samples);
  const int frames = frameSamplesOf(*entry);
  const int head = static_cast<int>(std::min<int64_t>(windowFrames - e, frames));
  std::memcpy(destination + 2 * e, carryOver_.samples, static_cast<size_t>(head) * 4);
  carryOver_.startFrame = head;
  carryOver_.remainingBytes = 4 * (frames - head);
  carryOver_.pending = carryOver_.remainingBytes > 0;
}

}  // namespace quarn
