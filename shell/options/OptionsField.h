// The edits and check boxes of the Options sheet that a refusal can send
// the focus back to, and the refusal itself.
#pragma once

#include <string>

namespace quarn {

enum class OptionsField {
  None,
  // Video page
  Width,
  Height,
  // Post Processing page, in the order of its edits
  CropTop,
  CropHeight,
  CropLeft,
  CropWidth,
  LetterboxTop,
  LetterboxBottom,
  LetterboxLeft,
  LetterboxRight,
  NoCrop,
  NoLetterbox,
  // Files page
  VideoName,
  AudioName,
  // General page
  Seconds,
  Frames,
  SearchSize,
};

// Tab indices of the sheet: 0 Video, 1 Audio, 2 Post Processing, 3 Files,
// 4 General (the values of lastOptionsTab).
enum OptionsTab : int { kVideoTab = 0, kAudioTab, kPostProcessingTab, kFilesTab, kGeneralTab, kTabCount };

// The tab a field is on (kVideoTab for None).
int tabOf(OptionsField field);

// What the sheet must show when it refuses a value: a numbered message
// (showMessage) or, for message -1 with a text, that text as a warning; then
// the focus goes back to `field`.
struct Refusal {
  int message = -1;
  std::string text;
  OptionsField field = OptionsField::None;

  bool refused() const { return message >= 0 || !text.empty(); }
  static Refusal numbered(int message, OptionsField field) { return {message, std::string(), field}; }
};

// The text of an edit as the user left it; dirty while typed into and not
// yet checked.
struct EditText {
  std::string text;
  bool dirty = false;

  void show(std::string value) {
    text = std::move(value);
    dirty = false;
  }
};

}  // namespace quarn
