// Where the built plug-ins are, for the tests that load them directly.
#pragma once

#include <string>

#include "support/Samples.h"

namespace quarn::test {

inline std::string mpegPluginPath() { return binPath("QuarnMPEGvelintorsk.dll"); }
inline std::string aviPluginPath() { return binPath("aviout.cm.quarn"); }

}  // namespace quarn::test
