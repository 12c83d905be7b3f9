// A plain driver of the engine: decodes one stream from the reader's
// current position (normally byte 0) to the end and hands out every picture
// in display order, with the engine's own reordering and the end-of-sequence
// rules, and no time stamps or positioning. Used by `quarn-mpeg decode`, the
// tests, the fuzz target and the benchmark. Borrows the reader; drives the
// process-wide engine, so only one exists at a time.
#pragma once

#include "input/PacketReader.h"
#include "video/engine/VideoEngine.h"

namespace quarn::video {

class SequentialDecoder {
public:
  SequentialDecoder() = default;
  ~SequentialDecoder();
  SequentialDecoder(const SequentialDecoder&) = delete;
  SequentialDecoder& operator=(const SequentialDecoder&) = delete;

  // Forgets the header values of any stream decoded before, probes the
  // stream type (elementary or system layer inside the payload),
  // parses up to the first picture, allocates the frame stores and rewinds
  // the reader's InputFile to rewindTo. False when no picture header is found
  // or the frame stores cannot be allocated.
  bool open(PacketReader* reader, int streamId, int idctType, int64_t rewindTo = 0);
  // The next picture in display order, or null at the end of the stream. The
  // picture stays valid until the next call.
  const OutputPicture* next();
  void close();

  int picturesDecoded() const { return picturesDecoded_; }

private:
  void rewind();

  PacketReader* reader_ = nullptr;
  PacketInfo info_;
  int64_t rewindTo_ = 0;
  int bitstreamFrame_ = 0;
  int sequenceFrame_ = 0;
  int picturesDecoded_ = 0;
  bool inSequence_ = false;
  bool finished_ = false;
};

}  // namespace quarn::video
