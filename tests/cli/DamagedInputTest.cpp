// Whole conversions (--whole) of damaged copies, as old discs and bad rips
// have them: a generated PAL DVD stream with a white flash and a 1 kHz beep
// at the same instants every two seconds, and a real-sample program stream.
// For each kind of damage the run must end normally within a time bound,
// with a duration that follows the input's content (within 1 s of the
// undamaged run, in proportion for a cut and for lost sectors), audio as
// long as the video (within one frame), a file ffmpeg decodes without a
// word, and the marks that survive the damage still in sync (each beep
// within one frame of its flash).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ConvertRunner.h"
#include "Probe.h"
#include "support/Damage.h"
#include "support/Samples.h"
#include "support/SyncTitle.h"

namespace quarn::test {
namespace {

constexpr double kFrameSeconds = 0.04;   // the output's 25 fps
constexpr double kRunSecondsBound = 60;  // an undamaged run takes a few seconds
const char* const kFfmpeg = "ffmpeg -nostdin -hide_banner -v error -y ";

// 30 s, 720x576 MPEG-2 at DVD rates with AC-3 stereo; a white frame and a
// 1 kHz tone for 80 ms at 1, 3, 5, ... s, silence and a noisy test pattern
// elsewhere. Bit-exact settings: the same bytes on every run of the test.
bool makeMarkedStream(const std::string& path) {
  const std::string video =
      "testsrc2=size=720x576:rate=25:duration=30,noise=alls=8:allf=t+u:all_seed=7,"
      "drawbox=enable='lt(mod(t+1\\,2)\\,0.08)':color=white:t=fill";
  const std::string audio =
      "aevalsrc=exprs='if(lt(mod(t+1\\,2)\\,0.08)\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000:d=30:c=stereo";
  return runCommand(std::string(kFfmpeg) + "-f lavfi -i \"" + video + "\" -f lavfi -i \"" + audio +
                    "\" -target pal-dvd -aspect 4:3 -bf 2 -g 15 -flags:v +bitexact -fflags +bitexact "
                    "-flags:a +bitexact -threads 4 -c:a ac3 -b:a 192k -ac 2 " + shellQuote(path)) == 0;
}

// 20 s of a real interlaced NTSC stream and its AC-3 track, put into one
// program stream with time stamps on the video (an elementary stream has
// none of its own).
bool makeRealStream(const std::string& path) {
  return runCommand(std::string(kFfmpeg) + "-fflags +genpts -r 30000/1001 -i " +
                    shellQuote(realSamplePath("idtp_source_video.m2v")) + " -i " +
                    shellQuote(realSamplePath("idtp_source_video.ac3")) +
                    " -map 0:v -map 1:a -c copy -t 20 -f vob " + shellQuote(path)) == 0;
}

struct Output {
  int exitCode = -1;
  double runSeconds = 0;
  std::string out, err;
  double videoSeconds = -1, audioSeconds = -1;
  double frameSeconds = kFrameSeconds;
  std::string decodeErrors;
};

Output convertWhole(const std::string& input, const std::string& base) {
  Output o;
  const auto start = std::chrono::steady_clock::now();
  ConvertResult r = runConvert(shellQuote(input) + " -o " + shellQuote(base) +
                               " --format avi --size 176x144 --audio decode --rate 48000 --whole");
  o.runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.exitCode = r.exitCode;
  o.out = r.out;
  o.err = r.err;
  if (r.exitCode != 0) return o;
  const std::string avi = base + ".avi";
  const auto streams = probeStreams(avi);
  if (const StreamFacts* v = firstOfType(streams, "video")) {
    const size_t slash = v->frameRate.find('/');
    const double rate = slash == std::string::npos
                            ? std::atof(v->frameRate.c_str())
                            : std::atof(v->frameRate.c_str()) / std::atof(v->frameRate.c_str() + slash + 1);
    if (rate > 0) {
      o.frameSeconds = 1 / rate;
      o.videoSeconds = static_cast<double>(v->frames) / rate;
    }
  }
  o.audioSeconds = audioSeconds(avi);
  o.decodeErrors = decodeErrors(avi);
  return o;
}

// Onsets (seconds) of the white frames and of the beeps in an output.
struct Marks {
  std::vector<double> flashes, beeps;
};

// The undamaged stream's flashes are pure white, damaged pictures only
// partly; only the beep's tone counts, as a damaged audio frame can decode
// to a burst of noise.
Marks marksOf(const std::string& avi, const std::string& dir) {
  return Marks{flashTimes(avi, dir, 1 / kFrameSeconds, 200), beepTimes(avi, dir, 48000, 1000)};
}

const double* nearest(const std::vector<double>& times, double t, double within) {
  const double* best = nullptr;
  for (const double& x : times)
    if (std::fabs(x - t) <= within && (!best || std::fabs(x - t) < std::fabs(*best - t))) best = &x;
  return best;
}

// Marks whose flash and beep both came through where the undamaged run has
// them (within one frame; a lost first picture or a silenced first audio
// frame of a mark moves its onset further): each beep lies within one
// frame of its flash. Returns how many marks came through.
int checkSurvivingMarks(const Marks& undamaged, const Marks& damaged) {
  int survived = 0;
  for (size_t k = 0; k < undamaged.flashes.size(); ++k) {
    const double* beepBefore = nearest(undamaged.beeps, undamaged.flashes[k], 0.5);
    if (!beepBefore) continue;
    const double* flash = nearest(damaged.flashes, undamaged.flashes[k], kFrameSeconds + 1e-6);
    const double* beep = nearest(damaged.beeps, *beepBefore, kFrameSeconds);
    if (!flash || !beep) continue;
    ++survived;
    EXPECT_LE(std::fabs(*beep - *flash), kFrameSeconds) << "mark at " << *flash << " s";
  }
  return survived;
}

TEST(DamagedInput, WholeConversionsFollowTheContentAndKeepSync) {
  const std::string dir = makeTempDir("damaged-input");
  const std::string marked = dir + "/marked.vob", real = dir + "/real.vob";
  ASSERT_TRUE(makeMarkedStream(marked));
  ASSERT_TRUE(makeRealStream(real));

  struct Case {
    const char* what;
    const std::string* input;
    const char* damage;  // as quarn-damage takes it; seed 1
    double keptFraction; // of the content a run can still show (cut, lost sectors)
  };
  const Case cases[] = {
      {"1 bit in 10^5 flipped", &marked, "flip:1e-5", 1},
      {"1 bit in 10^4 flipped", &marked, "flip:1e-4", 1},
      {"200 zeroed sectors", &marked, "zero:200", -1},
      {"cut at 41 %", &marked, "cut:0.41", 0.41},
      {"20 garbage runs", &marked, "garbage:20", 1},
      {"real sample, 1 bit in 10^4 flipped", &real, "flip:1e-4", 1},
      {"real sample, 20 garbage runs", &real, "garbage:20", 1},
  };
  struct Reference {
    Output output;
    Marks marks;
  };
  std::vector<std::pair<const std::string*, Reference>> undamaged;
  for (const std::string* input : {&marked, &real}) {
    Reference ref;
    ref.output = convertWhole(*input, *input + "-undamaged");
    ASSERT_EQ(ref.output.exitCode, 0) << ref.output.err;
    EXPECT_EQ(ref.output.out.find("damage: "), std::string::npos) << ref.output.out;
    if (input == &marked) ref.marks = marksOf(*input + "-undamaged.avi", dir);
    undamaged.emplace_back(input, ref);
  }
  const Reference& markedRef = undamaged[0].second;
  ASSERT_GE(markedRef.marks.flashes.size(), 14u);
  ASSERT_EQ(markedRef.marks.flashes.size(), markedRef.marks.beeps.size());
  // The reference itself is in sync.
  EXPECT_EQ(checkSurvivingMarks(markedRef.marks, markedRef.marks), static_cast<int>(markedRef.marks.flashes.size()));

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reference& ref = c.input == &marked ? undamaged[0].second : undamaged[1].second;
    std::vector<uint8_t> bytes = readFileBytes(*c.input);
    ASSERT_FALSE(bytes.empty());
    const size_t sizeBefore = bytes.size();
    std::string error;
    DamageReport report;
    ASSERT_TRUE(applyDamage(bytes, c.damage, 1, &error, &report)) << error;
    const std::string copy = dir + "/damaged" + std::to_string(n++) + ".vob";
    ASSERT_TRUE(writeFileBytes(copy, bytes));

    const Output o = convertWhole(copy, copy);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_LT(o.runSeconds, kRunSecondsBound);
    const double full = ref.output.videoSeconds;
    const double kept = c.keptFraction >= 0 ? c.keptFraction
                                            : 1 - static_cast<double>(report.sectorsZeroed) * 2048 / sizeBefore;
    EXPECT_GE(o.videoSeconds, full * kept - 1) << "undamaged " << full << " s";
    EXPECT_LE(o.videoSeconds, full * (c.keptFraction >= 0 ? c.keptFraction : 1) + 1) << "undamaged " << full << " s";
    EXPECT_NEAR(o.audioSeconds, o.videoSeconds, o.frameSeconds);
    EXPECT_EQ(o.decodeErrors, "");
    // The run's sync report tells what the damage did (a damaged copy always
    // has some).
    EXPECT_NE(o.out.find("\n  damage: "), std::string::npos) << o.out;

    if (c.input == &marked) {
      const Marks marks = marksOf(copy + ".avi", dir);
      const int survived = checkSurvivingMarks(ref.marks, marks);
      // Nearly all marks come through these kinds of damage (a lost mark is
      // one whose pictures or audio frames the damage destroyed); a cut
      // keeps those before it.
      const double expected = static_cast<double>(ref.marks.flashes.size()) * (c.keptFraction >= 0 ? c.keptFraction : 1);
      EXPECT_GE(survived, static_cast<int>(expected) - 2);
    }
  }
}

}  // namespace
}  // namespace quarn::test
