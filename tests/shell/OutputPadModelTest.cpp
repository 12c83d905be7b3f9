// The Output Pad's picture and preview without widgets: the preview is
// exactly the frame `quarn-mpeg frame` writes for the same position and
// settings (the conversion's pipeline), a video too short for the middle
// still gives a picture, and the pad without a video or picture says why.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "settings/UiPort.h"
#include "shell/OutputPadModel.h"
#include "shell/Session.h"
#include "support/Samples.h"
#include "host/ProcessorPaths.h"
#include "video/VideoDecoder.h"

namespace quarn {
namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

struct PadFixture : ::testing::Test {
  ConversionSettings settings;
  SilentUiPort ui;
  std::unique_ptr<Session> session;
  void SetUp() override {
    // The SIMD paths as the programs choose them at start-up.
    host::chooseProcessorPaths();
    fillDefaults(settings, "");
    session = std::make_unique<Session>(settings, ui);
  }
};

struct PreviewCase {
  const char* flags;  // of quarn-mpeg frame
  PostProcessParams params;
};

PostProcessParams params(int w, int h, int filter, int keepAspect) {
  PostProcessParams p;
  p.outputWidth = w;
  p.outputHeight = h;
  p.filterMode = filter;
  p.keepAspect = keepAspect;
  p.cropWidth = w;
  p.cropHeight = h;
  return p;
}

TEST_F(PadFixture, PreviewIsTheFrameOfARun) {
  const std::string path = test::samplePath("pal-dvd.vob");
  ASSERT_EQ(session->openFile(path), OpenResult::Opened);
  std::vector<PreviewCase> cases;
  cases.push_back({"--size 720x576 --filter precise-bicubic", params(720, 576, 4, 1)});
  PostProcessParams cropped = params(640, 480, 2, 1);
  cropped.cropOn = 1;
  cropped.cropTop = 16;
  cropped.cropLeft = 8;
  cropped.cropWidth = 624;
  cropped.cropHeight = 448;
  cropped.letterboxOn = 1;
  cropped.letterboxTop = 10;
  cropped.letterboxBottom = 6;
  cropped.letterboxLeft = 4;
  cases.push_back({"--size 640x480 --filter bicubic --crop 16,8,624,448 --letterbox 10,6,4,0", cropped});
  PostProcessParams bars = params(352, 288, 0, 0);
  bars.letterboxOn = 1;
  bars.letterboxTop = 20;
  bars.letterboxBottom = 30;
  cases.push_back({"--size 352x288 --filter nearest --keep-aspect off --letterbox 20,30,0,0", bars});

  const std::string dir = test::makeTempDir("pad-preview");
  for (PreviewCase& c : cases) {
    OutputPadModel pad(c.params, session->video(), settings.idctChoice);
    ASSERT_EQ(pad.open(), OutputPadModel::State::Ready) << c.flags;
    EXPECT_EQ(c.params.aspect, session->video()->displayAspect());
    const std::string bmp = dir + "/frame.bmp";
    ASSERT_EQ(test::runCommand(test::binPath("quarn-mpeg") + " frame '" + path + "' --at 50% " + c.flags + " -o '" +
                               bmp + "' >/dev/null"),
              0)
        << c.flags;
    const std::vector<uint8_t> file = readFile(bmp);
    ASSERT_GT(file.size(), 54u);
    const int w = static_cast<int>(le32(file, 18)), h = static_cast<int>(le32(file, 22));
    ASSERT_EQ(w, pad.frameWidth()) << c.flags;
    ASSERT_EQ(h, pad.frameHeight()) << c.flags;
    const size_t bytes = size_t(w) * h * 4, offset = le32(file, 10);
    ASSERT_GE(file.size(), offset + bytes);
    ASSERT_NE(pad.frameBottomRow(), nullptr);
    // B, G and R equal everywhere (the fourth byte has no meaning).
    const uint8_t* preview = pad.frameBottomRow();
    size_t differing = 0;
    for (size_t i = 0; i < bytes; ++i)
      if (i % 4 != 3 && file[offset + i] != preview[i]) ++differing;
    EXPECT_EQ(differing, 0u) << c.flags;
  }
}

// One GOP only: nothing is delivered from the middle, so the picture comes
// from the start.
TEST_F(PadFixture, AShortVideoGivesThePictureFromItsStart) {
  const std::string dir = test::makeTempDir("pad-short");
  const std::string path = dir + "/short.mpg";
  ASSERT_EQ(test::runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25:duration=0.4 "
                             "-c:v mpeg1video -g 30 -f mpeg '" + path + "'"),
            0);
  ASSERT_EQ(session->openFile(path), OpenResult::Opened);
  PostProcessParams record = params(176, 144, 4, 1);
  OutputPadModel pad(record, session->video(), 1);
  ASSERT_EQ(pad.open(), OutputPadModel::State::Ready);
  EXPECT_EQ(pad.pictureWidth(), 176);
  EXPECT_EQ(pad.statusText(), "");
}

TEST_F(PadFixture, WithoutAVideoNothingIsEnabled) {
  PostProcessParams record;
  OutputPadModel pad(record, nullptr, 1);
  EXPECT_EQ(pad.open(), OutputPadModel::State::NoVideo);
  EXPECT_FALSE(pad.controlsEnabled());
  EXPECT_NE(pad.statusText(), "");
  EXPECT_FALSE(pad.press(PadButton::OutputWidthMinus));
  pad.resetSettings();
  pad.setCropOn(true);
  EXPECT_EQ(record.outputWidth, 352);
  EXPECT_EQ(record.cropOn, 0);
  EXPECT_EQ(pad.frameBottomRow(), nullptr);
}

}  // namespace
}  // namespace quarn
