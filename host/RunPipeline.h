// The post-processing a run of pictures sets up: the conversion run and the
// preview player both call it, so that the player shows every picture
// exactly as a conversion from the same position would hand it on.
//
// Threads: the UI thread, before the run's thread starts; it touches the
// process-wide frames decodedFrame and outputFrame and the pipeline state.
#pragma once

#include "postproc/PostProcess.h"
#include "settings/ConversionSettings.h"
#include "settings/SettingsRules.h"

namespace quarn {

class PictureSource;

namespace host {

// Fills *params from the settings, the picture values that passed the rule
// set and the source's display aspect; attaches decodedFrame at the source's
// picture size (when it is stale) and outputFrame at the size of the frame
// handed on (the crop size with cropping on); sets the pipeline up. False
// when the pipeline refuses the values (the caller shows message 5); the
// pipeline is then left unconfigured.
bool setupRunPipeline(const ConversionSettings& settings, const PictureValues& values,
                      PictureSource& source, PostProcessParams* params);

}  // namespace host
}  // namespace quarn
