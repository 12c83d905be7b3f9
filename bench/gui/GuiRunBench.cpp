// quarn-gui-bench FILE OUTBASE [--no-display] [--frames N]: one conversion
// through the desktop program's own main window, without a person: the
// window is built and shown as quarn-mpeg-gui does, FILE is opened, the AVI
// plug-in chosen, the output named OUTBASE, and Start Conversion! is given;
// the program ends as soon as the plug-in has returned from the conversion
// (the output file is complete then; the Progress window would wind the run
// up on its next tick, up to half a second later, which is no part of the
// conversion's speed). Everything else comes from the stored settings (the
// defaults are stored first when there are none, so no Welcome dialog
// waits), "Display output" included, so the frames are painted in the
// window as for a user. --no-display turns it off for this run (to tell the
// window's own cost from the painting's); --frames N converts N frames
// instead of the stored length (for the fixed costs). bench/gui/run.sh
// times it against quarn-mpeg convert on the same input and settings.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/MainWindow.h"
#include "settings/ConversionSettings.h"
#include "settings/SettingsStore.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bool display = true;
  int frames = 0;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-display") == 0) display = false;
    else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atoi(argv[++i]);
    else argc = 0;
  }
  if (argc < 3 || std::strlen(argv[2]) >= sizeof(quarn::ConversionSettings::videoOutputName)) {
    std::fprintf(stderr, "usage: quarn-gui-bench FILE OUTBASE [--no-display] [--frames N]\n");
    return 2;
  }
  quarn::ConversionSettings& settings = quarn::globalSettings();
  const std::string path = quarn::defaultSettingsPath();
  quarn::ConversionSettings stored{};
  if (!quarn::loadSettings(stored, path) || stored.version != quarn::kSettingsVersion) {
    quarn::fillDefaults(stored, quarn::homeFolder().c_str());
    quarn::saveSettings(stored, path);
  }

  quarn::gui::MainWindow window(settings);
  window.start();
  window.show();
  // This run's changes are not to be saved at exit: the next run (of either
  // program) starts from the same stored record.
  const quarn::ConversionSettings loaded = settings;
  std::strcpy(settings.videoOutputName, argv[2]);
  settings.showOutput = display ? 1 : 0;
  int result = 1;
  QTimer finished;
  QObject::connect(&finished, &QTimer::timeout, &app, [&] {
    if (!window.run().runFinished()) return;
    finished.stop();
    result = window.run().progress().compileFailed() ? 1 : 0;
    app.exit(0);  // straight out: closing the window would ask about the run
  });
  QTimer::singleShot(0, &window, [&] {
    if (!window.openFile(QString::fromLocal8Bit(argv[1]))) return app.exit(1);
    window.selectOutput(quarn::OutputKind::Avi);
    if (frames > 0) {
      settings.compileWholeFile = 0;
      settings.framesToCompile = frames;
    }
    if (!window.startConversion()) return app.exit(1);
    finished.start(10);
  });
  const int loop = app.exec();
  settings = loaded;
  return loop != 0 ? 1 : result;
}
