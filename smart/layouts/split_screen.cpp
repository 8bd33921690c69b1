// Split-screen placement.

#include "smart/layouts/split_screen.h"

#include <QPainter>
#include <QSettings>
#include <QSizeF>
#include <algorithm>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

// A chosen clip as it was before anything moved. It keeps the id, not a pointer, because stacking
// takes clips out of their tracks and puts copies back; the clip has to be looked up again after
// that.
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

// The panes of a layout cover the picture without overlapping, and their order decides who gets
// which: the earliest clip takes pane 0. That is the big pane in OneTwo and OneThree, but in
// TwoOne the big pane comes last and goes to the third clip.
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

// The fractions are laid over a picture smaller by g and moved in by g / 2, then each pane loses g
// / 2 on every side, which makes inner and outer gaps equal. For the halves of 1920 x 1080 with g
// = 12, the left pane runs from x = 12 to 954 and the right one from 966 to 1908.
QRectF paneRect(const QRectF& f, double W, double H, double g) {
  if (g <= 0) return QRectF(f.x() * W, f.y() * H, f.width() * W, f.height() * H);
  const QRectF base(f.x() * (W - g) + g / 2, f.y() * (H - g) + g / 2, f.width() * (W - g), f.height() * (H - g));
  const QRectF shrunk = base.adjusted(g / 2, g / 2, -g / 2, -g / 2);
  return shrunk.width() > 0 && shrunk.height() > 0 ? shrunk : base;
}

// The clip is copied before it is erased, and the function returns straight after, so the loops
// never go on over the changed list. clipId is read again for the transitions after the erase, so
// it must not be a reference to the id inside the clip being taken.
std::optional<TakenClip> takeClip(Sequence& sequence, bool audio, const QString& clipId) {
  std::vector<Track>& tracks = audio ? sequence.audioTracks : sequence.videoTracks;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const ClipList& clips = tracks[t].clips;
    for (size_t c = 0; c < clips.size(); ++c) {
      if (clips[c].id != clipId) continue;
      TakenClip taken{clips[c], int(t)};
      std::vector<Clip>& items = tracks[t].clips.mutableItems();
      items.erase(items.begin() + std::ptrdiff_t(c));
      std::vector<Transition>& transitions = tracks[t].transitions;
      transitions.erase(std::remove_if(transitions.begin(), transitions.end(),
                                       [&](const Transition& x) { return x.from == clipId || x.to == clipId; }),
                        transitions.end());
      return taken;
    }
  }
  return std::nullopt;
}

