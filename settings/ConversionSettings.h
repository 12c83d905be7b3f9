// The one settings record of the program: every user setting, the two output
// plug-ins' own settings blocks and a few values of the last run.
//
// The record is a stored format: the settings file holds these 10400 bytes
// unchanged, so offsets, sizes and reserved fields are fixed and pinned below.
// Integers are 32-bit signed little-endian unless said otherwise, booleans are
// 32-bit 0/1, texts are zero-terminated single-byte strings in fixed arrays.
//
// Threads: shared by the UI thread and the Worker thread without locks.
// During a run the Worker thread reads what the compile record needs and
// writes framesDelivered (through std::atomic_ref); the UI thread writes only
// showOutput then. Every other writer is greyed during a run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn {

// Layout version of the record; a stored record with another value is
// discarded and replaced by the defaults.
inline constexpr int32_t kSettingsVersion = 563;
inline constexpr std::size_t kSettingsBytes = 10400;
inline constexpr std::size_t kPluginSettingsAreaBytes = 2048;

enum class OutputKind : int32_t { Mpeg = 0, Avi = 1 };

struct ConversionSettings {
  int32_t version;              // 0x0000 layout version, kSettingsVersion
  int32_t reserved04;           // 0x0004 never used
  int32_t firstRun;             // 0x0008 0 once a valid record was loaded
  int32_t reserved0C;           // 0x000C 1 from the defaults only
  int32_t compileWholeFile;     // 0x0010 "Compile whole file"; progress by position
  int32_t reserved14;           // 0x0014 never used
  double secondsToCompile;      // 0x0018 "Seconds to compile"
  int32_t framesToCompile;      // 0x0020 "Frames to compile"; compared unsigned
  int32_t outputKind;           // 0x0024 OutputKind (Mpeg 0, Avi 1)
  int32_t lastOptionsTab;       // 0x0028 0 Video .. 4 General
  int32_t reserved2C;           // 0x002C 1 from the defaults only
  int32_t searchSizeKb;         // 0x0030 stream scan prefix in KiB
  int32_t outputWidth;          // 0x0034 pixels
  int32_t outputHeight;         // 0x0038 pixels
  int32_t timeBaseNumerator;    // 0x003C output frames per second = num / den
  int32_t timeBaseDenominator;  // 0x0040
  int32_t compileRecordWord;    // 0x0044 copied into the compile record
  int32_t cropOn;               // 0x0048
  int32_t cropTop;              // 0x004C pixels
  int32_t cropHeight;           // 0x0050 pixels
  int32_t cropLeft;             // 0x0054 pixels
  int32_t cropWidth;            // 0x0058 pixels
  int32_t letterboxOn;          // 0x005C
  int32_t letterboxTop;         // 0x0060 pixels
  int32_t letterboxBottom;      // 0x0064 pixels
  int32_t letterboxLeft;        // 0x0068 pixels
  int32_t letterboxRight;       // 0x006C pixels
  int32_t keepAspect;           // 0x0070
  int32_t idctChoice;           // 0x0074 1 MMX, 2 fast, 3 IEEE-1180 reference
  int32_t showOutput;           // 0x0078 draw frames during a run
  int32_t reserved7C;           // 0x007C 1 from the defaults only
  int32_t audioMode;            // 0x0080 AudioMode: None 0, DirectCopy 1, Decode 2
  int32_t sampleRate;           // 0x0084 Hz, 44100 or 48000
  int32_t sameRateAsInput;      // 0x0088 take the source's rate at run start
  int32_t reserved8C;           // 0x008C set to 0 at every compile
  char reserved90[1024];        // 0x0090 never used
  char openFolder[1024];        // 0x0490 initial folder of the open dialog
  char videoOutputName[1024];   // 0x0890 base name, extension added per plug-in
  char browseFolder[1024];      // 0x0C90 initial folder of the save dialogs
  char audioOutputName[2048];   // 0x1090 base name of the direct-copy file
  int32_t filterMode;           // 0x1890 FilterMode 0..4
  int32_t framesDelivered;      // 0x1894 frames handed to the plug-in this run
  int32_t mpegSettingsStored;   // 0x1898 mpegSettings holds a block
  int32_t aviSettingsStored;    // 0x189C aviSettings holds a block
  unsigned char mpegSettings[kPluginSettingsAreaBytes];  // 0x18A0 opaque
  unsigned char aviSettings[kPluginSettingsAreaBytes];   // 0x20A0 opaque
};

