/*
 * Writes a synthetic interlaced MPEG-2 video stream of random but valid macroblocks, mixing field
 * and frame pictures. Writer walks a fixed plan of pictures, and each level (sequence, group,
 * picture, slice, macroblock, block) sends its bits through one BitWriter. Codes come from the
 * engine's own code lists. The writer mirrors the state a decoder keeps, namely vector predictors,
 * DC predictors and the previous macroblock's flags, and has to update it in the same order, or
 * later differences would decode to other values. Vectors are checked against the picture bounds
 * before anything of the macroblock is written.
 */
#include "FieldStreamWriter.h"

#include <cstdlib>
#include <random>
#include <string>

#include "video/engine/VlcTables.h"

namespace quarn::test {
namespace {

using namespace quarn::video;

// Collects bits, highest first. A partly filled byte sits in current_ and is not in bytes until it
// is full or align() pads it.
class BitWriter {
public:
  // Takes the low bits of value, so put(5, 3) writes 1, 0, 1 and higher bits are ignored.
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) putBit((value >> i) & 1);
  }
  void putBits(const char* text) {
    for (const char* p = text; *p; ++p)
      if (*p != ' ') putBit(*p == '1');
  }
  void align() {
    while (count_) putBit(0);
  }
  // Start codes must begin on a byte boundary, hence the zero padding first; the prefix is the
  // bytes 00 00 01.
  void startCode(uint32_t code) {
    align();
    put(0x000001, 24);
    put(code, 8);
  }
  std::vector<uint8_t> bytes;

private:
  void putBit(int bit) {
    current_ = uint8_t((current_ << 1) | bit);
    if (++count_ == 8) {
      bytes.push_back(current_);
      current_ = 0;
      count_ = 0;
    }
  }
  uint8_t current_ = 0;
  int count_ = 0;
};

// The numbers go into the stream as picture_structure, so they must not be renumbered.
enum Structure { top = 1, bottom = 2, frame = 3 };
// Written as picture_coding_type and also passed to mbTypeCodes, so these values are fixed too.
enum Type { typeI = 1, typeP = 2, typeB = 3 };

struct PictureSpec {
  int temporalReference;
  Type type;
  Structure structure;
};

class Writer {
public:
  Writer(const FieldStreamOptions& o) : o_(o), rng_(o.seed), mbWidth_(o.width / 16) {}

  // Returns the finished stream and, if frames is not null, the number of complete frames in it.
  // One pass of the plan gives seven: temporal references 0 to 6.
  std::vector<uint8_t> run(int* frames) {
    sequenceHeader();
    // coded order of one group: I/P field pair, P/P, B/B, B/B, P frame, B/B, B frame
    const PictureSpec plan[] = {
        {0, typeI, top}, {0, typeP, bottom}, {3, typeP, top}, {3, typeP, bottom}, {1, typeB, top},
        {1, typeB, bottom}, {2, typeB, bottom}, {2, typeB, top}, {6, typeP, frame}, {4, typeB, top},
        {4, typeB, bottom}, {5, typeB, frame},
    };
    int count = 0;
    for (int g = 0; g < o_.groups; ++g) {
      gopHeader(g == 0);
      for (const PictureSpec& p : plan) {
        picture(p, g == 0 && p.temporalReference == 0);
        // A field pair counts once, at its second field. That is the bottom field except for the B
        // pair with temporal reference 2, which is sent bottom first.
        if (p.structure == frame || p.structure == (p.type == typeB && p.temporalReference == 2 ? top : bottom))
          ++count;
      }
    }
    // The single field has no partner and is not counted; a frame picture following it is.
    if (o_.loneFieldAtEnd || o_.framePictureAfterLoneField) picture({9, typeP, top}, false);
    if (o_.framePictureAfterLoneField) {
      picture({10, typeP, frame}, false);
      ++count;
    }
    // The sequence end code also pads the last byte, so bytes is complete when returned.
    w_.startCode(0xB7);
    if (frames) *frames = count;
    return w_.bytes;
  }

private:
  // Both ends are included. The sequence of mt19937 is fixed by the C++ standard and the plain
  // modulo keeps it so, unlike the library distributions, whose results may vary between
  // implementations.
  int random(int low, int high) { return low + int(rng_() % uint32_t(high - low + 1)); }
  bool chance(int percent) { return random(0, 99) < percent; }

