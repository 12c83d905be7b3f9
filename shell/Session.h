// The shell's state without widgets: the input objects of the current file
// (StreamList, VideoDecoder, RunAudio), the Open command, the start position
// and the menu state the GUI renders. The CLI drives it the same way.
//
// Ownership: the session owns the input objects and destroys them when
// another file is opened or when it is destroyed. Threads: UI thread only;
// during a run the Worker thread uses the decoder and the audio object
// through the RunInput handed to ConversionRun.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/ConversionRun.h"
#include "input/InputReporter.h"
#include "input/StreamList.h"
#include "settings/ConversionSettings.h"
#include "settings/UiPort.h"

namespace quarn {

class VideoDecoder;
class RunAudio;

enum class MenuState { NoInput, InputOpen, Running, RunEnded };

// Which menu items are enabled and checked in a state. Without a usable
// plug-in "Output format options" and "Start Conversion!" stay grey too.
struct MenuItems {
  bool open = true, exit = true;
  bool player = false, outputFormatOptions = false, startConversion = false, globalOptions = false;
  bool mpegEnabled = false, aviEnabled = false;
  bool mpegChecked = false, aviChecked = false;
};
MenuItems menuItems(MenuState state, bool mpegUsable, bool aviUsable, OutputKind kind);

// Time base stored for a decoder's detectedRateIndex: 1 -> 24000/1001,
// 2 -> 24/1, 4 -> 30000/1001, 5 -> 30/1, anything else 25/1.
void timeBaseForRateIndex(int rateIndex, int32_t* numerator, int32_t* denominator);

enum class OpenResult {
  Opened,
  CannotOpen,
  NoInput,
  NotProgramStream,
  ScanFailed,
  NoDecoder,
  NoSuchVideoStream,  // the chosen video stream id is not in the file
  NoSuchAudioStream,  // the chosen audio stream id is not in the file
};

// Streams chosen before the file is opened (the command line's
// --video-stream / --audio-stream); -1 keeps the scan's own choice. The ids
// are those StreamList::findVideo / findAudio take.
struct StreamChoice {
  int videoStreamId = -1;
  int audioStreamId = -1;
};

class Session {
public:
  // inputUi: where the probe and scan report (volume list, Parser, Stream
  // Selector); null: warnings go to ui and the default choices are taken.
  Session(ConversionSettings& settings, UiPort& ui, InputReporter* inputUi = nullptr);
  ~Session();

  // The Open command after the file dialog. Any failure shows its message,
  // leaves no decoder or audio object and the menu in NoInput. A stream of
  // `choice` replaces the scan's selection; one the file does not have fails
  // the open.
  OpenResult openFile(const std::string& path, const StreamChoice& choice = StreamChoice());

  const std::string& fileName() const { return fileName_; }
  const StreamList& streams() const { return streams_; }
  VideoDecoder* video() const { return video_.get(); }
  RunAudio* audio() const { return audio_.get(); }
  int64_t startPosition() const { return startPosition_; }
  void setStartPosition(int64_t bytes) { startPosition_ = bytes; }

  // What a run of the current input needs.
  host::RunInput runInput() const;

  MenuState menuState() const { return menuState_; }
  void setMenuState(MenuState state) { menuState_ = state; }

private:
  OpenResult fail(OpenResult result, int message, const char* text = nullptr);
  void correctAudioMode();
  OpenResult applyChoice(const StreamChoice& choice);

  ConversionSettings& settings_;
  UiPort& ui_;
  InputReporter* inputUi_;
  std::unique_ptr<InputReporter> ownReporter_;
  StreamList streams_;
  std::unique_ptr<VideoDecoder> video_;
  std::unique_ptr<RunAudio> audio_;
  std::string fileName_;
  int64_t startPosition_ = 0;
  MenuState menuState_ = MenuState::NoInput;
};

}  // namespace quarn
