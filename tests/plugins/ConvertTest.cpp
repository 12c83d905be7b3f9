// `quarn-mpeg convert` end to end on the generated samples: the real
// decoder, post-processing, host and plug-ins; ffprobe and ffmpeg check the
// files it writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <sstream>
#include <thread>

#include "ConvertRunner.h"
#include "Probe.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

// One conversion and the facts its result must show. The name becomes part of the generated test's
// name, so keep it unique and made of letters and digits. The extension must be the one the
// program adds itself, which depends on the sound too: MPEG with audio gives .mpg, without it
// .m1v.
struct ConvertCase {
  const char* name;
  const char* sample;
  const char* args;
  const char* extension;
  const char* videoCodec;
  int width, height;
  // Compared as text with the probed rate and later split at its slash, so it must be the exact
  // fraction: 30000/1001, not 29.97.
  const char* frameRate;
  // Must match both the count the command prints and the count found in the file.
  int frames;
  const char* audioCodec;  // nullptr: no audio stream
  int audioRate;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a case would be printed
// as the raw bytes of the struct.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

// Frame counts follow from the limit given: --frames n yields n, and --seconds yields the whole
// frames that fit, so 1 second at 30000/1001 is 29 frames (29.97 cut down) and 2 seconds at 25/1
// are 50.
const ConvertCase kCases[] = {
    {"PalDvdToAviWithPcm", "pal-dvd.vob", "--format avi --size 352x288 --frames 25 --audio decode --rate 44100",
     ".avi", "mpeg4", 352, 288, "25/1", 25, "pcm_s16le", 44100},
    {"NtscDvdToMpegProgramStream", "ntsc-dvd.vob",
     "--format mpeg --size 352x240 --frames 30 --audio decode --rate 48000", ".mpg", "mpeg1video", 352, 240,
     "30000/1001", 30, "mp2", 48000},
    {"VcdToMpegProgramStreamWithItsSound", "pal-vcd.mpg", "--format mpeg --frames 20", ".mpg", "mpeg1video", 352,
     288, "25/1", 20, "mp2", 44100},
    {"VcdWithoutAudioGivesElementaryStream", "pal-vcd.mpg", "--format mpeg --frames 20 --audio none", ".m1v",
     "mpeg1video", 352, 288, "25/1", 20, nullptr, 0},
    {"VcdToAviWithPcmByDefault", "pal-vcd.mpg", "--format avi --frames 25", ".avi", "mpeg4", 352, 288, "25/1", 25,
     "pcm_s16le", 44100},
    {"FilmTo23976Mjpeg", "film-pulldown.vob",
     "--format avi --fps 23.976 --size 320x240 --frames 24 --audio none --plugin-option codec=mjpeg", ".avi",
     "mjpeg", 320, 240, "24000/1001", 24, nullptr, 0},
    {"PalTo24H264SameRate", "pal-dvd-stereo.vob",
     "--format avi --fps 24 --size 176x144 --frames 24 --audio decode --rate same --plugin-option codec=h264",
     ".avi", "h264", 176, 144, "24/1", 24, "pcm_s16le", 48000},
    {"PalTo30Ffv1", "pal-dvd.vob",
     "--format avi --fps 30 --size 176x144 --frames 30 --audio none --plugin-option codec=ffv1", ".avi", "ffv1", 176,
     144, "30/1", 30, nullptr, 0},
    {"PalTo2997Huffyuv", "pal-dvd.vob",
     "--format avi --fps 29.97 --size 176x144 --seconds 1 --audio decode --plugin-option codec=huffyuv", ".avi",
     "huffyuv", 176, 144, "30000/1001", 29, "pcm_s16le", 48000},  // stored "Same as input"
    {"PalDvdToDvdMpeg2Ac3", "pal-dvd.vob",
     "--format mpeg --size 720x576 --frames 25 --audio decode --plugin-option video=mpeg2 --plugin-option audio=ac3",
     ".mpg", "mpeg2video", 720, 576, "25/1", 25, "ac3", 48000},
    {"PalDvdUpToHd720", "pal-dvd.vob", "--format avi --size 1280x720 --frames 10 --audio none", ".avi", "mpeg4", 1280,
     720, "25/1", 10, nullptr, 0},
    {"DvdTitleSecondsToAvi", "dvd-title/vts_01_1.vob", "--format avi --seconds 2 --audio decode --idct 3", ".avi",
     "mpeg4", 352, 288, "25/1", 50, "pcm_s16le", 48000},
};

class Convert : public ::testing::TestWithParam<ConvertCase> {};

// Checks what the command prints first, then the facts probed from the file, and the decode errors
// last, so a failure shows how far the output was right.
TEST_P(Convert, WritesAValidFileWithTheExpectedFacts) {
  const ConvertCase& c = GetParam();
  const std::string base = makeTempDir("convert") + "/out";
  // The output name goes in without an extension; the line searched for below shows which one the
  // program added.
  ConvertResult r = runConvert(shellQuote(samplePath(c.sample)) + " -o " + shellQuote(base) + " " + c.args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string output = base + c.extension;
  EXPECT_NE(r.out.find("video: " + output + "\n"), std::string::npos) << r.out;
  // The newline is part of the search so that a longer number cannot pass: without it "frames
  // delivered: 25" would also be found in "frames delivered: 250".
  EXPECT_NE(r.out.find("frames delivered: " + std::to_string(c.frames) + "\n"), std::string::npos) << r.out;

  auto streams = probeStreams(output);
  const StreamFacts* v = firstOfType(streams, "video");
  // Fatal, because the checks after it dereference the pointer.
  ASSERT_NE(v, nullptr) << output;
  EXPECT_EQ(v->codec, c.videoCodec);
  EXPECT_EQ(v->width, c.width);
  EXPECT_EQ(v->height, c.height);
  EXPECT_EQ(v->frameRate, c.frameRate);
  EXPECT_EQ(v->frames, c.frames);
  const StreamFacts* a = firstOfType(streams, "audio");
  if (!c.audioCodec) {
    // Without sound the file must have no audio stream at all; an empty one would fail here.
    EXPECT_EQ(a, nullptr);
  } else {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, c.audioCodec);
    EXPECT_EQ(a->sampleRate, c.audioRate);
    EXPECT_EQ(a->channels, 2);
    size_t slash = std::string(c.frameRate).find('/');
    // atof stops at the slash, so the first call reads the numerator and the second, started one
    // character after the slash, the denominator: "30000/1001" gives 30000 / 1001 = 29.97.
    const double fps = std::atof(c.frameRate) / std::atof(c.frameRate + slash + 1);
    // Sound must last as long as the picture: 29 frames at 29.97 per second need 0.968 s of audio,
    // give or take 0.06 s.
    EXPECT_NEAR(audioSeconds(output), c.frames / fps, 0.06);
  }
  EXPECT_EQ(decodeErrors(output), "");
}

INSTANTIATE_TEST_SUITE_P(Samples, Convert, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Crop then letterbox: the frame has the crop's size and black bars of the
// letterbox's sizes at its edges (lossless FFV1, so black is exactly 0).
TEST(ConvertPicture, CropAndLetterboxGiveTheSizeAndBlackBars) {
  const std::string base = makeTempDir("crop") + "/out";
  // The crop ends in the width and height expected below, 288 and 256. The letterbox adds nothing
  // to that size: its bars cover 16 rows at the top, 24 at the bottom, 8 columns on the left and
  // 12 on the right of the cropped frame.
  ConvertResult r = runConvert(shellQuote(samplePath("pal-dvd.vob")) + " -o " + shellQuote(base) +
                               " --format avi --plugin-option codec=ffv1 --size 352x288 --keep-aspect off"
                               " --crop 0,32,288,256 --letterbox 16,24,8,12 --frames 3 --audio none");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto streams = probeStreams(base + ".avi");
  const StreamFacts* v = firstOfType(streams, "video");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->width, 288);
  ASSERT_EQ(v->height, 256);
  std::vector<uint8_t> pixels = decodeVideo(base + ".avi", "bgr0");
  // Three frames of 288 x 256 pixels at 4 bytes each: 884,736 bytes. Fatal, because the lambdas
  // below index without a range check.
  ASSERT_EQ(pixels.size(), size_t(288) * 256 * 4 * 3);
  // Has no frame index, so it reads the first of the three frames.
  auto at = [&](int x, int y, int ch) { return int(pixels[(size_t(y) * 288 + x) * 4 + ch]); };
  // The fourth byte of a bgr0 pixel is padding and is left out of the test.
  auto isBlack = [&](int x, int y) { return at(x, y, 0) == 0 && at(x, y, 1) == 0 && at(x, y, 2) == 0; };
  int barPixels = 0, barBlack = 0, inside = 0, insideLit = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 288; ++x) {
      // True for rows 0 to 15 and 232 to 255, and for columns 0 to 7 and 276 to 287.
      const bool bar = y < 16 || y >= 256 - 24 || x < 8 || x >= 288 - 12;
      if (bar) {
        ++barPixels;
        barBlack += isBlack(x, y);
      } else if (y >= 20 && y < 256 - 28 && x >= 12 && x < 288 - 16) {
        // Reached for rows 20 to 227 and columns 12 to 271, which leaves a margin of 4 pixels next
        // to each bar. Pixels in that margin are counted neither as bar nor as picture.
        ++inside;
        insideLit += !isBlack(x, y);
      }
    }
  // Bars allow no exception: all 15,840 pixels outside the inner 268 x 216 area must be black.
  EXPECT_EQ(barBlack, barPixels) << "bars not black";
  // The picture may have some black pixels of its own, so more than nine tenths is enough: over
  // 48,672 of the 54,080 counted.
  EXPECT_GT(insideLit, inside * 9 / 10) << "the picture is missing inside the bars";
}

