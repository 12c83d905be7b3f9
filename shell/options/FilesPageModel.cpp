/*
 * Moves the two output names between the page's edit texts and the fixed-size arrays of the
 * settings record. Typing and browsing change only the texts. checkLengths should pass before
 * store, because store cuts a name that does not fit.
 */
#include "shell/options/FilesPageModel.h"

#include <algorithm>
#include <cstring>

namespace quarn {

namespace {

// strnlen stops at the array's end, so a full array without a terminator is not read past.
std::string textOf(const char* array, std::size_t size) { return std::string(array, strnlen(array, size)); }

// Zeroing the rest ends the name and clears the tail of a longer earlier one: "movie" in a 16-byte
// array is 5 bytes copied and 11 zeroed. The size must be at least 1, since size - 1 would wrap at
// 0.
void copyName(const std::string& name, char* array, std::size_t size) {
  const std::size_t n = std::min(name.size(), std::min(size - 1, kMaxOutputNameBytes));
  std::memcpy(array, name.data(), n);
  std::memset(array + n, 0, size - n);
}

Refusal tooLong(OptionsField field) {
  Refusal r;
  r.text = "The file name is too long: at most " + std::to_string(kMaxOutputNameBytes) + " bytes";
  r.field = field;
  return r;
}

}  // namespace

FilesPageModel::FilesPageModel(const ConversionSettings& settings) : settings_(settings) {
  video_.show(textOf(settings.videoOutputName, sizeof settings.videoOutputName));
  audio_.show(textOf(settings.audioOutputName, sizeof settings.audioOutputName));
}

void FilesPageModel::edit(OptionsField field, const std::string& text) {
  EditText& e = field == OptionsField::VideoName ? video_ : audio_;
  e.text = text;
  e.dirty = true;
}

std::string FilesPageModel::browseStartName(OptionsField field) const {
  return field == OptionsField::VideoName ? textOf(settings_.videoOutputName, sizeof settings_.videoOutputName)
                                          : textOf(settings_.audioOutputName, sizeof settings_.audioOutputName);
}

std::string FilesPageModel::browseFolder() const {
  return textOf(settings_.browseFolder, sizeof settings_.browseFolder);
}

Refusal FilesPageModel::browseChosen(OptionsField field, const std::string& name) {
  // Tested before show, so a refused name leaves the edit as it was; exactly 1023 bytes still
  // passes.
  if (name.size() > kMaxOutputNameBytes) return tooLong(field);
  (field == OptionsField::VideoName ? video_ : audio_).show(name);
  return Refusal();
}

Refusal FilesPageModel::checkLengths() const {
  if (video_.text.size() > kMaxOutputNameBytes) return tooLong(OptionsField::VideoName);
  if (audio_.text.size() > kMaxOutputNameBytes) return tooLong(OptionsField::AudioName);
  return Refusal();
}

void FilesPageModel::store(ConversionSettings& settings) const {
  copyName(video_.text, settings.videoOutputName, sizeof settings.videoOutputName);
  copyName(audio_.text, settings.audioOutputName, sizeof settings.audioOutputName);
}

}  // namespace quarn
