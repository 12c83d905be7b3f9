/*
 * Sorts stream entries into a video and an audio list by their ids, then finds them again by
 * selected index or by the id a user names.
 */
#include "input/StreamList.h"

namespace quarn {

bool StreamList::add(const StreamEntry& entry) {
  if (isVideoId(entry.streamId)) {
    videoStreams.push_back(entry);
    return true;
  }
  if (isMpegAudioId(entry.streamId) || (entry.streamId == 0xBD && isAc3SubId(entry.subStreamId))) {
    audioStreams.push_back(entry);
    return true;
  }
  return false;
}

void StreamList::clear() {
  videoStreams.clear();
  audioStreams.clear();
  selectedVideo = 0;
  selectedAudio = 0;
}

const StreamEntry* StreamList::video() const {
  // With an empty list the default selection 0 already fails the upper bound, so the result is
  // null.
  if (selectedVideo < 0 || selectedVideo >= videoCount()) return nullptr;
  return &videoStreams[static_cast<size_t>(selectedVideo)];
}

const StreamEntry* StreamList::audio() const {
  if (selectedAudio < 0 || selectedAudio >= audioCount()) return nullptr;
  return &audioStreams[static_cast<size_t>(selectedAudio)];
}

int StreamList::findVideo(int id) const {
  for (int i = 0; i < videoCount(); ++i)
    if (videoStreams[static_cast<size_t>(i)].streamId == id) return i;
  return -1;
}

int StreamList::findAudio(int id) const {
  for (int i = 0; i < audioCount(); ++i)
    if (audioStreams[static_cast<size_t>(i)].userId() == id) return i;
  // AC-3 entries compare by sub-stream id above, so 0xBD needs this second pass. With sub-streams
  // 0x80 and 0x81 present, ac3Count is 2 and 0xBD stays ambiguous: -1.
  int ac3Count = 0, ac3Index = -1;
  for (int i = 0; i < audioCount(); ++i)
    if (audioStreams[static_cast<size_t>(i)].isAc3()) {
      ++ac3Count;
      ac3Index = i;
    }
  return (id == 0xBD && ac3Count == 1) ? ac3Index : -1;
}

}  // namespace quarn