// --keep-aspect and --filter reach the picture: a 16:9 source in a 352x288
// frame (a 4:3 screen) is 215 rows high with the aspect kept, with black
// bars of 37 rows above and 36 below; without it the picture fills the
// frame. The nearest-neighbour picture differs from the bicubic one.
TEST(ConvertPicture, KeepAspectAndFilterFlagsReachThePicture) {
  // Converts one frame with the given flags and returns it as grey, one byte per pixel. Runs that
  // differ in a single flag can then be compared directly.
  auto convert = [](const std::string& flags) {
    const std::string base = makeTempDir("flags") + "/out";
    ConvertResult r = runConvert(shellQuote(samplePath("pal-dvd-stereo.vob")) + " -o " + shellQuote(base) +
                                 " --format avi --plugin-option codec=ffv1 --size 352x288 --frames 1 --audio none " +
                                 flags);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not compile
    // in a lambda that returns the picture. The size checks below stop the test if a run produced
    // nothing.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return decodeVideo(base + ".avi", "gray");
  };
  auto rowMax = [](const std::vector<uint8_t>& picture, int y) {
    // Brightest pixel of the row; 0 therefore proves that the whole row is black.
    int m = 0;
    for (int x = 0; x < 352; ++x) m = std::max(m, int(picture[size_t(y) * 352 + x]));
    return m;
  };
  std::vector<uint8_t> kept = convert("--keep-aspect on --filter bicubic");
  std::vector<uint8_t> filled = convert("--keep-aspect off --filter bicubic");
  std::vector<uint8_t> nearest = convert("--keep-aspect off --filter nearest");
  ASSERT_EQ(kept.size(), size_t(352 * 288));
  ASSERT_EQ(filled.size(), kept.size());
  ASSERT_EQ(nearest.size(), kept.size());
  // The bars are rows 0 to 36 and, after 215 picture rows, 252 to 287. Testing both ends of each
  // bar catches one that is too narrow.
  for (int y : {0, 36, 252, 287}) EXPECT_EQ(rowMax(kept, y), 0) << "row " << y;
  // Three rows inside the picture's first row (37) and last row (251), so bars that are clearly
  // too wide fail here.
  for (int y : {40, 248}) EXPECT_GT(rowMax(kept, y), 0) << "row " << y;
  for (int y : {0, 287}) EXPECT_GT(rowMax(filled, y), 0) << "row " << y;
  // These two runs differ in the filter alone, so equal pictures would mean that the flag had no
  // effect.
  EXPECT_NE(filled, nearest);
}

