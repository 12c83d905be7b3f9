// Colour conversion of decoded pictures (Y, Cb, Cr planes) into 32-bit
// bottom-up pixels (bytes B, G, R, X), in two arithmetic variants:
//  - the MMX variant, 6-bit fixed point: y = 74 (Y - 16);
//    B = (y + 129 (Cb - 128)) >> 6, R = (y + 102 (Cr - 128)) >> 6,
//    G = (y - 25 (Cb - 128) - 52 (Cr - 128)) >> 6, each clamped to 0..255
//    over the whole range of its sum; X repeats G;
//  - the table variant (used without MMX): the ITU-R BT.601 studio-range
//    coefficients 1.164, 2.018, 0.391, 0.813, 1.596 in single precision,
//    products rounded to the nearest integer and kept in tables; X = 0.
// Each row routine takes one chroma sample for every two pixels (sample j
// serves pixels 2j and 2j + 1). Stateless; callable from any thread.
#pragma once

#include <cstdint>

#include "video/FrameTime.h"

namespace quarn::colour {

// One row: `pixels` luma samples, (pixels + 1) / 2 chroma samples each.
using RowFunction = void (*)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                             uint8_t* bgrx, int pixels);

void rowTableVariant(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgrx,
                     int pixels);
// Plain twin of the MMX-variant arithmetic (other CPUs, tests).
void rowMmxVariantPlain(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgrx,
                        int pixels);
#if defined(QUARN_X86)
// SSE2 implementation of the MMX-variant arithmetic; bit-exact to the twin.
void rowMmxVariantSse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgrx,
                       int pixels);
// AVX2, sixteen pixels per step; call only when the CPU has AVX2.
void rowMmxVariantAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgrx,
                       int pixels);
#endif

// The fastest routine of a variant this CPU runs, chosen once.
RowFunction rowFunction(bool mmxVariant);

// The process-wide choice of arithmetic: true when the processor has MMX
// (decided once at first use) unless set otherwise.
bool colourUsesMmx();
void setColourUsesMmx(bool value);

// Largest picture converted.
constexpr int maxPictureWidth = 1920;
constexpr int maxPictureHeight = 1088;

// Converts the picture into `rows` destination rows of `pitchBytes` bytes,
// bottom-up: picture row r (0 = top) lands in destination row rows - 1 - r.
// min(pitchBytes / 4, frame.lumaPitchBytes) pixels of every row are written;
// rows that the frame store lacks are written black. Refuses (false, nothing
// written) an invalid frame, a picture over maxPictureWidth x
// maxPictureHeight, plane geometry that does not hold the picture, or a
// destination smaller than the picture.
bool convertPicture(const FrameDescriptor& frame, uint8_t* pixels, int pitchBytes, int rows,
                    bool mmxVariant);

}  // namespace quarn::colour
