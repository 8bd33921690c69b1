// Drag previews on a long timeline edit only a window of the sequence around what is seen and what
// the drag reaches. What the preview shows in the visible range must be what the release commits
// there, for every kind of clip drag, also when the edit shifts clips from outside the view into it.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <tuple>

#include "tests/ui/timeline/timeline_fixture.h"

namespace kd {
namespace {

using test::makeClip;
using test::makeMedia;
using test::TimelineHost;

void moveTo(QWidget* viewport, QPoint pos, Qt::KeyboardModifiers mods) {
  QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), Qt::NoButton, Qt::LeftButton, mods);
  QApplication::sendEvent(viewport, &move);
}

// V1, V2, A1, A2 with 300 clips of 30 frames each from a one-minute recording; clip i of V1 and A1
// are linked when i % 4 == 0, of V2 and A2 when i % 6 == 0; crossfades on every third cut of V1 and
// subtitle cues along the whole timeline (so the drags below grab cuts without one). At scale 2 the
// view shows 470 of its 9,000 frames.
struct LongTimeline : TimelineHost {
  static constexpr qint64 kLength = 30;
  LongTimeline() {
    Project p = document.project();
    p.media.push_back(makeMedia(QStringLiteral("m"), 60'000'000));
    Sequence& s = p.sequence;
    s.addTrack(0);
    s.addTrack(1);
    for (int t = 0; t < 4; ++t) {
      const bool video = t < 2;
      Track& track = video ? s.videoTracks[size_t(t)] : s.audioTracks[size_t(t - 2)];
      for (int i = 0; i < 300; ++i) {
        const int pair = t % 2;  // V1/A1 or V2/A2
        const bool linked = i % (pair == 0 ? 4 : 6) == 0;
        Clip c = makeClip(QStringLiteral("c%1_%2").arg(t).arg(i), i * kLength, kLength, QStringLiteral("m"),
                          linked ? QStringLiteral("L%1_%2").arg(pair).arg(i) : QString());
        c.sourceInUs = (i % 10 + 1) * 1'000'000;
        track.clips.push_back(c);
        if (t == 0 && i > 0 && i % 3 == 0) {
          Transition tr;
          tr.id = QStringLiteral("t%1").arg(i);
          tr.from = QStringLiteral("c0_%1").arg(i - 1);
          tr.to = c.id;
          tr.duration = 10;
          track.transitions.push_back(tr);
        }
      }
    }
    SubtitleTrack cues = SubtitleTrack::makeNew();
    for (int i = 0; i < 400; ++i) cues.items.push_back({QStringLiteral("s%1").arg(i), i * 22, i * 22 + 18, QStringLiteral("Cue")});
    s.subtitleTracks.push_back(cues);
    setProject(p);
    setScale(2.0);
  }
};

using ClipLook = std::tuple<qint64, qint64, qint64, QString, bool>;

// What each track shows in [from, to): position, length, source in-point, name and whether linked.
std::vector<std::vector<ClipLook>> shown(const Sequence& s, qint64 from, qint64 to) {
  std::vector<std::vector<ClipLook>> out;
  for (const auto* list : {&s.videoTracks, &s.audioTracks}) {
    for (const Track& track : *list) {
      std::vector<ClipLook> looks;
      for (const Clip& c : track.clips)
        if (c.end() > from && c.start < to) looks.emplace_back(c.start, c.duration, c.sourceInUs, c.name, !c.linkId.isEmpty());
      out.push_back(std::move(looks));
    }
  }
  return out;
}

TEST(TimelinePreview, APreviewShowsWhatTheReleaseCommits) {
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers alt = Qt::AltModifier;
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  struct Row {
    const char* what;
    int firstSelected, lastSelected;  // clips of V1 selected before the press (-1: none)
    int scrollToFrame;
    int pressKind, pressTrack;
    qint64 pressFrame;
    int pressDx;  // pixels from the frame's x (edges are grabbed just inside the clip)
    int toTrack;
    qint64 frames;  // how far the pointer goes
    Qt::KeyboardModifiers mods;  // held from the press on, except Ctrl on a selected clip's body
    const char* label;
  };
  const Row rows[] = {
      {"40 selected clips reaching far past the view make room", 5, 44, 0, 0, 0, 195, 0, 0, 12, none, "Move Clips"},
      {"the same with Ctrl overwrite what lies there", 5, 44, 0, 0, 0, 195, 0, 0, 12, ctrl, "Move Clips"},
      {"a clip alone onto the track above", -1, -1, 0, 0, 0, 100, 0, 1, 10, alt, "Move Clip"},
      {"clips out of sight close their gap and pull later clips into view", 90, 140, 4000, 0, 0, 4095, 0, 0, -20, none,
       "Move Clips"},
      {"trim an end", -1, -1, 0, 0, 0, 300, -2, 0, -10, none, "Trim Clip"},
      {"trim a start with its linked sound", -1, -1, 0, 0, 0, 120, 2, 0, 10, none, "Trim Clip"},
      {"roll a cut", -1, -1, 0, 0, 0, 240, -2, 0, 8, ctrl, "Roll Cut"},
      {"slip", -1, -1, 0, 0, 0, 165, 0, 0, 10, ctrl | alt, "Slip Clip"},
      {"slide", -1, -1, 0, 0, 0, 225, 0, 0, 6, ctrl | alt | shift, "Slide Clip"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LongTimeline host;
    if (row.firstSelected >= 0) {
      QSet<QString> ids;
      for (int i = row.firstSelected; i <= row.lastSelected; ++i) ids.insert(QStringLiteral("c0_%1").arg(i));
      host.document.setSelection(ids);
    }
    host.view->horizontalScrollBar()->setValue(row.scrollToFrame * 2);
    const QPoint from = host.view->lanePoint(row.pressKind, row.pressTrack, row.pressFrame) + QPoint(row.pressDx, 0);
    const QPoint to(from.x() + int(row.frames * 2), host.view->lanePoint(row.pressKind, row.toTrack, 0).y());
    // Ctrl at the press of a selected clip's body would take it out of the selection.
    const bool ctrlLater = row.firstSelected >= 0 && row.mods == ctrl;
    QTest::mousePress(host.viewport(), Qt::LeftButton, ctrlLater ? none : row.mods, from);
    moveTo(host.viewport(), (from + to) / 2, row.mods);
    moveTo(host.viewport(), to, row.mods);
    ASSERT_TRUE(host.view->hasPreview());
    const qint64 first = host.view->frameAtX(kTimelineHeaderWidth);
    const qint64 last = host.view->frameAtX(host.viewport()->width()) + 1;
    const auto previewed = shown(host.view->shownSequence(), first, last);
    const auto before = shown(host.document.sequence(), first, last);
    QTest::mouseRelease(host.viewport(), Qt::LeftButton, row.mods, to);
    EXPECT_EQ(host.document.history().texts(), QStringList{QString::fromLatin1(row.label)});
    const auto committed = shown(host.document.sequence(), first, last);
    EXPECT_NE(committed, before) << "the edit shows in the view";
    EXPECT_EQ(previewed, committed);
  }
}

}  // namespace
}  // namespace kd
