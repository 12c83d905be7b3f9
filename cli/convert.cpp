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
#include "shell/ProgressModel.h"
#include "shell/Session.h"
#include "settings/SettingsRules.h"
#include "settings/SettingsStore.h"
#include "settings/UiPort.h"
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

// The Open command through the shell's Session, with the --video-stream /
// --audio-stream choice on top of the scan's own; its messages have been
// printed when it fails.
int openInput(const ConvertOptions& o, Session& session) {
  StreamChoice choice;
  choice.videoStreamId = o.videoStreamId;
  choice.audioStreamId = o.audioStreamId;
  switch (session.openFile(o.path, choice)) {
    case OpenResult::Opened: return kExitOk;
    case OpenResult::NoSuchVideoStream:
    case OpenResult::NoSuchAudioStream:
      std::fprintf(stderr, "quarn-mpeg convert: %s: no such stream; see \"quarn-mpeg info\"\n", o.path.c_str());
      return kExitInvalid;
    default:
      std::fprintf(stderr, "quarn-mpeg convert: %s could not be opened\n", o.path.c_str());
      return kExitFailed;
  }
}

// The Open command has corrected the audio mode to what the stream allows
// and set the time base from the measured frame rate; this run's --fps goes
// on top, and an explicit --audio the stream cannot serve is refused.
int settleInputFacts(const ConvertOptions& o, const Session& session, ConversionSettings& s) {
  const RunAudio* audio = session.audio();
  if (o.audioMode && *o.audioMode != 0) {
    if (!audio || audio->kind() == AudioKind::Other) {
      std::fprintf(stderr, "quarn-mpeg convert: --audio %s: the input has no usable audio stream\n",
                   *o.audioMode == 2 ? "decode" : "copy");
      return kExitInvalid;
    }
    if (*o.audioMode == 2 && audio->kind() == AudioKind::MpegAudio && !audio->canDecode()) {
      std::fprintf(stderr,
                   "quarn-mpeg convert: --audio decode needs MPEG audio of Layer I or II; use --audio copy\n");
      return kExitInvalid;
    }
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

bool nonEmptyFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string copyFileName(const ConversionSettings& s, const Session& session) {
  if (s.audioMode != 1 || !session.audio()) return {};
  return std::string(s.audioOutputName) + (session.audio()->kind() == AudioKind::Ac3 ? ".AC3" : ".mp2");
}

int runConversion(const ConvertOptions& o, ConversionSettings& settings, Session& session, host::ConversionRun& run) {
  const int64_t inputSize = session.video()->inputSize();
  int64_t start = o.startBytes;
  if (o.startPercent >= 0) start = static_cast<int64_t>(inputSize * (o.startPercent / 100.0));
  if (start >= inputSize) {
    std::fprintf(stderr, "quarn-mpeg convert: --start lies beyond the end of the input\n");
    return kExitInvalid;
  }
  session.setStartPosition(start);
  const host::RunInput input = session.runInput();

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
  run.endRun();

  const std::string videoName = run.outputFileName();
  const std::string audioName = copyFileName(settings, session);
  // A plug-in that gave up has said why; its result marks the run failed.
  if (p.compileFailed()) {
    std::fprintf(stderr, "quarn-mpeg convert: the conversion failed; see the message above\n");
    return kExitFailed;
  }
  if (!nonEmptyFile(videoName)) {
    std::fprintf(stderr, "quarn-mpeg convert: the plug-in reported success but wrote nothing to %s\n",
                 videoName.c_str());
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

  // The session (and with it the decoder) outlives the run's Worker thread.
  CliUiPort ui;
  CliReporter reporter(stderr);
  reporter.setProgress(false);
  Session session(*settings, ui, &reporter);
  if (int rc = openInput(o, session); rc != kExitOk) return rc;
  if (int rc = settleInputFacts(o, session, *settings); rc != kExitOk) return rc;
  applyRunLength(o, *settings);

  host::ConversionRun run(*settings, ui);
  run.setRunThreads(o.threads);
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
  return runConversion(o, *settings, session, run);
}

const CommandRegistrar registrar({"convert", kConvertUsage, runConvert});

}  // namespace
}  // namespace quarn::cli
