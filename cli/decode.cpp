// quarn-mpeg decode: decodes one video stream of a program stream from its
// start with the decoding engine and writes the pictures in display order as
// YUV4MPEG2, so that they can be compared with any other decoder's output.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/InputChoice.h"
#include "input/PacketReader.h"
#include "video/VideoDecoder.h"
#include "video/engine/SequentialDecoder.h"
#include "video/engine/VideoEngine.h"

namespace quarn::cli {
namespace {

using video::VideoEngine;

struct DecodeOptions {
  std::string input;
  std::string output;
  int streamId = -1;  // -1: the first video stream found
  int idctType = 1;
  int threads = 0;  // slice threads of large pictures: 0 one per processor, 1 none
  long maxFrames = -1;
  bool quiet = false;
  // --start / --pts: decode through the VideoDecoder (see decodeWithVideoDecoder).
  int64_t startBytes = -1;  // -1: not given
  std::string ptsFile;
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
    // the picture straight from the frame stores, without copying it into
    // the stream's buffer: one writev for the frame header and all rows
    if (std::fflush(file_) != 0) return false;
    static const char frameHeader[] = "FRAME\n";
    pieces_.clear();
    pieces_.push_back({const_cast<char*>(frameHeader), sizeof frameHeader - 1});
    addPlane(p.y, p.lumaStrideBytes, p.width, p.height);
    addPlane(p.cb, p.chromaStrideBytes, p.chromaWidth, p.chromaHeight);
    addPlane(p.cr, p.chromaStrideBytes, p.chromaWidth, p.chromaHeight);
    return writeAll();
  }

private:
  // width x height samples: one piece per row, or one for the whole plane
  // when its rows follow one another without a gap
  void addPlane(const uint8_t* plane, int stride, int width, int height) {
    if (stride == width) {
      pieces_.push_back({const_cast<uint8_t*>(plane), size_t(width) * height});
      return;
    }
    for (int y = 0; y < height; ++y) pieces_.push_back({const_cast<uint8_t*>(plane + size_t(y) * stride), size_t(width)});
  }

  bool writeAll() {
    const int fd = fileno(file_);
    size_t next = 0;
    while (next < pieces_.size()) {
      const int count = int(std::min<size_t>(pieces_.size() - next, IOV_MAX));
      const ssize_t n = ::writev(fd, &pieces_[next], count);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // move past what was written (a pipe may take less than all)
      size_t left = size_t(n);
      while (left > 0 && left >= pieces_[next].iov_len) left -= pieces_[next++].iov_len;
      if (left > 0) {
        pieces_[next].iov_base = static_cast<uint8_t*>(pieces_[next].iov_base) + left;
        pieces_[next].iov_len -= left;
      }
      while (next < pieces_.size() && pieces_[next].iov_len == 0) ++next;
    }
    return true;
  }

