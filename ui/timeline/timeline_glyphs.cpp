#include "ui/timeline/timeline_glyphs.h"

#include <QPainter>
#include <algorithm>

#include "ui/kit/vector_icons.h"

namespace kd {

namespace {
IconId iconOf(TimelineGlyph glyph) {
  switch (glyph) {
    case TimelineGlyph::Video: return IconId::Video;
    case TimelineGlyph::Sound: return IconId::Sound;
    case TimelineGlyph::Visible: return IconId::Visible;
    case TimelineGlyph::Hidden: return IconId::Hidden;
    case TimelineGlyph::Locked: return IconId::Locked;
    case TimelineGlyph::Unlocked: return IconId::Unlocked;
    case TimelineGlyph::Muted: return IconId::Muted;
    case TimelineGlyph::Solo: return IconId::Solo;
    case TimelineGlyph::Scissors: return IconId::Scissors;
    case TimelineGlyph::Transition: return IconId::Transition;
    case TimelineGlyph::Effect: return IconId::Effect;
    case TimelineGlyph::Ellipse: return IconId::Ellipse;
  }
  return IconId::Video;
}
}  // namespace

void paintTimelineGlyph(QPainter& p, TimelineGlyph glyph, const QRect& rect, const QColor& color) {
  const int side = std::min(rect.width(), rect.height());
  if (side <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
  p.scale(side / 16.0, side / 16.0);
  drawIcon(p, static_cast<int>(iconOf(glyph)), color);
  p.restore();
}

}  // namespace kd
