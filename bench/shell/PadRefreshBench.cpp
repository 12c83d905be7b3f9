// pad_refresh_bench FILE [SECONDS [PATH]]
// Times the Output Pad's refresh (the pipeline set up, applied and released
// on the pad's picture: what every click of a minus/plus button costs) at
// 720 x 576 -> 720 x 576 with "HQ bicubic" (precise bicubic), keep-aspect off,
// on the picture from the middle of FILE. PATH is "simd" (the default, as
// the program runs) or "plain". Prints one line:
//   refresh <path> <milliseconds per refresh, CPU time of this thread> <refreshes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/ThreadCpuTime.h"
#include "host/ProcessorPaths.h"
#include "settings/UiPort.h"
#include "shell/OutputPadModel.h"
#include "shell/Session.h"
#include "video/VideoDecoder.h"
#include "video/engine/VideoEngine.h"

using namespace quarn;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pad_refresh_bench FILE [SECONDS [simd|plain]]\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
  const std::string path = argc > 3 ? argv[3] : "simd";
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::stderrOnly);
  if (path == "simd") host::chooseProcessorPaths();

  ConversionSettings settings;
  fillDefaults(settings, "");
  SilentUiPort ui;
  Session session(settings, ui);
  if (session.openFile(argv[1]) != OpenResult::Opened || session.video()->width() != 720 ||
      session.video()->height() != 576) {
    std::fprintf(stderr, "pad_refresh_bench: %s is not a 720 x 576 video\n", argv[1]);
    return 1;
  }
  PostProcessParams record;
  record.outputWidth = record.cropWidth = 720;
  record.outputHeight = record.cropHeight = 576;
  record.filterMode = 4;  // precise bicubic
  record.keepAspect = 0;
  OutputPadModel pad(record, session.video(), 1);
  if (pad.open() != OutputPadModel::State::Ready) {
    std::fprintf(stderr, "pad_refresh_bench: no picture\n");
    return 1;
  }
  // Each accepted step refreshes once; the bar is off, so it changes nothing
  // but the refresh.
  pad.press(PadButton::LetterboxTopPlus);
  const int first = pad.refreshCount();
  const double start = bench::threadCpuSeconds();
  double elapsed = 0;
  do {
    for (int i = 0; i < 4; ++i) {
      pad.press(PadButton::LetterboxTopPlus);
      pad.press(PadButton::LetterboxTopMinus);
    }
    elapsed = bench::threadCpuSeconds() - start;
  } while (elapsed < seconds);
  const int refreshes = pad.refreshCount() - first;
  std::printf("refresh %s %.3f %d\n", path.c_str(), elapsed * 1000.0 / refreshes, refreshes);
  return 0;
}