// --start puts the run at a byte position: the first frame written is the
// picture ffmpeg decodes shortly after the first video packet at that
// position (the decoder starts at the next whole GOP).
TEST(ConvertStart, StartsAtTheBytePosition) {
  const std::string sample = samplePath("pal-dvd.vob");
  // ffmpeg's own pictures, small and grey, for finding ours among them.
  std::string reference;
  // Raw video arrives in the string as bytes without any framing; frame n starts at n times the
  // frame size.
  ASSERT_EQ(runCommand("ffmpeg -nostdin -v error -i " + shellQuote(sample) +
                           " -map 0:v:0 -vf scale=176:144 -f rawvideo -pix_fmt gray - 2>/dev/null",
                       &reference), 0);
  // One grey byte per pixel: 25,344 bytes a frame.
  const size_t frameBytes = 176 * 144;
  const size_t referenceFrames = reference.size() / frameBytes;
  // Also stops the test when ffmpeg delivered nothing, where every search would otherwise answer
  // frame 0.
  ASSERT_GT(referenceFrames, 1000u);
  // Index of the reference frame with the smallest sum of squared differences. The two pictures
  // come from different decoders and scalers, so the nearest one is sought instead of an equal
  // one.
  auto bestMatch = [&](const std::vector<uint8_t>& picture) {
    size_t best = 0;
    double bestError = 1e30;
    for (size_t n = 0; n < referenceFrames; ++n) {
      double error = 0;
      for (size_t i = 0; i < frameBytes; ++i) {
        // The reference is held in chars, which may be signed: without the cast a grey of 200
        // could read as -56 and spoil the distance.
        const double d = double(picture[i]) - uint8_t(reference[n * frameBytes + i]);
        error += d * d;
      }
      // Strictly less, so among equally near frames, as in a still scene, the earliest wins.
      if (error < bestError) bestError = error, best = n;
    }
    return best;
  };
  // The frame index of the first video packet at or after a byte position.
  std::string packets;
  // ffprobe prints the fields in its own order, not in the order asked for: each line reads time
  // stamp, comma, position. The parsing below depends on that.
  ASSERT_EQ(runCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pos,pts_time -of csv=p=0 " +
                           shellQuote(sample), &packets), 0);
  std::string startText;
  // The stream's clock need not begin at 0, so its start time is subtracted before a time stamp is
  // turned into a frame index.
  ASSERT_EQ(runCommand("ffprobe -v error -select_streams v:0 -show_entries stream=start_time -of csv=p=0 " +
                           shellQuote(sample), &startText), 0);
  const double streamStart = std::atof(startText.c_str());
  // The same position in two forms: the text for the command line and the share of the file it
  // stands for. A negative share marks a text that is already a byte count.
  struct Case {
    const char* start;
    double fraction;
  } cases[] = {{"0", 0.0}, {"50%", 0.5}, {"20000000", -1}};
  std::string sizeText;
  runCommand("stat -c %s " + shellQuote(sample), &sizeText);
  const double sampleBytes = std::atof(sizeText.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // For "50%" this is half the file size, for "20000000" the number itself.
    const double position = c.fraction >= 0 ? c.fraction * sampleBytes : std::atof(c.start);
    // Stays negative if no packet lies at or after the position, which the assertion after the
    // loop reports.
    double firstTime = -1;
    // Made anew for each case so that the search starts at the first packet again.
    std::istringstream lines(packets);
    std::string line;
    while (std::getline(lines, line)) {
      const double pts = std::atof(line.c_str());
      // Reads what follows the comma; atof ignores anything after the number.
      const double pos = std::atof(line.substr(line.find(',') + 1).c_str());
      if (pos >= position) {
        firstTime = pts;
        break;
      }
    }
    ASSERT_GE(firstTime, 0);
    const std::string base = makeTempDir("start") + "/out";
    // Size and aspect setting repeat the plain scaling of the reference, since the comparison goes
    // pixel by pixel; the lossless codec adds no error of its own.
    ConvertResult r = runConvert(shellQuote(sample) + " -o " + shellQuote(base) + " --start " + c.start +
                                 " --format avi --size 176x144 --keep-aspect off --frames 3 --audio none"
                                 " --plugin-option codec=ffv1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<uint8_t> ours = decodeVideo(base + ".avi", "gray");
    ASSERT_GE(ours.size(), frameBytes);
    // Keeps the first of the frames written, the one whose place in the sample is in question.
    ours.resize(frameBytes);
    // Seconds since the stream's start times 25 frames per second: a packet 10 s in gives frame
    // 250.
    const double expected = (firstTime - streamStart) * 25;
    const size_t found = bestMatch(ours);
    // The window is lopsided because decoding begins at the next whole GOP, usually later than the
    // packet found. For an expected frame 250 it accepts 248 to 290, the upper 40 frames being 1.6
    // s.
    EXPECT_GE(double(found), expected - 2);
    EXPECT_LE(double(found), expected + 40) << "expected near frame " << expected;
  }
}

