// quarn-mpeg info: opens a file the way the Open command does (probe, scan,
// selection) and prints what it found as plain lines for scripts.
//
// Exit codes: 0 success; 1 the file cannot be opened; 2 usage error or a
// chosen stream id that is not in the file; 3 not a program stream; 4 no
// video stream found within the search size.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/InputChoice.h"
#include "input/StreamList.h"
#include "input/StreamProbe.h"
#include "video/VideoDecoder.h"

namespace quarn::cli {
namespace {

constexpr int exitOk = 0;
constexpr int exitCannotOpen = 1;
constexpr int exitUsage = 2;
constexpr int exitNotProgramStream = 3;
constexpr int exitNoVideo = 4;

const char* const infoUsage = "info FILE [--search-kb N] [--video-stream ID] [--audio-stream ID]";

struct InfoOptions {
  std::string path;
  int searchSizeKb = StreamProbe::defaultSearchSizeKb;
  int videoId = -1;  // -1: the first video stream
  int audioId = -1;  // -1: the first audio stream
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
  if (!a.missingValue().empty()) return usageError(a.missingValue() + " needs a value");
  const std::vector<std::string> files = a.positional();
  const std::string unknown = a.unknownFlag();
  if (!unknown.empty()) return usageError("unknown option '" + unknown + "'");
  if (files.size() != 1) return usageError(files.empty() ? "no input file" : "more than one input file");
  o->path = files[0];
  return exitOk;
}

std::string hexId(int id) { return InputChoice::hexId(id); }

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
void printVideoFacts(const std::string& path, const StreamEntry& video) {
  // Data goes to stdout here: the engine's diagnostics must not.
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::stderrOnly);
  std::string error;
  const std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(path, video.streamId, &error);
  if (!decoder) {
    std::fprintf(stderr, "quarn-mpeg info: video stream %s: %s\n", hexId(video.streamId).c_str(),
                 error.c_str());
    return;
  }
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

  // The volume list is part of the output here, so it goes to stdout.
  InputChoice input(stdout, true);
  if (int rc = openFailure(input.open(options.path, options.searchSizeKb)); rc != exitOk) return rc;
  if (int rc = applyChoices(options, input); rc != exitOk) return rc;
  printStreams(input.probe(), input.streams());
  if (const StreamEntry* video = input.streams().video()) printVideoFacts(options.path, *video);
  std::fflush(stdout);
  return exitOk;
}

const CommandRegistrar registrar({"info", infoUsage, runInfo});

}  // namespace
}  // namespace quarn::cli
