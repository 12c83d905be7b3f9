/*
 * Opens an input, checks its first four bytes for a pack start code and collects the distinct
 * streams met in its leading part. A scan walks the input packet by packet through a temporary
 * PacketReader that borrows the probe's InputFile, so both share one read position. Each new id
 * becomes a list entry and a progress text. The scan then settles the selection before it closes
 * the progress window.
 */
#include "input/StreamProbe.h"

#include <cstdio>

#include "input/PacketReader.h"
#include "input/StreamSelectorModel.h"

namespace quarn {
namespace {

std::string formatId(const char* format, int a, int b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::string countText(const char* format, int count) {
  char text[64];
  std::snprintf(text, sizeof text, format, count);
  return text;
}

}  // namespace

bool StreamProbe::open(const char* path) {
  // An InputFile can be opened only once, so each open starts a new one; a pointer obtained
  // earlier from input() dies here.
  input_ = std::make_unique<InputFile>();
  return input_->open(path, InputFile::allowVobSet | InputFile::showVolumeList, reporter_);
}

bool StreamProbe::openMemory(const void* data, int64_t bytes) {
  input_ = std::make_unique<InputFile>();
  return input_->openMemory(data, bytes);
}

int StreamProbe::probe() {
  if (!input_ || !input_->isOpen()) return noInput;
  uint8_t code[4] = {};
  input_->seek(0);
  const int got = input_->read(code, 4);
  // An input shorter than four bytes fails on got and counts as notProgramStream.
  if (got == 4 && code[0] == 0 && code[1] == 0 && code[2] == 1 && code[3] == 0xBA) return ok;
  if (reporter_) reporter_->trace("File is not an MPEG Program Stream");
  return notProgramStream;
}

bool StreamProbe::scan(StreamList& list, int searchSizeKb) {
  if (!input_ || !input_->isOpen()) return false;
  if (reporter_) reporter_->parserBegin();
  PacketReader reader;
  if (!reader.attachFile(input_.get())) {
    if (reporter_) reporter_->parserEnd();
    return false;
  }
  list.clear();
  // The read position may be anywhere by now; probe(), for one, leaves it just past the start
  // code.
  input_->seek(0);
  const int64_t limitBytes = static_cast<int64_t>(searchSizeKb) * 1024;
  bool seen[256] = {};
  bool seenAc3[8] = {};
  int lastPercent = -1;
  // The limit is tested only between packets, so the last packet may run past it; hence the cap at
  // 100 percent below.
  while (input_->tell() < limitBytes) {
    const uint8_t* payload = nullptr;
    PacketInfo info;
    if (reader.readPacket(&payload, &info) == 0) break;
    const int id = info.streamId & 0xFF;
    if (id == 0xBD) {
      const int sub = info.subStreamId;
      // AC-3 tracks share stream id 0xBD, so they are told apart by sub-stream: 0x82 marks
      // seenAc3[2].
      if (StreamList::isAc3SubId(sub) && !seenAc3[sub - 0x80]) {
        seenAc3[sub - 0x80] = true;
        list.add({0xBD, sub, 0, formatId("AC3 audio subtrack 0x%02X inside main track 0x%02X", sub, 0xBD)});
        if (reporter_) reporter_->parserAudioText(countText("Audio tracks found %d", list.audioCount()));
      }
    } else if (!seen[id]) {
      seen[id] = true;
      if (StreamList::isVideoId(id)) {
        list.add({id, 0, 0, formatId("MPEG video track 0x%02X ", id)});
        if (reporter_) reporter_->parserVideoText(countText("Video tracks found %d", list.videoCount()));
      } else if (StreamList::isMpegAudioId(id)) {
        list.add({id, 0, 0, formatId("MPEG audio track 0x%02X ", id)});
        if (reporter_) reporter_->parserAudioText(countText("Audio tracks found %d", list.audioCount()));
      }
    }
    if (reporter_ && limitBytes > 0) {
      int64_t percent = input_->tell() * 100 / limitBytes;
      if (percent > 100) percent = 100;
      if (percent != lastPercent) {
        lastPercent = static_cast<int>(percent);
        reporter_->parserProgress(lastPercent);
      }
    }
  }
  // Stored before the video check, so it is updated even when the scan returns false for lack of
  // video.
  lastPackMpeg2_ = reader.isMpeg2();
  if (list.videoCount() == 0) {
    if (reporter_) reporter_->parserEnd();
    return false;
  }
  selectStreams(list);
  if (reporter_) reporter_->parserEnd();
  return true;
}

void StreamProbe::selectStreams(StreamList& list) {
  list.selectedVideo = 0;
  list.selectedAudio = 0;
  // One video with no or one audio stream leaves nothing to choose, so index 0 stands for both.
  if (list.videoCount() == 1 && list.audioCount() <= 1) return;
  StreamSelectorModel model(list);
  if (reporter_) {
    reporter_->selectStreams(model);
  } else {
    model.accept(nullptr);
  }
}

}  // namespace quarn
