// quarn-mpeg convert --threads: every thread count writes the same file
// (lossless and MPEG encoders, a frame-rate conversion, decoded audio, HD
// input decoded on slice threads), and counts outside 0..256 are refused
// before anything is written.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Samples.h"

namespace quarn::test {
namespace {

std::string quoted(const std::string& s) { return shellQuoted(s); }

struct Result {
  int exitCode = -1;
  std::string out, err;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program with stored settings of its own (the defaults).
Result convert(const std::string& args) {
  const std::string dir = makeTempDir("threads-run");
  Result r;
  r.exitCode = runCommand("XDG_CONFIG_HOME=" + quoted(dir + "/config") + " " + quoted(binPath("quarn-mpeg")) +
                              " convert " + args + " 2>" + quoted(dir + "/stderr") + " </dev/null",
                          &r.out);
  r.err = readFile(dir + "/stderr");
  return r;
}

struct Case {
  const char* name;
  const char* sample;
  const char* args;
  const char* extension;
};

TEST(ConvertThreads, EveryThreadCountWritesTheSameFile) {
  const Case cases[] = {
      {"PAL bicubic to HuffYUV with PCM", "pal-dvd.vob",
       "--format avi --size 352x288 --filter bicubic --frames 75 --audio decode --rate 44100 "
       "--plugin-option codec=huffyuv",
       ".avi"},
      {"NTSC to 25 fps FFV1", "ntsc-dvd.vob",
       "--format avi --fps 25 --size 352x240 --filter precise-bicubic --frames 60 --audio decode "
       "--plugin-option codec=ffv1",
       ".avi"},
      {"film to 29.97 MPEG-1", "film-pulldown.vob", "--format mpeg --fps 29.97 --frames 60 --audio none", ".m1v"},
      // frames after the only picture, while the sound lasts
      {"a still with sound after its picture", "still-ac3.vob",
       "--format avi --size 352x288 --seconds 4 --audio decode --rate 44100 --plugin-option codec=mpeg4", ".avi"},
      // HD pictures are decoded on slice threads unless --threads 1
      {"HD to 1280x720 MPEG-4 with PCM", "hd-1080.vob",
       "--format avi --size 1280x720 --filter bicubic --keep-aspect off --frames 30 --audio decode --rate 44100 "
       "--plugin-option codec=mpeg4",
       ".avi"},
      {"HD to a 720x576 MPEG-2 DVD stream", "hd-1080.vob",
       "--format mpeg --size 720x576 --keep-aspect off --frames 30 --audio decode --rate 48000 "
       "--plugin-option video=mpeg2 --plugin-option audio=ac3",
       ".mpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string first, firstOut;
    for (const char* threads : {"--threads 1", "--threads 2", "--threads 0", "--threads 5", ""}) {
      SCOPED_TRACE(*threads ? threads : "no --threads");
      const std::string base = makeTempDir("threads") + "/out";
      Result r = convert(quoted(samplePath(c.sample)) + " -o " + quoted(base) + " " + c.args +
                         " --plugin-option threads=1 --quiet " + threads);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::string bytes = readFile(base + c.extension);
      ASSERT_GT(bytes.size(), 10000u);
      const std::string delivered = r.out.substr(r.out.find("frames delivered:"));
      if (first.empty()) {
        first = bytes;
        firstOut = delivered;
        continue;
      }
      EXPECT_EQ(delivered, firstOut);
      EXPECT_TRUE(bytes == first) << "the file differs from the one-thread run";
    }
  }
}

// The MPEG encoders' slice threads cost more than they save on pictures up
// to a DVD's size: "automatic" encodes them on one codec thread (beside the
// plug-in's encoding thread), so the file equals the all-on-one-thread one,
// whatever the machine's processor count.
TEST(ConvertThreads, AutomaticEncoderThreadsKeepSmallPicturesOnOneCodecThread) {
  const Case cases[] = {
      {"352x288 MPEG-4", "pal-dvd.vob", "--format avi --size 352x288 --frames 50 --audio none --plugin-option codec=mpeg4",
       ".avi"},
      {"720x576 MPEG-2 DVD", "pal-dvd.vob",
       "--format mpeg --size 720x576 --frames 30 --audio decode --rate 48000 --plugin-option video=mpeg2", ".mpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string files[2];
    const char* encoderThreads[] = {"0", "1"};
    for (int i = 0; i < 2; ++i) {
      const std::string base = makeTempDir("encoder-threads") + "/out";
      Result r = convert(quoted(samplePath(c.sample)) + " -o " + quoted(base) + " " + c.args +
                         " --quiet --plugin-option threads=" + encoderThreads[i]);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      files[i] = readFile(base + c.extension);
      ASSERT_GT(files[i].size(), 10000u);
    }
    EXPECT_TRUE(files[0] == files[1]) << "automatic encoder threads split the pictures into slices";
  }
}

TEST(ConvertThreads, CountsOutsideTheRangeAreRefused) {
  for (const char* value : {"-1", "257", "two", "1.5", "''"}) {
    SCOPED_TRACE(value);
    const std::string base = makeTempDir("threads-bad") + "/out";
    Result r = convert(quoted(samplePath("pal-dvd.vob")) + " -o " + quoted(base) + " --frames 5 --threads " + value);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--threads"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(base + ".avi") || fileExists(base + ".mpg") || fileExists(base + ".m1v"));
  }
  Result missing = convert(quoted(samplePath("pal-dvd.vob")) + " --threads");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("--threads needs a value"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("[--threads N]"), std::string::npos) << missing.err;  // the usage text
}

}  // namespace
}  // namespace quarn::test
