#pragma once

// A title clip's text as a picture: the lines of its style laid out and drawn with an optional
// rounded background box, a soft shadow, an outline and a solid or gradient fill, partly typed on.
// The picture covers the text block plus a margin for shadow, outline and box, and comes with its
// place in title units centred on the title's anchor.
//
// Title units are pixels of the sequence's picture; the picture is drawn at `scale` pixels per unit.
// Pure functions of their arguments (fonts are built per call); any thread. Nothing fails.
//
// Still plain: letter animations draw as the plain title and the 3D depth is not drawn yet.

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include "render/titles/text_font.h"

namespace kd {

struct TextStyle;

struct TitleImage {
  QImage image;  // ARGB32 premultiplied, transparent where nothing is drawn
  QRectF rect;   // (-W / 2s, -H / 2s, W / s, H / s) for a W x H picture at scale s
};

// The title at `reveal` (fraction of the characters shown, clamped to 0..1), `scale` pixels per
// title unit (at least 0.01), `fontSize` title units (the style's own size is not read: it may be
// keyframed). animationTime (seconds since the clip's start, negative: none) and animationLength
// (seconds) are for letter animations.
TitleImage renderTitle(const TextStyle& style, double reveal, double scale, double fontSize,
                       double animationTime, double animationLength);

}  // namespace kd
