// Small helpers the option pages use to show the model's state without
// their own signals firing.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalBlocker>
#include <string>

namespace quarn::gui {

// Sets an edit's text when it differs (the cursor stays while typing).
inline void showText(QLineEdit* edit, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (edit->text() == value) return;
  const QSignalBlocker block(edit);
  edit->setText(value);
}

inline void showChecked(QAbstractButton* button, bool checked) {
  const QSignalBlocker block(button);
  button->setChecked(checked);
}

}  // namespace quarn::gui