namespace {

// Spans are half-open, so clips that only touch do not overlap: one with start 0 and duration 50
// leaves room for another at 50.
bool overlapsAny(const Track& track, qint64 start, qint64 duration) {
  for (const Clip& other : track.clips)
    if (other.start < start + duration && start < other.start + other.duration) return true;
  return false;
}

// A stacked clip's linked sound moves by the same distance to the first free unlocked audio track from
// its own upwards.
void moveLinkedSound(Sequence& sequence, const QString& linkId, qint64 shift) {
  // The ids are gathered first because takeClip changes the very lists this search walks through.
  QStringList ids;
  for (const Track& track : sequence.audioTracks)
    for (const Clip& clip : track.clips)
      if (clip.linkId == linkId) ids.append(clip.id);
  for (const QString& id : ids) {
    std::optional<TakenClip> taken = takeClip(sequence, true, id);
    if (!taken) continue;
    Clip clip = taken->clip;
    const qint64 moved = clip.start + shift;
    clip.start = moved;
    // Sound may begin before its picture and so end up before frame 0. With sound at 20 and a
    // shift of -30, moved is -10: the first 10 frames are trimmed and the rest starts at 0. A
    // sound of 10 frames or fewer is dropped, and a fade-in longer than what remains is shortened
    // to it.
    if (moved < 0) {
      if (moved + clip.duration < 1) continue;  // nothing of it is left after frame 0
      clip.trimStartBy(-moved, sequence.frameRate);
      clip.start = 0;
      clip.audio.fadeIn = std::min(clip.audio.fadeIn, clip.duration);
    }
    int target = -1;
    // The sound is already off its old track, so its former place counts as free and it can stay
    // on that track when nothing else is in the way.
    for (int t = std::max(0, taken->trackIndex); t < int(sequence.audioTracks.size()); ++t) {
      const Track& track = sequence.audioTracks[size_t(t)];
      if (!track.locked && !overlapsAny(track, clip.start, clip.duration)) {
        target = t;
        break;
      }
    }
    if (target < 0) {
      sequence.addTrack(TrackKind::Audio);
      target = int(sequence.audioTracks.size()) - 1;
    }
    sequence.audioTracks[size_t(target)].clips.push_back(clip);
    sequence.audioTracks[size_t(target)].sortClips();
  }
}

// The chosen clips on the video tracks with their start and track; the reason when one is no media
// clip or lies on a locked track.
QString splitScreenEntries(const Sequence& sequence, const QStringList& clipIds, std::vector<Entry>& entries) {
  // Entries come out in track order, not in the order of the selection. Chosen ids that are on no
  // video track, such as sound clips, are passed over without an error and do not count towards
  // the number of clips.
  for (int t = 0; t < int(sequence.videoTracks.size()); ++t) {
    const Track& track = sequence.videoTracks[size_t(t)];
    for (const Clip& clip : track.clips) {
      if (!clipIds.contains(clip.id)) continue;
      if (clip.kind != ClipKind::Media) return tr("Split screen works with video and image clips only.");
      if (track.locked) return tr("Track %1 is locked.").arg(track.name);
      entries.push_back({clip.id, clip.start, t});
    }
  }
  return QString();
}

// A locked audio track holding sound linked to a chosen clip; null when there is none.
const Track* lockedLinkedSoundTrack(const Sequence& sequence, const std::vector<Entry>& entries) {
  for (const Track& audio : sequence.audioTracks) {
    if (!audio.locked) continue;
    for (const Clip& sound : audio.clips) {
      // Unlinked clips have an empty link id; without this test an unlinked sound would match any
      // unlinked picture.
      if (sound.linkId.isEmpty()) continue;
      for (const Entry& entry : entries) {
        const Clip* clip = sequence.findClip(entry.id);
        if (clip && clip->linkId == sound.linkId) return &audio;
      }
    }
  }
  return nullptr;
}

// The other chosen clips (with their linked sound) start with the first one, on the free video
// tracks above it.
void stackOnTheFirstClip(Sequence& sequence, const std::vector<Entry>& entries) {
  // Needs at least one entry, with the list already sorted, since the front one gives the common
  // start and the lowest track to stack from. Each clip is taken out before a free track is
  // sought, so it does not block itself. A clip moved from 40 to a common start of 0 shifts its
  // linked sound by -40; durations stay as they are.
  const qint64 s0 = entries.front().start;
  const int t0 = entries.front().track;
  for (size_t i = 1; i < entries.size(); ++i) {
    std::optional<TakenClip> taken = takeClip(sequence, false, entries[i].id);
    if (!taken) continue;
    Clip clip = taken->clip;
    const qint64 oldStart = clip.start;
    clip.start = s0;
    const int target = sequence.freeVideoTrackFor(t0 + 1, s0, s0 + clip.duration);
    sequence.videoTracks[size_t(target)].clips.push_back(clip);
    sequence.videoTracks[size_t(target)].sortClips();
    if (!clip.linkId.isEmpty()) moveLinkedSound(sequence, clip.linkId, s0 - oldStart);
  }
}

// The clip fills its pane, scaled to cover it, the rest cropped off evenly, with the style's border
// and shadow.
void fitIntoPane(Clip& clip, const QRectF& pane, double W, double H, const MediaSizeLookup& sizes,
                 const PaneStyle& style, const LayoutEffectDefaults& defaults) {
  QSizeF source = sizes ? sizes(clip.mediaId) : QSizeF();
  if (!(source.width() > 0 && source.height() > 0)) source = QSizeF(W, H);
  const QSizeF fitted = source.scaled(QSizeF(W, H), Qt::KeepAspectRatio);
  // The larger of the two ratios covers the pane both ways. A 1920 x 1080 source in the left half
  // of a picture of that size gets k = max(1, 0.5) = 1 and position x = 480 - 960 = -480. It is
  // 960 too wide, so cx = 960 / 3840 = 0.25 comes off each side.
  const double k = std::max(pane.height() / fitted.height(), pane.width() / fitted.width());
  clip.resetPlacement();
  clip.transform.positionX = pane.x() + pane.width() / 2 - W / 2;
  clip.transform.positionY = pane.y() + pane.height() / 2 - H / 2;
  clip.transform.scaleX = clip.transform.scaleY = k;
  // The crops are fractions of the clip's full size, half of the surplus on each side; the lower
  // bound of 0 absorbs rounding on the side that fits exactly.
  const double cx = std::max(0.0, (fitted.width() * k - pane.width()) / (2 * fitted.width() * k));
  const double cy = std::max(0.0, (fitted.height() * k - pane.height()) / (2 * fitted.height() * k));
  applyPaneCrop(clip, defaults.cropDefaults, cx, cx, cy, cy);
  applyPaneBorder(clip, style, defaults.borderDefaults, k);
  applyPaneShadow(clip, style, defaults.dropShadowDefaults);
}

}  // namespace