static_assert(sizeof(double) == 8);
static_assert(sizeof(ConversionSettings) == kSettingsBytes);
static_assert(offsetof(ConversionSettings, version) == 0x0000);
static_assert(offsetof(ConversionSettings, reserved04) == 0x0004);
static_assert(offsetof(ConversionSettings, firstRun) == 0x0008);
static_assert(offsetof(ConversionSettings, reserved0C) == 0x000C);
static_assert(offsetof(ConversionSettings, compileWholeFile) == 0x0010);
static_assert(offsetof(ConversionSettings, reserved14) == 0x0014);
static_assert(offsetof(ConversionSettings, secondsToCompile) == 0x0018);
static_assert(offsetof(ConversionSettings, framesToCompile) == 0x0020);
static_assert(offsetof(ConversionSettings, outputKind) == 0x0024);
static_assert(offsetof(ConversionSettings, lastOptionsTab) == 0x0028);
static_assert(offsetof(ConversionSettings, reserved2C) == 0x002C);
static_assert(offsetof(ConversionSettings, searchSizeKb) == 0x0030);
static_assert(offsetof(ConversionSettings, outputWidth) == 0x0034);
static_assert(offsetof(ConversionSettings, outputHeight) == 0x0038);
static_assert(offsetof(ConversionSettings, timeBaseNumerator) == 0x003C);
static_assert(offsetof(ConversionSettings, timeBaseDenominator) == 0x0040);
static_assert(offsetof(ConversionSettings, compileRecordWord) == 0x0044);
static_assert(offsetof(ConversionSettings, cropOn) == 0x0048);
static_assert(offsetof(ConversionSettings, cropTop) == 0x004C);
static_assert(offsetof(ConversionSettings, cropHeight) == 0x0050);
static_assert(offsetof(ConversionSettings, cropLeft) == 0x0054);
static_assert(offsetof(ConversionSettings, cropWidth) == 0x0058);
static_assert(offsetof(ConversionSettings, letterboxOn) == 0x005C);
static_assert(offsetof(ConversionSettings, letterboxTop) == 0x0060);
static_assert(offsetof(ConversionSettings, letterboxBottom) == 0x0064);
static_assert(offsetof(ConversionSettings, letterboxLeft) == 0x0068);
static_assert(offsetof(ConversionSettings, letterboxRight) == 0x006C);
static_assert(offsetof(ConversionSettings, keepAspect) == 0x0070);
static_assert(offsetof(ConversionSettings, idctChoice) == 0x0074);
static_assert(offsetof(ConversionSettings, showOutput) == 0x0078);
static_assert(offsetof(ConversionSettings, reserved7C) == 0x007C);
static_assert(offsetof(ConversionSettings, audioMode) == 0x0080);
static_assert(offsetof(ConversionSettings, sampleRate) == 0x0084);
static_assert(offsetof(ConversionSettings, sameRateAsInput) == 0x0088);
static_assert(offsetof(ConversionSettings, reserved8C) == 0x008C);
static_assert(offsetof(ConversionSettings, reserved90) == 0x0090);
static_assert(offsetof(ConversionSettings, openFolder) == 0x0490);
static_assert(offsetof(ConversionSettings, videoOutputName) == 0x0890);
static_assert(offsetof(ConversionSettings, browseFolder) == 0x0C90);
static_assert(offsetof(ConversionSettings, audioOutputName) == 0x1090);
static_assert(offsetof(ConversionSettings, filterMode) == 0x1890);
static_assert(offsetof(ConversionSettings, framesDelivered) == 0x1894);
static_assert(offsetof(ConversionSettings, mpegSettingsStored) == 0x1898);
static_assert(offsetof(ConversionSettings, aviSettingsStored) == 0x189C);
static_assert(offsetof(ConversionSettings, mpegSettings) == 0x18A0);
static_assert(offsetof(ConversionSettings, aviSettings) == 0x20A0);

// Fills every field with its default: texts with their terminating zero,
// areas and unused reserved fields zero. homeFolder replaces the drive root
// of the default output names ("~/videoOut", "~/audioOut"); when empty the
// names are relative ("videoOut").
void fillDefaults(ConversionSettings& settings, const char* homeFolder);

// The program's single record, used by the shell, the host and the front
// ends. Tests use their own instances.
ConversionSettings& globalSettings();

}  // namespace quarn
