// What the timeline draws, read back from grabbed pictures of the viewport: ruler, ticks, playhead,
// locked tracks, in/out shading, narrow clips, filmstrip tiles, waveforms, transitions, keyframe
// marks, subtitle items and the empty-timeline hint.

#include <gtest/gtest.h>

#include "model/ops/transitions.h"
#include "tests/ui/timeline/timeline_fixture.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

using test::makeClip;
using test::makeMedia;
using test::TimelineHost;

QColor themeColour(int n) { return theme()[size_t(n)]; }
QColor pixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
bool near(const QColor& a, const QColor& b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(TimelinePaint, RulerTicksAndPlayhead) {
  TimelineHost host;
  host.setScale(2.0);
  const QImage image = host.grab();
  EXPECT_EQ(pixelAt(image, 200, 5), themeColour(24));   // ruler background
  EXPECT_EQ(pixelAt(image, 288, 15), themeColour(7));   // major tick at frame 60
  EXPECT_EQ(pixelAt(image, 180, 25), themeColour(4));   // minor tick at frame 6
  EXPECT_EQ(pixelAt(image, 186, 25), themeColour(24));  // between minor ticks
  EXPECT_EQ(pixelAt(image, 168, 200), themeColour(9));  // the playhead at frame 0
  EXPECT_EQ(pixelAt(image, 168, 10), themeColour(9));   // its head
}

TEST(TimelinePaint, LockedTracksAreHatchedAndInOutIsShaded) {
  TimelineHost host;
  host.setScale(2.0);
  const QImage plain = host.grab();
  host.setSequence([](Sequence& s) {
    s.videoTracks[0].locked = true;
    s.inPoint = 100;
    s.outPoint = 300;
  });
  host.setScale(2.0);
  const QImage image = host.grab();
  int hatched = 0;
  for (int x = 600; x < 700; ++x) hatched += pixelAt(image, x, 60) != pixelAt(plain, x, 60);
  EXPECT_GT(hatched, 10);
  EXPECT_LT(hatched, 100);
  // Before the in point and after the out point the lanes are darker; between them they are not.
  EXPECT_LT(pixelAt(image, 300, 120).lightness(), pixelAt(plain, 300, 120).lightness());
  EXPECT_EQ(pixelAt(image, 500, 120), pixelAt(plain, 500, 120));
  EXPECT_LT(pixelAt(image, 900, 120).lightness(), pixelAt(plain, 900, 120).lightness());
}

TEST(TimelinePaint, NarrowClipsAreTwoNestedRectangles) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    s.videoTracks[0].clips.push_back(makeClip(QStringLiteral("narrow"), 100, 5));  // 10 px wide: d = 9
  });
  host.setScale(2.0);
  const QImage image = host.grab();
  const int left = host.view->xForFrame(100);
  EXPECT_EQ(pixelAt(image, left, 60), themeColour(12));       // light colour border
  EXPECT_EQ(pixelAt(image, left + 4, 60), themeColour(11));   // base colour inside
  EXPECT_EQ(pixelAt(image, left + 9, 60), themeColour(12));
}

// Two cameras on V1 and V2 of a multicam sequence, each with one clip.
Sequence twoCameras() {
  Sequence cameras;
  cameras.id = QStringLiteral("cams");
  cameras.name = QStringLiteral("Cameras");
  cameras.multicam = true;
  cameras.addTrack(TrackKind::Video);
  cameras.addTrack(TrackKind::Video);
  cameras.videoTracks[0].clips.push_back(makeClip(QStringLiteral("wide"), 0, 300));
  cameras.videoTracks[1].clips.push_back(makeClip(QStringLiteral("close"), 0, 300));
  return cameras;
}

Clip piece(const QString& id, qint64 start, qint64 duration, int angle) {
  Clip c = makeClip(id, start, duration);
  c.kind = ClipKind::Compound;
  c.compound = QStringLiteral("cams");
  c.name = QStringLiteral("Interview");
  c.angle = angle;
  return c;
}

