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

struct Picture {  // one picture being decoded; lives on the stack of decodePictureData
  EngineState& s;
  BitBuffer& b;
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
  BlockContext blockContext;
  int bitstreamFrame;
  int mba = 0;  // macroblock being decoded (for diagnostics)
  int macroblocksDone = 0;  // decoded or skipped as coded (the rest are concealed)
  // the scan positions with their weights, recomputed when the scale
  // changes: [intra luma, intra chroma, non-intra luma, non-intra chroma]
  struct Weights {
    int scale = -1;
    alignas(64) ScanPosition positions[64];
  } weights[4];
  const uint8_t* scan = nullptr;     // scan position -> raster index
  const uint8_t* rowBits = nullptr;  // scan position -> 1 << (raster index / 8)
};

// Forms the prediction of the macroblock at luma (bx, by) (frame or field
// lines of the picture) from the directions in flags (P pictures always
// predict forward), following motionType and the vectors in s.mb.
void formPredictions(Picture& p, int flags, int motionType, int bx, int by);

}  // namespace quarn::video
