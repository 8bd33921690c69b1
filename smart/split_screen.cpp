// Split-screen placement.

#include "smart/split_screen.h"

#include <QSizeF>
#include <algorithm>

#include "app/core/translation.h"
#include "model/document/project_document.h"

namespace kd {

namespace {

// Places two to four selected clips side by side in the panes of a chosen layout by setting their
// position and scale. Panes are kept as fractions of the frame, so one table serves every sequence
// size. The arranging step collects and checks the clips, orders them by time and track, and gives
// the first clip the first pane; it changes nothing until the checks have passed. The
// document-level call gathers the media sizes first and then runs that step as one named edit.
struct Entry {
  QString id;
  qint64 start = 0;
  int track = 0;
};

}  // namespace

const std::vector<SplitLayout>& allSplitLayouts() {
  static const std::vector<SplitLayout> layouts{SplitLayout::SideBySide, SplitLayout::TopBottom,
                                                SplitLayout::ThreeColumns, SplitLayout::ThreeRows,
                                                SplitLayout::OneTwo, SplitLayout::TwoOne,
                                                SplitLayout::Grid, SplitLayout::OneThree};
  return layouts;
}

// Unlike splitLayoutName, the result is not translated, so it stays the same in every interface
// language.
QString splitLayoutId(SplitLayout layout) {
  switch (layout) {
    case SplitLayout::SideBySide: return QStringLiteral("side_by_side");
    case SplitLayout::TopBottom: return QStringLiteral("top_bottom");
    case SplitLayout::ThreeColumns: return QStringLiteral("three_columns");
    case SplitLayout::ThreeRows: return QStringLiteral("three_rows");
    case SplitLayout::OneTwo: return QStringLiteral("one_two");
    case SplitLayout::TwoOne: return QStringLiteral("two_one");
    case SplitLayout::Grid: return QStringLiteral("grid");
    case SplitLayout::OneThree: return QStringLiteral("one_three");
  }
  return QString();
}

QString splitLayoutName(SplitLayout layout) {
  switch (layout) {
    case SplitLayout::SideBySide: return tr("Side by Side");
    case SplitLayout::TopBottom: return tr("Top and Bottom");
    case SplitLayout::ThreeColumns: return tr("Three Columns");
    case SplitLayout::ThreeRows: return tr("Three Rows");
    case SplitLayout::OneTwo: return tr("One Big, Two Small");
    case SplitLayout::TwoOne: return tr("Two Small, One Big");
    case SplitLayout::Grid: return tr("Grid (2 x 2)");
    case SplitLayout::OneThree: return tr("One Big, Three Small");
  }
  return QString();
}

// The order of the panes decides who goes where: in OneTwo the earliest clip gets the big pane, in
// TwoOne the third does. Changing the order moves clips to other places.
std::vector<QRectF> splitLayoutPanes(SplitLayout layout) {
  constexpr double third = 1.0 / 3.0;
  constexpr double twoThirds = 2.0 / 3.0;
  switch (layout) {
    case SplitLayout::SideBySide: return {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}};
    case SplitLayout::TopBottom: return {{0, 0, 1, 0.5}, {0, 0.5, 1, 0.5}};
    case SplitLayout::ThreeColumns: return {{0, 0, third, 1}, {third, 0, third, 1}, {twoThirds, 0, third, 1}};
    case SplitLayout::ThreeRows: return {{0, 0, 1, third}, {0, third, 1, third}, {0, twoThirds, 1, third}};
    case SplitLayout::OneTwo: return {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
    case SplitLayout::TwoOne: return {{0, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0, 0.5, 1}};
    case SplitLayout::Grid: return {{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
    case SplitLayout::OneThree:
      return {{0, 0, twoThirds, 1}, {twoThirds, 0, third, third}, {twoThirds, third, third, third},
              {twoThirds, twoThirds, third, third}};
  }
  return {};
}

bool arrangeSplitScreen(Sequence& sequence, const QStringList& clipIds, SplitLayout layout,
                        const std::vector<std::pair<QString, QSizeF>>& sourceSizes, QString* error) {
  const std::vector<QRectF> panes = splitLayoutPanes(layout);
  std::vector<Entry> entries;
  for (int t = 0; t < int(sequence.videoTracks.size()); ++t) {
    const Track& track = sequence.videoTracks[size_t(t)];
    for (const Clip& clip : track.clips) {
      // Walking the tracks rather than the ids means that a repeated id yields one entry and an
      // unknown id yields none.
      if (!clipIds.contains(clip.id)) continue;
      if (clip.kind != ClipKind::Media) {
        if (error) *error = tr("Split screen works with video and image clips only.");
        return false;
      }
      if (track.locked) {
        if (error) *error = tr("Track %1 is locked.").arg(track.name);
        return false;
      }
      entries.push_back({clip.id, clip.start, t});
    }
  }
  if (entries.size() < 2) {
    if (error) *error = tr("Select 2 to 4 video clips for a split screen.");
    return false;
  }
  // Fewer clips than panes are accepted, and the remaining panes stay empty. Without this limit
  // panes[i] below would run past the end.
  if (entries.size() > panes.size()) {
    // As the layout menu words it, untranslated.
    if (error) {
      *error = QStringLiteral("\"%1\" has room for %2 clips; %3 are selected.")
                   .arg(splitLayoutName(layout))
                   .arg(panes.size())
                   .arg(entries.size());
    }
    return false;
  }
  // The earlier start comes first; clips with equal starts follow their track index, so the result
  // doesn't depend on the order of selection.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.start != b.start ? a.start < b.start : a.track < b.track;
  });
  const double W = sequence.width;
  const double H = sequence.height;
  for (size_t i = 0; i < entries.size(); ++i) {
    Clip* clip = sequence.findClip(entries[i].id);
    if (!clip) continue;
    const QRectF pane(panes[i].x() * W, panes[i].y() * H, panes[i].width() * W, panes[i].height() * H);
    QSizeF source(W, H);
    for (const auto& [mediaId, size] : sourceSizes) {
      // Media without a known or positive size keep the frame's own size, which also keeps the
      // scale finite.
      if (mediaId == clip->mediaId && size.width() > 0 && size.height() > 0) source = size;
    }
    // The scale computed next is relative to the picture already fitted into the frame, not to its
    // source pixels. In a 1920 x 1080 sequence, a 1080 x 1920 source is fitted to 607.5 x 1080; a
    // half-width pane of 960 x 1080 then gives min(1, 1.58) = 1. A 1920 x 1080 source gives 0.5.
    const QSizeF fitted = source.scaled(QSizeF(W, H), Qt::KeepAspectRatio);
    // Inside the pane: without a crop, a covering picture would spill into its neighbours.
    const double k = std::min(pane.height() / fitted.height(), pane.width() / fitted.width());
    // Existing position and scale keyframes are removed so that the fixed values set below
    // describe the placement alone.
    eraseKeyframesWithPrefix(clip->keyframes, QStringLiteral("transform.position"));
    eraseKeyframesWithPrefix(clip->keyframes, QStringLiteral("transform.scale"));
    // Positions are offsets of the pane's centre from the frame's centre. At 1920 x 1080 the upper
    // right quarter gives 960 + 480 - 960 = 480 and 0 + 270 - 540 = -270, so negative y is up.
    clip->transform.positionX = pane.x() + pane.width() / 2 - W / 2;
    clip->transform.positionY = pane.y() + pane.height() / 2 - H / 2;
    clip->transform.scaleX = clip->transform.scaleY = k;
  }
  return true;
}

bool applySplitScreen(ProjectDocument* document, const QStringList& clipIds, SplitLayout layout, QString* error) {
  std::vector<std::pair<QString, QSizeF>> sizes;
  for (const MediaItem& media : document->project().media) {
    sizes.emplace_back(media.id, QSizeF(media.info.width, media.info.height));
  }
  // The callback returns false when the arrangement is refused, with the reason in *error. It
  // borrows the local sizes list by reference, so it must not be kept beyond this call.
  return document->edit(tr("Split Screen: %1").arg(splitLayoutName(layout)), [&](Sequence& sequence) {
    return arrangeSplitScreen(sequence, clipIds, layout, sizes, error);
  });
}

}  // namespace kd
