// The desktop program's main window: the menu and its commands, the client
// area (a FrameView: the logo while idle, the output frames during a run),
// the Open command with the Parser and the Stream Selector, the output
// plug-in commands, the conversion with its Progress window and, at its
// end, the Sync Report window (with the damage summary of a damaged input;
// the summary has a box of its own when the report window is turned off),
// and the end of the program (settings saved, Worker thread shut down).
//
// Start-up: construct, start() (settings with the Welcome dialog when they
// are replaced by defaults, the idle client size, the Worker thread loading
// the plug-ins), then show().
//
// For the Player dialog (and anything else that draws into the client
// area) it is a PlayerWindow: showFrame() (= frameView()->offer) from any
// thread, sizeClientTo() and setLogoAllowed() on the UI thread; the logo is
// painted only while no run is in progress and the logo is allowed, so the
// Player clears it while it plays and sets it again when it stops.
//
// Ownership: borrows the settings record (the process's one); owns the
// session (input objects), the conversion machinery and the windows.
// Threads: UI thread; only FrameView::offer is called from other threads.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>

#include "gui/InputDialogs.h"
#include "gui/MessagePort.h"
#include "gui/PlayerWindow.h"
#include "gui/ProgressWindow.h"
#include "host/ConversionRun.h"
#include "host/RunDiagnostics.h"
#include "settings/ConversionSettings.h"
#include "shell/RunPlan.h"
#include "shell/Session.h"

namespace quarn::gui {

class FrameView;
class MainMenu;

class MainWindow : public QMainWindow, public PlayerWindow {
  Q_OBJECT

public:
  static constexpr const char* title = "Quarn MPEG";
  static constexpr int idleWidth = 352;
  static constexpr int idleHeight = 288;
  static constexpr const char* openTitle = "Quarn MPEG - Choose input stream file";
  static constexpr const char* quitWhileRunning = "A conversion is running. Stop it and quit?";
  // In place of the host's "Program will exit" message: the program goes on
  // without output plug-ins, its conversion commands greyed.
  static constexpr const char* noPluginsMessage =
      "There was a problem loading the plugins.\nNo output format is available: files can be opened, but not "
      "converted. \n Refer to the documentation to solve the problem.";

  struct Paths {
    std::string settingsFile;  // empty: defaultSettingsPath()
    std::string pluginFolder;  // empty: the program's own (see host::pluginFolder)
  };

  explicit MainWindow(ConversionSettings& settings, Paths paths = Paths(), QWidget* parent = nullptr);
  ~MainWindow() override;

  // Start-up, before show(): settings, client size, plug-ins.
  void start();

  // ---- for the windows that draw into the client area (PlayerWindow) ----
  QWidget* widget() override { return this; }
  FrameView* frameView() const { return frameView_; }
  // Any thread: the frame goes to the client area's latest-wins mailbox.
  void showFrame(const Bitmap& frame) override;
  // Sizes the window so that its client area (below the menu bar, however
  // high the bar comes out at this width) is width x height.
  void sizeClientTo(int width, int height) override;
  QSize clientSize() const;
  void setLogoAllowed(bool allowed) override;
  bool logoAllowed() const { return logoAllowed_; }
  // Beside the main window, or else below it, when the screen has room (the
  // Progress window, the Player dialog).
  void placeBeside(QWidget* window) override;
  // True from Start Conversion! until the Progress window wound the run up.
  bool running() const { return running_; }

  // ---- state, for the dialogs the lead wires in and for tests ----
  ConversionSettings& settings() { return settings_; }
  Session& session() { return *session_; }
  host::ConversionRun& run() { return *run_; }
  MessagePort& messages() { return messages_; }
  InputDialogs& inputDialogs() { return *inputDialogs_; }
  MainMenu& menu() { return *menu_; }
  ProgressWindow* progressWindow() const { return progress_.data(); }

public slots:
  void open();                            // 32772: the file dialog, then openFile
  bool openFile(const QString& path);     // the Open command after the dialog
  void exitProgram();                     // 105
  void about();                           // 104
  void selectOutput(quarn::OutputKind kind);  // 32791, 32792
  void editOutputOptions();               // 32777: the plug-in's own dialog
  void openOptions();                     // 32779: the Options sheet, modal
  void openPlayer();                      // 32784: the Player, modal
  bool startConversion();                 // 32778

signals:
  void runStarted();
  void runEnded();

protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void connectMenu();
  void applyMenuState(MenuState state);
  void updateLogo();
  void windUpRun();
  void showDamage(const host::DamageSummary& damage);
  // The prediction of the run about to start (the time line read behind a
  // progress dialog); false when the user cancelled the walk.
  bool planConversion();
  void shutDown();
  std::string settingsPath() const;

  ConversionSettings& settings_;
  Paths paths_;
  // Declared in the order they must outlive each other: the port serves
  // the session and the run; the session's decoder outlives the run.
  MessagePort messages_;
  std::unique_ptr<InputDialogs> inputDialogs_;
  std::unique_ptr<Session> session_;
  // The decoders' lines of each run (a few of each kind, on stderr); the
  // run reports to it until it is wound up.
  host::RunDiagnostics diagnostics_;
  std::unique_ptr<host::ConversionRun> run_;
  std::unique_ptr<ConversionRunControls> controls_;
  FrameView* frameView_ = nullptr;
  MainMenu* menu_ = nullptr;
  QPointer<ProgressWindow> progress_;
  bool started_ = false;
  bool pluginsLoaded_ = false;
  bool running_ = false;
  RunPlan plan_;  // the prediction of the current or last run
  bool planned_ = false;
  bool logoAllowed_ = true;
  bool quitAfterRun_ = false;
  bool shutDown_ = false;
};

}  // namespace quarn::gui
