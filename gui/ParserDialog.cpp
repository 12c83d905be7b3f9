/*
 * Shows a progress bar above two text lines and passes values straight to and from those widgets.
 * The user cannot dismiss the window, so its owner has to hide or delete it.
 */
#include "gui/ParserDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quarn::gui {

// CustomizeWindowHint with only the title hint leaves out the close button and the system menu.
ParserDialog::ParserDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QString::fromUtf8(caption));
  setModal(false);
  auto* column = new QVBoxLayout(this);
  column->setSizeConstraint(QLayout::SetFixedSize);
  bar_ = new QProgressBar;
  bar_->setObjectName(QStringLiteral("progress"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setMinimumWidth(300);
  video_ = new QLabel(QStringLiteral("Video tracks found 0"));
  video_->setObjectName(QStringLiteral("videoTracks"));
  audio_ = new QLabel(QStringLiteral("Audio tracks found 0"));
  audio_->setObjectName(QStringLiteral("audioTracks"));
  column->addWidget(bar_);
  column->addWidget(video_);
  column->addWidget(audio_);
}

void ParserDialog::setProgress(int percent) { bar_->setValue(percent); }
void ParserDialog::setVideoText(const QString& text) { video_->setText(text); }
void ParserDialog::setAudioText(const QString& text) { audio_->setText(text); }
int ParserDialog::progress() const { return bar_->value(); }
QString ParserDialog::videoText() const { return video_->text(); }
QString ParserDialog::audioText() const { return audio_->text(); }

// Catches close requests that need no button, such as one from the window system; hide() still
// works because it sends no close event.
void ParserDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace quarn::gui
