// The settings record: its stored layout, the defaults, and the settings
// file (round trip, foreign or damaged contents, atomic saves).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/ConversionSettings.h"
#include "settings/SettingsStore.h"
#include "settings/UiPort.h"
#include "support/Samples.h"

namespace quarn {
namespace {

// Exercises saving and loading of the settings record with real files in temporary folders, plus
// the numbered messages. The tests write a record or raw bytes, load them back and compare fields,
// bytes and return values; loadOrDefaultSettings returns false when it had to fall back to the
// defaults. That fallback also stores the defaults and calls showWelcome, so the count kept here
// tells a first start from a later one. Offsets, padding and array ends matter because the record
// is compared with its file image byte by byte.
struct CountingUi : UiPort {
  int welcomes = 0;
  void showWarning(const std::string&) override {}
  void showNotice(const std::string&) override {}
  void showWelcome() override { ++welcomes; }
};

// Copies the bytes out, because casting the char pointer to T could break alignment and aliasing
// rules. The offset is not checked against the size, so callers must check the length first.
template <typename T>
T readAt(const std::vector<char>& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// A file that cannot be opened gives an empty vector, which the size checks of the callers then
// report.
std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The stream is closed when the function returns, so the contents can be read by the next call.
// Zero bytes still create the file, as the empty-file case needs.
void writeBytes(const std::string& path, const void* data, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

TEST(SettingsFile, DefaultsAreStoredAtTheirOffsetsAndReadBackOnNextStart) {
  // The folders sub/dir are not made here, so storing the defaults has to create them.
  std::string path = test::makeTempDir("settings") + "/sub/dir/Config";
  CountingUi ui;
  ConversionSettings s;
  EXPECT_FALSE(loadOrDefaultSettings(s, path, &ui));  // no file yet
  EXPECT_EQ(ui.welcomes, 1);

  std::vector<char> bytes = fileBytes(path);
  // Must stop the test on a mismatch: the reads below use fixed offsets up to the end of the
  // record.
  ASSERT_EQ(bytes.size(), 10400u);
  // Offsets and values as the stored format fixes them, read from the file.
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0000), 563);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0008), 1);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x000C), 1);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0010), 1);
  // The default length agrees with the default time base: 120 s * 25 / 1 = 3000 frames, the value
  // at 0x0020.
  EXPECT_EQ(readAt<double>(bytes, 0x0018), 120.0);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0020), 3000);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0024), 0);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x002C), 1);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0030), 5000);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0034), 352);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0038), 288);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x003C), 25);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0040), 1);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0044), 0x00FFFFFF);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0050), 288);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0058), 352);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0070), 1);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0074), 1);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0078), 1);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x007C), 1);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0080), 2);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0084), 44100);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x0088), 1);
  EXPECT_EQ(readAt<int32_t>(bytes, 0x1890), 4);
  std::string home = homeFolder();
  // Builds the string up to the first zero byte, so this relies on the text being terminated
  // inside its array. The four texts checked here start 0x400 bytes apart, from 0x0490 to 0x1090.
  EXPECT_EQ(std::string(bytes.data() + 0x0890), home + "/videoOut");
  EXPECT_EQ(std::string(bytes.data() + 0x1090), home + "/audioOut");
  EXPECT_EQ(bytes[0x0490], 0);
  EXPECT_EQ(bytes[0x0C90], 0);
  // The last 4096 bytes (0x18A0 = 6304 up to 10400) are zero by default. ASSERT stops at the first
  // wrong byte, where EXPECT could report thousands.
  for (std::size_t i = 0x18A0; i < 10400; ++i) ASSERT_EQ(bytes[i], 0) << "offset " << i;

  // Second start: the stored record is kept, no Welcome, firstRun cleared.
  ConversionSettings again;
  EXPECT_TRUE(loadOrDefaultSettings(again, path, &ui));
  EXPECT_EQ(ui.welcomes, 1);
  EXPECT_EQ(again.firstRun, 0);
  EXPECT_EQ(again.framesToCompile, 3000);
}

TEST(SettingsFile, RoundTripKeepsEveryByte) {
  std::string path = test::makeTempDir("settings") + "/Config";
  ConversionSettings s;
  fillDefaults(s, "/home/x");
  s.outputWidth = 720;
  s.sampleRate = 48000;
  s.outputKind = 1;
  s.aviSettingsStored = 1;
  // Multiples of 7 modulo 256 run through all 256 byte values before repeating, so a shifted or
  // shortened copy does not match.
  for (std::size_t i = 0; i < sizeof s.aviSettings; ++i) s.aviSettings[i] = static_cast<unsigned char>(i * 7);
  std::strcpy(s.audioOutputName, "/tmp/sound");
  ASSERT_TRUE(saveSettings(s, path));
  ConversionSettings back;
  // A fill that differs from the saved record makes bytes that the load leaves untouched show up
  // in the comparison.
  std::memset(&back, 0x33, sizeof back);
  CountingUi ui;
  ASSERT_TRUE(loadOrDefaultSettings(back, path, &ui));
  EXPECT_EQ(ui.welcomes, 0);
  // Loading clears firstRun, so the expected record has to follow before the two are compared.
  s.firstRun = 0;
  // memcmp also covers padding between the fields, so this holds only while the record is saved
  // and loaded as a whole.
  EXPECT_EQ(std::memcmp(&s, &back, sizeof s), 0);
  // No temporary file stays behind after a save.
  struct stat st;
  EXPECT_NE(::stat((path + ".tmp." + std::to_string(::getpid())).c_str(), &st), 0);
}

