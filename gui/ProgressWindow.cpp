/*
 * Shows a running conversion and passes the user's requests on to it. progressInputOf() gathers
 * the input's facts once, and the constructor builds the widgets, sets the opening priority and
 * output switch, starts the model and then the timer. From then on each tick takes one snapshot of
 * the run, rewrites the labels and lets the model work out the figures. Pause, Cancel and the
 * close box only send requests through RunControls; the window goes away in windUp(), once a
 * snapshot reports the run finished.
 */
#include "gui/ProgressWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

#include "host/AudioInRun.h"
#include "input/InputFile.h"
#include "shell/Session.h"
#include "video/VideoDecoder.h"

namespace quarn::gui {
namespace {

// The dialog is fixed to its layout's size hint, so a long path left unshortened would widen the
// whole window.
constexpr int kFileTextWidthPx = 200;

// The count wraps to 0 after 2^32 ms, about 49.7 days, so only differences taken in unsigned
// 32-bit arithmetic stay right across the wrap.
uint32_t steadyMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Reads the bytes as UTF-8 and stops at the first null byte.
QString text(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// The label is made without a parent; the layout it is added to hands it to the dialog or group
// box, which then deletes it. Plain text keeps a file name containing "<" from being read as
// markup.
QLabel* value(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(QString::fromUtf8(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A path shortened in the middle to fit; the whole path is the tool tip.
void setFileText(QLabel* label, const std::string& path) {
  const QString full = text(path);
  label->setToolTip(full);
  // The width is measured in the label's own font, and cutting the middle keeps both the start of
  // the path and the file name's end visible.
  label->setText(label->fontMetrics().elidedText(full, Qt::ElideMiddle, kFileTextWidthPx));
}

}  // namespace

// Needs the volumes in ascending order of endBytes, since the first match wins. With ends 100 and
// 250, position 100 gives the first volume and 101 the second.
std::string ProgressInput::volumeAt(int64_t bytes) const {
  for (const Volume& v : volumes)
    if (bytes <= v.endBytes) return v.name;
  // A position past the last end, such as 300 with ends 100 and 250, still names the last volume;
  // without volumes the name is empty.
  return volumes.empty() ? std::string() : volumes.back().name;
}

// Facts of a stream the session does not have keep their defaults, which show as empty labels. The
// expected line is not filled in here; it has to be set before the window is built.
ProgressInput progressInputOf(const Session& session) {
  ProgressInput in;
  if (const VideoDecoder* video = session.video()) {
    in.videoSize = video->sizeText();
    in.frameRate = video->codedRateText();
    in.aspect = video->aspectText();
    in.structure = video->structureText();
  }
  if (const RunAudio* audio = session.audio()) {
    in.hasAudio = true;
    in.ac3 = audio->kind() == AudioKind::Ac3;
    // Only an AudioInRun has a source to ask for these texts. For another class the cast gives
    // null, and the three texts stay empty.
    if (const auto* run = dynamic_cast<const AudioInRun*>(audio); run && audio->kind() != AudioKind::Other) {
      AudioSource& source = const_cast<AudioInRun*>(run)->source();
      in.sampleRate = source.sampleRateText();
      in.bitrate = source.bitrateText();
      in.channels = source.channelsText();
    }
  }
  // The volumes as the decoder reads them, from an input object of our own
  // (the decoder's belongs to the Worker thread during the run).
  InputFile file;
  // If the file does not open, the list stays empty and volumeAt() returns an empty name; the
  // other facts are kept.
  if (file.open(session.fileName().c_str(), InputFile::allowVobSet)) {
    int64_t end = 0;
    for (int i = 0; i < file.volumeCount(); ++i) {
      // The end is a running sum, so sizes 100 and 150 are stored as ends 100 and 250, the
      // ascending order volumeAt() relies on.
      end += file.volume(i).size;
      in.volumes.push_back({end, file.volume(i).name});
    }
  }
  return in;
}

// The run and settings are kept as references, while the input facts are moved in before
// buildControls() reads them. An empty nowMs selects the steady clock.
ProgressWindow::ProgressWindow(RunControls& run, const ConversionSettings& settings, ProgressInput input,
                               QWidget* owner, std::function<uint32_t()> nowMs)
    : QDialog(owner), run_(run), settings_(settings), input_(std::move(input)),
      nowMs_(nowMs ? std::move(nowMs) : std::function<uint32_t()>(steadyMs)) {
  setWindowTitle(QString::fromUtf8(caption));
  setModal(false);
  buildControls();

  // Opening: priority Normal, "Display output" from the settings, the
  // model's start tick and position, then the 500 ms timer.
  priority_->setCurrentIndex(1);
  run_.setPriority(1);
  connect(priority_, &QComboBox::currentIndexChanged, this, [this](int index) { run_.setPriority(index); });
  // Also set before connecting: the opening state comes from the settings and must not be sent to
  // the run as if the user had switched it.
  display_->setChecked(settings_.showOutput != 0);
  connect(display_, &QCheckBox::toggled, this, [this](bool on) { run_.setShowOutput(on); });
  // One snapshot serves the model's start and both groups, so they agree. The groups are filled
  // here because the first tick comes only after 500 ms.
  const host::RunProgress p = run_.progress();
  model_.start(nowMs_(), p.inputPositionBytes);
  showInput(p);
  showOutput(p);
  connect(&timer_, &QTimer::timeout, this, &ProgressWindow::tick);
  timer_.start(tickMs);
}

// Must run once, before anything touches the widget members, which are null until then. Widgets
// created without a parent are owned by the dialog once their layouts are attached to it.
void ProgressWindow::buildControls() {
  auto* column = new QVBoxLayout(this);
  // The window follows its content's size hint and cannot be resized by the user.
  column->setSizeConstraint(QLayout::SetFixedSize);

  bar_ = new QProgressBar;
  bar_->setObjectName(QStringLiteral("progressBar"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  column->addWidget(bar_);
  status_ = value("status");
  column->addWidget(status_);

  auto* figures = new QGridLayout;
  elapsed_ = value("elapsed");
  remaining_ = value("remaining");
  percent_ = value("percent");
  fps_ = value("fps");
  figures->addWidget(new QLabel(QStringLiteral("Elapsed time:")), 0, 0);
  figures->addWidget(elapsed_, 0, 1);
  figures->addWidget(new QLabel(QStringLiteral("Remaining time:")), 0, 2);
  figures->addWidget(remaining_, 0, 3);
  figures->addWidget(new QLabel(QStringLiteral("Done:")), 1, 0);
  figures->addWidget(percent_, 1, 1);
  figures->addWidget(new QLabel(QStringLiteral("Frames per second:")), 1, 2);
  figures->addWidget(fps_, 1, 3);
  // Reserves room for the figures, so that short texts changing from tick to tick do not shift the
  // columns.
  figures->setColumnMinimumWidth(1, 90);
  figures->setColumnMinimumWidth(3, 90);
  column->addLayout(figures);

  auto* groups = new QHBoxLayout;
  auto* inputBox = new QGroupBox(QStringLiteral("Input"));
  auto* inForm = new QFormLayout(inputBox);
  // The assignment inside the call both stores the label for later updates and passes it to the
  // form; the rows below do the same.
  inForm->addRow(QStringLiteral("Video resolution:"), inSize_ = value("inputResolution"));
  inForm->addRow(QStringLiteral("Frame rate:"), inRate_ = value("inputFrameRate"));
  inForm->addRow(QStringLiteral("Aspect ratio:"), inAspect_ = value("inputAspect"));
  inForm->addRow(QStringLiteral("Video structure:"), inStructure_ = value("inputStructure"));
  inForm->addRow(QStringLiteral("File:"), inFile_ = value("inputFile"));
  inForm->addRow(QStringLiteral("Audio:"), inAudio_ = value("inputAudio"));
  inForm->addRow(QStringLiteral("Sampling frequency:"), inSampling_ = value("inputSampling"));
  inForm->addRow(QStringLiteral("Bit rate:"), inBitrate_ = value("inputBitrate"));
  inForm->addRow(QStringLiteral("Audio mode:"), inChannels_ = value("inputChannels"));
  groups->addWidget(inputBox);

  auto* outputBox = new QGroupBox(QStringLiteral("Output"));
  auto* outForm = new QFormLayout(outputBox);
  outForm->addRow(QStringLiteral("Video resolution:"), outSize_ = value("outputResolution"));
  outForm->addRow(QStringLiteral("Frame rate:"), outRate_ = value("outputFrameRate"));
  outForm->addRow(QStringLiteral("Keeping aspect ratio:"), outKeepAspect_ = value("outputKeepAspect"));
  outForm->addRow(QStringLiteral("Aspect ratio:"), outAspect_ = value("outputAspect"));
  outForm->addRow(QStringLiteral("Crop:"), outCrop_ = value("outputCrop"));
  outForm->addRow(QStringLiteral("Video file:"), outVideo_ = value("outputVideoFile"));
  outForm->addRow(QStringLiteral("Audio file:"), outAudio_ = value("outputAudioFile"));
  outForm->addRow(QStringLiteral("Audio mode:"), outMode_ = value("outputAudioMode"));
  outForm->addRow(QStringLiteral("Sampling frequency:"), outSampling_ = value("outputSampling"));
  // The prediction does not change during the run, so its label is filled once and needs no
  // member.
  if (!input_.expected.empty()) {
    QLabel* expected = value("outputExpected");
    expected->setText(QString::fromStdString(input_.expected));
    outForm->addRow(QStringLiteral("Expected:"), expected);
  }
  groups->addWidget(outputBox);
  column->addLayout(groups);

  auto* buttons = new QHBoxLayout;
  display_ = new QCheckBox(QStringLiteral("&Display output"));
  display_->setObjectName(QStringLiteral("displayOutput"));
  buttons->addWidget(display_);
  pause_ = new QPushButton(QStringLiteral("&Pause"));
  pause_->setObjectName(QStringLiteral("pause"));
  // Buttons in a dialog are auto-default and take over Enter when focused; switching this off
  // leaves Cancel as the default.
  pause_->setAutoDefault(false);
  connect(pause_, &QPushButton::clicked, this, &ProgressWindow::pauseClicked);
  buttons->addWidget(pause_);
  priority_ = new QComboBox;
  priority_->setObjectName(QStringLiteral("priority"));
  // The position in this list is the index given to setPriority(), and the constructor relies on
  // Normal being index 1. Reordering the entries would change what each one does.
  priority_->addItems({QStringLiteral("Idle"), QStringLiteral("Normal"), QStringLiteral("High"),
                       QStringLiteral("Highest")});
  buttons->addWidget(priority_);
  buttons->addStretch(1);
  details_ = new QPushButton(QStringLiteral("&Details <<"));
  details_->setObjectName(QStringLiteral("details"));
  details_->setAutoDefault(false);
  details_->hide();
  buttons->addWidget(details_);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"));
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, [this] { run_.cancel(); });
  buttons->addWidget(cancel_);
  column->addLayout(buttons);
}

// The button follows the request: while a pause is asked for (pending or
// in force) it resumes, otherwise it asks for one.
void ProgressWindow::pauseClicked() {
  // The run's own request flag decides, not the button's text. The text changes at once, even
  // though a requested pause may still be pending.
  if (run_.progress().pauseRequested) {
    pause_->setText(QStringLiteral("&Pause"));
    run_.resume();
  } else {
    pause_->setText(QStringLiteral("&Resume"));
    run_.requestPause();
  }
}

void ProgressWindow::showInput(const host::RunProgress& p) {
  inSize_->setText(text(input_.videoSize));
  inRate_->setText(text(input_.frameRate));
  inAspect_->setText(text(input_.aspect));
  inStructure_->setText(text(input_.structure));
  // The one input label that depends on the position: it moves to the next name as the run crosses
  // a volume's end.
  setFileText(inFile_, input_.volumeAt(p.inputPositionBytes));
  // Without audio the label is left as created, empty.
  if (input_.hasAudio) inAudio_->setText(input_.ac3 ? QStringLiteral("AC3 Stream") : QStringLiteral("MPEG audio stream"));
  inSampling_->setText(text(input_.sampleRate));
  inBitrate_->setText(text(input_.bitrate));
  inChannels_->setText(text(input_.channels));
}

// The picture size comes from the run's snapshot, the rest from the borrowed settings, which are
// read afresh on each call.
void ProgressWindow::showOutput(const host::RunProgress& p) {
  outSize_->setText(text(outputSizeText(p.outputWidth, p.outputHeight)));
  outRate_->setText(QString::fromUtf8(frameRateName(settings_.timeBaseNumerator)));
  outKeepAspect_->setText(settings_.keepAspect ? QStringLiteral("Yes") : QStringLiteral("No"));
  outAspect_->setText(QStringLiteral("4:3"));
  outCrop_->clear();
  setFileText(outVideo_, settings_.videoOutputName);
  setFileText(outAudio_, settings_.audioOutputName);
  outMode_->setText(text(audioModeText(settings_.audioMode)));
  outSampling_->setText(text(outputRateText(settings_.audioMode, settings_.sampleRate)));
}

void ProgressWindow::tick() {
  // After windUp() the object lives on until the event loop deletes it, and tick() is public, so a
  // late call must not wind up twice.
  if (ended_) return;
  // Everything in this tick uses the same snapshot, so labels, figures and the finished flag
  // belong together.
  const host::RunProgress p = run_.progress();
  // Paused inside GetFrame: the window stays as it is.
  if (p.pausedInGetFrame) return;
  showInput(p);
  showOutput(p);
  ProgressSnapshot snapshot;
  snapshot.framesDelivered = p.framesDelivered;
  snapshot.inputPositionBytes = p.inputPositionBytes;
  snapshot.inputSizeBytes = p.inputSizeBytes;
  const ProgressTick t = model_.tick(settings_, snapshot, nowMs_());
  bar_->setValue(t.figures.percentShown);
  status_->setText(text(t.figures.status));
  percent_->setText(text(t.percentText));
  elapsed_->setText(text(t.figures.elapsed));
  fps_->setText(text(t.figures.framesPerSecond));
  remaining_->setText(text(t.figures.remaining));
  emit titleChanged(text(t.title));
  // Comes last, so the final figures and title are delivered before runEnded().
  if (p.runFinished) windUp();
}

// The flag is set first so that further ticks and close events see the run as over. deleteLater()
// only queues the deletion, which keeps the object valid while the runEnded() handlers run and
// tick() returns; it also means the window must be allocated with new.
void ProgressWindow::windUp() {
  ended_ = true;
  timer_.stop();
  hide();
  deleteLater();
  emit runEnded();
}

// Cancel, Esc and the close box only ask for the end; the window stays
// until the run has ended.
void ProgressWindow::reject() { run_.cancel(); }

void ProgressWindow::closeEvent(QCloseEvent* event) {
  if (ended_) return;  // wound up: it may close
  // A close event arrives already accepted; without this the window would disappear while the run
  // goes on.
  event->ignore();
  run_.cancel();
}

}  // namespace quarn::gui
