// The direct-copy output file: the chosen audio stream's frames concatenated
// unchanged (AC-3 syncframes or MPEG-1 audio frames), no header or filler.
// The name is the base name with ".AC3" or ".mp2" appended, whatever the
// base name already ends with.
//
// Ownership: owns the open file. One thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quarn {

// Longest accepted full name, in characters, without the terminator.
inline constexpr size_t kCopyNameMaxChars = 1023;

// The copy file's name for a base name and a stream kind; empty when the
// stream is of neither kind or the name would not fit.
std::string directCopyFileName(const std::string& baseName, bool isAc3, bool isMpegAudio);

class DirectCopyFile {
public:
  DirectCopyFile() = default;
  ~DirectCopyFile();
  DirectCopyFile(const DirectCopyFile&) = delete;
  DirectCopyFile& operator=(const DirectCopyFile&) = delete;

  // Creates (truncates) the file; false when the name is not acceptable or
  // the file cannot be made (for example a folder that does not exist).
  bool open(const std::string& baseName, bool isAc3, bool isMpegAudio);
  // Appends bytes; a write error is ignored (the run goes on).
  void write(const uint8_t* bytes, uint32_t length);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace quarn
