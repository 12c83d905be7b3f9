// Helpers for the decoding-engine tests: decode a stream in-process with
// the engine and compare every picture with ffmpeg's decode of the same
// input, read through a pipe as YUV4MPEG2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::test {

struct PictureCompare {
  int ourPictures = 0;
  int referencePictures = 0;
  std::vector<double> lumaPsnr;   // per compared picture, 99 when identical
  double minLumaPsnr = 99.0;
  bool sizeMismatch = false;
  bool opened = false;            // our decoder found a picture
};

struct CompareRequest {
  std::string input;              // what our engine decodes (program stream)
  int streamId = 0xE0;
  int idctType = 1;
  std::string referenceInput;     // what ffmpeg decodes; empty: same as input
  int referenceVideoIndex = 0;    // ffmpeg -map 0:v:N
  int maxPictures = -1;           // compare at most this many
};

PictureCompare compareWithFfmpeg(const CompareRequest& request);

// ffmpeg's decode of one video stream, read picture by picture.
class FfmpegPictures {
public:
  FfmpegPictures(const std::string& input, int videoIndex = 0);
  ~FfmpegPictures();
  FfmpegPictures(const FfmpegPictures&) = delete;
  FfmpegPictures& operator=(const FfmpegPictures&) = delete;
  bool next();  // false at the end
  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* luma() const { return frame_.data(); }

private:
  void* pipe_ = nullptr;
  int width_ = 0, height_ = 0;
  size_t frameBytes_ = 0;
  std::vector<uint8_t> frame_;
};

// Luma PSNR of a decoded picture against a width x height luma plane.
double lumaPsnr(const uint8_t* y, int strideBytes, const uint8_t* reference, int width, int height);

// Runs ffmpeg with the given arguments (after "ffmpeg -v error -y"); true on
// exit status 0.
bool ffmpeg(const std::string& arguments);

// A stream decoded in-process from its start with the given slice threads:
// a hash of every picture's visible samples in display order and the
// diagnostics written meanwhile (all to stderr, captured).
struct DecodedStream {
  std::vector<uint64_t> pictures;
  int64_t diagnostics = 0;
  std::string text;
  bool opened = false;
};
DecodedStream decodeStream(const std::string& path, int idctType, int sliceThreads, int maxPictures = -1);

std::vector<uint8_t> readFile(const std::string& path);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Shell quoting of one argument.
std::string quote(const std::string& text);

}  // namespace quarn::test
