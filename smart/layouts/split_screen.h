#pragma once

// Split-screen layouts: two to four clips each in its own pane of the picture, as one undo step
// "Split Screen: %1". The clips are stacked on the tracks above the earliest one so they start together
// (their linked sound moves with them), each is scaled to cover its pane and cropped to it, with an
// optional gap and framed, rounded, shadowed panes.
//
// Thread: GUI thread for the document entry point; the arrangement is a pure function of the sequence.

#include <QIcon>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/clip.h"
#include "smart/layouts/layout_blocks.h"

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

// A pane in pixels of a W x H picture: with a gap g > 0 the panes are g apart and g from the edges
// (the base rectangle when the gap leaves no room); without, fractions times the picture.
QRectF paneRect(const QRectF& fractions, double width, double height, double gap);

// A clip taken out of its track (transitions touching it dropped), with the index of that track among
// the tracks of its kind.
struct TakenClip {
  Clip clip;
  int trackIndex = 0;
};
std::optional<TakenClip> takeClip(Sequence& sequence, bool audio, const QString& clipId);

// The selected media clips of video tracks, earliest first (ties: lower track), one per pane: the first
// stays, the others are stacked above it at its start with their linked sound, then each covers and is
// cropped to its pane. False with a translated reason in *error (may be null), before anything moved.
bool arrangeSplitScreen(Sequence& sequence, const QStringList& clipIds, SplitLayout layout, const PaneStyle& style,
                        const MediaSizeLookup& sizes, const LayoutEffectDefaults& defaults, QString* error);
// The document entry point, with the gap and rounded-pane settings; true when a step was pushed.
bool applySplitScreen(ProjectDocument* document, const QStringList& clipIds, SplitLayout layout, QString* error);

// The layout/splitGap (default true) and layout/splitRounded (default false) settings.
bool splitGapSetting();
void setSplitGapSetting(bool on);
bool splitRoundedSetting();
void setSplitRoundedSetting(bool on);

// The layout's panes in a frame, painted at a logical size (28 x 18 in menus), with a disabled copy.
QIcon splitLayoutIcon(SplitLayout layout, const QSize& size);

}  // namespace kd
