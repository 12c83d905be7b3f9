// The MPEG output plug-in, "QuarnMPEGvelintorsk.dll".
#include <iterator>

#include "host/include/quarn/output_plugin.h"
#include "plugins/common/PluginEntry.h"
#include "plugins/mpeg/MpegSettings.h"

namespace {

using namespace quarn::plugins;

const FormatInfo kFormats[] = {
    {0x4D504547u /* "MPEG" */, "MPEG-1 program stream (video and MPEG audio)", "mpg"},
    {0x4D315620u /* "M1V " */, "MPEG video elementary stream", "m1v"},
};

// The format count comes from the array itself, so a new kFormats row needs no second edit. Only
// the address of the layout is taken here, so its initialisation order does not matter.
const PluginInfo kInfo = {"MPEG output", &mpegSettingsLayout(), kFormats, static_cast<int>(std::size(kFormats)),
                          configureMpeg};

}  // namespace

// C linkage keeps C++ mangling off the exported name.
extern "C" QUARN_PLUGIN_EXPORT int32_t xCompileEntry(int32_t selector, QuarnHostRecord* host, void* selectorData,
                                                     int32_t index) {
  return dispatchEntry(kInfo, selector, host, selectorData, index);
}
