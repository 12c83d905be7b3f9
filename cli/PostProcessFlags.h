// The post-processing flags of the quarn-mpeg commands (--size, --filter,
// --keep-aspect, --crop, --letterbox) and the pipeline run on one decoded
// picture, producing the frame as the output plug-in would receive it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "postproc/PostProcess.h"

namespace quarn::cli {

inline constexpr const char* kPostProcessUsage =
    "[--size WxH] [--filter nearest|bilinear|bicubic|precise-bilinear|precise-bicubic] "
    "[--keep-aspect on|off] [--crop TOP,LEFT,WIDTH,HEIGHT] [--letterbox TOP,BOTTOM,LEFT,RIGHT]";

struct PostProcessFlags {
  bool given = false;  // any of the flags was present
  PostProcessParams params;
};

// Reads the flags from a (consuming them). Values not given take the
// settings defaults (352 x 288, precise bicubic, keep aspect on, no crop, no
// letterbox). False with *error set for a malformed value; a value that
// fails the settings rule set also fails, with the rule set's message text.
bool parsePostProcessFlags(Args& a, PostProcessFlags* flags, std::string* error);

// The frame after post-processing: bottom-up rows of width x 4 bytes.
struct ProcessedFrame {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Runs the pipeline on a decoded 32-bit picture (bottomRow: its lowest row,
// rows pitchBytes apart) with the decoder's display aspect (height / width).
// False with *error set when the picture or the settings are refused.
bool runPostProcess(const PostProcessParams& params, double aspect, const uint8_t* bottomRow,
                    int32_t width, int32_t height, int32_t pitchBytes, ProcessedFrame* out,
                    std::string* error);

}  // namespace quarn::cli
