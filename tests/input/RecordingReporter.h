// An InputReporter that records every call in order and answers the Stream
// Selector with a scripted list of row clicks.
#pragma once

#include <string>
#include <vector>

#include "input/InputReporter.h"
#include "input/StreamSelectorModel.h"

namespace quarn::test {

class RecordingReporter : public InputReporter {
public:
  void showWarning(const std::string& text) override { events.push_back("warning:" + text); }
  void trace(const std::string& line) override { events.push_back("trace:" + line); }
  void parserBegin() override { events.push_back("parserBegin"); }
  void parserProgress(int percent) override { progress.push_back(percent); }
  void parserVideoText(const std::string& text) override { events.push_back("video:" + text); }
  void parserAudioText(const std::string& text) override { events.push_back("audio:" + text); }
  void parserEnd() override { events.push_back("parserEnd"); }
  void selectStreams(StreamSelectorModel& model) override {
    events.push_back("selector");
    selectorRows = model.rows();
    for (int row : clicks) model.clickRow(row);
    accepted = model.accept(this);
  }

  std::vector<std::string> events;
  std::vector<int> progress;
  std::vector<std::string> selectorRows;
  std::vector<int> clicks;  // rows to click in the selector before accepting
  bool accepted = false;

  int count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events) n += e == event;
    return n;
  }
};

}  // namespace quarn::test
