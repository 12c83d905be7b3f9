// `quarn-mpeg decode`: YUV4MPEG2 that ffmpeg reads back with the same
// pictures as its own decode, standard output, and its argument errors.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

std::string program() { return binPath("quarn-mpeg"); }

// ffmpeg's psnr filter between two inputs: the "average" luma PSNR line.
double ffmpegLumaPsnr(const std::string& a, const std::string& referenceInput, int frames) {
  std::string out;
  // The filter reports its summary in the log, hence the info level and the redirection of stderr
  // into grep, which keeps only text like "PSNR y:48.21".
  std::string command = "ffmpeg -nostdin -v info -i " + quote(a) + " -i " + quote(referenceInput) +
                        " -frames:v " + std::to_string(frames) +
                        " -lavfi '[0:v][1:v]psnr' -f null - 2>&1 | grep -o 'PSNR y:[0-9.inf]*'";
  // The pipeline's status is grep's, so a run without a summary line ends here; -1 fails any lower
  // bound.
  if (runCommand(command, &out) != 0) return -1;
  // Identical pictures have infinite PSNR; 99 stands for that as a finite value above the limit
  // used below.
  if (out.find("inf") != std::string::npos) return 99;
  return std::stod(out.substr(out.find(':') + 1));
}

int countFrames(const std::string& y4m) {
  std::string out;
  // -count_frames decodes the file to count its pictures. The command's status is ignored because
  // empty output already turns into -1, which no expected count equals.
  runCommand("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + quote(y4m), &out);
  return out.empty() ? -1 : std::stoi(out);
}

TEST(EngineCli, DecodeWritesY4mThatFfmpegReads) {
  std::string dir = makeTempDir("engine-cli");
  // Each row pairs a sample with another transform, and between them they cover 4:2:0 and 4:2:2
  // output.
  struct Case {
    const char* sample;
    const char* idct;
    const char* colour;
  } cases[] = {{"pal-vcd.mpg", "1", "C420mpeg2"}, {"pal-422.vob", "3", "C422"}, {"ntsc-dvd.vob", "2", "C420mpeg2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    std::string out = dir + "/out.y4m";
    std::string ref = dir + "/ref.y4m";
    ASSERT_EQ(runCommand(quote(program()) + " decode " + quote(samplePath(c.sample)) + " --idct " + c.idct +
                         " --frames 40 --quiet -o " + quote(out)),
              0);
    // Passthrough keeps ffmpeg from repeating or dropping frames to hold a constant rate;
    // otherwise picture n of the two files would no longer be the same picture.
    ASSERT_TRUE(ffmpeg("-i " + quote(samplePath(c.sample)) + " -map 0:v:0 -frames:v 40 -fps_mode passthrough -f yuv4mpegpipe " +
                       quote(ref)));
    EXPECT_EQ(countFrames(out), 40);
    std::string header;
    // The header is one text line followed by binary pictures, so only the first bytes are read.
    runCommand("head -c 80 " + quote(out) + " | head -1", &header);
    EXPECT_NE(header.find(c.colour), std::string::npos) << header;
    // 45 dB corresponds to a mean squared error of about 2.06, or some 1.4 sample steps, which
    // allows for different transform rounding but not for wrong prediction.
    EXPECT_GE(ffmpegLumaPsnr(out, ref, 40), 45.0);
  }
}

TEST(EngineCli, DecodeToStandardOutputAndChosenStream) {
  // 352 x 288 4:2:0: 6 bytes "FRAME\n" + 152064 bytes per picture after the header line
  std::string out;
  // The pipeline's status is that of wc, so a failed decode shows in the byte count checked below
  // rather than here.
  ASSERT_EQ(runCommand(quote(program()) + " decode " + quote(samplePath("pal-vcd.mpg")) +
                           " --video-stream 0xE0 --frames 3 -o - | wc -c",
                       &out),
            0);
  std::string header;
  runCommand(quote(program()) + " decode " + quote(samplePath("pal-vcd.mpg")) + " --frames 1 -o - 2>/dev/null | head -1",
             &header);
  // A picture is 352 x 288 x 3/2 = 152064 bytes, so three with their markers add 456210 to the
  // header. Any stray text on standard output would break the equality.
  EXPECT_EQ(std::stol(out), long(header.size()) + 3 * (6 + 152064));
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(header.rfind("YUV4MPEG2 W352 H288 F25:1 Ip", 0), 0u) << header;
}

TEST(EngineCli, DecodeRefusesBadArguments) {
  std::string dir = makeTempDir("engine-cli-args");
  const std::string sample = quote(samplePath("pal-vcd.mpg"));
  // Status 2 means the arguments were refused, 1 that the input was unusable. Stream 0xE5 is well
  // formed but absent from the sample and gives 1, while "zz" is not a number and gives 2.
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"decode " + sample, 2},                                      // no -o
      {"decode " + sample + " --idct 4 -o " + dir + "/a.y4m", 2},  // no such transform
      {"decode " + sample + " --bogus -o " + dir + "/a.y4m", 2},
      {"decode " + sample + " --video-stream zz -o " + dir + "/a.y4m", 2},
      {"decode /nonexistent.mpg -o " + dir + "/a.y4m", 1},
      {"decode " + sample + " --video-stream 0xE5 -o " + dir + "/a.y4m", 1},  // no such stream
  };
  for (const Case& c : cases) {
    int status = runCommand(quote(program()) + " " + c.args + " 2>/dev/null");
    EXPECT_EQ(status, c.status) << c.args;
  }
}

}  // namespace
}  // namespace quarn::test
