/*
 * Walks an input from a start offset and sums up what it passes: packet counts, time stamp ranges,
 * clock breaks, pictures and duration. scanTimeline sets up the reader, its payload choice and the
 * break collector before the first packet, then its loop books each packet under video or audio.
 * Picture count and durations are filled in after the loop, so a walk stopped inside it leaves
 * them at zero.
 */
#include "input/Timeline.h"

#include <algorithm>
#include <cstring>

#include "input/PacketReader.h"
#include "input/PictureCounter.h"

namespace quarn {
namespace {

constexpr int noStream = 0x100;  // a payload stream no packet has

class BreakCollector : public ClockBreakObserver {
public:
  explicit BreakCollector(std::vector<ClockBreak>* breaks) : breaks_(breaks) {}
  void onClockBreak(const ClockBreak& clockBreak) override { breaks_->push_back(clockBreak); }

private:
  std::vector<ClockBreak>* breaks_;
};

void notePacket(StreamTimes& stream, int64_t pts) {
  ++stream.packets;
  if (pts == 0) return;  // no time stamp, or one the time base refused
  // The first usable stamp seeds both ends; later ones only widen the range. Stamps need not
  // arrive in rising order: 300, 100, 200 give 100 as first and 300 as last.
  if (stream.timeStamps == 0 || pts < stream.firstTicks) stream.firstTicks = pts;
  if (stream.timeStamps == 0 || pts > stream.lastTicks) stream.lastTicks = pts;
  ++stream.timeStamps;
}

bool isStream(const PacketInfo& info, const StreamTimes& stream) {
  if (stream.streamId == 0 || info.streamId != stream.streamId) return false;
  // Only 0xBD is shared by several sub-streams, so the sub-stream id decides there and is ignored
  // elsewhere.
  return stream.streamId != 0xBD || info.subStreamId == stream.subStreamId;
}

const char* fileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

bool scanTimeline(const std::string& path, const TimelineRequest& request, Timeline* out) {
  *out = Timeline{};
  out->video.streamId = request.videoStreamId;
  out->audio.streamId = request.audioStreamId;
  out->audio.subStreamId = request.audioStreamId == 0xBD ? request.audioSubStreamId : 0;
  PacketReader reader;
  if (!reader.openFile(path.c_str())) return false;
  const InputFile& input = *reader.input();
  for (int i = 0; i < input.volumeCount(); ++i) out->volumeNames.emplace_back(fileNamePart(input.volume(i).name));
  out->bytes = input.totalSize();

  // The video's payloads are read for its picture count, an AC-3 stream's
  // for the sub-stream id; every other body is passed over without being
  // copied.
  const bool ac3 = out->audio.streamId == 0xBD;
  // The reader takes a single value, so video together with AC-3 needs -1. Video 0xE0 with audio
  // 0xC0 gives 0xE0, and audio 0xC0 alone gives noStream.
  const int payloads = out->video.streamId != 0 ? (ac3 ? -1 : out->video.streamId) : (ac3 ? 0xBD : noStream);
  reader.setPayloadStream(payloads);
  PictureCounter pictures;
  BreakCollector collector(&out->breaks);
  reader.setClockBreakObserver(&collector);
  const int64_t start = std::clamp<int64_t>(request.startBytes, 0, out->bytes);
  if (start > 0 && !reader.input()->seek(start)) return false;
  out->startBytes = start;
  // Follows the seek, so that the clock's zero is the first pack from the start position.
  reader.resetTiming();
  const uint8_t* payload = nullptr;
  PacketInfo info;
  int64_t lastScr = 0;
  int lastBytes = 0, lastMuxRate = 0, percentShown = -1;
  // The pointer is cleared before each further read, so a packet whose body was passed over cannot
  // feed the previous payload to the picture counter again.
  for (;; payload = nullptr) {
    if (reader.readTimedPacket(&payload, &info) <= 0) break;
    ++out->packets;
    lastScr = info.scr;
    lastBytes = info.bytesSincePack;
    lastMuxRate = info.muxRate;
    if (isStream(info, out->video)) {
      notePacket(out->video, info.pts);
      if (payload) pictures.add(payload, static_cast<size_t>(info.payloadLength));
    } else if (isStream(info, out->audio)) {
      notePacket(out->audio, info.pts);
    }
    // Looked at once every 1024 packets, and reported only when the whole percentage has grown.
    if (request.progress && (out->packets & 1023) == 0 && out->bytes > 0) {
      const int percent = static_cast<int>(input.tell() * 100 / out->bytes);
      if (percent > percentShown) {
        percentShown = percent;
        if (!request.progress(percent)) return false;
      }
    }
  }
  out->video.pictures = pictures.frames();
  // The last SCR marks where the final bytes begin to count, so their transfer time is added: 2047
  // bytes at mux rate 25200 add 43885 ticks. Without any packet the sum is 0.
  out->clockEndTicks = lastScr + TimeBase::transferTicks(lastBytes, lastMuxRate);
  out->durationTicks = out->clockEndTicks;
  for (const StreamTimes* s : {&out->video, &out->audio})
    if (s->timeStamps > 0) out->durationTicks = std::max(out->durationTicks, s->lastTicks);
  // Sends the closing 100 if the loop did not reach it. A refusal here still makes the call fail,
  // although *out is already complete.
  if (request.progress && percentShown < 100 && !request.progress(100)) return false;
  return true;
}

}  // namespace quarn
