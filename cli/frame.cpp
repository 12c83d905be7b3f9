// quarn-mpeg frame: positions a video decoder the way the player and the
// Output Pad do (a byte offset or a fraction of the input), takes the first
// picture delivered there, converts it to 32-bit pixels and writes it as a
// bottom-up BMP.
//
// Exit codes: 0 success; 1 the file or its video stream cannot be decoded;
// 2 usage error; 3 no picture at or after the position; 4 the BMP cannot be
// written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/BmpWriter.h"
#include "cli/CliReporter.h"
#include "cli/Command.h"
#include "cli/FramePostProcess.h"
#include "cli/InputChoice.h"
#include "cli/PictureFlags.h"
#include "host/ConversionRun.h"
#include "settings/ConversionSettings.h"
#include "input/StreamList.h"
#include "video/VideoDecoder.h"

namespace quarn::cli {
namespace {

constexpr int exitOk = 0;
constexpr int exitCannotDecode = 1;
constexpr int exitUsage = 2;
constexpr int exitNoPicture = 3;
constexpr int exitCannotWrite = 4;

const char* const frameUsage =
    "frame FILE [--at BYTES|PERCENT%] [--idct N] [--video-stream ID] [--size WxH] "
    "[--filter nearest|bilinear|bicubic|precise-bilinear|precise-bicubic] [--keep-aspect on|off] "
    "[--crop TOP,LEFT,WIDTH,HEIGHT] [--letterbox TOP,BOTTOM,LEFT,RIGHT] -o OUT.bmp";

struct FrameOptions {
  std::string path;
  std::string output;
  int64_t atBytes = 0;
  double atPercent = -1.0;  // >= 0 when --at was given as a percentage
  int idctType = VideoDecoder::idctMmx;
  int videoId = -1;         // -1: the stream the scan selects
  // With any picture flag, the frame goes through the pipeline with the
  // default settings changed by the flags, shaped as a run would shape it.
  PictureFlags picture;
  PostProcessParams post;
};

int usageError(const std::string& why) {
  std::fprintf(stderr, "quarn-mpeg frame: %s\nusage: quarn-mpeg %s\n", why.c_str(), frameUsage);
  return exitUsage;
}

bool parsePosition(const std::string& text, FrameOptions* o) {
  if (text.empty()) return false;
  char* end = nullptr;
  if (text.back() == '%') {
    const double percent = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() - 1 || !(percent >= 0.0 && percent <= 100.0)) return false;
    o->atPercent = percent;
    return true;
  }
  const long long bytes = std::strtoll(text.c_str(), &end, 10);
  if (*end || bytes < 0) return false;
  o->atBytes = bytes;
  return true;
}

// The default settings with the picture flags on top, judged by the rule set;
// the pipeline parameters follow from them as at a run start.
bool settlePicture(FrameOptions* o, std::string* error) {
  ConversionSettings settings;
  fillDefaults(settings, "");
  PictureValues values;
  if (!applyPictureFlags(o->picture, settings, &values, error)) return false;
  o->post = host::postProcessParamsOf(settings, values, 0.0);
  return true;
}

int parseOptions(const std::vector<std::string>& args, FrameOptions* o) {
  Args a(args);
  std::string v;
  if (a.value("--at", &v) && !parsePosition(v, o)) return usageError("bad --at value '" + v + "'");
  if (a.value("--idct", &v)) {
    if (v != "1" && v != "2" && v != "3") return usageError("--idct takes 1, 2 or 3");
    o->idctType = v[0] - '0';
  }
  std::string postError;
  if (!parsePictureFlags(a, &o->picture, &postError) ||
      (a.missingValue().empty() && !settlePicture(o, &postError))) {
    std::fprintf(stderr, "quarn-mpeg frame: %s\n", postError.c_str());
    return exitUsage;
  }
  if (a.value("--video-stream", &v) && (!parseStreamId(v, &o->videoId) ||
                                         !StreamList::isVideoId(o->videoId)))
    return usageError("bad --video-stream id '" + v + "'");
  if (!a.value("-o", &o->output) && a.missingValue().empty()) return usageError("no -o OUT.bmp");
  if (!a.missingValue().empty()) return usageError(a.missingValue() + " needs a value");
  const std::vector<std::string> files = a.positional();
  const std::string unknown = a.unknownFlag();
  if (!unknown.empty()) return usageError("unknown option '" + unknown + "'");
  if (files.size() != 1) return usageError(files.empty() ? "no input file" : "more than one input file");
  o->path = files[0];
  return exitOk;
}

// The video stream the Open command would choose; -1 when there is none.
int selectVideoStream(const std::string& path) {
  InputChoice input(stderr);
  if (input.open(path) != InputOpen::opened) return -1;
  const StreamEntry* video = input.streams().video();
  return video ? video->streamId : -1;
}

int runFrame(const std::vector<std::string>& args) {
  FrameOptions o;
  if (int rc = parseOptions(args, &o); rc != exitOk) return rc;
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::stderrOnly);

