// The post-processing pipeline run on one decoded picture, producing the
// frame as the output plug-in would receive it (quarn-mpeg frame).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "postproc/PostProcess.h"

namespace quarn::cli {

// The frame after post-processing: bottom-up rows of width x 4 bytes.
struct ProcessedFrame {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Runs the pipeline on a decoded 32-bit picture (bottomRow: its lowest row,
// rows pitchBytes apart) with the decoder's display aspect (height / width),
// which replaces params.aspect. False with *error set when the picture or the
// settings are refused. Uses the process-wide decodedFrame / outputFrame.
bool runPostProcess(const PostProcessParams& params, double aspect, const uint8_t* bottomRow,
                    int32_t width, int32_t height, int32_t pitchBytes, ProcessedFrame* out,
                    std::string* error);

}  // namespace quarn::cli
