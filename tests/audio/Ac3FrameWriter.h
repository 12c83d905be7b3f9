// A small AC-3 syncframe writer for tests: builds frames of chosen content
// (transform coefficients per channel, the same in all six audio blocks)
// with D15 exponents, fixed bit-allocation parameters and exact CRCs, so that
// cases the encoders we have cannot make (dual mono, broken coupling
// parameters, dynamic range words, bad CRCs, invalid codes) can be decoded by
// our decoder and by ffmpeg alike.
//
// Coefficients are in A/52 units (|value| < 1). Bins whose value is 0 get
// the largest exponent and usually bit-allocation pointer 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn::test {

struct Ac3FixtureChannel {
  std::array<float, 256> coeff{};
  int bandwidthCode = 60;  // chbwcod for a channel not in coupling
  bool dither = false;
  bool inCoupling = false;
};

struct Ac3FixtureFrame {
  int fscod = 0;
  int acmod = 2;
  bool lfeon = false;
  int cmixlev = 0, surmixlev = 0;
  std::vector<Ac3FixtureChannel> channels;  // one per full-bandwidth channel
  std::array<float, 7> lfe{};
  // Coupling (channels with inCoupling): the coupling channel's coefficients
  // and one coordinate (cplcoexp, cplcomant, mstrcplco) for every band.
  bool coupling = false;
  int cplbegf = 0, cplendf = 0;
  std::array<float, 256> cplCoeff{};
  int cplcoexp = 0, cplcomant = 0, mstrcplco = 0;
  // Rematrixing flags written for 2/0 (every band the same).
  bool rematrix = false;
  // Dynamic range words in every block (dynrnge = 1).
  bool dynrng = false;
  int dynrngValue = 0;
  int csnroffst = 30;  // coarse SNR offset; lowered until the frame fits
  bool badCrc2 = false;
  // When >= 0, the last exponent group of channel 0 in block 0 is written
  // with this 7-bit code (values above 124 are invalid).
  int badExponentGroupCode = -1;
  // When 1..5, the first mantissa group (or single mantissa) of that
  // bit-allocation pointer in block 0 is written either with an out-of-range
  // code (invalidMantissa) or with the code of all-zero values.
  int overrideBap = 0;
  bool invalidMantissa = false;
};

// Returns the complete syncframe (empty when it cannot fit in 640 kbit/s).
std::vector<uint8_t> writeAc3Frame(const Ac3FixtureFrame& frame);

// Rewrites crc1 and crc2 of a whole syncframe so that both checks pass.
void fixAc3Crcs(uint8_t* frame, size_t frameBytes);

// Full-bandwidth channel count of acmod 0..7.
int ac3ChannelCount(int acmod);

}  // namespace quarn::test
