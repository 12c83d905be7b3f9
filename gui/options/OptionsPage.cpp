/*
 * Pages reach the model and ask for a refresh through the sheet, which they refer to without
 * owning.
 */
#include "gui/options/OptionsPage.h"

#include "gui/options/OptionsSheet.h"

namespace quarn::gui {

OptionsPage::OptionsPage(OptionsSheet& sheet) : sheet_(sheet) {}

OptionsSheetModel& OptionsPage::model() const { return sheet_.model(); }

void OptionsPage::changed() const { sheet_.syncPages(); }

}  // namespace quarn::gui
