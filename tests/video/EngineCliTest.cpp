// `quarn-mpeg decode`: YUV4MPEG2 that ffmpeg reads back with the same
// pictures as its own decode, standard output, and its argument errors.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "FieldStreamWriter.h"
#include "support/PsWriter.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

// Drives the command-line decoder as a child process and judges it by exit status, by the bytes it
// writes and by what ffmpeg and ffprobe make of them. The helpers build shell commands and turn
// their text output into numbers, with -1 standing for a tool that gave no answer, so a broken
// tool fails the checks. Successful decodes are compared with a reference picture by picture or by
// exact byte count. The diagnostics test builds its own streams, because each message needs a
// particular irregularity in the input.
std::string program() { return binPath("quarn-mpeg"); }

// ffmpeg's psnr filter between two inputs: the "average" luma PSNR line.
double ffmpegLumaPsnr(const std::string& a, const std::string& referenceInput, int frames) {
  std::string out;
  std::string command = "ffmpeg -nostdin -v info -i " + quote(a) + " -i " + quote(referenceInput) +
                        " -frames:v " + std::to_string(frames) +
                        " -lavfi '[0:v][1:v]psnr' -f null - 2>&1 | grep -o 'PSNR y:[0-9.inf]*'";
  // The pipeline's status is grep's, so a missing PSNR line, whatever the cause, gives -1 and
  // falls below any threshold.
  if (runCommand(command, &out) != 0) return -1;
  // Identical pictures have infinite PSNR, printed as "inf"; 99 stands for that and passes the 45
  // dB check.
  if (out.find("inf") != std::string::npos) return 99;
  return std::stod(out.substr(out.find(':') + 1));
}

int countFrames(const std::string& y4m) {
  std::string out;
  runCommand("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + quote(y4m), &out);
  // ffprobe printing nothing yields -1, which can't equal an expected count; stoi ignores the
  // newline after the number.
  return out.empty() ? -1 : std::stoi(out);
}

TEST(EngineCli, DecodeWritesY4mThatFfmpegReads) {
  std::string dir = makeTempDir("engine-cli");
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
    ASSERT_TRUE(ffmpeg("-i " + quote(samplePath(c.sample)) + " -map 0:v:0 -frames:v 40 -fps_mode passthrough -f yuv4mpegpipe " +
                       quote(ref)));
    EXPECT_EQ(countFrames(out), 40);
    std::string header;
    // The Y4M header is one text line followed by binary pictures, so 80 bytes are enough to reach
    // the colour tag.
    runCommand("head -c 80 " + quote(out) + " | head -1", &header);
    EXPECT_NE(header.find(c.colour), std::string::npos) << header;
    EXPECT_GE(ffmpegLumaPsnr(out, ref, 40), 45.0);
  }
}

TEST(EngineCli, DecodeToStandardOutputAndChosenStream) {
  // 352 x 288 4:2:0: 6 bytes "FRAME\n" + 152064 bytes per picture after the header line
  std::string out;
  // The status here is that of wc, last in the pipeline; a decode that stops early shows up in the
  // byte count compared below.
  ASSERT_EQ(runCommand(quote(program()) + " decode " + quote(samplePath("pal-vcd.mpg")) +
                           " --video-stream 0xE0 --frames 3 -o - | wc -c",
                       &out),
            0);
  std::string header;
  runCommand(quote(program()) + " decode " + quote(samplePath("pal-vcd.mpg")) + " --frames 1 -o - 2>/dev/null | head -1",
             &header);
  // 352 x 288 luma is 101376 bytes and the two quarter-size chroma planes add 50688, giving
  // 152064. Three pictures with their markers make 456210 bytes, plus the header with its newline.
  EXPECT_EQ(std::stol(out), long(header.size()) + 3 * (6 + 152064));
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(header.rfind("YUV4MPEG2 W352 H288 F25:1 Ip", 0), 0u) << header;
}

