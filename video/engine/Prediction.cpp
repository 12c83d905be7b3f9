// Motion-compensated prediction (ISO/IEC 13818-2 7.6): frame, field, 16x8
// and dual-prime prediction from the frame stores, with the reference chosen
// per field (a P field may refer to the first field of its own frame).
#include "video/engine/PictureContext.h"

namespace quarn::video {
namespace {

// One plane's prediction. viewW/viewH: size of the (frame or field) view;
// stride: line step of the view; x, y: block position in the view; mvx, mvy
// in half samples of the view. Positions are clamped into the reference so
// that no vector can read outside the store.
inline void predictPlane(const Dsp& d, const uint8_t* ref, uint8_t* dst, int stride, int viewW, int viewH,
                         int x, int y, int bw, int bh, int mvx, int mvy, int average) {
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
  d.mc[average][bw == 16 ? 0 : 1][xh + 2 * yh](dst + y * stride + x, ref + yi * stride + xi, stride, bh);
}

// Predicts a block of the macroblock at luma (x, y) of the destination view.
// refField / dstField: -1 frame view, 0 top field, 1 bottom field.
void predict(Picture& p, const Frame& ref, int refField, int dstField, int x, int y, int h, int mvx, int mvy,
             int average) {
  const bool frameView = refField < 0;
  const int lumaStride = frameView ? p.W : 2 * p.W;
  const int chromaStride = frameView ? p.CW : 2 * p.CW;
  const int viewH = frameView ? p.H : p.H / 2;
  const int chromaViewH = frameView ? p.CH : p.CH / 2;
  const uint8_t* refY = ref.plane[0] + (refField == 1 ? p.W : 0);
  uint8_t* dstY = p.cur.plane[0] + (dstField == 1 ? p.W : 0);
  predictPlane(p.d, refY, dstY, lumaStride, p.W, viewH, x, y, 16, h, mvx, mvy, average);

  int cx = x, cy = y, cw = 16, ch = h, cmx = mvx, cmy = mvy;
  if (p.chromaFormat != chroma444) {
    cx >>= 1;
    cw = 8;
    cmx /= 2;
  }
  if (p.chromaFormat == chroma420) {
    cy >>= 1;
    ch >>= 1;
    cmy /= 2;
  }
  for (int c = 1; c < 3; ++c) {
    const uint8_t* refC = ref.plane[c] + (refField == 1 ? p.CW : 0);
    uint8_t* dstC = p.cur.plane[c] + (dstField == 1 ? p.CW : 0);
    predictPlane(p.d, refC, dstC, chromaStride, p.CW, chromaViewH, cx, cy, cw, ch, cmx, cmy, average);
  }
}

// Dual-prime derived vectors (ISO/IEC 13818-2 7.6.3.6). mvy is in field
// units. dmv[0] predicts the top field (frame pictures) or the current field
// from the opposite parity; dmv[1] the bottom field of a frame picture.
void dualPrimeVectors(const Picture& p, int mvx, int mvy, int dmv[2][2]) {
  const int* dv = p.s.mb.dmvector;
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

// Prediction of one direction s (0 forward, 1 backward) for the macroblock
// at (bx, by) (luma, in the units of the picture: frame or field lines).
void predictDirection(Picture& p, int s, int motionType, int bx, int by, int average) {
  MacroblockState& m = p.s.mb;
  const Frame& ref = s == 0 ? *p.fwd : *p.bwd;
  if (!p.fieldPicture) {
    if (motionType == mcFrame) {
      predict(p, ref, -1, -1, bx, by, 16, m.pmv[0][s][0], m.pmv[0][s][1], average);
    } else if (motionType == mcField) {
      predict(p, ref, m.fieldSelect[0][s], 0, bx, by >> 1, 8, m.pmv[0][s][0], m.pmv[0][s][1] >> 1, average);
      predict(p, ref, m.fieldSelect[1][s], 1, bx, by >> 1, 8, m.pmv[1][s][0], m.pmv[1][s][1] >> 1, average);
    } else {  // dual prime (forward only)
      int mvx = m.pmv[0][0][0], mvy = m.pmv[0][0][1] >> 1;
      int dmv[2][2];
      dualPrimeVectors(p, mvx, mvy, dmv);
      predict(p, *p.fwd, 0, 0, bx, by >> 1, 8, mvx, mvy, 0);
      predict(p, *p.fwd, 1, 0, bx, by >> 1, 8, dmv[0][0], dmv[0][1], 1);
      predict(p, *p.fwd, 1, 1, bx, by >> 1, 8, mvx, mvy, 0);
      predict(p, *p.fwd, 0, 1, bx, by >> 1, 8, dmv[1][0], dmv[1][1], 1);
    }
    return;
  }
  // field pictures: a P field may refer to the first field of its own frame
  auto reference = [&](int select) -> const Frame& {
    if (s == 0 && p.codingType == codingP && p.s.secondField && select != p.parity) return p.cur;
    return ref;
  };
  if (motionType == mcField) {
    int sel = m.fieldSelect[0][s];
    predict(p, reference(sel), sel, p.parity, bx, by, 16, m.pmv[0][s][0], m.pmv[0][s][1], average);
  } else if (motionType == mc16x8) {
    int sel0 = m.fieldSelect[0][s], sel1 = m.fieldSelect[1][s];
    predict(p, reference(sel0), sel0, p.parity, bx, by, 8, m.pmv[0][s][0], m.pmv[0][s][1], average);
    predict(p, reference(sel1), sel1, p.parity, bx, by + 8, 8, m.pmv[1][s][0], m.pmv[1][s][1], average);
  } else {  // dual prime
    int mvx = m.pmv[0][0][0], mvy = m.pmv[0][0][1];
    int dmv[2][2];
    dualPrimeVectors(p, mvx, mvy, dmv);
    const Frame& opposite = p.s.secondField ? p.cur : *p.fwd;
    predict(p, *p.fwd, p.parity, p.parity, bx, by, 16, mvx, mvy, 0);
    predict(p, opposite, 1 - p.parity, p.parity, bx, by, 16, dmv[0][0], dmv[0][1], 1);
  }
}

}  // namespace

void formPredictions(Picture& p, int flags, int motionType, int bx, int by) {
  bool forward = (flags & mbMotionForward) || p.codingType == codingP;
  if (forward) predictDirection(p, 0, motionType, bx, by, 0);
  if (flags & mbMotionBackward) predictDirection(p, 1, motionType, bx, by, forward ? 1 : 0);
}

}  // namespace quarn::video
