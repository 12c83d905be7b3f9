/*
 * Moves settings between the host's raw block, a working record and key=value text, with the
 * layout's option table as the only description of the fields. Loading and text parsing both
 * change single fields of a complete record and then run the cross-field check. They differ on bad
 * input: loading falls back to defaults, while text is refused with a reason. storeSettings checks
 * no values, so its callers pass a record that came through one of these paths or the dialog.
 */
#include "plugins/common/SettingsBlock.h"

#include <cstring>
#include <vector>

#include "plugins/common/SettingsText.h"

namespace quarn::plugins {
namespace {

uint32_t* field(void* record, const OptionSpec& o) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(record) + o.offset);
}

const OptionSpec* findOption(const SettingsLayout& layout, const std::string& key) {
  for (size_t i = 0; i < layout.optionCount; ++i)
    if (key == layout.options[i].key) return &layout.options[i];
  return nullptr;
}

// The version is not compared, so blocks of other versions are accepted. The size limits matter
// because h.bytes later bounds the reads from the block.
bool isOurs(const SettingsLayout& layout, const SettingsHeader& h) {
  return std::memcmp(h.magic, layout.magic, 4) == 0 && h.bytes >= sizeof(SettingsHeader) &&
         h.bytes <= QUARN_SETTINGS_BLOCK_MAX_BYTES;
}

// A named value becomes its index in the list, matched exactly and with case: for names "a", "b"
// the text "b" gives 1. On failure *value is untouched.
bool parseValue(const OptionSpec& o, const std::string& text, uint32_t* value) {
  if (o.names) {
    for (uint32_t i = 0; o.names[i]; ++i)
      if (text == o.names[i]) {
        *value = i;
        return true;
      }
    return false;
  }
  int64_t v = 0;
  if (!parseBoundedInt(text, o.low, o.high, &v)) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

std::string allowedValues(const OptionSpec& o) {
  if (!o.names) return std::to_string(o.low) + " to " + std::to_string(o.high);
  std::string s;
  for (size_t i = 0; o.names[i]; ++i) s += (i ? ", " : "") + std::string(o.names[i]);
  return s;
}

}  // namespace

void applyDefaults(const SettingsLayout& layout, void* record) {
  std::memset(record, 0, layout.recordBytes);
  auto* h = static_cast<SettingsHeader*>(record);
  std::memcpy(h->magic, layout.magic, 4);
  h->version = layout.version;
  h->bytes = static_cast<uint32_t>(layout.recordBytes);
  for (size_t i = 0; i < layout.optionCount; ++i) *field(record, layout.options[i]) = layout.options[i].defaultValue;
}

void loadSettings(const SettingsLayout& layout, const void* block, void* record) {
  applyDefaults(layout, record);
  if (!block) return;
  SettingsHeader h;
  std::memcpy(&h, block, sizeof h);
  if (!isOurs(layout, h)) return;
  // Fields keep their offsets across versions; a field beyond the stored
  // record (an older, shorter version) keeps its default.
  for (size_t i = 0; i < layout.optionCount; ++i) {
    const OptionSpec& o = layout.options[i];
    // With 20 stored bytes, a field at offset 16 ends at 20 and is read; one at offset 20 would
    // end at 24 and is skipped.
    if (o.offset + 4 > h.bytes) continue;
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + o.offset, 4);
    if (v >= o.low && v <= o.high) *field(record, o) = v;
  }
  // Fields can each be in range yet contradict one another. Which one is wrong cannot be told, so
  // all of them return to defaults.
  if (layout.check && !layout.check(record).empty()) applyDefaults(layout, record);
}

bool applySettingsText(const SettingsLayout& layout, const char* text, void* record, std::string* error) {
  SettingsPairs pairs;
  if (!splitSettingsText(text ? text : "", &pairs, error)) return false;
  // Edits go to a copy because a later pair may fail after earlier ones were applied. A repeated
  // key takes its last value.
  std::vector<uint8_t> work(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + layout.recordBytes);
  for (const auto& [key, value] : pairs) {
    const OptionSpec* o = findOption(layout, key);
    if (!o) {
      std::string known;
      for (size_t i = 0; i < layout.optionCount; ++i) known += (i ? ", " : "") + std::string(layout.options[i].key);
      *error = "Unknown option \"" + key + "\" (known: " + known + ")";
      return false;
    }
    uint32_t v = 0;
    if (!parseValue(*o, value, &v)) {
      *error = "Bad value \"" + value + "\" for " + key + " (allowed: " + allowedValues(*o) + ")";
      return false;
    }
    *field(work.data(), *o) = v;
  }
  // Checked only after all pairs, so their order does not matter and passing contradictions are
  // harmless.
  if (layout.check) {
    std::string why = layout.check(work.data());
    if (!why.empty()) {
      *error = why;
      return false;
    }
  }
  std::memcpy(record, work.data(), layout.recordBytes);
  return true;
}

bool storeSettings(const SettingsLayout& layout, const QuarnMemorySuite* memory, void** block, const void* record) {
  if (!block) return false;
  if (*block) {
    SettingsHeader h;
    std::memcpy(&h, *block, sizeof h);
    // The header is overwritten too: a 40-byte block taking a 32-byte record counts as 32 bytes
    // from then on.
    if (isOurs(layout, h) && h.bytes >= layout.recordBytes) {
      std::memcpy(*block, record, layout.recordBytes);
      return true;
    }
  }
  if (!memory || !memory->newPtr) return false;
  void* fresh = memory->newPtr(static_cast<int32_t>(layout.recordBytes));
  if (!fresh) return false;
  std::memcpy(fresh, record, layout.recordBytes);
  // The old block goes only once the new one is filled, so a failed allocation leaves the host's
  // settings intact.
  if (*block && memory->disposePtr) memory->disposePtr(*block);
  *block = fresh;
  return true;
}

}  // namespace quarn::plugins
