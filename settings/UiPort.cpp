/*
 * Maps message numbers to fixed texts and passes those that have one to the port.
 */
#include "settings/UiPort.h"

namespace quarn {

const char* messageText(int number) {
  switch (number) {
    case 0: return "Size is out of range. Try another value";
    case 1: return "The number is not divisible by 16";
    case 2: return "The Time you entered is invalid";
    case 5: return "This setting is invalid. Read the docs for correct settings";
    case 6: return "An error ocurred when opening the file";
    default: return nullptr;
  }
}

void showMessage(UiPort& ui, int number) {
  if (number >= 1000) return;
  const char* text = messageText(number);
  // The -1 of an accepted field check has no text, so check results can be passed in unfiltered.
  if (text) ui.showWarning(text);
}

}  // namespace quarn
