// Motion-compensated prediction (ISO/IEC 13818-2 7.6): frame, field, 16x8
// and dual-prime prediction from the frame stores, with the reference chosen
// per field (a P field may refer to the first field of its own frame).
#include "video/engine/PictureContext.h"

namespace quarn::video {
namespace {

// Where one block reads from in the reference: the source position and the
// half-sample case. viewW/viewH: size of the (frame or field) view; stride:
// line step of the view; x, y: block position in the view; mvx, mvy in half
// samples of the view. Positions are clamped into the reference so that no
// vector can read outside the store; the common case, a block lying wholly
// inside, is settled by one combined range test.
struct Source {
  const uint8_t* src;
  int mode;  // x half + 2 * y half
};

[[gnu::noinline]] Source clampedSource(const uint8_t* ref, int stride, int viewW, int viewH, int x, int y,
                                       int bw, int bh, int mvx, int mvy) {
  int xh = mvx & 1, yh = mvy & 1;
  int xi = x + (mvx >> 1), yi = y + (mvy >> 1);
  int maxX = viewW - bw - xh;
  if (maxX < 0) {
    xh = 0;
    maxX = viewW - bw;
  }
  int maxY = viewH - bh - yh;
  if (maxY < 0) {
    yh = 0;
    maxY = viewH - bh;
  }
  if (xi < 0) xi = 0;
  if (xi > maxX) xi = maxX;
  if (yi < 0) yi = 0;
  if (yi > maxY) yi = maxY;
  return {ref + yi * stride + xi, xh + 2 * yh};
}

inline Source source(const uint8_t* ref, int stride, int viewW, int viewH, int x, int y, int bw, int bh,
                     int mvx, int mvy) {
  const int xh = mvx & 1, yh = mvy & 1;
  const int xi = x + (mvx >> 1), yi = y + (mvy >> 1);
  if (xi >= 0 && yi >= 0 && xi <= viewW - bw - xh && yi <= viewH - bh - yh) [[likely]]
    return {ref + yi * stride + xi, xh + 2 * yh};
  return clampedSource(ref, stride, viewW, viewH, x, y, bw, bh, mvx, mvy);
}

// One prediction of a macroblock part: the reference view and the vector.
// refField / dstField: -1 frame view, 0 top field, 1 bottom field; (x, y)
// luma position in the destination view, h luma height (16 or 8).
struct Part {
  const Frame* ref;
  int refField;
  int dstField;
  int x, y, h;
  int mvx, mvy;
};

// The geometry of the three planes of a part in its view.
struct PartGeometry {
  int lumaStride, chromaStride, viewH, chromaViewH;
  int lumaSize, chromaSize;  // McSize
  int cx, cy, cw, ch;        // chroma block position and size
  size_t lumaOffset, chromaOffset;  // of the destination block
};

[[gnu::always_inline]] inline PartGeometry geometry(const Picture& p, const Part& part) {
  PartGeometry g;
  const bool frameView = part.refField < 0;
  g.lumaStride = frameView ? p.W : 2 * p.W;
  g.chromaStride = frameView ? p.CW : 2 * p.CW;
  g.viewH = frameView ? p.H : p.H / 2;
  g.chromaViewH = frameView ? p.CH : p.CH / 2;
  g.lumaSize = part.h == 16 ? mcSize16x16 : mcSize16x8;
  g.cx = part.x;
  g.cy = part.y;
  g.cw = 16;
  g.ch = part.h;
  if (p.chromaFormat == chroma420) {
    g.cx >>= 1;
    g.cy >>= 1;
    g.cw = 8;
    g.ch >>= 1;
    g.chromaSize = part.h == 16 ? mcSize8x8 : mcSize8x4;
  } else if (p.chromaFormat == chroma422) {
    g.cx >>= 1;
    g.cw = 8;
    g.chromaSize = part.h == 16 ? mcSize8x16 : mcSize8x8;
  } else {
    g.chromaSize = g.lumaSize;
  }
  g.lumaOffset = size_t(part.dstField == 1 ? p.W : 0) + size_t(part.y) * g.lumaStride + part.x;
  g.chromaOffset = size_t(part.dstField == 1 ? p.CW : 0) + size_t(g.cy) * g.chromaStride + g.cx;
  return g;
}

// The chroma vector of a luma vector: halved (towards zero) in the
// subsampled directions.
inline void chromaVector(const Picture& p, const Part& part, int* cmx, int* cmy) {
  *cmx = p.chromaFormat != chroma444 ? part.mvx / 2 : part.mvx;
  *cmy = p.chromaFormat == chroma420 ? part.mvy / 2 : part.mvy;
}

// Predicts one part into the current picture.
[[gnu::always_inline]] inline void predict(Picture& p, const Part& part) {
  const PartGeometry g = geometry(p, part);
  const Frame& ref = *part.ref;
  const int lumaField = part.refField == 1 ? p.W : 0;
  Source luma = source(ref.plane[0] + lumaField, g.lumaStride, p.W, g.viewH, part.x, part.y, 16, part.h, part.mvx,
                       part.mvy);
  p.d.mcBlock[g.lumaSize][luma.mode](p.cur.plane[0] + g.lumaOffset, luma.src, g.lumaStride);

  int cmx, cmy;
  chromaVector(p, part, &cmx, &cmy);
  const int chromaField = part.refField == 1 ? p.CW : 0;
  // Cb and Cr share their geometry: one clamp for both, the same offset in Cr
  Source cb = source(ref.plane[1] + chromaField, g.chromaStride, p.CW, g.chromaViewH, g.cx, g.cy, g.cw, g.ch, cmx,
                     cmy);
  const McBlockFunc chroma = p.d.mcBlock[g.chromaSize][cb.mode];
  chroma(p.cur.plane[1] + g.chromaOffset, cb.src, g.chromaStride);
  chroma(p.cur.plane[2] + g.chromaOffset, ref.plane[2] + (cb.src - ref.plane[1]), g.chromaStride);
}

// Predicts two parts of the same destination (same field, position and
// height) and writes their average, in one pass.
[[gnu::always_inline]] inline void predictBoth(Picture& p, const Part& a, const Part& b) {
  const PartGeometry g = geometry(p, a);  // the views of a and b have the same geometry
  const Frame& refA = *a.ref;
  const Frame& refB = *b.ref;
  const int lumaFieldA = a.refField == 1 ? p.W : 0, lumaFieldB = b.refField == 1 ? p.W : 0;
  Source la = source(refA.plane[0] + lumaFieldA, g.lumaStride, p.W, g.viewH, a.x, a.y, 16, a.h, a.mvx, a.mvy);
  Source lb = source(refB.plane[0] + lumaFieldB, g.lumaStride, p.W, g.viewH, b.x, b.y, 16, b.h, b.mvx, b.mvy);
  p.d.mcBi[g.lumaSize][la.mode][lb.mode](p.cur.plane[0] + g.lumaOffset, la.src, lb.src, g.lumaStride);

  int amx, amy, bmx, bmy;
  chromaVector(p, a, &amx, &amy);
  chromaVector(p, b, &bmx, &bmy);
  const int chromaFieldA = a.refField == 1 ? p.CW : 0, chromaFieldB = b.refField == 1 ? p.CW : 0;
  Source ca = source(refA.plane[1] + chromaFieldA, g.chromaStride, p.CW, g.chromaViewH, g.cx, g.cy, g.cw, g.ch,
                     amx, amy);
  Source cb = source(refB.plane[1] + chromaFieldB, g.chromaStride, p.CW, g.chromaViewH, g.cx, g.cy, g.cw, g.ch,
                     bmx, bmy);
  const McBiFunc chroma = p.d.mcBi[g.chromaSize][ca.mode][cb.mode];
  chroma(p.cur.plane[1] + g.chromaOffset, ca.src, cb.src, g.chromaStride);
  chroma(p.cur.plane[2] + g.chromaOffset, refA.plane[2] + (ca.src - refA.plane[1]),
         refB.plane[2] + (cb.src - refB.plane[1]), g.chromaStride);
}

// Dual-prime derived vectors (ISO/IEC 13818-2 7.6.3.6). mvy is in field
// units. dmv[0] predicts the top field (frame pictures) or the current field
// from the opposite parity; dmv[1] the bottom field of a frame picture.
void dualPrimeVectors(const Picture& p, int mvx, int mvy, int dmv[2][2]) {
  const int* dv = p.mb.dmvector;
  if (!p.fieldPicture) {
    if (p.s.pic.topFieldFirst) {
      dmv[0][0] = ((mvx + (mvx > 0)) >> 1) + dv[0];
      dmv[0][1] = ((mvy + (mvy > 0)) >> 1) + dv[1] - 1;
      dmv[1][0] = ((3 * mvx + (mvx > 0)) >> 1) + dv[0];
      dmv[1][1] = ((3 * mvy + (mvy > 0)) >> 1) + dv[1] + 1;
    } else {
      dmv[0][0] = ((3 * mvx + (mvx > 0)) >> 1) + dv[0];
      dmv[0][1] = ((3 * mvy + (mvy > 0)) >> 1) + dv[1] - 1;
      dmv[1][0] = ((mvx + (mvx > 0)) >> 1) + dv[0];
      dmv[1][1] = ((mvy + (mvy > 0)) >> 1) + dv[1] + 1;
    }
  } else {
    dmv[0][0] = ((mvx + (mvx > 0)) >> 1) + dv[0];
    dmv[0][1] = ((mvy + (mvy > 0)) >> 1) + dv[1] + (p.parity == 0 ? -1 : 1);
    dmv[1][0] = dmv[1][1] = 0;
  }
}

// The parts of direction s (0 forward, 1 backward) for the macroblock at
// (bx, by) (luma, in the units of the picture: frame or field lines), for
// every motion type but dual prime. Returns their count (1 or 2).
int directionParts(const Picture& p, int s, int motionType, int bx, int by, Part parts[2]) {
  const MacroblockState& m = p.mb;
  const Frame* ref = s == 0 ? p.fwd : p.bwd;
  if (!p.fieldPicture) {
    if (motionType == mcFrame) {
      parts[0] = {ref, -1, -1, bx, by, 16, m.pmv[0][s][0], m.pmv[0][s][1]};
      return 1;
    }
    parts[0] = {ref, m.fieldSelect[0][s], 0, bx, by >> 1, 8, m.pmv[0][s][0], m.pmv[0][s][1] >> 1};
    parts[1] = {ref, m.fieldSelect[1][s], 1, bx, by >> 1, 8, m.pmv[1][s][0], m.pmv[1][s][1] >> 1};
    return 2;
  }
  // field pictures: a P field may refer to the first field of its own frame
  auto reference = [&](int select) -> const Frame* {
    if (s == 0 && p.codingType == codingP && p.s.secondField && select != p.parity) return &p.cur;
    return ref;
  };
  if (motionType == mcField) {
    int sel = m.fieldSelect[0][s];
    parts[0] = {reference(sel), sel, p.parity, bx, by, 16, m.pmv[0][s][0], m.pmv[0][s][1]};
    return 1;
  }
  int sel0 = m.fieldSelect[0][s], sel1 = m.fieldSelect[1][s];
  parts[0] = {reference(sel0), sel0, p.parity, bx, by, 8, m.pmv[0][s][0], m.pmv[0][s][1]};
  parts[1] = {reference(sel1), sel1, p.parity, bx, by + 8, 8, m.pmv[1][s][0], m.pmv[1][s][1]};
  return 2;
}

// Dual prime (forward only): each destination field is the average of the
// predictions from the same and from the opposite parity.
void predictDualPrime(Picture& p, int bx, int by) {
  const MacroblockState& m = p.mb;
  int dmv[2][2];
  if (!p.fieldPicture) {
    int mvx = m.pmv[0][0][0], mvy = m.pmv[0][0][1] >> 1;
    dualPrimeVectors(p, mvx, mvy, dmv);
    predictBoth(p, {p.fwd, 0, 0, bx, by >> 1, 8, mvx, mvy}, {p.fwd, 1, 0, bx, by >> 1, 8, dmv[0][0], dmv[0][1]});
    predictBoth(p, {p.fwd, 1, 1, bx, by >> 1, 8, mvx, mvy}, {p.fwd, 0, 1, bx, by >> 1, 8, dmv[1][0], dmv[1][1]});
    return;
  }
  int mvx = m.pmv[0][0][0], mvy = m.pmv[0][0][1];
  dualPrimeVectors(p, mvx, mvy, dmv);
  const Frame* opposite = p.s.secondField ? &p.cur : p.fwd;
  predictBoth(p, {p.fwd, p.parity, p.parity, bx, by, 16, mvx, mvy},
              {opposite, 1 - p.parity, p.parity, bx, by, 16, dmv[0][0], dmv[0][1]});
}

}  // namespace

void formPredictions(Picture& p, int flags, int motionType, int bx, int by) {
  const bool forward = (flags & mbMotionForward) || p.codingType == codingP;
  const bool backward = flags & mbMotionBackward;
  if (!forward && !backward) return;
  if (motionType == mcDualPrime) {  // predicts from the forward reference whatever the flags
    predictDualPrime(p, bx, by);
    return;
  }
  const MacroblockState& m = p.mb;
  if (!p.fieldPicture && motionType == mcFrame) {
    // the common case, with the view and block size known here
    if (forward && backward) {
      predictBoth(p, {p.fwd, -1, -1, bx, by, 16, m.pmv[0][0][0], m.pmv[0][0][1]},
                  {p.bwd, -1, -1, bx, by, 16, m.pmv[0][1][0], m.pmv[0][1][1]});
    } else {
      const int s = forward ? 0 : 1;
      predict(p, {forward ? p.fwd : p.bwd, -1, -1, bx, by, 16, m.pmv[0][s][0], m.pmv[0][s][1]});
    }
    return;
  }
  Part parts[2][2];
  if (forward && backward) {
    // both references averaged straight into the destination
    const int n = directionParts(p, 0, motionType, bx, by, parts[0]);
    directionParts(p, 1, motionType, bx, by, parts[1]);
    for (int i = 0; i < n; ++i) predictBoth(p, parts[0][i], parts[1][i]);
    return;
  }
  const int n = directionParts(p, forward ? 0 : 1, motionType, bx, by, parts[0]);
  for (int i = 0; i < n; ++i) predict(p, parts[0][i]);
}

}  // namespace quarn::video
