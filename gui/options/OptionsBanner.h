// Bitmap 154 of the Options sheet: the program's name on a banner of
// 250 x 40 pixels, drawn in code.
#pragma once

#include <QPixmap>

namespace quarn::gui {

inline constexpr int kOptionsBannerWidth = 250;
inline constexpr int kOptionsBannerHeight = 40;

QPixmap optionsBanner();

}  // namespace quarn::gui
