// The decoders' diagnostic lines during a conversion run, kept readable on
// damaged input: the texts stay as the decoders write them, but each kind
// (one message, whatever its numbers) is shown at most kShownPerKind times;
// at the end of the run closingLines() gives one line with the count of
// every kind that was cut short. Quiet: nothing is shown, everything is
// still counted.
//
// The run (ConversionRun::setDiagnostics) connects it to the video engine
// and the AC-3 decoder through the two static sinks. Threads: report (and
// the sinks) may be called from any thread, the run's decoding threads at
// once; the output function is called under a lock, one whole line at a
// time, on the reporting thread. The owner (a front end) keeps the object
// alive while a run uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quarn::host {

class RunDiagnostics {
public:
  static constexpr int64_t kShownPerKind = 3;
  using Output = std::function<void(const std::string& line)>;

  // output receives each shown line without its line end; null shows none.
  explicit RunDiagnostics(Output output = nullptr);

  void setQuiet(bool quiet);
  // One diagnostic: kind names the message (the same text, or the format
  // text, for every line of the kind), text is the line as written.
  void report(const std::string& kind, const std::string& text);
  // "DCT coeff index (i) out of bounds (inter2): 1234 times (3 shown)", one
  // for each kind reported more often than shown, in order of first report;
  // printf conversions in a kind read "...". Empty when all were shown.
  std::vector<std::string> closingLines() const;
  int64_t total() const;
  // Forgets every count (a new run).
  void clear();

  // video::DiagnosticSink: (this, format, text).
  static void videoSink(void* self, const char* kind, const char* text);
  // Ac3Decoder::MessageSink: (this, text).
  static void audioSink(void* self, const char* text);

private:
  struct Kind {
    std::string kind;
    int64_t count = 0;
  };

  Output output_;
  bool quiet_ = false;
  mutable std::mutex mutex_;
  std::vector<Kind> kinds_;  // few kinds: a linear search is enough
  int64_t total_ = 0;
};

}  // namespace quarn::host
