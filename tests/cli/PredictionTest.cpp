// convert's prediction against what the run then writes, on the generated
// samples: the frames and the duration (frame counts, --seconds and
// --whole, 25 -> 29.97 and 29.97 -> 25, a title whose clock restarts at
// each volume) within one frame of the frames in the file; --dry-run
// prints the same prediction and writes nothing; the expected size within
// 20 % of the file for each kind of output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

#include "support/Samples.h"

namespace quarn::test {
namespace {

std::string quoted(const std::string& s) { return shellQuoted(s); }

// The exit code starts at -1, so a result that was never filled in cannot pass for a successful
// run.
struct RunResult {
  int exitCode = -1;
  std::string out;
};

// The program with settings of its own (the defaults); stderr is dropped.
RunResult convert(const std::string& dir, const std::string& args) {
  RunResult r;
  // args goes into the command line unquoted because it holds several shell words; callers quote
  // each path in it themselves.
  r.exitCode = runCommand("XDG_CONFIG_HOME=" + quoted(dir + "/config") + " " + quoted(binPath("quarn-mpeg")) +
                              " convert " + args + " --quiet 2>/dev/null </dev/null",
                          &r.out);
  return r;
}

// A number captured by the first group of pattern in text, or -1.
double number(const std::string& text, const std::string& pattern) {
  std::smatch m;
  // The search takes the first match anywhere in the text. A dot does not match a line break here,
  // so patterns that span lines spell out \n. The counts and sizes looked for are not negative,
  // which keeps -1 distinct from a real value.
  if (!std::regex_search(text, m, std::regex(pattern))) return -1;
  return std::atof(m[1].str().c_str());
}

// Gives -1 when the file cannot be examined, which the dry-run test reads as "not written"; an
// empty file gives 0 instead.
int64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Video frames in a file, counted by decoding (an elementary stream's
// duration from ffprobe is a guess).
long countedFrames(const std::string& file) {
  std::string out;
  if (runCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                     quoted(file),
                 &out) != 0)
    return -1;
  // atol stops at the line break after the number and gives 0 for text without one, so the
  // caller's check for more than 0 catches that as well as the -1 above.
  return std::atol(out.c_str());
}

// fps is the text handed to --fps and rate the same speed as a number, used to turn counted frames
// into seconds: 29.97 on the command line stands for 30000/1001.
struct LengthCase {
  const char* name;
  const char* sample;
  const char* fps;
  double rate;
  const char* length;
};

TEST(Prediction, FramesAndDurationWithinOneFrameOfTheFileWritten) {
  const LengthCase cases[] = {
      {"25 to 29.97, a frame count", "pal-dvd-stereo.vob", "29.97", 30000.0 / 1001, "--frames 300"},
      {"25 to 29.97, seconds", "pal-dvd-stereo.vob", "29.97", 30000.0 / 1001, "--seconds 7.5"},
      {"25 to 29.97, whole", "pal-dvd-stereo.vob", "29.97", 30000.0 / 1001, "--whole"},
      {"29.97 to 25, a frame count", "ntsc-dvd.vob", "25", 25, "--frames 200"},
      {"29.97 to 25, seconds", "ntsc-dvd.vob", "25", 25, "--seconds 6"},
      {"29.97 to 25, whole", "ntsc-dvd.vob", "25", 25, "--whole"},
      {"29.97 to 25, whole from 40 %", "ntsc-dvd.vob", "25", 25, "--whole --start 40%"},
      {"restarting title 25 to 29.97, whole", "dvd-restart/vts_01_1.vob", "29.97", 30000.0 / 1001, "--whole"},
  };
  const std::string dir = makeTempDir("prediction-length");
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = dir + "/out";
    // Every case writes to the same name. Without this a run that wrote nothing could be judged by
    // the file of the case before it.
    std::remove((base + ".m1v").c_str());
    const RunResult r = convert(dir, quoted(samplePath(c.sample)) + " --format mpeg --audio none --size 176x144 --fps " +
                                   c.fps + " " + c.length + " -o " + quoted(base));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const double predicted = number(r.out, R"(prediction:\n  frames: (\d+))");
    // Skips the frame count, the rate up to the comma and the text up to the bracket, then
    // captures the seconds inside it.
    const double seconds = number(r.out, R"(prediction:\n  frames: \d+ at [^,]*, [^(]*\(([0-9.]+) s\))");
    const long written = countedFrames(base + ".m1v");
    ASSERT_GT(written, 0);
    EXPECT_LE(std::fabs(predicted - written), 1.0) << r.out;
    // One frame plus a millisecond is allowed: at 25 fps the two durations may differ by 0.041 s.
    EXPECT_LE(std::fabs(seconds - written / c.rate), 1.0 / c.rate + 0.001) << r.out;
    // The delivered count is reported after the fact, so unlike the prediction it has to match the
    // file exactly.
    EXPECT_EQ(number(r.out, R"(frames delivered: (\d+))"), written);
  }
}

TEST(Prediction, DryRunPrintsTheSamePredictionAndWritesNothing) {
  const std::string dir = makeTempDir("prediction-dry");
  // Both runs share this string and the same settings folder, so --dry-run is the only difference
  // between them. The dry run has to come first: after the real one, out.avi would exist anyway.
  const std::string args = quoted(samplePath("ntsc-dvd.vob")) +
                           " --format avi --audio decode --fps 25 --size 352x240 --whole -o " + quoted(dir + "/out");
  const RunResult dry = convert(dir, args + " --dry-run");
  ASSERT_EQ(dry.exitCode, 0) << dry.out;
  EXPECT_EQ(fileSize(dir + "/out.avi"), -1) << "a dry run wrote the output";
  EXPECT_EQ(dry.out.find("sync report:"), std::string::npos);
  const RunResult real = convert(dir, args);
  ASSERT_EQ(real.exitCode, 0) << real.out;
  // The outer group captures the frames, frame-rate rule and audio lines as one piece of text, so
  // any difference in wording or numbers between the two runs shows up.
  const std::string block = R"(prediction:\n  (frames: [^\n]*\n  frame-rate rule: [^\n]*\n  audio: [^\n]*))";
  std::smatch a, b;
  ASSERT_TRUE(std::regex_search(dry.out, a, std::regex(block))) << dry.out;
  ASSERT_TRUE(std::regex_search(real.out, b, std::regex(block))) << real.out;
  EXPECT_EQ(a[1].str(), b[1].str());
  // The audio prediction is exact: one frame's worth per frame.
  const double predictedAudio = number(dry.out, R"(  audio: (\d+) sample frames)");
  EXPECT_GT(predictedAudio, 0);
  // The audio line is the second one below the report's heading, and the .* covers exactly the one
  // between. A report without it gives -1, which cannot equal the positive prediction.
  EXPECT_EQ(predictedAudio, number(real.out, R"(sync report:\n.*\n  audio: (\d+) sample frames)"));
}

struct SizeCase {
  const char* name;
  const char* args;
  const char* extension;
};

// The ratio of predicted to actual size must lie between 0.8 and 1.2, so a file of 1,000,000 bytes
// accepts predictions from 800,000 to 1,200,000. Each case converts the whole sample, and
// extension names the file that the run makes from the base name given with -o.
TEST(Prediction, SizeWithinTwentyPercentForEachKindOfOutput) {
  const SizeCase cases[] = {
      {"AVI MPEG-4 at its default quality", "--format avi --audio none", ".avi"},
      {"AVI MPEG-4 at a bit rate", "--format avi --audio none --plugin-option bitrate=1500", ".avi"},
      {"AVI with PCM audio", "--format avi --audio decode", ".avi"},
      {"MPEG-1 elementary stream", "--format mpeg --audio none", ".m1v"},
      {"MPEG-1 program stream with MP2", "--format mpeg --audio decode", ".mpg"},
      {"DVD MPEG-2 with AC-3",
       "--format mpeg --audio decode --size 720x576 --plugin-option video=mpeg2 --plugin-option audio=ac3", ".mpg"},
  };
  const std::string dir = makeTempDir("prediction-size");
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = dir + "/out";
    const RunResult r = convert(dir, quoted(samplePath("pal-dvd-stereo.vob")) + " " + c.args + " --whole -o " + quoted(base));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Takes the byte count in the brackets, not the "about" figure in front of it.
    const double predicted = number(r.out, R"(size: about [^(]*\((\d+) bytes\))");
    const int64_t actual = fileSize(base + c.extension);
    ASSERT_GT(actual, 0);
    ASSERT_GT(predicted, 0) << r.out;
    EXPECT_NEAR(predicted / static_cast<double>(actual), 1.0, 0.2) << r.out << "file: " << actual << " bytes";
    // Several cases share an extension, so the file goes before the next case could measure it by
    // mistake.
    std::remove((base + c.extension).c_str());
  }
}

}  // namespace
}  // namespace quarn::test
