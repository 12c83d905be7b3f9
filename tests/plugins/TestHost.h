// A small stand-in for the conversion host: loads an output plug-in by full
// path and drives it through the contract's selectors, handing it synthetic
// frames (a pattern that moves from frame to frame) and a stereo tone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/include/quarn/output_plugin.h"

namespace quarn::test {

struct SyntheticRun {
  std::string outputName;
  int width = 64;
  int height = 48;
  int rateNum = 25;
  int rateDen = 1;
  uint32_t frames = 10;        // GetFrame returns status 2 on call frames + 1
  bool audio = false;          // audio decoded (GetAudioBlip offered)
  int sampleRate = 44100;
  void* settingsBlock = nullptr;
};

class TestHost {
public:
  TestHost();
  ~TestHost();

  bool load(const std::string& path);  // dlopen + Startup
  std::string loadError() const { return loadError_; }

  int32_t call(int32_t selector, void* data, int32_t index = 0);
  std::vector<uint32_t> formatCodes();  // QueryFormat 0, 1, ... until result 1

  // ParseSettingsText on block (created when null); returns the plug-in's
  // result, errorText receives its reason.
  int32_t parseSettings(void** block, const std::string& text, std::string* errorText);

  // One Compile; returns the plug-in's result.
  int32_t compile(const SyntheticRun& run);

  // The picture GetFrame hands out for frame n (1-based), bottom-up BGR0.
  static void fillFrame(std::vector<uint8_t>& pixels, int width, int height, uint32_t n);
  // Sample frame i (0-based, counting from the run's start) of the tone.
  static void toneAt(int64_t i, int sampleRate, int16_t* left, int16_t* right);

  uint32_t getFrameCalls() const { return getFrameCalls_; }
  uint32_t blipCalls() const { return blipCalls_; }
  int64_t pcmBytesHandedOut() const { return pcmBytes_; }
  size_t liveBlocks() const { return blocks_.size(); }
  size_t blockSize(void* block) const;
  void* allocBlock(int32_t sizeBytes) { return newPtr(sizeBytes); }
  void freeBlock(void* block);

private:
  static int32_t GetFrame(int32_t frameNumber, void** pixelsOut, int32_t* rowSizeBytesOut,
                          QuarnFrameStatusRecord* statusOut, int32_t unused, int32_t id);
  static int32_t GetAudioBlip(int32_t blipNumber, int32_t, int32_t* sizeBytesOut, int32_t, void*** handleOut);
  static int32_t GetBlipMax(int32_t id);
  static void* newPtr(int32_t sizeBytes);
  static void* setPtrSize(void* block, int32_t sizeBytes);
  static int32_t getPtrSize(void* block);
  static void disposePtr(void* block);

  void* library_ = nullptr;
  QuarnCompileEntryFn entry_ = nullptr;
  std::string loadError_;
  QuarnHostRecord record_{};
  QuarnHostSuites suites_{};
  QuarnAudioSuite audioSuite_{};
  QuarnVideoSuite videoSuite_{};
  QuarnMemorySuite memorySuite_{};
  QuarnProgressSuite progressSuite_{};
  QuarnClassDataSuite classDataSuite_{};

  SyntheticRun run_;
  std::vector<uint8_t> frame_;
  std::vector<int16_t> pcm_;
  void* pcmPointer_ = nullptr;
  int32_t bytesPerFrame_ = 0;
  int32_t lastBlip_ = 0;
  int64_t sampleFramesOut_ = 0;
  uint32_t getFrameCalls_ = 0;
  uint32_t delivered_ = 0;
  uint32_t blipCalls_ = 0;
  int64_t pcmBytes_ = 0;
  std::map<void*, size_t> blocks_;
};

// Audio bytes per output frame: rate / fps * 4, raised to a multiple of 4.
int32_t audioBytesPerFrame(int sampleRate, int rateNum, int rateDen);

}  // namespace quarn::test
