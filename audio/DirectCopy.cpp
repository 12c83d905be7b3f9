/*
 * Names, opens and writes the direct-copy file, and holds the side of AudioSource that feeds it.
 * startCopy makes a fresh queue and restarts the reader before it tries the file. After that,
 * copyUpTo and copyFinalSpan have gatherSpan fill the queue, then write and remove frames from the
 * head until it is empty. Without DirectCopy mode and an open file, both return before reading
 * anything.
 */
#include "audio/DirectCopy.h"

#include "audio/AudioSource.h"

namespace quarn {

std::string directCopyFileName(const std::string& baseName, bool isAc3, bool isMpegAudio) {
  const char* extension = isAc3 ? ".AC3" : isMpegAudio ? ".mp2" : nullptr;
  if (extension == nullptr) return {};
  std::string name = baseName + extension;
  if (name.size() > kCopyNameMaxChars) return {};
  return name;
}

DirectCopyFile::~DirectCopyFile() { close(); }

bool DirectCopyFile::open(const std::string& baseName, bool isAc3, bool isMpegAudio) {
  // Closing first means a failed open leaves no file and an empty path_, not the previous ones.
  close();
  std::string name = directCopyFileName(baseName, isAc3, isMpegAudio);
  if (name.empty()) return false;
  file_ = std::fopen(name.c_str(), "wb");
  if (file_ == nullptr) return false;
  path_ = name;
  return true;
}

void DirectCopyFile::write(const uint8_t* bytes, uint32_t length) {
  if (file_ != nullptr && length > 0) (void)std::fwrite(bytes, 1, length, file_);
}

void DirectCopyFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
}

// --- the copy side of AudioSource ------------------------------------------

int AudioSource::startCopy(const char* baseName) {
  if (mode_ != AudioMode::None) stop();
  resetTiming();
  queue_ = std::make_unique<FrameQueue>();
  restart();
  mode_ = AudioMode::DirectCopy;
  if (baseName == nullptr) return 0;
  return copyFile_.open(baseName, isAc3_, isMpegAudio_) ? 1 : 0;
}

void AudioSource::copyUpTo(int64_t targetPosition) {
  if (mode_ != AudioMode::DirectCopy || !copyFile_.isOpen() || !isOpen()) return;
  if (input()->tell() >= targetPosition) return;
  int64_t start = 0;
  int64_t end = 0;
  for (;;) {
    // Spans are measured in clock time, not bytes, so the copy can end beyond targetPosition;
    // later calls then return early until the target overtakes the reader.
    int more = gatherSpan(spanTicks, &start, &end);
    // Emptied before more is tested, so frames gathered just before the end of the input are still
    // written.
    while (AudioFrame* frame = queue_->head()) {
      copyFile_.write(frame->bytes, frame->length);
      queue_->remove(frame);
    }
    // The end of the input also ends the copy, whatever the target says.
    if (more == 0 || input()->tell() >= targetPosition) break;
  }
}

void AudioSource::copyFinalSpan() {
  if (mode_ != AudioMode::DirectCopy || !copyFile_.isOpen() || !isOpen()) return;
  int64_t start = 0;
  int64_t end = 0;
  gatherSpan(spanTicks, &start, &end);
  while (AudioFrame* frame = queue_->head()) {
    copyFile_.write(frame->bytes, frame->length);
    queue_->remove(frame);
  }
}

}  // namespace quarn
