#pragma once

// The painters of the first two element catalogue parts (arrows and shapes, emoji and icons,
// callouts, gaming, social, frames and backgrounds); element_catalogue_parts.h has the parts.
//
// Each painter draws one frame of its element in the element's drawing space (1080-line units,
// (0, 0) top-left, extent = the row's size or, for full-frame elements, the context's size), from the
// context alone: same context, same picture. They run on any thread, several at once, and keep no
// state. They change the painter's pen, brush and transform freely and only ever multiply its
// opacity. Nothing fails: empty words draw no words.

#include <QString>

#include "render/titles/element_catalogue.h"

class QPainter;

namespace kd {

// Arrows and shapes.
void paintBouncyArrow(QPainter& painter, const ElementContext& context);
void paintHandDrawnArrow(QPainter& painter, const ElementContext& context);
void paintCircleIt(QPainter& painter, const ElementContext& context);
void paintBoxIt(QPainter& painter, const ElementContext& context);
void paintSwoosh(QPainter& painter, const ElementContext& context);
void paintBigX(QPainter& painter, const ElementContext& context);
void paintCheckMark(QPainter& painter, const ElementContext& context);
void paintStarBurst(QPainter& painter, const ElementContext& context);
// Emoji and icons.
void paintBeatingHeart(QPainter& painter, const ElementContext& context);
void paintFire(QPainter& painter, const ElementContext& context);
void paintLaughingFace(QPainter& painter, const ElementContext& context);
void paintSkull(QPainter& painter, const ElementContext& context);
void paintLightning(QPainter& painter, const ElementContext& context);
void paintSparkles(QPainter& painter, const ElementContext& context);
void paintHundred(QPainter& painter, const ElementContext& context);
void paintInterrobang(QPainter& painter, const ElementContext& context);
// Callouts.
void paintSpeechBubble(QPainter& painter, const ElementContext& context);
void paintThoughtBubble(QPainter& painter, const ElementContext& context);
void paintPointerLabel(QPainter& painter, const ElementContext& context);
void paintWarningSign(QPainter& painter, const ElementContext& context);
// Gaming combat.
void paintCrosshair(QPainter& painter, const ElementContext& context);
void paintHitMarker(QPainter& painter, const ElementContext& context);
void paintHeadshotBanner(QPainter& painter, const ElementContext& context);
void paintKillFeed(QPainter& painter, const ElementContext& context);
// Gaming status.
void paintHealthBar(QPainter& painter, const ElementContext& context);
void paintRecBadge(QPainter& painter, const ElementContext& context);
void paintLiveBadge(QPainter& painter, const ElementContext& context);
// Social.
void paintSubscribeButton(QPainter& painter, const ElementContext& context);
void paintLikeThumb(QPainter& painter, const ElementContext& context);
void paintBell(QPainter& painter, const ElementContext& context);
// Frames, backgrounds and the placeholder (full-frame).
void paintCameraViewfinder(QPainter& painter, const ElementContext& context);
void paintCinemaBars(QPainter& painter, const ElementContext& context);
void paintColorFlow(QPainter& painter, const ElementContext& context);
void paintNeonGrid(QPainter& painter, const ElementContext& context);
void paintClipPlaceholder(QPainter& painter, const ElementContext& context);

// The text rules of the painters, pure so that they can be checked on their own.

struct KillFeedNames {
  QString killer;
  QString victim;  // empty when the words hold no ">"
};
// Killer and victim of the kill feed's words, split at the first ">" and trimmed; empty words give
// the translated "You > Enemy".
KillFeedNames killFeedNames(const QString& words);

struct HealthState {
  double health = 1.0;  // 1, 0.84, .. 0.2
  double flash = 0.0;   // the ghost of the part just lost, on top of health
  bool hit = false;     // a hit has happened
  double sinceHit = 0;  // seconds since the last hit (or the start)
};
// The health bar at `clipTime` unlooped seconds into a clip of `duration` seconds: five equal
// steps, a 16 % hit at the start of each step after the first.
HealthState healthState(double clipTime, double duration);
// The health bar's percentage text: "100", "84", .. "20".
QString healthPercentText(double health);

// "mm:ss" of the REC badge (minutes not wrapped).
QString recTimerText(double seconds);
// "00:mm:ss:ff" of the viewfinder, frames at 30 a second.
QString viewfinderTimecode(double seconds);
// The subscribe button's words after the click: "SUBSCRIBED", "Following", or a check mark and a
// space before any other words.
QString subscribeDoneWords(const QString& words);

}  // namespace kd
