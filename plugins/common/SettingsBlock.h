// A plug-in's settings block: a small versioned record of 32-bit fields
// behind a 12-byte header, kept in a host heap block (MemorySuite) of at most
// QUARN_SETTINGS_BLOCK_MAX_BYTES. Each plug-in describes its fields in a
// table of OptionSpec (key, range or names, default), which drives
// defaults, the repair of damaged values and the command line's settings
// text alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/include/quarn/output_plugin.h"

namespace quarn::plugins {

struct SettingsHeader {
  char magic[4];     // identifies the plug-in, e.g. "QAVI"
  uint32_t version;  // layout version of the fields that follow
  uint32_t bytes;    // size of the whole record, header included
};
static_assert(sizeof(SettingsHeader) == 12);

// One 32-bit field of a settings record.
struct OptionSpec {
  const char* key;             // settings-text key, e.g. "bitrate"
  size_t offset;               // byte offset of the uint32_t field in the record
  uint32_t defaultValue;
  uint32_t low, high;          // valid range (for named fields: 0..count-1)
  const char* const* names;    // null-terminated value names, or null for numbers
  const char* help;            // one line for the usage text
};

struct SettingsLayout {
  const char* magic;           // 4 characters
  uint32_t version;
  size_t recordBytes;          // sizeof the plug-in's record
  const OptionSpec* options;
  size_t optionCount;
  // Cross-field check of a complete record; empty text = valid. May be null.
  std::string (*check)(const void* record);
};

// Writes the header and every field's default.
void applyDefaults(const SettingsLayout& layout, void* record);

// Fills record from a host block: defaults when the block is null or not
// ours, then every stored field that lies inside the stored record and is in
// range; a record failing the cross-field check falls back to defaults.
void loadSettings(const SettingsLayout& layout, const void* block, void* record);

// Parses "key=value,..." on top of record. On failure record is unchanged
// and error holds a one-line reason.
bool applySettingsText(const SettingsLayout& layout, const char* text, void* record, std::string* error);

// Stores record into the host's block pointer: in place when the block
// already holds a record of ours at least this large, else in a fresh block
// from newPtr (the old one is disposed). False when the heap is exhausted.
bool storeSettings(const SettingsLayout& layout, const QuarnMemorySuite* memory, void** block, const void* record);

}  // namespace quarn::plugins
