#pragma once

// Shared pieces of the element painter tests: drawing one painter on a transparent picture,
// rendering a catalogue row through the core, and small pixel readers.

#include <QColor>
#include <QImage>
#include <QString>

#include "model/sequence.h"
#include "render/titles/element_catalogue.h"

namespace kd::test {

Sequence elementCanvas(int width, int height);
// A context at animation time t (also the clip-local time) of a clip of `duration` seconds.
ElementContext elementContext(double t, double duration, const QColor& colour,
                              const QString& text = QString(), QSizeF size = QSizeF(-1, -1));
// The painter on a transparent width x height picture at scale 1, antialiased, at full opacity.
QImage paintDirect(const ElementPainter& painter, int width, int height, const ElementContext& context);
// The catalogue row with its default colour and translated words through renderElementImage.
QImage renderRow(const ElementDefinition& row, const Sequence& canvas, double time, double duration,
                 double scale);
// The unpremultiplied colour of one pixel.
QColor colourAt(const QImage& image, int x, int y);
int maxAlpha(const QImage& image);
bool fullyTransparent(const QImage& image);

}  // namespace kd::test