  std::vector<iovec> pieces_;
  std::FILE* file_ = nullptr;
  bool headerWritten_ = false;
  int width_ = 0, height_ = 0, format_ = 0;
};

// The video stream given with --video-stream, or else the one the Open
// command selects (the first found); -1 with the reason printed when the
// input cannot be opened or has no video stream.
int chooseVideoStream(const DecodeOptions& o) {
  if (o.streamId >= 0) return o.streamId;
  InputChoice input(stderr);
  const InputOpen outcome = input.open(o.input);
  if (outcome == InputOpen::missing || outcome == InputOpen::cannotOpen) {
    std::fprintf(stderr, "decode: cannot open '%s'\n", o.input.c_str());
    return -1;
  }
  const StreamEntry* video = outcome == InputOpen::opened ? input.streams().video() : nullptr;
  if (!video) {
    std::fprintf(stderr, "decode: no video stream in '%s'\n", o.input.c_str());
    return -1;
  }
  return video->streamId;
}

// Decodes from the start of the input with the bare engine. (Positioning and
// time stamps through VideoDecoder belong beside this, as a second driver.)
int decodeWithEngine(const DecodeOptions& o) {
  PacketReader reader;
  if (!reader.openFile(o.input.c_str())) {
    std::fprintf(stderr, "decode: cannot open '%s'\n", o.input.c_str());
    return 1;
  }
  const int streamId = chooseVideoStream(o);
  if (streamId < 0) return 1;
  video::SequentialDecoder decoder;
  if (!decoder.open(&reader, streamId, o.idctType)) {
    std::fprintf(stderr, "decode: no decodable picture in stream 0x%02X\n", streamId);
    return 1;
  }
  Y4mWriter writer;
  if (!writer.open(o.output)) {
    std::fprintf(stderr, "decode: cannot write '%s'\n", o.output.c_str());
    return 1;
  }
  const VideoEngine& engine = VideoEngine::instance();
  long written = 0;
  while (o.maxFrames < 0 || written < o.maxFrames) {
    const video::OutputPicture* picture = decoder.next();
    if (!picture) break;
    if (!writer.write(*picture, engine.sequence().frameRateCode, engine.sequence().progressiveSequence)) return 1;
    ++written;
  }
  if (!o.quiet) std::fprintf(stderr, "decode: %ld pictures\n", written);
  return 0;
}

// ---------------------------------------------------------------------------
// Second driver: positioning and presentation times through the VideoDecoder,
// as the conversion run and the player use it. seekTo(--start), then
// resetDecoding, then every delivered picture in display order; --pts writes
// one line per delivered picture with its pts in 27 MHz ticks.
int decodeWithVideoDecoder(const DecodeOptions& o) {
  const int streamId = chooseVideoStream(o);
  if (streamId < 0) return 1;
  std::string error;
  std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(o.input, streamId, &error);
  if (!decoder) {
    std::fprintf(stderr, "decode: %s\n", error.c_str());
    return 1;
  }
  Y4mWriter writer;
  if (!writer.open(o.output)) {
    std::fprintf(stderr, "decode: cannot write '%s'\n", o.output.c_str());
    return 1;
  }
  std::FILE* ptsOut = nullptr;
  if (!o.ptsFile.empty()) {
    ptsOut = o.ptsFile == "-" ? stdout : std::fopen(o.ptsFile.c_str(), "w");
    if (!ptsOut) {
      std::fprintf(stderr, "decode: cannot write '%s'\n", o.ptsFile.c_str());
      return 1;
    }
  }
  decoder->seekTo(o.startBytes > 0 ? o.startBytes : 0);
  decoder->resetDecoding(o.idctType);
  const VideoEngine& engine = VideoEngine::instance();
  FrameTime time;
  long written = 0;
  bool ok = true;
  while (ok && (o.maxFrames < 0 || written < o.maxFrames) && decoder->decodeNextFrame(&time)) {
    const FrameDescriptor& f = decoder->frameDescriptor();
    if (!f.valid()) continue;
    video::OutputPicture p = engine.outputPicture();  // format flags of the delivered frame
    p.y = f.luma;
    p.cb = f.cb;
    p.cr = f.cr;
    p.lumaStrideBytes = f.lumaPitchBytes;
    p.chromaStrideBytes = f.chromaPitchBytes;
    p.width = f.width;
    p.height = f.height;
    p.chromaWidth = f.chromaWidth;
    p.chromaHeight = f.chromaHeight;
    ok = writer.write(p, engine.sequence().frameRateCode, engine.sequence().progressiveSequence);
    if (ptsOut) ok = std::fprintf(ptsOut, "%lld\n", static_cast<long long>(time.pts)) > 0 && ok;
    ++written;
  }
  if (ptsOut && ptsOut != stdout) ok = std::fclose(ptsOut) == 0 && ok;
  if (!ok) return 1;
  if (!o.quiet) std::fprintf(stderr, "decode: %ld pictures\n", written);
  return 0;
}
// ---------------------------------------------------------------------------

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
  if (args.value("--threads", &v)) {
    char* end = nullptr;
    const long threads = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || threads < 0 || threads > 256) {
      std::fprintf(stderr, "decode: bad --threads value '%s'\n", v.c_str());
      return 2;
    }
    o.threads = int(threads);
  }
  if (args.value("--frames", &v)) o.maxFrames = std::atol(v.c_str());
  if (args.value("--start", &v)) {
    char* end = nullptr;
    o.startBytes = std::strtoll(v.c_str(), &end, 10);
    if (v.empty() || *end || o.startBytes < 0) {
      std::fprintf(stderr, "decode: bad --start value '%s'\n", v.c_str());
      return 2;
    }
  }
  args.value("--pts", &o.ptsFile);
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
    std::fprintf(stderr, "usage: quarn-mpeg decode FILE [--video-stream ID] [--idct 1|2|3] [--threads N] [--frames N] [--start BYTES] [--pts FILE] -o OUT.y4m\n");
    return 2;
  }
  o.input = files[0];
  video::VideoEngine::setDiagnosticMode(o.quiet ? video::DiagnosticMode::silent
                                        : (o.output == "-" || o.ptsFile == "-") ? video::DiagnosticMode::stderrOnly
                                                          : video::DiagnosticMode::normal);
  video::VideoEngine::instance().setSliceThreads(o.threads);
  if (o.startBytes >= 0 || !o.ptsFile.empty()) return decodeWithVideoDecoder(o);
  return decodeWithEngine(o);
}

CommandRegistrar registrar({"decode",
                            "decode FILE [--video-stream ID] [--idct 1|2|3] [--threads N] [--frames N] [--start BYTES] [--pts FILE] [--quiet] -o OUT.y4m",
                            runDecode});

}  // namespace
}  // namespace quarn::cli
