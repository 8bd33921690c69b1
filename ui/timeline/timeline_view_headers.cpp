// Track headers: their geometry and painting, and the track commands their buttons, volume strip and
// context menu run. Every command is one undo step.

#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/linked_clips.h"
#include "ui/kit/theme.h"
#include "ui/timeline/timeline_glyphs.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

namespace {
// The theme colour is copied before its alpha is replaced, so the palette entry itself stays as it
// is. The index is not checked: n must be a valid slot of theme().
QColor themed(int n, int alpha = 255) {
  QColor c = theme()[size_t(n)];
  c.setAlpha(alpha);
  return c;
}
// Both corners belong to the rectangle, as QRect's two-point constructor has it: corners(0, 30,
// 167, 30) is 168 px wide and 1 px high.
QRect corners(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

// The flag behind a header button and its two glyphs (set, not set).
struct ButtonLook {
  bool set = false;
  TimelineGlyph on = TimelineGlyph::Visible;
  TimelineGlyph off = TimelineGlyph::Visible;
};

// Buttons count from the left, and the lock comes last on every kind of lane. The numbers must
// agree with toggleTrackButton and headerButtonCount, or a button would show one flag and change
// another. The track is indexed without a check, so the lane has to pass laneTrackExists first.
// Solo has the same glyph for both states; there the colour alone tells them apart.
ButtonLook buttonLook(const Sequence& seq, const TimelineLane& lane, int button) {
  if (lane.subtitle) {
    const SubtitleTrack& t = seq.subtitleTracks[size_t(lane.index)];
    if (button == 0) return {t.hidden, TimelineGlyph::Hidden, TimelineGlyph::Visible};
    return {t.locked, TimelineGlyph::Locked, TimelineGlyph::Unlocked};
  }
  const Track& t = ops::tracksOfKind(seq, lane.kind)[size_t(lane.index)];
  if (lane.kind == 0) {
    if (button == 0) return {t.hidden, TimelineGlyph::Hidden, TimelineGlyph::Visible};
    return {t.locked, TimelineGlyph::Locked, TimelineGlyph::Unlocked};
  }
  if (button == 0) return {t.muted, TimelineGlyph::Muted, TimelineGlyph::Sound};
  if (button == 1) return {t.solo, TimelineGlyph::Solo, TimelineGlyph::Solo};
  return {t.locked, TimelineGlyph::Locked, TimelineGlyph::Unlocked};
}

// Guards the unchecked indexing in buttonLook and paintHeaders: a lane whose index lies outside
// its own track list is skipped instead of painted.
bool laneTrackExists(const Sequence& seq, const TimelineLane& lane) {
  const size_t count = lane.subtitle ? seq.subtitleTracks.size() : ops::tracksOfKind(seq, lane.kind).size();
  return lane.index >= 0 && size_t(lane.index) < count;
}
}  // namespace

// An audio lane gives its lowest 13 px to the volume strip, so badge, name and buttons are centred
// in what is left: a 60 px audio lane has a 47 px body.
int TimelineView::laneBodyHeight(const Lane& lane) const {
  return lane.height - (!lane.subtitle && lane.kind == 1 ? 13 : 0);
}

int TimelineView::headerButtonCount(const Lane& lane) const { return !lane.subtitle && lane.kind == 1 ? 3 : 2; }

// The buttons are aligned to the right in steps of 22 px, 20 for the button and 2 for the gap.
// Three buttons start at x 94, 116 and 138, two at 116 and 138, so the lock stays in the same
// column on every lane.
QRect TimelineView::headerButtonRect(const Lane& lane, int i) const {
  const int n = headerButtonCount(lane);
  const int t = laneTop(lane);
  return QRect(160 - 22 * (n - i), t + (laneBodyHeight(lane) - 20) / 2, 20, 20);
}

// Lanes without a volume get an empty rectangle, which contains no point. For audio the 13 rows
// are those that laneBodyHeight leaves free, and the x range 42 to 155 is that of the line drawn
// in paintHeaders; change these together.
QRect TimelineView::volumeSliderRect(const Lane& lane) const {
  if (lane.subtitle || lane.kind != 1) return {};
  const int b = laneTop(lane) + lane.height;
  return corners(42, b - 13, 155, b - 1);
}

// Tracks come from shownSequence() while the geometry comes from lanes, so each lane is checked
// against the sequence before its track is read.
void TimelineView::paintHeaders(QPainter& p) {
  const int h = viewport()->height();
  const Sequence& seq = shownSequence();
  p.save();
  // Without the clip, a lane that is partly scrolled out at the top would paint over the 30 px
  // above the headers.
  p.setClipRect(corners(0, 30, 167, h - 1));
  p.fillRect(corners(0, 30, 167, h + 29), themed(1));
  QFont bold = font();
  bold.setWeight(QFont::Bold);
  for (const Lane& lane : lanes) {
    if (!laneTrackExists(seq, lane)) continue;
    const int t = laneTop(lane);
    if (t > h || t + lane.height < 30) continue;
    p.fillRect(corners(0, t, 167, t + lane.height - 1), themed(1));
    p.setPen(themed(4));
    p.drawLine(0, t + lane.height - 1, 168, t + lane.height - 1);
    p.setFont(bold);
    if (lane.subtitle) {
      const SubtitleTrack& track = seq.subtitleTracks[size_t(lane.index)];
      // "und" is the ISO 639 code for an undetermined language; it is left out, so the label shows
      // just the track number.
      const QString language = track.language == QLatin1String("und") ? QString() : track.language;
      p.setPen(themed(6));
      p.drawText(corners(12, t, 101, t + lane.height - 1), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("S%1 %2").arg(lane.index + 1).arg(language));
      for (int i = 0; i < 2; ++i) {
        const ButtonLook look = buttonLook(seq, lane, i);
        paintGlyph(p, look.set ? look.on : look.off, headerButtonRect(lane, i).adjusted(3, 3, -3, -3),
                           look.set ? themed(9) : themed(6));
      }
      continue;
    }
    const Track& track = ops::tracksOfKind(seq, lane.kind)[size_t(lane.index)];
    const int bh = laneBodyHeight(lane);
    // Centres the 24 px badge in the body, not in the whole lane: with a body of 47 px it starts
    // 11 px below the lane's top.
    const int y0 = t + (bh - 24) / 2;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(themed(lane.kind == 0 ? 12 : 14, 45));
    p.drawRoundedRect(QRectF(10, y0, 24, 24), 6, 6);
    paintGlyph(p, lane.kind == 0 ? TimelineGlyph::Video : TimelineGlyph::Sound, corners(15, y0 + 5, 28, y0 + 18),
                       themed(lane.kind == 0 ? 12 : 14).lighter(140));
    p.setPen(themed(6));
    p.drawText(corners(41, t, 100, t + bh - 1), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(track.name, Qt::ElideRight, 60));
    for (int i = 0; i < headerButtonCount(lane); ++i) {
      const ButtonLook look = buttonLook(seq, lane, i);
      const QRect r = headerButtonRect(lane, i);
      p.setPen(Qt::NoPen);
      p.setBrush(look.set ? themed(9, 60) : QColor(255, 255, 255, 10));
      p.drawEllipse(r);
      paintGlyph(p, look.set ? look.on : look.off, r.adjusted(3, 3, -3, -3), look.set ? themed(9) : themed(6));
    }
    p.setBrush(Qt::NoBrush);
    if (lane.kind == 1) {
      const int m = t + lane.height - 7;
      // Volume runs from 0 to 2, so half of it is the position along the strip. Volume 1.0 gives k
      // = 57, and 2.0 gives the full 114. Values outside the range are held at the ends, which
      // keeps the knob on the strip.
      const double half = track.volume / 2.0;
      const int k = half < 0 ? 0 : half > 1 ? 114 : int(std::lround(half * 114));
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QPen(themed(4), 2));
      p.drawLine(42, m, 155, m);
      // The comparison is exact: a volume slightly off 1.0 already gets the other colour.
      p.setPen(QPen(track.volume == 1.0 ? themed(14) : themed(9), 2));
      p.drawLine(42, m, 42 + k, m);
      p.setPen(QPen(themed(7), 1));
      // The tick marks volume 1.0: 42 + 57 = 99. It has to move if the strip's start or length
      // changes.
      p.drawLine(99, m - 3, 99, m + 3);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(Qt::NoPen);
      p.setBrush(themed(6));
      p.drawEllipse(corners(k + 38, m - 4, k + 45, m + 3));
      p.setBrush(Qt::NoBrush);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  p.restore();
  p.setPen(themed(4));
  // Drawn after the lanes because their backgrounds reach x 167 and would cover this border.
  p.drawLine(167, 30, 167, h);
}

// Flips one flag of the lane's track. The lambdas take copies of index and kind and check them
// against the sequence they are given; an index out of range or an unknown button returns false
// and changes nothing.
void TimelineView::toggleTrackButton(const Lane& lane, int button) {
  const int index = lane.index;
  if (lane.subtitle) {
    (void)document->edit(kd::tr("Change Subtitle Track State"), [index, button](Sequence& s) {
      if (index < 0 || index >= int(s.subtitleTracks.size())) return false;
      SubtitleTrack& t = s.subtitleTracks[size_t(index)];
      if (button == 0)
        t.hidden = !t.hidden;
      else if (button == 1)
        t.locked = !t.locked;
      else
        return false;
      return true;
    });
    return;
  }
  const int kind = lane.kind;
  (void)document->edit(kd::tr("Change Track State"), [kind, index, button](Sequence& s) {
    std::vector<Track>& tracks = ops::tracksOfKind(s, kind);
    if (index < 0 || index >= int(tracks.size())) return false;
    Track& t = tracks[size_t(index)];
    if (kind == 0) {
      if (button == 0)
        t.hidden = !t.hidden;
      else if (button == 1)
        t.locked = !t.locked;
      else
        return false;
    } else {
      // Audio has solo in the middle, so its lock is button 2, where the other lanes have it as
      // button 1.
      if (button == 0)
        t.muted = !t.muted;
      else if (button == 1)
        t.solo = !t.solo;
      else if (button == 2)
        t.locked = !t.locked;
      else
        return false;
    }
    return true;
  });
}

void TimelineView::setTrackVolume(int audioTrackIndex, double volume) {
  // Clamped before the lambda captures it, so the equality test sees the final value: asking for
  // 2.5 on a track already at 2.0 changes nothing.
  volume = std::clamp(volume, 0.0, 2.0);
  (void)document->edit(
      kd::tr("Track Volume"),
      [audioTrackIndex, volume](Sequence& s) {
        if (audioTrackIndex < 0 || audioTrackIndex >= int(s.audioTracks.size())) return false;
        Track& t = s.audioTracks[size_t(audioTrackIndex)];
        if (t.volume == volume) return false;
        t.volume = volume;
        return true;
      },
      QStringLiteral("trackVolume:%1").arg(audioTrackIndex));
}

// The conditions are tested inside the edit, on the sequence about to change, and not just when
// the menu is built. The result is that of the edit.
bool TimelineView::deleteTrack(int kind, int index) {
  return document->edit(kd::tr("Delete Track"), [kind, index](Sequence& s) {
    std::vector<Track>& tracks = ops::tracksOfKind(s, kind);
    // The index tests must come first, since the last condition reads tracks[index].
    if (index < 0 || index >= int(tracks.size()) || tracks.size() < 2 || !tracks[size_t(index)].clips.empty()) return false;
    tracks.erase(tracks.begin() + index);
    // Matches just a V or A followed by digits, so a name such as "V2 titles" is kept as the
    // user's own.
    static const QRegularExpression numbered(QStringLiteral("^[VA]\\d+$"));
    const QChar letter = kind == 0 ? QLatin1Char('V') : QLatin1Char('A');
    // Numbers follow the position in the list, counting named tracks too: deleting V1 from V1,
    // Titles, V3 leaves Titles, V2.
    for (size_t i = 0; i < tracks.size(); ++i)
      if (numbered.match(tracks[i].name).hasMatch()) tracks[i].name = QStringLiteral("%1%2").arg(letter).arg(i + 1);
    return true;
  });
}

// exec() blocks until the menu closes, so the menu can live on the stack. The actions keep copies
// of kind and index, not a reference to the lane.
void TimelineView::showHeaderMenu(const Lane& lane, const QPoint& globalPos) {
  QMenu menu(this);
  if (!lane.subtitle) addTrackActions(&menu);
  addLaneActions(&menu, lane);
  menu.exec(globalPos);
}

void TimelineView::addTrackActions(QMenu* menu) {
  menu->addAction(kd::tr("Add Video Track"), this, [this] {
    (void)document->edit(kd::tr("Add Video Track"), [](Sequence& s) {
      // Track kind 0 is video and 1 is audio, here as in the lanes.
      s.addTrack(0);
      return true;
    });
  });
  menu->addAction(kd::tr("Add Audio Track"), this, [this] {
    (void)document->edit(kd::tr("Add Audio Track"), [](Sequence& s) {
      s.addTrack(1);
      return true;
    });
  });
}

void TimelineView::addLaneActions(QMenu* menu, const Lane& lane) {
  const Sequence& seq = document->sequence();
  if (lane.subtitle) {
    const int index = lane.index;
    // Unlike video and audio tracks, a subtitle track can be deleted with items in it, and the
    // last one can go too.
    menu->addAction(kd::tr("Delete Subtitle Track"), this, [this, index] {
      (void)document->edit(kd::tr("Delete Subtitle Track"), [index](Sequence& s) {
        if (index < 0 || index >= int(s.subtitleTracks.size())) return false;
        s.subtitleTracks.erase(s.subtitleTracks.begin() + index);
        return true;
      });
    });
    return;
  }
  const std::vector<Track>& tracks = ops::tracksOfKind(seq, lane.kind);
  if (lane.index < 0 || lane.index >= int(tracks.size())) return;
  const Track& track = tracks[size_t(lane.index)];
  // The name goes into a menu text: "&" must stay a character, not become a mnemonic.
  QAction* action = menu->addAction(kd::tr("Delete Track %1").arg(escapeMnemonics(track.name)));
  // The same conditions as in deleteTrack; keep both in step, or an enabled entry would do
  // nothing.
  const bool allowed = track.clips.empty() && tracks.size() >= 2;
  action->setEnabled(allowed);
  if (!allowed) {
    action->setToolTip(kd::tr("Only empty tracks can be deleted, and one track of each kind must remain."));
    // QMenu does not show the tooltips of its actions by default, so the reason for the disabled
    // entry would stay hidden.
    menu->setToolTipsVisible(true);
  }
  const int kind = lane.kind;
  const int index = lane.index;
  connect(action, &QAction::triggered, this, [this, kind, index] { deleteTrack(kind, index); });
}

}  // namespace kd
