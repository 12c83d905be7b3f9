// The settings dialog of both plug-ins, built from the plug-in's settings
// table: a list for named values, a number box for numbers. Shown only when
// the host runs a Qt widget application (the desktop program); a host
// without one (the command line) gets no dialog.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

#include "plugins/common/PluginEntry.h"

namespace quarn::plugins {
namespace {

uint32_t* fieldOf(void* record, const OptionSpec& o) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(record) + o.offset);
}

}  // namespace

bool editSettingsDialog(const PluginInfo& info, void* record) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const SettingsLayout& layout = *info.layout;

  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QString::fromUtf8(info.name) + " options");
  auto* form = new QFormLayout;
  std::vector<QWidget*> editors;
  for (size_t i = 0; i < layout.optionCount; ++i) {
    const OptionSpec& o = layout.options[i];
    const uint32_t value = *fieldOf(record, o);
    QWidget* editor = nullptr;
    if (o.names) {
      auto* box = new QComboBox;
      for (size_t n = 0; o.names[n]; ++n) box->addItem(QString::fromUtf8(o.names[n]));
      box->setCurrentIndex(static_cast<int>(value));
      editor = box;
    } else {
      auto* box = new QSpinBox;
      box->setRange(static_cast<int>(o.low), static_cast<int>(o.high));
      box->setValue(static_cast<int>(value));
      editor = box;
    }
    editor->setToolTip(QString::fromUtf8(o.help));
    editor->setObjectName(QString::fromUtf8(o.key));
    form->addRow(QString::fromUtf8(o.help) + ":", editor);
    editors.push_back(editor);
  }
  auto* problem = new QLabel;
  problem->setStyleSheet("color: #b00000");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* column = new QVBoxLayout(&dialog);
  column->addLayout(form);
  column->addWidget(problem);
  column->addWidget(buttons);

  std::vector<uint8_t> edited(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + layout.recordBytes);
  auto collect = [&] {
    for (size_t i = 0; i < layout.optionCount; ++i) {
      QWidget* e = editors[i];
      int v = layout.options[i].names ? static_cast<QComboBox*>(e)->currentIndex() : static_cast<QSpinBox*>(e)->value();
      *fieldOf(edited.data(), layout.options[i]) = static_cast<uint32_t>(v);
    }
  };
  // OK keeps the dialog open while the values contradict each other.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    collect();
    const std::string why = layout.check ? layout.check(edited.data()) : std::string();
    if (why.empty()) dialog.accept();
    else problem->setText(QString::fromStdString(why));
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return false;
  std::memcpy(record, edited.data(), layout.recordBytes);
  return true;
}

}  // namespace quarn::plugins
