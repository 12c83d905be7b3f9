/*
 * Presents a single file, a numbered set of VOB files or a block of memory as one continuous run
 * of bytes with one read position. Opening picks the source, and each route ends in addStream,
 * which measures a stdio stream and appends it to the volume table. Reading, skipping and seeking
 * then work on the current volume, whose stored position must stay in step with its stream.
 * Logical positions are found by adding up the sizes of the volumes before it. An object that has
 * been opened refuses another open.
 */
#include "input/InputFile.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <new>
#include <filesystem>

namespace quarn {
namespace {

constexpr double bytesPerMiB = 1048576.0;
const char* const volumeListHeader = "DVD MODE. The following files will be used\n as just one logical file\n";

// Without a slash the whole path is the name, so the result is 0; "/d/a.vob" gives 3.
size_t fileNameStart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string formatText(const char* format, const char* text, double value) {
  char line[1200];
  std::snprintf(line, sizeof line, format, text, value);
  return line;
}

}  // namespace

InputFile::~InputFile() {
  for (int i = 0; i < volumeCount_; ++i) {
    // The stream is closed before its buffer is freed, because stdio uses the setvbuf memory until
    // fclose.
    if (volumes_[i].stream) std::fclose(volumes_[i].stream);
    volumes_[i].stream = nullptr;
    delete[] volumes_[i].buffer;
    volumes_[i].buffer = nullptr;
  }
}

// Ignores case and overwrites characters 4 and 5 before comparing, so "VTS_01_1.VOB" matches with
// whatever stands in those two places, while "VTS_01_2.VOB" does not.
bool InputFile::isFirstVobName(const std::string& fileName) {
  if (fileName.size() != 12) return false;
  std::string lower = fileName;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  lower[4] = 'x';
  lower[5] = 'x';
  return lower == "vts_xx_1.vob";
}

bool InputFile::open(const char* path, unsigned flags, InputReporter* reporter) {
  if (!path || !*path || opened_ || volumeCount_ > 0) return false;
  const std::string given(path);
  if (given.size() > static_cast<size_t>(maxNameBytes)) return false;
  if (given.size() - fileNameStart(given) > static_cast<size_t>(maxFileNameBytes)) return false;

  if (flags & allowVobSet) {
    std::error_code ec;
    const std::string full = std::filesystem::absolute(given, ec).lexically_normal().string();
    const std::string fileName = ec ? std::string() : full.substr(fileNameStart(full));
    if (!ec && isFirstVobName(fileName)) {
      // Checked again because the absolute path can be longer than the one given, and addStream
      // copies the name without a length check of its own.
      if (full.size() > static_cast<size_t>(maxNameBytes)) return false;
      return openVobSet(full, flags, reporter);
    }
  }
  return openSingle(path);
}

bool InputFile::addVolume(const std::string& path, int bufferBytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct stat st{};
  // On Linux fopen can open a directory for reading, so directories are turned away here.
  if (::fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  return addStream(f, path, bufferBytes);
}

// Takes ownership of f: it is closed here on failure and by the destructor after success. The
// caller ensures that a table slot is free and that the path fits the name field.
bool InputFile::addStream(std::FILE* f, const std::string& path, int bufferBytes) {
  // The buffer is ours: given no buffer, setvbuf keeps the C library's
  // default size (a read call per 4 KiB) whatever size is asked for.
  char* buffer = bufferBytes > 0 ? new (std::nothrow) char[static_cast<size_t>(bufferBytes)] : nullptr;
  // Must come before any other operation on the stream, as setvbuf requires.
  if (buffer) std::setvbuf(f, buffer, _IOFBF, static_cast<size_t>(bufferBytes));
  int64_t size = -1;
  if (::fseeko(f, 0, SEEK_END) == 0) size = ::ftello(f);
  if (size < 0 || ::fseeko(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    delete[] buffer;
    return false;
  }
  VolumeEntry& v = volumes_[volumeCount_];
  std::memset(v.name, 0, sizeof v.name);
  std::memcpy(v.name, path.data(), path.size());
  v.stream = f;
  v.buffer = buffer;
  v.size = size;
  v.position = 0;
  totalSize_ += size;
  ++volumeCount_;
  return true;
}

bool InputFile::openVobSet(const std::string& fullPath, unsigned flags, InputReporter* reporter) {
  volumeCount_ = 0;
  currentVolume_ = 0;
  totalSize_ = 0;
  std::string text = volumeListHeader;
  std::string name = fullPath;
  const size_t digitAt = name.size() - 5;  // the volume digit just before ".vob"
  for (int i = 0; i < 9 && i < maxVolumes; ++i) {
    name[digitAt] = static_cast<char>('1' + i);
    // The first name that cannot be added ends the set: with volumes 1, 2 and 4 present, only 1
    // and 2 are used.
    if (!addVolume(name, volumeBufferBytes)) break;
    text += formatText("        %s           size: %.2f  MB\n", volumes_[i].name,
                       static_cast<double>(volumes_[i].size) / bytesPerMiB);
  }
  if (volumeCount_ == 0) return false;
  char total[64];
  std::snprintf(total, sizeof total, "\nTotal size:     %.2f  MBytes", static_cast<double>(totalSize_) / bytesPerMiB);
  text += total;
  volumeListText_ = text;
  vobSet_ = true;
  if ((flags & showVolumeList) && reporter) reporter->showWarning(volumeListText_);
  opened_ = true;
  return true;
}

bool InputFile::openSingle(const char* path) {
  volumeCount_ = 0;
  currentVolume_ = 0;
  totalSize_ = 0;
  if (!addVolume(path, volumeBufferBytes)) return false;
  opened_ = true;
  return true;
}

bool InputFile::openMemory(const void* data, int64_t bytes, const char* name) {
  if (opened_ || volumeCount_ > 0 || bytes < 0 || (!data && bytes > 0) || !name) return false;
  const std::string n(name);
  if (n.size() > static_cast<size_t>(maxNameBytes)) return false;
  // fmemopen refuses an empty buffer: an empty input reads from a dummy
  // byte but has size 0, so nothing is ever read from it.
  static char dummy = 0;
  // fmemopen works on the caller's memory without copying it, so data must outlive this object.
  std::FILE* f = bytes > 0 ? ::fmemopen(const_cast<void*>(data), static_cast<size_t>(bytes), "rb")
                           : ::fmemopen(&dummy, 1, "rb");
  if (!f) return false;
  if (!addStream(f, n, 0)) return false;
  // The dummy byte was measured as size 1, so both sizes are put back to 0.
  if (bytes == 0) {
    totalSize_ = 0;
    volumes_[0].size = 0;
  }
  opened_ = true;
  return true;
}

bool InputFile::seek(int64_t position) {
  if (!opened_) return false;
  if (position >= totalSize_) position = totalSize_;
  if (position < 0) position = 0;
  for (int i = 0; i < volumeCount_; ++i) {
    VolumeEntry& v = volumes_[i];
    // A position on a boundary stays at the end of the earlier volume. With sizes 100 and 50, 100
    // selects volume 0 at 100, and the next read moves on; 120 selects volume 1 at 20.
    if (position <= v.size) {
      if (::fseeko(v.stream, position, SEEK_SET) != 0) return false;
      v.position = position;
      currentVolume_ = i;
      return true;
    }
    position -= v.size;
  }
  return false;
}

int64_t InputFile::tell() const {
  if (!opened_) return 0;
  int64_t before = 0;
  for (int i = 0; i < currentVolume_; ++i) before += volumes_[i].size;
  return before + volumes_[currentVolume_].position;
}

void InputFile::skip(int length) {
  if (!opened_ || length <= 0) return;
  VolumeEntry& v = volumes_[currentVolume_];
#ifdef __GLIBC__
  // glibc's fseeko drops the buffer even for a target inside it; moving its
  // read pointer is what fread itself does when it hands bytes out.
  std::FILE* f = v.stream;
  // The target must lie within both the buffered bytes and the current volume; otherwise the
  // general seek below handles it, clamping at the end of the input.
  if (length <= f->_IO_read_end - f->_IO_read_ptr && length <= v.size - v.position) {
    f->_IO_read_ptr += length;
    v.position += length;
    return;
  }
#endif
  seek(tell() + length);
}

int InputFile::readFromCurrent(uint8_t* buffer, int length) {
  if (length <= 0) return 0;
  VolumeEntry& v = volumes_[currentVolume_];
  // The unlocked call takes no stream lock, so one object must not be read from two threads at
  // once.
  const size_t got = fread_unlocked(buffer, 1, static_cast<size_t>(length), v.stream);
  v.position += static_cast<int64_t>(got);
  return static_cast<int>(got);
}

// Crosses at most one volume boundary per call, so a short count does not by itself mean the end
// of the input.
int InputFile::read(void* buffer, int length) {
  if (!opened_ || length <= 0 || !buffer) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // The position is kept up to date by every read and seek of this object,
  // which is the only user of the stream.
  const int64_t remaining = volumes_[currentVolume_].size - volumes_[currentVolume_].position;
  if (length <= remaining) return readFromCurrent(out, length);
  const int first = readFromCurrent(out, static_cast<int>(remaining > 0 ? remaining : 0));
  if (currentVolume_ + 1 >= volumeCount_ || first < remaining) return first;
  ++currentVolume_;
  VolumeEntry& next = volumes_[currentVolume_];
  // An earlier seek back may have left the next stream part-way through, so it is rewound before
  // use.
  if (::fseeko(next.stream, 0, SEEK_SET) != 0) return first;
  next.position = 0;
  return first + readFromCurrent(out + first, length - first);
}

int64_t InputFile::totalSize() const { return opened_ ? totalSize_ : 0; }

const char* InputFile::currentVolumeName() const { return volumes_[currentVolume_].name; }

// Unlike seek, this gives a boundary position to the later volume: with sizes 100 and 50, 100
// yields 1. Positions past the end yield the last volume.
int InputFile::volumeAt(int64_t position) const {
  for (int i = 0; i + 1 < volumeCount_; ++i) {
    if (position < volumes_[i].size) return i;
    position -= volumes_[i].size;
  }
  return volumeCount_ > 0 ? volumeCount_ - 1 : 0;
}

}  // namespace quarn
