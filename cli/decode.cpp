// quarn-mpeg decode: decodes one video stream of a program stream from its
// start with the decoding engine and writes the pictures in display order as
// YUV4MPEG2, so that they can be compared with any other decoder's output.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "input/PacketReader.h"
#include "video/engine/VideoEngine.h"

namespace quarn::cli {
namespace {

using video::VideoEngine;

struct DecodeOptions {
  std::string input;
  std::string output;
  int streamId = -1;  // -1: the first video stream found
  int idctType = 1;
  long maxFrames = -1;
  bool quiet = false;
};

// Writes YUV4MPEG2 frames cropped to horizontal_size x vertical_size.
class Y4mWriter {
public:
  ~Y4mWriter() {
    if (file_ && file_ != stdout) std::fclose(file_);
  }
  bool open(const std::string& path) {
    file_ = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
  }
  // false on a write error or when the picture size changes (Y4M has one size)
  bool write(const video::OutputPicture& p, int frameRateCode, int progressiveSequence) {
    if (!headerWritten_) {
      static const int rates[9][2] = {{25, 1},    {24000, 1001}, {24, 1},      {25, 1}, {30000, 1001},
                                      {30, 1},    {50, 1},       {60000, 1001}, {60, 1}};
      int code = frameRateCode >= 1 && frameRateCode <= 8 ? frameRateCode : 0;
      const char* colour = p.chromaFormat == video::chroma444   ? "C444"
                           : p.chromaFormat == video::chroma422 ? "C422"
                                                                : "C420mpeg2";
      const char* interlace = progressiveSequence ? "Ip" : (p.topFieldFirst ? "It" : "Ib");
      std::fprintf(file_, "YUV4MPEG2 W%d H%d F%d:%d %s A0:0 %s\n", p.width, p.height, rates[code][0],
                   rates[code][1], interlace, colour);
      width_ = p.width;
      height_ = p.height;
      format_ = p.chromaFormat;
      headerWritten_ = true;
    } else if (p.width != width_ || p.height != height_ || p.chromaFormat != format_) {
      std::fprintf(stderr, "decode: the picture size changes; output stops here\n");
      return false;
    }
    std::fputs("FRAME\n", file_);
    for (int y = 0; y < p.height; ++y) std::fwrite(p.y + size_t(y) * p.lumaStrideBytes, 1, p.width, file_);
    for (const uint8_t* plane : {p.cb, p.cr})
      for (int y = 0; y < p.chromaHeight; ++y)
        std::fwrite(plane + size_t(y) * p.chromaStrideBytes, 1, p.chromaWidth, file_);
    return !std::ferror(file_);
  }

private:
  std::FILE* file_ = nullptr;
  bool headerWritten_ = false;
  int width_ = 0, height_ = 0, format_ = 0;
};

// The first stream id 0xE0-0xEF in the input, or -1.
int findFirstVideoStream(PacketReader& reader) {
  const uint8_t* payload = nullptr;
  PacketInfo info;
  for (int packets = 0; packets < 100000; ++packets) {
    if (reader.readPacket(&payload, &info) == 0) break;
    if (info.streamId >= 0xE0 && info.streamId <= 0xEF) return info.streamId;
  }
  return -1;
}

void rewind(PacketReader& reader, VideoEngine& engine) {
  reader.input()->seek(0);
  reader.resetTiming();
  engine.initBitBuffer();
}

// Decodes from the start of the input with the bare engine. (Positioning and
// time stamps through VideoDecoder belong beside this, as a second driver.)
int decodeWithEngine(const DecodeOptions& o) {
  PacketReader reader;
  if (!reader.openFile(o.input.c_str())) {
    std::fprintf(stderr, "decode: cannot open '%s'\n", o.input.c_str());
    return 1;
  }
  int streamId = o.streamId >= 0 ? o.streamId : findFirstVideoStream(reader);
  if (streamId < 0) {
    std::fprintf(stderr, "decode: no video stream in '%s'\n", o.input.c_str());
    return 1;
  }
  VideoEngine& engine = VideoEngine::instance();
  PacketInfo info;
  engine.attachSource(&reader, streamId, &info);
  engine.setObserver(nullptr);
  engine.setSystemLayerParsing(false);
  engine.buildClipTable();
  rewind(reader, engine);
  engine.nextStartCode();
  uint32_t first = engine.showBits32();
  if (first == 0x1BA || first == 0x1E0) engine.setSystemLayerParsing(true);
  rewind(reader, engine);
  if (engine.parseHeaders() != 1 || !engine.allocateFrameStores()) {
    std::fprintf(stderr, "decode: no decodable picture in stream 0x%02X\n", streamId);
    engine.attachSource(nullptr, 0, nullptr);
    return 1;
  }
  rewind(reader, engine);
  engine.prepareIdct(o.idctType);

  Y4mWriter writer;
  if (!writer.open(o.output)) {
    std::fprintf(stderr, "decode: cannot write '%s'\n", o.output.c_str());
    return 1;
  }
  long written = 0;
  int bitstreamFrame = 0, sequenceFrame = 0;
  bool inSequence = false, ok = true;
  auto emit = [&]() {
    ok = writer.write(engine.outputPicture(), engine.sequence().frameRateCode,
                      engine.sequence().progressiveSequence);
    ++written;
  };
  while (ok && (o.maxFrames < 0 || written < o.maxFrames)) {
    if (engine.parseHeaders() == 1) {
      if (!inSequence) sequenceFrame = 0;
      inSequence = true;
      if (engine.decodePicture(bitstreamFrame, sequenceFrame)) emit();
      if (!engine.secondFieldPending()) {
        ++bitstreamFrame;
        ++sequenceFrame;
      }
      continue;
    }
    if (inSequence && sequenceFrame != 0 && engine.outputLastFrame(bitstreamFrame)) emit();
    inSequence = false;
    if (engine.atEndOfInput()) break;
  }
  engine.attachSource(nullptr, 0, nullptr);
  engine.releaseFrameStores();
  if (!ok) return 1;
  if (!o.quiet) std::fprintf(stderr, "decode: %ld pictures\n", written);
  return 0;
}

int runDecode(const std::vector<std::string>& argv) {
  Args args(argv);
  DecodeOptions o;
  std::string v;
  if (args.value("--video-stream", &v) && !parseStreamId(v, &o.streamId)) {
    std::fprintf(stderr, "decode: bad stream id '%s'\n", v.c_str());
    return 2;
  }
  if (args.value("--idct", &v)) {
    o.idctType = std::atoi(v.c_str());
    if (o.idctType < 1 || o.idctType > 3) {
      std::fprintf(stderr, "decode: --idct takes 1, 2 or 3\n");
      return 2;
    }
  }
  if (args.value("--frames", &v)) o.maxFrames = std::atol(v.c_str());
  args.value("-o", &o.output);
  o.quiet = args.has("--quiet");
  std::vector<std::string> files = args.positional();
  if (!args.missingValue().empty()) {
    std::fprintf(stderr, "decode: %s needs a value\n", args.missingValue().c_str());
    return 2;
  }
  if (!args.unknownFlag().empty()) {
    std::fprintf(stderr, "decode: unknown option '%s'\n", args.unknownFlag().c_str());
    return 2;
  }
  if (files.size() != 1 || o.output.empty()) {
    std::fprintf(stderr, "usage: quarn-mpeg decode FILE [--video-stream ID] [--idct 1|2|3] [--frames N] -o OUT.y4m\n");
    return 2;
  }
  o.input = files[0];
  video::VideoEngine::setDiagnosticMode(o.quiet ? video::DiagnosticMode::silent
                                        : o.output == "-" ? video::DiagnosticMode::stderrOnly
                                                          : video::DiagnosticMode::normal);
  return decodeWithEngine(o);
}

CommandRegistrar registrar({"decode",
                            "decode FILE [--video-stream ID] [--idct 1|2|3] [--frames N] [--quiet] -o OUT.y4m",
                            runDecode});

}  // namespace
}  // namespace quarn::cli
