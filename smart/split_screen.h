#pragma once

// Split-screen layouts: two to four clips each in its own pane of the picture, as one undo step
// "Split Screen: %1". So far each clip is only scaled and moved to fit inside its pane; stacking the
// clips to start together, the gap, cropping to the pane and framed panes come with the layout effects.
//
// Thread: GUI thread for the document entry point; the arrangement is a pure function of the sequence.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kd {

class ProjectDocument;
struct Sequence;

enum class SplitLayout : int {
  SideBySide = 0,
  TopBottom = 1,
  ThreeColumns = 2,
  ThreeRows = 3,
  OneTwo = 4,
  TwoOne = 5,
  Grid = 6,
  OneThree = 7,
};

// The eight layouts in order.
const std::vector<SplitLayout>& allSplitLayouts();
// "side_by_side", … (fixed ASCII); empty outside the eight.
QString splitLayoutId(SplitLayout layout);
// "Side by Side", "Top and Bottom", … (translated); empty outside the eight.
QString splitLayoutName(SplitLayout layout);
// The panes as fractions of the picture (x, y, width, height), pane 0 first; none outside the eight.
std::vector<QRectF> splitLayoutPanes(SplitLayout layout);

// Places the selected media clips of video tracks, earliest first (ties: lower track), one per pane.
// sourceSizes: media id -> picture size (missing or empty: the sequence's size). False with a
// translated reason in *error (may be null), the sequence untouched.
bool arrangeSplitScreen(Sequence& sequence, const QStringList& clipIds, SplitLayout layout,
                        const std::vector<std::pair<QString, QSizeF>>& sourceSizes, QString* error);
// The document entry point; true when a step was pushed.
bool applySplitScreen(ProjectDocument* document, const QStringList& clipIds, SplitLayout layout, QString* error);

}  // namespace kd
