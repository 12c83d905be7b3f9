/*
 * Opens an input file and holds what belongs to it: the stream list, the decoder, the audio
 * object, the start position and the menu state. openFile drops the old objects, probes and scans
 * the file, applies the stream choice and then creates the decoder and the audio object. Steps
 * that must succeed end in fail, while audio that cannot be opened is only traced. A successful
 * open also writes the shared settings, adjusting the audio mode and storing the time base of the
 * detected rate.
 */
#include "shell/Session.h"

#include <cstdio>

#include "host/RunAudio.h"
#include "input/StreamProbe.h"
#include "postproc/Bitmap.h"
#include "video/VideoDecoder.h"

namespace quarn {

namespace {

// Sends the input layer's warnings and traces to the UI port and takes the
// default stream choices.
class PortReporter : public InputReporter {
public:
  explicit PortReporter(UiPort& ui) : ui_(ui) {}
  void showWarning(const std::string& text) override { ui_.showWarning(text); }
  void trace(const std::string& line) override { ui_.trace(line); }

private:
  UiPort& ui_;
};

}  // namespace

MenuItems menuItems(MenuState state, bool mpegUsable, bool aviUsable, OutputKind kind) {
  MenuItems m;
  // Running does not count as open here, so during a run the items set below stay grey and
  // unchecked, and open and exit are turned off too.
  bool inputOpen = state == MenuState::InputOpen || state == MenuState::RunEnded;
  if (inputOpen) {
    m.player = m.globalOptions = true;
    // Converting needs a plug-in: without one these stay grey.
    m.outputFormatOptions = m.startConversion = mpegUsable || aviUsable;
    m.mpegChecked = kind == OutputKind::Mpeg;
    m.aviChecked = !m.mpegChecked;
    m.mpegEnabled = mpegUsable;
    m.aviEnabled = aviUsable;
  }
  m.open = m.exit = state != MenuState::Running;
  return m;
}

// The rate is kept as a fraction because 24000/1001 and 30000/1001 (about 23.976 and 29.97) have
// no exact decimal form.
void timeBaseForRateIndex(int rateIndex, int32_t* numerator, int32_t* denominator) {
  switch (rateIndex) {
    case 1: *numerator = 24000; *denominator = 1001; break;
    case 2: *numerator = 24; *denominator = 1; break;
    case 4: *numerator = 30000; *denominator = 1001; break;
    case 5: *numerator = 30; *denominator = 1; break;
    default: *numerator = 25; *denominator = 1; break;
  }
}

Session::Session(ConversionSettings& settings, UiPort& ui, InputReporter* inputUi)
    : settings_(settings), ui_(ui), inputUi_(inputUi) {
  if (!inputUi_) {
    // Kept in a member because inputUi_ points at it and each later openFile uses it again.
    ownReporter_ = std::make_unique<PortReporter>(ui_);
    inputUi_ = ownReporter_.get();
  }
}

// Defined here, where VideoDecoder and RunAudio are complete types; the header only declares them,
// and unique_ptr needs the full type to delete its object. Audio goes before video, as in fail and
// openFile.
Session::~Session() {
  audio_.reset();
  video_.reset();
}

// A given text is shown instead of the numbered message, so callers with their own text pass 0.
// The stream list and file name are not reset here.
OpenResult Session::fail(OpenResult result, int message, const char* text) {
  audio_.reset();
  video_.reset();
  if (text) ui_.showWarning(text);
  else showMessage(ui_, message);
  menuState_ = MenuState::NoInput;
  return result;
}

// Replaces the scan's selection by list index, not by id. Video is looked up first, so when both
// ids are missing the video stream is the one reported. On an unknown id fail has already run, and
// the caller just passes the result on.
OpenResult Session::applyChoice(const StreamChoice& choice) {
  char text[96];
  if (choice.videoStreamId >= 0) {
    const int index = streams_.findVideo(choice.videoStreamId);
    if (index < 0) {
      std::snprintf(text, sizeof text, "The file has no video stream 0x%X", choice.videoStreamId);
      return fail(OpenResult::NoSuchVideoStream, 0, text);
    }
    streams_.selectedVideo = index;
  }
  if (choice.audioStreamId >= 0) {
    const int index = streams_.findAudio(choice.audioStreamId);
    if (index < 0) {
      std::snprintf(text, sizeof text, "The file has no audio stream 0x%X", choice.audioStreamId);
      return fail(OpenResult::NoSuchAudioStream, 0, text);
    }
    streams_.selectedAudio = index;
  }
  return OpenResult::Opened;
}

OpenResult Session::openFile(const std::string& path, const StreamChoice& choice) {
  // The previous file's objects go before anything about the new one is known.
  audio_.reset();
  video_.reset();
  streams_ = StreamList();
  fileName_ = path.substr(0, 259);
  {
    // The block ends the probe's life before the decoder and the audio object open the same path.
    StreamProbe probe(inputUi_);
    if (!probe.open(path.c_str())) return fail(OpenResult::CannotOpen, 6);
    int kind = probe.probe();
    if (kind == StreamProbe::noInput) return fail(OpenResult::NoInput, 0, "Input file doesn't exit");
    if (kind != StreamProbe::ok)
      return fail(OpenResult::NotProgramStream, 0,
                  "This file doesn't seem to be a valid supported format. Supported formats are:\nMPEG2 "
                  "program streams\nMPEG1 program streams\n");
    startPosition_ = 0;
    // A stored size of 0 or less would find nothing in any file.
    const int searchKb = settings_.searchSizeKb > 0 ? settings_.searchSizeKb : StreamProbe::defaultSearchSizeKb;
    if (!probe.scan(streams_, searchKb)) return fail(OpenResult::ScanFailed, 6);
  }
  // Must follow the scan, which fills the lists searched here, and precede the decoder, which is
  // created from the selected entry.
  if (OpenResult chosen = applyChoice(choice); chosen != OpenResult::Opened) return chosen;
  const StreamEntry* videoEntry = streams_.video();
  // An entry with stream id 0 is treated as no stream; the audio below follows the same rule.
  if (videoEntry && videoEntry->streamId != 0) {
    std::string error;
    video_ = VideoDecoder::create(path, videoEntry->streamId, &error);
    if (!video_) ui_.trace("video decoder: " + error);
  }
  // A conversion needs a decoder; an input whose video cannot be decoded is
  // treated like a failed scan.
  if (!video_) return fail(OpenResult::NoDecoder, 6);
  const StreamEntry* audioEntry = streams_.hasAudio() ? streams_.audio() : nullptr;
  if (audioEntry && audioEntry->streamId != 0) {
    std::string error;
    audio_ = openRunAudio(path, audioEntry->streamId, audioEntry->subStreamId, &ui_, &error);
    // The open goes on without sound: audio_ is null, and correctAudioMode then sets the mode to
    // 0.
    if (!audio_) ui_.trace("audio source: " + error);
  }
  menuState_ = MenuState::InputOpen;
  correctAudioMode();
  timeBaseForRateIndex(video_->detectedRateIndex(), &settings_.timeBaseNumerator,
                       &settings_.timeBaseDenominator);
  decodedFrame.initBuffer(decodedFrameBuffer(), video_->width(), video_->height(), 32);
  return OpenResult::Opened;
}

// Sets a stored mode that the new stream cannot serve to 0, no audio. MPEG audio that cannot be
// decoded loses only mode 2, and copying (mode 1) stays. AC-3 is not checked for decoding here;
// runSettingsOf does that when a run is planned.
void Session::correctAudioMode() {
  if (!audio_) {
    settings_.audioMode = 0;
    return;
  }
  AudioKind kind = audio_->kind();
  if (kind == AudioKind::Other) settings_.audioMode = 0;
  // MPEG audio is decoded when it is Layer I or II; a Layer III stream (or
  // one without a frame) can only be copied.
  if (kind == AudioKind::MpegAudio && settings_.audioMode == 2 && !audio_->canDecode()) settings_.audioMode = 0;
}

// The session still owns both objects, so the pointers hold only until the next openFile or the
// session's end. The audio pointer is null for an input without usable audio.
host::RunInput Session::runInput() const {
  host::RunInput input;
  input.video = video_.get();
  input.audio = audio_.get();
  input.startPositionBytes = startPosition_;
  return input;
}

}  // namespace quarn
