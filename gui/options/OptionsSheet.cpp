#include "gui/options/OptionsSheet.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/OutputPad.h"
#include "gui/options/AudioPage.h"
#include "gui/options/FilesPage.h"
#include "gui/options/GeneralPage.h"
#include "gui/options/OptionsBanner.h"
#include "gui/options/PostProcessingPage.h"
#include "gui/options/VideoPage.h"
#include "shell/Session.h"

namespace quarn::gui {

// Runs the model's check of an edit after it has lost the focus. The check
// waits for the focus change to finish (a message box shown in the middle of
// it would confuse where the focus goes) and is skipped when the window lost
// the focus as a whole (another window, or the message box itself).
class FieldWatcher : public QObject {
public:
  explicit FieldWatcher(OptionsSheet& sheet) : QObject(&sheet), sheet_(sheet) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::FocusOut) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || sheet_.refusing_) return false;
    auto* widget = qobject_cast<QWidget*>(object);
    const OptionsField field = sheet_.fields_.value(widget, OptionsField::None);
    QPointer<OptionsSheet> sheet(&sheet_);
    QTimer::singleShot(0, &sheet_, [sheet, field] {
      if (sheet) sheet->leave(field);
    });
    return false;
  }

private:
  OptionsSheet& sheet_;
};

namespace {

std::optional<AudioKind> audioKindOf(const Session& session) {
  if (!session.audio()) return std::nullopt;
  return session.audio()->kind();
}

}  // namespace

OptionsSheet::OptionsSheet(QWidget* parent, ConversionSettings& settings, const Session& session, UiPort& ui)
    : OptionsSheet(parent, settings, session.video(), audioKindOf(session), ui,
                   session.audio() && session.audio()->canDecode()) {}

OptionsSheet::OptionsSheet(QWidget* parent, ConversionSettings& settings, VideoDecoder* video,
                           std::optional<AudioKind> audioKind, UiPort& ui, bool canDecode)
    : QDialog(parent), model_(settings, audioKind, canDecode), ui_(ui), video_(video), idctChoice_(settings.idctChoice) {
  watcher_ = new FieldWatcher(*this);
  build();
  syncPages();
}

OptionsSheet::~OptionsSheet() = default;

void OptionsSheet::build() {
  setWindowTitle("Quarn MPEG Options");
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("tabs");
  // The pages in tab order; each gets the display area the sheet was laid
  // out for: 73 average character widths by 130/8 character heights.
  pages_ = {new VideoPage(*this), new AudioPage(*this), new PostProcessingPage(*this), new FilesPage(*this),
            new GeneralPage(*this)};
  const char* const names[kTabCount] = {"Video", "Audio", "Post Processing", "Files", "General"};
  const QFontMetrics metrics(font());
  for (int i = 0; i < kTabCount; ++i) {
    pages_[i]->setMinimumSize(73 * metrics.averageCharWidth(), 130 * metrics.height() / 8);
    tabs_->addTab(pages_[i], names[i]);
  }
  tabs_->setCurrentIndex(model_.initialTab());
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { model_.selectTab(index); });

  auto* banner = new QLabel(this);
  banner->setObjectName("banner");
  banner->setPixmap(optionsBanner());
  banner->setFixedSize(kOptionsBannerWidth, kOptionsBannerHeight);

  // OK, Cancel and the pad button take no focus from a click: clicking them
  // does not count as leaving the edit being typed into (the OK steps check
  // it themselves), and Cancel always closes.
  auto* padButton = new QPushButton("Show Output Pad", this);
  padButton->setObjectName("showOutputPad");
  padButton->setFocusPolicy(Qt::TabFocus);
  connect(padButton, &QPushButton::clicked, this, &OptionsSheet::showOutputPad);
  auto* note = new QLabel("Click here to open output pad", this);
  note->setObjectName("padNote");
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  ok->setFocusPolicy(Qt::TabFocus);
  connect(ok, &QPushButton::clicked, this, &OptionsSheet::accept);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancel");
  cancel->setFocusPolicy(Qt::TabFocus);
  connect(cancel, &QPushButton::clicked, this, &OptionsSheet::reject);

  auto* padRow = new QVBoxLayout;
  padRow->addWidget(padButton);
  padRow->addWidget(note);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(banner, 0, Qt::AlignBottom);
  bottom->addStretch(1);
  bottom->addLayout(padRow);
  bottom->addSpacing(metrics.averageCharWidth() * 2);
  bottom->addWidget(ok, 0, Qt::AlignBottom);
  bottom->addWidget(cancel, 0, Qt::AlignBottom);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(bottom);
}

void OptionsSheet::syncPages() {
  for (OptionsPage* page : pages_) page->sync();
}

void OptionsSheet::watch(QLineEdit* edit, OptionsField field) {
  registerField(edit, field);
  edit->installEventFilter(watcher_);
}

void OptionsSheet::registerField(QWidget* widget, OptionsField field) { fields_.insert(widget, field); }

OptionsField OptionsSheet::focusedField() const {
  return fields_.value(QApplication::focusWidget(), OptionsField::None);
}

void OptionsSheet::leave(OptionsField field) {
  if (closing_ || refusing_ || field == OptionsField::None) return;
  const Refusal refusal = model_.leave(field);
  syncPages();
  refuse(refusal);
}

void OptionsSheet::refuse(const Refusal& refusal) {
  if (!refusal.refused()) return;
  refusing_ = true;
  if (refusal.message >= 0) showMessage(ui_, refusal.message);
  else ui_.showWarning(refusal.text);
  // The message box had the focus: the sheet takes it back (without a
  // window manager nobody else gives it back).
  if (isVisible() && !isActiveWindow()) activateWindow();
  QWidget* target = fields_.key(refusal.field, nullptr);
  if (target) {
    tabs_->setCurrentIndex(tabOf(refusal.field));
    target->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->selectAll();
  }
  refusing_ = false;
}

bool OptionsSheet::checkPending() {
  const Refusal refusal = model_.checkPending(focusedField());
  syncPages();
  refuse(refusal);
  return !refusal.refused();
}

void OptionsSheet::showOutputPad() {
  if (!checkPending()) return;
  OutputPad pad(this, model_.workingCopy(), video_, idctChoice_);
  connect(&pad, &OutputPad::hidden, this, [this] {
    model_.padHidden();
    syncPages();
  });
  if (padOpened_) QTimer::singleShot(0, &pad, [this, &pad] { padOpened_(pad); });
  pad.exec();
}

void OptionsSheet::accept() {
  const Refusal refusal = model_.confirm(focusedField());
  syncPages();
  if (refusal.refused()) {
    refuse(refusal);
    return;
  }
  closing_ = true;
  QDialog::accept();
}

void OptionsSheet::reject() {
  closing_ = true;
  QDialog::reject();
}

}  // namespace quarn::gui
