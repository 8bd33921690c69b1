#pragma once

// What the split-screen, picture-in-picture, camera-over-screen and short-video layouts share: the look
// of a pane, the default values of the crop, border and drop-shadow effects, a look-up of media picture
// sizes, the static pane crop, border and shadow, and the canvas of the layout icons.
//
// Thread: GUI thread, inside the document's edit function on the copy of the sequence.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace kd {

struct Clip;
struct MediaItem;

struct PaneStyle {
  double gap = 0;           // pixels of the finished picture between panes and at the edges (split screen)
  double cornerRadius = 0;  // the border effect's "radius"
  double borderWidth = 0;   // frame width in pixels of the finished picture
  int borderColor = 0;      // the border effect's colour choice; 0 is White
  bool shadow = false;      // give the pane a "drop_shadow" effect
};

// The catalogue's defaults of "crop", "border" and "drop_shadow", read when made.
struct LayoutEffectDefaults {
  LayoutEffectDefaults();
  std::map<QString, double> cropDefaults;
  std::map<QString, double> borderDefaults;
  std::map<QString, double> dropShadowDefaults;
};

// A media id's picture size; (-1, -1) for an id that is not listed. Sizes of 0 or less mean unknown.
using MediaSizeLookup = std::function<QSizeF(const QString& mediaId)>;
// Over a copy of the library, as it is now.
MediaSizeLookup mediaSizeLookup(const std::vector<MediaItem>& media);

// The picture scale of a W x H sequence: min(W, H) / 1080, at least 0.25.
double layoutPictureScale(double width, double height);

// The clip's first "crop", made static with these fractions of its own picture (a new one goes first
// in the effect list); all four <= 0 removes it with its keyframe tracks.
void applyPaneCrop(Clip& clip, const std::map<QString, double>& cropDefaults, double left, double right, double top,
                   double bottom);
// The clip's first "border", made static: radius limited to 0..0.5, width borderWidth / max(scale, 0.05)
// in the clip's own pixels, the style's colour; radius and width both <= 0 remove it.
void applyPaneBorder(Clip& clip, const PaneStyle& style, const std::map<QString, double>& borderDefaults,
                     double scale);
// With the style's shadow, a "drop_shadow" with its defaults when the clip has none; never removes one.
void applyPaneShadow(Clip& clip, const PaneStyle& style, const std::map<QString, double>& dropShadowDefaults);

// The icon canvas of a logical w x h: a transparent pixmap at device pixel ratio 2.
QPixmap layoutIconCanvas(const QSize& logicalSize);
// The icon of a painted canvas, with a copy at opacity 0.35 for QIcon::Disabled.
QIcon layoutIconFromPixmap(const QPixmap& pixmap);

}  // namespace kd
