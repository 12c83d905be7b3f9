/*
 * Decodes one audio stream of an MPEG program stream into a 16-bit stereo WAV file. The arguments
 * are parsed first, then the stream is chosen and its kind checked, and only then is an
 * AudioSource positioned and started. The output file is created after decoding has started, so an
 * unusable input does not overwrite an existing file. Its header is written twice, first with
 * length 0 to hold the place and again when the byte count is known. Each helper prints its own
 * reason and returns the exit code, with 0 meaning carry on.
 */
#include "cli/AudioChain.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "audio/AudioSource.h"
#include "cli/Command.h"
#include "cli/InputChoice.h"
#include "cli/WavWriter.h"
#include "input/StreamList.h"

namespace quarn::cli {
namespace {

constexpr const char* kUsage =
    "audio FILE [--audio-stream ID] [--rate 44100|48000|same] [--start BYTES] -o OUT.wav";

struct ChainOptions {
  std::string input;
  std::string output;
  int audioId = -1;   // -1: the stream the scan selects
  int rateHz = 48000;  // 0: the stream's own rate ("same")
  int64_t startBytes = 0;
};

int usage(const std::string& why) {
  std::fprintf(stderr, "quarn-mpeg audio: %s\nusage: quarn-mpeg %s\n", why.c_str(), kUsage);
  return 2;
}

// Fills o and returns 0, or returns 2 through usage(). Positional arguments and unknown flags are
// asked for after all known options have been looked up.
int parse(const std::vector<std::string>& args, ChainOptions* o) {
  Args a(args);
  std::string v;
  if (a.value("--audio-stream", &v) && !parseStreamId(v, &o->audioId))
    return usage("bad --audio-stream id '" + v + "'");
  if (a.value("--rate", &v)) {
    if (v == "same") o->rateHz = 0;
    else if (v == "44100" || v == "48000") o->rateHz = std::atoi(v.c_str());
    else return usage("--rate must be 44100, 48000 or same");
  }
  if (a.value("--start", &v)) {
    char* end = nullptr;
    long long bytes = std::strtoll(v.c_str(), &end, 10);
    // The number must use up the whole text, so "12k" is refused. Empty text needs its own test,
    // because strtoll would stop at the terminator and look successful.
    if (v.empty() || *end || bytes < 0) return usage("bad --start value '" + v + "'");
    o->startBytes = bytes;
  }
  if (!a.value("-o", &o->output) || o->output.empty()) return usage("-o OUT.wav is required");
  if (!a.missingValue().empty()) return usage(a.missingValue() + " needs a value");
  std::vector<std::string> files = a.positional();
  if (files.size() != 1) return usage("give exactly one input file");
  if (!a.unknownFlag().empty()) return usage("unknown option " + a.unknownFlag());
  o->input = files[0];
  return 0;
}

}  // namespace

int runAudioDecodeChain(const std::vector<std::string>& args) {
  ChainOptions o;
  if (int rc = parse(args, &o)) return rc;

  StreamEntry entry;
  if (int rc = findAudioStream(o.input, o.audioId, &entry)) return rc;

  AudioSource source(o.input.c_str(), entry.streamId, entry.subStreamId);
  // With "same" the stream's own rate is used for decoding, for the header and for the chunk size
  // alike.
  const int rate = o.rateHz == 0 ? source.sampleRate() : o.rateHz;
  source.seek(o.startBytes);
  if (source.startDecoding(rate) == 0) {
    std::fprintf(stderr, "quarn-mpeg audio: %s found in stream 0x%02X\n",
                 source.isAc3() ? "no AC-3 syncframe" : "no MPEG audio frame of Layer I or II", entry.userId());
    return 5;
  }

  std::FILE* out = std::fopen(o.output.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "quarn-mpeg audio: cannot write %s\n", o.output.c_str());
    source.stop();
    return 1;
  }
  writeWavHeader(out, rate, 0);
  // One 25 fps frame's worth per read, as GetAudioBlip hands it out; the
  // silence after the end of the decoded audio is not written.
  const int chunkFrames = rate / 25;
  // Counts what the decoder delivered, in 64 bits, as a long run can exceed what a WAV header can
  // state.
  uint64_t dataBytes = 0;
  bool ok = true;
  // At 48000 Hz each read asks for 1920 sample frames, or 7680 bytes. A failed write only clears
  // ok; the loop goes on and the error is reported after the file is closed.
  while (!source.outputEnded()) {
    const uint8_t* pcm = source.readOutput(chunkFrames);
    const int bytes = source.lastOutputDataBytes();
    if (bytes > 0 && std::fwrite(pcm, 1, static_cast<size_t>(bytes), out) != static_cast<size_t>(bytes)) ok = false;
    dataBytes += static_cast<uint64_t>(bytes);
    // A read without data also ends the loop, so it cannot spin when outputEnded() is still false.
    if (bytes == 0) break;
  }
  source.stop();
  // WAV sizes are 32-bit. The cap plus the 44 bytes of a plain WAV header is exactly 0xFFFFFFFF,
  // so longer output gets the largest length that fits instead of a wrapped one.
  const uint32_t storedBytes = dataBytes > 0xFFFFFFD3ull ? 0xFFFFFFD3u : static_cast<uint32_t>(dataBytes);
  if (std::fseek(out, 0, SEEK_SET) != 0) ok = false;
  writeWavHeader(out, rate, storedBytes);
  // Buffered data may reach the disk only here, so a failing close counts as a write error.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "quarn-mpeg audio: write error on %s\n", o.output.c_str());
    return 1;
  }
  // A stereo sample frame is 4 bytes: 192000 bytes at 48000 Hz are 48000 frames, or 1.000 s.
  std::printf("audio: stream 0x%02X %s %s %s -> %d Hz stereo, %llu sample frames (%.3f s) to %s\n",
              entry.userId(), source.bitrateText().c_str(), source.channelsText().c_str(),
              source.sampleRateText().c_str(), rate, static_cast<unsigned long long>(dataBytes / 4),
              static_cast<double>(dataBytes / 4) / rate, o.output.c_str());
  return 0;
}

int findAudioStream(const std::string& path, int audioId, StreamEntry* entry) {
  InputChoice input(stderr);
  switch (input.open(path)) {
    case InputOpen::missing:
    case InputOpen::cannotOpen:
      std::fprintf(stderr, "quarn-mpeg audio: cannot open %s\n", path.c_str());
      return 1;
    case InputOpen::noInput:
    case InputOpen::notProgramStream:
      std::fprintf(stderr, "quarn-mpeg audio: %s is not an MPEG program stream\n", path.c_str());
      return 3;
    case InputOpen::opened:
    case InputOpen::noVideo:  // audio-only inputs are fine here
      break;
  }
  // The -1 asks for no particular video stream. The pointer belongs to the local input object, so
  // the entry is copied out before returning.
  const StreamEntry* audio = input.pick(-1, audioId) == StreamPick::picked ? input.streams().audio() : nullptr;
  if (!audio) {
    std::fprintf(stderr, "quarn-mpeg audio: no such audio stream in %s\n", path.c_str());
    return 2;
  }
  *entry = *audio;
  // The entry is already filled in when this check fails, so callers must go by the return value.
  if (!StreamList::isAc3SubId(entry->subStreamId) && !StreamList::isMpegAudioId(entry->streamId)) {
    std::fprintf(stderr, "quarn-mpeg audio: only AC-3 and MPEG audio streams can be decoded\n");
    return 5;
  }
  return 0;
}

}  // namespace quarn::cli
