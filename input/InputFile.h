// The input as one logical byte stream: a single file, or the volumes
// vts_NN_1.vob, vts_NN_2.vob, ... of a DVD title set read back to back.
// Positions are 64-bit byte offsets into the logical stream. One thread at a
// time; several InputFile objects may be open on the same path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quarn {

// Where the input layer reports to a person (the DVD volume list). The CLI
// and the GUI implement it; a null reporter shows nothing.
class InputReporter {
public:
  virtual ~InputReporter() = default;
  // A message box titled "Quarn Warning" with OK only.
  virtual void showWarning(const std::string& text) = 0;
  // Lines for the debugger trace channel (off by default).
  virtual void trace(const std::string& line) {}
};

struct VolumeEntry {
  char name[520] = {};        // path used to open the volume
  int64_t position = 0;       // byte position inside this volume
  int64_t size = 0;           // size in bytes, measured at open
  std::FILE* stream = nullptr;
};

class InputFile {
public:
  enum OpenFlags : unsigned { allowVobSet = 1u, showVolumeList = 2u };
  static constexpr int maxVolumes = 100;

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens a single file or, with allowVobSet and a vts_NN_1.vob name, the
  // whole title set. showVolumeList sends the volume-list text to reporter.
  bool open(const char* path, unsigned flags, InputReporter* reporter = nullptr);
  bool seek(int64_t position);
  int64_t tell() const;
  int read(void* buffer, int length);
  int64_t totalSize() const;
  const char* currentVolumeName() const;

  int volumeCount() const { return volumeCount_; }
  const VolumeEntry& volume(int i) const { return volumes_[i]; }
  // The DVD-mode message text built by open ("DVD MODE. ..."); empty otherwise.
  const std::string& volumeListText() const { return volumeListText_; }
  bool isOpen() const { return opened_; }

private:
  VolumeEntry volumes_[maxVolumes];
  int volumeCount_ = 0;
  int currentVolume_ = 0;
  int64_t totalSize_ = 0;
  bool opened_ = false;
  std::string volumeListText_;
};

}  // namespace quarn
