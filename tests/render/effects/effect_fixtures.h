#pragma once

// Pictures, values and the catalogue for the effect tests. The built-in parts are installed in the
// process-wide catalogue on first use, as the program does at start-up.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_values.h"

namespace kd::test {

// The process-wide catalogue with the parts of the effects library installed.
const EffectCatalogue& builtInEffects();
const EffectDefinition& row(const QString& id);

// The row's defaults with the overrides (numbers only).
EffectValues valuesOf(const QString& id, const std::map<QString, double>& overrides = {});
EffectContext contextAt(double scale = 1.0, double time = 0.0);

// A copy of picture with the row's apply callable run on it.
QImage applied(const QString& id, const QImage& picture, const EffectValues& values,
               const EffectContext& context = contextAt());

// applied() with every band pass inline on one pool thread, as on a one-core machine.
QImage appliedInline(const QString& id, const QImage& picture, const EffectValues& values,
                     const EffectContext& context = contextAt());

// The first frame of the lavfi testsrc2 source at the size, made by the ffmpeg tool (opaque).
QImage testsrc2Frame(QSize size);
// testsrc2 with alpha falling from 255 at the left to 0 at the right, and a fully transparent box
// in the middle: premultiplied, every colour within its alpha.
QImage semiTransparentBox(QSize size);

// Small pictures for bit-for-bit checks of a fast pixel path against the plain one: noisy opaque,
// noisy semi-transparent premultiplied (every alpha, colours within it), fully transparent, runs of
// equal pixels, and odd sizes down to one pixel so that every row has a remainder after groups.
struct NamedPicture {
  const char* name;
  QImage picture;
};
std::vector<NamedPicture> exactnessPictures();
// A picture of pseudo-random premultiplied pixels: opaque, or alpha drawn from 0..255 with 0 and
// 255 frequent; run > 1 repeats each pixel that many times along the row.
QImage noisyPicture(QSize size, bool opaque, int run, quint32 seed);

// For passes that take a near form and check it (a table power, say), which only every input can
// vouch for: all 16.7 M opaque colours in a 4096 x 4096 picture (red in the rows' top half, green
// and blue across), and every premultiplied colour at each of the alphas in a strip a row per alpha
// (the colours within it, stepped by step in each channel).
QImage everyOpaqueColour();
QImage everyColourAtAlphas(const std::vector<int>& alphas, int step);

// The floating-point colour adjustment as the point operations first ran it, a pixel at a time:
// every pixel with alpha unpremultiplied in double (when not opaque), adjust(c) on its three
// channels, premultiplied again and rounded within its alpha. The reference for their fast forms.
QImage plainUnpremultipliedPass(QImage picture, const std::function<void(double*)>& adjust);

// The largest difference of any channel between two images of one size (256 for other sizes).
int maxChannelDifference(const QImage& a, const QImage& b);

// For a float pass held against its double form: every colour channel of actual within one step
// of expected, alpha equal, and the pixels expected clear (which a pass leaves) the same words.
void expectWithinOneStep(const QImage& actual, const QImage& expected);

// For a pass that takes a row's pixels in groups and the rest one by one: each column of picture
// alone (a one-pixel-wide picture, all of it one by one) gives the bytes it has in the whole.
void expectColumnsAloneAsInTheWhole(const QString& id, const QImage& picture, const EffectValues& values);

}  // namespace kd::test
