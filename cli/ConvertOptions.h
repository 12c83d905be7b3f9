// The options of `quarn-mpeg convert`: parsed and checked before anything is
// opened or written, then applied to a working copy of the stored settings
// (the stored file itself is never changed by a conversion).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/PictureFlags.h"
#include "settings/ConversionSettings.h"

namespace quarn::cli {

struct ConvertOptions {
  std::string path;                      // the input file
  std::optional<std::string> outputBase; // -o
  std::optional<OutputKind> format;      // --format mpeg|avi
  PictureFlags picture;                  // --size --filter --keep-aspect --crop --letterbox
  std::optional<int> rateNumerator, rateDenominator;  // --fps
  std::optional<int> audioMode;          // --audio: 0 none, 1 copy, 2 decode
  std::optional<std::string> audioBase;  // --audio-out
  std::optional<int> sampleRate;         // --rate 44100|48000 (0: same as input)
  std::optional<int64_t> frames;         // --frames N
  std::optional<double> seconds;         // --seconds S
  bool whole = false;                    // --whole
  int64_t startBytes = 0;                // --start BYTES
  double startPercent = -1;              // --start PERCENT% (>= 0 when given)
  int videoStreamId = -1;                // --video-stream
  int audioStreamId = -1;                // --audio-stream
  std::optional<int> idct;               // --idct 1|2|3
  std::vector<std::string> pluginOptions;  // --plugin-option KEY=VALUE
  int threads = 0;                       // --threads N for the pictures: 1 one thread, 0 automatic
  bool quiet = false;
  bool dryRun = false;                   // --dry-run: the prediction only
  std::optional<std::string> reportJson; // --report-json FILE ("-": stdout)
};

// Exit codes of the command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // the input cannot be opened or the run failed
inline constexpr int kExitInvalid = 2;   // a usage error or an invalid value; nothing written
inline constexpr int kExitCancelled = 130;  // Ctrl+C: the file so far is closed and playable

extern const char* const kConvertUsage;

// Parses the arguments. On failure prints the reason (the program's own
// message texts where it has one) and returns kExitInvalid.
int parseConvertOptions(const std::vector<std::string>& args, ConvertOptions* options);

// Applies the picture, audio, output and iDCT options to the settings
// (everything that does not depend on the opened input). False with the
// reason printed when the picture values fail the rule set.
bool applyConvertOptions(const ConvertOptions& options, ConversionSettings& settings);

// Applies the run length once the time base is known (after the input was
// opened): --frames, --seconds or --whole.
void applyRunLength(const ConvertOptions& options, ConversionSettings& settings);

// The --plugin-option values as one settings text "k=v,k=v".
std::string pluginSettingsText(const ConvertOptions& options);

}  // namespace quarn::cli
