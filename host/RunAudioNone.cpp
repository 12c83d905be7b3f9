// Stand-in for builds without the audio side of a run: no stream is bound,
// so runs carry no audio and GetAudioBlip hands out silence.
#include "host/RunAudio.h"

namespace quarn {

std::unique_ptr<RunAudio> openRunAudio(const std::string&, int, int, UiPort*, std::string* error) {
  if (error) *error = "Audio is not available in this build";
  return nullptr;
}

}  // namespace quarn
