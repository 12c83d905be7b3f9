// Menu states and the time base chosen for a detected frame rate.
#include <gtest/gtest.h>

#include "shell/Session.h"

namespace quarn {
namespace {

TEST(MenuStates, EnabledItemsPerState) {
  // With no input even two available outputs enable nothing: only open and exit stay usable.
  MenuItems none = menuItems(MenuState::NoInput, true, true, OutputKind::Mpeg);
  EXPECT_TRUE(none.open && none.exit);
  EXPECT_FALSE(none.player || none.outputFormatOptions || none.startConversion || none.globalOptions ||
               none.mpegEnabled || none.aviEnabled);
  // The two flags tell whether MPEG and AVI output are available, in that order; the last argument
  // is the chosen kind, which gets the check mark.
  MenuItems open = menuItems(MenuState::InputOpen, false, true, OutputKind::Avi);
  EXPECT_TRUE(open.player && open.outputFormatOptions && open.startConversion && open.globalOptions);
  EXPECT_FALSE(open.mpegEnabled);
  EXPECT_TRUE(open.aviEnabled && open.aviChecked);
  EXPECT_FALSE(open.mpegChecked);
  // During a run the items that would change or end the session are off, even with both outputs
  // available.
  MenuItems running = menuItems(MenuState::Running, true, true, OutputKind::Mpeg);
  EXPECT_FALSE(running.open || running.exit || running.startConversion || running.mpegEnabled);
  // After a run the menu is back to what an open input allows, so another conversion can be
  // started.
  MenuItems ended = menuItems(MenuState::RunEnded, true, false, OutputKind::Mpeg);
  EXPECT_TRUE(ended.open && ended.exit && ended.startConversion && ended.mpegChecked && ended.mpegEnabled);
  EXPECT_FALSE(ended.aviEnabled);
  // Without any output the input can still be played, but there is nothing to convert to or to set
  // format options for.
  MenuItems noPlugin = menuItems(MenuState::InputOpen, false, false, OutputKind::Mpeg);
  EXPECT_TRUE(noPlugin.player && noPlugin.globalOptions && noPlugin.open);
  EXPECT_FALSE(noPlugin.startConversion || noPlugin.outputFormatOptions || noPlugin.mpegEnabled ||
               noPlugin.aviEnabled);
}

TEST(TimeBase, FromDetectedRateIndex) {
  struct Case { int index, num, den; };
  // Indexes 1 to 5 have a rate of their own, with 1001 as denominator for 23.976 and 29.97. The
  // others tried here, 0 and 6 to 8, get 25/1.
  for (Case c : {Case{1, 24000, 1001}, {2, 24, 1}, {3, 25, 1}, {4, 30000, 1001}, {5, 30, 1}, {6, 25, 1},
                 {7, 25, 1}, {8, 25, 1}, {0, 25, 1}}) {
    // Zero is no valid result, so an output left unwritten fails the comparison.
    int32_t n = 0, d = 0;
    timeBaseForRateIndex(c.index, &n, &d);
    EXPECT_EQ(n, c.num) << c.index;
    EXPECT_EQ(d, c.den) << c.index;
  }
}

}  // namespace
}  // namespace quarn
