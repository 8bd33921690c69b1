#pragma once

// The small pictures the timeline draws in its headers, clips and playhead, painted in code on a
// 16-unit grid scaled into the given square. Thread: GUI thread (any QPainter).

#include <QColor>
#include <QRect>

class QPainter;

namespace kd {

enum class TimelineGlyph {
  Video,
  Sound,
  Visible,
  Hidden,
  Locked,
  Unlocked,
  Muted,
  Solo,
  Scissors,
  Transition,
  Effect,
  Ellipse,
};

// Draws the glyph centred in rect (the largest square that fits) in the colour.
void paintTimelineGlyph(QPainter& painter, TimelineGlyph glyph, const QRect& rect, const QColor& color);

}  // namespace kd
