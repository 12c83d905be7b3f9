// The Parser window (144, "Quarn MPEG Parser"): a progress bar (0-100) and
// the two lines "Video tracks found %d" / "Audio tracks found %d" while the
// Open command scans the input. Modeless, owned by the main window, takes
// no input. The scan runs on the UI thread, so every update repaints the
// window at once (see InputDialogs). UI thread.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace quarn::gui {

class ParserDialog : public QDialog {
  Q_OBJECT

public:
  static constexpr const char* caption = "Quarn MPEG Parser";

  explicit ParserDialog(QWidget* parent = nullptr);

  void setProgress(int percent);
  void setVideoText(const QString& text);
  void setAudioText(const QString& text);

  int progress() const;
  QString videoText() const;
  QString audioText() const;

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}  // Esc does nothing: the scan cannot be interrupted

private:
  QProgressBar* bar_;
  QLabel* video_;
  QLabel* audio_;
};

}  // namespace quarn::gui
