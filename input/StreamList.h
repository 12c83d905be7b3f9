// The streams a scan found in the input and the user's choice among them.
// Owned by whoever opened the file (a new list for every file); filled by
// StreamProbe::scan, rows written by the StreamSelectorModel. One thread.
#pragma once

#include <string>
#include <vector>

namespace quarn {

struct StreamEntry {
  int streamId = 0;      // 0xE0-0xEF video, 0xC0-0xDF MPEG audio, 0xBD for AC-3
  int subStreamId = 0;   // AC-3 sub-stream id 0x80-0x87, else 0
  int listIndex = 0;     // row in the Stream Selector, written by the selector
  std::string description;  // at most 255 characters, as the scan writes it

  bool isAc3() const { return streamId == 0xBD; }
  // The id a user names the stream by: the sub-stream id for AC-3, else the
  // stream id.
  int userId() const { return isAc3() ? subStreamId : streamId; }
};

class StreamList {
public:
  // Adds an entry by its ids: 0xE0-0xEF to the video streams, 0xC0-0xDF and
  // 0xBD with sub-stream 0x80-0x87 to the audio streams. Anything else is
  // ignored (false).
  bool add(const StreamEntry& entry);
  void clear();

  static bool isVideoId(int streamId) { return streamId >= 0xE0 && streamId <= 0xEF; }
  static bool isMpegAudioId(int streamId) { return streamId >= 0xC0 && streamId <= 0xDF; }
  static bool isAc3SubId(int subStreamId) { return subStreamId >= 0x80 && subStreamId <= 0x87; }

  int videoCount() const { return static_cast<int>(videoStreams.size()); }
  int audioCount() const { return static_cast<int>(audioStreams.size()); }
  bool hasAudio() const { return !audioStreams.empty(); }
  // The selected entries; null when the list has none of that kind.
  const StreamEntry* video() const;
  const StreamEntry* audio() const;

  // Index of the video / audio entry a user names by id (see
  // StreamEntry::userId; an AC-3 stream may also be named 0xBD when the
  // file has only one), or -1.
  int findVideo(int id) const;
  int findAudio(int id) const;

  std::vector<StreamEntry> videoStreams;  // in order of first appearance
  std::vector<StreamEntry> audioStreams;  // MPEG audio and AC-3 sub-streams
  int selectedVideo = 0;
  int selectedAudio = 0;
};

}  // namespace quarn
