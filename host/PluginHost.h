// Loading and selection of the two output plug-ins, their settings blocks
// and the shared Startup / Format records.
//
// Plug-ins are loaded by full path from one folder: pluginFolder(), found
// from the program's own real path (readlink /proc/self/exe), unless the
// caller names another one. Never the current folder, never a library
// search path.
//
// Threads: load and unload on the Worker thread; select, edit,
// parseSettingsText and describeOutput on the UI thread while no run is in
// progress.
#pragma once

#include <array>
#include <string>

#include "quarn/output_plugin.h"
#include "settings/ConversionSettings.h"
#include "settings/UiPort.h"

namespace quarn::host {

enum class LoadOutcome {
  BothUsable,
  OneUsable,
  NoPlugin,  // fatal message shown; the process must end with a non-zero code
};

// File names of the plug-ins, indexed by OutputKind.
inline constexpr const char* kPluginFileNames[2] = {"QuarnMPEGvelintorsk.dll", "aviout.cm.quarn"};

// The message shown when neither plug-in can be used.
inline constexpr const char* kNoPluginMessage =
    "There was a problem loading the plugins.\nProgram will exit. \n Refer to the documentation to "
    "solve the problem.";

struct PluginSlot {
  void* library = nullptr;                // dlopen handle, or null
  QuarnCompileEntryFn entry = nullptr;    // null when the plug-in is unusable
  void* settingsBlock = nullptr;          // host-heap block, or null
  int formatCalls = 0;                    // QueryFormat calls made at load
};

// The folder of the running program, without a trailing '/'.
std::string programFolder();

// The folder the plug-ins are loaded from: the program's own folder when a
// plug-in lies beside the program (the build tree's bin/), otherwise the
// installed plug-in folder, QUARN_PLUGIN_DIR_FROM_BIN relative to the
// program's folder (bin/../lib/quarn-mpeg).
std::string pluginFolder();

class PluginHost {
public:
  PluginHost(ConversionSettings& settings, UiPort& ui);
  ~PluginHost();  // unloads what is still loaded

  // Loads the MPEG and then the AVI plug-in from folder (empty: pluginFolder),
  // starts them, enumerates their formats, restores their settings blocks
  // and chooses the current one from settings.outputKind.
  LoadOutcome load(const std::string& folder, const QuarnHostRecord* hostRecord);
  void unload();

  bool usable(OutputKind kind) const { return slot(kind).entry != nullptr; }
  // Stores the kind and makes that plug-in current; false (nothing changed)
  // when it is unusable.
  bool select(OutputKind kind);
  OutputKind current() const { return current_; }
  QuarnCompileEntryFn currentEntry() const { return usable(current_) ? slot(current_).entry : nullptr; }
  void* currentSettingsBlock() const { return slot(current_).settingsBlock; }

  // EditSettings on the current plug-in, then the block is stored.
  void editSettings(QuarnHostRecord* hostRecord);
  // ParseSettingsText on the current plug-in; on success the block is stored.
  bool parseSettingsText(QuarnHostRecord* hostRecord, const std::string& text, std::string* error);
  // DescribeOutput on the current plug-in: what a compile of `run` would
  // write. False with the plug-in's reason (or when there is no plug-in);
  // a plug-in without the selector leaves *out zeroed and returns true.
  bool describeOutput(QuarnHostRecord* hostRecord, const QuarnCompileRecord& run, QuarnOutputDescription* out,
                      std::string* error);

  const PluginSlot& slot(OutputKind kind) const { return slots_[static_cast<int>(kind)]; }
  QuarnStartupRecord& startupRecord() { return startup_; }
  const QuarnStartupRecord& startupRecord() const { return startup_; }

private:
  PluginSlot& slotRef(OutputKind kind) { return slots_[static_cast<int>(kind)]; }
  bool loadOne(OutputKind kind, const std::string& folder, const QuarnHostRecord* hostRecord);
  void storeBlock(OutputKind kind);
  void chooseCurrent();

  ConversionSettings& settings_;
  UiPort& ui_;
  std::array<PluginSlot, 2> slots_{};
  OutputKind current_ = OutputKind::Mpeg;
  QuarnStartupRecord startup_{};
  QuarnFormatRecord format_{};
};

}  // namespace quarn::host
