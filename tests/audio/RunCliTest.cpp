// "quarn-mpeg audio" in its default (Decode chain) mode: the WAV holds
// exactly the PCM the chain hands a plug-in, from the given start byte, at
// the chosen rate, up to the end of the decoded audio; usage errors and
// streams that cannot be decoded give their exit codes and no file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "audio/AudioSource.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A shell word in single quotes.
std::string shellWord(const std::string& text) {
  std::string out(1, '\'');
  out += text;
  out += '\'';
  return out;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(AudioCommand, WavHoldsWhatTheChainHandsOut) {
  const std::string in = samplePath("pal-dvd-stereo.vob");
  const std::string bin = binPath("quarn-mpeg");
  ASSERT_TRUE(fileExists(in) && fileExists(bin));
  struct Case { const char* rate; int hz; int64_t start; };
  const Case cases[] = {{"44100", 44100, 0}, {"same", 48000, 2048 * 3000}, {"48000", 48000, 2048 * 5001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    std::string wav = makeTempDir("asrc-cli") + "/out.wav";
    std::string out;
    std::string command = shellWord(bin) + " audio " + shellWord(in) + " --audio-stream 0x80 --rate ";
    command += c.rate;
    command += " --start " + std::to_string(c.start) + " -o " + shellWord(wav);
    ASSERT_EQ(runCommand(command, &out), 0) << out;
    std::vector<uint8_t> file = readFile(wav);
    ASSERT_GT(file.size(), 44u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(le32(file, 24), static_cast<uint32_t>(c.hz));
    const uint32_t dataBytes = le32(file, 40);
    ASSERT_EQ(dataBytes, file.size() - 44);

    AudioSource source(in.c_str(), 0xBD, 0x80);
    source.seek(c.start);
    ASSERT_EQ(source.startDecoding(c.hz), 1);
    std::vector<uint8_t> expected;
    while (!source.outputEnded()) {
      const uint8_t* p = source.readOutput(c.hz / 25);
      expected.insert(expected.end(), p, p + source.lastOutputDataBytes());
    }
    EXPECT_EQ(dataBytes, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 44));
    std::string probe;
    runCommand("ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 " + shellWord(wav), &probe);
    EXPECT_EQ(probe.substr(0, probe.find('\n')), std::to_string(c.hz) + ",2");
  }
}

TEST(AudioCommand, ErrorsGiveTheirExitCodesAndNoFile) {
  const std::string bin = binPath("quarn-mpeg");
  ASSERT_TRUE(fileExists(bin));
  std::string dir = makeTempDir("asrc-cli-err");
  struct Case { std::string args; int code; };
  const Case cases[] = {
      {shellWord(samplePath("vcd-mp3.mpg")), 5},                      // Layer III: not decoded
      {shellWord(samplePath("pal-dvd.vob")) + " --audio-stream 0x83", 2},  // no such stream
      {shellWord(samplePath("pal-dvd.vob")) + " --rate 22050", 2},
      {shellWord(dir + "/missing.vob"), 1},
  };
  for (const auto& c : cases) {
    std::string wav = dir + "/x.wav";
    std::string out;
    int rc = runCommand(shellWord(bin) + " audio " + c.args + " -o " + shellWord(wav) + " 2>&1", &out);
    EXPECT_EQ(rc, c.code) << c.args << ": " << out;
    EXPECT_FALSE(fileExists(wav)) << c.args;
  }
}

}  // namespace
}  // namespace quarn::test
