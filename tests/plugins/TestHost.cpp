/*
 * Loads a plug-in, gives it tables of callbacks and drives it by selector through call, which
 * needs a successful load first. The callbacks carry no host argument, so they find their instance
 * through current, and one host is served at a time. compile resets the run's state and sends the
 * record; the plug-in then pulls pictures and tone through GetFrame and GetAudioBlip, which count
 * the requests. The memory callbacks enter each block in a map, so a test can see what is still
 * allocated.
 */
#include "TestHost.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quarn::test {
namespace {

TestHost* current = nullptr;  // the callbacks are plain functions

// The callbacks a real host only answers with a notice; the plug-ins must
// not need them.
int32_t setClassData(int32_t, void*) { return 0; }
int32_t getClassData(int32_t) { return 0; }
int32_t getFrameInfo(int32_t, void*) { return 0; }
int32_t histogramInit(void**) { return 0; }
void histogramFree(void*) {}
int32_t histogramProcessPixels(void*, const void*, int32_t) { return 0; }
int32_t histogramToPalette(void*, void**, int32_t) { return 0; }
void histogramDisposePalette(void*) {}
void histogramReducePixels(void*, void*, const void*, void*, int32_t) {}
void setProgressStr(const char*, int32_t) {}
int32_t updateProgress(int32_t) { return 0; }

}  // namespace

// The size is truncated first and then raised to whole stereo sample frames: 44100 Hz at
// 30000/1001 gives 5885.88, cut to 5885 and raised to 5888, while 25 fps gives 7056 exactly.
int32_t audioBytesPerFrame(int sampleRate, int rateNum, int rateDen) {
  auto bytes = static_cast<int32_t>(sampleRate / (double(rateNum) / rateDen) * 4.0);
  if (bytes % 4) bytes += 4 - bytes % 4;
  return bytes;
}

TestHost::TestHost() {
  audioSuite_ = {&GetAudioBlip, &GetBlipMax};
  videoSuite_ = {&GetFrame,       &getFrameInfo,       &histogramInit,           &histogramFree,
                 &histogramProcessPixels, &histogramToPalette, &histogramDisposePalette, &histogramReducePixels};
  memorySuite_ = {&newPtr, &setPtrSize, &getPtrSize, &disposePtr};
  progressSuite_ = {&setProgressStr, &updateProgress};
  classDataSuite_ = {&setClassData, &getClassData};
  // The tables and the record point into this object, so it must stay at its address while a
  // plug-in holds them. One slot is null: no suite is offered there.
  suites_ = {&classDataSuite_, &audioSuite_, &videoSuite_, nullptr, &memorySuite_, &progressSuite_};
  record_ = {1, &suites_};
  current = this;
}

TestHost::~TestHost() {
  // Blocks the plug-in never released are freed here, so liveBlocks has to be read before the host
  // goes away.
  for (auto& [block, size] : blocks_) std::free(block);
  if (library_) dlclose(library_);
  // Another host may have become current since; its registration is left alone.
  if (current == this) current = nullptr;
}

bool TestHost::load(const std::string& path) {
  // RTLD_NOW makes an unresolved function fail here, with a dlerror text, and not in the middle of
  // a test. RTLD_LOCAL keeps one plug-in's symbols from resolving another's.
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    loadError_ = dlerror();
    return false;
  }
  entry_ = reinterpret_cast<QuarnCompileEntryFn>(dlsym(library_, QUARN_COMPILE_ENTRY_NAME));
  if (!entry_) {
    loadError_ = "no xCompileEntry";
    return false;
  }
  QuarnStartupRecord startup{};
  if (call(QUARN_SELECTOR_STARTUP, &startup) != 0) {
    loadError_ = "Startup failed";
    return false;
  }
  return true;
}

int32_t TestHost::call(int32_t selector, void* data, int32_t index) {
  // Set again on every call, so that two live hosts can be used in turn.
  current = this;
  return entry_(selector, &record_, data, index);
}

