// The "Quarn MPEG Player" dialog: wires the controls to the Player (shell/
// Player.h), which plays the opened input into the main window's client
// area and chooses the conversion's start position with the slider. The
// dialog shows the stream facts, refreshed every 500 ms, and the stream time
// under the slider while it is dragged.
//
// Button states follow the player: idle - "Play >>", "Exit", "Seek first
// ||<<" and the time line's list enabled; playing - the slider and "Stop []"; while a playback thread
// outlives its stop wait - nothing until it has ended. Esc and the close box
// stop a playback first, as "Stop []" does, then close.
//
// Ownership: the window, the session and the settings are the caller's and
// outlive the dialog. UI thread only; the player's thread reaches the
// dialog through queued calls and the window through PlayerWindow::showFrame.
#pragma once

#include <memory>

#include <QDialog>

#include "shell/Player.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSlider;
class QTimer;

namespace quarn {
class Session;
class UiPort;
struct ConversionSettings;
}  // namespace quarn

namespace quarn::gui {

class PlayerWindow;

class PlayerDialog : public QDialog {
  Q_OBJECT

public:
  static constexpr int idleClientWidth = 352;
  static constexpr int idleClientHeight = 288;
  static constexpr int tickMs = 500;

  PlayerDialog(PlayerWindow& window, Session& session, ConversionSettings& settings);
  ~PlayerDialog() override;

  // The Player command (32784): opens the dialog modally over the window
  // and returns when it has closed. Picture settings the player refuses
  // show message 5 instead.
  static void run(PlayerWindow& window, Session& session, ConversionSettings& settings, UiPort& ui);

  // The dialog's open step: positions the input, sets the pipeline up and
  // sizes the window's client area to the output frame. False when the
  // picture settings are refused (the dialog must not be shown then).
  bool openPlayer();

  Player& player() { return *player_; }
  QPushButton* playButton() const { return play_; }
  QPushButton* stopButton() const { return stop_; }
  QPushButton* seekFirstButton() const { return seekFirst_; }
  QPushButton* exitButton() const { return exit_; }
  QSlider* slider() const { return slider_; }
  QCheckBox* normalSpeedBox() const { return normalSpeed_; }
  // The value beside a caption ("File time:", "Video size:", ...), or null.
  QLabel* valueLabel(const QString& caption) const;
  QLabel* sliderTimeLabel() const { return sliderTime_; }
  // The time line: "Read time line" walks the input once and lists its
  // clock breaks; clicking one (while idle) puts the start position there,
  // as the slider would.
  QPushButton* timelineButton() const { return readTimeline_; }
  QListWidget* timelineList() const { return timeline_; }
  // The walk behind the button; false when the input could not be read.
  bool readTimeline();

public slots:
  void reject() override;  // Esc and the close box

private:
  void buildControls();
  QLabel* addFact(QGridLayout* grid, int row, const QString& caption);
  void onPlay();
  void onStop();
  void onSeekFirst();
  void onSliderPressed();
  void onSliderMoved(int position);
  void onSliderReleased();
  void onSliderAction(int action);
  void onTick();
  void onBreakClicked(QListWidgetItem* item);
  void onExit();
  void showPlayerState();
  void refreshFacts();
  void closeDown(int result);

  PlayerWindow& window_;
  std::unique_ptr<Player> player_;
  QPushButton* exit_ = nullptr;
  QPushButton* play_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* seekFirst_ = nullptr;
  QCheckBox* normalSpeed_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* sliderTime_ = nullptr;
  QLabel* fileTime_ = nullptr;
  QLabel* file_ = nullptr;
  QLabel* totalSize_ = nullptr;
  QLabel* videoSize_ = nullptr;
  QLabel* fps_ = nullptr;
  QLabel* detectedFps_ = nullptr;
  QLabel* aspect_ = nullptr;
  QLabel* bitrate_ = nullptr;
  QLabel* structure_ = nullptr;
  QTimer* timer_ = nullptr;
  QPushButton* readTimeline_ = nullptr;
  QListWidget* timeline_ = nullptr;
  Session& session_;
  bool thumbTracking_ = false;
  bool closeRequested_ = false;  // Esc while a thread outlived its stop wait
  int closeResult_ = Rejected;
};

}  // namespace quarn::gui
