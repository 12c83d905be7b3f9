// quarn-mpeg info: opens a file the way the Open command does (probe, scan,
// selection) and prints what it found as plain lines for scripts.
//
// With --timeline it then walks the whole input once and prints its time
// line: every clock break, the duration and each selected stream's first and
// last time stamp.
//
// Exit codes: 0 success; 1 the file cannot be opened; 2 usage error or a
// chosen stream id that is not in the file; 3 not a program stream; 4 no
// usable video stream: none found within the search size, or the selected
// one holds no MPEG-1/2 picture (another codec in a video stream id).
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/InputChoice.h"
#include "input/StreamList.h"
#include "input/StreamProbe.h"
#include "input/Timeline.h"
#include "host/RunAudio.h"
#include "shell/ReportTexts.h"
#include "shell/RunFacts.h"
#include "video/VideoDecoder.h"

namespace quarn::cli {
namespace {

constexpr int exitOk = 0;
constexpr int exitCannotOpen = 1;
constexpr int exitUsage = 2;
constexpr int exitNotProgramStream = 3;
constexpr int exitNoVideo = 4;

const char* const infoUsage =
    "info FILE [--search-kb N] [--video-stream ID] [--audio-stream ID] [--timeline] [--json]";

struct InfoOptions {
  std::string path;
  int searchSizeKb = StreamProbe::defaultSearchSizeKb;
  int videoId = -1;  // -1: the first video stream
  int audioId = -1;  // -1: the first audio stream
  bool timeline = false;
  bool json = false;  // one JSON object on stdout instead of the lines
};

int usageError(const std::string& why) {
  std::fprintf(stderr, "quarn-mpeg info: %s\nusage: quarn-mpeg %s\n", why.c_str(), infoUsage);
  return exitUsage;
}

// Returns exitOk, or the exit code of a usage error it has reported.
int parseOptions(const std::vector<std::string>& args, InfoOptions* o) {
  Args a(args);
  std::string v;
  if (a.value("--search-kb", &v)) {
    char* end = nullptr;
    const long kb = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || kb <= 0 || kb > 64L * 1024 * 1024) return usageError("bad --search-kb value '" + v + "'");
    o->searchSizeKb = static_cast<int>(kb);
  }
  if (a.value("--video-stream", &v) && !parseStreamId(v, &o->videoId))
    return usageError("bad --video-stream id '" + v + "'");
  if (a.value("--audio-stream", &v) && !parseStreamId(v, &o->audioId))
    return usageError("bad --audio-stream id '" + v + "'");
  o->timeline = a.has("--timeline");
  o->json = a.has("--json");
  if (!a.missingValue().empty()) return usageError(a.missingValue() + " needs a value");
  const std::vector<std::string> files = a.positional();
  const std::string unknown = a.unknownFlag();
  if (!unknown.empty()) return usageError("unknown option '" + unknown + "'");
  if (files.size() != 1) return usageError(files.empty() ? "no input file" : "more than one input file");
  o->path = files[0];
  return exitOk;
}


// Applies --video-stream / --audio-stream to the scan's selection.
int applyChoices(const InfoOptions& o, InputChoice& input) {
  switch (input.pick(o.videoId, o.audioId)) {
    case StreamPick::picked: return exitOk;
    case StreamPick::noSuchVideo:
      std::fprintf(stderr, "quarn-mpeg info: no video stream %s in the file; video streams found: %s\n",
                   hexId(o.videoId).c_str(), InputChoice::idsOf(input.streams().videoStreams).c_str());
      return exitUsage;
    case StreamPick::noSuchAudio:
      std::fprintf(stderr, "quarn-mpeg info: no audio stream %s in the file; audio streams found: %s\n",
                   hexId(o.audioId).c_str(), InputChoice::idsOf(input.streams().audioStreams).c_str());
      return exitUsage;
  }
  return exitUsage;
}

void printStreams(const StreamProbe& probe, const StreamList& list) {
  const InputFile* in = probe.input();
  std::printf("size: %lld bytes\n", static_cast<long long>(in->totalSize()));
  std::printf("volumes: %d\n", in->volumeCount());
  std::printf("layout: %s\n", probe.lastPackWasMpeg2() ? "MPEG-2 program stream" : "MPEG-1 program stream");
  for (const StreamEntry& e : list.videoStreams) std::printf("video stream: %s\n", e.description.c_str());
  for (const StreamEntry& e : list.audioStreams) std::printf("audio stream: %s\n", e.description.c_str());
  const StreamEntry* video = list.video();
  const StreamEntry* audio = list.audio();
  std::printf("selected video: %s\n", video ? hexId(video->streamId).c_str() : "none");
  if (audio && audio->isAc3())
    std::printf("selected audio: %s in %s\n", hexId(audio->subStreamId).c_str(), hexId(audio->streamId).c_str());
  else
    std::printf("selected audio: %s\n", audio ? hexId(audio->streamId).c_str() : "none");
}

// ---------------------------------------------------------------------------
// The facts of the selected video stream, printed after the stream lines:
// one "name: value" line per fact of a video decoder built on the stream. A
// decoder that cannot be built is reported on stderr instead.
std::unique_ptr<VideoDecoder> openVideo(const std::string& path, const StreamEntry& video) {
  // Data goes to stdout here: the engine's diagnostics must not.
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::stderrOnly);
  std::string error;
  std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(path, video.streamId, &error);
  if (!decoder)
    std::fprintf(stderr, "quarn-mpeg info: video stream %s: %s\n", hexId(video.streamId).c_str(), error.c_str());
  return decoder;
}

