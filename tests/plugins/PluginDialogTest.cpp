// EditSettings shows the plug-in's dialog when the host runs a Qt widget
// application; OK stores the choices in the settings block, Cancel leaves
// the block alone, and contradicting values keep the dialog open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "PluginPaths.h"
#include "Probe.h"
#include "TestHost.h"

namespace quarn::test {
namespace {

// Drives a modal dialog from inside the host call that blocks on it. editWith makes sure the
// single offscreen QApplication from app() exists, queues a polling timer and then makes the call;
// the timer fires in the dialog's own event loop and passes the dialog to the test's lambda. The
// lambda sets widgets by object name and finishes through press, which lets the call return. The
// tests then compare the block's bytes or compile a short run with it and probe the file.
QApplication& app() {
  // QApplication keeps a reference to argc and uses argv for its whole life, so these are static
  // too.
  static int argc = 1;
  static char name[] = "plugin_dialog_test";
  static char* argv[] = {name, nullptr};
  // The platform is picked when the application is constructed, so this has to come first; it lets
  // the test run without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication application(argc, argv);
  return application;
}

// Runs EditSettings; while its dialog is open, act() works on it.
void editWith(TestHost& host, void** block, std::function<void(QDialog&)> act) {
  app();
  bool seen = false;
  std::function<void()> poll = [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Null until the dialog is up as the active modal widget; then the poll queues itself again 10
    // ms later.
    if (!dialog) {
      QTimer::singleShot(10, poll);
      return;
    }
    seen = true;
    act(*dialog);
  };
  // Queued before the call, because the call does not return while the dialog is open.
  QTimer::singleShot(0, poll);
  host.call(QUARN_SELECTOR_EDIT_SETTINGS, block);
  EXPECT_TRUE(seen) << "no dialog was shown";
}

void press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
  dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

TEST(PluginDialog, OkStoresTheChoicesInTheBlock) {
  TestHost host;
  ASSERT_TRUE(host.load(aviPluginPath()));
  void* block = nullptr;
  editWith(host, &block, [](QDialog& d) {
    d.findChild<QComboBox*>("codec")->setCurrentText("ffv1");
    d.findChild<QSpinBox*>("threads")->setValue(2);
    press(d, QDialogButtonBox::Ok);
  });
  ASSERT_NE(block, nullptr);
  ASSERT_NE(host.blockSize(block), 0u) << "the block comes from newPtr";
  SyntheticRun run;
  run.outputName = makeTempDir("dialog") + "/out.avi";
  run.frames = 2;
  run.settingsBlock = block;
  ASSERT_EQ(host.compile(run), 0);
  auto streams = probeStreams(run.outputName);
  ASSERT_NE(firstOfType(streams, "video"), nullptr);
  EXPECT_EQ(firstOfType(streams, "video")->codec, "ffv1");
}

TEST(PluginDialog, CancelLeavesTheBlock) {
  TestHost host;
  ASSERT_TRUE(host.load(mpegPluginPath()));
  void* block = nullptr;
  ASSERT_EQ(host.parseSettings(&block, "gop=9", nullptr), 0);
  std::vector<uint8_t> before(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + host.blockSize(block));
  void* const same = block;
  editWith(host, &block, [](QDialog& d) {
    // Changes a value first, so that Cancel has something to discard.
    d.findChild<QComboBox*>("video")->setCurrentText("mpeg2");
    press(d, QDialogButtonBox::Cancel);
  });
  EXPECT_EQ(block, same);
  EXPECT_EQ(std::memcmp(block, before.data(), before.size()), 0);
}

TEST(PluginDialog, ContradictingValuesKeepTheDialogOpen) {
  TestHost host;
  ASSERT_TRUE(host.load(mpegPluginPath()));
  void* block = nullptr;
  int okPresses = 0;
  editWith(host, &block, [&](QDialog& d) {
    d.findChild<QComboBox*>("audio")->setCurrentText("ac3");  // needs MPEG-2
    press(d, QDialogButtonBox::Ok);
    ++okPresses;
    EXPECT_TRUE(d.isVisible()) << "OK accepted AC-3 with MPEG-1";
    d.findChild<QComboBox*>("video")->setCurrentText("mpeg2");
    press(d, QDialogButtonBox::Ok);
  });
  // Counted after the refused OK, so 1 shows the lambda ran once and got past that press.
  EXPECT_EQ(okPresses, 1);
  ASSERT_NE(block, nullptr);
  SyntheticRun run;
  run.outputName = makeTempDir("dialog") + "/out.mpg";
  run.frames = 3;
  run.audio = true;
  run.sampleRate = 48000;
  run.settingsBlock = block;
  ASSERT_EQ(host.compile(run), 0);
  auto streams = probeStreams(run.outputName);
  ASSERT_NE(firstOfType(streams, "audio"), nullptr);
  EXPECT_EQ(firstOfType(streams, "audio")->codec, "ac3");
  EXPECT_EQ(firstOfType(streams, "video")->codec, "mpeg2video");
}

}  // namespace
}  // namespace quarn::test