  const int streamId = o.videoId >= 0 ? o.videoId : selectVideoStream(o.path);
  if (streamId < 0) {
    std::fprintf(stderr, "quarn-mpeg frame: no video stream found in %s\n", o.path.c_str());
    return exitCannotDecode;
  }
  std::string error;
  std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(o.path, streamId, &error);
  if (!decoder) {
    std::fprintf(stderr, "quarn-mpeg frame: %s\n", error.c_str());
    return exitCannotDecode;
  }
  const int64_t position =
      o.atPercent >= 0.0 ? static_cast<int64_t>(decoder->inputSize() * (o.atPercent / 100.0))
                         : o.atBytes;
  decoder->seekTo(position);
  decoder->resetDecoding(o.idctType);
  FrameTime time;
  if (!decoder->decodeNextFrame(&time) || !decoder->frameDescriptor().valid()) {
    std::fprintf(stderr, "quarn-mpeg frame: no picture at or after byte %lld\n",
                 static_cast<long long>(position));
    return exitNoPicture;
  }

  // The decoded-picture bitmap has the coded size; the picture fills its top
  // rows, so the BMP starts at the picture's bottom row inside it.
  const FrameDescriptor& frame = decoder->frameDescriptor();
  const int pitchBytes = 4 * std::max(decoder->width(), frame.lumaPitchBytes);
  const int rows = std::max(decoder->height(), frame.lumaRows);
  std::vector<uint8_t> pixels(static_cast<size_t>(pitchBytes) * rows);
  if (!decoder->convertFrameToBitmap(frame, pixels.data(), pitchBytes, rows)) {
    std::fprintf(stderr, "quarn-mpeg frame: the picture cannot be converted\n");
    return exitNoPicture;
  }
  const uint8_t* bottomRow = pixels.data() + static_cast<size_t>(rows - frame.height) * pitchBytes;
  if (o.picture.any()) {
    // Resize, crop and letterbox as the conversion does: the BMP is the
    // frame the output plug-in would receive.
    ProcessedFrame processed;
    if (!runPostProcess(o.post, decoder->displayAspect(), bottomRow, frame.width, frame.height,
                        pitchBytes, &processed, &error)) {
      std::fprintf(stderr, "quarn-mpeg frame: %s\n", error.c_str());
      return exitUsage;
    }
    if (!writeBmp32(o.output, processed.pixels.data(), processed.width, processed.height,
                    processed.width * 4, &error)) {
      std::fprintf(stderr, "quarn-mpeg frame: %s\n", error.c_str());
      return exitCannotWrite;
    }
    std::printf("picture: %d x %d, output frame %d x %d, pts %lld, position %lld\n", frame.width,
                frame.height, processed.width, processed.height, static_cast<long long>(time.pts),
                static_cast<long long>(position));
    return exitOk;
  }
  if (!writeBmp32(o.output, bottomRow, frame.width, frame.height, pitchBytes, &error)) {
    std::fprintf(stderr, "quarn-mpeg frame: %s\n", error.c_str());
    return exitCannotWrite;
  }
  std::printf("picture: %d x %d, pts %lld, position %lld\n", frame.width, frame.height,
              static_cast<long long>(time.pts), static_cast<long long>(position));
  return exitOk;
}

const CommandRegistrar registrar({"frame", frameUsage, runFrame});

}  // namespace
}  // namespace quarn::cli
