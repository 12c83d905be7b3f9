/*
 * Shows one decoded picture of the open video as the post-processing settings would render it, and
 * changes those settings on request. open decodes the picture once into the source buffer; after
 * that refresh only processes this picture again into the output buffer, without touching the
 * decoder. The functions that change settings first ask controlsEnabled, then edit record_ and end
 * in refresh. state_ ties this together: refresh does nothing unless it is Ready, and close, which
 * also starts each open, releases the buffers and sets it to Closed.
 */
#include "shell/OutputPadModel.h"

#include <cstdio>
#include <new>

#include "postproc/Bitmap.h"
#include "shell/options/PictureChecks.h"
#include "video/VideoDecoder.h"

namespace quarn {

// One picture buffer of the largest frame, 64-byte aligned for the SIMD rows.
struct OutputPadModel::Buffer {
  static constexpr std::align_val_t kAlignment{64};
  uint8_t* bytes = nullptr;

  // The nothrow form leaves bytes null when memory runs out, which open turns into State::NoMemory
  // instead of an exception.
  Buffer() { bytes = static_cast<uint8_t*>(::operator new(kFrameBufferBytes, kAlignment, std::nothrow)); }
  ~Buffer() {
    // Memory from the aligned operator new must be released with the same alignment.
    if (bytes) ::operator delete(bytes, kAlignment);
  }
};

PadStep padStepOf(PadButton button) {
  using P = PostProcessParams;
  // The button's enum value is the index, so the rows must keep the order of PadButton. Sizes move
  // by 16, the granularity applyPictureRules demands, while offsets and bars move by single
  // pixels. The last column marks buttons that also need cropButtonsEnabled.
  static const PadStep kSteps[kPadButtonCount] = {
      {&P::cropTop, -1, true},          {&P::cropTop, 1, true},
      {&P::cropHeight, -16, true},      {&P::cropHeight, 16, true},
      {&P::cropLeft, -1, true},         {&P::cropLeft, 1, true},
      {&P::cropWidth, -16, true},       {&P::cropWidth, 16, true},
      {&P::outputWidth, -16, false},    {&P::outputWidth, 16, false},
      {&P::outputHeight, -16, false},   {&P::outputHeight, 16, false},
      {&P::letterboxTop, -1, false},    {&P::letterboxTop, 1, false},
      {&P::letterboxBottom, -1, false}, {&P::letterboxBottom, 1, false},
      {&P::letterboxLeft, -1, false},   {&P::letterboxLeft, 1, false},
      {&P::letterboxRight, -1, false},  {&P::letterboxRight, 1, false},
  };
  return kSteps[static_cast<int>(button)];
}

// An idctChoice outside 1 to 3 is replaced by 1.
OutputPadModel::OutputPadModel(PostProcessParams& record, VideoDecoder* video, int idctChoice)
    : record_(record), video_(video), idctChoice_(idctChoice >= 1 && idctChoice <= 3 ? idctChoice : 1) {}

OutputPadModel::~OutputPadModel() { close(); }

OutputPadModel::State OutputPadModel::open() {
  close();
  if (!video_) return state_ = State::NoVideo;
  source_ = std::make_unique<Buffer>();
  output_ = std::make_unique<Buffer>();
  if (!source_->bytes || !output_->bytes) {
    // close sets state_ to Closed, so the reason for the failure has to be assigned after it.
    close();
    return state_ = State::NoMemory;
  }
  if (!decodePicture()) {
    close();
    return state_ = State::NoPicture;
  }
  record_.aspect = video_->displayAspect();
  // Ready must be set before refresh, which otherwise returns at once and leaves no output frame.
  state_ = State::Ready;
  refresh();
  return state_;
}

void OutputPadModel::close() {
  source_.reset();
  output_.reset();
  // The bitmaps were set up on the buffers just released, so they are reset as well and keep no
  // pointer to them.
  padSourceFrame = Bitmap();
  padOutputFrame = Bitmap();
  state_ = State::Closed;
}

std::string OutputPadModel::statusText() const {
  switch (state_) {
    case State::NoVideo: return "Open a video file first: the Output Pad shows a picture of it.";
    case State::NoMemory: return "There is not enough memory for the Output Pad's pictures.";
    case State::NoPicture: return "No picture could be decoded from the open video.";
    default: return std::string();
  }
}

bool OutputPadModel::decodeAt(int64_t positionBytes) {
  video_->seekTo(positionBytes);
  video_->resetDecoding(idctChoice_);
  FrameTime time;
  if (!video_->decodeNextFrame(&time) || !video_->frameDescriptor().valid()) return false;
  // The picture at the coded size, as a conversion run converts it.
  pictureWidth_ = video_->width();
  pictureHeight_ = video_->height();
  // The decoder's picture is converted straight into source_, where it stays for the later
  // refreshes.
  padSourceFrame.initBuffer(source_->bytes, pictureWidth_, pictureHeight_, 32);
  return video_->convertFrameToBitmap(video_->frameDescriptor(), padSourceFrame.pixels, padSourceFrame.pitch,
                                      padSourceFrame.height);
}

bool OutputPadModel::decodePicture() {
  const int64_t middle = video_->inputSize() >> 1;
  // If the middle yields no picture, the start of the input is tried. The test for middle > 0
  // avoids decoding at position 0 twice when the size is 0 or 1.
  return decodeAt(middle) || (middle > 0 && decodeAt(0));
}

void OutputPadModel::refresh() {
  if (state_ != State::Ready) return;
  ++refreshes_;
  const int fw = frameWidth(), fh = frameHeight();
  // The size comes from the record and may have changed since the last call, so it is checked
  // before a bitmap of that size is laid over the fixed buffer.
  frameShown_ = fw > 0 && fh > 0 && fw <= kMaxFrameWidth && fh <= kMaxFrameHeight;
  if (!frameShown_) return;  // a size no buffer holds: nothing to show
  padSourceFrame.initBuffer(source_->bytes, pictureWidth_, pictureHeight_, 32);
  padOutputFrame.initBuffer(output_->bytes, fw, fh, 32);
  // The && makes applyPostProcess run only after a successful setup, while endPostProcess below
  // runs in either case.
  const bool made = setupPostProcess(&padSourceFrame, &padOutputFrame, &record_) == kSetupOk &&
                    applyPostProcess(&padSourceFrame, &padOutputFrame, &record_) == 1;
  endPostProcess();
  if (!made) {
    // Values the pipeline cannot use (reachable through the check boxes,
    // which change the record unchecked): a black frame of that size.
    padOutputFrame.startOffset = 0;
    padOutputFrame.fillRect(0, 0, fw, fh, 0);
  }
}

bool OutputPadModel::press(PadButton button) {
  const PadStep s = padStepOf(button);
  if (!controlsEnabled() || (s.cropButton && !cropButtonsEnabled())) return false;
  // The step is tried on the record itself, through the member pointer from the table, and judged
  // on a copy of its values.
  record_.*s.field += s.step;
  PictureValues values = pictureValuesOf(record_);
  const bool accepted = picturesUsable(values);
  // Only the crop size is copied back, because these are the two values that applyPictureRules
  // clamps. Lowering the output width from 720 to 704 thus brings a crop width of 720 down to 704
  // too.
  record_.cropWidth = values.cropWidth;
  record_.cropHeight = values.cropHeight;
  if (!accepted) {
    record_.*s.field -= s.step;
    return false;
  }
  refresh();
  return true;
}

void OutputPadModel::setCropOn(bool on) {
  if (!controlsEnabled()) return;
  record_.cropOn = on ? 1 : 0;
  // Cropping starts from the whole output frame with no offset, whatever crop was set before.
  // Switching it off leaves the numbers in place.
  if (on) {
    record_.cropWidth = record_.outputWidth;
    record_.cropHeight = record_.outputHeight;
    record_.cropTop = record_.cropLeft = 0;
  }
  refresh();
}

void OutputPadModel::setLetterboxOn(bool on) {
  if (!controlsEnabled()) return;
  record_.letterboxOn = on ? 1 : 0;
  // Bars are set to zero only if none is positive: -1, 0, 0, 0 becomes all zero, whereas 8, 0, 0,
  // 0 stays as it is.
  if (record_.letterboxTop <= 0 && record_.letterboxBottom <= 0 && record_.letterboxLeft <= 0 &&
      record_.letterboxRight <= 0)
    record_.letterboxTop = record_.letterboxBottom = record_.letterboxLeft = record_.letterboxRight = 0;
  refresh();
}

void OutputPadModel::resetSettings() {
  if (!controlsEnabled()) return;
  record_.cropOn = 0;
  // Crop and output both return to the size of the decoded picture, which decodeAt stored, and not
  // to the program's default settings.
  record_.cropWidth = pictureWidth_;
  record_.cropHeight = pictureHeight_;
  record_.cropTop = record_.cropLeft = 0;
  record_.letterboxOn = 0;
  record_.letterboxTop = record_.letterboxBottom = record_.letterboxLeft = record_.letterboxRight = 0;
  record_.outputWidth = pictureWidth_;
  record_.outputHeight = pictureHeight_;
  refresh();
}

// Both sizes come from the pipeline's own functions, so the buffer check, the output bitmap and
// the size label agree.
int OutputPadModel::frameWidth() const { return postProcessFrameWidth(record_); }
int OutputPadModel::frameHeight() const { return postProcessFrameHeight(record_); }

const uint8_t* OutputPadModel::frameBottomRow() const {
  // frameShown_ matters because refresh leaves the previous output bitmap in place when the new
  // size does not fit.
  if (state_ != State::Ready || !frameShown_ || !padOutputFrame.pixels) return nullptr;
  // startOffset counts pixels of four bytes each, so an offset of 10 moves the pointer by 40
  // bytes.
  return padOutputFrame.pixels + 4 * static_cast<std::ptrdiff_t>(padOutputFrame.startOffset);
}

std::string OutputPadModel::sizeLabel() const {
  char text[48];
  std::snprintf(text, sizeof text, "%d x %d", frameWidth(), frameHeight());
  return text;
}

std::string OutputPadModel::topOffsetLabel() const {
  // The offset labels are blank while cropping is off, even though the record may still hold
  // offsets.
  if (!cropOn()) return std::string();
  char text[48];
  std::snprintf(text, sizeof text, "top offset: %d", record_.cropTop);
  return text;
}

std::string OutputPadModel::leftOffsetLabel() const {
  if (!cropOn()) return std::string();
  char text[48];
  std::snprintf(text, sizeof text, "left offset: %d", record_.cropLeft);
  return text;
}

}  // namespace quarn
