// The facts of an input, its time line, a run's prediction and its sync
// report as one JSON object, in the manner of `ffprobe -of json`: the
// document `quarn-mpeg info --json` prints and `convert --report-json FILE`
// writes (README lists the fields). Sections that were not worked out are
// null.
//
// Plain data and functions; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/SyncReport.h"
#include "input/Timeline.h"

namespace quarn {

class InputFile;
class RunAudio;
class StreamList;
class VideoDecoder;
struct RunPlan;

struct StreamFacts {
  bool video = false;
  int streamId = 0;
  int subStreamId = 0;  // AC-3 inside 0xBD, else 0
  bool selected = false;
  std::string description;  // the scan's text
  // The decoder's figures and texts (the selected streams only).
  std::vector<std::pair<std::string, double>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
};

struct InputFacts {
  std::string file;
  int64_t bytes = 0;
  std::vector<std::pair<std::string, int64_t>> volumes;  // file name, bytes
  std::string layout;  // "MPEG-2 program stream" / "MPEG-1 program stream"
  std::vector<StreamFacts> streams;
};

// The input's facts: volumes of input, every stream of the list; the
// selected video stream's facts from video, the selected audio stream's
// from audio (either may be null).
InputFacts inputFactsOf(const std::string& path, const InputFile& input, bool mpeg2, const StreamList& list,
                        const VideoDecoder* video, const RunAudio* audio);

// The output file as found after a run.
struct OutputFile {
  std::string name;
  int64_t bytes = -1;  // -1: missing
};

struct RunDocument {
  const InputFacts* input = nullptr;
  const Timeline* timeline = nullptr;  // null: not read
  const RunPlan* plan = nullptr;       // null: no prediction
  const host::SyncReport* report = nullptr;  // null: no run
  std::vector<OutputFile> outputs;     // with the report
  bool cancelled = false;
};

std::string runDocumentJson(const RunDocument& document);

// The names used in the document and the texts: "0xE0", and "0x80 in 0xBD".
std::string hexId(int id);

}  // namespace quarn