// The two AC-3 tracks of two-audio.vob carry different tones: the 5.1 track
// a 262 Hz family (its stereo downmix mixes 196 to 392 Hz into the left
// channel), the stereo track 1000 Hz on the left. The track chosen must be
// the one converted.
int zeroCrossingsPerSecond(const std::vector<int16_t>& stereo, int rate) {
  int crossings = 0;
  // Samples are interleaved, so the even indices are the left channel. Each change of sign between
  // neighbours counts once, and a plain tone changes sign twice per period: 1000 Hz gives about
  // 2000 a second.
  for (size_t i = 2; i < stereo.size(); i += 2) crossings += (stereo[i - 2] < 0) != (stereo[i] < 0);
  // Half the sample count divided by the rate is the length in seconds. The input must not be
  // empty, as that length is the divisor.
  return int(crossings / (double(stereo.size() / 2) / rate));
}

TEST(ConvertStreams, AudioStreamFlagPicksTheTrack) {
  // The two crossing ranges do not overlap, so converting the wrong track fails in either case:
  // 262 Hz crosses about 524 times a second, 1000 Hz about 2000 times.
  struct Track {
    const char* id;
    int channels;  // of the copied stream
    int lowCrossings, highCrossings;  // per second, left channel
  } tracks[] = {{"0x80", 6, 400, 900}, {"0x81", 2, 1800, 2300}};
  for (const Track& t : tracks) {
    SCOPED_TRACE(t.id);
    const std::string dir = makeTempDir("streams");
    // The first run copies the track, which keeps its own channel count and so tells 5.1 from
    // stereo. The sound goes to a file of its own, again named without an extension.
    ConvertResult copy = runConvert(shellQuote(samplePath("two-audio.vob")) + " -o " + shellQuote(dir + "/v") +
                                    " --audio-out " + shellQuote(dir + "/a") + " --format mpeg --size 176x144" +
                                    " --frames 50 --audio copy --video-stream 0xE0 --audio-stream " + t.id);
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_NE(copy.out.find("audio: " + dir + "/a.AC3"), std::string::npos) << copy.out;
    auto streams = probeStreams(dir + "/a.AC3");
    const StreamFacts* a = firstOfType(streams, "audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, "ac3");
    EXPECT_EQ(a->channels, t.channels);

    // The second run decodes the same track to stereo. Channel counts no longer tell the tracks
    // apart there, so the tone has to.
    ConvertResult decode = runConvert(shellQuote(samplePath("two-audio.vob")) + " -o " + shellQuote(dir + "/d") +
                                      " --format avi --size 176x144 --frames 50 --audio decode --rate 48000"
                                      " --audio-stream " + t.id);
    ASSERT_EQ(decode.exitCode, 0) << decode.err;
    std::vector<int16_t> pcm = decodeAudio(dir + "/d.avi");
    // More than 96,000 values is over one second of stereo at 48 kHz, so more than half a second
    // is left to measure after the cut below.
    ASSERT_GT(pcm.size(), size_t(2 * 48000));
    // Skip the first half second (decoder start-up), count the rest.
    std::vector<int16_t> steady(pcm.begin() + 2 * 24000, pcm.end());
    const int crossings = zeroCrossingsPerSecond(steady, 48000);
    EXPECT_GE(crossings, t.lowCrossings);
    EXPECT_LE(crossings, t.highCrossings);
  }
}

TEST(ConvertStreams, UnknownStreamIdsAreRefusedBeforeWriting) {
  // An absent video stream, an absent AC-3 track and an absent MPEG audio stream.
  for (const char* flag : {"--video-stream 0xE5", "--audio-stream 0x85", "--audio-stream 0xC3"}) {
    SCOPED_TRACE(flag);
    const std::string base = makeTempDir("badstream") + "/out";
    ConvertResult r = runConvert(shellQuote(samplePath("two-audio.vob")) + " -o " + shellQuote(base) +
                                 " --format avi --frames 5 " + flag);
    // Status 2 stands for a refused request; a run that fails over its input or while writing ends
    // with 1 in the tests further down.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("no "), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(base + ".avi"));
  }
}

// Invalid values get the program's messages and a non-zero exit before
// anything is written.
TEST(ConvertOptions, InvalidValuesAreRefusedWithTheProgramsMessages) {
  // Each case is meant to reach one particular check. For --size, 350 is no multiple of 16, while
  // 2000 (125 x 16) and 0 are multiples and so must be caught by the range check instead.
  struct Bad {
    const char* args;
    const char* message;
  } cases[] = {
      {"--size 350x288", "The number is not divisible by 16"},
      {"--size 352x2000", "Size is out of range. Try another value"},
      {"--size 0x288", "Size is out of range. Try another value"},
      {"--size big", "This setting is invalid. Read the docs for correct settings"},
      {"--fps 50", "This setting is invalid. Read the docs for correct settings"},
      {"--filter lanczos", "This setting is invalid. Read the docs for correct settings"},
      {"--keep-aspect maybe", "This setting is invalid. Read the docs for correct settings"},
      {"--crop 8,0,352,288", "This setting is invalid. Read the docs for correct settings"},
      {"--crop 8,0,352", "This setting is invalid. Read the docs for correct settings"},
      {"--crop 0,0,300,288", "This setting is invalid. Read the docs for correct settings"},
      {"--letterbox 400,0,0,0", "This setting is invalid. Read the docs for correct settings"},
      {"--audio loud", "This setting is invalid. Read the docs for correct settings"},
      {"--rate 22050", "This setting is invalid. Read the docs for correct settings"},
      {"--frames 0", "The Time you entered is invalid"},
      {"--seconds 0", "The Time you entered is invalid"},
      {"--seconds soon", "The Time you entered is invalid"},
      {"--idct 4", "This setting is invalid. Read the docs for correct settings"},
      {"--start 120%", "This setting is invalid. Read the docs for correct settings"},
      {"--format wmv", "This setting is invalid. Read the docs for correct settings"},
      {"--frames 5 --whole", "exclude each other"},
      {"--bogus", "unknown option '--bogus'"},
      {"--plugin-option colour=red", "Unknown option \"colour\""},
      {"--plugin-option codec=divx", "Bad value \"divx\" for codec"},
      {"--audio decode --audio-stream 0x80 --format mpeg --plugin-option audio=ac3", "AC-3 audio needs MPEG-2"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string base = makeTempDir("invalid") + "/out";
    // A format is added unless the case brings its own; "--format wmv" and the AC-3 case therefore
    // reach the program as written.
    ConvertResult r = runConvert(shellQuote(samplePath("pal-dvd.vob")) + " -o " + shellQuote(base) +
                                 (std::string(c.args).find("--format") == std::string::npos ? " --format avi " : " ") +
                                 c.args);
    EXPECT_EQ(r.exitCode, 2);
    // Searches for a part of the text, so the program may print more around the message.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Covers the names the program can derive here: AVI, MPEG with sound and MPEG without.
    EXPECT_FALSE(fileExists(base + ".avi") || fileExists(base + ".mpg") || fileExists(base + ".m1v"));
  }
}

// The sample's sound is refused for decoding as a request error, status 2, before an output file
// appears.
TEST(ConvertOptions, DecodeOfLayer3AudioIsRefused) {
  const std::string base = makeTempDir("mp3decode") + "/out";
  ConvertResult r =
      runConvert(shellQuote(samplePath("vcd-mp3.mpg")) + " -o " + shellQuote(base) + " --format avi --audio decode");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("needs MPEG audio of Layer I or II"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(base + ".avi"));
}

// --quiet shows only errors that end the run: nothing on stderr for a DVD
// title (without it, the volume list), the results still on stdout.
TEST(ConvertOptions, QuietShowsNothingButErrors) {
  const std::string title = shellQuote(samplePath("dvd-title/vts_01_1.vob"));
  const std::string dir = makeTempDir("convert-quiet");
  // The control run: it proves that this title does write to standard error, without which the
  // empty text expected from the quiet run would show nothing.
  ConvertResult loud = runConvert(title + " -o " + shellQuote(dir + "/loud") + " --frames 10");
  ASSERT_EQ(loud.exitCode, 0) << loud.err;
  EXPECT_NE(loud.err.find("DVD MODE."), std::string::npos) << loud.err;
  ConvertResult quiet = runConvert(title + " -o " + shellQuote(dir + "/quiet") + " --frames 10 --quiet");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(quiet.out.find("frames delivered: 10"), std::string::npos) << quiet.out;
  // A missing input ends the run, so its message must appear in spite of --quiet.
  ConvertResult missing = runConvert(shellQuote(dir + "/none.vob") + " -o " + shellQuote(dir + "/x") + " --quiet");
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.err, "");
}

TEST(ConvertFailures, MissingOutputFolderFailsCleanly) {
  for (const char* format : {"avi", "mpeg"}) {
    SCOPED_TRACE(format);
    // The temporary folder exists but the two levels below it do not, so creating the output file
    // must fail.
    const std::string base = makeTempDir("nofolder") + "/missing/folder/out";
    ConvertResult r = runConvert(shellQuote(samplePath("pal-dvd.vob")) + " -o " + shellQuote(base) +
                                 " --frames 10 --format " + format);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("could not be created"), std::string::npos) << r.err;
    // The system's own reason has to accompany the program's message.
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    // A failed run must not print the result line that a caller might take for success.
    EXPECT_EQ(r.out.find("frames delivered"), std::string::npos) << r.out;
  }
}

