/*
 * Decodes streams in-process and measures or fingerprints the pictures for the engine tests.
 * compareWithFfmpeg starts ffmpeg on a pipe and steps both decoders in turn, scoring luma picture
 * by picture, so neither output is held in memory as a whole. decodeStream instead reduces each
 * picture to a hash and captures standard error, which lets two runs with different thread counts
 * be compared exactly. It changes process-wide state (slice threads, diagnostic mode, file
 * descriptor 2) and puts it back before returning, so calls must not overlap.
 */
#include "EngineTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "input/PacketReader.h"
#include "support/Samples.h"
#include "video/engine/SequentialDecoder.h"
#include "video/engine/VideoEngine.h"

namespace quarn::test {
namespace {

// A YUV4MPEG2 stream read from a pipe.
class Y4mReader {
public:
  // Reads just the header line, leaving the stream at the first FRAME line; ok stays false if the
  // header is wrong or lacks a size. The stream is borrowed and closed by whoever opened it. For
  // W720 H576 C420jpeg the chroma planes are 360x288 and frameBytes is 622080.
  explicit Y4mReader(std::FILE* f) : f_(f) {
    char line[512];
    if (!std::fgets(line, sizeof line, f_) || std::strncmp(line, "YUV4MPEG2", 9) != 0) return;
    for (char* tok = std::strtok(line + 9, " \n"); tok; tok = std::strtok(nullptr, " \n")) {
      if (tok[0] == 'W') width = std::atoi(tok + 1);
      if (tok[0] == 'H') height = std::atoi(tok + 1);
      if (tok[0] == 'C') chroma = tok + 1;
    }
    // Any chroma name starting with neither 420 nor 422 keeps these full-size planes.
    int cw = width, ch = height;
    if (chroma.rfind("420", 0) == 0) {
      cw = (width + 1) / 2;
      ch = (height + 1) / 2;
    } else if (chroma.rfind("422", 0) == 0) {
      cw = (width + 1) / 2;
    }
    frameBytes = size_t(width) * height + 2 * size_t(cw) * ch;
    ok = width > 0 && height > 0;
  }
  bool next() {
    if (!ok) return false;
    char line[256];
    // fgets takes the newline too, so the fread below starts exactly at the first luma sample. A
    // picture cut short counts as the end.
    if (!std::fgets(line, sizeof line, f_) || std::strncmp(line, "FRAME", 5) != 0) return false;
    frame.resize(frameBytes);
    return std::fread(frame.data(), 1, frameBytes, f_) == frameBytes;
  }
  int width = 0, height = 0;
  std::string chroma = "420jpeg";
  size_t frameBytes = 0;
  std::vector<uint8_t> frame;
  bool ok = false;

private:
  std::FILE* f_;
};

// An FNV-1a style hash taken over 8-byte words, with the last width % 8 samples of a row added
// singly. Only width samples per row go in, so stride padding cannot make equal pictures differ.
// Words are read in native byte order, so hashes are for comparison on one machine, not for
// storing.
uint64_t pictureHash(const video::OutputPicture& p) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const uint8_t* plane, int stride, int width, int height) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = plane + size_t(y) * stride;
      int x = 0;
      for (; x + 8 <= width; x += 8) {
        uint64_t word;
        std::memcpy(&word, row + x, 8);
        h = (h ^ word) * 1099511628211ull;
      }
      for (; x < width; ++x) h = (h ^ row[x]) * 1099511628211ull;
    }
  };
  mix(p.y, p.lumaStrideBytes, p.width, p.height);
  mix(p.cb, p.chromaStrideBytes, p.chromaWidth, p.chromaHeight);
  mix(p.cr, p.chromaStrideBytes, p.chromaWidth, p.chromaHeight);
  return h;
}

// Standard error goes into a temporary file while alive.
class StderrCapture {
public:
  StderrCapture() : path_(makeTempDir("stderr") + "/text") {
    // Text buffered earlier must go to the old target before descriptor 2 is switched.
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  std::string finish() {
    // Flushing before the switch back puts the last text into the file, not on the real standard
    // error.
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    // Marks the capture as finished, so the destructor does not restore a second time.
    saved_ = -1;
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ~StderrCapture() {
    if (saved_ >= 0) finish();
  }

private:
  std::string path_;
  int saved_ = -1;
};

double psnr(const video::OutputPicture& p, const uint8_t* ref) {
  return lumaPsnr(p.y, p.lumaStrideBytes, ref, p.width, p.height);
}

}  // namespace

DecodedStream decodeStream(const std::string& path, int idctType, int sliceThreads, int maxPictures) {
  DecodedStream d;
  video::VideoEngine& engine = video::VideoEngine::instance();
  const video::DiagnosticMode mode = video::VideoEngine::diagnosticMode();
  const int threadsBefore = engine.sliceThreads();
  engine.setSliceThreads(sliceThreads);
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::stderrOnly);
  // The counter runs on across decodes, so only the difference belongs to this one.
  const int64_t before = video::VideoEngine::diagnosticCount();
  {
    StderrCapture capture;
    PacketReader reader;
    if (reader.openFile(path.c_str())) {
      video::SequentialDecoder decoder;
      d.opened = decoder.open(&reader, 0xE0, idctType);
      if (d.opened) {
        while (maxPictures < 0 || int(d.pictures.size()) < maxPictures) {
          const video::OutputPicture* p = decoder.next();
          if (!p) break;
          // The hash is taken at once, before the next call to the decoder, and is all that is
          // kept.
          d.pictures.push_back(pictureHash(*p));
        }
      }
    }
    // The decoder is already destroyed here, so anything it writes while shutting down is in the
    // text too.
    d.text = capture.finish();
  }
  d.diagnostics = video::VideoEngine::diagnosticCount() - before;
  video::VideoEngine::setDiagnosticMode(mode);
  engine.setSliceThreads(threadsBefore);
  return d;
}