  void sequenceHeader() {
    w_.startCode(0xB3);
    w_.put(o_.width, 12);
    w_.put(o_.height, 12);
    w_.put(2, 4);        // 4:3
    w_.put(3, 4);        // 25 Hz
    // The unit is 400 bit/s, so this is 8 Mbit/s.
    w_.put(20000, 18);   // bit_rate_value
    // A marker bit, which must be 1.
    w_.put(1, 1);
    w_.put(112, 10);     // vbv_buffer_size
    w_.put(0, 1);
    w_.put(0, 1);        // default intra matrix
    w_.put(0, 1);        // default non-intra matrix
    // The sequence extension is what makes this MPEG-2; a decoder takes a sequence header without
    // it as MPEG-1.
    w_.startCode(0xB5);
    w_.put(1, 4);        // sequence extension
    w_.put(0x48, 8);     // Main profile, Main level
    w_.put(0, 1);        // progressive_sequence
    w_.put(1, 2);        // 4:2:0
    w_.put(0, 2);
    w_.put(0, 2);
    w_.put(0, 12);
    w_.put(1, 1);
    w_.put(0, 8);
    w_.put(0, 1);        // low_delay
    w_.put(0, 2);
    w_.put(0, 5);
  }

  void gopHeader(bool closed) {
    w_.startCode(0xB8);
    w_.put(0, 25);
    w_.put(closed, 1);
    w_.put(0, 1);
  }

  // Sets the per-picture state first, because slice() and everything under it read it, then writes
  // the header, the coding extension and one slice per macroblock row.
  void picture(const PictureSpec& p, bool firstFrameOfStream) {
    spec_ = p;
    firstFrame_ = firstFrameOfStream;
    fCode_ = 3;
    concealment_ = p.type == typeI;
    intraVlc_ = chance(50);
    qScaleType_ = chance(50);
    framePredFrameDct_ = 0;
    w_.startCode(0x00);
    w_.put(p.temporalReference, 10);
    w_.put(p.type, 3);
    w_.put(0xFFFF, 16);
    if (p.type != typeI) w_.put(0x7, 4);  // full_pel 0, forward_f_code 7
    if (p.type == typeB) w_.put(0x7, 4);
    w_.put(0, 1);
    w_.startCode(0xB5);
    w_.put(8, 4);  // picture coding extension
    for (int s = 0; s < 2; ++s)
      for (int t = 0; t < 2; ++t) w_.put(s == 0 || p.type == typeB ? fCode_ : 15, 4);
    w_.put(0, 2);                   // intra_dc_precision 8 bits
    w_.put(p.structure, 2);
    w_.put(p.temporalReference == 2 && p.type == typeB ? 0 : 1, 1);  // top_field_first
    w_.put(framePredFrameDct_, 1);
    w_.put(concealment_, 1);
    w_.put(qScaleType_, 1);
    w_.put(intraVlc_, 1);
    w_.put(chance(50), 1);          // alternate_scan
    w_.put(0, 1);                   // repeat_first_field
    w_.put(0, 1);                   // chroma_420_type
    w_.put(0, 1);                   // progressive_frame
    w_.put(0, 1);
    // The same value as written above; dualPrime needs it for frame pictures.
    topFieldFirst_ = p.temporalReference == 2 && p.type == typeB ? 0 : 1;
    // A field has half the lines: a height of 576 gives 36 rows in a frame picture and 18 in a
    // field picture.
    int rows = p.structure == frame ? o_.height / 16 : o_.height / 32;
    for (int row = 0; row < rows; ++row) slice(row);
  }

  // --- vectors -------------------------------------------------------------

  // The predicted block lies inside the view (half-sample vector units).
  bool inside(int x, int y, int bw, int bh, int mvx, int mvy, int viewH) const {
    // With x = 16, a 16-wide block and a width of 720, mvx may run from -32 to 1376. The lower
    // limit moves the block to the edge, the upper one to the last column where it fits whole.
    return mvx >= -2 * x && mvx <= 2 * (o_.width - bw - x) && mvy >= -2 * y && mvy <= 2 * (viewH - bh - y);
  }

