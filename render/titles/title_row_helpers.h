#pragma once

// Adjustments shared by the files that list the built-in title rows.

#include "render/titles/title_catalogue.h"

namespace kd {
// Rows 43 to 76 and 77 to 103 (title_catalogue_styled_rows.cpp).
void appendStyledTitleRows(std::vector<TitleTemplate>& rows);
void appendBlockTitleRows(std::vector<TitleTemplate>& rows);
}  // namespace kd

namespace kd::title_rows {

// A letter animation with the row's fades to match: playing out replaces the fade-out.
inline void animate(TitleTemplate& t, const char* id, double duration, bool out) {
  t.style.letterAnim = QString::fromLatin1(id);
  t.style.letterAnimDuration = duration;
  t.style.letterAnimOut = out;
  t.fadeIn = false;
  t.fadeOut = !out;
}

inline void enter(TitleTemplate& t, bool pop, bool slide, bool type) {
  t.fadeIn = false;
  t.popIn = pop;
  t.slideIn = slide;
  t.typeOn = type;
}

inline void place(TitleTemplate& t, double x, double y) {
  t.positionX = x;
  t.positionY = y;
}

inline void shadow(TitleTemplate& t, const char* color, double dx, double dy, double blur, double opacity) {
  t.style.shadow = true;
  t.style.shadowColor = QString::fromLatin1(color);
  t.style.shadowOffsetX = dx;
  t.style.shadowOffsetY = dy;
  t.style.shadowBlur = blur;
  t.style.shadowOpacity = opacity;
}

inline void outline(TitleTemplate& t, double width, const char* color) {
  t.style.outlineWidth = width;
  t.style.outlineColor = QString::fromLatin1(color);
}

inline void depth(TitleTemplate& t, double amount, const char* color) {
  t.style.depth = amount;
  t.style.depthColor = QString::fromLatin1(color);
}

}  // namespace kd::title_rows
