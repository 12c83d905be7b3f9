// quarn-mpeg-gui [FILE]: the desktop program. FILE, when given, is opened
// as soon as the main window shows (as the Open command would).
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "gui/MainWindow.h"
#include "settings/ConversionSettings.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarn MPEG"));
  QApplication::setOrganizationName(QStringLiteral("Quarn Development"));
  QApplication::setApplicationVersion(QStringLiteral("0.563"));
  QApplication::setDesktopFileName(QStringLiteral("org.quarn.QuarnMPEG"));

  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("Quarn MPEG converts MPEG-1/MPEG-2 files and DVD titles."));
  options.addHelpOption();
  options.addVersionOption();
  options.addPositionalArgument(QStringLiteral("file"), QStringLiteral("An MPEG file or a DVD title's vts_NN_1.vob to open."),
                                QStringLiteral("[file]"));
  // Ends the program itself for --help, --version or an unknown option, so it comes before the
  // main window is built.
  options.process(app);

  quarn::gui::MainWindow window(quarn::globalSettings());
  window.start();
  window.show();
  const QStringList files = options.positionalArguments();
  // Only the first argument is used; further ones are ignored.
  if (!files.isEmpty()) {
    const QString file = files.front();
    // A zero timer fires once exec() runs the event loop, so opening starts after show(). The name
    // is captured by value, and the window as context drops the call if it is destroyed first.
    QTimer::singleShot(0, &window, [&window, file] { window.openFile(file); });
  }
  return app.exec();
}
