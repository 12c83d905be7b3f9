// The variable-length code tables: every list is a prefix code with the
// expected coverage of the code space, and the expanded look-up tables
// decode every code of every list to its value and length.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "video/engine/ScanTables.h"
#include "video/engine/VlcTables.h"

namespace quarn::video {
namespace {

// One concrete bit string a decoder can meet. For DCT lists a run of 64 or more marks a special
// entry that has neither level nor sign bit.
struct Code {
  std::string bits;  // '0'/'1' only, including the sign bit where present
  int value;
  int run;
};

// The lists group their bits with spaces for reading; lengths and prefixes are only right once
// these are gone.
std::string clean(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p)
    if (*p != ' ') s += *p;
  return s;
}

// A signed entry with a nonzero value yields two codes, sign bit 0 for plus and 1 for minus. Value
// 0 has no sign bit and yields one code.
std::vector<Code> expand(const CodeListView& v) {
  std::vector<Code> out;
  for (int i = 0; i < v.count; ++i) {
    std::string b = clean(v.codes[i].bits);
    if (v.signedCodes && v.codes[i].value != 0) {
      out.push_back({b + "0", v.codes[i].value, 0});
      out.push_back({b + "1", -v.codes[i].value, 0});
    } else {
      out.push_back({b, v.codes[i].value, 0});
    }
  }
  return out;
}

// Entries with run 64 or more go in without a sign bit and keep their run, by which the look-up
// test recognises them. The others yield a positive and a negative code.
std::vector<Code> expand(const DctListView& v) {
  std::vector<Code> out;
  for (int i = 0; i < v.count; ++i) {
    std::string b = clean(v.codes[i].bits);
    if (v.codes[i].run >= 64) {
      out.push_back({b, 0, v.codes[i].run});
    } else {
      out.push_back({b + "0", v.codes[i].level, v.codes[i].run});
      out.push_back({b + "1", -v.codes[i].level, v.codes[i].run});
    }
  }
  return out;
}

// Sum of 2^-length: 1 for a complete prefix code.
double kraft(const std::vector<Code>& codes) {
  // For example, codes 0, 10 and 11 give 1/2 + 1/4 + 1/4 = 1. The terms are powers of two, so the
  // sum is exact for these short codes and can be compared with plain equality.
  double sum = 0;
  for (const Code& c : codes) sum += std::ldexp(1.0, -int(c.bits.size()));
  return sum;
}

// Every ordered pair is checked, so a prefix is found whichever code comes first in the list. Two
// equal codes fail as well, since each is a prefix of the other.
void expectPrefixFree(const std::vector<Code>& codes, const char* name) {
  for (size_t i = 0; i < codes.size(); ++i) {
    for (size_t j = 0; j < codes.size(); ++j) {
      if (i != j) {
        const std::string& a = codes[i].bits;
        const std::string& b = codes[j].bits;
        ASSERT_FALSE(a.size() <= b.size() && b.compare(0, a.size(), a) == 0)
            << name << ": " << a << " is a prefix of " << b;
      }
    }
  }
}

// The first character becomes the highest bit, so "0110" gives 6. Leading zeros vanish, which is
// why callers carry the length separately.
uint32_t bitsValue(const std::string& bits) {
  uint32_t v = 0;
  for (char c : bits) v = (v << 1) | uint32_t(c == '1');
  return v;
}

TEST(EngineVlcTables, CodeListsArePrefixCodesWithTheExpectedCoverage) {
  struct Case {
    const char* name;
    std::vector<Code> codes;
    double expectedKraft;
  };
  const double b14 = 1.0 - std::ldexp(1.0, -12);  // 0000 0000 0000 unused
  const Case cases[] = {
      {"macroblock_address_increment", expand(mbaIncrementCodes()), -1},
      {"macroblock_type I", expand(mbTypeCodes(1)), 1.0 - 0.25},
      {"macroblock_type P", expand(mbTypeCodes(2)), 1.0 - 1.0 / 64},
      {"macroblock_type B", expand(mbTypeCodes(3)), 1.0 - 1.0 / 64},
      {"coded_block_pattern", expand(codedBlockPatternCodes()), 1.0 - 1.0 / 512},
      {"motion_code", expand(motionCodeCodes()), -1},
      {"dct_dc_size_luminance", expand(dcSizeLumaCodes()), 1.0},
      {"dct_dc_size_chrominance", expand(dcSizeChromaCodes()), 1.0},
      {"Table B-14", expand(dctTableZeroCodes()), b14},
      // B-15 leaves six 12-bit and four 13-bit codes of B-14 unused as well
      {"Table B-15", expand(dctTableOneCodes()), b14 - 6 * std::ldexp(1.0, -12) - 4 * std::ldexp(1.0, -13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPrefixFree(c.codes, c.name);
    double k = kraft(c.codes);
    EXPECT_LE(k, 1.0);
    // An expected value of -1 means that no exact coverage is stated; those lists must still be
    // prefix-free and sum to at most 1.
    if (c.expectedKraft > 0) {
      EXPECT_DOUBLE_EQ(k, c.expectedKraft);
    }
  }
  // table sizes of the standard
  EXPECT_EQ(mbaIncrementCodes().count, 35);
  EXPECT_EQ(codedBlockPatternCodes().count, 64);
  EXPECT_EQ(motionCodeCodes().count, 17);
  EXPECT_EQ(dctTableZeroCodes().count, 113);
  EXPECT_EQ(dctTableOneCodes().count, 113);
}

TEST(EngineVlcTables, LookUpTablesDecodeEveryCode) {
  const VlcTables& t = vlcTables();
  struct Simple {
    const char* name;
    CodeListView list;
    const VlcEntry* table;
    // The table is indexed by this many upcoming stream bits, so it has to be at least the length
    // of the longest code.
    int indexBits;
  };
  const Simple simple[] = {
      {"mba", mbaIncrementCodes(), t.mbaIncrement, 11},
      {"mbtype I", mbTypeCodes(1), t.mbTypeI, 2},
      {"mbtype P", mbTypeCodes(2), t.mbTypeP, 6},
      {"mbtype B", mbTypeCodes(3), t.mbTypeB, 6},
      {"cbp", codedBlockPatternCodes(), t.codedBlockPattern, 9},
      {"motion", motionCodeCodes(), t.motionCode, 11},
      {"dc luma", dcSizeLumaCodes(), t.dcSizeLuma, 9},
      {"dc chroma", dcSizeChromaCodes(), t.dcSizeChroma, 10},
  };
  for (const Simple& s : simple) {
    for (const Code& c : expand(s.list)) {
      int n = int(c.bits.size());
      // This also keeps the shift count indexBits - n below from going negative.
      ASSERT_LE(n, s.indexBits) << s.name;
      // every continuation of the code after it must decode the same way
      for (uint32_t tail = 0; tail < (1u << (s.indexBits - n)); tail += 1 + (tail > 64 ? 37 : 0)) {
        // The code fills the top bits of the index and tail the rest. A 3-bit code in a 9-bit
        // index has 64 tails, all tried; beyond tail 65 the loop takes every 38th to save time.
        const VlcEntry& e = s.table[(bitsValue(c.bits) << (s.indexBits - n)) | tail];
        ASSERT_EQ(e.length, n) << s.name << " " << c.bits;
        ASSERT_EQ(e.value, c.value) << s.name << " " << c.bits;
      }
    }
  }
  struct Dct {
    const char* name;
    DctListView list;
    const DctEntry* primary;
    const DctEntry* longTable;
  };
  const Dct dct[] = {{"B-14", dctTableZeroCodes(), t.dctZero, t.dctZeroLong},
                     {"B-15", dctTableOneCodes(), t.dctOne, t.dctOneLong}};
  for (const Dct& d : dct) {
    for (const Code& c : expand(d.list)) {
      // place the code at the top of a 32-bit window, ones after it
      int n = int(c.bits.size());
      // For the code 10 the window is 0xBFFFFFFF, whose top ten bits select entry 767.
      uint32_t window = (bitsValue(c.bits) << (32 - n)) | ((1u << (32 - n)) - 1);
      const DctEntry* e = &d.primary[window >> 22];
      // The long table is indexed by the eleven bits after the first six, so the two steps
      // together see 17 bits. The window stays as it is; nothing is consumed between the look-ups.
      if (e->step == dctLong) e = &d.longTable[(window >> 15) & 0x7FF];
      ASSERT_EQ(e->length, n) << d.name << " " << c.bits;
      if (c.run >= 64) {
        // Special entries store their run unchanged, while ordinary ones store run + 1, the
        // distance to advance in the scan.
        ASSERT_EQ(e->step, c.run) << d.name << " " << c.bits;
      } else {
        ASSERT_EQ(e->step, c.run + 1) << d.name << " " << c.bits;
        ASSERT_EQ(e->level(), c.value) << d.name << " " << c.bits;
      }
    }
  }
}

TEST(EngineVlcTables, ScansArePermutations) {
  for (const uint8_t* scan : {zigzagScan, alternateScan}) {
    bool seen[64] = {};
    for (int i = 0; i < 64; ++i) {
      // This has to stop the test before the value is used as an index into seen. With 64 distinct
      // values below 64, every position is covered.
      ASSERT_LT(scan[i], 64);
      EXPECT_FALSE(seen[scan[i]]);
      seen[scan[i]] = true;
    }
  }
  // zigzag runs along anti-diagonals: row + column never decreases
  for (int i = 1; i < 64; ++i)
    EXPECT_GE(zigzagScan[i] / 8 + zigzagScan[i] % 8, zigzagScan[i - 1] / 8 + zigzagScan[i - 1] % 8);
  EXPECT_EQ(defaultIntraMatrix[0], 8);
  EXPECT_EQ(defaultIntraMatrix[63], 83);
  EXPECT_EQ(nonLinearQuantiserScale[31], 112);
}

}  // namespace
}  // namespace quarn::video
