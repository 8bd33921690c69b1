#pragma once

// Captions and subtitles burnt into rendered frames: for every shown subtitle track, the item that
// covers the frame, in the look that applies to it (the item's own or its track's). Items whose look
// needs no word timing are drawn as one text block; the others word by word, as the moment within
// the item shows them (the spoken word highlighted, boxed, enlarged, filled or typed, later words
// hidden or faint, key words in their colour, capitals, shadow and glow).
//
// Sizes of a look (font size, outline width) are sequence pixels times scale, the ratio of the
// output picture to the sequence's picture; the vertical margin is a fraction of the height. Sizes
// from project files are held to their ranges before drawing. Drawing happens with the caller's
// painter on the caller's thread; drawn text blocks and words are kept as pictures, and the missing
// word pictures of a frame are painted on threads of Qt's global pool. Nothing fails.

#include <QString>
#include <QtGlobal>

class QPainter;

namespace kd {

struct CaptionStyle;
struct Sequence;
struct SubtitleItem;

// Every shown subtitle track's item at the timeline frame, later tracks over earlier ones, into the
// rectangle (0, 0, width x scale, height x scale) of the painter. Locked tracks are drawn.
void drawSubtitles(QPainter* painter, const Sequence& sequence, qint64 frame, double scale);
// One item in the given look as it shows frameOffset frames after its start, into (0, 0, width,
// height): word by word when captionNeedsWordTiming, else as a whole text block.
void drawSubtitleItem(QPainter* painter, const SubtitleItem& item, const CaptionStyle& style,
                      qint64 frameOffset, double width, double height, double scale, double framesPerSecond);
// A whole text block: lines kept and wrapped at 90 % of the width, centred, placed at the look's
// position, with its background box, outline and fill. An empty text draws nothing.
void drawCaptionText(QPainter* painter, const QString& text, const CaptionStyle& style, double width,
                     double height, double scale);
// The item word by word at frameOffset frames after its start. A text of only spaces draws nothing.
void drawWordTimedCaption(QPainter* painter, const SubtitleItem& item, const CaptionStyle& style,
                          qint64 frameOffset, double width, double height, double scale, double framesPerSecond);

// The look or the item asks for word timing: an animation, capitals, key words, a shadow or a glow.
bool captionNeedsWordTiming(const SubtitleItem& item, const CaptionStyle& style);

}  // namespace kd
