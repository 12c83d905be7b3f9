// quarn-mpeg info: its lines for good inputs and its messages and exit
// codes for bad ones, run as a separate process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "support/PsWriter.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

// The status stays -1 until the command has been run.
struct InfoRun {
  int status = -1;
  std::string out, err;
};

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program through the shell. runCommand hands back standard output only, so standard
// error goes to a file that is read afterwards. The arguments are pasted into the command line as
// they are, so paths must come through quoted(). A prefix goes directly before the program and has
// to end in a space.
InfoRun info(const std::string& args, const std::string& prefix = "") {
  static int counter = 0;
  const std::string dir = makeTempDir("cli");
  chmod(dir.c_str(), 0755);
  const std::string errFile = dir + "/err" + std::to_string(counter++);
  InfoRun r;
  r.status = runCommand(prefix + "'" + binPath("quarn-mpeg") + "' info " + args + " 2>'" + errFile + "'", &r.out);
  r.err = readText(errFile);
  return r;
}

// Single quotes keep spaces and other shell characters literal; the path itself must not contain
// one.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Compared byte for byte with the program's output, so the wording and line breaks have to match
// exactly.
const char* const unsupported =
    "This file doesn't seem to be a valid supported format. Supported formats are:\n"
    "MPEG2 program streams\nMPEG1 program streams\n";
// The spelling is what the program prints and is compared exactly, so it must stay.
const char* const openError = "An error ocurred when opening the file\n";

