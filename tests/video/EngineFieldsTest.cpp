// Field pictures: streams from the test's own writer (field pairs with
// field, 16x8 and dual-prime prediction, P fields predicted from their own
// first field, skipped macroblocks, concealment vectors, frame pictures with
// field DCT and dual prime between them) decoded by the engine and by
// ffmpeg; and the end-of-sequence rules for a lone field.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "FieldStreamWriter.h"
#include "support/PsWriter.h"
#include "support/Samples.h"
#include "video/engine/VideoEngine.h"

namespace quarn::test {
namespace {

struct FieldCase {
  int width, height;
  uint32_t seed;
  int idctType;
};

class FieldPictures : public testing::TestWithParam<FieldCase> {};

// Writes the elementary stream and its program stream; returns the frames.
int writeStreams(const FieldStreamOptions& o, const std::string& dir, std::string* es, std::string* ps) {
  int frames = 0;
  std::vector<uint8_t> bytes = makeFieldStream(o, &frames);
  *es = dir + "/fields.m2v";
  *ps = dir + "/fields.vob";
  PsWriter w;
  w.packetize(0xE0, bytes, 997, 0, 200, 25200);  // odd packet size: codes straddle packets
  if (!writeFile(*es, bytes) || !w.writeTo(*ps)) return -1;
  return frames;
}

TEST_P(FieldPictures, MatchFfmpeg) {
  const FieldCase& c = GetParam();
  FieldStreamOptions o;
  o.width = c.width;
  o.height = c.height;
  o.seed = c.seed;
  o.groups = 3;
  std::string es, ps;
  int frames = writeStreams(o, makeTempDir("engine-fields"), &es, &ps);
  ASSERT_EQ(frames, 21);
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  int64_t diagnostics = video::VideoEngine::diagnosticCount();
  CompareRequest r;
  r.input = ps;
  r.referenceInput = es;
  r.idctType = c.idctType;
  PictureCompare result = compareWithFfmpeg(r);
  ASSERT_TRUE(result.opened);
  EXPECT_EQ(video::VideoEngine::diagnosticCount(), diagnostics);  // a clean stream: no complaint
  EXPECT_EQ(result.ourPictures, frames);
  EXPECT_EQ(result.referencePictures, frames);
  EXPECT_FALSE(result.sizeMismatch);
  for (size_t i = 0; i < result.lumaPsnr.size(); ++i)
    EXPECT_GE(result.lumaPsnr[i], c.idctType == 3 ? 50.0 : 45.0) << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(Engine, FieldPictures,
                         testing::Values(FieldCase{128, 96, 1, 3}, FieldCase{128, 96, 2, 1}, FieldCase{128, 96, 3, 2},
                                         FieldCase{128, 96, 4, 3}, FieldCase{352, 288, 5, 1},
                                         FieldCase{352, 288, 6, 3}),
                         [](const testing::TestParamInfo<FieldCase>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                  "_seed" + std::to_string(info.param.seed) + "_idct" +
                                  std::to_string(info.param.idctType);
                         });

TEST(EngineFieldRules, SequenceEndingBetweenTwoFieldsKeepsNothingOfThatFrame) {
  FieldStreamOptions o;
  o.seed = 11;
  o.loneFieldAtEnd = true;
  std::string es, ps;
  int frames = writeStreams(o, makeTempDir("engine-lone-field"), &es, &ps);
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  int64_t diagnostics = video::VideoEngine::diagnosticCount();
  CompareRequest r;
  r.input = ps;
  r.referenceInput = es;
  r.idctType = 3;
  PictureCompare result = compareWithFfmpeg(r);
  ASSERT_TRUE(result.opened);
  // "last frame incomplete, not stored": the lone field's frame store held
  // the last reference, so that frame is not delivered either
  EXPECT_EQ(video::VideoEngine::diagnosticCount(), diagnostics + 1);
  EXPECT_EQ(result.ourPictures, frames - 1);
  for (size_t i = 0; i < result.lumaPsnr.size(); ++i) EXPECT_GE(result.lumaPsnr[i], 50.0) << "picture " << i;
}

TEST(EngineFieldRules, FramePictureWhereASecondFieldIsDueIsDecoded) {
  FieldStreamOptions o;
  o.seed = 12;
  o.framePictureAfterLoneField = true;
  std::string es, ps;
  int frames = writeStreams(o, makeTempDir("engine-odd-fields"), &es, &ps);
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  int64_t diagnostics = video::VideoEngine::diagnosticCount();
  CompareRequest r;
  r.input = ps;
  r.referenceInput = es;
  r.maxPictures = -1;
  PictureCompare result = compareWithFfmpeg(r);
  ASSERT_TRUE(result.opened);
  EXPECT_EQ(video::VideoEngine::diagnosticCount(), diagnostics + 1);  // "odd number of field pictures"
  // the lone field's half-decoded frame is delivered in place of the last
  // complete reference, then the frame picture
  EXPECT_EQ(result.ourPictures, frames);
  ASSERT_GE(result.lumaPsnr.size(), size_t(frames - 2));
  for (int i = 0; i < frames - 2; ++i) EXPECT_GE(result.lumaPsnr[size_t(i)], 45.0) << "picture " << i;
}

}  // namespace
}  // namespace quarn::test
