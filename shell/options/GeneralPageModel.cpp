/*
 * Keeps the seconds and frames to compile in step through a time base, next to the search size.
 * edit only stores typed text; leave parses it and derives the other value, and recompute starts
 * from the seconds when the time base changes. On OK storeValues must run before storeTexts, which
 * replaces its numbers with those of the texts.
 */
#include "shell/options/GeneralPageModel.h"

#include <algorithm>
#include <cstdint>

#include "settings/SettingsRules.h"
#include "shell/options/TextNumbers.h"

namespace quarn {

GeneralPageModel::GeneralPageModel(ConversionSettings& settings)
    : settings_(settings), seconds_(settings.secondsToCompile), frames_(settings.framesToCompile) {
  show();
  searchText_.show(std::to_string(settings.searchSizeKb));
}

void GeneralPageModel::show() {
  secondsText_.show(formatSeconds(seconds_));
  framesText_.show(std::to_string(frames_));
}

EditText& GeneralPageModel::editRef(OptionsField field) {
  if (field == OptionsField::Seconds) return secondsText_;
  if (field == OptionsField::Frames) return framesText_;
  return searchText_;
}

const EditText& GeneralPageModel::edit(OptionsField field) const {
  // The cast lets both versions share one field lookup; editRef itself changes nothing.
  return const_cast<GeneralPageModel*>(this)->editRef(field);
}

void GeneralPageModel::edit(OptionsField field, const std::string& text) {
  EditText& e = editRef(field);
  e.text = text;
  e.dirty = true;
}

void GeneralPageModel::recompute(int32_t numerator, int32_t denominator) {
  const CompileLength linked = linkFromSeconds(seconds_, numerator, denominator);
  seconds_ = linked.seconds;
  frames_ = linked.frames;
  show();
}

Refusal GeneralPageModel::leave(OptionsField field, int32_t numerator, int32_t denominator) {
  // The search size is linked to no other value and is not checked here; its text is read in
  // storeTexts.
  if (field == OptionsField::SearchSize) {
    searchText_.dirty = false;
    return Refusal();
  }
  CompileLength linked;
  if (field == OptionsField::Seconds) {
    secondsText_.dirty = false;
    double value = 0.0;
    // A result of 0 or more means the text was refused. The return comes before any assignment to
    // seconds_ or frames_, so the last accepted pair survives.
    if (checkSecondsText(secondsText_.text, &value) >= 0) return Refusal::numbered(2, field);
    linked = linkFromSeconds(value, numerator, denominator);
  } else {
    framesText_.dirty = false;
    long long value = 0;
    if (checkFramesText(framesText_.text, &value) >= 0) return Refusal::numbered(2, field);
    linked = linkFromFrames(value, numerator, denominator);
  }
  seconds_ = linked.seconds;
  frames_ = linked.frames;
  show();
  return Refusal();
}

void GeneralPageModel::storeValues(ConversionSettings& settings) const {
  settings.secondsToCompile = seconds_;
  // The page counts in long long, so 3000000000 frames are stored as 2147483647 instead of
  // wrapping.
  settings.framesToCompile = static_cast<int32_t>(std::clamp<long long>(frames_, INT32_MIN, INT32_MAX));
}

void GeneralPageModel::storeTexts(ConversionSettings& settings) const {
  if (wholeFile()) {
    // The seconds keep what storeValues wrote, as the length texts are not read for a whole file.
    settings.framesToCompile = kWholeFileFrames;
  } else {
    settings.secondsToCompile = integerOfText(secondsText_.text);
    settings.framesToCompile = integerOfText(framesText_.text);
  }
  settings.searchSizeKb = integerOfText(searchText_.text);
}

}  // namespace quarn
