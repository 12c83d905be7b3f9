// quarn-mpeg convert: a whole conversion from the command line, through the
// same settings record, Worker thread and plug-in host as the desktop
// program. The stored settings (defaults when there are none) are the start;
// the flags change them for this run only and nothing is saved back.
//
// While the run goes, stderr shows one refreshed line with the Progress
// window's figures; Ctrl+C cancels like its Cancel button (the plug-in gets
// status 2 and closes a playable file).
//
// Exit codes: 0 success; 1 the input cannot be opened or the run failed;
// 2 usage error or invalid value (nothing written); 130 cancelled.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliReporter.h"
#include "cli/Command.h"
#include "cli/ConvertOptions.h"
#include "host/ConversionRun.h"
#include "host/RunAudio.h"
#include "input/StreamList.h"
#include "input/StreamProbe.h"
#include "shell/ProgressModel.h"
#include "shell/SettingsRules.h"
#include "shell/SettingsStore.h"
#include "shell/UiPort.h"
#include "video/VideoDecoder.h"

namespace quarn::cli {
namespace {

std::atomic<bool> interrupted{false};

void onInterrupt(int) { interrupted.store(true); }

// Ctrl+C asks for a cancel while the run goes; a second Ctrl+C ends the
// program the usual way.
class InterruptGuard {
public:
  InterruptGuard() {
    interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
    sigaction(SIGTERM, &action, &previousTerm_);
  }
  ~InterruptGuard() {
    sigaction(SIGINT, &previous_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
  }

private:
  struct sigaction previous_ {};
  struct sigaction previousTerm_ {};
};

// Messages and notices of the core, as lines on stderr.
class CliUiPort : public UiPort {
public:
  void showWarning(const std::string& text) override { std::fprintf(stderr, "Quarn Warning: %s\n", text.c_str()); }
  void showNotice(const std::string& text) override { std::fprintf(stderr, "Encoder: %s\n", text.c_str()); }
};

uint32_t nowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The input objects of the Open command.
struct OpenedInput {
  std::unique_ptr<VideoDecoder> video;
  std::unique_ptr<RunAudio> audio;
};

// Probe, scan and selection as the Open command does them, with the
// --video-stream / --audio-stream choice on top of the automatic one.
int openInput(const ConvertOptions& o, const ConversionSettings& settings, OpenedInput* in) {
  CliReporter reporter(stderr);
  reporter.setProgress(false);
  StreamProbe probe(&reporter);
  if (!probe.open(o.path.c_str())) {
    std::fprintf(stderr, "quarn-mpeg convert: %s: %s\n", o.path.c_str(), StreamProbe::openErrorMessage);
    return kExitFailed;
  }
  int result = probe.probe();
  if (result != StreamProbe::ok) {
    std::fprintf(stderr, "quarn-mpeg convert: %s: %s\n", o.path.c_str(),
                 result == StreamProbe::noInput ? StreamProbe::noInputMessage : StreamProbe::unsupportedMessage);
    return kExitFailed;
  }
  StreamList list;
  const int searchKb = settings.searchSizeKb > 0 ? settings.searchSizeKb : StreamProbe::defaultSearchSizeKb;
  if (!probe.scan(list, searchKb)) {
    std::fprintf(stderr, "quarn-mpeg convert: %s: %s\n", o.path.c_str(), StreamProbe::openErrorMessage);
    return kExitFailed;
  }
  if (o.videoStreamId >= 0) {
    int index = list.findVideo(o.videoStreamId);
    if (index < 0) {
      std::fprintf(stderr, "quarn-mpeg convert: no video stream 0x%X in %s\n", o.videoStreamId, o.path.c_str());
      return kExitInvalid;
    }
    list.selectedVideo = index;
  }
  if (o.audioStreamId >= 0) {
    int index = list.findAudio(o.audioStreamId);
    if (index < 0) {
      std::fprintf(stderr, "quarn-mpeg convert: no audio stream 0x%X in %s\n", o.audioStreamId, o.path.c_str());
      return kExitInvalid;
    }
    list.selectedAudio = index;
  }
  std::string error;
  const StreamEntry* video = list.video();
  if (video && video->streamId) in->video = VideoDecoder::create(o.path, video->streamId, &error);
  if (!in->video) {
    std::fprintf(stderr, "quarn-mpeg convert: %s\n", error.empty() ? StreamProbe::openErrorMessage : error.c_str());
    return kExitFailed;
  }
  const StreamEntry* audio = list.hasAudio() ? list.audio() : nullptr;
  if (audio && audio->streamId) in->audio = openRunAudio(o.path, audio->streamId, audio->subStreamId, &error);
  return kExitOk;
}

// Steps 9 and 10 of the Open command: the audio mode the stream allows and
// the time base from the measured frame rate; then this run's --fps and
// --audio on top. An explicit --audio the stream cannot serve is refused.
int settleInputFacts(const ConvertOptions& o, const OpenedInput& in, ConversionSettings& s) {
  const bool ac3 = in.audio && in.audio->kind() == AudioKind::Ac3;
  const bool mpegAudio = in.audio && in.audio->kind() == AudioKind::MpegAudio;
  if (o.audioMode && *o.audioMode != 0) {
    if (!in.audio) {
      std::fprintf(stderr, "quarn-mpeg convert: --audio %s: the input has no usable audio stream\n",
                   *o.audioMode == 2 ? "decode" : "copy");
      return kExitInvalid;
    }
    if (*o.audioMode == 2 && !ac3) {
      std::fprintf(stderr, "quarn-mpeg convert: --audio decode needs an AC-3 stream; use --audio copy\n");
      return kExitInvalid;
    }
  }
  if (!in.audio || (!ac3 && !mpegAudio) || (mpegAudio && s.audioMode == 2)) s.audioMode = 0;

  switch (in.video->detectedRateIndex()) {
    case 1: s.timeBaseNumerator = 24000, s.timeBaseDenominator = 1001; break;
    case 2: s.timeBaseNumerator = 24, s.timeBaseDenominator = 1; break;
    case 4: s.timeBaseNumerator = 30000, s.timeBaseDenominator = 1001; break;
    case 5: s.timeBaseNumerator = 30, s.timeBaseDenominator = 1; break;
    default: s.timeBaseNumerator = 25, s.timeBaseDenominator = 1; break;
  }
  if (o.rateNumerator) {
    s.timeBaseNumerator = *o.rateNumerator;
    s.timeBaseDenominator = *o.rateDenominator;
  }
  return kExitOk;
}

// One refreshed line on a terminal; into a log, one line every ten ticks
// (five seconds) and the last one.
void drawProgress(const ProgressTick& t, const host::RunProgress& p, bool end, int tickNumber) {
  static const bool terminal = ::isatty(STDERR_FILENO) == 1;
  if (!terminal && !end && tickNumber % 10 != 0) return;
  const ProgressFigures& f = t.figures;
  std::fprintf(stderr, "%s%s | %s | frame %u | %s fps | elapsed %s | remaining %s%s%s", terminal ? "\r" : "",
               f.status.c_str(), t.percentText.c_str(), p.framesDelivered, f.framesPerSecond.c_str(),
               f.elapsed.c_str(), f.remaining.c_str(), terminal ? "\x1b[K" : "", end || !terminal ? "\n" : "");
  std::fflush(stderr);
}

// Whether the plug-in gave up (a write failure ends its run without the
// final "end of run" frame). A host that keeps the compile call's result in
// the progress snapshot says so directly; otherwise a run that ended before
// its frame limit, the end of the stream or a cancel was ended by the
// plug-in.
template <typename Progress>
bool pluginGaveUp(const Progress& p, bool cancelled, int decoderStatus) {
  if constexpr (requires { p.compileResult; }) {
    return p.compileResult != 0;
  } else {
    const bool reachedEnd = decoderStatus == VideoDecoder::statusEndOfStream ||
                            decoderStatus == VideoDecoder::statusStopped;
    return !cancelled && !reachedEnd && p.framesDelivered <= p.frameLimit;
  }
}

bool nonEmptyFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string copyFileName(const ConversionSettings& s, const OpenedInput& in) {
  if (s.audioMode != 1 || !in.audio) return {};
  return std::string(s.audioOutputName) + (in.audio->kind() == AudioKind::Ac3 ? ".AC3" : ".mp2");
}

int runConversion(const ConvertOptions& o, ConversionSettings& settings, OpenedInput& in, host::ConversionRun& run) {
  int64_t start = o.startBytes;
  if (o.startPercent >= 0) start = static_cast<int64_t>(in.video->inputSize() * (o.startPercent / 100.0));
  if (start >= in.video->inputSize()) {
    std::fprintf(stderr, "quarn-mpeg convert: --start lies beyond the end of the input\n");
    return kExitInvalid;
  }
  host::RunInput input;
  input.video = in.video.get();
  input.audio = in.audio.get();
  input.startPositionBytes = start;

  InterruptGuard guard;
  switch (run.startConversion(input)) {
    case host::StartResult::Started: break;
    case host::StartResult::InvalidPictureSettings:
      return kExitInvalid;  // message 5 was shown
    case host::StartResult::OutputNameTooLong:
      std::fprintf(stderr, "quarn-mpeg convert: the output name is longer than 255 characters\n");
      return kExitInvalid;
    default:
      std::fprintf(stderr, "quarn-mpeg convert: the conversion could not start\n");
      return kExitFailed;
  }
  ProgressModel model;
  model.start(nowMs(), start);
  bool cancelled = false;
  host::RunProgress p;
  for (int tickNumber = 0;; ++tickNumber) {
    const bool finished = run.waitRunFinishedFor(500);
    if (interrupted.load() && !cancelled) {
      cancelled = true;
      run.cancel();
    }
    p = run.progress();
    if (!o.quiet) {
      ProgressSnapshot snapshot;
      snapshot.framesDelivered = p.framesDelivered;
      snapshot.inputPositionBytes = p.inputPositionBytes;
      snapshot.inputSizeBytes = p.inputSizeBytes;
      snapshot.pausedInGetFrame = p.pausedInGetFrame;
      drawProgress(model.tick(settings, snapshot, nowMs()), p, finished, tickNumber);
    }
    if (finished) break;
  }
  const int decoderStatus = in.video->takeStatus();
  run.endRun();

  const std::string videoName = run.outputFileName();
  const std::string audioName = copyFileName(settings, in);
  if (pluginGaveUp(p, cancelled, decoderStatus) || !nonEmptyFile(videoName)) {
    std::fprintf(stderr, "quarn-mpeg convert: the conversion failed; see the message above\n");
    return kExitFailed;
  }
  // The call that answered "end of run" carried no frame.
  const uint32_t frames = p.framesDelivered > 0 ? p.framesDelivered - 1 : 0;
  std::printf("video: %s\n", videoName.c_str());
  if (!audioName.empty()) std::printf("audio: %s\n", audioName.c_str());
  std::printf("frames delivered: %u\n", frames);
  if (cancelled) {
    std::fprintf(stderr, "quarn-mpeg convert: cancelled; the file written so far is complete\n");
    return kExitCancelled;
  }
  return kExitOk;
}

int runConvert(const std::vector<std::string>& args) {
  ConvertOptions o;
  if (int rc = parseConvertOptions(args, &o); rc != kExitOk) return rc;
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::stderrOnly);

