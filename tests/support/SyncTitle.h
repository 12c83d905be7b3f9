// The sync test title: a DVD title of two 12 s muxes played back to back
// (the second restarts the system clock) and cut into two volumes, with a
// white flash and a short beep at the same instants (2, 6 and 10 s of each
// mux); and the onsets of the flashes and beeps measured in a converted
// file with ffmpeg.
#pragma once

#include <string>
#include <vector>

namespace quarn::test {

// Writes vts_01_1.vob and vts_01_2.vob into dir; false when ffmpeg failed.
bool makeSyncTitle(const std::string& dir);

// First white frame of each run of white frames (mean luma of an 8x8
// shrink above whiteAbove), in seconds, for a file whose video runs at fps.
// work: a folder for ffmpeg's output.
std::vector<double> flashTimes(const std::string& file, const std::string& work, double fps = 25.0,
                               int whiteAbove = 128);

// The first loud sample after at least half a second of quiet, in seconds,
// for a file whose audio runs at rate Hz. toneHz > 0 hears only that
// frequency (a narrow band-pass), so that a burst of noise is no beep.
std::vector<double> beepTimes(const std::string& file, const std::string& work, int rate, int toneHz = 0);

}  // namespace quarn::test
