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
#include "host/RunDiagnostics.h"
#include "shell/ProgressModel.h"
#include "shell/ReportTexts.h"
#include "shell/RunFacts.h"
#include "shell/RunPlan.h"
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

// A decoder line on stderr; on a terminal it first clears the progress line
// (which the next tick draws again).
void printDiagnostic(const std::string& line) {
  static const bool terminal = ::isatty(STDERR_FILENO) == 1;
  std::fprintf(stderr, "%s%s\n", terminal ? "\r\x1b[K" : "", line.c_str());
}

bool nonEmptyFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string copyFileName(const ConversionSettings& s, const Session& session) {
  if (s.audioMode != 1 || !session.audio()) return {};
  return std::string(s.audioOutputName) + (session.audio()->kind() == AudioKind::Ac3 ? ".AC3" : ".mp2");
}

// --start as a byte position; false (reported) when it lies past the end.
bool applyStart(const ConvertOptions& o, Session& session) {
  const int64_t inputSize = session.video()->inputSize();
  int64_t start = o.startBytes;
  if (o.startPercent >= 0) start = static_cast<int64_t>(inputSize * (o.startPercent / 100.0));
  if (start >= inputSize) {
    std::fprintf(stderr, "quarn-mpeg convert: --start lies beyond the end of the input\n");
    return false;
  }
  session.setStartPosition(start);
  return true;
}

// A heading and its lines, indented.
void printBlock(std::FILE* out, const char* heading, const std::vector<std::string>& lines) {
  std::fprintf(out, "%s\n", heading);
  for (const std::string& line : lines) std::fprintf(out, "  %s\n", line.c_str());
  std::fflush(out);
}

// What the run ended with, for the report.
struct RunOutcome {
  int exitCode = kExitOk;
  bool ran = false;
  bool cancelled = false;
  host::SyncReport report;
  std::vector<OutputFile> outputs;
};

int64_t sizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

// The prediction before the run: the time line when the length depends on
// it, the plug-in's description and, when needed, a trial encode. The walk
// shows its progress on a terminal.
void planConversion(const ConvertOptions& o, const ConversionSettings& settings, Session& session,
                    host::ConversionRun& run, RunPlan* plan) {
  PlanRequest request;
  request.readTimeline = o.reportJson.has_value();
  const bool terminal = !o.quiet && ::isatty(STDERR_FILENO) == 1;
  if (terminal) {
    request.timelineProgress = [](int percent) {
      std::fprintf(stderr, "\rreading the time line: %3d%%", percent);
      return !interrupted.load();
    };
  }
  InterruptGuard guard;
  if (!planRun(session, run, settings, request, plan) && plan->timelineRead == false && settings.compileWholeFile)
    std::fprintf(stderr, "%squarn-mpeg convert: the time line could not be read; the length is not known\n",
                 terminal ? "\r" : "");
  if (terminal) std::fprintf(stderr, "\r%*s\r", 30, "");
}

bool writeReportJson(const std::string& path, const std::string& json) {
  if (path == "-") {
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fflush(stdout);
    return true;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
  return std::fclose(f) == 0 && ok;
}

int runConversion(const ConvertOptions& o, ConversionSettings& settings, Session& session, host::ConversionRun& run,
                  const host::RunDiagnostics& diagnostics, std::FILE* text, RunOutcome* outcome) {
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
  model.start(nowMs(), session.startPosition());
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
  // The count of each decoder line that was shown only a few times; the
  // damage figures follow in the sync report.
  if (!o.quiet)
    for (const std::string& line : diagnostics.closingLines()) std::fprintf(stderr, "%s\n", line.c_str());

  const std::string videoName = run.outputFileName();
  const std::string audioName = copyFileName(settings, session);
  outcome->ran = true;
  outcome->cancelled = cancelled;
  outcome->report = run.syncReport();
  outcome->outputs.push_back(OutputFile{videoName, sizeOf(videoName)});
  if (!audioName.empty()) outcome->outputs.push_back(OutputFile{audioName, sizeOf(audioName)});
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
  std::fprintf(text, "video: %s\n", videoName.c_str());
  if (!audioName.empty()) std::fprintf(text, "audio: %s\n", audioName.c_str());
  std::fprintf(text, "frames delivered: %u\n", frames);
  std::fflush(text);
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
  // --quiet leaves out the DVD volume list too: only errors that end the run.
  CliReporter reporter(o.quiet ? nullptr : stderr);
  reporter.setProgress(false);
  Session session(*settings, ui, &reporter);
  if (int rc = openInput(o, session); rc != kExitOk) return rc;
  if (int rc = settleInputFacts(o, session, *settings); rc != kExitOk) return rc;
  applyRunLength(o, *settings);

  // The decoders' lines, a few of each kind (none with --quiet, which shows
  // only the errors that end the run); declared before the run, which
  // reports to it until it is wound up.
  host::RunDiagnostics diagnostics(printDiagnostic);
  diagnostics.setQuiet(o.quiet);
  host::ConversionRun run(*settings, ui);
  run.setRunThreads(o.threads);
  run.setDiagnostics(&diagnostics);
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
  if (!applyStart(o, session)) return kExitInvalid;

  // Text goes to stdout, unless the JSON does.
  std::FILE* text = o.reportJson && *o.reportJson == "-" ? stderr : stdout;
  RunPlan plan;
  planConversion(o, *settings, session, run, &plan);
  printBlock(text, "prediction:", predictionLines(plan));

  RunOutcome outcome;
  if (!o.dryRun) {
    outcome.exitCode = runConversion(o, *settings, session, run, diagnostics, text, &outcome);
    if (outcome.ran) printBlock(text, "sync report:", syncReportLines(outcome.report));
  }
  if (o.reportJson) {
    const InputFacts facts = inputFactsOf(session.fileName(), *session.video()->input(), session.video()->isMpeg2(),
                                          session.streams(), session.video(), session.audio());
    RunDocument document;
    document.input = &facts;
    document.timeline = plan.timelineRead ? &plan.timeline : nullptr;
    document.plan = &plan;
    document.report = outcome.ran ? &outcome.report : nullptr;
    document.outputs = outcome.outputs;
    document.cancelled = outcome.cancelled;
    if (!writeReportJson(*o.reportJson, runDocumentJson(document))) {
      std::fprintf(stderr, "quarn-mpeg convert: --report-json: cannot write %s\n", o.reportJson->c_str());
      if (outcome.exitCode == kExitOk) outcome.exitCode = kExitFailed;
    }
  }
  return outcome.exitCode;
}

const CommandRegistrar registrar({"convert", kConvertUsage, runConvert});

}  // namespace
}  // namespace quarn::cli
