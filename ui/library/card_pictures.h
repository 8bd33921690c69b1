#pragma once

// The moving card pictures of transitions, titles and elements, drawn over the sample pictures, and
// the two pieces effect cards share: one effect applied to a picture and the before/after blend.
// Progress is the card's animation point, 0 at its start and 1 at its end.
//
// Pure functions of their arguments; no cache (the browsers keep the results). GUI thread in practice,
// since element painters and title layout use QPainter and fonts; any thread is safe.

#include <QImage>
#include <QSize>
#include <map>
#include <vector>

namespace kd {

struct EffectDefinition;
struct EffectInstance;
struct TitleTemplate;

// The transition from the labelled scene to the lake at progress; crossfade for unknown kinds.
QImage transitionCardPicture(const QString& kindId, QSize size, double progress);
// The title over the darkened scene, enlarged to read on a card, typed on, faded or popped in.
QImage titleCardPicture(const TitleTemplate& title, QSize size, double progress);
// The element over the darkened scene, filling three quarters of the card; the plain scene when the
// id is unknown.
QImage elementCardPicture(const QString& elementId, QSize size, double progress);
// The labelled scene with the enabled effects applied one after the other (each at its defaults with
// the instance's numbers over them); unknown and compositor-drawn effects are skipped.
QImage effectStackCardPicture(const std::vector<EffectInstance>& effects, QSize size);
// Calls the effect's apply callable on the picture at effect-local time (frames, 30 fps); nothing
// when it has none.
void applyEffectToPicture(QImage& picture, const EffectDefinition& effect, const std::map<QString, double>& numbers,
                          const std::map<QString, QString>& strings, double time);
// The after picture over the before one, fully shown at progress 0 and 1, 35 % at 0.5.
QImage blendBeforeAfter(const QImage& before, const QImage& after, double progress);

}  // namespace kd
