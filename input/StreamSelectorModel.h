// The Stream Selector ("Quarn MPEG Stream Selector") without its window: the
// rows of the list box, the current video and audio rows, the rule that
// turns a changed multi-selection into one choice per group, and the check
// made by the default button. A dialog only draws rows() and forwards the
// user's selection. Borrows the StreamList for its lifetime; one thread.
#pragma once

#include <string>
#include <vector>

#include "input/StreamList.h"

namespace quarn {

class InputReporter;

class StreamSelectorModel {
public:
  static constexpr int maxSelectedRows = 256;  // rows read per selection change

  // Builds the rows and writes each entry's listIndex; the current rows are
  // the first video and the first audio row (-1 when a group is empty).
  explicit StreamSelectorModel(StreamList& list);

  const std::vector<std::string>& rows() const { return rows_; }
  int currentVideoRow() const { return currentVideoRow_; }
  int currentAudioRow() const { return currentAudioRow_; }
  bool isVideoRow(int row) const { return row >= videoFirst_ && row < videoEnd_; }
  bool isAudioRow(int row) const { return row >= audioFirst_ && row < audioEnd_; }
  // Rows to show selected: the current video and audio rows.
  bool isRowSelected(int row) const { return row >= 0 && (row == currentVideoRow_ || row == currentAudioRow_); }
  std::vector<int> selectedRows() const;

  // The list's selection changed to selectedRows (in row order, as the list
  // box reports them). The last selected video row that is not the current
  // one becomes current; the same for audio; other rows change nothing.
  void selectionChanged(const std::vector<int>& selectedRows);
  // Convenience for a click on one row: as if it were added to the shown
  // selection.
  void clickRow(int row);

  // The default button (and Cancel): stores the current rows' entries as the
  // list's selectedVideo / selectedAudio and returns true, so the dialog may
  // close. A file without audio streams needs only a video row. Otherwise it
  // shows "Please select both, a video track and an audio track" through
  // reporter (when not null) and returns false: the dialog stays open.
  bool accept(InputReporter* reporter);

  static constexpr const char* caption = "Quarn MPEG Stream Selector";
  static constexpr const char* explanation =
      "   More than one audio or video track was detected in the input stream file.\n"
      "   Please select the desired tracks to work with.";
  static constexpr const char* defaultButton = "&Quarn it!";
  static constexpr const char* bothNeededMessage = "Please select both, a video track and an audio track";

private:
  StreamList& list_;
  std::vector<std::string> rows_;
  int videoFirst_ = 0, videoEnd_ = 0;  // [first, end) rows of the video entries
  int audioFirst_ = 0, audioEnd_ = 0;
  int currentVideoRow_ = -1;
  int currentAudioRow_ = -1;
};

}  // namespace quarn
