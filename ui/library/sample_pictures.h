#pragma once

// The small painted scenes the library's cards start from, drawn on the spot at exactly the asked size:
// a city at sunset with a standing figure (optionally the neon word "SCENE"), a lake at dusk (the second
// picture of transition cards), a figure before a green screen (keying effects), the labelled scene
// with grain (denoise), and a dark checkerboard that shows transparent parts.
//
// Pure functions: no state, no files, no cache; the same size always gives the same pixels. Pictures
// are opaque ARGB32 premultiplied. Any thread.

#include <QImage>
#include <QSize>

class QPainter;

namespace kd {

struct EffectDefinition;

QImage sceneSamplePicture(QSize size, bool withLabel);
QImage lakeSamplePicture(QSize size);
QImage keyingSamplePicture(QSize size);
QImage noisySamplePicture(QSize size);
// The noisy scene for "denoise", the keying picture for the "Keying" category, else the labelled scene.
QImage effectSamplePicture(const EffectDefinition& effect, QSize size);
// Cells of height/8 (4 px under 40 px high) in two dark greys; the top-left cell is the ground colour.
void paintCheckerboard(QPainter& painter, const QRect& rect);
// The checkerboard with the image drawn over it.
QImage overCheckerboard(const QImage& image);

}  // namespace kd