// Stored contents that must give the defaults (and the Welcome dialog).
TEST(SettingsFile, ForeignOrDamagedContentsGiveDefaults) {
  struct Case {
    const char* name;
    std::vector<char> contents;
  };
  ConversionSettings older;
  fillDefaults(older, "/h");
  // Complete and well formed, but one version behind 563. The width of 720 would show if any of
  // the old values were carried over into the defaults.
  older.version = 562;
  older.outputWidth = 720;
  std::vector<char> olderBytes(reinterpret_cast<char*>(&older), reinterpret_cast<char*>(&older) + sizeof older);
  std::vector<char> shortBytes(olderBytes.begin(), olderBytes.begin() + 3);  // version cut off
  // Has the full record length, so the size alone cannot give it away; its version field reads as
  // 0xEEEEEEEE.
  std::vector<char> garbage(10400, '\xEE');
  const Case cases[] = {
      {"version 562", olderBytes}, {"empty file", {}}, {"three bytes", shortBytes}, {"garbage", garbage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = test::makeTempDir("settings") + "/Config";
    writeBytes(path, c.contents.data(), c.contents.size());
    CountingUi ui;
    ConversionSettings s;
    EXPECT_FALSE(loadOrDefaultSettings(s, path, &ui));
    EXPECT_EQ(ui.welcomes, 1);
    EXPECT_EQ(s.version, 563);
    EXPECT_EQ(s.outputWidth, 352);
    EXPECT_EQ(s.framesToCompile, 3000);
    EXPECT_EQ(fileBytes(path).size(), 10400u);  // the defaults were stored
  }
}

TEST(SettingsFile, ShortRecordOfTheRightVersionKeepsWhatWasReadOverZeros) {
  std::string path = test::makeTempDir("settings") + "/Config";
  ConversionSettings s;
  fillDefaults(s, "/h");
  s.outputWidth = 640;
  // 0x40 = 64 bytes take in the width at 0x0034 and the numerator at 0x003C, while the denominator
  // at 0x0040 is the first field left out.
  writeBytes(path, &s, 0x40);  // up to the time base denominator
  ConversionSettings back;
  CountingUi ui;
  EXPECT_TRUE(loadOrDefaultSettings(back, path, &ui));
  EXPECT_EQ(back.outputWidth, 640);
  EXPECT_EQ(back.timeBaseNumerator, 25);
  // The default would be 1: fields beyond the end of a short file come back as zero and are not
  // filled in from the defaults.
  EXPECT_EQ(back.timeBaseDenominator, 0);
  EXPECT_EQ(back.videoOutputName[0], 0);
}

TEST(SettingsFile, TextsWithoutTerminatorAreCutAtTheirArrayEnd) {
  std::string path = test::makeTempDir("settings") + "/Config";
  ConversionSettings s;
  fillDefaults(s, "/h");
  // Fills the last element too, so the stored array holds no terminator. Loading has to put one
  // there, which leaves a length of one less than the array size.
  std::memset(s.videoOutputName, 'v', sizeof s.videoOutputName);
  std::memset(s.audioOutputName, 'a', sizeof s.audioOutputName);
  ASSERT_TRUE(saveSettings(s, path));
  ConversionSettings back;
  // A null port is enough here, since a stored record of the current version brings up no Welcome.
  ASSERT_TRUE(loadOrDefaultSettings(back, path, nullptr));
  EXPECT_EQ(std::strlen(back.videoOutputName), sizeof back.videoOutputName - 1);
  EXPECT_EQ(std::strlen(back.audioOutputName), sizeof back.audioOutputName - 1);
}

TEST(SettingsFile, FailedSaveKeepsThePreviousFile) {
  std::string dir = test::makeTempDir("settings");
  std::string path = dir + "/Config";
  ConversionSettings s;
  fillDefaults(s, "/h");
  ASSERT_TRUE(saveSettings(s, path));
  // A folder in place of the temporary file makes the new save fail.
  ASSERT_EQ(::mkdir((path + ".tmp." + std::to_string(::getpid())).c_str(), 0700), 0);
  s.outputWidth = 16;
  EXPECT_FALSE(saveSettings(s, path));
  ConversionSettings back;
  // 352 is also the default width, so the true result of the load matters as much as the value: it
  // shows that a stored record was still there.
  ASSERT_TRUE(loadSettings(back, path));
  EXPECT_EQ(back.outputWidth, 352);
}

TEST(SettingsFile, PathFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied before the first setenv, which may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/some/where", 1);
  EXPECT_EQ(defaultSettingsPath(), "/some/where/Quarn Development/Quarn MPEG/Config");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(defaultSettingsPath(), homeFolder() + "/.config/Quarn Development/Quarn MPEG/Config");
  // The environment is shared by the whole process, so later tests need the old value back. If
  // there was none, the unsetenv above has already restored that state. The checks use EXPECT so
  // that a failure still reaches this line.
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST(Messages, NumberedTexts) {
  // Keeps the warnings in the order shown and drops notices. It can leave out showWelcome only
  // because UiPort has a body for it.
  struct Recorder : UiPort {
    std::vector<std::string> shown;
    void showWarning(const std::string& t) override { shown.push_back(t); }
    void showNotice(const std::string&) override {}
  } ui;
  showMessage(ui, 1);
  showMessage(ui, 6);
  showMessage(ui, 1000);
  showMessage(ui, 3);
  // Four calls leave two warnings, so numbers without a warning text must add no entry, not even
  // an empty one. ASSERT guards the indexing below.
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0], "The number is not divisible by 16");
  EXPECT_EQ(ui.shown[1], "An error ocurred when opening the file");
}

}  // namespace
}  // namespace quarn
