// The Options sheet without widgets: the working copy of the picture
// settings, the five pages, the tab shown, the routing of every control's
// action (with the effects one page has on another) and the OK steps.
//
// The sheet widget forwards each user action here and then shows the pages'
// state; a Refusal tells it which message to show and where the focus goes.
// Ownership: the settings record is the caller's and must outlive the model.
// Thread: UI thread.
#pragma once

#include <optional>

#include "host/RunAudio.h"
#include "postproc/PostProcess.h"
#include "settings/ConversionSettings.h"
#include "shell/options/AudioPageModel.h"
#include "shell/options/FilesPageModel.h"
#include "shell/options/GeneralPageModel.h"
#include "shell/options/OptionsField.h"
#include "shell/options/PostProcessingPageModel.h"
#include "shell/options/VideoPageModel.h"

namespace quarn {

class OptionsSheetModel {
public:
  // audioKind: the open input's audio stream, nullopt without one;
  // canDecode: whether "Decode audio" can run on it.
  OptionsSheetModel(ConversionSettings& settings, std::optional<AudioKind> audioKind, bool canDecode = true);

  // The picture settings being edited (also by the Output Pad).
  PostProcessParams& workingCopy() { return workingCopy_; }

  const VideoPageModel& video() const { return video_; }
  const AudioPageModel& audio() const { return audio_; }
  const PostProcessingPageModel& postProcessing() const { return postProcessing_; }
  const FilesPageModel& files() const { return files_; }
  const GeneralPageModel& general() const { return general_; }
  // The Files page's audio name edit and its Browse button (Audio page rules).
  bool audioNameEnabled() const { return audio_.audioFileEnabled(); }

  // The tab to show on opening (lastOptionsTab, 0 when out of range), and a
  // tab change, stored at once.
  int initialTab() const;
  void selectTab(int tab);

  // ---- actions ----
  void edit(OptionsField field, const std::string& text);
  // An edit lost the focus: its checks (Width, Height, the eight crop and
  // letterbox edits, Seconds, Frames; the others accept anything).
  Refusal leave(OptionsField field);
  void chooseTimeBase(TimeBaseChoice choice);
  void chooseIdct(int choice);
  void chooseAudioMode(AudioChoice choice) { audio_.chooseMode(choice); }
  void chooseRate(int hz) { audio_.chooseRate(hz); }
  void setSameAsInput(bool ticked) { audio_.setSameAsInput(ticked); }
  void chooseFilter(int mode) { postProcessing_.chooseFilter(mode); }
  void setNoCrop(bool ticked) { postProcessing_.setNoCrop(ticked); }
  void setNoLetterbox(bool ticked) { postProcessing_.setNoLetterbox(ticked); }
  void setKeepAspect(bool ticked) { postProcessing_.setKeepAspect(ticked); }
  void setWholeFile(bool ticked) { general_.setWholeFile(ticked); }
  Refusal browseChosen(OptionsField field, const std::string& name) { return files_.browseChosen(field, name); }
  // Every command of the Video page (radios, edits) recomputes the General
  // page's frames from its seconds with the time base now selected.
  void videoPageCommand();

  // Before an action that leaves the page (OK, the Output Pad): the check of
  // the edit that has the focus when it was typed into since its last check
  // (it has not lost the focus, so leave was not called).
  Refusal checkPending(OptionsField focused);
  // The Output Pad was hidden: the Video and Post Processing pages show the
  // working copy's values.
  void padHidden();

  // OK: the pending check, then the working copy (with the eight edits read
  // into it) must pass the picture checks, and no name may be cut; a refusal
  // stores nothing and the sheet stays open. Otherwise steps 1 to 9 in order.
  Refusal confirm(OptionsField focused);

private:
  ConversionSettings& settings_;
  PostProcessParams workingCopy_;
  VideoPageModel video_;
  AudioPageModel audio_;
  PostProcessingPageModel postProcessing_;
  FilesPageModel files_;
  GeneralPageModel general_;
};

}  // namespace quarn