  // Computes the opposite-parity vectors a decoder derives from the sent vector and dmvector_, so
  // that pickDualPrime can test their bounds. They are not written to the stream.
  void dualPrime(int mvx, int mvy, int dmv[2][2]) const {
    const int dx = dmvector_[0], dy = dmvector_[1];
    // Scales by m/2, rounding halves away from zero: 3 with m = 1 gives 2, -3 gives -2, and 3 with
    // m = 3 gives 5. The factor m is the distance in fields, 1 or 3.
    auto half = [](int v, int m) { return (v * m + (v > 0)) >> 1; };
    if (spec_.structure == frame) {
      if (topFieldFirst_) {
        dmv[0][0] = half(mvx, 1) + dx;
        dmv[0][1] = half(mvy, 1) + dy - 1;
        dmv[1][0] = half(mvx, 3) + dx;
        dmv[1][1] = half(mvy, 3) + dy + 1;
      } else {
        dmv[0][0] = half(mvx, 3) + dx;
        dmv[0][1] = half(mvy, 3) + dy - 1;
        dmv[1][0] = half(mvx, 1) + dx;
        dmv[1][1] = half(mvy, 1) + dy + 1;
      }
    } else {
      dmv[0][0] = half(mvx, 1) + dx;
      // The added or subtracted 1 makes up for the vertical offset between lines of opposite
      // parity.
      dmv[0][1] = half(mvy, 1) + dy + (spec_.structure == top ? -1 : 1);
      dmv[1][0] = dmv[1][1] = 0;
    }
  }

  void motionCode(int delta) {
    // With fCode_ 3, f is 4 and differences wrap to -64..63. A delta of 70 becomes -58, so a is
    // 57, the code is 15 and the residual is 1 in two bits. The decoder wraps the same way and
    // arrives at the intended vector.
    int f = 1 << (fCode_ - 1);
    int range = 16 * f;
    if (delta < -range) delta += 2 * range;
    if (delta >= range) delta -= 2 * range;
    if (delta == 0) {
      w_.putBits("1");
      return;
    }
    int a = std::abs(delta) - 1;
    int code = a / f + 1, residual = a % f;
    CodeListView list = motionCodeCodes();
    // The list is indexed by the code's magnitude, 0 to 16, so its order matters; the sign follows
    // as its own bit.
    w_.putBits(list.codes[code].bits);
    w_.put(delta < 0, 1);
    if (fCode_ > 1) w_.put(residual, fCode_ - 1);
  }

  // Codes vector (mvx, mvy) against pmv[r][s]; halve: frame-picture field vector.
  void vector(int r, int s, int mvx, int mvy, bool halve, bool dual) {
    // The syntax order is horizontal code, its dual-prime correction, vertical code, its
    // correction. The predictor is replaced only after its difference has been coded.
    motionCode(mvx - pmv_[r][s][0]);
    pmv_[r][s][0] = mvx;
    if (dual) w_.putBits(dmvector_[0] == 0 ? "0" : dmvector_[0] > 0 ? "10" : "11");
    // Predictors are kept in frame lines, while a field vector counts field lines. With a stored
    // 10 and mvy 7, the prediction is 5, the difference 2, and 14 is stored.
    int pred = halve ? pmv_[r][s][1] >> 1 : pmv_[r][s][1];
    motionCode(mvy - pred);
    pmv_[r][s][1] = halve ? mvy * 2 : mvy;
    if (dual) w_.putBits(dmvector_[1] == 0 ? "0" : dmvector_[1] > 0 ? "10" : "11");
  }

  // --- blocks ----------------------------------------------------------------

  void dctCode(int run, int level, bool tableOne, bool first) {
    // The first coefficient of a non-intra block cannot be an end of block, so level 1 with run 0
    // has this shorter code there.
    if (first && run == 0 && std::abs(level) == 1 && !tableOne) {
      w_.putBits("1");
      w_.put(level < 0, 1);
      return;
    }
    DctListView list = tableOne ? dctTableOneCodes() : dctTableZeroCodes();
    for (int i = 0; i < list.count; ++i) {
      if (list.codes[i].run == run && list.codes[i].level == std::abs(level)) {
        w_.putBits(list.codes[i].bits);
        w_.put(level < 0, 1);
        return;
      }
    }
    // Pairs without a code of their own use the escape: six bits of run and a 12-bit two's
    // complement level, so -30 is sent as 0xFE2.
    w_.putBits("0000 01");
    w_.put(run, 6);
    w_.put(uint32_t(level) & 0xFFF, 12);
  }

