// Pictures decoded by the engine against ffmpeg's decode of the same
// streams: the generated samples, the real-world samples and streams made
// here with ffmpeg to exercise particular coding tools. Same number of
// pictures in the same order; luma PSNR >= 50 dB for iDCT type 3 and
// >= 45 dB for types 1 and 2 on every picture.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "support/Samples.h"
#include "video/engine/VideoEngine.h"

namespace quarn::test {
namespace {

double threshold(int idctType) { return idctType == 3 ? 50.0 : 45.0; }

void expectMatches(const CompareRequest& r, bool fullLength) {
  SCOPED_TRACE(testing::Message() << r.input << " stream " << std::hex << r.streamId << std::dec << " idct "
                                  << r.idctType);
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  PictureCompare c = compareWithFfmpeg(r);
  ASSERT_TRUE(c.opened);
  EXPECT_FALSE(c.sizeMismatch);
  if (fullLength) EXPECT_EQ(c.ourPictures, c.referencePictures);
  else EXPECT_EQ(c.ourPictures, r.maxPictures);
  ASSERT_FALSE(c.lumaPsnr.empty());
  EXPECT_GE(c.minLumaPsnr, threshold(r.idctType));
  for (size_t i = 0; i < c.lumaPsnr.size(); ++i)
    if (c.lumaPsnr[i] < threshold(r.idctType)) {
      ADD_FAILURE() << "picture " << i << " luma PSNR " << c.lumaPsnr[i];
      break;
    }
}

struct SampleCase {
  const char* file;
  int idctType;
  int maxPictures;  // -1: the whole stream
};

class GeneratedSamples : public testing::TestWithParam<SampleCase> {};

TEST_P(GeneratedSamples, MatchFfmpeg) {
  const SampleCase& s = GetParam();
  CompareRequest r;
  r.input = samplePath(s.file);
  ASSERT_TRUE(fileExists(r.input)) << r.input;
  r.idctType = s.idctType;
  r.maxPictures = s.maxPictures;
  expectMatches(r, s.maxPictures < 0);
}

// Each stream: what it exercises.
INSTANTIATE_TEST_SUITE_P(
    Engine, GeneratedSamples,
    testing::Values(SampleCase{"pal-vcd.mpg", 1, -1},        // MPEG-1, MP2 audio beside it
                    SampleCase{"pal-vcd.mpg", 2, 100},
                    SampleCase{"pal-vcd.mpg", 3, 100},
                    SampleCase{"pal-dvd.vob", 1, -1},        // MPEG-2 MP@ML, GOP 15, 2 B pictures
                    SampleCase{"pal-dvd.vob", 2, 60},
                    SampleCase{"pal-dvd.vob", 3, 60},
                    SampleCase{"ntsc-dvd.vob", 1, -1},       // interlaced: field DCT/MC, alternate scan,
                    SampleCase{"ntsc-dvd.vob", 3, 60},       // non-linear quantiser, intra VLC 1, DC 9 bits
                    SampleCase{"film-pulldown.vob", 1, -1},  // repeat_first_field / top_field_first
                    SampleCase{"pal-422.vob", 1, -1},        // 4:2:2 profile
                    SampleCase{"pal-422.vob", 3, 40},
                    SampleCase{"two-audio.vob", 2, -1}),     // one video stream between two audio streams
    [](const testing::TestParamInfo<SampleCase>& info) {
      std::string n = info.param.file;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n + "_idct" + std::to_string(info.param.idctType);
    });

TEST(EngineDecode, DvdTitleVolumesDecodeAsOneStream) {
  CompareRequest r;
  r.input = samplePath("dvd-title/vts_01_1.vob");  // opens the whole title set
  r.referenceInput = samplePath("pal-dvd.vob");   // the same bytes in one file
  expectMatches(r, true);
}

struct RealCase {
  const char* file;
  bool elementary;  // .m2v: muxed into a program stream first
  int idctType;
  int maxPictures;
};

class RealSamples : public testing::TestWithParam<RealCase> {};

TEST_P(RealSamples, MatchFfmpeg) {
  const RealCase& s = GetParam();
  CompareRequest r;
  std::string source = realSamplePath(s.file);
  ASSERT_TRUE(fileExists(source)) << source;
  r.input = source;
  if (s.elementary) {
    r.input = makeTempDir("engine-real") + "/muxed.vob";
    ASSERT_TRUE(ffmpeg("-i " + quote(source) + " -c copy -f vob " + quote(r.input)));
    r.referenceInput = source;
  }
  r.idctType = s.idctType;
  r.maxPictures = s.maxPictures;
  expectMatches(r, s.maxPictures < 0);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RealSamples,
    testing::Values(RealCase{"cinecutie_test.m2v", true, 1, -1},     // PAL, progressive_sequence 0
                    RealCase{"cinecutie_test.m2v", true, 3, 80},
                    RealCase{"idtp_source_video.m2v", true, 1, -1},  // NTSC interlaced frame pictures, TFF
                    RealCase{"idtp_source_video.m2v", true, 2, 80},
                    RealCase{"xineui_logo.mpg", false, 1, -1},       // 600x450: size not a multiple of 16
                    RealCase{"xineui_logo.mpg", false, 3, -1},
                    RealCase{"pypydemo_test.mpg", false, 1, -1},     // MPEG-1 480x360
                    RealCase{"pypydemo_test.mpg", false, 2, -1},
                    RealCase{"videomonkey_sample.mpg", false, 1, -1},  // MPEG-1 624x352
                    RealCase{"videomonkey_sample.mpg", false, 3, 60},
                    RealCase{"androidx_sample_h262_mpeg_audio.ps", false, 1, -1}),  // 640x426, 3 pictures
    [](const testing::TestParamInfo<RealCase>& info) {
      std::string n = info.param.file;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n + "_idct" + std::to_string(info.param.idctType);
    });

// The AC-3 straddle sample's video: ffmpeg's program-stream demuxer repeats
// pictures of this file, so the reference is its decode of the elementary
// stream copied out of it.
TEST(EngineDecode, SmallDvdStyleStreamWithNavigationPacks) {
  std::string source = realSamplePath("androidx_sample_ac3_straddle.ps");
  std::string es = makeTempDir("engine-straddle") + "/video.m2v";
  ASSERT_TRUE(ffmpeg("-i " + quote(source) + " -map 0:v:0 -c copy -f mpeg2video " + quote(es)));
  CompareRequest r;
  r.input = source;
  r.referenceInput = es;
  expectMatches(r, true);
}

struct EncodedCase {
  const char* name;
  const char* encoder;  // ffmpeg output options
  const char* source;   // lavfi source
  int idctType;
};

class EncodedStreams : public testing::TestWithParam<EncodedCase> {};

TEST_P(EncodedStreams, MatchFfmpeg) {
  const EncodedCase& e = GetParam();
  std::string path = makeTempDir("engine-encoded") + "/stream.vob";
  ASSERT_TRUE(ffmpeg(std::string("-f lavfi -i ") + quote(e.source) + " -frames:v 30 " + e.encoder +
                     " -f vob " + quote(path)))
      << e.name;
  CompareRequest r;
  r.input = path;
  r.idctType = e.idctType;
  expectMatches(r, true);
}

const char* const moving = "testsrc2=size=720x576:rate=25,noise=alls=12:allf=t";
const char* const movingSmall = "testsrc2=size=352x288:rate=25,noise=alls=20:allf=t";
#define QUARN_TEST_MATRICES                                                                                 \
    " -intra_matrix 8,9,10,11,12,13,14,15,9,10,11,12,13,14,15,16,10,11,12,13,14,15,16,17,11,12,13,14,15,16,17,"  \
    "18,12,13,14,15,16,17,18,19,13,14,15,16,17,18,19,20,14,15,16,17,18,19,20,21,15,16,17,18,19,20,21,22"  \
    " -inter_matrix 16,17,18,19,20,21,22,23,17,18,19,20,21,22,23,24,18,19,20,21,22,23,24,25,19,20,21,22,23,24,"  \
    "25,26,20,21,22,23,24,25,26,27,21,22,23,24,25,26,27,28,22,23,24,25,26,27,28,29,23,24,25,26,27,28,29,30"

INSTANTIATE_TEST_SUITE_P(
    Engine, EncodedStreams,
    testing::Values(
        // intra VLC table one, alternate scan, non-linear quantiser, 10-bit DC, downloaded matrices
        EncodedCase{"tools", "-c:v mpeg2video -b:v 6M -g 12 -bf 2 -intra_vlc 1 -alternate_scan 1 -non_linear_quant 1 -qmax 28 -dc 10",
                    moving, 1},
        EncodedCase{"matrices", "-c:v mpeg2video -q:v 3 -g 9 -bf 2" QUARN_TEST_MATRICES, moving, 3},
        EncodedCase{"matricesIdct1", "-c:v mpeg2video -q:v 3 -g 9 -bf 2" QUARN_TEST_MATRICES, moving, 1},
        EncodedCase{"matricesMpeg1", "-c:v mpeg1video -q:v 3 -g 9 -bf 2" QUARN_TEST_MATRICES, movingSmall, 2},
        // interlaced coding: field DCT and field prediction in frame pictures
        EncodedCase{"interlaced", "-c:v mpeg2video -b:v 8M -g 15 -bf 2 -flags +ildct+ilme -top 1", moving, 3},
        // 4:2:2 with interlaced coding
        EncodedCase{"interlaced422", "-c:v mpeg2video -pix_fmt yuv422p -b:v 15M -g 12 -bf 2 -flags +ildct+ilme",
                    moving, 1},
        // 4:4:4 (twelve blocks per macroblock)
        EncodedCase{"chroma444", "-c:v mpeg2video -pix_fmt yuv444p -b:v 12M -g 9 -bf 2 -flags +ildct+ilme", moving, 3},
        // finest quantiser: escape codes and the longest coefficient codes
        EncodedCase{"escapes", "-c:v mpeg2video -q:v 1 -qmin 1 -g 6 -bf 1 -dc 11", movingSmall, 3},
        EncodedCase{"escapesMpeg1", "-c:v mpeg1video -q:v 1 -qmin 1 -g 6 -bf 1", movingSmall, 3},
        // MPEG-1 with large vectors (f_code) and intra-only GOPs
        EncodedCase{"mpeg1Motion", "-c:v mpeg1video -b:v 1500k -g 18 -bf 3 -me_range 60",
                    "testsrc2=size=352x288:rate=25,scroll=h=0.05:v=0.03", 2},
        EncodedCase{"intraOnly", "-c:v mpeg2video -b:v 8M -g 1", movingSmall, 2},
        // the largest accepted picture
        EncodedCase{"hd1088", "-c:v mpeg2video -b:v 20M -g 6 -bf 2 -frames:v 8", "testsrc2=size=1920x1088:rate=25", 1}),
    [](const testing::TestParamInfo<EncodedCase>& info) { return std::string(info.param.name); });

TEST(EngineDecode, SecondOfTwoVideoStreamsNeverSeesTheFirst) {
  std::string path = makeTempDir("engine-two-video") + "/two.vob";
  ASSERT_TRUE(ffmpeg(std::string("-f lavfi -i ") + quote(movingSmall) +
                     " -f lavfi -i mandelbrot=size=352x288:rate=25 -frames:v 25 -map 0:v -map 1:v "
                     "-c:v mpeg2video -b:v 3M -g 12 -bf 2 -f vob " + quote(path)));
  CompareRequest r;
  r.input = path;
  r.streamId = 0xE1;
  r.referenceVideoIndex = 1;
  expectMatches(r, true);
  r.streamId = 0xE0;
  r.referenceVideoIndex = 0;
  expectMatches(r, true);
}

}  // namespace
}  // namespace quarn::test
