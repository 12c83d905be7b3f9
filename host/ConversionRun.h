// The conversion machinery as one object for the front ends (the CLI's
// convert command, the GUI): the Worker thread with the two output plug-ins,
// output selection, plug-in settings, and runs with pause, resume, cancel and
// progress.
//
// Usage (UI thread):
//   ConversionRun run(settings, ui);
//   if (run.startWorker() == LoadOutcome::NoPlugin) -> fatal, exit non-zero
//   run.selectOutput(OutputKind::Avi);              // optional
//   run.applySettingsText("bitrate=1500", &error);  // optional, current plug-in
//   RunInput input{decoder, audio, startPosition};  // from the shell's Open
//   if (run.startConversion(input) == StartResult::Started) {
//     while (!run.waitRunFinishedFor(500)) show(run.progress());
//     run.endRun();
//   }
//   (destructor: Shutdown — plug-ins unloaded, Worker joined)
//
// Ownership: the settings record, the UI port, the decoder and the audio
// object are the caller's and must outlive the object (decoder and audio at
// least until endRun). Threads: every member is for the UI thread; the
// Worker thread runs the plug-in calls; while a run decodes ahead (see
// setRunThreads) the run's own threads own the decoder, and they are joined
// before the run counts as finished. One ConversionRun per process (the
// plug-in callbacks are plain C functions bound to it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/PluginHost.h"
#include "host/SyncReport.h"
#include "postproc/PostProcess.h"
#include "settings/ConversionSettings.h"
#include "settings/SettingsRules.h"
#include "settings/UiPort.h"

namespace quarn {

class Bitmap;
class VideoDecoder;
class RunAudio;
class PictureSource;

namespace host {

struct RunInput {
  VideoDecoder* video = nullptr;  // the opened input's decoder (required)
  RunAudio* audio = nullptr;      // the opened input's audio, or null
  int64_t startPositionBytes = 0;
  // Tests only: pictures from this source instead of `video`.
  PictureSource* pictures = nullptr;
};

enum class StartResult {
  Started,
  NoInput,                 // no decoder
  InvalidPictureSettings,  // message 5 shown; the rule set or the pipeline refused
  OutputNameTooLong,       // the output name with its extension exceeds 255 characters
  AlreadyRunning,
  NoWorker,                // startWorker was not called or loading failed
};

// A snapshot of the run; fields are read without locks.
struct RunProgress {
  uint32_t framesDelivered = 0;
  uint32_t frameLimit = 0;         // frames the run may deliver
  bool runFinished = true;
  bool pauseRequested = false;
  bool pausedInGetFrame = false;
  bool stopRequested = false;
  int64_t inputPositionBytes = 0;  // video decoder's position
  int64_t inputSizeBytes = 0;
  int64_t startPositionBytes = 0;
  int outputWidth = 0, outputHeight = 0;  // pixels of the frames handed on
  uint32_t framesDropped = 0;      // pictures skipped by the rate conversion
  uint32_t framesHeld = 0;         // output frames that reused a held picture
  // The outcome of the last run, valid once runFinished is true:
  // kCompileSucceeded, the plug-in's non-zero Compile result (the run failed
  // and the plug-in has reported why), or kCompileNotCalled (no plug-in, or
  // the compile record could not be built; the host has reported why).
  int32_t compileResult = 0;
  bool compileFailed() const { return compileResult != 0; }
};

inline constexpr int32_t kCompileSucceeded = 0;
inline constexpr int32_t kCompileNotCalled = -1;

class RunDiagnostics;

class ConversionRun {
public:
  ConversionRun(ConversionSettings& settings, UiPort& ui);
  ~ConversionRun();
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  // Creates the Worker thread, which loads both plug-ins from pluginFolder
  // (empty: the program's own folder) and waits for commands. Returns when
  // loading is done. With LoadOutcome::NoPlugin the fatal message was shown
  // and the caller must end the process with a non-zero exit code.
  LoadOutcome startWorker(const std::string& pluginFolder = std::string());