  void coefficients(bool intra, bool tableOne) {
    // The index is the last position filled. An intra block starts at 0 because its DC value is
    // sent separately; others start before position 0.
    int index = intra ? 0 : -1;
    int count = random(1, 6);
    bool first = !intra;
    for (int k = 0; k < count; ++k) {
      int run = chance(70) ? random(0, 3) : random(0, 20);
      // Stops before a coefficient would land beyond position 63, the last of the block.
      if (index + run + 1 > 63) break;
      int level = chance(90) ? random(1, 4) : random(5, 30);  // moderate: no saturation
      if (chance(50)) level = -level;
      dctCode(run, level, tableOne, first);
      first = false;
      index += run + 1;
    }
    if (!intra && first) dctCode(0, 1, false, true);  // a coded block needs one coefficient
    // The end-of-block code differs between the two tables and must match the one used for the
    // coefficients.
    w_.putBits(tableOne ? "0110" : "10");
  }

  void intraBlock(int cc) {
    // DC difference chosen to keep the predictor small
    int diff = random(-20, 20);
    // Turning the sign keeps the predictor within -100..100: at 95, a difference of 10 is sent as
    // -10 and leads to 85.
    if (dcPred_[cc] + diff > 100 || dcPred_[cc] + diff < -100) diff = -diff;
    dcPred_[cc] += diff;
    int size = 0;
    // Counts the bits of the magnitude, so 5 and -5 both have size 3, and 0 has size 0.
    for (int m = std::abs(diff); m; m >>= 1) ++size;
    CodeListView list = cc == 0 ? dcSizeLumaCodes() : dcSizeChromaCodes();
    for (int i = 0; i < list.count; ++i)
      if (list.codes[i].value == size) w_.putBits(list.codes[i].bits);
    // Negative differences are offset to clear the top bit: 5 is sent as 101 and -5 as -5 + 7 = 2,
    // or 010. Size 0 sends nothing more.
    if (size) w_.put(uint32_t(diff > 0 ? diff : diff + (1 << size) - 1), size);
    coefficients(true, intraVlc_);
  }

  // --- macroblocks -----------------------------------------------------------

  void resetPmv() {
    for (auto& a : pmv_)
      for (auto& b : a) b[0] = b[1] = 0;
  }

  void slice(int row) {
    // Slice start codes number the macroblock rows from 1.
    w_.startCode(uint32_t(row + 1));
    w_.put(uint32_t(random(2, 6)), 5);  // quantiser_scale_code
    w_.put(0, 1);                        // extra_bit_slice
    // A decoder resets its predictors at every slice, so vectors and DC values must start afresh
    // here. Clearing prevFlags_ also bars a B skip before the first coded macroblock.
    resetPmv();
    dcPred_[0] = dcPred_[1] = dcPred_[2] = 0;
    prevFlags_ = 0;
    int skipped = 0;
    for (int col = 0; col < mbWidth_; ++col) {
      bool last = col == mbWidth_ - 1;
      // The first and last macroblocks of a slice must be coded, so only those between them can be
      // skipped.
      if (col > 0 && !last && canSkip(col, row) && chance(20)) {
        ++skipped;
        applySkip();
        continue;
      }
      // Skipped macroblocks leave no bits of their own; after three of them the next one sends an
      // increment of 4.
      w_.putBits(mbaCodes(skipped + 1));
      skipped = 0;
      macroblock(col, row);
    }
  }

  const char* mbaCodes(int increment) {
    CodeListView list = mbaIncrementCodes();
    // Relies on the list holding the increments in order from 1. No escape is written, so the
    // increment must have a code of its own.
    return list.codes[increment - 1].bits;
  }

  int viewHeight() const { return spec_.structure == frame ? o_.height : o_.height / 2; }

