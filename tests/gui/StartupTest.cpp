// Start-up: the Welcome dialog with its texts appears on the first start
// (and for a stored record of another version) before the main window is
// shown, and the defaults are stored by then; the next start goes straight
// to the main window.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "support/GuiTest.h"
#include "gui/MainWindow.h"
#include "gui/WelcomeDialog.h"
#include "settings/SettingsStore.h"
#include "support/Samples.h"

using namespace quarn;
using quarn::gui::MainWindow;

namespace {

// What one start showed, copied out as plain values because the window and its dialog no longer
// exist once startOnce() returns.
struct StartSeen {
  std::vector<test::ModalSeen> modals;
  bool welcome = false;
  // Starts as true so that the test's check passes only if the handler ran and found the window
  // hidden.
  bool mainWindowVisibleDuringWelcome = true;
  bool storedDuringWelcome = false;
  QStringList texts;
  QString button;
};

StartSeen startOnce(const test::GuiEnvironment& env) {
  ConversionSettings settings{};
  MainWindow window(settings, MainWindow::Paths{env.settingsFile, std::string()});
  StartSeen seen;
  // Returning false for another kind of dialog leaves it to runAnsweringModals(), which still
  // records it and so raises the count the tests compare.
  auto handle = [&](QWidget* modal) {
    auto* welcome = qobject_cast<gui::WelcomeDialog*>(modal);
    if (!welcome) return false;
    seen.welcome = true;
    seen.mainWindowVisibleDuringWelcome = window.isVisible();
    // The file is read while the dialog is still open, before the click on its button, so a match
    // proves that the record was written before the user answered.
    ConversionSettings stored{};
    seen.storedDuringWelcome = loadSettings(stored, env.settingsFile) && stored.version == kSettingsVersion;
    for (const char* name : {"greeting", "documentation", "releaseNotes"})
      seen.texts << welcome->findChild<QLabel*>(name)->text();
    QPushButton* start = welcome->findChild<QPushButton*>("start");
    seen.button = start->text();
    start->click();
    return true;
  };
  // The handler must be in place before start() runs, since the dialog is answered from inside
  // that call. show() follows only afterwards, which is why a visible window during the dialog
  // would be start()'s own doing.
  seen.modals = test::runAnsweringModals([&] { window.start(); }, handle);
  window.show();
  return seen;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

private slots:
  void firstStartShowsWelcomeBeforeTheMainWindow() {
    // No record is stored here. Both starts share this environment, so the second one finds what
    // the first one saved.
    test::GuiEnvironment env(false);
    const StartSeen first = startOnce(env);
    QVERIFY(first.welcome);
    QCOMPARE(first.modals.size(), std::size_t{1});
    QCOMPARE(first.modals[0].title, QStringLiteral("Welcome to Quarn MPEG!"));
    QVERIFY(!first.mainWindowVisibleDuringWelcome);
    QVERIFY(first.storedDuringWelcome);
    QCOMPARE(first.texts, (QStringList{
                              "Welcome to Quarn MPEG  0.563!",
                              "    Please read the documentation \nto know how to use the program.\nNew in these release:",
                              "+ MMX iDCT\n+ Perfect synchronization for any kind of stream\n+ Improved reliability\n"
                              "+ Tons of bugfixes and more",
                          }));
    QCOMPARE(first.button, QStringLiteral("Let's Start!"));
    const StartSeen second = startOnce(env);
    QVERIFY(!second.welcome);
    QVERIFY(second.modals.empty());
  }

  void recordOfAnotherVersionIsReplaced() {
    test::GuiEnvironment env(true);
    ConversionSettings old = env.defaults();
    old.version = 562;
    // A width unlike the default of 352 tells replacement from a mere change of version number: if
    // the old record were kept and restamped, 640 would come back below.
    old.outputWidth = 640;
    env.store(old);
    const StartSeen seen = startOnce(env);
    QVERIFY(seen.welcome);
    ConversionSettings stored{};
    QVERIFY(loadSettings(stored, env.settingsFile));
    QCOMPARE(stored.version, kSettingsVersion);
    QCOMPARE(stored.outputWidth, 352);
  }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
