// Fuzzes the Open command's input path: probe, scan with a search size taken
// from the input, and the Stream Selector model driven by clicks taken from
// the input. Aborts when the scan's result breaks its contract.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "input/StreamProbe.h"
#include "input/StreamSelectorModel.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

class ScriptedReporter : public quarn::InputReporter {
public:
  ScriptedReporter(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  void showWarning(const std::string&) override {}
  void selectStreams(quarn::StreamSelectorModel& model) override {
    const int rows = static_cast<int>(model.rows().size());
    for (size_t i = 0; i < size_ && i < 8; ++i) model.clickRow(static_cast<int>(data_[i]) % (rows + 2) - 1);
    check(model.accept(this));
  }

private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptedReporter reporter(data, size);
  quarn::StreamProbe probe(&reporter);
  if (!probe.openMemory(data, static_cast<int64_t>(size))) return 0;
  if (probe.probe() != quarn::StreamProbe::ok) return 0;
  const int searchKb = size > 5 ? 1 + data[4] % 64 : 64;
  quarn::StreamList list;
  if (!probe.scan(list, searchKb)) {
    check(list.videoCount() == 0);
    return 0;
  }
  check(list.videoCount() >= 1 && list.videoCount() <= 16);
  check(list.audioCount() <= 32 + 8);
  check(list.video() != nullptr);
  check(list.hasAudio() == (list.audio() != nullptr));
  for (const auto& e : list.videoStreams) check(quarn::StreamList::isVideoId(e.streamId));
  for (const auto& e : list.audioStreams)
    check(quarn::StreamList::isMpegAudioId(e.streamId) ||
          (e.streamId == 0xBD && quarn::StreamList::isAc3SubId(e.subStreamId)));
  return 0;
}
