// The engine's process-wide working state (private to video/engine).
#pragma once

#include <cstdint>

#include "input/PacketReader.h"
#include "video/engine/BitBuffer.h"
#include "video/engine/VideoEngine.h"

namespace quarn::video {

// One frame store: three planes inside one aligned allocation.
struct Frame {
  uint8_t* plane[3] = {nullptr, nullptr, nullptr};
};

// Geometry of the frame stores (all sizes in samples / bytes).
struct Geometry {
  int codedWidth = 0, codedHeight = 0;    // luma store, multiples of 16
  int chromaWidth = 0, chromaHeight = 0;  // chroma stores
  int chromaFormat = chroma420;
  int mbWidth = 0, mbHeight = 0;          // macroblocks of a frame
  bool operator==(const Geometry&) const = default;
};

// Per-picture decoding state used by the slice/macroblock decoder.
struct MacroblockState {
  int quantiserScale = 0;          // current quantiser_scale (not the code)
  int dcPredictor[3] = {0, 0, 0};
  int pmv[2][2][2] = {};           // [vector r][forward/backward s][h/v]
  int fieldSelect[2][2] = {};      // motion_vertical_field_select[r][s]
  int dmvector[2] = {};
  int motionType = 0;              // of the latest macroblock (for skipped B)
  int lastFlags = 0;               // macroblock_type flags of the latest macroblock
  bool fault = false;
};

struct ThreadedDecoding;  // ThreadedPicture.cpp

class EngineState {
public:
  BitBuffer bits;
  PacketInfo* info = nullptr;
  PacketInfo pictureInfo;          // of the packet with the latest picture start code
  EngineObserver* observer = nullptr;

  SequenceState seq;
  GopState gop;
  PictureState pic;
  OutputPicture output;

  // quantiser matrices, raster order
  uint8_t intraMatrix[64];
  uint8_t nonIntraMatrix[64];
  uint8_t chromaIntraMatrix[64];
  uint8_t chromaNonIntraMatrix[64];
  int scalableMode = -1;           // from a sequence_scalable_extension, -1 none

  // frame stores
  uint8_t* frameMemory[3] = {nullptr, nullptr, nullptr};  // backward, forward, aux
  bool storesReady = false;
  Geometry stores;                 // geometry of the allocated (or refused) stores
  Frame forward, backward, aux;
  bool allocationFailed = false;
  bool resizePending = false;      // stores must be reallocated before going on
  uint8_t* clipTable = nullptr;    // 1024 entries for sums -384..639

  // slice threads: the count asked for, a fourth store the threads decode
  // into (allocated when first needed), their working state
  int sliceThreads = 1;
  uint8_t* spareMemory = nullptr;
  Frame spare;
  bool spareFailed = false;        // its allocation failed: decode on one thread
  ThreadedDecoding* threaded = nullptr;

  bool secondField = false;
  int pictureWidth = 0, pictureHeight = 0;  // sizes of the sequence of the latest picture
  int bitstreamFrame = 0;
  int idctType = 0;
  int oldRefProgressiveFrame = 1;
  int oldRefTopFieldFirst = 0, oldRefRepeatFirstField = 0;

  MacroblockState mb;
  alignas(16) int16_t block[12][64];
  DamageCounts damage;             // kept by decodePictureData

  Geometry currentGeometry() const;  // from the latest headers
  void setMpeg1PictureDefaults();
};

EngineState& engineState();

// Test hook: the next allocateFrameStores fails at frame store `index`
// (0 backward, 1 forward, 2 auxiliary); -1 (default) fails none.
void failFrameStoreAllocationForTesting(int index);

// Headers.cpp
int parseHeaders(EngineState& s);
// Picture.cpp: decodes the slices of the current picture into `current`.
void decodePictureData(EngineState& s, const Frame& current);

}  // namespace quarn::video
