// Builds without Qt have no settings dialog; EditSettings leaves the block.
#include "plugins/common/PluginEntry.h"

namespace quarn::plugins {

bool editSettingsDialog(const PluginInfo&, void*) { return false; }

}  // namespace quarn::plugins