std::vector<uint32_t> TestHost::formatCodes() {
  std::vector<uint32_t> codes;
  // Only result 1 ends the list; the limit of 100 stops the loop for a plug-in that never returns
  // it.
  for (int32_t i = 0; i < 100; ++i) {
    QuarnFormatRecord f{};
    if (call(QUARN_SELECTOR_QUERY_FORMAT, &f, i) == 1) break;
    codes.push_back(f.formatCode);
  }
  return codes;
}

int32_t TestHost::parseSettings(void** block, const std::string& text, std::string* errorText) {
  char error[256];
  // The buffer starts full of x without a terminator, so a failure that writes no reason shows as
  // 256 x's and not as an empty text. strnlen keeps the read inside the buffer.
  std::memset(error, 'x', sizeof error);
  QuarnSettingsText request{block, text.c_str(), error, static_cast<int32_t>(sizeof error)};
  int32_t rc = call(QUARN_SELECTOR_PARSE_SETTINGS_TEXT, &request);
  if (errorText) errorText->assign(rc ? std::string(error, strnlen(error, sizeof error)) : std::string());
  return rc;
}

int32_t TestHost::compile(const SyntheticRun& run) {
  run_ = run;
  frame_.assign(size_t(run.width) * run.height * 4, 0);
  bytesPerFrame_ = audioBytesPerFrame(run.sampleRate, run.rateNum, run.rateDen);
  pcm_.assign(size_t(bytesPerFrame_) / 2, 0);
  pcmPointer_ = nullptr;
  // Blip numbers above this one bring new sound, so blip 1 starts the tone.
  lastBlip_ = 0;
  sampleFramesOut_ = 0;
  getFrameCalls_ = delivered_ = blipCalls_ = 0;
  pcmBytes_ = 0;

  QuarnCompileRecord r;
  std::memset(&r, 0, sizeof r);
  r.settingsBlock = run.settingsBlock;
  r.one008 = 1;
  r.audioDecoded = run.audio ? 1 : 0;
  r.sixteen014 = 16;
  r.audioFormat = QuarnAudioFormat{1, 2, uint32_t(run.sampleRate), uint32_t(run.sampleRate) * 4, 4, 16, 0, {}};
  r.frameWidth = run.width;
  r.frameHeight = run.height;
  r.timeBaseNumerator = run.rateNum;
  r.timeBaseDenominator = run.rateDen;
  r.settingsWord = 0x00FFFFFF;
  r.sampleRate = run.sampleRate;
  r.bitsPerSample = 16;
  r.one25D = 1;
  r.audioBytesPerFrame = bytesPerFrame_;
  r.one265 = 1;
  r.one27A = 1;
  // The record was zeroed, so copying at most one byte less than the field leaves a terminator;
  // longer names are cut.
  std::strncpy(r.outputName, run.outputName.c_str(), sizeof r.outputName - 1);
  r.one388 = 1;
  r.framesToCompile = run.frames;
  return call(QUARN_SELECTOR_COMPILE, &r);
}

void TestHost::fillFrame(std::vector<uint8_t>& pixels, int width, int height, uint32_t n) {
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels.data() + size_t(height - 1 - y) * width * 4;  // bottom-up
    for (int x = 0; x < width; ++x) {
      // The max keeps a picture one pixel wide from dividing by zero.
      row[x * 4 + 0] = uint8_t(x * 255 / std::max(1, width - 1));
      row[x * 4 + 1] = uint8_t(y * 255 / std::max(1, height - 1));
      // The red band is a quarter of the width and moves two pixels left per frame, wrapping
      // around: at width 64, frame 1 has it at x 0 to 13 and 62 to 63.
      row[x * 4 + 2] = ((x + 2 * int(n)) % width) < width / 4 ? 230 : 40;
      row[x * 4 + 3] = 0;
    }
  }
}

