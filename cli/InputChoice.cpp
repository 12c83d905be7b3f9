/*
 * Opens an input in fixed steps, each with its own outcome: path check, open, probe, then the scan
 * that fills list_. pick() works on that list, so it needs an open() that returned opened.
 */
#include "cli/InputChoice.h"

#include "shell/RunFacts.h"

#include <sys/stat.h>

#include <cerrno>

namespace quarn::cli {
namespace {

bool pathMissing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return false;
  // Other errors, such as a denied permission, do not count as missing; open() then goes on and
  // lets the probe try the file.
  return errno == ENOENT || errno == ENOTDIR;
}

}  // namespace

InputChoice::InputChoice(std::FILE* warnings, bool progress) : reporter_(warnings), probe_(&reporter_) {
  // Progress is only ever switched off here, so the reporter's own terminal test still holds.
  if (!progress) reporter_.setProgress(false);
}

InputOpen InputChoice::open(const std::string& path, int searchSizeKb) {
  if (pathMissing(path)) return InputOpen::missing;
  if (!probe_.open(path.c_str())) return InputOpen::cannotOpen;
  switch (probe_.probe()) {
    case StreamProbe::ok: break;
    case StreamProbe::noInput: return InputOpen::noInput;
    default: return InputOpen::notProgramStream;
  }
  if (!probe_.scan(list_, searchSizeKb)) return InputOpen::noVideo;
  return InputOpen::opened;
}

StreamPick InputChoice::pick(int videoId, int audioId) {
  if (videoId >= 0) {
    const int i = list_.findVideo(videoId);
    if (i < 0) return StreamPick::noSuchVideo;
    list_.selectedVideo = i;
  }
  if (audioId >= 0) {
    // A video choice made above stays in place when the audio id is not found.
    const int i = list_.findAudio(audioId);
    if (i < 0) return StreamPick::noSuchAudio;
    list_.selectedAudio = i;
  }
  return StreamPick::picked;
}

std::string InputChoice::hexId(int id) { return quarn::hexId(id); }

std::string InputChoice::idsOf(const std::vector<StreamEntry>& entries) {
  std::string out;
  for (const StreamEntry& e : entries) {
    if (!out.empty()) out += ' ';
    out += hexId(e.userId());
  }
  return out.empty() ? "none" : out;
}

}  // namespace quarn::cli
