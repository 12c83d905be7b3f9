/*
 * Predicts the length and size of a conversion's output before it runs. planRun takes the settings
 * the run would carry, scans the time line when the length depends on it, and hands both to
 * host::predictLength. It then asks the run to describe its output and, if the size follows the
 * pictures, has measureTrial encode a few samples into a temporary folder. The length has to come
 * before the trial, because the predicted frame count and period decide which pictures are
 * sampled.
 */
#include "shell/RunPlan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/CompileRecord.h"
#include "host/PictureSource.h"
#include "host/RunAudio.h"
#include "host/SamplePictures.h"
#include "settings/SettingsRules.h"
#include "shell/Session.h"
#include "video/VideoDecoder.h"

namespace quarn {
namespace {

// A private folder for the trial's file, removed with what is in it.
class TrialFolder {
public:
  // mkdtemp writes the final name over the X characters, so it gets a writable, null-terminated
  // copy of the pattern. If it fails, path_ stays empty, and callers test for that.
  explicit TrialFolder(const std::string& parent) {
    std::string base = parent;
    if (base.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/quarn-trial-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data())) path_ = name.data();
  }
  // rmdir removes only an empty folder, so a file written here must be adopted first or both stay
  // on disk.
  ~TrialFolder() {
    if (path_.empty()) return;
    for (const std::string& f : files_) ::unlink(f.c_str());
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void adopt(const std::string& file) { files_.push_back(file); }

private:
  std::string path_;
  std::vector<std::string> files_;
};

// Returns -1 when stat fails, which keeps a missing file apart from an empty one; measureTrial
// rejects both.
int64_t fileBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The scan begins at the session's start position, so the time line covers just the part the run
// converts. Without a selected video or audio stream the matching ids keep the request's defaults.
bool readTimeline(const Session& session, const PlanRequest& request, Timeline* out) {
  TimelineRequest t;
  t.startBytes = session.startPosition();
  if (const StreamEntry* v = session.streams().video()) t.videoStreamId = v->streamId;
  if (const StreamEntry* a = session.streams().audio()) {
    t.audioStreamId = a->streamId;
    t.audioSubStreamId = a->subStreamId;
  }
  t.progress = request.timelineProgress;
  return scanTimeline(session.fileName(), t, out);
}

// The trial encode's bytes for an output whose size follows the pictures.
bool measureTrial(Session& session, host::ConversionRun& run, const std::string& folder, int64_t periodTicks,
                  uint32_t runFrames, host::TrialMeasure* measure) {
  TrialFolder trial(folder);
  if (trial.path().empty()) return false;
  VideoDecoderPictures decoded(*session.video());
  const TrialShape shape = trialShapeFor(runFrames);
  SamplePictures samples(decoded, shape.segments, shape.framesPerSegment, periodTicks);
  const uint32_t frames = static_cast<uint32_t>(shape.segments) * shape.framesPerSegment;
  std::string file;
  // Pictures decoded from the middle of a GOP say so; the trial's are not
  // the user's business.
  const video::DiagnosticMode diagnostics = video::VideoEngine::diagnosticMode();
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  const bool ok = run.trialEncode(samples, session.startPosition(), frames, trial.path() + "/trial", &file);
  // The mode is shared by the whole engine, so it is put back ahead of the returns below;
  // otherwise the real run would be silent too.
  video::VideoEngine::setDiagnosticMode(diagnostics);
  // Adopted before the result is checked, so that a file left by a failed trial is removed as
  // well.
  if (!file.empty()) trial.adopt(file);
  const int64_t bytes = ok ? fileBytes(file) : -1;
  if (bytes <= 0) return false;
  // The input can end before the trial has all its frames. The bytes belong to the frames really
  // written, so the smaller count goes with them.
  measure->frames = std::min(frames, run.syncReport().framesWritten);
  measure->fileBytes = bytes;
  return measure->frames > 0;
}

}  // namespace

// A run of 1000 frames gets 2 segments of 1000 / 50 = 20 frames, 40 in all. With 3000 frames, 3000
// / 100 = 30 is cut to 25, giving 4 segments and 100 frames. A run of 0 frames still yields 2
// segments of 4.
TrialShape trialShapeFor(uint32_t runFrames) {
  TrialShape shape;
  shape.segments = runFrames < 2000 ? 2 : 4;
  const uint32_t share = runFrames / (25u * static_cast<uint32_t>(shape.segments));
  shape.framesPerSegment = std::clamp(share, 4u, 25u);
  return shape;
}

ConversionSettings runSettingsOf(const ConversionSettings& settings, const Session& session) {
  ConversionSettings s = settings;
  const RunAudio* audio = session.audio();
  if (audio && s.sameRateAsInput != 0 && audio->sampleRate() > 0) s.sampleRate = audio->sampleRate();
  if (s.audioMode == 2 && (!audio || !audio->canDecode() || audio->sampleRate() <= 0)) s.audioMode = 0;
  // Also turns off direct copy (mode 1) when there is no audio, a case the line above leaves
  // alone.
  if (!audio) s.audioMode = 0;
  return s;
}

// Fills the plan step by step. A failed time line scan makes the result false but does not stop
// the work: length and size are then predicted without it.
bool planRun(Session& session, host::ConversionRun& run, const ConversionSettings& settings,
             const PlanRequest& request, RunPlan* plan) {
  *plan = RunPlan{};
  const VideoDecoder* video = session.video();
  if (!video) return false;
  const ConversionSettings s = runSettingsOf(settings, session);
  plan->outputFile = host::outputFileName(s, run.currentOutput());
  if (s.audioMode == 1 && session.audio())
    plan->audioCopyFile =
        std::string(s.audioOutputName) + (session.audio()->kind() == AudioKind::Ac3 ? ".AC3" : ".mp2");

  const bool whole = s.compileWholeFile != 0;
  const int64_t rest = video->inputSize() - session.startPosition();
  bool ok = true;
  // For example, a count run starting at 900 MiB in a 1024 MiB input has 124 MiB left, below the
  // default 256 MiB, so it is scanned even if the caller did not ask.
  if (whole || request.readTimeline || rest <= request.quickTimelineBytes) {
    plan->timelineRead = readTimeline(session, request, &plan->timeline);
    ok = plan->timelineRead;
  }
  host::LengthInputs length;
  length.timeBaseNumerator = s.timeBaseNumerator;
  length.timeBaseDenominator = s.timeBaseDenominator;
  length.frameLimit = runFrameLimit(s);
  length.wholeInput = whole;
  length.sourceRate = video->measuredRate() > 0 ? video->measuredRate() : video->codedRate();
  length.timeline = plan->timelineRead ? &plan->timeline : nullptr;
  length.audioDecoded = s.audioMode == 2;
  length.audioRateHz = s.sampleRate;
  if (const RunAudio* audio = session.audio(); audio && audio->sampleRate() > 0) {
    // An AC-3 syncframe holds 1536 samples, an MPEG audio frame (Layer II) 1152.
    const int64_t samples = audio->kind() == AudioKind::Ac3 ? 1536 : 1152;
    // Ticks of a 27 MHz clock: 1536 samples at 48000 Hz last 864000 ticks, or 32 ms. The product
    // before the division is about 4.1e10, which needs the 64-bit type.
    length.audioFrameTicks = samples * 27000000 / audio->sampleRate();
  }
  plan->prediction = host::predictLength(length);

  QuarnOutputDescription description{};
  std::string error;
  // A run that cannot describe its output does not fail the plan: the error becomes the size note
  // and the length prediction stays.
  if (!run.describeOutput(s, &description, &error)) {
    plan->sizeNote = error;
    return ok;
  }
  host::TrialMeasure trial;
  bool haveTrial = false;
  if (host::needsTrialEncode(description)) {
    haveTrial = request.trialEncode &&
                measureTrial(session, run, request.trialFolder, plan->prediction.periodTicks,
                             plan->prediction.frames, &trial);
    if (!haveTrial && description.videoBitsPerSecond <= 0) plan->sizeNote = "the trial encode did not run";
  }
  host::predictSize(description, haveTrial ? &trial : nullptr, &plan->prediction);
  // A note set earlier names a more exact reason, so it is not replaced.
  if (!plan->prediction.size.known && plan->sizeNote.empty())
    plan->sizeNote = plan->prediction.length == host::LengthBasis::Unknown ? "the length is not known"
                                                                          : "the plug-in names no sizes";
  return ok;
}

}  // namespace quarn