TEST(TimelinePaint, MulticamPiecesTakeTheirCamerasHueAndName) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    s.compounds.push_back(twoCameras());
    s.videoTracks[0].clips.push_back(piece(QStringLiteral("a0"), 100, 5, 0));  // narrow: the base colour shows
    s.videoTracks[0].clips.push_back(piece(QStringLiteral("a1"), 120, 5, 1));
    s.videoTracks[0].clips.push_back(piece(QStringLiteral("a2"), 140, 5, 2));
  });
  host.setScale(2.0);
  const QImage image = host.grab();
  auto inside = [&](qint64 frame) { return pixelAt(image, host.view->xForFrame(frame) + 4, 60); };
  const int compoundHue = QColor(0x4b, 0x5f, 0xa6).hsvHue();
  const QColor angle1 = inside(120);
  EXPECT_NEAR(angle1.hsvHue(), (compoundHue + 47 + 300) % 360, 1);
  EXPECT_NEAR(angle1.hsvSaturation(), QColor(0x4b, 0x5f, 0xa6).hsvSaturation(), 1);
  EXPECT_NEAR(angle1.value(), QColor(0x4b, 0x5f, 0xa6).value(), 1);
  EXPECT_NEAR((inside(140).hsvHue() - inside(100).hsvHue() + 360) % 360, 94, 1);

  const Sequence& sequence = host.document.sequence();
  EXPECT_EQ(compoundClipLabel(piece(QStringLiteral("x"), 0, 60, 1), sequence),
            QStringLiteral("▣ Interview · V2: close"));
  EXPECT_EQ(compoundClipLabel(piece(QStringLiteral("x"), 0, 60, 7), sequence),
            QStringLiteral("▣ Interview · V2: close"));  // past the last camera: the last
  EXPECT_EQ(compoundClipLabel(piece(QStringLiteral("x"), 0, 60, -1), sequence), QStringLiteral("▣ Interview · Every camera"));
  Clip plain = piece(QStringLiteral("x"), 0, 60, 0);
  plain.compound = QStringLiteral("gone");
  EXPECT_EQ(compoundClipLabel(plain, sequence), QStringLiteral("▣ Interview"));
  EXPECT_EQ(sequence.multicamSequenceOf(plain), nullptr);
  EXPECT_EQ(sequence.multicamSequenceOf(piece(QStringLiteral("x"), 0, 60, 0)), &sequence.compounds.front());
}

TEST(TimelinePaint, FarZoomedOutARowIsItsRunsWithSelectedAndKeyedClipsOverThem) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    // 3,000 touching clips of 30 frames, a gap of 300 frames after the first 1,500.
    for (int i = 0; i < 3000; ++i) {
      Clip c = makeClip(QStringLiteral("c%1").arg(i), i * 30 + (i >= 1500 ? 300 : 0), 30);
      if (i == 2000) c.keyframes[QStringLiteral("transform.opacity")].keys.push_back({0, 1.0});
      s.videoTracks[0].clips.push_back(c);
    }
  });
  host.document.setSelection({QStringLiteral("c1000")});
  host.setScale(0.01);  // 0.3 px per clip
  const QImage image = host.grab();
  const int y = host.view->lanePoint(0, 0, 0).y();
  EXPECT_EQ(pixelAt(image, host.view->xForFrame(1000 * 30), y), themeColour(9));       // the selected clip
  EXPECT_EQ(pixelAt(image, host.view->xForFrame(1000 * 30) + 4, y), themeColour(12));  // its row
  EXPECT_EQ(pixelAt(image, host.view->xForFrame(2000 * 30 + 300), y), themeColour(12));  // the keyed clip, in the narrow form
  EXPECT_NE(pixelAt(image, host.view->xForFrame(1500 * 30 + 150), y), themeColour(12));  // the gap, 3 px wide
  // Two runs and the two clips that stand out, not 3,000 clips.
  EXPECT_LE(host.view->clipsLaidOutInLastPaint(), 4);
}

