/*
 * Anchors the chain interface's out-of-line virtual destructor in one translation unit.
 */
#include "audio/SampleSource.h"

namespace quarn {

SampleSource::~SampleSource() = default;

}  // namespace quarn
