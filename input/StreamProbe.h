// Opens a file for the Open command, checks that it is a program stream and
// scans its first kilobytes for streams. Short-lived: one per file opened,
// destroyed after the scan. Owns its InputFile; borrows the reporter, which
// must outlive it. One thread (the UI thread in the GUI).
#pragma once

#include <memory>

#include "input/InputFile.h"
#include "input/StreamList.h"

namespace quarn {

class StreamProbe {
public:
  enum Result { ok = 0, noInput = 1, notProgramStream = 3 };

  static constexpr const char* noInputMessage = "Input file doesn't exit";
  static constexpr const char* unsupportedMessage =
      "This file doesn't seem to be a valid supported format. Supported formats are:\n"
      "MPEG2 program streams\nMPEG1 program streams\n";
  static constexpr const char* openErrorMessage = "An error ocurred when opening the file";
  static constexpr int defaultSearchSizeKb = 5000;

  explicit StreamProbe(InputReporter* reporter = nullptr) : reporter_(reporter) {}

  // Opens path with DVD-set detection and the volume-list message.
  bool open(const char* path);
  // Opens bytes in memory as a single-file input (tests, fuzzing); the bytes
  // must outlive the probe.
  bool openMemory(const void* data, int64_t bytes);
  // ok when the input starts with the pack start code 00 00 01 BA.
  int probe();
  // Fills list with the streams whose first packet starts within the first
  // searchSizeKb kilobytes and selects one video and (if any) one audio
  // stream, through reporter->selectStreams when the choice is not obvious.
  // False when the scan cannot run or finds no video stream.
  bool scan(StreamList& list, int searchSizeKb);

  InputFile* input() const { return input_.get(); }
  // Whether the last pack the scan read was an MPEG-2 pack.
  bool lastPackWasMpeg2() const { return lastPackMpeg2_; }

private:
  void selectStreams(StreamList& list);

  InputReporter* reporter_;
  std::unique_ptr<InputFile> input_;
  bool lastPackMpeg2_ = false;
};

}  // namespace quarn
