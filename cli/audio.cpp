// quarn-mpeg audio: decodes the selected AC-3 or MPEG audio stream to a
// 16-bit stereo WAV.
//   --raw: every frame in stream order, at the stream's own rate, with no
//          time-stamp placement;
//   otherwise the conversion's Decode chain (cli/AudioChain.cpp).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/Ac3Decoder.h"
#include "audio/AudioFraming.h"
#include "audio/MpaDecoder.h"
#include "cli/AudioChain.h"
#include "cli/CliReporter.h"
#include "cli/Command.h"
#include "cli/WavWriter.h"
#include "input/PacketReader.h"
#include "input/StreamList.h"
#include "input/StreamProbe.h"

namespace quarn::cli {
namespace {

// Picks one of two audio paths by whether --raw is among the arguments; the raw path is
// implemented here and the other is handed to runAudioDecodeChain. In the raw path each packet
// goes through the framer into a queue, and each queued frame is decoded into one reused PCM
// buffer and appended to the WAV. The sample rate and data size are known only after decoding, so
// a provisional header goes out first and is overwritten at the end.
constexpr const char* kRawUsage = "audio FILE [--audio-stream ID] --raw -o OUT.wav";

int usage(const std::string& why) {
  std::fprintf(stderr, "quarn-mpeg audio: %s\nusage: quarn-mpeg %s\n", why.c_str(), kRawUsage);
  return 2;
}

struct RawOptions {
  std::string input, output;
  int audioId = -1;
};

int parseRaw(const std::vector<std::string>& args, RawOptions* o) {
  Args a(args);
  std::string v;
  // Called for its effect of consuming the flag, so that the unknownFlag check below does not
  // reject it.
  a.has("--raw");
  if (a.value("--audio-stream", &v) && !parseStreamId(v, &o->audioId))
    return usage("bad --audio-stream id '" + v + "'");
  if (!a.value("-o", &o->output) || o->output.empty()) return usage("-o OUT.wav is required");
  if (!a.missingValue().empty()) return usage(a.missingValue() + " needs a value");
  const std::vector<std::string> files = a.positional();
  if (files.size() != 1) return usage("give exactly one input file");
  if (!a.unknownFlag().empty()) return usage("unknown option " + a.unknownFlag());
  o->input = files[0];
  return 0;
}

// Returns the exit code: 2 for bad arguments, 1 for a file that cannot be opened or written, 5
// when nothing was decoded, or findAudioStream's own non-zero result.
int runRaw(const std::vector<std::string>& args) {
  RawOptions o;
  if (int rc = parseRaw(args, &o)) return rc;
  StreamEntry entry;
  if (int rc = findAudioStream(o.input, o.audioId, &entry)) return rc;

  PacketReader reader;
  if (!reader.openFile(o.input.c_str())) {
    std::fprintf(stderr, "quarn-mpeg audio: cannot open %s\n", o.input.c_str());
    return 1;
  }
  reader.setPayloadStream(entry.streamId);  // the video packets' bodies are passed over
  // Opening truncates an existing file, so it comes after the checks on the input.
  std::FILE* out = std::fopen(o.output.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "quarn-mpeg audio: cannot write %s\n", o.output.c_str());
    return 1;
  }
  const bool ac3 = StreamList::isAc3SubId(entry.subStreamId);
  // One write call per 256 KiB instead of one per 4 KiB.
  std::vector<char> outBuffer(256 * 1024);
  // setvbuf must precede the first write, and outBuffer must live until fclose.
  std::setvbuf(out, outBuffer.data(), _IOFBF, outBuffer.size());
  auto framer = std::make_unique<AudioFramer>();
  framer->configure(entry.streamId, entry.subStreamId, ac3, !ac3);
  FrameQueue queue;
  Ac3Decoder ac3Decoder;
  std::unique_ptr<MpaDecoder> mpaDecoder;
  if (ac3) ac3Decoder.initialise();
  else mpaDecoder = std::make_unique<MpaDecoder>();
  std::vector<int16_t> pcm(Ac3Decoder::outputBytes / 2);
  writeWavHeader(out, 48000, 0);
  uint64_t dataBytes = 0;
  int rateHz = 0;
  bool ok = true;
  const uint8_t* payload = nullptr;
  PacketInfo info;
  while (reader.readPacket(&payload, &info) > 0) {
    if (info.payloadLength == 255) continue;  // no payload for us
    framer->assemblePacket(info, payload, &queue);
    // head() yields the same frame until it is removed, so every path through this loop must call
    // remove.
    while (AudioFrame* f = queue.head()) {
      int frames = Ac3Decoder::sampleFramesPerFrame;
      if (ac3) {
        ac3Decoder.decodeFrame(f->bytes, f->length, pcm.data());
        if (rateHz == 0) rateHz = ac3Decoder.lastSampleRate();
      } else if (f->length >= 2 && ((f->bytes[1] >> 1) & 3) == 1) {
        // The layer field is bits 1 and 2 of the second header byte: 0xFB gives 1 (Layer III),
        // 0xFD gives 2 (Layer II).
        queue.remove(f);  // Layer III is not decoded here
        continue;
      } else {
        frames = mpaDecoder->decodeFrame(f->bytes, f->length, pcm.data());
        if (rateHz == 0) rateHz = mpaDecoder->lastSampleRate();
      }
      // Two channels of 16 bits make 4 bytes per sample frame, so 1152 frames give 4608 bytes.
      const size_t bytes = 4 * size_t(frames);
      if (std::fwrite(pcm.data(), 1, bytes, out) != bytes) ok = false;
      dataBytes += bytes;
      queue.remove(f);
    }
  }
  std::fflush(stdout);
  // The RIFF size field holds 36 + dataBytes in 32 bits, so the count is capped at 4294967259.
  if (dataBytes > 0xFFFFFFFFull - 36) dataBytes = 0xFFFFFFFFull - 36;
  std::fseek(out, 0, SEEK_SET);
  writeWavHeader(out, rateHz != 0 ? rateHz : 48000, uint32_t(dataBytes));
  // fclose writes out what is still buffered, so a full disk may show only here.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "quarn-mpeg audio: cannot write %s\n", o.output.c_str());
    return 1;
  }
  if (dataBytes == 0) {
    std::fprintf(stderr, "quarn-mpeg audio: no %s found in stream 0x%02X\n",
                 StreamList::isAc3SubId(entry.subStreamId) ? "AC-3 syncframe" : "MPEG audio frame of Layer I or II",
                 entry.userId());
    return 5;
  }
  return 0;
}

int runAudio(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--raw") return runRaw(args);
  }
  return runAudioDecodeChain(args);
}

// Constructed during static initialisation, which registers the command before main runs.
const CommandRegistrar registrar({"audio",
                                  "audio FILE [--audio-stream ID] [--raw | --rate 44100|48000|same] "
                                  "[--start BYTES] -o OUT.wav",
                                  runAudio});

}  // namespace
}  // namespace quarn::cli