void TestHost::toneAt(int64_t i, int sampleRate, int16_t* left, int16_t* right) {
  // Time comes from the index within the whole run, so the wave continues without a jump from one
  // blip to the next.
  const double t = double(i) / sampleRate;
  *left = int16_t(std::lround(8000.0 * std::sin(2 * M_PI * 440.0 * t)));
  *right = int16_t(std::lround(8000.0 * std::sin(2 * M_PI * 1000.0 * t)));
}

int32_t TestHost::GetFrame(int32_t frameNumber, void** pixelsOut, int32_t* rowSizeBytesOut,
                           QuarnFrameStatusRecord* statusOut, int32_t, int32_t) {
  TestHost& h = *current;
  ++h.getFrameCalls_;
  ++h.delivered_;
  // The picture follows the number of calls, not frameNumber, which is only echoed in the status.
  // With 10 frames, call 11 returns the end status and leaves picture 10 in the buffer.
  if (h.delivered_ <= h.run_.frames) fillFrame(h.frame_, h.run_.width, h.run_.height, h.delivered_);
  *pixelsOut = h.frame_.data();
  *rowSizeBytesOut = h.run_.width * 4;
  const int32_t status = h.delivered_ > h.run_.frames ? QUARN_FRAME_END : QUARN_FRAME_OK;
  if (statusOut) *statusOut = QuarnFrameStatusRecord{status, 0, 0, 0, frameNumber, 0};
  return status;
}

int32_t TestHost::GetAudioBlip(int32_t blipNumber, int32_t, int32_t* sizeBytesOut, int32_t, void*** handleOut) {
  TestHost& h = *current;
  ++h.blipCalls_;
  *sizeBytesOut = h.bytesPerFrame_;
  // Asking for the same blip again hands out the same samples and does not advance the tone or the
  // byte count. A skipped number still advances by one blip only.
  if (blipNumber > h.lastBlip_) {
    const size_t n = h.pcm_.size() / 2;
    for (size_t i = 0; i < n; ++i) toneAt(h.sampleFramesOut_ + int64_t(i), h.run_.sampleRate, &h.pcm_[2 * i], &h.pcm_[2 * i + 1]);
    h.sampleFramesOut_ += int64_t(n);
    h.pcmBytes_ += h.bytesPerFrame_;
    h.pcmPointer_ = h.pcm_.data();
  }
  h.lastBlip_ = blipNumber;
  *handleOut = &h.pcmPointer_;
  return 0;
}

int32_t TestHost::GetBlipMax(int32_t) { return current->bytesPerFrame_; }

void* TestHost::newPtr(int32_t sizeBytes) {
  // A size of 0 still gets a real, zeroed block, recorded with size 0.
  void* p = std::calloc(1, size_t(std::max(sizeBytes, 1)));
  if (p) current->blocks_[p] = size_t(sizeBytes);
  return p;
}

void* TestHost::setPtrSize(void* block, int32_t sizeBytes) {
  void* p = std::realloc(block, size_t(std::max(sizeBytes, 1)));
  if (p) {
    // Erase comes before insert because realloc may return the same address; the other order would
    // lose the entry. When realloc fails, the old block is still valid and stays in the map.
    current->blocks_.erase(block);
    current->blocks_[p] = size_t(sizeBytes);
  }
  return p;
}

int32_t TestHost::getPtrSize(void* block) { return int32_t(current->blockSize(block)); }

void TestHost::disposePtr(void* block) { current->freeBlock(block); }

size_t TestHost::blockSize(void* block) const {
  auto it = blocks_.find(block);
  return it == blocks_.end() ? 0 : it->second;
}

void TestHost::freeBlock(void* block) {
  // Only pointers found in the map are freed, so null, foreign or already released ones are
  // ignored.
  if (blocks_.erase(block)) std::free(block);
}

}  // namespace quarn::test
