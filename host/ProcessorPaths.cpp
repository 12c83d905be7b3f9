/*
 * Detects the processor first, since mmxPresent then decides whether MMX is switched on.
 */
#include "host/ProcessorPaths.h"

#include "postproc/Bitmap.h"
#include "video/ColourConversion.h"

namespace quarn::host {

void chooseProcessorPaths() {
  detectCpu();
  if (mmxPresent) setUseMmx(1);
  colour::setColourUsesMmx(useMmx);
}

}  // namespace quarn::host
