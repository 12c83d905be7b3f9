// Bit patterns that begin no DCT coefficient code must decode as invalid
// (so the block decoder reports "invalid Huffman code" and abandons the
// slice), never as a zero-length zero coefficient.
#include <gtest/gtest.h>

#include "video/engine/VlcTables.h"

namespace quarn::video {
namespace {

TEST(EngineDctTables, UncoveredPatternsAreInvalidNotZeroCoefficients) {
  const VlcTables& t = vlcTables();
  struct Table {
    const char* name;
    const DctEntry* primary;
    const DctEntry* longTable;
  };
  const Table tables[] = {{"B-14", t.dctZero, t.dctZeroLong}, {"B-15", t.dctOne, t.dctOneLong}};
  for (const Table& tab : tables) {
    int invalid = 0;
    for (int i = 0; i < 1024; ++i) {
      const DctEntry& e = tab.primary[i];
      if (e.step <= dctStepMax) {
        ASSERT_GT(e.length, 0) << tab.name << " primary " << i;
        ASSERT_GT(e.magnitude, 0) << tab.name << " primary " << i;
      }
      if (e.step == dctInvalid) ++invalid;
    }
    for (int i = 0; i < 2048; ++i) {
      const DctEntry& e = tab.longTable[i];
      ASSERT_NE(e.step, dctLong) << tab.name << " long " << i;
      if (e.step <= dctStepMax) {
        ASSERT_GT(e.length, 6) << tab.name << " long " << i;
        ASSERT_GT(e.magnitude, 0) << tab.name << " long " << i;
      }
      if (e.step == dctInvalid) ++invalid;
    }
    // 0000 0000 0000 0000 (sixteen zeros) starts no code in either table
    EXPECT_EQ(tab.longTable[0].step, dctInvalid) << tab.name;
    EXPECT_GT(invalid, 0) << tab.name;
  }
}

}  // namespace
}  // namespace quarn::video
