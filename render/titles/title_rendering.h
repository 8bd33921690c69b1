#pragma once

// A title clip's text as a picture: the lines of its style laid out and drawn with an optional
// rounded background box, a soft shadow, a stepped 3D depth, an outline and a solid or per-line
// gradient fill, partly typed on; a style naming a known letter animation is drawn letter by letter
// (renderAnimatedTitle). The picture covers the text block plus a margin for shadow, depth, outline
// and box, and comes with its place in title units centred on the title's anchor.
//
// Title units are pixels of the sequence's picture; the picture is drawn at `scale` pixels per unit,
// lowered when the picture would pass 64 Mpx (the rectangle stays in title units, so it is placed
// the same). Pure functions of their arguments (fonts are built per call); any thread. Nothing fails.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTransform>

#include "render/titles/text_font.h"

class QPainter;

namespace kd {

struct TextStyle;

struct TitleImage {
  QImage image;  // ARGB32 premultiplied, transparent where nothing is drawn
  QRectF rect;   // (-W / 2s, -H / 2s, W / s, H / s) for a W x H picture at scale s
};

// The title at `reveal` (fraction of the characters shown, clamped to 0..1), `scale` pixels per
// title unit (at least 0.01), `fontSize` title units (the style's own size is not read: it may be
// keyframed). animationTime: seconds since the clip's start, negative for no letter animation;
// animationLength: the clip's (or its repeat's) length in seconds, for letters that play out.
TitleImage renderTitle(const TextStyle& style, double reveal, double scale, double fontSize,
                       double animationTime, double animationLength);
// renderTitle's picture drawn from the calling thread (renderTitle first moves to a thread of Qt's
// global pool and waits for it; an animated title's shadow and glow are made on threads of that
// pool either way): the same bytes.
TitleImage renderTitleHere(const TextStyle& style, double reveal, double scale, double fontSize,
                           double animationTime, double animationLength);
// The letter-animated title (same arguments, scale already at least 0.01); the picture has room
// for moving letters: 2 ceil(1.4 em) pixels more each way than the static title.
TitleImage renderAnimatedTitle(const TextStyle& style, double reveal, double scale, double fontSize,
                               double animationTime, double animationLength);

// The text's fill: solid, or a vertical gradient from the cap height to the baseline (pad spread),
// moved by `transform` with the letter it fills.
QBrush textFillBrush(bool gradient, const QColor& color, const QColor& gradientColor,
                     const QFontMetricsF& metrics, const QTransform& transform, double baseline);
// The stepped 3D depth of a silhouette (black where the text is), down and to the right at 45 degrees,
// at most 240 layers in four shades of the style's depth colour, within `area` (picture pixels).
void drawDepthExtrusion(QPainter& painter, const QImage& silhouette, const QRect& area,
                        const TextStyle& style, double scale);
// The number of depth layers drawDepthExtrusion draws (0..240).
int depthLayerCount(const TextStyle& style, double scale);

// A letter's fill colour under a hue shift; "rainbow" replaces the hue (saturation 0.75).
QColor letterColor(const QColor& color, const QString& animationId, double hueShift);

}  // namespace kd
