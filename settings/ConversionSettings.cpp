/*
 * Builds the default settings record and holds the instance the program shares, which
 * globalSettings fills through fillDefaults on first use, without a home folder.
 */
#include "settings/ConversionSettings.h"

#include <cstdio>
#include <cstring>

namespace quarn {

namespace {

// snprintf cuts a text that exceeds capacity and still writes the terminating zero.
void copyText(char* dst, std::size_t capacity, const char* homeFolder, const char* leaf) {
  if (homeFolder && *homeFolder)
    std::snprintf(dst, capacity, "%s/%s", homeFolder, leaf);
  else
    std::snprintf(dst, capacity, "%s", leaf);
}

}  // namespace

void fillDefaults(ConversionSettings& s, const char* homeFolder) {
  // Must come first: fields not assigned below, such as the folders and plug-in areas, get their
  // zeros here.
  std::memset(&s, 0, sizeof s);
  s.version = kSettingsVersion;
  s.firstRun = 1;
  s.reserved0C = 1;
  s.compileWholeFile = 1;
  s.secondsToCompile = 120.0;
  s.framesToCompile = 3000;
  s.outputKind = static_cast<int32_t>(OutputKind::Mpeg);
  s.lastOptionsTab = 0;
  s.reserved2C = 1;
  s.searchSizeKb = 5000;
  s.outputWidth = 352;
  s.outputHeight = 288;
  s.timeBaseNumerator = 25;
  s.timeBaseDenominator = 1;
  s.compileRecordWord = 0x00FFFFFF;
  s.cropOn = 0;
  s.cropTop = 0;
  s.cropHeight = 288;
  s.cropLeft = 0;
  s.cropWidth = 352;
  s.letterboxOn = 0;
  s.keepAspect = 1;
  s.idctChoice = 1;
  s.showOutput = 1;
  s.reserved7C = 1;
  s.audioMode = 2;
  s.sampleRate = 44100;
  s.sameRateAsInput = 1;
  copyText(s.videoOutputName, sizeof s.videoOutputName, homeFolder, "videoOut");
  copyText(s.audioOutputName, sizeof s.audioOutputName, homeFolder, "audioOut");
  s.filterMode = 4;
}

ConversionSettings& globalSettings() {
  // The initializer of a static local runs once, even if two threads make the first call together.
  static ConversionSettings settings = [] {
    ConversionSettings s;
    fillDefaults(s, nullptr);
    return s;
  }();
  return settings;
}

}  // namespace quarn