void printVideoFacts(const VideoDecoder* decoder) {
  if (!decoder) return;
  std::printf("sizeText: %s\n", decoder->sizeText().c_str());
  std::printf("codedRateText: %s\n", decoder->codedRateText().c_str());
  std::printf("measuredRateText: %s\n", decoder->measuredRateText().c_str());
  std::printf("aspectText: %s\n", decoder->aspectText().c_str());
  std::printf("bitrateText: %s\n", decoder->bitrateText().c_str());
  std::printf("structureText: %s\n", decoder->structureText().c_str());
  std::printf("displayAspect: %.6f\n", decoder->displayAspect());
  std::printf("detectedRateIndex: %d\n", decoder->detectedRateIndex());
  std::printf("measuredRate: %.6f\n", decoder->measuredRate());
  std::printf("inputSize: %lld\n", static_cast<long long>(decoder->inputSize()));
}
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// The time line.

void printStreamTimes(const char* kind, const StreamTimes& s) {
  if (s.streamId == 0) {
    std::printf("%s: none\n", kind);
    return;
  }
  std::string name = hexId(s.streamId);
  if (s.streamId == 0xBD) name = hexId(s.subStreamId) + " in " + name;
  if (s.timeStamps == 0) {
    std::printf("%s %s: no time stamps (%" PRId64 " packets)\n", kind, name.c_str(), s.packets);
    return;
  }
  std::printf("%s %s: first %s (%s), last %s (%s), %" PRId64 " time stamps\n", kind, name.c_str(),
              secondsText(s.firstTicks).c_str(), clockText(s.firstTicks).c_str(), secondsText(s.lastTicks).c_str(),
              clockText(s.lastTicks).c_str(), s.timeStamps);
}

void printTimeline(const Timeline& t) {
  std::printf("time line: %zu clock breaks\n", t.breaks.size());
  for (size_t i = 0; i < t.breaks.size(); ++i) std::printf("%s\n", clockBreakLine(t, i).c_str());
  std::printf("duration: %s (%s)\n", clockText(t.durationTicks).c_str(), secondsText(t.durationTicks).c_str());
  printStreamTimes("video", t.video);
  printStreamTimes("audio", t.audio);
}