TEST(EngineCli, DecodeRefusesBadArguments) {
  std::string dir = makeTempDir("engine-cli-args");
  const std::string sample = quote(samplePath("pal-vcd.mpg"));
  struct Case {
    std::string args;
    // 2 is expected when the arguments themselves are rejected, 1 when they are well formed but
    // the input or the stream in it can't be found.
    int status;
  } cases[] = {
      {"decode " + sample, 2},                                      // no -o
      {"decode " + sample + " --idct 4 -o " + dir + "/a.y4m", 2},  // no such transform
      {"decode " + sample + " --bogus -o " + dir + "/a.y4m", 2},
      {"decode " + sample + " --video-stream zz -o " + dir + "/a.y4m", 2},
      {"decode " + sample + " --threads -1 -o " + dir + "/a.y4m", 2},
      {"decode " + sample + " --threads two -o " + dir + "/a.y4m", 2},
      {"decode " + sample + " --threads 257 -o " + dir + "/a.y4m", 2},
      {"decode /nonexistent.mpg -o " + dir + "/a.y4m", 1},
      {"decode " + sample + " --video-stream 0xE5 -o " + dir + "/a.y4m", 1},  // no such stream
  };
  for (const Case& c : cases) {
    int status = runCommand(quote(program()) + " " + c.args + " 2>/dev/null");
    EXPECT_EQ(status, c.status) << c.args;
  }
}

std::string fileText(const std::string& path) {
  std::vector<uint8_t> b = readFile(path);
  return std::string(b.begin(), b.end());
}

// The decoder's diagnostics keep their texts and streams: the end-of-sequence
// rules on standard output, the rest on standard error; with "-o -" (Y4M on
// standard output) everything goes to standard error.
TEST(EngineCli, DiagnosticsKeepTheirTextsAndStreams) {
  std::string dir = makeTempDir("engine-cli-diag");
  struct Case {
    FieldStreamOptions options;
    const char* message;
  };
  FieldStreamOptions lone, odd;
  lone.loneFieldAtEnd = true;
  odd.framePictureAfterLoneField = true;
  const Case cases[] = {{lone, "last frame incomplete, not stored\n"}, {odd, "odd number of field pictures\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PsWriter w;
    w.packetize(0xE0, makeFieldStream(c.options), 2000, 0, 300, 25200);
    std::string stream = dir + "/s.vob";
    ASSERT_TRUE(w.writeTo(stream));
    std::string base = quote(program()) + " decode " + quote(stream);
    // Pictures go to a file here, leaving both standard streams free to be captured separately.
    // The redirections truncate, so text from the previous case can't satisfy this one.
    ASSERT_EQ(runCommand(base + " -o " + quote(dir + "/o.y4m") + " >" + quote(dir + "/out.txt") + " 2>" +
                         quote(dir + "/err.txt")),
              0);
    EXPECT_NE(fileText(dir + "/out.txt").find(c.message), std::string::npos);
    EXPECT_EQ(fileText(dir + "/err.txt").find(c.message), std::string::npos);
    ASSERT_EQ(runCommand(base + " -o - >/dev/null 2>" + quote(dir + "/err2.txt")), 0);
    EXPECT_NE(fileText(dir + "/err2.txt").find(c.message), std::string::npos);
  }
  // a reserved extension id after the sequence extension, on standard error
  std::string es = dir + "/e.m2v";
  ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 3 -c:v mpeg2video -f mpeg2video " + quote(es)));
  std::vector<uint8_t> bytes = readFile(es);
  size_t gop = 0;
  // Finds the first group start code, 00 00 01 B8. Writing the bound as i + 3 avoids unsigned
  // underflow on a very short file.
  for (size_t i = 0; i + 3 < bytes.size(); ++i)
    if (!bytes[i] && !bytes[i + 1] && bytes[i + 2] == 1 && bytes[i + 3] == 0xB8) {
      gop = i;
      break;
    }
  // Zero means no group was found; a real one can't be at offset 0 because the sequence header
  // precedes it.
  ASSERT_GT(gop, 0u);
  // An extension start code (B5) whose next four bits, the high half of 0x60, carry the ID 6 that
  // the message reports.
  const uint8_t reserved[] = {0x00, 0x00, 0x01, 0xB5, 0x60, 0x00};
  bytes.insert(bytes.begin() + long(gop), reserved, reserved + sizeof reserved);
  PsWriter w;
  w.packetize(0xE0, bytes, 2000, 0, 300, 25200);
  std::string stream = dir + "/r.vob";
  ASSERT_TRUE(w.writeTo(stream));
  ASSERT_EQ(runCommand(quote(program()) + " decode " + quote(stream) + " -o " + quote(dir + "/o.y4m") + " 2>" +
                       quote(dir + "/err.txt")),
            0);
  EXPECT_NE(fileText(dir + "/err.txt").find("reserved extension start code ID 6\n"), std::string::npos);
  // The unknown extension must be skipped without losing any of the three encoded pictures.
  EXPECT_EQ(countFrames(dir + "/o.y4m"), 3);
}

}  // namespace
}  // namespace quarn::test
