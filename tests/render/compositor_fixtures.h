#pragma once

// Projects, still pictures and effects for the compositor tests, built in code so each test shows its
// own input. Sequences are small (64 x 36 unless a test says otherwise) so pixels are easy to reason
// about: at output size 64 x 36 one canvas unit is one pixel.

#include <QColor>
#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>

#include <ostream>
#include <vector>

#include "model/project.h"
#include "support/qstring_printer.h"

namespace kd::test {

// Registers the test effects in the process-wide catalogue once: "invert" (colour), "shift_right"
// (moves pixels 8 px right; category "Transform"), and the compositor-drawn "blur_fill",
// "drop_shadow", "corner_pin" and "movement_blur" with their settings.
void registerTestEffects();

// A PNG still of one colour (optionally transparent outside an inner rectangle) written to the
// scratch folder, as an image media item of that size.
MediaItem solidStill(const QString& id, const QColor& colour, QSize size = QSize(64, 36));
// A still whose left half is `left` and right half `right`.
MediaItem splitStill(const QString& id, const QColor& left, const QColor& right, QSize size = QSize(64, 36));

// A project with a 64 x 36 (or given) sequence at 30 fps and `videoTracks` empty video tracks.
Project makeProject(int videoTracks, QSize sequenceSize = QSize(64, 36));
// A media clip of the item on [start, start + duration).
Clip mediaClip(const QString& id, const MediaItem& media, qint64 start = 0, qint64 duration = 30);
// An effect clip on [start, start + duration) with one enabled effect of that type.
Clip effectClip(const QString& id, const QString& effectType, qint64 start = 0, qint64 duration = 30);
// An effect instance of the type with the settings.
EffectInstance effect(const QString& type, const std::map<QString, double>& params = {});

QRgb pixel(const QImage& image, int x, int y);
// An ARGB32 premultiplied image of one colour.
QImage uniformColour(QSize size, QRgb colour);
// A one-row image of the given (premultiplied) pixels.
QImage makeColours(const std::vector<QRgb>& pixels);
// True when every channel of the pixel lies within tolerance of the colour (ARGB, premultiplied).
bool near(QRgb actual, QRgb expected, int tolerance = 2);
std::string describe(QRgb value);

}  // namespace kd::test