// The reference rows are packed at width bytes, while ours are strideBytes apart. If every sample
// is off by one, the mean squared error is 1 and the result is about 48.13 dB.
double lumaPsnr(const uint8_t* y, int strideBytes, const uint8_t* reference, int width, int height) {
  double sse = 0;
  for (int r = 0; r < height; ++r) {
    const uint8_t* a = y + size_t(r) * strideBytes;
    const uint8_t* b = reference + size_t(r) * width;
    for (int x = 0; x < width; ++x) {
      int d = a[x] - b[x];
      sse += d * d;
    }
  }
  // Equal planes would divide by zero below; 99 stands for identical.
  if (sse == 0) return 99.0;
  double mse = sse / (double(width) * height);
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

FfmpegPictures::FfmpegPictures(const std::string& input, int videoIndex) {
  std::string command = "ffmpeg -nostdin -v error -i " + quote(input) + " -map 0:v:" + std::to_string(videoIndex) +
                        " -an -fps_mode passthrough -f yuv4mpegpipe - 2>/dev/null";
  std::FILE* f = popen(command.c_str(), "r");
  pipe_ = f;
  if (!f) return;
  // The reader can be dropped after the header because the read position and buffer belong to the
  // FILE. A bad header leaves frameBytes_ at 0, which makes next() return false.
  auto* reader = new Y4mReader(f);
  width_ = reader->width;
  height_ = reader->height;
  frameBytes_ = reader->ok ? reader->frameBytes : 0;
  delete reader;
}

FfmpegPictures::~FfmpegPictures() {
  // A popen stream needs pclose, which also waits for the child process to end.
  if (pipe_) pclose(static_cast<std::FILE*>(pipe_));
}

bool FfmpegPictures::next() {
  if (!pipe_ || frameBytes_ == 0) return false;
  std::FILE* f = static_cast<std::FILE*>(pipe_);
  char line[256];
  if (!std::fgets(line, sizeof line, f) || std::strncmp(line, "FRAME", 5) != 0) return false;
  frame_.resize(frameBytes_);
  return std::fread(frame_.data(), 1, frameBytes_, f) == frameBytes_;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// The arguments reach the shell as they stand, so paths in them need quote().
bool ffmpeg(const std::string& arguments) {
  return runCommand("ffmpeg -nostdin -v error -y " + arguments + " </dev/null >/dev/null 2>&1") == 0;
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers check
// the size.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

PictureCompare compareWithFfmpeg(const CompareRequest& r) {
  PictureCompare result;
  std::string refInput = r.referenceInput.empty() ? r.input : r.referenceInput;
  std::string command = "ffmpeg -nostdin -v error -i " + quote(refInput) + " -map 0:v:" +
                        std::to_string(r.referenceVideoIndex) +
                        " -an -fps_mode passthrough -f yuv4mpegpipe - 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  Y4mReader reference(pipe);

  PacketReader reader;
  video::SequentialDecoder decoder;
  if (reader.openFile(r.input.c_str()) && decoder.open(&reader, r.streamId, r.idctType)) {
    result.opened = true;
    for (;;) {
      if (r.maxPictures >= 0 && result.ourPictures >= r.maxPictures) break;
      const video::OutputPicture* p = decoder.next();
      if (!p) break;
      ++result.ourPictures;
      // Our picture is already counted, so a reference that ends first leaves the two counts
      // unequal.
      if (!reference.next()) continue;
      ++result.referencePictures;
      if (p->width != reference.width || p->height != reference.height) {
        result.sizeMismatch = true;
        continue;
      }
      double v = psnr(*p, reference.frame.data());
      result.lumaPsnr.push_back(v);
      if (v < result.minLumaPsnr) result.minLumaPsnr = v;
    }
    decoder.close();
  }
  // count what ffmpeg has left
  if (r.maxPictures < 0)
    while (reference.next()) ++result.referencePictures;
  pclose(pipe);
  return result;
}

}  // namespace quarn::test
