// The default mode of "quarn-mpeg audio": the conversion's Decode chain
// (audio source -> buffer [-> resampler -> buffer]) run on its own, writing
// the 16-bit stereo PCM a plug-in would receive to a WAV file.
#pragma once

#include <string>
#include <vector>

namespace quarn::cli {

// FILE [--audio-stream ID] [--rate 44100|48000|same] [--start BYTES] -o OUT.wav
// Returns the exit code (0 written; 1 cannot open or write; 2 usage or no
// such audio stream; 3 not a program stream; 5 the stream cannot be decoded).
int runAudioDecodeChain(const std::vector<std::string>& args);

}  // namespace quarn::cli
