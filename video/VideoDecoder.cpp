#include "video/VideoDecoder.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>

#include "video/ColourConversion.h"

namespace quarn {

namespace {

// The one decoder allowed at a time (the engine state is process-wide).
std::atomic<bool> decoderExists{false};

constexpr double ticksPerSecond = 27000000.0;

// frame_rate_code -> frames per second and display name (ISO/IEC 13818-2
// Table 6-4; codes 9-15 are reserved).
struct RateEntry {
  double rate;
  const char* name;
};
constexpr RateEntry rateTable[16] = {
    {0.0, "Unexpected"},
    {24000.0 / 1001.0, "FILM at 23.976 fps"},
    {24.0, "FILM at 24 fps"},
    {25.0, "PAL at 25 fps"},
    {30000.0 / 1001.0, "NTSC at 29.97 fps"},
    {30.0, "NTSC at 30 fps"},
    {50.0, "PAL at 50 fps"},
    {60000.0 / 1001.0, "NTSC at 59.94 fps"},
    {60.0, "NTSC at 60 fps"},
    {0.0, ""}, {0.0, ""}, {0.0, ""}, {0.0, ""}, {0.0, ""}, {0.0, ""}, {0.0, ""},
};

// aspect_ratio_information of MPEG-2 (display aspect ratio, ISO/IEC 13818-2
// Table 6-3) -> height / width of the displayed picture. Reserved codes 5-15
// count as square.
struct AspectEntry {
  double value;
  const char* text;
};
constexpr AspectEntry mpeg2Aspect[16] = {
    {0.0, "Unexpected"}, {1.0, "1.0 Square Sample"}, {0.75, "4:3"}, {0.5625, "16:9"},
    {1.0 / 2.21, "2.21:1"}, {1.0, ""}, {1.0, ""}, {1.0, ""},
    {1.0, ""}, {1.0, ""}, {1.0, ""}, {1.0, ""}, {1.0, ""}, {1.0, ""}, {1.0, ""}, {1.0, ""},
};

// aspect_ratio_information of MPEG-1 (pel aspect ratio, ISO/IEC 11172-2
// 2.4.3.2) -> height / width of one pel, as this program has always used it
// (0.9375 and 1.125 for the CCIR 601 codes 8 and 12).
constexpr AspectEntry mpeg1PelAspect[16] = {
    {0.0, "Unexpected"},      {1.0, "1.0 Square Sample"}, {0.6735, "SAR 0.6735"},
    {0.7031, "16:9 PAL"},     {0.7615, "SAR 0.7615"},     {0.8055, "SAR 0.8055"},
    {0.8437, "16:9 NTSC"},    {0.8935, "SAR 0.8935"},     {0.9375, "4:3 CCIR601 PAL"},
    {0.9815, "SAR 0.9815"},   {1.0255, "1.0255"},         {1.0695, "1.0695"},
    {1.125, "4:3 CCIR601 NTSC"}, {1.1575, ""},            {1.2015, ""},
    {1.0, ""},
};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

// ---------------------------------------------------------------- tables

double VideoDecoder::rateOfCode(int frameRateCode) { return rateTable[frameRateCode & 15].rate; }

const char* VideoDecoder::rateName(int frameRateCode) { return rateTable[frameRateCode & 15].name; }

int VideoDecoder::nearestRateIndex(double rate) {
  double best = 4096.0;
  int index = 0;
  for (int i = 1; i <= 8; ++i) {
    const double d = std::fabs(rateTable[i].rate - rate);
    if (d < best) {  // false for NaN: such a rate keeps index 0
      best = d;
      index = i;
    }
  }
  return index;
}

// ---------------------------------------------------------------- life cycle

bool VideoDecoder::exists() { return decoderExists.load(); }

std::unique_ptr<VideoDecoder> VideoDecoder::create(const std::string& path, int streamId,
                                                   std::string* error) {
  if (decoderExists.exchange(true)) {
    setError(error, "A video decoder is already open");
    return nullptr;
  }
  std::unique_ptr<VideoDecoder> decoder(new VideoDecoder(streamId));
  if (!decoder->construct(&path, nullptr, error)) return nullptr;  // the destructor frees the slot
  return decoder;
}

std::unique_ptr<VideoDecoder> VideoDecoder::create(InputFile* input, int streamId,
                                                   std::string* error) {
  if (decoderExists.exchange(true)) {
    setError(error, "A video decoder is already open");
    return nullptr;
  }
  std::unique_ptr<VideoDecoder> decoder(new VideoDecoder(streamId));
  if (!decoder->construct(nullptr, input, error)) return nullptr;
  return decoder;
}

VideoDecoder::VideoDecoder(int streamId)
    : engine_(video::VideoEngine::instance()), streamId_(streamId) {}

VideoDecoder::~VideoDecoder() {
  engine_.setObserver(nullptr);
  engine_.attachSource(nullptr, streamId_, nullptr);
  engine_.releaseFrameStores();
  engine_.releaseClipTable();
  decoderExists.store(false);
}

void VideoDecoder::startReading(int64_t positionBytes) {
  expectSecondField_ = false;
  if (input()) input()->seek(positionBytes);
  resetTiming();
  engine_.initBitBuffer();
}

bool VideoDecoder::construct(const std::string* path, InputFile* input, std::string* error) {
  engine_.setSystemLayerParsing(false);
  engine_.attachSource(this, streamId_, &info_);
  engine_.resetHeaderState();
  engine_.setObserver(this);
  if (path ? !openFile(path->c_str()) : !attachFile(input)) {
    setError(error, "Cannot open the input file");
    return false;
  }
  if (!engine_.buildClipTable()) {
    setError(error, "Not enough memory for the video decoder");
    return false;
  }

  // Stream-type probe: an elementary stream starts with a sequence header;
  // a payload that is itself a program stream needs the engine's own
  // system-layer parsing.
  startReading(0);
  engine_.nextStartCode();
  const uint32_t code = engine_.showBits32();
  if (code == 0x000001BA || code == 0x000001E0) {
    engine_.setSystemLayerParsing(true);
  } else if (code != 0x000001B3 &&
             video::VideoEngine::diagnosticMode() != video::DiagnosticMode::silent) {
    std::fputs("Unable to recognize stream type\n", stderr);
  }

  // Headers are parsed here without decoding the pictures, so the parser
  // meets every slice start code: keep it from reporting each one.
  const video::DiagnosticMode diagnostics = video::VideoEngine::diagnosticMode();
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  measureFrameRate();

  // First headers: the sequence header and the picture header after it.
  startReading(0);
  engine_.prepareIdct(idctType_);  // 0 until resetDecoding: no transform chosen
  bool picture = false;
  while (parseHeaders(false) == 1) {
    if (engine_.sequence().seen) {
      picture = true;
      break;
    }
  }
  video::VideoEngine::setDiagnosticMode(diagnostics);
  if (!picture) {
    setError(error, format("No picture found in video stream 0x%X", streamId_));
    return false;
  }
  sequenceFrame_ = 0;
  if (engine_.codedWidth() > maxWidth || engine_.codedHeight() > maxHeight) {
    setError(error, format("The picture size %d x %d is larger than the largest supported "
                           "size %d x %d",
                           engine_.sequence().horizontalSize, engine_.sequence().verticalSize,
                           maxWidth, maxHeight));
    return false;
  }
  if (!engine_.allocateFrameStores()) {
    setError(error, "Not enough memory for the video frame stores");
    return false;
  }
  width_ = engine_.codedWidth();
  height_ = engine_.codedHeight();
  updateStreamInfo();

  startReading(0);
  timeline_.notePositioned(0);
  return true;
}

// ---------------------------------------------------------------- facts

int VideoDecoder::horizontalSize() const { return engine_.sequence().horizontalSize; }

int VideoDecoder::verticalSize() const { return engine_.sequence().verticalSize; }

void VideoDecoder::measureFrameRate() {
  startReading(0);
  const video::SequenceState& seq = engine_.sequence();
  const video::PictureState& pic = engine_.picture();
  int more = parseHeaders(false);
  if (!isMpeg2()) {
    measuredRate_ = rateOfCode(seq.frameRateCode);
    return;
  }
  // The first picture with a time stamp that is not a bottom field.
  while (more == 1 && (info_.pts == 0 || pic.pictureStructure == video::bottomField))
    more = parseHeaders(false);
  const int64_t pts0 = info_.pts;
  const int tr0 = pic.temporalReference;
  // The next such picture, counting the GOP headers passed on the way.
  int gops = 0;
  int64_t pts1 = pts0;
  int tr1 = tr0;
  if (more == 1) {
    for (;;) {
      timeline_.clearGopHeaderSeen();
      more = parseHeaders(false);
      if (timeline_.gopHeaderSeen()) ++gops;
      if (more != 1) break;
      if ((info_.pts != 0 && pic.pictureStructure != video::bottomField) || info_.pts > pts0) {
        pts1 = info_.pts;
        tr1 = pic.temporalReference;
        break;
      }
    }
  }
  const int frames = gops > 0 ? gops * timeline_.gopLength() - tr0 + tr1 : tr1 - tr0;
  const double rate = 1.0 / ((double(pts1 - pts0) / frames) * (1.0 / ticksPerSecond));
  // A stream without two usable time stamps has no measured rate: use the
  // coded one rather than an infinite or undefined rate.
  measuredRate_ = (std::isfinite(rate) && rate > 0.0) ? rate : rateOfCode(seq.frameRateCode);
}

void VideoDecoder::updateStreamInfo() {
  const video::SequenceState& seq = engine_.sequence();
  sizeText_ = format("%d x %d pixels", width_, height_);
  const int aspectCode = seq.aspectRatioInformation & 15;
  if (isMpeg2()) {
    displayAspect_ = mpeg2Aspect[aspectCode].value;
    aspectText_ = mpeg2Aspect[aspectCode].text;
  } else {
    const double pel = mpeg1PelAspect[aspectCode].value;
    displayAspect_ = width_ > 0 ? height_ * pel / width_ : 0.0;
    aspectText_ = mpeg1PelAspect[aspectCode].text;
  }
  structureText_ = engine_.picture().progressiveFrame == 1 ? "Progressive" : "Interlaced";
  bitrateText_ = format("%" PRId64 " bps", seq.bitRateValue * 400);
  codedRate_ = rateOfCode(seq.frameRateCode);
  codedRateText_ = rateName(seq.frameRateCode);
  codedPeriod_ = codedRate_ > 0.0 ? 1.0 / codedRate_ : 0.0;
  detectedRateIndex_ = nearestRateIndex(measuredRate_);
  measuredRateText_ = rateName(detectedRateIndex_);
  const double detected = rateOfCode(detectedRateIndex_);
  detectedPeriod_ = detected > 0.0 ? 1.0 / detected : 0.0;
}

// ---------------------------------------------------------------- input

int64_t VideoDecoder::inputPosition() const { return input() ? input()->tell() : 0; }

int64_t VideoDecoder::inputSize() const { return input() ? input()->totalSize() : 0; }

const char* VideoDecoder::inputVolumeName() const {
  return input() ? input()->currentVolumeName() : "";
}

int VideoDecoder::takeStatus() {
  const int s = status_;
  status_ = statusNone;
  return s;
}

// ---------------------------------------------------------------- delivery

void VideoDecoder::seekTo(int64_t positionBytes) {
  timeline_.notePositioned(positionBytes);
  descriptor_ = FrameDescriptor{};
  startReading(positionBytes);
}

void VideoDecoder::setDecodingThreads(int threads) { engine_.setSliceThreads(threads); }
std::vector<int64_t> VideoDecoder::decodingThreadIds() const { return engine_.sliceThreadIds(); }
int VideoDecoder::decodingThreadsInUse() const { return engine_.pictureThreads(); }

void VideoDecoder::resetDecoding(int idctType) {
  timeline_.restart();
  scrMilliseconds_ = 0;
  stopRequested.store(false);
  descriptor_ = FrameDescriptor{};
  resetTiming();
  idctType_ = idctType;
  bitstreamFrame_ = 0;
  engine_.prepareIdct(idctType_);
  timeline_.forgetGopLength();
  state_ = State::Start;
}

void VideoDecoder::onGopHeader() { timeline_.onGopHeader(); }

// The engine's header parser; after a picture header (and its extensions)
// the picture is entered into the delivery bookkeeping. A field pair counts
// as one picture: its second field (known from the engine's field pairing
// while decoding, from the structures seen when only parsing) keeps the
// counters, the table and the time-stamp slots of its first field, so that
// GOP lengths count frames and each frame carries its own times.
int VideoDecoder::parseHeaders(bool decoding) {
  const int result = engine_.parseHeaders();
  if (result != 1) return result;
  const video::PictureState& pic = engine_.picture();
  const bool field = pic.pictureStructure != video::framePicture;
  secondField_ = field && (decoding ? engine_.secondFieldPending() : expectSecondField_);
  expectSecondField_ = field && !secondField_;
  if (!secondField_)
    timeline_.onPictureHeader(pic.temporalReference, pic.pictureCodingType, info_.pts, info_.scr);
  return result;
}

// Both fields of a pair share the decision taken for the first one.
bool VideoDecoder::allowOutput() {
  if (!secondField_) pairAllowed_ = timeline_.allowOutput(engine_.gop().closedGop);
  return pairAllowed_;
}

void VideoDecoder::fillDescriptor() {
  const video::OutputPicture& out = engine_.outputPicture();
  FrameDescriptor d;
  d.luma = out.y;
  d.cb = out.cb;
  d.cr = out.cr;
  d.width = out.width;
  d.height = out.height;
  d.chromaWidth = out.chromaWidth;
  d.chromaHeight = out.chromaHeight;
  d.lumaPitchBytes = out.lumaStrideBytes;
  d.lumaRows = out.codedHeight;
  d.chromaPitchBytes = out.chromaStrideBytes;
  d.chromaRows = out.chromaFormat == video::chroma420 ? out.codedHeight / 2 : out.codedHeight;
  d.chromaFormat = out.chromaFormat;
  descriptor_ = d;
}

// Decodes the picture whose header was just parsed; true (with the
// descriptor and *time filled) when that delivered a frame.
bool VideoDecoder::decodeAndDeliver(int sequenceFrame, FrameTime* time) {
  const bool delivered = engine_.decodePicture(bitstreamFrame_, sequenceFrame);
  if (!engine_.secondFieldPending()) {
    ++bitstreamFrame_;
    ++sequenceFrame_;
  }
  if (!delivered) return false;
  fillDescriptor();
  timeline_.noteDelivered(engine_.picture().pictureCodingType);
  const video::PictureState& pic = engine_.picture();
  timeline_.fill(time, codedPeriod_, pic.progressiveFrame != 0, pic.repeatFirstField != 0);
  return true;
}

bool VideoDecoder::decodeNextFrame(FrameTime* time) {
  updateStreamInfo();
  scrMilliseconds_ = static_cast<int>(currentScr() / 27000);
  descriptor_ = FrameDescriptor{};
  if (stopRequested.load()) {
    status_ = statusStopped;
    return false;
  }
  for (;;) {
    if (state_ != State::InSequence) {
      if (parseHeaders(true) != 1) {
        // Only the end of the input ends the stream. A sequence end or a
        // change of picture size met here (two in a row: a damaged header
        // or end code) leaves more stream behind it; the parser consumed
        // that code or reallocates first, so the next call goes on.
        if (!engine_.atEndOfInput()) continue;
        status_ = statusEndOfStream;
        return false;
      }
      sequenceFrame_ = 0;
      state_ = State::InSequence;
      if (decodeAndDeliver(0, time)) return true;
      continue;
    }
    if (parseHeaders(true) == 1) {
      if (decodeAndDeliver(sequenceFrame_, time)) return true;
      continue;
    }
    // Sequence end (or end of input): the last reference frame follows.
    state_ = State::AfterSequenceEnd;
    if (sequenceFrame_ != 0 && timeline_.lastFrameAllowed() &&
        engine_.outputLastFrame(bitstreamFrame_)) {
      fillDescriptor();
      // The frame gets its own time (its packet's, or the one after the
      // picture before it): with the time of the picture before it, the
      // rate conversion would drop it as late.
      timeline_.noteLastFrameDelivered();
      const video::PictureState& pic = engine_.picture();
      timeline_.fill(time, codedPeriod_, pic.progressiveFrame != 0, pic.repeatFirstField != 0);
      return true;
    }
  }
}

bool VideoDecoder::convertFrameToBitmap(const FrameDescriptor& frame, uint8_t* pixels,
                                        int pitchBytes, int rows) const {
  return colour::convertPicture(frame, pixels, pitchBytes, rows, colour::colourUsesMmx());
}

}  // namespace quarn
