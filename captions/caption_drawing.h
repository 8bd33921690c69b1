#pragma once

// Captions and subtitles burnt into rendered frames: for every shown subtitle track, the item that
// covers the frame, in the look that applies to it (the item's own or its track's).
//
// Sizes of a look (font size, outline width) are sequence pixels times scale, the ratio of the
// output picture to the sequence's picture; the vertical margin is a fraction of the height. Drawing
// happens with the caller's painter on the caller's thread; nothing is cached. Nothing fails.
//
// Still plain: looks that ask for word timing (word animations, capitals, key words, shadow, glow)
// are drawn as the whole text block, without those touches.

#include <QString>
#include <QtGlobal>

class QPainter;

namespace kd {

struct CaptionStyle;
struct Sequence;
struct SubtitleItem;

// Every shown subtitle track's item at the timeline frame, later tracks over earlier ones, into the
// rectangle (0, 0, width x scale, height x scale) of the painter.
void drawSubtitles(QPainter* painter, const Sequence& sequence, qint64 frame, double scale);
// One item in the given look as it shows frameOffset frames after its start, into (0, 0, width, height).
void drawSubtitleItem(QPainter* painter, const SubtitleItem& item, const CaptionStyle& style,
                      qint64 frameOffset, double width, double height, double scale, double framesPerSecond);
// A whole text block: lines kept and wrapped at 90 % of the width, centred, placed at the look's
// position, with its background box, outline and fill. An empty text draws nothing.
void drawCaptionText(QPainter* painter, const QString& text, const CaptionStyle& style, double width,
                     double height, double scale);

}  // namespace kd