  // The stored settings, or the defaults when there are none; this run's
  // changes stay in this copy.
  auto settings = std::make_unique<ConversionSettings>();
  if (!loadSettings(*settings, defaultSettingsPath()) || settings->version != kSettingsVersion)
    fillDefaults(*settings, homeFolder().c_str());
  if (!applyConvertOptions(o, *settings)) return kExitInvalid;

  OpenedInput in;
  if (int rc = openInput(o, *settings, &in); rc != kExitOk) return rc;
  if (int rc = settleInputFacts(o, in, *settings); rc != kExitOk) return rc;
  applyRunLength(o, *settings);

  CliUiPort ui;
  host::ConversionRun run(*settings, ui);
  if (run.startWorker() == host::LoadOutcome::NoPlugin) return kExitFailed;
  if (o.format && !run.selectOutput(*o.format)) {
    std::fprintf(stderr, "quarn-mpeg convert: the %s plug-in is not available\n",
                 *o.format == OutputKind::Mpeg ? "MPEG" : "AVI");
    return kExitFailed;
  }
  const std::string pluginText = pluginSettingsText(o);
  std::string error;
  if (!pluginText.empty() && !run.applySettingsText(pluginText, &error)) {
    std::fprintf(stderr, "quarn-mpeg convert: --plugin-option: %s\n", error.c_str());
    return kExitInvalid;
  }
  return runConversion(o, *settings, in, run);
}

const CommandRegistrar registrar({"convert", kConvertUsage, runConvert});

}  // namespace
}  // namespace quarn::cli
