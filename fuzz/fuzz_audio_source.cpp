// Fuzz target: the audio source on an arbitrary program stream held in
// memory. The first byte picks the stream (AC-3 0x80 or MPEG audio 0xC0) and
// the mode: Decode at 48000 or 44100 Hz (pulling the chain until the audio
// ends, so block placement, carry-over, splitting and the resampler all run)
// or DirectCopy into a scratch file paced by growing targets.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/AudioSource.h"
#include "input/InputFile.h"

namespace {

void silent(void*, const char*) {}

const std::string& scratchBase() {
  static const std::string base = "/tmp/fuzz_audio_source_" + std::to_string(getpid());
  return base;
}

void removeScratch() {
  std::remove((scratchBase() + ".AC3").c_str());
  std::remove((scratchBase() + ".mp2").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  quarn::InputFile input;
  if (!input.openMemory(data + 1, static_cast<int64_t>(size - 1))) return 0;
  const bool ac3 = (control & 1) == 0;
  auto* source = new quarn::AudioSource(&input, ac3 ? 0xBD : 0xC0, ac3 ? 0x80 : 0);
  source->decoder().setQuiet(true);
  source->decoder().setTraceSink(silent, nullptr);
  source->seek((control >> 4) * static_cast<int64_t>(size) / 16);
  switch ((control >> 1) & 3) {
    case 0:
    case 1:
      if (source->startDecoding((control & 2) ? 44100 : 48000) == 1) {
        // Every block of a 1-byte-per-pack stream is short: the loop ends.
        for (int i = 0; i < 2000 && !source->outputEnded(); ++i) {
          const uint8_t* pcm = source->readOutput(1764 + (i & 7) * 100);
          if (pcm == nullptr || source->lastOutputDataBytes() > (1764 + 700) * 4) std::abort();
        }
        const uint8_t* after = source->readOutput(1920);
        for (int i = 0; i < 1920 * 4; ++i)
          if (after[i] != 0) std::abort();  // past the end: silence
      }
      break;
    default:
      if (source->startCopy(scratchBase().c_str()) == 1) {
        for (int64_t target = 0; target < input.totalSize() + 100; target += 1 + input.totalSize() / 8)
          source->copyUpTo(target);
        source->copyFinalSpan();
      }
      source->stop();
      removeScratch();
      break;
  }
  source->stop();
  source->stop();
  delete source;
  return 0;
}