TEST(TimelinePaint, FilmstripTilesTakeThePictureUnderTheirMiddle) {
  TimelineHost host;
  host.pictures.setFilmstrip(test::tenColourStrip());
  Project project = host.document.project();
  project.media.push_back(makeMedia(QStringLiteral("m"), 10'000'000));
  project.sequence.videoTracks[0].clips.push_back(makeClip(QStringLiteral("c"), 0, 300, QStringLiteral("m")));
  host.setProject(project);
  host.view->setTrackSize(3);
  host.setScale(2.0);
  const QImage image = host.grab();
  const TimelineView::Lane& lane = host.view->laneLayout()[0];
  const QRect r = host.view->clipRect(host.document.sequence().videoTracks[0].clips[0], lane);
  const int contentTop = r.top() + 17;
  const int contentHeight = r.bottom() - contentTop + 1;
  const int tile = contentHeight * 16 / 9;
  EXPECT_NEAR(tile, 180, 8);
  const int y = contentTop + contentHeight / 2;
  // The middles of the first three tiles lie at 1.5 s, 4.4 s and 7.4 s of the 10 s media.
  EXPECT_TRUE(near(pixelAt(image, 168 + tile / 2, y), test::stripColour(1)));
  EXPECT_TRUE(near(pixelAt(image, 168 + tile + tile / 2, y), test::stripColour(4)));
  EXPECT_TRUE(near(pixelAt(image, 168 + 2 * tile + tile / 2, y), test::stripColour(7)));
  // A dark line closes each tile.
  EXPECT_LT(pixelAt(image, 168 + tile - 1, y).lightness(), pixelAt(image, 168 + tile - 3, y).lightness());
}

TEST(TimelinePaint, WaveformFollowsThePeaks) {
  TimelineHost host;
  // A ramp: silence at the start of the media rising to full scale at its end (10 s).
  std::vector<quint8> ramp(2000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = quint8(i * 255 / (ramp.size() - 1));
  host.pictures.setWaveform(std::make_shared<PeakTable>(ramp));
  Project project = host.document.project();
  project.media.push_back(makeMedia(QStringLiteral("m"), 10'000'000));
  project.sequence.audioTracks[0].clips.push_back(makeClip(QStringLiteral("a"), 0, 300, QStringLiteral("m")));
  host.setProject(project);
  host.setScale(2.0);
  const QImage image = host.grab();
  host.pictures.setWaveform(nullptr);
  const QImage flat = host.grab();
  const TimelineView::Lane& lane = host.view->laneLayout()[1];
  const QRect r = host.view->clipRect(host.document.sequence().audioTracks[0].clips[0], lane);
  const QRect content(QPoint(r.left(), r.top() + 17), r.bottomRight());
  // Rows of a column where the waveform differs from the flat line drawn without peaks.
  auto extent = [&](int x) {
    int rows = 0;
    for (int y = content.top(); y <= content.bottom(); ++y) rows += pixelAt(image, x, y) != pixelAt(flat, x, y);
    return rows;
  };
  const int quiet = extent(r.left() + 40);
  const int mid = extent(r.left() + 300);
  const int loud = extent(r.left() + 580);
  EXPECT_LT(quiet, mid);
  EXPECT_LT(mid, loud);
  EXPECT_GE(loud, content.height() - 8);
}

TEST(TimelinePaint, TransitionNamesShowOnlyWhenWide) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    s.videoTracks[0].clips.push_back(makeClip(QStringLiteral("a"), 0, 60));
    s.videoTracks[0].clips.push_back(makeClip(QStringLiteral("b"), 60, 60));
    Transition t;
    t.id = QStringLiteral("t");
    t.from = QStringLiteral("a");
    t.to = QStringLiteral("b");
    t.duration = 36;  // 72 px at scale 2
    s.videoTracks[0].transitions.push_back(t);
  });
  host.setScale(2.0);
  const Track& track = host.document.sequence().videoTracks[0];
  const QRect wide = host.view->transitionRect(track.transitions[0], track, host.view->laneLayout()[0]);
  EXPECT_EQ(wide.width(), 72);
  const QImage withName = host.grab();
  host.setScale(2.0);
  host.setSequence([](Sequence& s) { s.videoTracks[0].transitions[0].duration = 34; });
  host.setScale(2.0);
  const QImage iconOnly = host.grab();
  // The name is drawn under the icon: the band below the centre differs when the name is drawn.
  const int cx = wide.center().x();
  auto changed = [&](const QImage& img) {
    int n = 0;
    for (int x = cx - 25; x <= cx + 25; ++x)
      for (int y = wide.center().y() + 10; y <= wide.center().y() + 15; ++y) n += pixelAt(img, x, y).lightness() > 200;
    return n;
  };
  EXPECT_GT(changed(withName), 5);
  EXPECT_EQ(changed(iconOnly), 0);
}

