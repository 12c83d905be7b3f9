/*
 * Maps an options field to the tab that holds it, with None going to the video tab and unlisted
 * fields to post-processing.
 */
#include "shell/options/OptionsField.h"

namespace quarn {

int tabOf(OptionsField field) {
  switch (field) {
    case OptionsField::None:
    case OptionsField::Width:
    case OptionsField::Height: return kVideoTab;
    case OptionsField::VideoName:
    case OptionsField::AudioName: return kFilesTab;
    case OptionsField::Seconds:
    case OptionsField::Frames:
    case OptionsField::SearchSize: return kGeneralTab;
    default: return kPostProcessingTab;
  }
}

}  // namespace quarn
