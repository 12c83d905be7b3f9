// Fills the fixed-size motion compensation tables of a Dsp from one family
// of kernels. K provides
//   template <int Width, int Height, int Mode>
//   static void block(uint8_t* dst, const uint8_t* src, int stride);
//   template <int Width, int Height, int Mode0, int Mode1>
//   static void bi(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int stride);
// (Mode: x half + 2 * y half). Used by the plain, SSE2 and AVX2 families.
#pragma once

#include <utility>

#include "video/engine/Dsp.h"

namespace quarn::video {

template <class K, int Size, int... Modes>
void fillMcSize(Dsp* d, std::integer_sequence<int, Modes...>) {
  constexpr int w = mcWidth(Size), h = mcHeight(Size);
  ((d->mcBlock[Size][Modes] = &K::template block<w, h, Modes>), ...);
  ((d->mcBi[Size][Modes][0] = &K::template bi<w, h, Modes, 0>), ...);
  ((d->mcBi[Size][Modes][1] = &K::template bi<w, h, Modes, 1>), ...);
  ((d->mcBi[Size][Modes][2] = &K::template bi<w, h, Modes, 2>), ...);
  ((d->mcBi[Size][Modes][3] = &K::template bi<w, h, Modes, 3>), ...);
}

template <class K, int... Sizes>
void fillMcTables(Dsp* d, std::integer_sequence<int, Sizes...>) {
  (fillMcSize<K, Sizes>(d, std::make_integer_sequence<int, 4>{}), ...);
}

template <class K>
void fillMcTables(Dsp* d) {
  fillMcTables<K>(d, std::make_integer_sequence<int, mcSizeCount>{});
}

}  // namespace quarn::video
