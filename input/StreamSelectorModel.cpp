/*
 * Lays out one list of text rows with the video entries above the audio entries, and keeps at most
 * one current row per group. The constructor records each entry's row in listIndex, and accept
 * searches those values to turn the current rows back into positions in the stream vectors. The
 * list's entries and their listIndex values must therefore stay as built until accept has run.
 */
#include "input/StreamSelectorModel.h"

#include <algorithm>

#include "input/InputReporter.h"

namespace quarn {
namespace {
const char* const separatorRow = "------------------------------------";
}

StreamSelectorModel::StreamSelectorModel(StreamList& list) : list_(list) {
  rows_.emplace_back("Video Streams Found");
  rows_.emplace_back(separatorRow);
  // Taken after the heading rows, so headings lie outside both ranges. With two video streams the
  // videos are rows 2 and 3, videoEnd_ is 4 and audioFirst_ is 7.
  videoFirst_ = static_cast<int>(rows_.size());
  for (StreamEntry& e : list_.videoStreams) {
    e.listIndex = static_cast<int>(rows_.size());
    rows_.push_back(e.description);
  }
  videoEnd_ = static_cast<int>(rows_.size());
  rows_.emplace_back("");
  rows_.emplace_back("Audio Streams Found");
  rows_.emplace_back(separatorRow);
  audioFirst_ = static_cast<int>(rows_.size());
  for (StreamEntry& e : list_.audioStreams) {
    e.listIndex = static_cast<int>(rows_.size());
    rows_.push_back(e.description);
  }
  audioEnd_ = static_cast<int>(rows_.size());
  currentVideoRow_ = videoEnd_ > videoFirst_ ? videoFirst_ : -1;
  currentAudioRow_ = audioEnd_ > audioFirst_ ? audioFirst_ : -1;
}

std::vector<int> StreamSelectorModel::selectedRows() const {
  std::vector<int> out;
  if (currentVideoRow_ >= 0) out.push_back(currentVideoRow_);
  if (currentAudioRow_ >= 0) out.push_back(currentAudioRow_);
  std::sort(out.begin(), out.end());
  return out;
}

void StreamSelectorModel::selectionChanged(const std::vector<int>& selectedRows) {
  const size_t n = std::min(selectedRows.size(), static_cast<size_t>(maxSelectedRows));
  int video = currentVideoRow_;
  int audio = currentAudioRow_;
  // Each row is compared with the members, not with the locals, so the old current row never
  // counts as a new choice. With row 2 current, a selection of 2 and 3 moves to 3; an empty
  // selection keeps both rows.
  for (size_t i = 0; i < n; ++i) {
    const int row = selectedRows[i];
    if (isVideoRow(row) && row != currentVideoRow_) video = row;
    if (isAudioRow(row) && row != currentAudioRow_) audio = row;
  }
  currentVideoRow_ = video;
  currentAudioRow_ = audio;
}

void StreamSelectorModel::clickRow(int row) {
  std::vector<int> shown = selectedRows();
  // A click on a current row only adds a duplicate, which selectionChanged ignores.
  shown.push_back(row);
  std::sort(shown.begin(), shown.end());
  selectionChanged(shown);
}

bool StreamSelectorModel::accept(InputReporter* reporter) {
  int video = -1, audio = -1;
  for (size_t i = 0; i < list_.videoStreams.size(); ++i)
    if (currentVideoRow_ >= 0 && list_.videoStreams[i].listIndex == currentVideoRow_) video = static_cast<int>(i);
  for (size_t i = 0; i < list_.audioStreams.size(); ++i)
    if (currentAudioRow_ >= 0 && list_.audioStreams[i].listIndex == currentAudioRow_) audio = static_cast<int>(i);
  // Without any audio stream the choice of a video stream is enough: the
  // file goes on video only instead of leaving the user in a dialog that
  // cannot be closed.
  const bool audioSatisfied = audio >= 0 || list_.audioStreams.empty();
  if (video < 0 || !audioSatisfied) {
    if (reporter) reporter->showWarning(bothNeededMessage);
    return false;
  }
  // Written only after the check, so a refused choice leaves the list's earlier selection in
  // place.
  list_.selectedVideo = video;
  list_.selectedAudio = audio >= 0 ? audio : 0;
  return true;
}

void InputReporter::selectStreams(StreamSelectorModel& model) { model.accept(this); }

}  // namespace quarn
