// Our AC-3 decoder against ffmpeg's on streams made by ffmpeg's encoder in
// every channel mode, at the three sampling rates and at low and high bit
// rates, and on real-world streams. ffmpeg's multichannel float output is
// downmixed and scaled the way our decoder does it; the SNR must reach
// 60 dB. Both decoders fill zero-bit bins with their own random dither, so
// the figure that must reach 60 dB is taken on the same stream with the
// dither flags cleared; the figure with dither is reported beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/Samples.h"
#include "Ac3OracleSupport.h"

namespace {

using namespace quarn::test;

struct EncodedCase {
  const char* name;
  const char* layout;  // ffmpeg channel layout
  const char* exprs;   // aevalsrc expressions, one per channel
  int rateHz;
  const char* bitrate;
};

// Tones per channel, different in every channel so that a wrong mix or a
// swapped channel shows; a slow amplitude swell keeps the level moving.
#define T(f, a) "(" #a "*sin(2*PI*" #f "*t)*(0.6+0.4*sin(2*PI*1.3*t)))"
const EncodedCase kCases[] = {
    {"1/0 48k 96k", "mono", T(440, 0.5) "+" T(3100, 0.1), 48000, "96k"},
    {"2/0 48k 192k", "stereo", T(440, 0.4) "+" T(5000, 0.1) "|" T(660, 0.4) "+" T(9000, 0.05), 48000, "192k"},
    {"2/0 48k 64k coupling", "stereo", T(440, 0.4) "+" T(12000, 0.05) "|" T(660, 0.4) "+" T(13000, 0.05), 48000, "64k"},
    {"3/0 48k 256k", "3.0", T(440, 0.3) "|" T(550, 0.3) "|" T(330, 0.3) "+" T(7000, 0.05), 48000, "256k"},
    {"2/1 48k 256k", "3.0(back)", T(440, 0.3) "|" T(550, 0.3) "|" T(880, 0.3), 48000, "256k"},
    {"3/1 48k 320k", "4.0", T(440, 0.3) "|" T(550, 0.3) "|" T(330, 0.3) "|" T(990, 0.2), 48000, "320k"},
    {"2/2 48k 320k", "quad", T(440, 0.3) "|" T(550, 0.3) "|" T(770, 0.2) "|" T(990, 0.2), 48000, "320k"},
    {"3/2+LFE 48k 448k", "5.1",
     T(440, 0.3) "|" T(550, 0.3) "|" T(330, 0.3) "|" T(60, 0.3) "|" T(770, 0.2) "+" T(6000, 0.05) "|" T(990, 0.2),
     48000, "448k"},
    {"3/2+LFE 48k 192k coupling", "5.1",
     T(440, 0.3) "+" T(11000, 0.04) "|" T(550, 0.3) "|" T(330, 0.3) "|" T(60, 0.3) "|" T(770, 0.2) "|"
         T(990, 0.2) "+" T(12500, 0.04),
     48000, "192k"},
    {"3/2+LFE 44.1k 448k", "5.1",
     T(440, 0.3) "|" T(550, 0.3) "|" T(330, 0.3) "|" T(60, 0.3) "|" T(770, 0.2) "+" T(15000, 0.02) "|" T(990, 0.2),
     44100, "448k"},
    {"3/2+LFE 32k 384k", "5.1",
     T(440, 0.3) "|" T(550, 0.3) "|" T(330, 0.3) "|" T(60, 0.3) "|" T(770, 0.2) "|" T(990, 0.2) "+" T(11000, 0.03),
     32000, "384k"},
    {"2/0 44.1k 96k", "stereo", T(440, 0.4) "+" T(8000, 0.05) "|" T(660, 0.4) "+" T(14000, 0.02), 44100, "96k"},
    {"2/0 32k 64k", "stereo", T(440, 0.4) "+" T(6000, 0.05) "|" T(660, 0.4), 32000, "64k"},
    {"2/0 48k 640k", "stereo", T(440, 0.4) "+" T(17000, 0.05) "|" T(660, 0.4) "+" T(2000, 0.2), 48000, "640k"},
};
#undef T

struct Figures {
  double withDither = 0;
  double withoutDither = 0;
};

// Decodes path (and its dither-free twin) with both decoders.
bool compareFile(const std::string& dir, const std::string& path, Figures* f, std::string* why) {
  const std::vector<uint8_t> data = readBytes(path);
  const std::vector<Ac3FrameSpan> frames = cutAc3Frames(data);
  if (frames.empty()) {
    *why = "no syncframes in " + path;
    return false;
  }
  const Ac3Layout layout = readAc3Layout(data.data() + frames[0].offset);
  std::vector<float> ref;
  if (!decodeWithFfmpeg(path, &ref)) {
    *why = "ffmpeg cannot decode " + path;
    return false;
  }
  f->withDither = snrDb(decodeWithOurs(data), referenceStereo(ref, layout));
  const std::vector<uint8_t> plain = withoutDither(data);
  const std::string plainPath = dir + "/plain.ac3";
  if (!writeBytes(plainPath, plain) || !decodeWithFfmpeg(plainPath, &ref)) {
    *why = "ffmpeg cannot decode the dither-free stream";
    return false;
  }
  f->withoutDither = snrDb(decodeWithOurs(plain), referenceStereo(ref, layout));
  return true;
}

TEST(Ac3Oracle, FfmpegEncodedStreamsInEveryMode) {
  const std::string dir = makeTempDir("ac3-oracle");
  for (const EncodedCase& c : kCases) {
    const std::string path = dir + "/case.ac3";
    const std::string cmd = std::string("ffmpeg -v error -y -f lavfi -i \"aevalsrc=") + c.exprs +
                            ":c=" + c.layout + ":s=" + std::to_string(c.rateHz) + ":d=1.5\" -c:a ac3 -b:a " +
                            c.bitrate + " '" + path + "'";
    ASSERT_EQ(runCommand(cmd), 0) << c.name;
    Figures f;
    std::string why;
    ASSERT_TRUE(compareFile(dir, path, &f, &why)) << c.name << ": " << why;
    std::printf("[ SNR      ] %-28s %6.1f dB without dither, %6.1f dB as encoded\n", c.name, f.withoutDither,
                f.withDither);
    EXPECT_GE(f.withoutDither, 60.0) << c.name;
    EXPECT_GE(f.withDither, 40.0) << c.name;
  }
}

TEST(Ac3Oracle, RealWorldStreams) {
  const std::string dir = makeTempDir("ac3-oracle-real");
  // androidx: 3/2+LFE 384 kbit/s with coupling and block switching;
  // idtp: 2/0 192 kbit/s with coupling.
  for (const char* name : {"androidx_sample.ac3", "idtp_source_video.ac3"}) {
    std::string path = realSamplePath(name);
    ASSERT_TRUE(fileExists(path)) << path;
    // The first 20 seconds (625 syncframes) are plenty and keep the test short.
    const std::vector<uint8_t> all = readBytes(path);
    const std::vector<Ac3FrameSpan> frames = cutAc3Frames(all);
    if (frames.size() > 625) {
      path = dir + "/head.ac3";
      ASSERT_TRUE(writeBytes(path, std::vector<uint8_t>(all.begin(), all.begin() + long(frames[625].offset))));
    }
    Figures f;
    std::string why;
    ASSERT_TRUE(compareFile(dir, path, &f, &why)) << name << ": " << why;
    std::printf("[ SNR      ] %-28s %6.1f dB without dither, %6.1f dB as encoded\n", name, f.withoutDither,
                f.withDither);
    EXPECT_GE(f.withoutDither, 60.0) << name;
  }
}

}  // namespace
