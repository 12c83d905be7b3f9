// The AVI output plug-in, "aviout.cm.quarn".
#include <iterator>

#include "host/include/quarn/output_plugin.h"
#include "plugins/avi/AviSettings.h"
#include "plugins/common/PluginEntry.h"

namespace {

using namespace quarn::plugins;

const FormatInfo kFormats[] = {
    {0x41564920u /* "AVI " */, "AVI (MPEG-4, H.264, MJPEG, FFV1, HuffYUV or uncompressed; PCM audio)", "avi"},
};

// Keeps the layout's address, so aviSettingsLayout must go on returning an object that lives as
// long as the plug-in.
const PluginInfo kInfo = {"AVI output", &aviSettingsLayout(), kFormats, static_cast<int>(std::size(kFormats)),
                          configureAvi};

}  // namespace

// C linkage keeps the exported name unmangled, so the entry point can be looked up by its plain
// name.
extern "C" QUARN_PLUGIN_EXPORT int32_t xCompileEntry(int32_t selector, QuarnHostRecord* host, void* selectorData,
                                                     int32_t index) {
  return dispatchEntry(kInfo, selector, host, selectorData, index);
}
