// The first steps of the Open command as the quarn-mpeg commands share them:
// open the input, check that it is a program stream, scan it for streams and
// put an explicit --video-stream / --audio-stream choice on top of the scan's
// selection. Each command turns the outcomes into its own messages and exit
// codes; this helper prints nothing itself (the reporter prints the input
// layer's warnings and, for DVD titles, the volume list).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliReporter.h"
#include "input/StreamList.h"
#include "input/StreamProbe.h"

namespace quarn::cli {

enum class InputOpen {
  opened,            // a program stream with at least one video stream
  missing,           // no file (or folder) at the path
  cannotOpen,        // the file exists but cannot be opened or read
  noInput,           // the probe found no input to read
  notProgramStream,  // it does not start with a pack header
  noVideo,           // the scan ended without a video stream; streams() holds what it found
};

enum class StreamPick { picked, noSuchVideo, noSuchAudio };

class InputChoice {
public:
  // warnings: where the input layer's warnings and the volume list go.
  // progress: the Parser progress line on stderr (on a terminal only).
  explicit InputChoice(std::FILE* warnings, bool progress = false);
  InputChoice(const InputChoice&) = delete;
  InputChoice& operator=(const InputChoice&) = delete;

  // Opens, probes and scans the first searchSizeKb kilobytes of path.
  InputOpen open(const std::string& path, int searchSizeKb = StreamProbe::defaultSearchSizeKb);

  // Selects the streams the user named (-1: keep the scan's selection); an
  // id is named as StreamEntry::userId ("0x80" for an AC-3 substream).
  StreamPick pick(int videoId, int audioId);

  const StreamList& streams() const { return list_; }
  const StreamProbe& probe() const { return probe_; }

  // "0xE0"; and the ids of entries as "0x80 0x81", or "none".
  static std::string hexId(int id);
  static std::string idsOf(const std::vector<StreamEntry>& entries);

private:
  CliReporter reporter_;
  StreamProbe probe_;
  StreamList list_;
};

}  // namespace quarn::cli
