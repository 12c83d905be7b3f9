#include "gui/MainWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QUrl>

#include <cstdio>
#include <cstring>

#include "gui/AboutDialog.h"
#include "gui/FrameView.h"
#include "gui/MainMenu.h"
#include "gui/PlayerDialog.h"
#include "gui/SyncReportDialog.h"
#include "gui/options/OptionsSheet.h"
#include "host/PluginHost.h"
#include "host/ProcessorPaths.h"
#include "postproc/Bitmap.h"
#include "settings/Preferences.h"
#include "settings/SettingsStore.h"
#include "shell/ReportTexts.h"

namespace quarn::gui {
namespace {

// The MPEG patterns, and the same in capitals: DVD discs name their
// files VTS_01_1.VOB and the dialog matches names case-sensitively here.
const char kMpegFilter[] =
    "MPEG video files (*.m2v *.mpg *.vob *.m1v *.m2v *.mpe *.mv2 *.mpv "
    "*.M2V *.MPG *.VOB *.M1V *.MPE *.MV2 *.MPV)";
const char kAllFilter[] = "All (*)";

const char kPluginFailed[] =
    "The conversion failed: the output plug-in stopped with an error\n"
    "(its message is on the standard error output).\nThe output file may be incomplete.";

// A decoder line of a run, on stderr (the desktop program shows none).
void printDiagnostic(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

QString droppedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  const QList<QUrl> urls = mime->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return urls.front().toLocalFile();
}

void copyText(char* field, std::size_t capacity, const std::string& text) {
  if (text.size() >= capacity) return;  // too long to store: keep the old one
  std::memcpy(field, text.c_str(), text.size() + 1);
}

}  // namespace

MainWindow::MainWindow(ConversionSettings& settings, Paths paths, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      settings_(settings), paths_(std::move(paths)), diagnostics_(printDiagnostic) {
  setWindowTitle(QString::fromUtf8(title));
  setWindowIcon(QIcon(QStringLiteral(":/icons/org.quarn.QuarnMPEG.png")));
  setAcceptDrops(true);
  messages_.setOwner(this);
  inputDialogs_ = std::make_unique<InputDialogs>(messages_, this);
  session_ = std::make_unique<Session>(settings_, messages_, inputDialogs_.get());
  run_ = std::make_unique<host::ConversionRun>(settings_, messages_);
  run_->setDiagnostics(&diagnostics_);
  controls_ = std::make_unique<ConversionRunControls>(*run_);

  frameView_ = new FrameView(this);
  frameView_->setObjectName(QStringLiteral("frameView"));
  setCentralWidget(frameView_);
  menu_ = new MainMenu(menuBar(), this);
  connectMenu();
  sizeClientTo(idleWidth, idleHeight);
}

MainWindow::~MainWindow() { shutDown(); }

std::string MainWindow::settingsPath() const {
  return paths_.settingsFile.empty() ? defaultSettingsPath() : paths_.settingsFile;
}

void MainWindow::connectMenu() {
  connect(menu_->open, &QAction::triggered, this, &MainWindow::open);
  connect(menu_->exit, &QAction::triggered, this, &MainWindow::exitProgram);
  connect(menu_->outputFormatOptions, &QAction::triggered, this, &MainWindow::editOutputOptions);
  connect(menu_->globalOptions, &QAction::triggered, this, &MainWindow::openOptions);
  connect(menu_->mpeg, &QAction::triggered, this, [this] { selectOutput(OutputKind::Mpeg); });
  connect(menu_->avi, &QAction::triggered, this, [this] { selectOutput(OutputKind::Avi); });
  connect(menu_->player, &QAction::triggered, this, &MainWindow::openPlayer);
  connect(menu_->startConversion, &QAction::triggered, this, &MainWindow::startConversion);
  connect(menu_->about, &QAction::triggered, this, &MainWindow::about);
}

void MainWindow::start() {
  if (started_) return;
  started_ = true;
  // A record that is missing or of another version is replaced by the
  // defaults, which shows the Welcome dialog (before the main window).
  loadOrDefaultSettings(settings_, settingsPath(), &messages_);
  sizeClientTo(idleWidth, idleHeight);
  host::chooseProcessorPaths();

  // The Worker thread loads the plug-ins while this thread waits; their
  // messages are shown once loading is done.
  messages_.replaceText(host::kNoPluginMessage, noPluginsMessage);
  messages_.holdWorkerMessages();
  pluginsLoaded_ = run_->startWorker(paths_.pluginFolder) != host::LoadOutcome::NoPlugin;
  messages_.releaseWorkerMessages();
  // A run's frames come faster than a screen shows them: at most about 60
  // are copied a second; the frame a pause stops at is always shown.
  run_->setFrameView([this](const Bitmap& frame) {
    if (run_->progress().pauseRequested) frameView_->offer(frame);
    else frameView_->offerLive(frame);
  });
  applyMenuState(MenuState::NoInput);
}

// ---------------------------------------------------------------- client area

void MainWindow::sizeClientTo(int width, int height) {
  frameView_->setFixedSize(width, height);
  QMenuBar* bar = menuBar();
  int barHeight = bar->heightForWidth(width);
  if (barHeight <= 0) barHeight = bar->sizeHint().height();
  setFixedSize(width, barHeight + height);
  if (layout()) layout()->activate();
  // Read back: a bar that wrapped into more lines than foreseen took the
  // room from the client area; grow the window by the difference.
  const int shortBy = height - frameView_->height();
  if (shortBy > 0) {
    setFixedSize(width, this->height() + shortBy);
    if (layout()) layout()->activate();
  }
}

QSize MainWindow::clientSize() const { return frameView_->size(); }

void MainWindow::showFrame(const Bitmap& frame) { frameView_->offer(frame); }

void MainWindow::setLogoAllowed(bool allowed) {
  logoAllowed_ = allowed;
  updateLogo();
}

void MainWindow::updateLogo() { frameView_->setLogoVisible(!running_ && logoAllowed_); }

// ---------------------------------------------------------------- menu

void MainWindow::applyMenuState(MenuState state) {
  session_->setMenuState(state);
  const host::PluginHost& plugins = run_->plugins();
  menu_->apply(menuItems(state, plugins.usable(OutputKind::Mpeg), plugins.usable(OutputKind::Avi),
                         run_->currentOutput()));
}

void MainWindow::about() {
  AboutDialog dialog(this);
  dialog.exec();
}

void MainWindow::exitProgram() { close(); }

void MainWindow::openOptions() {
  if (running_ || !menu_->globalOptions->isEnabled()) return;
  OptionsSheet sheet(this, settings_, *session_, messages_);
  sheet.exec();
}

void MainWindow::openPlayer() {
  if (running_ || !menu_->player->isEnabled() || !session_->video()) return;
  PlayerDialog::run(*this, *session_, settings_, messages_);
}

void MainWindow::selectOutput(OutputKind kind) {
  if (running_ || !run_->selectOutput(kind)) {
    applyMenuState(session_->menuState());
    return;
  }
  menu_->mpeg->setChecked(kind == OutputKind::Mpeg);
  menu_->avi->setChecked(kind == OutputKind::Avi);
  menu_->outputFormatOptions->setEnabled(true);
}

void MainWindow::editOutputOptions() {
  if (!running_) run_->editPluginSettings();
}

// ---------------------------------------------------------------- Open

void MainWindow::open() {
  if (running_) return;
  QString folder = QString::fromUtf8(settings_.openFolder);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  QFileDialog dialog(this, QString::fromUtf8(openTitle), folder);
  dialog.setObjectName(QStringLiteral("openDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters({QString::fromUtf8(kMpegFilter), QString::fromUtf8(kAllFilter)});
  dialog.selectNameFilter(QString::fromUtf8(kMpegFilter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  openFile(dialog.selectedFiles().front());
}

bool MainWindow::openFile(const QString& path) {
  if (running_) return false;
  const std::string file = QFile::encodeName(path).toStdString();
  const bool opened = session_->openFile(file) == OpenResult::Opened;
  if (opened) copyText(settings_.openFolder, sizeof settings_.openFolder,
                       QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
  applyMenuState(session_->menuState());
  return opened;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!running_ && menu_->open->isEnabled() && !droppedFile(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString path = droppedFile(event->mimeData());
  if (path.isEmpty() || running_) return;
  event->acceptProposedAction();
  openFile(path);
}

// ---------------------------------------------------------------- conversion

// What the run will write, worked out as the command line does before it
// encodes: the time line (when the length depends on it; a large input
// shows its progress and may be cancelled), the plug-in's sizes and, where
// the size follows the pictures, a trial encode.
bool MainWindow::planConversion() {
  QProgressDialog progress(QStringLiteral("Reading the time line of the input..."), QStringLiteral("&Cancel"), 0,
                           100, this);
  progress.setObjectName(QStringLiteral("planProgress"));
  progress.setWindowTitle(QString::fromUtf8(title));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  progress.setAutoReset(false);
  PlanRequest request;
  request.timelineProgress = [&progress](int percent) {
    progress.setValue(percent);
    return !progress.wasCanceled();
  };
  planned_ = planRun(*session_, *run_, settings_, request, &plan_);
  planned_ = planned_ || plan_.prediction.valid;
  return !progress.wasCanceled();
}

bool MainWindow::startConversion() {
  if (running_ || !session_->video() || !pluginsLoaded_) return false;
  if (!planConversion()) return false;
  diagnostics_.clear();
  if (run_->startConversion(session_->runInput()) != host::StartResult::Started) return false;
  running_ = true;
  const host::RunProgress p = run_->progress();
  frameView_->clearFrame();
  updateLogo();
  sizeClientTo(p.outputWidth, p.outputHeight);
  applyMenuState(MenuState::Running);
  ProgressInput input = progressInputOf(*session_);
  if (planned_) input.expected = predictionSummary(plan_);
  auto* window = new ProgressWindow(*controls_, settings_, std::move(input), this);
  progress_ = window;
  connect(window, &ProgressWindow::titleChanged, this, &QWidget::setWindowTitle);
  connect(window, &ProgressWindow::runEnded, this, &MainWindow::windUpRun);
  placeBeside(window);
  window->show();
  emit runStarted();
  return true;
}

// Beside the main window, or else below it, when the screen has room, so
// that the frames and the figures are both in view.
void MainWindow::placeBeside(QWidget* window) {
  window->adjustSize();
  const QRect frame = frameGeometry();
  const QScreen* shown = screen();
  if (!shown) return;
  const QRect room = shown->availableGeometry();
  for (QPoint at : {QPoint(frame.right() + 9, frame.top()), QPoint(frame.left(), frame.bottom() + 9)}) {
    if (room.contains(QRect(at, window->size()))) {
      window->move(at);
      return;
    }
  }
}

void MainWindow::windUpRun() {
  run_->endRun();
  const host::RunProgress p = run_->progress();
  running_ = false;
  setWindowTitle(QString::fromUtf8(title));
  applyMenuState(MenuState::RunEnded);
  sizeClientTo(idleWidth, idleHeight);
  frameView_->clearFrame();
  updateLogo();
  emit runEnded();
  // A plug-in that gave up reports on stderr only; say so here. (A run the
  // host could not start has shown its own message.)
  if (p.compileResult != host::kCompileSucceeded && p.compileResult != host::kCompileNotCalled && !quitAfterRun_)
    messages_.showWarning(kPluginFailed);
  for (const std::string& line : diagnostics_.closingLines()) printDiagnostic(line);
  // The sync report of a run that wrote its file, unless the user asked
  // not to see it again. It ends with the damage summary of a damaged
  // input; without the report window the summary has a box of its own.
  const host::SyncReport report = run_->syncReport();
  SyncReportDialog* reportWindow = nullptr;
  if (p.compileResult == host::kCompileSucceeded && !quitAfterRun_)
    reportWindow = SyncReportDialog::openAfterRun(this, report, planned_ ? &plan_ : nullptr, defaultPreferencesPath());
  if (report.damage.any() && !reportWindow && !quitAfterRun_) showDamage(report.damage);
  if (quitAfterRun_) close();
}

// A run on damaged input ends with what the damage did, in the same line
// the command line prints.
void MainWindow::showDamage(const host::DamageSummary& damage) {
  const std::string text = "Damaged input: " + host::damageFiguresText(damage);
  printDiagnostic(text);
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(title), QString::fromStdString(text), QMessageBox::Ok,
                  this);
  box.setObjectName(QStringLiteral("damageSummary"));
  box.exec();
}

// ---------------------------------------------------------------- exit

void MainWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    // Closing during a run: stop it (the plug-in closes a playable file),
    // then quit once the run has been wound up.
    event->ignore();
    if (quitAfterRun_) return;
    const auto answer = QMessageBox::question(this, QString::fromUtf8(title), QString::fromUtf8(quitWhileRunning),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    if (!running_) {  // the run ended while the question was open
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      return;
    }
    quitAfterRun_ = true;
    run_->cancel();
    run_->resume();
    return;
  }
  shutDown();
  event->accept();
}

void MainWindow::shutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (started_) saveSettings(settings_, settingsPath());
  run_->shutdown();
}

}  // namespace quarn::gui
