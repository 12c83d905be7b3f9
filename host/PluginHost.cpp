/*
 * Loads the output plug-ins as shared libraries and drives each through one entry function, whose
 * selector says what the call does and which record it takes. load fills a slot per plug-in and
 * picks the current one, which editSettings, parseSettingsText and describeOutput then use. A
 * non-null entry in the slot marks a plug-in as usable. Settings live in a block that load
 * rebuilds from the stored area and that storeBlock copies back after an edit or an accepted text.
 */
#include "host/PluginHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "host/HostHeap.h"

namespace quarn::host {

namespace {

const char* const kUnusableMessages[2] = {
    "There was a problem loading the MPEG plugin.\nMPEG output won't be available. \n Refer to the "
    "documentation to solve the problem.",
    "There was a problem loading the AVI plugin.\nAVI output won't be available. \n Refer to the "
    "documentation to solve the problem.",
};

unsigned char* storedArea(ConversionSettings& s, OutputKind kind) {
  return kind == OutputKind::Mpeg ? s.mpegSettings : s.aviSettings;
}
int32_t& storedFlag(ConversionSettings& s, OutputKind kind) {
  return kind == OutputKind::Mpeg ? s.mpegSettingsStored : s.aviSettingsStored;
}

}  // namespace

std::string programFolder() {
  char path[PATH_MAX];
  // readlink does not terminate the text, so one byte is kept free for the zero written below.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
  std::string full(path);
  std::size_t slash = full.rfind('/');
  // A program at /opt/app/bin/prog gives /opt/app/bin. One directly in the root gives a single
  // slash, because the empty string stands for failure.
  return slash == std::string::npos ? std::string() : full.substr(0, slash ? slash : 1);
}

std::string pluginFolder() {
  const std::string own = programFolder();
  // One plug-in file beside the program is enough to choose this folder for both.
  for (const char* name : kPluginFileNames)
    if (::access((own + "/" + name).c_str(), F_OK) == 0) return own;
  return own + "/" + QUARN_PLUGIN_DIR_FROM_BIN;
}

PluginHost::PluginHost(ConversionSettings& settings, UiPort& ui) : settings_(settings), ui_(ui) {}

PluginHost::~PluginHost() { unload(); }

bool PluginHost::loadOne(OutputKind kind, const std::string& folder,
                         const QuarnHostRecord* hostRecord) {
  PluginSlot& slot = slotRef(kind);
  std::string path = folder + "/" + kPluginFileNames[static_cast<int>(kind)];
  // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
  // run; RTLD_LOCAL keeps its symbols from resolving references in libraries loaded later.
  slot.library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* symbol = slot.library ? ::dlsym(slot.library, QUARN_COMPILE_ENTRY_NAME) : nullptr;
  if (!symbol) {
    // A library without the export stays loaded until shutdown.
    ui_.trace(std::string("plug-in ") + path + ": " + (slot.library ? "no xCompileEntry" : ::dlerror()));
    ui_.showWarning(kUnusableMessages[static_cast<int>(kind)]);
    return false;
  }
  auto entry = reinterpret_cast<QuarnCompileEntryFn>(symbol);
  auto* record = const_cast<QuarnHostRecord*>(hostRecord);
  // A plug-in that refuses to start is closed again without a warning. Both plug-ins get the same
  // startup_ record, so the second one sees whatever the first wrote there.
  if (entry(QUARN_SELECTOR_STARTUP, record, &startup_, 0) != 0) {
    ::dlclose(slot.library);
    slot.library = nullptr;
    return false;
  }
  // Format enumeration: stops on result 1 or after the RAW format.
  for (int index = 0;; ++index) {
    // Cleared for each index so that the RAW test below cannot see a code left by the previous
    // format.
    std::memset(&format_, 0, sizeof format_);
    ++slot.formatCalls;
    if (entry(QUARN_SELECTOR_QUERY_FORMAT, record, &format_, index) == 1) break;
    if (format_.formatCode == QUARN_FORMAT_CODE_RAW) break;
    // Tested after the call, so indexes 0 to 1000 are asked: 1001 calls at most.
    if (index == 1000) break;  // a plug-in that never ends its list
  }
  if (storedFlag(settings_, kind) != 0) {
    // The stored area does not record how long the block was, so the restored block has the full
    // area size; storeBlock zeroed whatever lay beyond the copied bytes.
    slot.settingsBlock = heapAllocate(kPluginSettingsAreaBytes);
    if (slot.settingsBlock)
      std::memcpy(slot.settingsBlock, storedArea(settings_, kind), kPluginSettingsAreaBytes);
  }
  // Set last, because usable() tests this pointer: a failure in any step above leaves the plug-in
  // unusable.
  slot.entry = entry;
  return true;
}

void PluginHost::chooseCurrent() {
  // A stored kind other than Mpeg or Avi (a damaged record) counts as Mpeg.
  OutputKind stored = settings_.outputKind == 1 ? OutputKind::Avi : OutputKind::Mpeg;
  OutputKind other = stored == OutputKind::Mpeg ? OutputKind::Avi : OutputKind::Mpeg;
  // load calls this only when at least one plug-in is usable, so if the stored kind is not, the
  // other one is. With AVI stored and only MPEG loaded, MPEG becomes current and the setting is
  // rewritten to match.
  current_ = usable(stored) ? stored : other;
  settings_.outputKind = static_cast<int32_t>(current_);
}

LoadOutcome PluginHost::load(const std::string& folder, const QuarnHostRecord* hostRecord) {
  std::string from = folder.empty() ? pluginFolder() : folder;
  bool mpeg = loadOne(OutputKind::Mpeg, from, hostRecord);
  bool avi = loadOne(OutputKind::Avi, from, hostRecord);
  if (!mpeg && !avi) {
    ui_.showWarning(kNoPluginMessage);
    return LoadOutcome::NoPlugin;
  }
  chooseCurrent();
  return mpeg && avi ? LoadOutcome::BothUsable : LoadOutcome::OneUsable;
}

void PluginHost::unload() {
  // Blocks and entries are cleared for both slots before a library is closed, since an entry must
  // not be called after dlclose. The libraries then close in reverse load order. The pointers end
  // up null, so the destructor can run this again after an explicit unload.
  for (PluginSlot& slot : slots_) {
    heapFree(slot.settingsBlock);
    slot.settingsBlock = nullptr;
    slot.entry = nullptr;
  }
  for (OutputKind kind : {OutputKind::Avi, OutputKind::Mpeg}) {
    PluginSlot& slot = slotRef(kind);
    if (slot.library) ::dlclose(slot.library);
    slot.library = nullptr;
  }
}

bool PluginHost::select(OutputKind kind) {
  if (!usable(kind)) return false;
  settings_.outputKind = static_cast<int32_t>(kind);
  current_ = kind;
  return true;
}

// Copies the current block into the stored area: at most the area's size,
// never through a null pointer or a pointer the host heap did not hand out.
void PluginHost::storeBlock(OutputKind kind) {
  PluginSlot& slot = slotRef(kind);
  unsigned char* area = storedArea(settings_, kind);
  // Cleared first so that the tail of a longer earlier block does not survive behind a shorter new
  // one.
  std::memset(area, 0, kPluginSettingsAreaBytes);
  if (slot.settingsBlock && !heapOwns(slot.settingsBlock)) {
    ui_.trace("plug-in settings block is not from the host heap; not stored");
    // Forgotten, not freed, because unload would otherwise pass this foreign pointer to heapFree.
    slot.settingsBlock = nullptr;
  }
  int64_t size = heapBlockSize(slot.settingsBlock);
  if (size > static_cast<int64_t>(kPluginSettingsAreaBytes)) size = kPluginSettingsAreaBytes;
  if (slot.settingsBlock && size > 0) std::memcpy(area, slot.settingsBlock, static_cast<std::size_t>(size));
  // Set even when no bytes were copied; the next load then restores an all-zero block.
  storedFlag(settings_, kind) = 1;
}

void PluginHost::editSettings(QuarnHostRecord* hostRecord) {
  QuarnCompileEntryFn entry = currentEntry();
  if (!entry) return;
  // The plug-in receives the address of the slot's pointer and may replace the block, so
  // storeBlock reads the pointer again afterwards.
  entry(QUARN_SELECTOR_EDIT_SETTINGS, hostRecord, &slotRef(current_).settingsBlock, 0);
  storeBlock(current_);
}

bool PluginHost::parseSettingsText(QuarnHostRecord* hostRecord, const std::string& text,
                                   std::string* error) {
  QuarnCompileEntryFn entry = currentEntry();
  if (!entry) {
    if (error) *error = "No output plug-in is available";
    return false;
  }
  char reason[512] = {};
  // The request borrows the caller's text and a local buffer, so its pointers are good only during
  // the call.
  QuarnSettingsText request{&slotRef(current_).settingsBlock, text.c_str(), reason,
                            static_cast<int32_t>(sizeof reason)};
  int32_t result = entry(QUARN_SELECTOR_PARSE_SETTINGS_TEXT, hostRecord, &request, 0);
  reason[sizeof reason - 1] = 0;
  if (result != 0) {
    if (error) *error = reason[0] ? reason : "The output plug-in refused the settings";
    // A refusal skips storeBlock, so its ownership check is repeated here. The stored area keeps
    // the last accepted settings.
    if (slotRef(current_).settingsBlock && !heapOwns(slotRef(current_).settingsBlock))
      slotRef(current_).settingsBlock = nullptr;
    return false;
  }
  storeBlock(current_);
  return true;
}

bool PluginHost::describeOutput(QuarnHostRecord* hostRecord, const QuarnCompileRecord& run,
                                QuarnOutputDescription* out, std::string* error) {
  *out = QuarnOutputDescription{};
  // The description keeps a pointer to run, not a copy, so run must outlive any later use of it.
  out->run = &run;
  QuarnCompileEntryFn entry = currentEntry();
  if (!entry) {
    if (error) *error = "No output plug-in is available";
    return false;
  }
  const int32_t result = entry(QUARN_SELECTOR_DESCRIBE_OUTPUT, hostRecord, out, 0);
  // The texts are terminated before the result is tested, since a refusal reads errorText and a
  // success hands them to the caller.
  out->errorText[sizeof out->errorText - 1] = 0;
  out->container[sizeof out->container - 1] = 0;
  out->videoCodec[sizeof out->videoCodec - 1] = 0;
  out->audioCodec[sizeof out->audioCodec - 1] = 0;
  if (result != 0) {
    if (error) *error = out->errorText[0] ? out->errorText : "The output plug-in refused the settings";
    return false;
  }
  return true;
}

}  // namespace quarn::host