// A disk that fills up during the run (the output name leads to /dev/full):
// the plug-in stops, says why, and the command fails instead of hanging.
TEST(ConvertFailures, FullDiskEndsTheRunWithAFailure) {
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string dir = makeTempDir("full");
  // The link sits at the name the program will build from -o and the format. Opening it works, and
  // the writes then fail with "no space left", so the error arises during the run and not at
  // creation.
  ASSERT_EQ(symlink("/dev/full", (dir + "/out.avi").c_str()), 0);
  // Large frames and many of them, so that plenty of data is written while the run is still going
  // on.
  ConvertResult r = runConvert(shellQuote(samplePath("pal-dvd.vob")) + " -o " + shellQuote(dir + "/out") +
                               " --format avi --size 720x576 --frames 200 --audio decode --plugin-option codec=raw");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the conversion failed"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("frames delivered"), std::string::npos) << r.out;
}

// Input that cannot be opened is a failed run, status 1, and must come with some message.
TEST(ConvertFailures, MissingInputFails) {
  ConvertResult r = runConvert("/no/such/file.vob --format avi");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.err.empty());
}

// Ctrl+C during a run cancels it like the Cancel button: the plug-in is
// told the run ended, closes the file, and the file plays.
TEST(ConvertCancel, InterruptLeavesAPlayableFile) {
  const std::string dir = makeTempDir("cancel");
  const std::string base = dir + "/out";
  const std::string errPath = dir + "/stderr";
  // Forked by hand because runConvert returns after the command has ended, while this test needs
  // the process id during the run.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set after the fork, so the test program's own environment stays as it was. The redirections
    // below are likewise the child's own and survive the exec.
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    freopen(errPath.c_str(), "w", stderr);
    freopen("/dev/null", "w", stdout);
    std::string sample = samplePath("pal-dvd.vob");
    // Started without a shell in between: the signal goes straight to the converter, the status is
    // its own, and the arguments need no quoting.
    execl(binPath("quarn-mpeg").c_str(), "quarn-mpeg", "convert", sample.c_str(), "-o", base.c_str(), "--format",
          "avi", "--size", "720x576", "--whole", "--audio", "decode", "--plugin-option", "codec=ffv1",
          static_cast<char*>(nullptr));
    // Reached when the exec fails. _exit ends the child at once, so it neither runs on into the
    // rest of the test nor flushes buffers copied from the parent.
    _exit(127);
  }
  // Wait until the file has grown (frames are being written), then cancel.
  for (int i = 0; i < 200; ++i) {
    // Up to 200 rounds of 50 ms, at least 10 s in all. If the file never grows enough, the signal
    // is sent anyway and the checks below decide.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string out;
    runCommand("stat -c %s " + shellQuote(base + ".avi") + " 2>/dev/null", &out);
    // Until the file exists stat prints nothing, which atoll reads as 0, so the loop goes on; past
    // 4 MiB frames are surely being written.
    if (std::atoll(out.c_str()) > 4 * 1024 * 1024) break;
  }
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False if the signal itself killed the process, which would mean that it had no chance to close
  // the file.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  // The shell convention for an interrupted command: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  auto streams = probeStreams(base + ".avi");
  const StreamFacts* v = firstOfType(streams, "video");
  ASSERT_NE(v, nullptr);
  EXPECT_GT(v->frames, 0);
  // 1500 frames are one minute at 25 per second; a count that high means the interrupt came too
  // late or was ignored.
  EXPECT_LT(v->frames, 1500) << "the run was not cut short";
  ASSERT_NE(firstOfType(streams, "audio"), nullptr);
  // Sound and picture must stop together even when cut at an arbitrary point: 100 frames call for
  // 4 s of audio, within 0.06 s or one and a half frames.
  EXPECT_NEAR(audioSeconds(base + ".avi"), v->frames / 25.0, 0.06);
  EXPECT_EQ(decodeErrors(base + ".avi"), "");
}

}  // namespace
}  // namespace quarn::test
