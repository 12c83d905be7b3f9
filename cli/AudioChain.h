// The default mode of "quarn-mpeg audio": the conversion's Decode chain
// (audio source -> buffer [-> resampler -> buffer]) run on its own, writing
// the 16-bit stereo PCM a plug-in would receive to a WAV file.
#pragma once

#include <string>
#include <vector>

#include "input/StreamList.h"

namespace quarn::cli {

// FILE [--audio-stream ID] [--rate 44100|48000|same] [--start BYTES] -o OUT.wav
// Returns the exit code (0 written; 1 cannot open or write; 2 usage or no
// such audio stream; 3 not a program stream; 5 the stream cannot be decoded).
int runAudioDecodeChain(const std::vector<std::string>& args);

// Finds the audio stream of the audio command as the Open command does: the
// scan's selection, or the stream audioId (-1: none given). AC-3 and MPEG
// audio streams are accepted. Returns 0 with the entry, or the exit code above after
// printing why.
int findAudioStream(const std::string& input, int audioId, StreamEntry* entry);

}  // namespace quarn::cli
