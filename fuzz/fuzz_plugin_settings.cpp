// The output plug-ins' settings handling on arbitrary input: the command
// line's settings text and a stored settings block of any content. The
// record that comes out must always pass the plug-in's own checks.
//
// The settings code lives in the plug-ins (which link FFmpeg and are not
// core libraries), so its FFmpeg-free sources are compiled in here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/avi/AviSettings.cpp"
#include "plugins/common/SettingsBlock.cpp"
#include "plugins/common/SettingsText.cpp"
#include "plugins/mpeg/MpegSettings.cpp"

namespace {

using namespace quarn::plugins;

void checkRecord(const SettingsLayout& layout, const std::vector<uint8_t>& record) {
  for (size_t i = 0; i < layout.optionCount; ++i) {
    const OptionSpec& o = layout.options[i];
    uint32_t v = 0;
    std::memcpy(&v, record.data() + o.offset, 4);
    if (v < o.low || v > o.high) std::abort();
  }
  if (layout.check && !layout.check(record.data()).empty()) std::abort();
}

void exercise(const SettingsLayout& layout, const uint8_t* data, size_t size) {
  // A stored block: the input padded to the host's 2048-byte area.
  std::vector<uint8_t> block(QUARN_SETTINGS_BLOCK_MAX_BYTES, 0);
  std::memcpy(block.data(), data, std::min(size, block.size()));
  std::vector<uint8_t> record(layout.recordBytes);
  loadSettings(layout, block.data(), record.data());
  checkRecord(layout, record);

  // The same bytes as a settings text on top of it: either refused with a
  // reason and the record unchanged, or accepted and still valid.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  std::vector<uint8_t> before = record;
  std::string error;
  if (applySettingsText(layout, text.c_str(), record.data(), &error)) {
    checkRecord(layout, record);
  } else {
    if (error.empty() || record != before) std::abort();
    char small[5];
    std::memset(small, 'x', sizeof small);
    writeErrorText(error, small, sizeof small);
    if (!std::memchr(small, 0, sizeof small)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  exercise(mpegSettingsLayout(), data, size);
  exercise(aviSettingsLayout(), data, size);
  return 0;
}