  // What a skipped macroblock would predict must lie inside the references.
  bool canSkip(int col, int row) {
    int x = col * 16, y = row * 16;
    if (spec_.type == typeI) return false;
    // A skip in a P field predicts from the same-parity field of an earlier frame, which does not
    // exist for the second field of the first frame.
    if (spec_.type == typeP) {
      // zero vector from the same parity field of the forward reference (or the frame)
      return !(firstFrame_ && spec_.structure != frame);
    }
    // A skipped B macroblock repeats the previous prediction, so it cannot follow an intra one or
    // open a slice.
    if (prevFlags_ == 0 || (prevFlags_ & mbIntra)) return false;
    // B: the previous vectors again, as frame (frame pictures) or field prediction
    for (int s = 0; s < 2; ++s) {
      if (!(prevFlags_ & (s ? mbMotionBackward : mbMotionForward))) continue;
      if (!inside(x, y, 16, 16, pmv_[0][s][0], pmv_[0][s][1], viewHeight())) return false;
    }
    return true;
  }

  void applySkip() {
    // Skipping resets the DC predictors. In P pictures it clears the vector predictors too, while
    // in B pictures they stay, because the skip reuses them.
    dcPred_[0] = dcPred_[1] = dcPred_[2] = 0;
    if (spec_.type == typeP) resetPmv();
  }

  // A random vector with a valid prediction of a bw x bh block at (x, y).
  bool pickVector(int x, int y, int bh, int viewH, int* mvx, int* mvy) {
    // Draws until a vector fits. On failure the outputs hold a rejected vector, so the caller must
    // look at the result.
    for (int attempt = 0; attempt < 20; ++attempt) {
      *mvx = random(-14, 14);
      *mvy = random(-10, 10);
      if (inside(x, y, 16, bh, *mvx, *mvy, viewH)) return true;
    }
    return false;
  }