// Walks the input for its time line, with a progress line on stderr when
// that is a terminal. False (reported) when the input cannot be read.
bool readTimeline(const std::string& path, const StreamList& list, Timeline* timeline) {
  TimelineRequest request;
  if (const StreamEntry* v = list.video()) request.videoStreamId = v->streamId;
  if (const StreamEntry* a = list.audio()) {
    request.audioStreamId = a->streamId;
    request.audioSubStreamId = a->subStreamId;
  }
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  if (terminal) {
    request.progress = [](int percent) {
      std::fprintf(stderr, "\rreading the time line: %3d%%", percent);
      return true;
    };
  }
  const bool ok = scanTimeline(path, request, timeline);
  if (terminal) std::fprintf(stderr, "\r%*s\r", 30, "");
  if (!ok) std::fprintf(stderr, "quarn-mpeg info: cannot read the time line of %s\n", path.c_str());
  return ok;
}

// The facts as one JSON object (the document convert --report-json writes,
// without prediction and report).
void printJson(const InfoOptions& o, InputChoice& input, const VideoDecoder* video, const Timeline* timeline) {
  std::unique_ptr<RunAudio> audio;
  if (const StreamEntry* a = input.streams().audio()) {
    std::string error;
    audio = openRunAudio(o.path, a->streamId, a->subStreamId, nullptr, &error);
  }
  const InputFacts facts = inputFactsOf(o.path, *input.probe().input(), input.probe().lastPackWasMpeg2(),
                                        input.streams(), video, audio.get());
  RunDocument document;
  document.input = &facts;
  document.timeline = timeline;
  const std::string json = runDocumentJson(document);
  std::fwrite(json.data(), 1, json.size(), stdout);
}

// ---------------------------------------------------------------------------
// The Open command's outcome as this command reports it.
int openFailure(InputOpen outcome) {
  switch (outcome) {
    case InputOpen::opened: return exitOk;
    case InputOpen::missing:
    case InputOpen::noInput:
      std::fprintf(stderr, "%s\n", StreamProbe::noInputMessage);
      return exitCannotOpen;
    case InputOpen::cannotOpen:
      std::fprintf(stderr, "%s\n", StreamProbe::openErrorMessage);
      return exitCannotOpen;
    case InputOpen::notProgramStream:
      std::fprintf(stderr, "%s", StreamProbe::unsupportedMessage);
      return exitNotProgramStream;
    case InputOpen::noVideo:
      std::fprintf(stderr, "%s\n", StreamProbe::openErrorMessage);
      return exitNoVideo;
  }
  return exitCannotOpen;
}

int runInfo(const std::vector<std::string>& args) {
  InfoOptions options;
  if (int rc = parseOptions(args, &options); rc != exitOk) return rc;

  // The volume list is part of the output here, so it goes to stdout (to
  // stderr beside the JSON).
  InputChoice input(options.json ? stderr : stdout, true);
  if (int rc = openFailure(input.open(options.path, options.searchSizeKb)); rc != exitOk) return rc;
  if (int rc = applyChoices(options, input); rc != exitOk) return rc;
  std::unique_ptr<VideoDecoder> video;
  if (const StreamEntry* v = input.streams().video()) video = openVideo(options.path, *v);
  // A selected video stream without a decoder (no MPEG-1/2 picture in it)
  // is no usable video: the streams are listed, no time line is read.
  const bool unusable = input.streams().video() && !video;
  if (!options.json) {
    printStreams(input.probe(), input.streams());
    printVideoFacts(video.get());
    std::fflush(stdout);
  }
  if (unusable) {
    if (options.json) printJson(options, input, nullptr, nullptr);
    std::fflush(stdout);
    return exitNoVideo;
  }
  Timeline timeline;
  if (options.timeline && !readTimeline(options.path, input.streams(), &timeline)) return exitCannotOpen;
  if (options.json) printJson(options, input, video.get(), options.timeline ? &timeline : nullptr);
  else if (options.timeline) printTimeline(timeline);
  std::fflush(stdout);
  return exitOk;
}

const CommandRegistrar registrar({"info", infoUsage, runInfo});

}  // namespace
}  // namespace quarn::cli
