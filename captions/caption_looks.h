#pragma once

// The vocabulary every caption feature shares: the word animation ids a CaptionStyle names in
// `animation`, the twelve ready-made caption looks, the default caption style, and the caption
// formats that grouping words into captions obeys. Pure functions and constant tables, any thread.
//
// Sizes are fractions of the picture height: fontSize and outlineWidth come out in pixels of a picture
// `pictureHeight` high (a height below 1 counts as 1).

#include <QString>
#include <QStringList>

#include <vector>

#include "model/caption_style.h"

namespace kd {

// One ready-made look; `name` and `description` are translated when the list is first built.
struct CaptionLook {
  QString id;
  QString name;
  QString description;
};

// The splitting rules of one caption format: 0 standard, 1 short and big (any other value behaves
// as standard).
struct CaptionFormat {
  int format = 0;
  int maxCharsPerLine = 32;
  int maxLines = 2;
  qint64 maxDurationUs = 4000000;  // longest span of one caption's words
  qint64 pauseSplitUs = 600000;    // a silence at least this long starts a new caption
  qint64 minDurationUs = 700000;   // shortest time a caption stays on screen
  int maxWords = 3;                // most words in one caption; format 1 only
};

// The ten word animation ids, the empty id (none) first: "highlight", "box", "pop", "reveal",
// "bounce", "single", "wipe", "dim", "type".
QStringList wordAnimations();
// Translated display name; "None (whole subtitle)" for the empty id and for any unknown id.
QString wordAnimationName(const QString& id);

// The twelve looks in their fixed order, built once on first use.
const std::vector<CaptionLook>& captionLooks();
// The style of a look (ids compared exactly; an unknown id gives the default style).
CaptionStyle captionLookStyle(const QString& lookId, int pictureHeight, bool shortAndBig);
// The default caption style: bottom, 4.5 % of the height (standard) or middle, bold, 5.5 %.
CaptionStyle defaultCaptionStyle(bool shortAndBig, int pictureHeight);

CaptionFormat captionFormat(int format);

}  // namespace kd
