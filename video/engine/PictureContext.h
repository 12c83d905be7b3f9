// Private to the engine: the state of the picture being decoded, shared by
// the macroblock decoder (Picture.cpp) and the prediction (Prediction.cpp).
#pragma once

#include <cstdint>

#include "video/engine/BlockDecoder.h"
#include "video/engine/Dsp.h"
#include "video/engine/EngineState.h"
#include "video/engine/VlcTables.h"

namespace quarn::video {

enum MotionType { mcField = 1, mcFrame = 2, mc16x8 = 2, mcDualPrime = 3 };

// One picture being decoded by one thread: the sequential decoder makes one
// on its stack in decodePictureData, each slice thread one of its own. The
// engine state is only read; the bit reader, the macroblock state and the
// block buffers are the thread's.
struct Picture {
  Picture(EngineState& s, BitBuffer& b, MacroblockState& mb, int16_t (*blocks)[64], const Frame& current);
  EngineState& s;
  BitBuffer& b;
  MacroblockState& mb;
  int16_t (*blocks)[64];  // 12 blocks, kept cleared between macroblocks
  const Dsp& d;
  const VlcTables& t;
  Frame cur;
  const Frame* fwd;
  const Frame* bwd;
  bool mpeg1;
  bool fieldPicture;
  int parity;           // current field: 0 top, 1 bottom (field pictures)
  int codingType;
  int W, H, CW, CH;     // store line lengths and heights
  int chromaFormat;
  int blockCount;
  int mbWidth;
  int mbaMax;
  int writeLimit;       // macroblocks from this address on are not written (see decodeSlice)
  BlockContext blockContext;
  int bitstreamFrame;
  int mba = 0;  // macroblock being decoded (for diagnostics)
  // the latest slice: its first macroblock (-1 when its header failed), the
  // address after the last one written, and whether a skipped macroblock
  // in between was left unwritten (I and D pictures)
  int sliceFirst = -1, sliceEnd = 0;
  bool sliceGap = false;
  // the scan positions with their weights, recomputed when the scale
  // changes: [intra luma, intra chroma, non-intra luma, non-intra chroma]
  struct Weights {
    int scale = -1;
    alignas(64) ScanPosition positions[64];
  } weights[4];
  const uint8_t* scan = nullptr;     // scan position -> raster index
  const uint8_t* rowBits = nullptr;  // scan position -> 1 << (raster index / 8)
};

// Decodes one slice whose start code (vertical position verticalPosition)
// was just read: -1 when the picture is complete (or must end), 0 to go on
// with the next slice, 1 when it stopped in front of a macroblock at or past
// p.writeLimit (nothing of it written).
int decodeSlice(Picture& p, int verticalPosition);
// The slice header up to the first macroblock_address_increment: the
// address of the slice's first macroblock, -1 on a bad increment.
int readSliceHeader(Picture& p, int verticalPosition);

// Forms the prediction of the macroblock at luma (bx, by) (frame or field
// lines of the picture) from the directions in flags (P pictures always
// predict forward), following motionType and the vectors in s.mb.
void formPredictions(Picture& p, int flags, int motionType, int bx, int by);

}  // namespace quarn::video