// Only the first volume is named on the command line; the other two must be found from it.
TEST(CliInfo, DvdTitlePrintsVolumeListAndStreams) {
  const InfoRun r = info(quoted(samplePath("dvd-title/vts_01_1.vob")));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string dir = samplePath("dvd-title");
  // rfind with position 0 can only match at the very start, so this checks that the output begins
  // with the text.
  EXPECT_EQ(r.out.rfind("DVD MODE. The following files will be used\n as just one logical file\n", 0), 0u) << r.out;
  for (int i = 1; i <= 3; ++i)
    EXPECT_NE(r.out.find("        " + dir + "/vts_01_" + std::to_string(i) + ".vob           size: 15.65  MB\n"),
              std::string::npos)
        << r.out;
  // The total is rounded once, from the full size: three times the rounded 15.65 would give 46.95.
  EXPECT_NE(r.out.find("\nTotal size:     46.96  MBytes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nvolumes: 3\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nvideo stream: MPEG video track 0xE0 \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\naudio stream: AC3 audio subtrack 0x80 inside main track 0xBD\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nselected video: 0xE0\nselected audio: 0x80 in 0xBD\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("An error"), std::string::npos) << r.err;
}

TEST(CliInfo, StreamChoices) {
  const std::string two = quoted(samplePath("two-audio.vob"));
  // Both texts are looked for anywhere in the output, and an empty one is not checked. Ids are
  // read as hexadecimal with or without 0x, so 81 and 0x81 choose the same stream. Wrong options
  // and streams that are not in the file exit with 2, and the message for a missing stream lists
  // the ones that were found.
  struct Case {
    std::string args;
    int status;
    std::string inOut, inErr;
  } cases[] = {
      {two, 0, "selected video: 0xE0\nselected audio: 0x80 in 0xBD\n", ""},
      {two + " --audio-stream 0x81", 0, "selected audio: 0x81 in 0xBD\n", ""},
      {two + " --audio-stream 81 --video-stream 0xE0", 0, "selected audio: 0x81 in 0xBD\n", ""},
      {two + " --audio-stream 0xC0", 2, "", "no audio stream 0xC0 in the file; audio streams found: 0x80 0x81"},
      {two + " --video-stream 0xE1", 2, "", "no video stream 0xE1 in the file; video streams found: 0xE0"},
      {two + " --video-stream zz", 2, "", "bad --video-stream id 'zz'"},
      {two + " --search-kb", 2, "", "--search-kb needs a value"},
      {two + " --search-kb -4", 2, "", "bad --search-kb value '-4'"},
      {two + " --bogus", 2, "", "unknown option '--bogus'"},
      {"", 2, "", "no input file"},
      {quoted(samplePath("pal-vcd.mpg")), 0,
       "layout: MPEG-1 program stream\nvideo stream: MPEG video track 0xE0 \naudio stream: MPEG audio track 0xC0 \n"
       "selected video: 0xE0\nselected audio: 0xC0\n",
       ""},
      {quoted(realSamplePath("xineui_logo.mpg")), 0, "selected audio: none\n", ""},
  };
  for (const Case& c : cases) {
    const InfoRun r = info(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    if (!c.inOut.empty()) {
      EXPECT_NE(r.out.find(c.inOut), std::string::npos) << c.args << "\n" << r.out;
    }
    if (!c.inErr.empty()) {
      EXPECT_NE(r.err.find(c.inErr), std::string::npos) << c.args << "\n" << r.err;
    }
  }
}

TEST(CliInfo, BadInputsGiveMessagesAndExitCodes) {
  const std::string dir = makeTempDir("clibad");
  // Writes the stream into the test's folder and returns its path ready for the command line.
  auto fixture = [&](const std::string& name, const PsWriter& w) {
    EXPECT_TRUE(w.writeTo(dir + "/" + name));
    return quoted(dir + "/" + name);
  };
  PsWriter empty, garbage, audioOnly, truncated, junkAfterPack;
  garbage.garbage(100000, 5);
  // A proper program stream with two kinds of audio but no video. The format is recognised, so the
  // result is 4 and not the 3 given to unknown formats.
  audioOnly.pack(0, 1000).pes(0xC0, Bytes(500, 1)).pack(10, 1000).privateStream1(0x80, Bytes(500, 2));
  {
    std::ifstream in(samplePath("pal-dvd.vob"), std::ios::binary);
    // Not a multiple of the 2048-byte DVD sector (146 x 2048 = 299008), so the file stops inside a
    // sector, as a broken copy would.
    Bytes head(300001);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    truncated.raw(head);
  }
  // One valid pack header is enough to pass as a program stream; the failure comes later, when no
  // video turns up.
  junkAfterPack.pack(0, 1000).garbage(200000, 3);
  // Exit codes: 1 when the input cannot be opened, 3 when the format is not supported, 4 when
  // there is no usable video. The last two cases use one file with search sizes of 1 and 16, so
  // only the size decides whether its video is found.
  struct Case {
    const char* what;
    std::string args;
    int status;
    std::string err;
  } cases[] = {
      {"missing file", quoted(dir + "/none.vob"), 1, "Input file doesn't exit\n"},
      {"folder", quoted(dir), 1, openError},
      {"empty file", fixture("empty.mpg", empty), 3, unsupported},
      {"random bytes", fixture("random.mpg", garbage), 3, unsupported},
      {"transport stream", quoted(realSamplePath("androidx_sample_h262_mpeg_audio.ts")), 3, unsupported},
      {"elementary stream", quoted(realSamplePath("cinecutie_test.m2v")), 3, unsupported},
      {"audio only", fixture("audio.mpg", audioOnly), 4, openError},
      {"pack then garbage", fixture("junk.mpg", junkAfterPack), 4, openError},
      {"truncated VOB", fixture("cut.vob", truncated), 0, ""},
      {"video beyond the search size", quoted(samplePath("pal-vcd.mpg")) + " --search-kb 1", 4, openError},
      {"video within the search size", quoted(samplePath("pal-vcd.mpg")) + " --search-kb 16", 0, ""},
  };
  for (const Case& c : cases) {
    const InfoRun r = info(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    // A failure must print its message and nothing else, with standard output empty. For a success
    // only the chosen video is checked.
    if (c.status != 0) {
      EXPECT_EQ(r.err, c.err) << c.what;
      EXPECT_TRUE(r.out.empty()) << c.what << "\n" << r.out;
    } else {
      EXPECT_NE(r.out.find("selected video: 0xE0\n"), std::string::npos) << c.what << "\n" << r.out;
    }
  }
}

// A program stream whose only video stream carries no MPEG-1/2 picture (H.264
// in stream 0xE2, as in a real file): the streams are listed, the decoder's
// refusal is reported, and the exit code is 4 (no usable video stream), also
// before a time line is read.
TEST(CliInfo, VideoStreamWithoutMpegPicturesIsNoUsableVideo) {
  const std::string path = makeTempDir("cli-h264") + "/h264.vob";
  // The sample is made on the spot, one second of H.264 at 25 pictures a second, so this test
  // needs an ffmpeg with libx264. Without it the ASSERT fails the test here.
  ASSERT_EQ(runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 1 "
                       "-c:v libx264 -streamid 0:0xE2 -f vob " + quoted(path)),
            0);
  for (const char* extra : {"", " --timeline"}) {
    const InfoRun r = info(quoted(path) + extra);
    EXPECT_EQ(r.status, 4) << extra << "\n" << r.err;
    // The stream still has to be listed and selected, because the refusal comes only when its
    // pictures are looked for.
    EXPECT_NE(r.out.find("video stream: MPEG video track 0xE2 \n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("selected video: 0xE2\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("sizeText"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("time line"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("No picture found in video stream 0xE2\n"), std::string::npos) << r.err;
  }
}

// --timeline after the usual lines: the title whose clock restarts at each
// volume boundary lists two restarts at the first bytes of volumes 2 and 3;
// the straight title and a real file list none.
TEST(CliInfo, TimelineListsTheClockBreaks) {
  const InfoRun restart = info(quoted(samplePath("dvd-restart/vts_01_1.vob")) + " --timeline");
  ASSERT_EQ(restart.status, 0) << restart.err;
  EXPECT_NE(restart.out.find("\nselected video: 0xE0\n"), std::string::npos) << restart.out;
  // Breaks are given as byte positions in the joined title. The first is therefore the size of
  // volume 1, and the second the sizes of volumes 1 and 2 together.
  struct stat first, second;
  ASSERT_EQ(stat(samplePath("dvd-restart/vts_01_1.vob").c_str(), &first), 0);
  ASSERT_EQ(stat(samplePath("dvd-restart/vts_01_2.vob").c_str(), &second), 0);
  // Several pieces stop right after a decimal point or before a number, which leaves the digits
  // that follow open.
  const std::string lines[] = {
      "\ntime line: 2 clock breaks\n",
      "\nbreak 1: byte " + std::to_string(first.st_size) + " in vts_01_2.vob, SCR 20.",
      " s -> 0.000 s, at 0:00:20.",
      "\nbreak 2: byte " + std::to_string(first.st_size + second.st_size) + " in vts_01_3.vob, SCR ",
      " s -> 0.000 s, at 0:00:40.",
      " s): restart/backward\n",
      "\nduration: 0:01:00.",
      "\nvideo 0xE0: first 0.540 s (0:00:00.540), last 60.",
      "\naudio 0x80 in 0xBD: first 0.535 s (0:00:00.535), last 60.",
  };
  for (const std::string& line : lines) EXPECT_NE(restart.out.find(line), std::string::npos) << line << "\n" << restart.out;

  // An AC3 track, an MPEG audio track and no audio at all, each with a clock that runs straight
  // through.
  struct Case {
    std::string file;
    std::string streams;
  } cases[] = {
      {samplePath("dvd-title/vts_01_1.vob"), "\nvideo 0xE0: first 0.540 s"},
      {realSamplePath("pypydemo_test.mpg"), "\naudio 0xC0: first 0.533 s"},
      {realSamplePath("xineui_logo.mpg"), "\naudio: none\n"},
  };
  for (const Case& c : cases) {
    const InfoRun r = info(quoted(c.file) + " --timeline");
    ASSERT_EQ(r.status, 0) << c.file << "\n" << r.err;
    EXPECT_NE(r.out.find("\ntime line: 0 clock breaks\nduration: "), std::string::npos) << c.file << "\n" << r.out;
    EXPECT_EQ(r.out.find("\nbreak "), std::string::npos) << c.file;
    EXPECT_NE(r.out.find(c.streams), std::string::npos) << c.file << "\n" << r.out;
  }
  // Without the flag there is no time line.
  EXPECT_EQ(info(quoted(realSamplePath("pypydemo_test.mpg"))).out.find("time line"), std::string::npos);
}

TEST(CliInfo, UnreadableFile) {
  const std::string dir = makeTempDir("clinoread");
  // Opens the folder to other users, so that the refusal comes from the file's own mode and not
  // from the path to it.
  chmod(dir.c_str(), 0755);
  const std::string path = dir + "/secret.vob";
  PsWriter w;
  w.pack(0, 1000).pes(0xE0, Bytes(100, 1));
  ASSERT_TRUE(w.writeTo(path));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Root reads any file, so run the program as an ordinary user then.
  std::string prefix;
  // The mode bits do not stop root, so the program is started under user and group id 65534
  // instead.
  if (geteuid() == 0) {
    if (runCommand("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv missing";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // If that user cannot reach the program, the shell's own error would look like a failed test,
    // so the test is skipped.
    if (runCommand(prefix + "test -x '" + binPath("quarn-mpeg") + "'") != 0)
      GTEST_SKIP() << "the program is not reachable for the unprivileged user";
  }
  const InfoRun r = info(quoted(path), prefix);
  // The same code and message as for a folder given as input.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, openError);
}

}  // namespace
}  // namespace quarn::test
