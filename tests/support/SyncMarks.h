// The marks of the sync tests in a converted file: the onsets of white
// frames (flashes) and of beeps, read back with ffmpeg. Test streams carry a
// white frame and a tone at the same instants; a file in sync has each beep
// within a frame of its flash.
#pragma once

#include <string>
#include <vector>

namespace quarn::test {

// Seconds of the first frame of each run of white frames: frames whose mean
// luma (over an 8x8 shrink) exceeds lumaThreshold. scratch: a folder for
// ffmpeg's output.
std::vector<double> flashOnsets(const std::string& file, const std::string& scratch, double frameSeconds,
                                int lumaThreshold = 128);

// Seconds of the first loud sample (|s| > 3000, mono) after at least half a
// second of quiet, with the sound decoded at rate. toneHz > 0 hears only
// that frequency (a narrow band-pass), so that a burst of noise is no beep.
std::vector<double> beepOnsets(const std::string& file, const std::string& scratch, int rate, int toneHz = 0);

}  // namespace quarn::test
