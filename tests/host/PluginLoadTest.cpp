// Loading and selection of the output plug-ins with the recording plug-in's
// variants placed under the real file names in a test folder.
#include <gtest/gtest.h>

#include <cstring>

#include "TestPlugins.h"
#include "host/HostHeap.h"
#include "host/HostSuites.h"
#include "host/PluginHost.h"

namespace quarn::host {
namespace {

// The warnings are compared as whole strings, so these texts must match the host's character for
// character, down to the space on each side of the second newline.
const std::string kMpegMessage =
    "There was a problem loading the MPEG plugin.\nMPEG output won't be available. \n Refer to the "
    "documentation to solve the problem.";
const std::string kAviMessage =
    "There was a problem loading the AVI plugin.\nAVI output won't be available. \n Refer to the "
    "documentation to solve the problem.";
const std::string kFatalMessage =
    "There was a problem loading the plugins.\nProgram will exit. \n Refer to the documentation to "
    "solve the problem.";

// Holds everything one host needs during a test. The host works on these settings and this UI
// rather than on copies, which is why tests can read results from both after a load, a selection
// or an edit.
struct Loaded {
  ConversionSettings settings;
  test::RecordingUi ui;
  QuarnHostRecord record{};
  std::unique_ptr<PluginHost> host;
  LoadOutcome outcome = LoadOutcome::NoPlugin;