  // Makes its main choices before writing, since a vector that does not fit changes the macroblock
  // type, which is sent ahead of the vectors. The second half then writes the fields in syntax
  // order and updates the predictors alongside.
  void macroblock(int col, int row) {
    const bool fieldPic = spec_.structure != frame;
    int x = col * 16, y = row * 16;
    // choose the macroblock kind
    int flags = mbIntra;
    if (spec_.type == typeP) {
      int k = random(0, 9);
      // Of ten draws, five give forward motion, two a pattern without vectors, two forward motion
      // with a pattern and one intra. In the second field of the first frame the two without
      // vectors become forward motion, as a zero vector would need the missing same-parity field.
      if (k < 5) flags = mbMotionForward | (chance(70) ? mbPattern : 0);
      else if (k < 7 && !(firstFrame_ && fieldPic)) flags = mbPattern;
      else if (k < 9) flags = mbMotionForward | mbPattern;
    } else if (spec_.type == typeB) {
      int k = random(0, 9);
      if (k < 3) flags = mbMotionForward | mbMotionBackward;
      else if (k < 5) flags = mbMotionBackward;
      else if (k < 7) flags = mbMotionForward;
      else if (k < 9) flags = mbMotionForward | mbMotionBackward;
      if (k < 9 && chance(60)) flags |= mbPattern;
    }
    // A new quantiser is of use only with coded blocks, and the non-intra types that carry one
    // have the pattern flag as well.
    if ((flags & mbPattern) && chance(25)) flags |= mbQuant;
    if (flags == (mbIntra) && chance(20)) flags |= mbQuant;

    // choose the motion type and vectors; fall back to intra when none fits
    int motionType = 0;
    int vec[2][2][2] = {};  // [r][s][h/v]
    int select[2][2] = {};
    if (flags & (mbMotionForward | mbMotionBackward)) {
      bool ok = true;
      // Dual prime, choice 2, exists in P pictures only.
      int choice = random(0, spec_.type == typeP ? 2 : 1);
      motionType = choice + 1;  // field 1, 16x8 (field pictures) / frame (frame pictures) 2, dual prime 3
      // Dual prime needs reference fields of both parities, and the first frame's second field has
      // just one behind it.
      if (fieldPic && firstFrame_ && motionType == 3) motionType = 1;
      if (!fieldPic && motionType == 1 && chance(30)) motionType = 2;
      for (int s = 0; s < 2 && ok; ++s) {
        if (!(flags & (s ? mbMotionBackward : mbMotionForward))) continue;
        if (fieldPic) {
          if (motionType == 1) {
            ok = pickVector(x, y, 16, viewHeight(), &vec[0][s][0], &vec[0][s][1]);
          } else if (motionType == 2) {
            // Each 16x8 half has its own vector and is checked at its own place, the lower one
            // eight lines down.
            ok = pickVector(x, y, 8, viewHeight(), &vec[0][s][0], &vec[0][s][1]) &&
                 pickVector(x, y + 8, 8, viewHeight(), &vec[1][s][0], &vec[1][s][1]);
          } else {
            ok = pickDualPrime(x, y, 16, viewHeight(), &vec[0][0][0], &vec[0][0][1]);
          }
          for (int r = 0; r < 2; ++r) {
            select[r][s] = random(0, 1);
            // the first frame's second field may refer only to its first field
            if (firstFrame_ && spec_.type == typeP) select[r][s] = 0;
          }
        } else {
          if (motionType == 2) {
            ok = pickVector(x, y, 16, o_.height, &vec[0][s][0], &vec[0][s][1]);
          } else if (motionType == 1) {
            ok = pickVector(x, y / 2, 8, o_.height / 2, &vec[0][s][0], &vec[0][s][1]) &&
                 pickVector(x, y / 2, 8, o_.height / 2, &vec[1][s][0], &vec[1][s][1]);
            select[0][s] = random(0, 1);
            select[1][s] = random(0, 1);
          } else {
            ok = pickDualPrime(x, y / 2, 8, o_.height / 2, &vec[0][0][0], &vec[0][0][1]);
          }
        }
      }
      if (!ok) {
        // Replaces all the flags, quantiser and pattern included, so the macroblock is plain
        // intra.
        flags = mbIntra;
        motionType = 0;
      }
    }
    const bool intra = flags & mbIntra;

    // macroblock_type
    CodeListView types = mbTypeCodes(spec_.type);
    // The code is found by its exact flags; a combination missing from the list would write no
    // type at all, so the choices above must stay within the types of the standard.
    for (int i = 0; i < types.count; ++i)
      if (types.codes[i].value == flags) w_.putBits(types.codes[i].bits);
    // Sent in frame pictures as well, because framePredFrameDct_ is 0; the dct_type bit below
    // depends on that too.
    if (flags & (mbMotionForward | mbMotionBackward)) w_.put(motionType, 2);
    bool fieldDct = false;
    if (!fieldPic && (intra || (flags & mbPattern))) {
      fieldDct = chance(50);
      w_.put(fieldDct, 1);
    }
    if (flags & mbQuant) w_.put(uint32_t(random(1, 8)), 5);

    // vectors
    if (intra && concealment_) {
      // Field pictures also send which reference field the concealment vector refers to.
      if (fieldPic) w_.put(random(0, 1), 1);
      int cx = random(-6, 6), cy = random(-6, 6);
      vector(0, 0, cx, cy, false, false);
      // A single vector updates both predictor rows, as it does in a decoder, so that a later
      // macroblock with two vectors starts from the right values.
      pmv_[1][0][0] = pmv_[0][0][0];
      pmv_[1][0][1] = pmv_[0][0][1];
      w_.put(1, 1);  // marker
    }
    // All forward vectors come before the backward ones.
    for (int s = 0; s < 2; ++s) {
      if (!(flags & (s ? mbMotionBackward : mbMotionForward))) continue;
      if (fieldPic) {
        if (motionType == 1) {
          w_.put(select[0][s], 1);
          vector(0, s, vec[0][s][0], vec[0][s][1], false, false);
          pmv_[1][s][0] = pmv_[0][s][0];
          pmv_[1][s][1] = pmv_[0][s][1];
        } else if (motionType == 2) {
          w_.put(select[0][s], 1);
          vector(0, s, vec[0][s][0], vec[0][s][1], false, false);
          w_.put(select[1][s], 1);
          vector(1, s, vec[1][s][0], vec[1][s][1], false, false);
        } else {
          vector(0, 0, vec[0][0][0], vec[0][0][1], false, true);
          pmv_[1][0][0] = pmv_[0][0][0];
          pmv_[1][0][1] = pmv_[0][0][1];
        }
      } else {
        if (motionType == 2) {
          vector(0, s, vec[0][s][0], vec[0][s][1], false, false);
          pmv_[1][s][0] = pmv_[0][s][0];
          pmv_[1][s][1] = pmv_[0][s][1];
        } else if (motionType == 1) {
          w_.put(select[0][s], 1);
          vector(0, s, vec[0][s][0], vec[0][s][1], true, false);
          w_.put(select[1][s], 1);
          vector(1, s, vec[1][s][0], vec[1][s][1], true, false);
        } else {
          vector(0, 0, vec[0][0][0], vec[0][0][1], true, true);
          pmv_[1][0][0] = pmv_[0][0][0];
          pmv_[1][0][1] = pmv_[0][0][1];
        }
      }
    }

    // blocks
    int cbp = intra ? 63 : 0;
    if (!intra && (flags & mbPattern)) {
      // Starts at 1 because the pattern flag promises at least one coded block in 4:2:0.
      cbp = random(1, 63);
      CodeListView list = codedBlockPatternCodes();
      for (int i = 0; i < list.count; ++i)
        if (list.codes[i].value == cbp) w_.putBits(list.codes[i].bits);
    }
    // Intra macroblocks clear the vector predictors unless they carried a concealment vector.
    // Non-intra ones clear the DC predictors, and P macroblocks without a forward vector clear the
    // vector predictors.
    if (intra && !concealment_) resetPmv();
    if (!intra) dcPred_[0] = dcPred_[1] = dcPred_[2] = 0;
    if (spec_.type == typeP && !(flags & (mbMotionForward | mbIntra))) resetPmv();
    for (int comp = 0; comp < 6; ++comp) {
      // The highest of the six bits belongs to the first block, so a cbp of 32 codes only the
      // first luma block.
      if (!(cbp & (1 << (5 - comp)))) continue;
      // The four luma blocks share DC predictor 0, and the two chroma blocks use 1 and 2.
      if (intra) intraBlock(comp < 4 ? 0 : comp - 3);
      else coefficients(false, false);
    }
    prevFlags_ = flags;
  }

