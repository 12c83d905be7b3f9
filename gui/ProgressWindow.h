// The Progress window (132, "Quarn MPEG Progress"), opened modeless over
// the main window when a conversion starts. Every 500 ms it shows the
// input's and the output's facts, the status line, the bar and percentage,
// elapsed and remaining time and frames per second (all worked out by
// ProgressModel), and turns the main window's title spinner ("Quarn
// Encoding %d%% %c "). It pauses and resumes the run, switches "Display
// output", sets the Worker thread's priority and asks for the end (Cancel,
// Esc, the close box). While the run is paused inside GetFrame a tick does
// nothing at all. The first tick after the plug-in returned winds the run
// up: the timer stops, runEnded() is emitted (the main window stops the
// audio, releases the pipeline, restores title, menu and size) and the
// window closes.
//
// Threads: UI thread; it reads the run through RunControls snapshots.
// Ownership: borrows the controls and the settings, which must outlive it.
#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/ConversionRun.h"
#include "settings/ConversionSettings.h"
#include "shell/ProgressModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quarn {

class Session;

namespace gui {

// What the window asks of a run; ConversionRunControls forwards to the real
// one, tests give a scripted one.
class RunControls {
public:
  virtual ~RunControls() = default;
  virtual host::RunProgress progress() const = 0;
  virtual void requestPause() = 0;
  virtual void resume() = 0;
  virtual void cancel() = 0;
  virtual void setShowOutput(bool on) = 0;
  virtual bool setPriority(int index) = 0;
};

class ConversionRunControls : public RunControls {
public:
  explicit ConversionRunControls(host::ConversionRun& run) : run_(run) {}
  host::RunProgress progress() const override { return run_.progress(); }
  void requestPause() override { run_.requestPause(); }
  void resume() override { run_.resume(); }
  void cancel() override { run_.cancel(); }
  void setShowOutput(bool on) override { run_.setShowOutput(on); }
  bool setPriority(int index) override { return run_.setPriority(index); }

private:
  host::ConversionRun& run_;
};

// The Input group's facts, taken from the opened input when the run starts
// (they describe the streams and stay as they are during the run), and the
// volumes of the input, so that the file being read follows the run's
// position.
struct ProgressInput {
  std::string videoSize, frameRate, aspect, structure;
  bool hasAudio = false, ac3 = false;
  std::string sampleRate, bitrate, channels;  // the stream's facts (AC-3 and MPEG audio)
  std::string expected;  // the prediction made before the run, in one line; empty: none
  struct Volume {
    int64_t endBytes;  // logical position where the volume ends
    std::string name;
  };
  std::vector<Volume> volumes;

  // The volume holding logical position bytes (a position on a boundary
  // belongs to the earlier volume, as the input reads it).
  std::string volumeAt(int64_t bytes) const;
};
ProgressInput progressInputOf(const Session& session);

class ProgressWindow : public QDialog {
  Q_OBJECT

public:
  static constexpr const char* caption = "Quarn MPEG Progress";
  static constexpr int tickMs = 500;

  // nowMs: the millisecond tick counter (default: a steady clock).
  ProgressWindow(RunControls& run, const ConversionSettings& settings, ProgressInput input,
                 QWidget* owner = nullptr, std::function<uint32_t()> nowMs = {});

  // One timer tick (the timer calls it; tests may too).
  void tick();

  QPushButton* pauseButton() const { return pause_; }
  QPushButton* cancelButton() const { return cancel_; }
  QCheckBox* displayOutputBox() const { return display_; }
  QComboBox* priorityList() const { return priority_; }
  bool ticking() const { return timer_.isActive(); }

signals:
  void titleChanged(const QString& title);
  void runEnded();

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void buildControls();
  void pauseClicked();
  void showInput(const host::RunProgress& p);
  void showOutput(const host::RunProgress& p);
  void windUp();

  RunControls& run_;
  const ConversionSettings& settings_;
  ProgressInput input_;
  std::function<uint32_t()> nowMs_;
  ProgressModel model_;
  QTimer timer_;
  bool ended_ = false;

  QProgressBar* bar_ = nullptr;
  QLabel *status_ = nullptr, *remaining_ = nullptr, *elapsed_ = nullptr, *percent_ = nullptr, *fps_ = nullptr;
  QCheckBox* display_ = nullptr;
  QPushButton *pause_ = nullptr, *cancel_ = nullptr, *details_ = nullptr;
  QComboBox* priority_ = nullptr;
  QLabel *inSize_ = nullptr, *inRate_ = nullptr, *inAspect_ = nullptr, *inStructure_ = nullptr, *inFile_ = nullptr,
         *inAudio_ = nullptr, *inSampling_ = nullptr, *inBitrate_ = nullptr, *inChannels_ = nullptr;
  QLabel *outSize_ = nullptr, *outRate_ = nullptr, *outKeepAspect_ = nullptr, *outAspect_ = nullptr,
         *outCrop_ = nullptr, *outVideo_ = nullptr, *outAudio_ = nullptr, *outMode_ = nullptr,
         *outSampling_ = nullptr;
};

}  // namespace gui
}  // namespace quarn
