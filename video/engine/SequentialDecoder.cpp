/*
 * Pulls pictures out of the shared engine, one per call of next(). open() reads the start of the
 * stream twice, first to find its layering and then its headers, and leaves it rewound. next()
 * decodes until a picture is due for output and, where the headers stop, asks the engine for the
 * last frame.
 */
#include "video/engine/SequentialDecoder.h"

namespace quarn::video {

SequentialDecoder::~SequentialDecoder() { close(); }

void SequentialDecoder::rewind() {
  reader_->input()->seek(rewindTo_);
  reader_->resetTiming();
  VideoEngine::instance().initBitBuffer();
}

bool SequentialDecoder::open(PacketReader* reader, int streamId, int idctType, int64_t rewindTo) {
  close();
  if (!reader || !reader->input()) return false;
  reader_ = reader;
  rewindTo_ = rewindTo;
  VideoEngine& e = VideoEngine::instance();
  e.resetHeaderState();  // nothing of a stream decoded before this one
  e.attachSource(reader, streamId, &info_);
  e.setObserver(nullptr);
  e.setSystemLayerParsing(false);
  e.buildClipTable();
  rewind();
  e.nextStartCode();
  uint32_t first = e.showBits32();
  if (first == 0x1BA || first == 0x1E0) e.setSystemLayerParsing(true);
  rewind();
  if (e.parseHeaders() != 1 || !e.allocateFrameStores()) {
    close();
    return false;
  }
  // parseHeaders() has already read up to the first picture, and next() has to meet the same
  // headers again.
  rewind();
  e.prepareIdct(idctType);
  bitstreamFrame_ = sequenceFrame_ = picturesDecoded_ = 0;
  inSequence_ = finished_ = false;
  return true;
}

const OutputPicture* SequentialDecoder::next() {
  if (!reader_ || finished_) return nullptr;
  VideoEngine& e = VideoEngine::instance();
  for (;;) {
    if (e.parseHeaders() == 1) {
      if (!inSequence_) sequenceFrame_ = 0;
      inSequence_ = true;
      bool delivered = e.decodePicture(bitstreamFrame_, sequenceFrame_);
      ++picturesDecoded_;
      // While a second field is pending the frame counters stand still: two fields of a frame add
      // 2 to picturesDecoded_ but 1 to bitstreamFrame_.
      if (!e.secondFieldPending()) {
        ++bitstreamFrame_;
        ++sequenceFrame_;
      }
      if (delivered) return &e.outputPicture();
      continue;
    }
    // With sequenceFrame_ at 0 no frame was completed, so there is none to put out. Clearing
    // inSequence_ limits this to once per sequence and makes the next one count from 0.
    bool delivered = inSequence_ && sequenceFrame_ != 0 && e.outputLastFrame(bitstreamFrame_);
    inSequence_ = false;
    if (e.atEndOfInput()) finished_ = true;
    if (delivered) return &e.outputPicture();
    if (finished_) return nullptr;
  }
}

void SequentialDecoder::close() {
  if (!reader_) return;
  VideoEngine& e = VideoEngine::instance();
  e.attachSource(nullptr, 0, nullptr);
  e.releaseFrameStores();
  reader_ = nullptr;
}

}  // namespace quarn::video
