// The engine's speed-critical routines: inverse DCTs, block reconstruction
// and motion compensation. Each group is a table of function pointers filled
// with the plain versions and overridden once, at first use, by the SIMD
// versions the CPU supports.
#pragma once

#include <cstdint>

namespace quarn::video {

// Motion-compensated prediction of one block. stride is the line step of
// both dst and src (bytes; twice the line length for field prediction).
// height in lines; width is fixed per function (16 or 8).
using McFunc = void (*)(uint8_t* dst, const uint8_t* src, int stride, int height);

// The block sizes of the prediction (width x height): luma 16x16 / 16x8
// (field halves), 4:2:0 chroma 8x8 / 8x4, 4:2:2 chroma 8x16 / 8x8.
enum McSize { mcSize16x16, mcSize16x8, mcSize8x16, mcSize8x8, mcSize8x4, mcSizeCount };
constexpr int mcWidth(int size) { return size < mcSize8x16 ? 16 : 8; }
constexpr int mcHeight(int size) { return size == mcSize16x16 || size == mcSize8x16 ? 16 : (size == mcSize8x4 ? 4 : 8); }
// Prediction of one block of fixed size (as McFunc, put).
using McBlockFunc = void (*)(uint8_t* dst, const uint8_t* src, int stride);
// Bidirectional prediction in one pass: dst = (p0 + p1 + 1) >> 1 where p0, p1
// are the predictions from src0 and src1 (each with its own half-sample
// case), exactly what predicting from src0 and then averaging the prediction
// from src1 into it gives.
using McBiFunc = void (*)(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int stride);

// Writes one 8x8 block of residuals: put = clamp(r + 128) (intra),
// add = clamp(dst + r) (non-intra); clamps to 0..255 whatever the size.
using BlockFunc = void (*)(const int16_t* residual, uint8_t* dst, int stride);

// Transforms coefficients (16-byte aligned), reconstructs and clears the
// block. rows has bit r set for every row r that may hold a non-zero
// coefficient (0xFF when unknown); the other rows must be zero.
using IdctWriteFunc = void (*)(int16_t* block, uint8_t* dst, int stride, unsigned rows);

struct Dsp {
  // [0 put / 1 average with dst][0 width 16 / 1 width 8][x half + 2 * y half]
  McFunc mc[2][2][4];
  // [McSize][x half + 2 * y half]
  McBlockFunc mcBlock[mcSizeCount][4];
  // [McSize][half-sample case of src0][of src1]
  McBiFunc mcBi[mcSizeCount][4][4];
  BlockFunc putBlock;
  BlockFunc addBlock;
  // a block whose residuals are all the same value v: put = clamp(v + 128),
  // add = clamp(dst + v)
  void (*dcPut)(int v, uint8_t* dst, int stride);
  void (*dcAdd)(int v, uint8_t* dst, int stride);
  // iDCT type 1 fused with the reconstruction
  IdctWriteFunc idctFixedPut;
  IdctWriteFunc idctFixedAdd;
  // iDCT type 1 of a block whose only coefficients are F[0][0] = dc
  // (-2048..2047) and F[7][7] = 1, the mismatch control's, with the
  // reconstruction (put / add as above)
  void (*dcMismatchPut)(int dc, uint8_t* dst, int stride);
  void (*dcMismatchAdd)(int dc, uint8_t* dst, int stride);
};

// The residuals of such a block are q + offsets[r][k] with q = (dc + 4) >> 3
// and r = (dc + 4) & 7 (the F[7][7] term never reaches the saturation), where
// offsets[r] is the type 1 transform of the block with dc = r - 4; built from
// idctFixedPlain at first use.
using DcMismatchOffsets = int16_t[8][64];
const DcMismatchOffsets& dcMismatchOffsets();

const Dsp& dsp();          // the dispatched table
const Dsp& plainDsp();     // plain versions only (tests, other CPUs)
#if defined(QUARN_X86)
// Fills the SSE2 versions into table (x86/).
void installSse2(Dsp* table);
// Fills the AVX2 versions into table over the SSE2 ones (x86/).
void installAvx2(Dsp* table);
#endif

// In-place transforms (block of 64 coefficients -> 64 residuals).
void idctFixedPlain(int16_t* block);   // type 1, plain twin
#if defined(QUARN_X86)
void idctFixedSse2(int16_t* block);    // type 1, SSE2
void idctFixedAvx2(int16_t* block);    // type 1, AVX2
#endif
void idctChenWang(int16_t* block);     // type 2
void idctReference(int16_t* block);    // type 3
void prepareChenWang();                // builds type 2's clipping table
void prepareReferenceIdct();           // builds type 3's cosine table

// Plain motion compensation (exposed for the SIMD comparison test).
void mcPlain(int average, int width, int halfpel, uint8_t* dst, const uint8_t* src, int stride,
             int height);

}  // namespace quarn::video