bool arrangeSplitScreen(Sequence& sequence, const QStringList& clipIds, SplitLayout layout, const PaneStyle& style,
                        const MediaSizeLookup& sizes, const LayoutEffectDefaults& defaults, QString* error) {
  const std::vector<QRectF> panes = splitLayoutPanes(layout);
  std::vector<Entry> entries;
  if (const QString reason = splitScreenEntries(sequence, clipIds, entries); !reason.isEmpty()) {
    if (error) *error = reason;
    return false;
  }
  if (entries.size() < 2) {
    if (error) *error = tr("Select 2 to 4 video clips for a split screen.");
    return false;
  }
  // A layout outside the enum has no panes and is refused here too. Fewer clips than panes are
  // accepted: three clips in the grid leave the bottom-right pane empty.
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
  // This order sets both the stacking and the panes, so it must be settled before either; on equal
  // starts the lower track comes first.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.start != b.start ? a.start < b.start : a.track < b.track;
  });
  // Sound that would have to move (or stay linked to a moved picture) on a locked track: refused before
  // anything moves.
  if (const Track* locked = lockedLinkedSoundTrack(sequence, entries)) {
    if (error) *error = tr("Track %1 is locked.").arg(locked->name);
    return false;
  }
  stackOnTheFirstClip(sequence, entries);
  const double W = sequence.width;
  const double H = sequence.height;
  // Pane i belongs to entry i of the sorted list. Clips are found again by id because stacking has
  // moved them to other tracks.
  for (size_t i = 0; i < entries.size(); ++i) {
    Clip* clip = sequence.findClip(entries[i].id);
    if (!clip) continue;
    fitIntoPane(*clip, paneRect(panes[i], W, H, style.gap), W, H, sizes, style, defaults);
  }
  return true;
}

bool applySplitScreen(ProjectDocument* document, const QStringList& clipIds, SplitLayout layout, QString* error) {
  const Sequence& current = document->sequence();
  const double s = layoutPictureScale(current.width, current.height);
  PaneStyle style;
  // The gap and the rounded look are separate settings, so either works without the other. With
  // rounding off, the corner radius, border and shadow keep the defaults of PaneStyle.
  style.gap = splitGapSetting() ? 12 * s : 0;
  if (splitRoundedSetting()) {
    style.cornerRadius = 0.05;
    style.borderWidth = 4 * s;
    style.shadow = true;
  }
  const MediaSizeLookup sizes = mediaSizeLookup(document->project().media);
  const LayoutEffectDefaults defaults;
  return document->edit(tr("Split Screen: %1").arg(splitLayoutName(layout)), [&](Sequence& sequence) {
    return arrangeSplitScreen(sequence, clipIds, layout, style, sizes, defaults, error);
  });
}

namespace {
// Choices are stored under these keys, so renaming one makes a saved choice fall back to its
// default.
const QString kSplitGapKey = QStringLiteral("layout/splitGap");
const QString kSplitRoundedKey = QStringLiteral("layout/splitRounded");
}  // namespace

// The default applies until a value has been stored. Nothing is cached here, so a changed setting
// takes effect the next time a layout is applied.
bool splitGapSetting() { return QSettings().value(kSplitGapKey, QVariant(true)).toBool(); }
void setSplitGapSetting(bool on) { QSettings().setValue(kSplitGapKey, on); }
bool splitRoundedSetting() { return QSettings().value(kSplitRoundedKey, QVariant(false)).toBool(); }
void setSplitRoundedSetting(bool on) { QSettings().setValue(kSplitRoundedKey, on); }

QIcon splitLayoutIcon(SplitLayout layout, const QSize& size) {
  QPixmap pixmap = layoutIconCanvas(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame(1.5, 1.5, size.width() - 3.0, size.height() - 3.0);
  p.setPen(QPen(theme()[7], 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame, 2, 2);
  QColor pane = theme()[9];
  pane.setAlpha(200);
  p.setPen(Qt::NoPen);
  p.setBrush(pane);
  // Each pane is drawn 1.5 in from its share of the frame, leaving 3 between neighbours. At 28 x
  // 18 the frame is 25 x 15, so side-by-side panes are 9.5 wide and start at x = 3 and 15.5.
  // Layouts with thirds of the height need a size taller than 12, or the pane height is no longer
  // positive.
  for (const QRectF& f : splitLayoutPanes(layout))
    p.drawRoundedRect(QRectF(frame.x() + f.x() * frame.width() + 1.5, frame.y() + f.y() * frame.height() + 1.5,
                             f.width() * frame.width() - 3, f.height() * frame.height() - 3),
                      1, 1);
  p.end();
  return layoutIconFromPixmap(pixmap);
}

}  // namespace kd