TEST(TimelinePaint, KeyframeMarksOnlyInsideTheVisiblePartOfATrimmedClip) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    Clip c = makeClip(QStringLiteral("c"), 100, 30);
    // Keys at clip-local 5, 20 and 40; the clip is 30 frames long, so 40 lies beyond its end.
    for (qint64 k : {5, 20, 40}) c.keyframes[QStringLiteral("transform.opacity")].keys.push_back({k, 1.0});
    s.videoTracks[0].clips.push_back(c);
  });
  host.document.setSelection({QStringLiteral("c")});
  host.setScale(2.0);
  const Clip& clip = host.document.sequence().videoTracks[0].clips[0];
  const auto marks = host.view->keyframeMarks(clip, host.view->laneLayout()[0]);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].localFrame, 5);
  EXPECT_EQ(marks[1].localFrame, 20);
  EXPECT_EQ(marks[1].x, host.view->xForFrame(120));
  // The hit test grabs exactly the drawn marks.
  EXPECT_EQ(host.view->hitTest({marks[1].x + 3, marks[1].y}).zone, 9);
  EXPECT_EQ(host.view->hitTest({host.view->xForFrame(140), marks[1].y}).zone, 6);
  const QImage image = host.grab();
  EXPECT_EQ(pixelAt(image, marks[0].x, marks[0].y), themeColour(6));
}

TEST(TimelinePaint, RepeatingAnimationMarksSitWhereTheyAreSeen) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    Clip c = makeClip(QStringLiteral("c"), 100, 60);
    c.animationRepeat = 20;
    c.timeAtStart = 5;
    c.keyframes[QStringLiteral("transform.opacity")].keys.push_back({2, 1.0});
    s.videoTracks[0].clips.push_back(c);
  });
  host.setScale(2.0);
  const Clip& clip = host.document.sequence().videoTracks[0].clips[0];
  const auto marks = host.view->keyframeMarks(clip, host.view->laneLayout()[0]);
  ASSERT_EQ(marks.size(), 1u);
  // Animation frame 2 is first seen 3 frames before the start's phase 5 comes round again: at 117.
  EXPECT_EQ(marks[0].timelineFrame, 117);
  EXPECT_EQ(clip.keyframeTimelineFrame(2), 117);
}

TEST(TimelinePaint, SubtitleItemsShowTheirText) {
  TimelineHost host;
  host.setSequence([](Sequence& s) {
    SubtitleTrack t = SubtitleTrack::makeNew();
    t.items.push_back({QStringLiteral("s1"), 30, 120, QStringLiteral("Hello there")});
    s.subtitleTracks.push_back(t);
  });
  host.setScale(2.0);
  const TimelineView::Lane& lane = host.view->laneLayout()[0];
  const QRect r = host.view->subtitleItemRect(host.document.sequence().subtitleTracks[0].items[0], lane);
  const QImage image = host.grab();
  int textPixels = 0;
  for (int x = r.left() + 5; x < r.left() + 80; ++x)
    for (int y = r.top(); y <= r.bottom(); ++y) textPixels += pixelAt(image, x, y).lightness() > 150;
  EXPECT_GT(textPixels, 20);
  const TimelineView::HitResult hit = host.view->hitTest(r.center());
  EXPECT_EQ(hit.zone, 8);
  EXPECT_EQ(hit.itemId, QStringLiteral("s1"));
}

TEST(TimelinePaint, EmptyHintOnlyWhenTheLibraryHoldsMedia) {
  TimelineHost host;
  const QImage empty = host.grab();
  const QRect textBox(180, 150, 920, 80);  // right of the playhead
  auto lightPixels = [&](const QImage& img) {
    int n = 0;
    for (int x = textBox.left(); x <= textBox.right(); ++x)
      for (int y = textBox.top(); y <= textBox.bottom(); ++y) n += img.pixelColor(x, y).lightness() > 120;
    return n;
  };
  EXPECT_EQ(lightPixels(empty), 0);
  Project project = host.document.project();
  project.media.push_back(makeMedia(QStringLiteral("m"), 10'000'000));
  host.setProject(project);
  EXPECT_GT(lightPixels(host.grab()), 50);
}

}  // namespace
}  // namespace kd
