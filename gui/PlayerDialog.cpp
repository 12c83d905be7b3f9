/*
 * Runs a modal playback dialog on top of a Player: buttons, slider and list clicks become Player
 * calls, and the player's state decides which controls are enabled. openPlayer() has to succeed
 * before the dialog is shown, since it sizes the window and starts the timer. Each tick then
 * refreshes the facts and checks whether a thread that outlived its stop has ended. Frames go from
 * the player to the window's showFrame(), while the end notice is queued to the UI thread. A close
 * asked for during playback is held in closeRequested_ until the player has stopped.
 */
#include "gui/PlayerDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/PlayerWindow.h"
#include "settings/UiPort.h"
#include "input/Timeline.h"
#include "shell/ProgressModel.h"
#include "shell/ReportTexts.h"
#include "shell/Session.h"

namespace quarn::gui {

PlayerDialog::PlayerDialog(PlayerWindow& window, Session& session, ConversionSettings& settings)
    : QDialog(window.widget()),
      window_(window),
      player_(std::make_unique<Player>(session, settings)),
      session_(session) {
  setWindowTitle(QStringLiteral("Quarn MPEG Player"));
  buildControls();
  player_->setFrameSink([&window](const Bitmap& frame) { window.showFrame(frame); });
  // The thread's end notice becomes a Stop on the UI thread, unless a stop
  // or a reposition has overtaken it.
  player_->setEndNotice([this](uint64_t id) {
    // With the dialog as context object, Qt drops the queued call if the dialog is destroyed
    // before it is delivered.
    QMetaObject::invokeMethod(
        this, [this, id] {
          if (player_->endNoticeIsCurrent(id)) onStop();
        },
        Qt::QueuedConnection);
  });
  timer_ = new QTimer(this);
  timer_->setInterval(tickMs);
  connect(timer_, &QTimer::timeout, this, &PlayerDialog::onTick);
}

PlayerDialog::~PlayerDialog() {
  // The playback thread ends before anything it may call goes away.
  player_->close();
}

// The dialog lives on the stack, so both ways out run the destructor, which closes the player.
void PlayerDialog::run(PlayerWindow& window, Session& session, ConversionSettings& settings, UiPort& ui) {
  PlayerDialog dialog(window, session, settings);
  if (!dialog.openPlayer()) {
    showMessage(ui, 5);
    return;
  }
  window.placeBeside(&dialog);
  dialog.exec();
}

QLabel* PlayerDialog::addFact(QGridLayout* grid, int row, const QString& caption) {
  auto* value = new QLabel(this);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The value label, not the caption beside it, carries the caption as its object name;
  // valueLabel() finds it by that name among the dialog's direct children. Changing a caption
  // therefore changes the lookup key.
  value->setObjectName(caption);
  grid->addWidget(new QLabel(caption, this), row, 0);
  grid->addWidget(value, row, 1);
  return value;
}

QLabel* PlayerDialog::valueLabel(const QString& caption) const {
  return findChild<QLabel*>(caption, Qt::FindDirectChildrenOnly);
}

void PlayerDialog::buildControls() {
  auto* facts = new QGridLayout;
  fileTime_ = addFact(facts, 0, QStringLiteral("File time:"));
  file_ = addFact(facts, 1, QStringLiteral("File:"));
  totalSize_ = addFact(facts, 2, QStringLiteral("Total file size:"));
  videoSize_ = addFact(facts, 3, QStringLiteral("Video size:"));
  fps_ = addFact(facts, 4, QStringLiteral("Fps:"));
  detectedFps_ = addFact(facts, 5, QStringLiteral("Detected fps:"));
  aspect_ = addFact(facts, 6, QStringLiteral("Aspect ratio:"));
  bitrate_ = addFact(facts, 7, QStringLiteral("Bitrate:"));
  structure_ = addFact(facts, 8, QStringLiteral("Video structure:"));
  facts->setColumnStretch(1, 1);

  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, Player::sliderMaximum);
  slider_->setPageStep(50);
  slider_->setMinimumWidth(320);
  sliderTime_ = new QLabel(this);
  // Reserves room for a full time, so the slider keeps its length when the text appears or is
  // cleared.
  sliderTime_->setMinimumWidth(sliderTime_->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")));
  auto* sliderRow = new QHBoxLayout;
  sliderRow->addWidget(slider_, 1);
  sliderRow->addWidget(sliderTime_);

  play_ = new QPushButton(QStringLiteral("Play >>"), this);
  stop_ = new QPushButton(QStringLiteral("Stop []"), this);
  seekFirst_ = new QPushButton(QStringLiteral("Seek first ||<<"), this);
  exit_ = new QPushButton(QStringLiteral("Exit"), this);
  normalSpeed_ = new QCheckBox(QStringLiteral("Normal speed"), this);
  // Set before toggled is connected, so the player is not told here; openPlayer() passes the state
  // on.
  normalSpeed_->setChecked(true);
  for (QPushButton* b : {play_, stop_, seekFirst_}) b->setAutoDefault(false);
  exit_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(play_);
  buttons->addWidget(stop_);
  buttons->addWidget(seekFirst_);
  buttons->addWidget(normalSpeed_);
  buttons->addStretch(1);
  buttons->addWidget(exit_);

  readTimeline_ = new QPushButton(QStringLiteral("Read time line"), this);
  readTimeline_->setAutoDefault(false);
  timeline_ = new QListWidget(this);
  timeline_->setMaximumHeight(timeline_->fontMetrics().height() * 6);
  timeline_->setToolTip(QStringLiteral("Click a clock break to start there"));
  auto* timelineRow = new QHBoxLayout;
  timelineRow->addWidget(readTimeline_, 0, Qt::AlignTop);
  timelineRow->addWidget(timeline_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(facts);
  layout->addLayout(sliderRow);
  layout->addLayout(buttons);
  layout->addLayout(timelineRow);

  connect(play_, &QPushButton::clicked, this, &PlayerDialog::onPlay);
  connect(stop_, &QPushButton::clicked, this, &PlayerDialog::onStop);
  connect(seekFirst_, &QPushButton::clicked, this, &PlayerDialog::onSeekFirst);
  connect(exit_, &QPushButton::clicked, this, &PlayerDialog::onExit);
  connect(normalSpeed_, &QCheckBox::toggled, this, [this](bool on) { player_->setNormalSpeed(on); });
  connect(slider_, &QSlider::sliderPressed, this, &PlayerDialog::onSliderPressed);
  connect(slider_, &QSlider::sliderMoved, this, &PlayerDialog::onSliderMoved);
  connect(slider_, &QSlider::sliderReleased, this, &PlayerDialog::onSliderReleased);
  connect(slider_, &QSlider::actionTriggered, this, &PlayerDialog::onSliderAction);
  connect(readTimeline_, &QPushButton::clicked, this, [this] { readTimeline(); });
  connect(timeline_, &QListWidget::itemClicked, this, &PlayerDialog::onBreakClicked);
}

bool PlayerDialog::readTimeline() {
  TimelineRequest request;
  // A stream that is not there leaves its ids at the request's defaults.
  if (const StreamEntry* v = session_.streams().video()) request.videoStreamId = v->streamId;
  if (const StreamEntry* a = session_.streams().audio()) {
    request.audioStreamId = a->streamId;
    request.audioSubStreamId = a->subStreamId;
  }
  // The scan blocks the UI thread until it returns, hence the wait cursor around it.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Timeline t;
  const bool ok = scanTimeline(session_.fileName(), request, &t);
  QApplication::restoreOverrideCursor();
  // Cleared on failure too, so no breaks of an earlier scan stay clickable.
  timeline_->clear();
  if (!ok) {
    timeline_->addItem(QStringLiteral("The time line could not be read."));
    return false;
  }
  // The time first, so that the row fits; the whole line as its tip.
  for (size_t i = 0; i < t.breaks.size(); ++i) {
    const ClockBreak& b = t.breaks[i];
    // The index is checked before use: with two volume names, 0 and 1 give a name, while -1 or 2
    // gives "?".
    const QString volume = b.volume >= 0 && b.volume < static_cast<int>(t.volumeNames.size())
                               ? QString::fromStdString(t.volumeNames[b.volume])
                               : QStringLiteral("?");
    auto* item = new QListWidgetItem(QStringLiteral("%1  %2, byte %3: %4")
                                         .arg(QString::fromStdString(clockText(b.correctedTime)), volume)
                                         .arg(b.byteOffset)
                                         .arg(QString::fromLatin1(clockBreakKindText(b.kind))),
                                     timeline_);
    item->setToolTip(QString::fromStdString(clockBreakLine(t, i)));
    // The byte offset is what onBreakClicked() seeks to; rows without this data, such as the
    // duration or the failure text, cannot be used as a position.
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(b.byteOffset));
  }
  const QString duration = QStringLiteral("duration %1").arg(QString::fromStdString(clockText(t.durationTicks)));
  if (t.breaks.empty()) timeline_->addItem(QStringLiteral("No clock breaks; ") + duration);
  else timeline_->addItem(duration);
  return true;
}

// A row without a stored offset yields an invalid QVariant and is ignored. The facts are read
// again only when the player accepted the seek.
void PlayerDialog::onBreakClicked(QListWidgetItem* item) {
  const QVariant position = item ? item->data(Qt::UserRole) : QVariant();
  if (!position.isValid() || !player_->seekTo(position.toLongLong())) return;
  refreshFacts();
}

// The frame size is read only after open() has succeeded. On a refusal the window keeps its size
// and the timer stays off.
bool PlayerDialog::openPlayer() {
  if (player_->open() != Player::OpenResult::Opened) return false;
  window_.sizeClientTo(player_->frameWidth(), player_->frameHeight());
  player_->setNormalSpeed(normalSpeed_->isChecked());
  showPlayerState();
  refreshFacts();
  timer_->start();
  return true;
}

// Stopping is neither idle nor playing, so in that state every control set here is disabled. Call
// this after anything that may change the player's state.
void PlayerDialog::showPlayerState() {
  const Player::State state = player_->state();
  const bool idle = state == Player::State::Idle;
  const bool playing = state == Player::State::Playing;
  play_->setEnabled(idle);
  exit_->setEnabled(idle);
  seekFirst_->setEnabled(idle);
  timeline_->setEnabled(idle);
  slider_->setEnabled(playing && !player_->seeking());
  stop_->setEnabled(playing);
  // The logo stays away while a playback thread may still draw.
  window_.setLogoAllowed(idle);
}

void PlayerDialog::onPlay() {
  player_->play();
  showPlayerState();
}

// Stops playback for the button, the end notice and a close request alike. stop() can return with
// the thread still running; the state is then not Idle, and onTick() completes the close later.
void PlayerDialog::onStop() {
  slider_->setEnabled(false);
  stop_->setEnabled(false);
  player_->stop();
  showPlayerState();
  if (closeRequested_ && player_->state() == Player::State::Idle) closeDown(closeResult_);
}

void PlayerDialog::onSeekFirst() {
  player_->seekFirst();
  refreshFacts();
}

// While this is set, refreshFacts() leaves the slider alone; otherwise a tick would pull the
// handle away during a drag.
void PlayerDialog::onSliderPressed() { thumbTracking_ = true; }

// Dragging only previews the time, and the input is repositioned on release. A negative time means
// there is none to show, so the label is emptied.
void PlayerDialog::onSliderMoved(int position) {
  const int ms = player_->sliderTimeMs(position);
  sliderTime_->setText(ms >= 0 ? QString::fromStdString(formatDuration(static_cast<uint32_t>(ms))) : QString());
}

// Also serves clicks beside the handle and the keyboard, through onSliderAction(). A reposition
// already under way makes it return at once.
void PlayerDialog::onSliderReleased() {
  if (player_->seeking()) return;
  slider_->setEnabled(false);
  const Player::RepositionResult result = player_->reposition(slider_->value());
  // If the thread is still running, the flag keeps its value until onTick() sees the end, so a
  // dragged handle stays where it was dropped.
  if (result != Player::RepositionResult::StillRunning) thumbTracking_ = false;
  sliderTime_->clear();
  showPlayerState();
}

// Clicks beside the handle and the keyboard move the slider without a drag;
// they reposition as a release there does, once the value has moved.
void PlayerDialog::onSliderAction(int action) {
  // SliderMove is the drag itself, which ends in sliderReleased; handling it here would reposition
  // at every step.
  if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
  // Qt emits actionTriggered before value() changes, so a direct call would reposition to the old
  // place.
  QMetaObject::invokeMethod(this, &PlayerDialog::onSliderReleased, Qt::QueuedConnection);
}

void PlayerDialog::refreshFacts() {
  const PlayerFacts facts = player_->facts();
  const PlayerTexts texts = playerTexts(facts);
  fileTime_->setText(QString::fromStdString(texts.fileTime));
  file_->setText(QString::fromStdString(texts.file));
  totalSize_->setText(QString::fromStdString(texts.totalSize));
  videoSize_->setText(QString::fromStdString(texts.videoSize));
  fps_->setText(QString::fromStdString(texts.fps));
  detectedFps_->setText(QString::fromStdString(texts.detectedFps));
  aspect_->setText(QString::fromStdString(texts.aspect));
  bitrate_->setText(QString::fromStdString(texts.bitrate));
  structure_->setText(QString::fromStdString(texts.structure));
  // setValue() does not emit actionTriggered, so moving the handle along with the playback does
  // not start a reposition.
  if (!thumbTracking_ && !player_->seeking())
    slider_->setValue(sliderPositionOf(facts.inputPositionBytes, facts.inputSizeBytes));
}

// finishPending() is asked only in the Stopping state. Once it reports true the player may be
// idle, or playing again after a reposition, so the state is read anew before a held close goes
// on.
void PlayerDialog::onTick() {
  if (player_->state() == Player::State::Stopping && player_->finishPending()) {
    thumbTracking_ = false;
    showPlayerState();
    if (closeRequested_) {
      // The thread ran past its wait during a reposition: stop what resumed.
      if (player_->state() == Player::State::Playing) onStop();
      else closeDown(closeResult_);
      // Skips refreshFacts(), as the player may just have been closed.
      return;
    }
  }
  refreshFacts();
}

// Needs no stop first: showPlayerState() enables Exit only while the player is idle.
void PlayerDialog::onExit() { closeDown(Accepted); }

// A closed player has nothing to wind down, so the base class closes the dialog directly.
// Otherwise the request is recorded before onStop() runs, because onStop() reads it to decide
// whether to close.
void PlayerDialog::reject() {
  if (player_->state() == Player::State::Closed) {
    QDialog::reject();
    return;
  }
  closeRequested_ = true;
  closeResult_ = Rejected;
  switch (player_->state()) {
    case Player::State::Playing: onStop(); break;  // closes once stopped
    case Player::State::Stopping: break;           // closes when the thread has ended
    default: closeDown(Rejected); break;
  }
}

// The timer stops first, so that no tick reaches a closed player. The window then gets its idle
// size of 352 x 288 and its logo back before done() ends the modal loop with the given result.
void PlayerDialog::closeDown(int result) {
  timer_->stop();
  player_->close();
  window_.sizeClientTo(idleClientWidth, idleClientHeight);
  window_.setLogoAllowed(true);
  closeRequested_ = false;
  done(result);
}

}  // namespace quarn::gui
