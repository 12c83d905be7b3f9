// The block decoders against a direct evaluation of the inverse quantisation
// rules (ISO/IEC 13818-2 7.4, ISO/IEC 11172-2 2.4.4) on blocks coded bit by
// bit from the code lists: short, long and escape codes, the first-code
// "1 s" of non-intra blocks, saturation, mismatch control and bad blocks.
// Every block is decoded twice: alone in its packet payload (codes near the
// end of the payload) and followed by a long tail (the decoder's path for
// blocks far from the end); both must give the same result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "input/PacketReader.h"
#include "video/engine/BitBuffer.h"
#include "video/engine/BlockDecoder.h"
#include "video/engine/ScanTables.h"
#include "video/engine/VlcTables.h"

namespace quarn::video {
namespace {

// Delivers one payload of stream 0xE0, then the end of the input.
class OnePacketReader : public PacketReader {
public:
  explicit OnePacketReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int readPacket(const uint8_t** payload, PacketInfo* info) override {
    if (done_) return 0;
    done_ = true;
    *payload = bytes_.data();
    info->streamId = 0xE0;
    info->payloadLength = int(bytes_.size());
    return int(bytes_.size());
  }

private:
  std::vector<uint8_t> bytes_;
  bool done_ = false;
};

class BitWriter {
public:
  void put(uint32_t value, int bits) {
    for (int k = bits - 1; k >= 0; --k) putBit((value >> k) & 1);
  }
  void putCode(const char* bits) {
    for (const char* p = bits; *p; ++p)
      if (*p == '0' || *p == '1') putBit(*p == '1');
  }
  std::vector<uint8_t> bytes() const { return bytes_; }

private:
  void putBit(int bit) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
    ++used_;
  }
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

enum class Kind { Mpeg2NonIntra, Mpeg2Intra, Mpeg1NonIntra, Mpeg1Intra };

struct Coefficient {
  int run;
  int level;
  bool escape;  // code it as an escape even if a code exists
};

const DctCode* findCode(DctListView list, int run, int magnitude) {
  for (int k = 0; k < list.count; ++k)
    if (list.codes[k].run == run && list.codes[k].level == magnitude) return &list.codes[k];
  return nullptr;
}

void putEscape(BitWriter& w, Kind kind, int run, int level) {
  w.putCode("0000 01");
  w.put(uint32_t(run), 6);
  if (kind == Kind::Mpeg2NonIntra || kind == Kind::Mpeg2Intra) {
    w.put(uint32_t(level) & 0xFFF, 12);
  } else if (level > 127) {
    w.put(0, 8);
    w.put(uint32_t(level), 8);
  } else if (level < -127) {
    w.put(128, 8);
    w.put(uint32_t(level + 256), 8);
  } else {
    w.put(uint32_t(level) & 0xFF, 8);
  }
}

// Codes the AC coefficients (and for MPEG-2 intra blocks a dct_dc_size_luminance
// of 0 in front), the end of block, then marker bits.
std::vector<uint8_t> codeBlock(Kind kind, DctListView list, const std::vector<Coefficient>& coefficients,
                               bool endOfBlock, uint32_t marker) {
  BitWriter w;
  bool intra = kind == Kind::Mpeg2Intra || kind == Kind::Mpeg1Intra;
  if (intra) w.putCode("100");  // dct_dc_size_luminance 0: no differential
  bool first = !intra;
  for (const Coefficient& c : coefficients) {
    if (first && c.run == 0 && std::abs(c.level) == 1 && !c.escape) {
      w.putCode("1");
      w.put(c.level < 0, 1);
    } else if (const DctCode* code = c.escape ? nullptr : findCode(list, c.run, std::abs(c.level))) {
      w.putCode(code->bits);
      w.put(c.level < 0, 1);
    } else {
      putEscape(w, kind, c.run, c.level);
    }
    first = false;
  }
  if (endOfBlock) w.putCode(list.codes == dctTableOneCodes().codes ? "0110" : "10");
  w.put(marker, 12);
  return w.bytes();
}

int saturate(int v) { return v < -2048 ? -2048 : (v > 2047 ? 2047 : v); }
int signOf(int v) { return (v > 0) - (v < 0); }

struct Expected {
  int16_t block[64] = {};
  unsigned rows = 0;
  int lastIndex = 0;
  bool toggled = false;  // by the mismatch control
};

// The inverse quantisation written out as the standards state it.
Expected reference(Kind kind, const std::vector<Coefficient>& coefficients, const int* weight, int dc) {
  Expected e;
  bool intra = kind == Kind::Mpeg2Intra || kind == Kind::Mpeg1Intra;
  int i = intra ? 0 : -1;
  if (intra) {
    e.block[0] = int16_t(dc);
    e.rows = 1;
  }
  for (const Coefficient& c : coefficients) {
    i += c.run + 1;
    if (i > 63) break;  // a bad block: nothing to compare
    int qf = c.level;
    int w = weight[i];
    int f = 0;
    switch (kind) {
      case Kind::Mpeg2NonIntra: f = ((2 * qf + signOf(qf)) * w) / 32; break;
      case Kind::Mpeg2Intra: f = (qf * w) / 16; break;
      case Kind::Mpeg1NonIntra: f = ((2 * qf + signOf(qf)) * w) / 16; break;
      case Kind::Mpeg1Intra: f = (qf * w) / 8; break;
    }
    if ((kind == Kind::Mpeg1NonIntra || kind == Kind::Mpeg1Intra) && f % 2 == 0) f -= signOf(f);
    int raster = zigzagScan[i];
    e.block[raster] = int16_t(saturate(f));
    e.rows |= 1u << (raster >> 3);
  }
  e.lastIndex = i;
  if (kind == Kind::Mpeg2NonIntra || kind == Kind::Mpeg2Intra) {
    int sum = 0;
    for (int16_t v : e.block) sum += v;
    if (sum % 2 == 0) {
      e.block[63] = int16_t(e.block[63] ^ 1);
      e.rows |= 0x80;
      e.toggled = true;
    }
  }
  return e;
}

struct Case {
  const char* name;
  Kind kind;
  bool tableOne;  // intra blocks coded with Table B-15
  std::vector<Coefficient> coefficients;
  bool valid;
};

std::vector<Coefficient> runTo63() {
  std::vector<Coefficient> c;
  for (int k = 0; k < 21; ++k) c.push_back({2, k % 2 ? -1 : 2, false});  // positions 2, 5, ..., 62
  c.push_back({0, 3, false});                                           // 63
  return c;
}

const Case cases[] = {
    {"NonIntraShortLongEscape", Kind::Mpeg2NonIntra, false,
     {{0, 1, false}, {2, -3, false}, {0, 12, false}, {1, -15, false}, {4, 300, true}, {10, -2, false}, {0, 40, false}},
     true},
    {"NonIntraFirstNegativeOne", Kind::Mpeg2NonIntra, false, {{0, -1, false}}, true},
    {"NonIntraFirstIsEscapeAndOdd", Kind::Mpeg2NonIntra, false, {{0, 7, true}, {31, 1, false}}, true},
    {"NonIntraSaturates", Kind::Mpeg2NonIntra, false, {{33, 2047, true}, {3, -2047, true}, {1, 1500, true}}, true},
    {"NonIntraRunTo63", Kind::Mpeg2NonIntra, false, runTo63(), true},
    {"NonIntraIndexPast63", Kind::Mpeg2NonIntra, false, {{40, 1, true}, {30, 1, true}}, false},
    {"IntraTableZero", Kind::Mpeg2Intra, false, {{0, 5, false}, {3, -1, false}, {0, 30, false}, {6, -200, true}}, true},
    {"IntraTableOne", Kind::Mpeg2Intra, true, {{0, 1, false}, {0, -9, false}, {2, 4, false}, {12, -1, false}}, true},
    {"IntraSaturates", Kind::Mpeg2Intra, true, {{60, 2000, true}, {1, -2047, true}}, true},
    {"IntraDcOnly", Kind::Mpeg2Intra, true, {}, true},
    {"Mpeg1NonIntraOddification", Kind::Mpeg1NonIntra, false,
     {{0, 1, false}, {1, -2, false}, {0, 20, false}, {5, 200, true}, {2, -100, true}, {3, -255, true}}, true},
    {"Mpeg1NonIntraSaturates", Kind::Mpeg1NonIntra, false, {{50, 255, true}, {2, -255, true}}, true},
    {"Mpeg1Intra", Kind::Mpeg1Intra, false, {{0, 3, false}, {4, -130, true}, {1, 77, true}, {0, -8, false}}, true},
};

bool decode(const Case& c, const BlockContext& ctx, const std::vector<uint8_t>& payload, int16_t* block,
            BlockShape* shape, uint32_t* next12) {
  OnePacketReader reader(payload);
  BitBuffer b;
  b.attach(&reader, 0xE0);
  b.ensure32();
  int dcPredictor = 1024;
  bool ok = false;
  switch (c.kind) {
    case Kind::Mpeg2NonIntra: ok = decodeMpeg2NonIntraBlock(b, ctx, block, shape); break;
    case Kind::Mpeg2Intra: ok = decodeMpeg2IntraBlock(b, ctx, &dcPredictor, true, block, shape); break;
    case Kind::Mpeg1NonIntra: ok = decodeMpeg1NonIntraBlock(b, ctx, block, shape); break;
    case Kind::Mpeg1Intra: ok = decodeMpeg1IntraBlock(b, ctx, &dcPredictor, true, false, block, shape); break;
  }
  *next12 = b.get(12);
  return ok;
}

TEST(EngineBlockDecoder, BlocksMatchTheInverseQuantisationRules) {
  const VlcTables& t = vlcTables();
  // large and uneven weights (quantiser_scale x matrix entry), so that
  // saturation and both roundings are reached
  int weight[64];
  ScanPosition positions[64];
  for (int i = 0; i < 64; ++i) {
    weight[i] = 16 + (i * 397) % 4000 + (i == 33 ? 24000 : 0);
    positions[i] = {uint16_t(weight[i]), zigzagScan[i], zigzagRowBits[i]};
  }
  const uint32_t marker = 0xA5C;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockContext ctx{positions, 0, c.tableOne ? t.dctOne : t.dctZero, c.tableOne ? t.dctOneLong : t.dctZeroLong};
    DctListView list = c.tableOne ? dctTableOneCodes() : dctTableZeroCodes();
    std::vector<uint8_t> alone = codeBlock(c.kind, list, c.coefficients, c.valid, marker);
    std::vector<uint8_t> withTail = alone;
    withTail.resize(alone.size() + 1000, 0x55);
    bool mpeg1 = c.kind == Kind::Mpeg1NonIntra || c.kind == Kind::Mpeg1Intra;
    int dc = mpeg1 ? 1024 * 8 : 1024;
    Expected want = reference(c.kind, c.coefficients, weight, saturate(dc));
    for (const std::vector<uint8_t>* payload : {&alone, &withTail}) {
      SCOPED_TRACE(payload == &alone ? "near the payload end" : "far from the payload end");
      int16_t block[64] = {};
      BlockShape shape{};
      uint32_t next = 0;
      bool ok = decode(c, ctx, *payload, block, &shape, &next);
      ASSERT_EQ(ok, c.valid);
      if (!c.valid) continue;
      for (int k = 0; k < 64; ++k) ASSERT_EQ(block[k], want.block[k]) << "coefficient " << k;
      EXPECT_EQ(shape.rows, want.rows);
      EXPECT_EQ(next, marker) << "the block's codes were not consumed exactly";
      EXPECT_EQ(shape.dcOnly, want.lastIndex == 0 && !want.toggled);
      if (!mpeg1) {
        EXPECT_EQ(shape.dcAndMismatch, want.lastIndex == 0 && want.toggled);
      }
    }
  }
}

// Bit patterns that start no code end the block with an error, on both paths.
TEST(EngineBlockDecoder, InvalidCodesAreRefused) {
  const VlcTables& t = vlcTables();
  ScanPosition positions[64];
  for (int i = 0; i < 64; ++i) positions[i] = {16, zigzagScan[i], zigzagRowBits[i]};
  BlockContext ctx{positions, 0, t.dctZero, t.dctZeroLong};
  // a valid coefficient, then sixteen zeros
  std::vector<uint8_t> alone = {0x60, 0x00, 0x00, 0x00};  // "011 0": run 1, level 1
  std::vector<uint8_t> withTail = alone;
  withTail.resize(600, 0);
  for (Kind kind : {Kind::Mpeg2NonIntra, Kind::Mpeg1NonIntra}) {
    for (const std::vector<uint8_t>* payload : {&alone, &withTail}) {
      Case c{"invalid", kind, false, {}, false};
      int16_t block[64] = {};
      BlockShape shape{};
      uint32_t next = 0;
      EXPECT_FALSE(decode(c, ctx, *payload, block, &shape, &next));
    }
  }
}

}  // namespace
}  // namespace quarn::video
