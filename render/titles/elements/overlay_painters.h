#pragma once

// The painters of element catalogue parts 4 and 5 (gaming HUD, pickups and prompts, input prompts,
// stream overlays, callouts, neon and ink doodles, Heart Pop, VS Split), the drawing routines they
// share, and the pure rules behind their texts and states.
//
// Same contract as element_painters.h: drawing space in 1080-line units, a pure function of the
// context, any thread, opacity only ever multiplied. Painters whose state runs over the whole clip
// (the waypoint's distance, the bomb's fuse) read the context's unlooped clipTime.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "render/titles/element_catalogue.h"

class QPainter;

namespace kd {

// Gaming HUD.
void paintDamageNumbers(QPainter& painter, const ElementContext& context);
void paintRadarMinimap(QPainter& painter, const ElementContext& context);
void paintAmmoCounter(QPainter& painter, const ElementContext& context);
void paintObjectiveMarker(QPainter& painter, const ElementContext& context);
void paintLootBeam(QPainter& painter, const ElementContext& context);
void paintRankBadge(QPainter& painter, const ElementContext& context);
void paintButtonPrompt(QPainter& painter, const ElementContext& context);
void paintLockOn(QPainter& painter, const ElementContext& context);
void paintCoinPickup(QPainter& painter, const ElementContext& context);
void paintBomb(QPainter& painter, const ElementContext& context);
void paintTrophy(QPainter& painter, const ElementContext& context);
// Input prompts.
void paintClickCursor(QPainter& painter, const ElementContext& context);
void paintSwipeUp(QPainter& painter, const ElementContext& context);
void paintKeyPresses(QPainter& painter, const ElementContext& context);
// Stream overlays.
void paintLiveChat(QPainter& painter, const ElementContext& context);
void paintFollowerAlert(QPainter& painter, const ElementContext& context);
void paintPoll(QPainter& painter, const ElementContext& context);
// Callouts.
void paintCensorBar(QPainter& painter, const ElementContext& context);
void paintDayCounter(QPainter& painter, const ElementContext& context);
void paintTimeSkip(QPainter& painter, const ElementContext& context);
// Neon and ink doodles.
void paintAngerMark(QPainter& painter, const ElementContext& context);
void paintNeonHalo(QPainter& painter, const ElementContext& context);
void paintNeonHorns(QPainter& painter, const ElementContext& context);
void paintHeartPop(QPainter& painter, const ElementContext& context);
// Full-frame.
void paintVsSplit(QPainter& painter, const ElementContext& context);

// Shared drawing routines.

// A slanted white glint crossing the path's bounds for 0.6 s of every period, from `delay` on;
// clipped to the path; leaves the painter's state as it was.
void drawShineSweep(QPainter& painter, const QPainterPath& path, double time, double period, double delay);
// The pieces of the text between '|', trimmed, empty ones dropped.
QStringList splitElementText(const QString& text);
// The words left-aligned in rect, vertically centred, shrunk by 0.9 steps (at most 12) to fit.
void drawLeftAlignedText(QPainter& painter, const QRectF& rect, const QString& text, const QColor& fill,
                         int weight, double pixelSize);
// A glowing line: three wide faint strokes, the colour, and a whitened core.
void drawNeonStroke(QPainter& painter, const QPainterPath& path, const QColor& color, double width);
// 65 points along the path, each moved by up to amplitude / 2; the offsets change every 1/8 s.
QPainterPath jitteredPath(const QPainterPath& path, int seed, double time, double amplitude);
// A dark ink line with a light rim; leaves no brush and the dark pen set.
void drawInkStroke(QPainter& painter, const QPainterPath& path, double width);
// A line whose two ends wobble, changing every 1/8 s.
QPainterPath jitteredSegment(int seed, QPointF from, QPointF to, double time, double amplitude);

// Rules behind the pictures.

struct AmmoState {
  int rounds = 12;         // rounds shown (big count)
  int shots = 0;           // shots fired in this cycle
  bool reloading = false;  //
  double reload = 0;       // 0..1 while reloading
  QColor countColour;      // white, or #ff463c when three or fewer rounds are left
};
AmmoState ammoState(double time);

struct KeyPlace {
  QString label;
  QPointF corner;  // the key cap's top-left corner at rest
};
struct KeysLayout {
  double keySize = 0;
  std::vector<KeyPlace> keys;  // at most 6
};
// One key per non-space character of the upper-cased words, laid out in a W-A-S-D cluster for four
// keys and in one row otherwise, in a w x h space.
KeysLayout keysLayout(const QString& words, double w, double h);

struct PollRow {
  QString label;
  double value = 0;  // 0..1e9
};
// Up to four answers with their values; answers without a number all fall back to the default
// shares.
std::vector<PollRow> pollRows(const QString& words);

struct DayCounterTexts {
  QString label, number, previous;
};
DayCounterTexts dayCounterTexts(const QString& words);

// The damage numbers on screen at `time`: at most the five newest hits, oldest first.
std::vector<qint64> damageHits(double time);
// The chat messages in play at `time` on a panel `height` high: first and last index (last < first
// before the first message arrives); at most six.
std::pair<qint64, qint64> liveChatMessages(double time, double height);
// The places of Heart Pop's ring of dashes that have grown in by `time` (0..30).
long heartPopDashPlaces(double time);
// The other half's colour of VS Split.
QColor vsComplement(const QColor& color);
// Seconds until the bomb goes off on a clip of `duration` seconds.
double bombFuseSeconds(double duration);
// The waypoint's distance in metres, counting down from 250 over the clip (at least 1 s).
long objectiveMetres(double clipTime, double duration);
// Coins collected by `time`.
int coinCount(double time);

}  // namespace kd