  const PluginHost& plugins() const;
  // Makes a usable plug-in current and stores the kind; false when unusable.
  bool selectOutput(OutputKind kind);
  OutputKind currentOutput() const;
  // "Output format options": the current plug-in's EditSettings.
  void editPluginSettings();
  // The current plug-in parses "key=value,..." into its settings block;
  // the block is stored in the settings record as after EditSettings.
  bool applySettingsText(const std::string& text, std::string* error);

  // "Start Conversion!": checks the picture settings (message 5 on failure)
  // and the output name, prepares the pipeline, positions decoder and audio,
  // starts the audio mode and hands the Worker thread the Compile command.
  StartResult startConversion(const RunInput& input);
  // Output file name the current plug-in will get ("<videoOutputName>.avi").
  std::string outputFileName() const;

  bool runFinished() const;
  void waitRunFinished();
  bool waitRunFinishedFor(int milliseconds);  // true when finished
  void requestPause();
  void resume();                // clears pause requested and wakes the Worker
  void cancel();                // stop requested; a paused run ends after resume
  void setShowOutput(bool on);  // settings.showOutput
  // Called on the Worker thread with each output frame while showOutput is
  // set (the main window's drawing); the frame is valid during the call.
  void setFrameView(std::function<void(const Bitmap&)> view);
  // Worker thread priority by the Progress window's list: 0 Idle, 1 Normal,
  // 2 High, 3 Highest (nice levels, best effort). False when not applied.
  bool setPriority(int index);
  // Threads of a run for the pictures (decoding ahead): 1, everything on
  // the Worker thread; 2, a decoding thread picks, decodes and converts the
  // picture of the next output frame while the Worker post-processes the
  // current one and the plug-in encodes it; 0 (the default: automatic) or
  // more, in addition the colour conversion runs on a thread of its own
  // when the source can hand its pictures over. The output is the same
  // either way. Applies from the next run; false (unchanged) while a run is
  // going or for a negative count.
  bool setRunThreads(int threads);
  int runThreads() const;
  // The decoders' diagnostic lines of the next runs go to diagnostics
  // (borrowed; it must outlive each run up to its endRun; null: the
  // decoders' own streams). Its counts go on from run to run unless the
  // caller clears them. False (unchanged) while a run is going.
  bool setDiagnostics(RunDiagnostics* diagnostics);
  RunProgress progress() const;
  // The sync report of the last run (valid once it has finished; an empty
  // report while a run goes).
  SyncReport syncReport() const;

  // The current plug-in's description of what a run with runSettings (the
  // run's settings as startConversion would use them, with the audio mode
  // and rate it would end up with) would write, for the size prediction.
  // False with the reason when the plug-in refuses the settings or the
  // picture values fail the rule set. Not during a run.
  bool describeOutput(const ConversionSettings& runSettings, QuarnOutputDescription* out, std::string* error);

  // A trial encode for the size prediction: the current plug-in encodes
  // `frames` frames of `pictures` (positioned from startPositionBytes,
  // through the run's frame-rate rule and picture settings), video only,
  // into outputBase plus its extension (*fileName). Blocks until the
  // plug-in returns; the settings record is left as it was. False when the
  // trial could not start or the plug-in reported a failure. Not during a
  // run.
  bool trialEncode(PictureSource& pictures, int64_t startPositionBytes, uint32_t frames,
                   const std::string& outputBase, std::string* fileName);

  // Winds a finished run up: stops the audio, releases the pipeline.
  void endRun();

  // Unloads the plug-ins and ends the Worker thread (also done by the
  // destructor).
  void shutdown();

  class Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// The pipeline parameters a run uses: the picture values after the rule set
// (applyPictureRules), the filter and keep-aspect choice of the settings, and
// the source's display aspect (height / width). Shared with the command
// line's single-frame preview so that both shape a frame the same way.
PostProcessParams postProcessParamsOf(const ConversionSettings& settings, const PictureValues& values,
                                      double aspect);

}  // namespace host
}  // namespace quarn
