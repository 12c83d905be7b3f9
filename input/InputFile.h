// The input as one logical byte stream: a single file, or the volumes
// vts_NN_1.vob, vts_NN_2.vob, ... of a DVD title set read back to back.
// Positions are 64-bit byte offsets into the logical stream. One thread at a
// time; several InputFile objects may be open on the same path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "input/InputReporter.h"

namespace quarn {

struct VolumeEntry {
  // Path used to open the volume: in DVD mode the full path with the name's
  // case as found on disk, for a single file the path exactly as passed.
  char name[520] = {};
  int64_t position = 0;       // byte position inside this volume
  int64_t size = 0;           // size in bytes, measured at open
  std::FILE* stream = nullptr;  // owned; closed by ~InputFile
  char* buffer = nullptr;       // owned; the stream's buffer, freed after it is closed
};

class InputFile {
public:
  enum OpenFlags : unsigned { allowVobSet = 1u, showVolumeList = 2u };
  static constexpr int maxVolumes = 100;
  static constexpr int maxNameBytes = 519;      // longest path stored in VolumeEntry::name
  static constexpr int maxFileNameBytes = 255;  // longest file-name part
  static constexpr int volumeBufferBytes = 256000;

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens a single file or, with allowVobSet and a vts_NN_1.vob name (any
  // case), the whole title set vts_NN_1.vob, vts_NN_2.vob, ... up to the
  // first missing number; later names take the case of the first. The
  // volume-list text is built in DVD mode and, with showVolumeList, sent to
  // reporter->showWarning. Refuses null or empty paths, paths longer than
  // maxNameBytes, file names longer than maxFileNameBytes, folders and
  // unseekable files. Call once per object.
  bool open(const char* path, unsigned flags, InputReporter* reporter = nullptr);
  // Opens bytes held in memory as a single-volume input named name (for
  // tests and fuzzing). The bytes are borrowed and must outlive the object.
  bool openMemory(const void* data, int64_t bytes, const char* name = "memory");
  // Moves to a logical byte position, clamped to 0..totalSize(). False only
  // when the object is not open.
  bool seek(int64_t position);
  int64_t tell() const;
  // Moves forward by length bytes (not past the end); bytes already in the
  // volume's stream buffer are passed over in place, without a read or a
  // seek. The same as seek(tell() + length).
  void skip(int length);
  // Reads up to length bytes, crossing at most one volume boundary; returns
  // the count placed in buffer (short or 0 at the end of the input).
  int read(void* buffer, int length);
  int64_t totalSize() const;
  const char* currentVolumeName() const;
  // Index of the volume holding the byte at a logical position (0 before
  // the start, the last volume at or past the end; 0 when not open).
  int volumeAt(int64_t position) const;

  int volumeCount() const { return volumeCount_; }
  const VolumeEntry& volume(int i) const { return volumes_[i]; }
  // The DVD-mode message text built by open ("DVD MODE. ..."); empty otherwise.
  const std::string& volumeListText() const { return volumeListText_; }
  bool isOpen() const { return opened_; }
  bool isVobSet() const { return vobSet_; }

  // True when the file-name part of path names the first volume of a DVD
  // title set: vts_??_1.vob in any case.
  static bool isFirstVobName(const std::string& fileName);

private:
  bool openVobSet(const std::string& fullPath, unsigned flags, InputReporter* reporter);
  bool openSingle(const char* path);
  bool addVolume(const std::string& path, int bufferBytes);
  bool addStream(std::FILE* f, const std::string& name, int bufferBytes);
  int readFromCurrent(uint8_t* buffer, int length);

  VolumeEntry volumes_[maxVolumes];
  int volumeCount_ = 0;
  int currentVolume_ = 0;
  int64_t totalSize_ = 0;
  bool opened_ = false;
  bool vobSet_ = false;
  std::string volumeListText_;
};

}  // namespace quarn
