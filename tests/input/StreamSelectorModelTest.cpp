// The Stream Selector's model: its rows, the one-choice-per-group rule and
// the default button's check.
#include <gtest/gtest.h>

#include "RecordingReporter.h"
#include "input/StreamSelectorModel.h"

namespace quarn {
namespace {

// Builds a list with ids counting up from 0xE0, 0xC0 and 0x80. The AC-3 entries all share stream
// id 0xBD and differ only in the sub-stream id. MPEG audio is added first, so it takes the lower
// audio indexes.
StreamList makeList(int videos, int mpegAudio, int ac3) {
  StreamList list;
  char text[256];
  for (int i = 0; i < videos; ++i) {
    std::snprintf(text, sizeof text, "MPEG video track 0x%02X ", 0xE0 + i);
    list.add({0xE0 + i, 0, 0, text});
  }
  for (int i = 0; i < mpegAudio; ++i) {
    std::snprintf(text, sizeof text, "MPEG audio track 0x%02X ", 0xC0 + i);
    list.add({0xC0 + i, 0, 0, text});
  }
  for (int i = 0; i < ac3; ++i) {
    std::snprintf(text, sizeof text, "AC3 audio subtrack 0x%02X inside main track 0xBD", 0x80 + i);
    list.add({0xBD, 0x80 + i, 0, text});
  }
  return list;
}

TEST(StreamSelectorModel, RowsAndInitialChoice) {
  StreamList list = makeList(1, 0, 2);
  StreamSelectorModel m(list);
  const std::vector<std::string> expected = {
      "Video Streams Found", "------------------------------------", "MPEG video track 0xE0 ", "",
      "Audio Streams Found", "------------------------------------",
      "AC3 audio subtrack 0x80 inside main track 0xBD", "AC3 audio subtrack 0x81 inside main track 0xBD"};
  EXPECT_EQ(m.rows(), expected);
  // The model writes each entry's row back into the caller's list. Videos start at row 2; audio
  // starts at row 5 plus the number of videos, here 5 + 1 = 6.
  EXPECT_EQ(list.videoStreams[0].listIndex, 2);
  EXPECT_EQ(list.audioStreams[0].listIndex, 6);
  EXPECT_EQ(list.audioStreams[1].listIndex, 7);
  EXPECT_EQ(m.currentVideoRow(), 2);
  EXPECT_EQ(m.currentAudioRow(), 6);
  EXPECT_EQ(m.selectedRows(), (std::vector<int>{2, 6}));
  for (int row = 0; row < 8; ++row) EXPECT_EQ(m.isRowSelected(row), row == 2 || row == 6) << row;
}

TEST(StreamSelectorModel, SelectionChangeKeepsOneChoicePerGroup) {
  StreamList list = makeList(3, 1, 1);
  // rows: 0 hdr, 1 sep, 2-4 video, 5 empty, 6 hdr, 7 sep, 8-9 audio
  StreamSelectorModel m(list);
  // A click moves the choice in its own group only: the video goes to row 4, the audio stays on
  // row 8.
  m.clickRow(4);
  EXPECT_EQ(m.currentVideoRow(), 4);
  EXPECT_EQ(m.currentAudioRow(), 8);
  EXPECT_EQ(m.selectedRows(), (std::vector<int>{4, 8}));
  // Headers, separators, the empty row and rows outside the list, 99 and -1, must leave the choice
  // alone.
  for (int row : {0, 1, 5, 6, 7, 99, -1}) {
    m.clickRow(row);
    EXPECT_EQ(m.selectedRows(), (std::vector<int>{4, 8})) << row;
  }
  // Several new rows at once: the last of each group wins.
  m.selectionChanged({2, 3, 4, 8, 9});
  EXPECT_EQ(m.currentVideoRow(), 3);
  EXPECT_EQ(m.currentAudioRow(), 9);
  // Deselecting everything (a click on the current row) keeps the choice.
  m.selectionChanged({});
  EXPECT_EQ(m.selectedRows(), (std::vector<int>{3, 9}));
  // An accepted choice has nothing to report, so a null reporter will do. Rows turn into indexes
  // here: video 3 - 2 = 1, audio 9 - 8 = 1.
  ASSERT_TRUE(m.accept(nullptr));
  EXPECT_EQ(list.selectedVideo, 1);
  EXPECT_EQ(list.selectedAudio, 1);
}

TEST(StreamSelectorModel, OnlyTheFirst256SelectedRowsCount) {
  StreamList list = makeList(2, 1, 0);
  StreamSelectorModel m(list);
  // The 256 leading entries all name the header row, which selects nothing. Row 3 is the 257th, so
  // it is ignored and the video stays on row 2.
  std::vector<int> rows(256, 0);
  rows.push_back(3);
  m.selectionChanged(rows);
  EXPECT_EQ(m.currentVideoRow(), 2);
}

TEST(StreamSelectorModel, AcceptRules) {
  {
    StreamList list = makeList(2, 0, 0);  // two videos, no audio: video only
    StreamSelectorModel m(list);
    m.clickRow(3);
    test::RecordingReporter rep;
    EXPECT_TRUE(m.accept(&rep));
    EXPECT_TRUE(rep.events.empty());
    EXPECT_EQ(list.selectedVideo, 1);
    EXPECT_EQ(list.audio(), nullptr);
    // -1 stands for a group without streams.
    EXPECT_EQ(m.currentAudioRow(), -1);
  }
  {
    StreamList list;  // nothing to choose: the dialog must stay open
    StreamSelectorModel m(list);
    test::RecordingReporter rep;
    EXPECT_FALSE(m.accept(&rep));
    EXPECT_EQ(rep.events, std::vector<std::string>{"warning:Please select both, a video track and an audio track"});
  }
  {
    // Rows that no longer match the entries (the list changed under the
    // dialog): refused with the message.
    StreamList list = makeList(1, 2, 0);
    StreamSelectorModel m(list);
    // The model works on this same list, so the change reaches it: the chosen row 6 now belongs to
    // no audio entry.
    list.audioStreams[0].listIndex = 40;
    test::RecordingReporter rep;
    EXPECT_FALSE(m.accept(&rep));
    EXPECT_EQ(rep.count("warning:Please select both, a video track and an audio track"), 1);
  }
}

TEST(StreamList, AddFindAndSelectedEntries) {
  StreamList list = makeList(2, 1, 2);
  // add takes an entry only as video or supported audio; otherwise it returns false and the counts
  // below stay as they were.
  EXPECT_FALSE(list.add({0xBD, 0x20, 0, "subtitle"}));
  EXPECT_FALSE(list.add({0xBE, 0, 0, "padding"}));
  EXPECT_FALSE(list.add({0xF0, 0, 0, "ecm"}));
  EXPECT_EQ(list.videoCount(), 2);
  EXPECT_EQ(list.audioCount(), 3);
  EXPECT_EQ(list.findVideo(0xE1), 1);
  EXPECT_EQ(list.findVideo(0xE5), -1);
  EXPECT_EQ(list.findAudio(0xC0), 0);
  // An AC-3 stream is found by its sub-stream id. 0xC0 has index 0 and 0x80 index 1, so 0x81 has
  // index 2.
  EXPECT_EQ(list.findAudio(0x81), 2);
  EXPECT_EQ(list.findAudio(0xBD), -1);  // ambiguous with two AC-3 streams
  StreamList one = makeList(1, 0, 1);
  EXPECT_EQ(one.findAudio(0xBD), 0);
  // An index beyond the three audio entries must give null, not an element outside the vector.
  list.selectedAudio = 7;
  EXPECT_EQ(list.audio(), nullptr);
  list.clear();
  // clear must reset the selection as well as the entries: selectedAudio was still 7.
  EXPECT_EQ(list.videoCount() + list.audioCount() + list.selectedVideo + list.selectedAudio, 0);
}

}  // namespace
}  // namespace quarn