  bool pickDualPrime(int x, int y, int bh, int viewH, int* mvx, int* mvy) {
    for (int attempt = 0; attempt < 30; ++attempt) {
      *mvx = random(-10, 10);
      *mvy = random(-6, 6);
      // The accepted corrections stay in dmvector_, where vector() reads them when the macroblock
      // is written, so nothing may redraw them in between.
      dmvector_[0] = random(-1, 1);
      dmvector_[1] = random(-1, 1);
      if (!inside(x, y, 16, bh, *mvx, *mvy, viewH)) continue;
      int dmv[2][2];
      dualPrime(*mvx, *mvy, dmv);
      bool ok = inside(x, y, 16, bh, dmv[0][0], dmv[0][1], viewH);
      // Frame pictures predict each of the two fields with its own derived vector, so both must
      // fit; a field picture has just one.
      if (spec_.structure == frame) ok = ok && inside(x, y, 16, bh, dmv[1][0], dmv[1][1], viewH);
      if (ok) return true;
    }
    return false;
  }

  const FieldStreamOptions o_;
  std::mt19937 rng_;
  BitWriter w_;
  int mbWidth_;
  PictureSpec spec_{};
  bool firstFrame_ = false;
  int fCode_ = 3;
  int concealment_ = 0, intraVlc_ = 0, qScaleType_ = 0, framePredFrameDct_ = 0, topFieldFirst_ = 1;
  // Indexed by vector number, direction (0 forward, 1 backward) and axis (0 horizontal, 1
  // vertical).
  int pmv_[2][2][2] = {};
  int dmvector_[2] = {};
  int dcPred_[3] = {};
  int prevFlags_ = 0;
};

}  // namespace

// Each call starts a fresh writer from options.seed, so equal options give equal bytes. Width
// should be a multiple of 16 and height of 32, as the divisions into macroblocks drop any
// remainder. frames may be null.
std::vector<uint8_t> makeFieldStream(const FieldStreamOptions& options, int* frames) {
  Writer w(options);
  return w.run(frames);
}

}  // namespace quarn::test
