// The Options sheet ("Quarn MPEG Options"): the tabs Video, Audio, Post
// Processing, Files and General over an OptionsSheetModel, OK, Cancel and
// "Show Output Pad", which opens the Output Pad on the sheet's working copy.
//
// Usage (UI thread): OptionsSheet sheet(window, settings, session, ui);
// sheet.exec(). OK stores into the settings record; Cancel stores nothing but
// the tab shown and "Compile whole file", which are stored at once.
// Ownership: settings, the decoder and ui are the caller's and must outlive
// the sheet. Refusals of typed values go to ui as numbered messages.
#pragma once

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>

#include "host/RunAudio.h"
#include "settings/ConversionSettings.h"
#include "settings/UiPort.h"
#include "shell/options/OptionsSheetModel.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace quarn {
class Session;
class VideoDecoder;
}  // namespace quarn

namespace quarn::gui {

class OptionsPage;
class OutputPad;

class OptionsSheet : public QDialog {
  Q_OBJECT

public:
  // The input of the session: its decoder (for the Output Pad) and the kind
  // of its audio stream.
  OptionsSheet(QWidget* parent, ConversionSettings& settings, const Session& session, UiPort& ui);
  OptionsSheet(QWidget* parent, ConversionSettings& settings, VideoDecoder* video,
               std::optional<AudioKind> audioKind, UiPort& ui, bool canDecode = true);
  ~OptionsSheet() override;

  OptionsSheetModel& model() { return model_; }
  QTabWidget* tabs() const { return tabs_; }

  // The Output Pad, modal, on the working copy; on hiding, the Video and
  // Post Processing pages show its values. A typed value that is refused
  // when checked first keeps the pad closed.
  void showOutputPad();
  // Called with the pad right after it is shown (tests drive it from here).
  void setPadOpenedHook(std::function<void(OutputPad&)> hook) { padOpened_ = std::move(hook); }

  // ---- for the pages ----
  void syncPages();
  // The edit is checked by the model whenever it loses the focus.
  void watch(QLineEdit* edit, OptionsField field);
  // Also a box the focus can be sent back to.
  void registerField(QWidget* widget, OptionsField field);
  // Shows the refusal's message and puts the focus back on its field (on
  // that field's page).
  void refuse(const Refusal& refusal);
  // Leaves before the page does something of its own (a Browse dialog): the
  // pending check of the focused edit.
  bool checkPending();

  void accept() override;
  void reject() override;

private:
  void build();
  void leave(OptionsField field);
  OptionsField focusedField() const;

  friend class FieldWatcher;

  OptionsSheetModel model_;
  UiPort& ui_;
  VideoDecoder* video_;
  int idctChoice_;
  QTabWidget* tabs_ = nullptr;
  std::vector<OptionsPage*> pages_;
  QHash<QWidget*, OptionsField> fields_;
  QObject* watcher_ = nullptr;
  bool refusing_ = false;  // a refusal is being shown: focus changes are not checks
  bool closing_ = false;
  std::function<void(OutputPad&)> padOpened_;
};

}  // namespace quarn::gui
