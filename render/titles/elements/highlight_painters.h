#pragma once

// The painters of the highlight elements (highlight_elements.cpp lists the rows), and the pure rules
// of the ones whose words follow a state: what the Views Counter and the Combo Counter read.
// Painters keep no state and run on any thread.

#include <QString>

class QPainter;

namespace kd {

struct ElementContext;

namespace highlight {

void paintSpotlight(QPainter& p, const ElementContext& c);
void paintHighlighter(QPainter& p, const ElementContext& c);
void paintConfettiPop(QPainter& p, const ElementContext& c);
void paintStars(QPainter& p, const ElementContext& c);
void paintProgress(QPainter& p, const ElementContext& c);
void paintBadge(QPainter& p, const ElementContext& c);
void paintThumbsUp(QPainter& p, const ElementContext& c);
void paintEyes(QPainter& p, const ElementContext& c);
void paintCrown(QPainter& p, const ElementContext& c);
void paintHeartsRise(QPainter& p, const ElementContext& c);
void paintComment(QPainter& p, const ElementContext& c);
void paintViews(QPainter& p, const ElementContext& c);
void paintLocation(QPainter& p, const ElementContext& c);
void paintVictory(QPainter& p, const ElementContext& c);
void paintXpBar(QPainter& p, const ElementContext& c);
void paintLives(QPainter& p, const ElementContext& c);
void paintLoading(QPainter& p, const ElementContext& c);
void paintCombo(QPainter& p, const ElementContext& c);
void paintPolaroid(QPainter& p, const ElementContext& c);
void paintFilmStrip(QPainter& p, const ElementContext& c);
void paintSticky(QPainter& p, const ElementContext& c);

// The Views Counter's label: the number in `text` times `fraction` (0..1) as "2.5M", "25K" or
// "812"; a text that is no finite number as it stands.
QString viewsLabel(const QString& text, double fraction);
// The Views Counter's count-up fraction at clip time `clipTime` of a `duration`-second clip.
double viewsFraction(double clipTime, double duration);
// The Combo Counter's number at `time` seconds: "x2", "x3", ... one more every half second.
QString comboLabel(double time);

}  // namespace highlight
}  // namespace kd