  // The stored kind is set after the defaults, which would otherwise overwrite it, and before the
  // load, which bases its choice on it.
  Loaded(const std::string& mpeg, const std::string& avi, int storedKind = 0) {
    fillDefaults(settings, nullptr);
    settings.outputKind = storedKind;
    load(mpeg, avi);
  }
  // The record is filled and the callbacks are bound to the UI before any plug-in is loaded,
  // because load() already starts the plug-ins.
  void load(const std::string& mpeg, const std::string& avi) {
    fillHostRecord(record);
    bindCallbacks(&ui, nullptr);
    host = std::make_unique<PluginHost>(settings, ui);
    outcome = host->load(test::pluginFolderWith(mpeg, avi), &record);
  }
  // Members are destroyed only after this body has run, so without the explicit reset the host
  // would unload its plug-ins with the callbacks already unbound.
  ~Loaded() {
    host.reset();
    bindCallbacks(nullptr, nullptr);
  }
};

TEST(PluginLoading, FallbackTable) {
  struct Case {
    const char* mpeg;
    const char* avi;
    // 0 asks for Mpeg and 1 for Avi. The preference holds only if that plug-in turns out usable;
    // otherwise the other one is taken.
    int storedKind;
    LoadOutcome outcome;
    OutputKind current;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"mpeg", "avi", 0, LoadOutcome::BothUsable, OutputKind::Mpeg, {}},
      {"mpeg", "avi", 1, LoadOutcome::BothUsable, OutputKind::Avi, {}},
      {"", "avi", 0, LoadOutcome::OneUsable, OutputKind::Avi, {kMpegMessage}},
      {"mpeg", "", 1, LoadOutcome::OneUsable, OutputKind::Mpeg, {kAviMessage}},
      {"mpeg", "", 0, LoadOutcome::OneUsable, OutputKind::Mpeg, {kAviMessage}},
      // A damaged stored kind counts as Mpeg.
      {"mpeg", "avi", 7, LoadOutcome::BothUsable, OutputKind::Mpeg, {}},
      {"", "avi", -3, LoadOutcome::OneUsable, OutputKind::Avi, {kMpegMessage}},
      // A failed Startup shows nothing; a file without the export, or no
      // library at all, shows the plug-in's message.
      {"failstart", "avi", 0, LoadOutcome::OneUsable, OutputKind::Avi, {}},
      {"mpeg", "noexport", 1, LoadOutcome::OneUsable, OutputKind::Mpeg, {kAviMessage}},
      {"garbage", "avi", 0, LoadOutcome::OneUsable, OutputKind::Avi, {kMpegMessage}},
  };
  for (const Case& c : cases) {
    // Names the table row in any failure message, since all rows share the same expectations.
    SCOPED_TRACE(std::string(c.mpeg) + "/" + c.avi + " kind " + std::to_string(c.storedKind));
    Loaded l(c.mpeg, c.avi, c.storedKind);
    EXPECT_EQ(l.outcome, c.outcome);
    EXPECT_EQ(l.host->current(), c.current);
    // The choice is written back to the settings. With "mpeg", "noexport" and kind 1, the stored
    // value changes from Avi to Mpeg; a value such as 7 or -3 is replaced as well.
    EXPECT_EQ(l.settings.outputKind, static_cast<int32_t>(c.current));
    // Comparing the whole list also catches an extra, repeated or reordered message.
    EXPECT_EQ(l.ui.warnings, c.warnings);
    EXPECT_NE(l.host->currentEntry(), nullptr);
  }
}

TEST(PluginLoading, BothMissingGivesBothMessagesAndTheFatalOne) {
  Loaded l("", "");
  EXPECT_EQ(l.outcome, LoadOutcome::NoPlugin);
  EXPECT_EQ(l.ui.warnings, (std::vector<std::string>{kMpegMessage, kAviMessage, kFatalMessage}));
  EXPECT_EQ(l.host->currentEntry(), nullptr);
}

TEST(PluginLoading, LibrariesStayOrGoAsTheirStateSays) {
  Loaded failed("failstart", "noexport");
  EXPECT_EQ(failed.outcome, LoadOutcome::NoPlugin);
  // Startup failed: its library is unloaded. Export missing: stays loaded.
  EXPECT_EQ(failed.host->slot(OutputKind::Mpeg).library, nullptr);
  // An unusable slot can therefore still own a library, and unload() has to release it and clear
  // the pointer.
  EXPECT_NE(failed.host->slot(OutputKind::Avi).library, nullptr);
  failed.host->unload();
  EXPECT_EQ(failed.host->slot(OutputKind::Avi).library, nullptr);
}

TEST(PluginLoading, FormatEnumerationStopsOnResultOneOrRaw) {
  Loaded l("end0", "raw2");
  // The count includes the call whose result ends the enumeration: "end0" stops at the first call,
  // giving 1, and "raw2" at the third, giving 3.
  EXPECT_EQ(l.host->slot(OutputKind::Mpeg).formatCalls, 1);
  EXPECT_EQ(l.host->slot(OutputKind::Avi).formatCalls, 3);
  Loaded d("mpeg", "avi");
  EXPECT_EQ(d.host->slot(OutputKind::Mpeg).formatCalls, 4);
  // The shared startup record holds what the plug-in started last wrote.
  EXPECT_EQ(d.host->startupRecord().startupWord0, 0x41564920);
}

TEST(PluginLoading, NothingIsLoadedFromTheCurrentFolder) {
  std::string withPlugins = test::pluginFolderWith("mpeg", "avi");
  std::string empty = test::pluginFolderWith("", "");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // Working plug-ins now lie in the current folder while load() is given a different one. A
  // library search that fell back to the current folder would find them and change the outcome.
  ASSERT_EQ(::chdir(withPlugins.c_str()), 0);
  ConversionSettings s;
  fillDefaults(s, nullptr);
  test::RecordingUi ui;
  QuarnHostRecord record{};
  fillHostRecord(record);
  PluginHost host(s, ui);
  // This check must not abort the test: the working folder belongs to the whole process, and the
  // next line has to restore it.
  EXPECT_EQ(host.load(empty, &record), LoadOutcome::NoPlugin);
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST(PluginSelection, SelectOnlyUsablePlugins) {
  Loaded l("mpeg", "");
  // A refused selection leaves the current plug-in as it was.
  EXPECT_FALSE(l.host->select(OutputKind::Avi));
  EXPECT_EQ(l.host->current(), OutputKind::Mpeg);
  Loaded both("mpeg", "avi");
  EXPECT_TRUE(both.host->select(OutputKind::Avi));
  EXPECT_EQ(both.settings.outputKind, 1);
  EXPECT_EQ(both.host->currentEntry(), both.host->slot(OutputKind::Avi).entry);
}

TEST(PluginSettingsBlocks, RestoredFromTheStoredAreaOnlyWhenFlagged) {
  ConversionSettings s;
  fillDefaults(s, nullptr);
  s.aviSettingsStored = 1;
  // A varying pattern tells a restored block from a zeroed or constant one.
  for (std::size_t i = 0; i < sizeof s.aviSettings; ++i) s.aviSettings[i] = static_cast<unsigned char>(i);
  test::RecordingUi ui;
  QuarnHostRecord record{};
  fillHostRecord(record);
  // Counted before the host exists and again after the inner scope has destroyed it, so the two
  // numbers match only if every block made in between was freed.
  std::size_t before = heapLiveBlocks();
  {
    PluginHost host(s, ui);
    ASSERT_EQ(host.load(test::pluginFolderWith("mpeg", "avi"), &record), LoadOutcome::BothUsable);
    // The MPEG flag was not set, so its area is ignored and no block is made.
    EXPECT_EQ(host.slot(OutputKind::Mpeg).settingsBlock, nullptr);
    void* block = host.slot(OutputKind::Avi).settingsBlock;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heapBlockSize(block), 2048);
    EXPECT_EQ(std::memcmp(block, s.aviSettings, 2048), 0);
  }
  EXPECT_EQ(heapLiveBlocks(), before);  // unloading freed the blocks
}

TEST(PluginSettingsBlocks, EditStoresAtMostTheAreaAndNeverReadsThroughNull) {
  Loaded l("mpeg", "avi");
  std::string error;
  // A recognisable fill and a set flag on the MPEG side show whether editing the AVI plug-in
  // spills over.
  std::memset(l.settings.mpegSettings, 0x11, sizeof l.settings.mpegSettings);
  l.settings.mpegSettingsStored = 1;
  // parseSettingsText() and editSettings() take no kind; they act on the selected plug-in.
  ASSERT_TRUE(l.host->select(OutputKind::Avi));
  // The plug-in's dialog makes a 4000-byte block: 2048 bytes are stored.
  ASSERT_TRUE(l.host->parseSettingsText(&l.record, "editSize=4000", &error)) << error;
  l.host->editSettings(&l.record);
  EXPECT_EQ(l.settings.aviSettingsStored, 1);
  EXPECT_EQ(std::memcmp(l.settings.aviSettings, "QEDT", 4), 0);
  // The last byte of the area shows that the copy ran to its end; the remaining 1952 bytes of the
  // 4000-byte block are not stored.
  EXPECT_EQ(l.settings.aviSettings[2047], 0xA5);
  // The MPEG area and flag are untouched.
  EXPECT_EQ(l.settings.mpegSettings[0], 0x11);
  EXPECT_EQ(l.settings.mpegSettingsStored, 1);
  // The dialog leaves no block at all: the area is cleared, nothing read.
  ASSERT_TRUE(l.host->parseSettingsText(&l.record, "editNull=1", &error)) << error;
  l.host->editSettings(&l.record);
  EXPECT_EQ(l.host->slot(OutputKind::Avi).settingsBlock, nullptr);
  for (unsigned char b : l.settings.aviSettings) ASSERT_EQ(b, 0);
  // The flag stays set although there is no block, so the zeroed area counts as stored.
  EXPECT_EQ(l.settings.aviSettingsStored, 1);
}

TEST(PluginSettingsBlocks, SettingsTextErrorsLeaveTheBlockAlone) {
  Loaded l("mpeg", "avi");
  std::string error;
  // A failed parse returns false and names the offending key in the error text, for an unknown key
  // as well as for a bad value.
  EXPECT_FALSE(l.host->parseSettingsText(&l.record, "bogus=1", &error));
  EXPECT_NE(error.find("bogus"), std::string::npos);
  EXPECT_FALSE(l.host->parseSettingsText(&l.record, "notices=x", &error));
  EXPECT_NE(error.find("notices"), std::string::npos);
  // Still 0 after both failures: settings are stored only when the text is accepted.
  EXPECT_EQ(l.settings.mpegSettingsStored, 0);
  ASSERT_TRUE(l.host->parseSettingsText(&l.record, "notices=1,size=3000", &error)) << error;
  EXPECT_EQ(l.settings.mpegSettingsStored, 1);
  // The live block keeps its full 3000 bytes; only the stored copy is cut to 2048.
  EXPECT_EQ(heapBlockSize(l.host->currentSettingsBlock()), 3000);
  EXPECT_EQ(l.settings.mpegSettings[2047], 0x5A);  // only the area's size copied
  EXPECT_EQ(l.settings.aviSettingsStored, 0);
}

}  // namespace
}  // namespace quarn::host
