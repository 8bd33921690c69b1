// Drops on the view with hand-built payloads: media ids from the bin (preview and one step), files
// from the desktop, and library cards (transitions at cuts, effects on clips and as effect clips).

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "render/effect_catalogue.h"
#include "support/test_support.h"
#include "tests/ui/timeline/timeline_fixture.h"

namespace kd {
namespace {

using test::makeClip;
using test::makeMedia;
using test::TimelineHost;

// Sends drag enter, a drag move and optionally the drop at a viewport point; returns whether the
// last drag event was accepted.
struct DragResult {
  // Shows whether the view takes this kind of payload at all; the tests read it for files, media
  // ids and plain text.
  bool enterAccepted = false;
  // Shows whether this spot suits the payload: a transition too far from a cut is refused here.
  bool moveAccepted = false;
};
// Sends the events straight to the viewport, without a real drag loop, so each is handled before
// the next line runs. The move is sent even if the enter was refused. The events do not own the
// payload, which the caller must keep alive.
DragResult dragOver(QWidget* viewport, QMimeData* data, QPoint pos) {
  DragResult result;
  QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  result.enterAccepted = enter.isAccepted();
  QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  result.moveAccepted = move.isAccepted();
  return result;
}
// Delivers the drop whether or not the drag before it was accepted, which lets tests show that
// dropping on a refused spot changes nothing.
void dropAt(QWidget* viewport, QMimeData* data, QPoint pos) {
  QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
}

// The caller owns the returned object; the tests hold it in a unique_ptr and may reuse it for
// several drags.
QMimeData* payload(const char* type, const QString& text) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(type), text.toUtf8());
  return data;
}

// Three 3 s (90 frame) picture-and-sound items a, b, c in the library.
struct BinFixture : TimelineHost {
  // Edits a copy of the project and hands it back through setProject.
  BinFixture() {
    Project p = document.project();
    for (const char* id : {"a", "b", "c"}) p.media.push_back(makeMedia(QString::fromLatin1(id), 3'000'000));
    setProject(p);
    setScale(2.0);
  }
};

TEST(TimelineDrops, MediaFromTheBinPreviewsThenLandsAsOneStep) {
  BinFixture host;
  // The ids are separated by line breaks. The empty line between b and c must be skipped, so three
  // items arrive, not four.
  std::unique_ptr<QMimeData> data(payload("application/x-kadrelino-media-ids", QStringLiteral("a\nb\n\nc")));
  // Frame 0 starts at x 168 and a frame is 2 pixels wide, so (169 - 168) / 2 still gives frame 0.
  const QPoint overV1(169, 60);  // frame 0 on V1
  const DragResult drag = dragOver(host.viewport(), data.get(), overV1);
  EXPECT_TRUE(drag.enterAccepted);
  EXPECT_TRUE(drag.moveAccepted);
  ASSERT_TRUE(host.view->hasPreview());
  auto starts = [](const Track& t) {
    std::vector<qint64> s;
    for (const Clip& c : t.clips) s.push_back(c.start);
    return s;
  };
  // Copied, because the drop below ends the preview. The document itself is untouched so far,
  // which the step count of 0 confirms.
  const Sequence preview = host.view->shownSequence();
  // The items are laid end to end: each lasts 90 frames, so they start at 0, 90 and 180, with the
  // sounds at the same frames.
  EXPECT_EQ(starts(preview.videoTracks[0]), (std::vector<qint64>{0, 90, 180}));
  EXPECT_EQ(starts(preview.audioTracks[0]), (std::vector<qint64>{0, 90, 180}));
  EXPECT_EQ(host.steps(), 0);

  dropAt(host.viewport(), data.get(), overV1);
  EXPECT_FALSE(host.view->hasPreview());
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Add Clips")});
  const Sequence& seq = host.document.sequence();
  EXPECT_EQ(starts(seq.videoTracks[0]), (std::vector<qint64>{0, 90, 180}));
  EXPECT_EQ(starts(seq.audioTracks[0]), (std::vector<qint64>{0, 90, 180}));
  EXPECT_EQ(seq.videoTracks[0].clips[1].mediaId, QStringLiteral("b"));
  // Three pictures and three sounds; the whole drop ends up selected.
  EXPECT_EQ(host.document.selection().size(), 6);
  for (const auto* list : {&seq.videoTracks, &seq.audioTracks})
    for (const Clip& c : (*list)[0].clips) EXPECT_TRUE(host.document.selection().contains(c.id));
  // Each picture is linked to its sound.
  EXPECT_FALSE(seq.videoTracks[0].clips[0].linkId.isEmpty());
  EXPECT_EQ(seq.videoTracks[0].clips[0].linkId, seq.audioTracks[0].clips[0].linkId);
}

TEST(TimelineDrops, OneItemIsAddClipAndLeavingRemovesThePreview) {
  BinFixture host;
  std::unique_ptr<QMimeData> data(payload("application/x-kadrelino-media-ids", QStringLiteral("b")));
  dragOver(host.viewport(), data.get(), {300, 60});
  EXPECT_TRUE(host.view->hasPreview());
  QDragLeaveEvent leave;
  QApplication::sendEvent(host.viewport(), &leave);
  EXPECT_FALSE(host.view->hasPreview());
  // The leave ended the first drag, so the drop needs a new enter and move before it.
  dragOver(host.viewport(), data.get(), {300, 60});
  dropAt(host.viewport(), data.get(), {300, 60});
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Add Clip")});
  // The drop at x 300 lands on frame (300 - 168) / 2 = 66.
  EXPECT_EQ(host.document.sequence().videoTracks[0].clips[0].start, 66);
}

TEST(TimelineDrops, UnknownIdsAreSkippedAndOtherPayloadsRefused) {
  BinFixture host;
  std::unique_ptr<QMimeData> unknown(payload("application/x-kadrelino-media-ids", QStringLiteral("nope")));
  // Acceptance is not checked here, just that an id missing from the library adds no step.
  dragOver(host.viewport(), unknown.get(), {300, 60});
  dropAt(host.viewport(), unknown.get(), {300, 60});
  EXPECT_EQ(host.steps(), 0);
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  EXPECT_FALSE(dragOver(host.viewport(), &text, {300, 60}).enterAccepted);
}

TEST(TimelineDrops, DesktopFilesGoToTheMainWindow) {
  BinFixture host;
  QStringList paths;
  qint64 frame = -2;
  // The starting value -2 means that no signal has come; -1 would not do, since the view itself
  // sends it for some drops.
  int videoTrack = -2;
  int audioTrack = -2;
  QObject::connect(host.view.get(), &TimelineView::filesDropped, [&](const QStringList& p, qint64 f, int v, int a) {
    paths = p;
    frame = f;
    videoTrack = v;
    audioTrack = a;
  });
  const QString file = test::scratchDir() + QStringLiteral("/dropped.mp4");
  ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=size=160x90:rate=30:duration=1"), file}));
  QMimeData data;
  // One local file and one web address: just the local path may reach the signal.
  data.setUrls({QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.com/x.mp4"))});
  // Frame 45 lies at x 168 + 2 * 45 = 258, and y 120 is on the A1 lane.
  const QPoint overA1(168 + 2 * 45, 120);
  EXPECT_TRUE(dragOver(host.viewport(), &data, overA1).enterAccepted);
  EXPECT_FALSE(host.view->hasPreview());  // files show the import line, not a preview
  dropAt(host.viewport(), &data, overA1);
  EXPECT_EQ(paths, QStringList{file});
  EXPECT_EQ(frame, 45);
  // The pointer is over an audio lane, yet the signal names a video track as well, so the receiver
  // can place both parts of a file.
  EXPECT_EQ(videoTrack, 0);
  EXPECT_EQ(audioTrack, 0);
  // A drop of web addresses only still tells the main window, with no paths.
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("http://example.com/clip.mp4"))});
  dragOver(host.viewport(), &web, overA1);
  // Reset so that the 45 checked below can only come from the second signal.
  frame = -2;
  dropAt(host.viewport(), &web, overA1);
  EXPECT_TRUE(paths.isEmpty());
  EXPECT_EQ(frame, 45);
  EXPECT_EQ(host.steps(), 0);
}

// Touching clips 0-60 and 60-120 on V1 (x 168..288..408), a sound clip on A1, and two effects of
// our own in the catalogue.
struct LibraryFixture : TimelineHost {
  LibraryFixture() {
    // The effect catalogue is shared by the whole process while this fixture is built many times,
    // so a static initialiser registers the two effects once.
    static const bool registered = [] {
      EffectDefinition glow;
      glow.id = QStringLiteral("test_glow");
      glow.name = QStringLiteral("Glow");
      glow.category = QStringLiteral("Stylize");
      registerEffect(mutableEffectCatalogue(), std::move(glow));
      EffectDefinition echo;
      echo.id = QStringLiteral("audio.test_echo");
      echo.name = QStringLiteral("Echo");
      echo.kind = EffectDefinition::Audio;
      registerEffect(mutableEffectCatalogue(), std::move(echo));
      return true;
    }();
    (void)registered;
    setSequence([](Sequence& s) {
      // The first clip ends where the second begins, which makes the cut at frame 60, or x 168 + 2
      // * 60 = 288.
      s.videoTracks[0].clips = {makeClip(QStringLiteral("a"), 0, 60), makeClip(QStringLiteral("b"), 60, 60)};
      s.audioTracks[0].clips = {makeClip(QStringLiteral("s"), 0, 60)};
    });
    setScale(2.0);
  }
};

TEST(TimelineDrops, TransitionDropsOnTheNearestCut) {
  LibraryFixture host;
  std::unique_ptr<QMimeData> data(payload("application/x-kadrelino-transition", QStringLiteral("crossfade")));
  // Ten pixels are 5 frames from the cut, near enough to be accepted; the 25 pixels used further
  // down are not.
  const QPoint near(288 + 10, 60);
  EXPECT_TRUE(dragOver(host.viewport(), data.get(), near).moveAccepted);
  dropAt(host.viewport(), data.get(), near);
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Add Transition")});
  const Track& track = host.document.sequence().videoTracks[0];
  ASSERT_EQ(track.transitions.size(), 1u);
  EXPECT_EQ(track.transitions[0].duration, 30);
  EXPECT_EQ(track.transitions[0].from, QStringLiteral("a"));
  EXPECT_EQ(host.document.selection(), QSet<QString>{track.transitions[0].id});

  // A second fixture starts with an empty history, so the step count of 0 speaks for the refused
  // drop alone.
  LibraryFixture far;
  const QPoint away(288 + 25, 60);
  EXPECT_FALSE(dragOver(far.viewport(), data.get(), away).moveAccepted);
  dropAt(far.viewport(), data.get(), away);
  EXPECT_EQ(far.steps(), 0);
  EXPECT_TRUE(far.document.sequence().videoTracks[0].transitions.empty());
}

TEST(TimelineDrops, EffectsGoOnMatchingClipsOrBecomeEffectClips) {
  LibraryFixture host;
  std::unique_ptr<QMimeData> glow(payload("application/x-kadrelino-effect", QStringLiteral("test_glow")));
  // On empty V1 space: a 90-frame effect clip.
  const QPoint empty(168 + 2 * 200, 60);
  EXPECT_TRUE(dragOver(host.viewport(), glow.get(), empty).moveAccepted);
  dropAt(host.viewport(), glow.get(), empty);
  EXPECT_EQ(host.document.history().texts(), QStringList{QStringLiteral("Add Glow Effect Clip")});
  // Searches every video track, so the test does not depend on which one received the clip. The
  // pointer leads into the document's sequence, so it is used before the next drop edits that.
  const Clip* effectClip = nullptr;
  for (const Track& t : host.document.sequence().videoTracks)
    for (const Clip& c : t.clips)
      if (c.kind == ClipKind::Adjustment) effectClip = &c;
  ASSERT_NE(effectClip, nullptr);
  EXPECT_EQ(effectClip->start, 200);
  EXPECT_EQ(effectClip->duration, 90);
  EXPECT_EQ(host.document.selection(), QSet<QString>{effectClip->id});
  // On a video clip: added to it.
  dragOver(host.viewport(), glow.get(), {200, 60});
  // x 200 is frame (200 - 168) / 2 = 16, inside clip a.
  dropAt(host.viewport(), glow.get(), {200, 60});
  EXPECT_EQ(host.document.history().undoText(), QStringLiteral("Add Glow"));
  ASSERT_EQ(host.document.sequence().findClip(QStringLiteral("a"))->effects.size(), 1u);
  // An audio effect over a video clip is refused during the drag and does nothing when dropped.
  std::unique_ptr<QMimeData> echo(payload("application/x-kadrelino-effect", QStringLiteral("audio.test_echo")));
  EXPECT_FALSE(dragOver(host.viewport(), echo.get(), {200, 60}).moveAccepted);
  // Two steps are already in the history, so the count is compared with itself and not with 0.
  const int before = host.steps();
  dropAt(host.viewport(), echo.get(), {200, 60});
  EXPECT_EQ(host.steps(), before);
  // Over the sound clip it is accepted.
  EXPECT_TRUE(dragOver(host.viewport(), echo.get(), {200, 120}).moveAccepted);
}

TEST(TimelineDrops, TitlesAndSoundsAreHandedToTheMainWindow) {
  LibraryFixture host;
  QString title;
  int titleTrack = -2;
  QObject::connect(host.view.get(), &TimelineView::titleDropped, [&](const QString& id, qint64, int track) {
    title = id;
    titleTrack = track;
  });
  int soundTrack = -2;
  QObject::connect(host.view.get(), &TimelineView::soundDropped, [&](const QString&, qint64, int track) { soundTrack = track; });
  auto dragAndDrop = [&](QMimeData* data, QPoint pos) {
    dragOver(host.viewport(), data, pos);
    dropAt(host.viewport(), data, pos);
  };
  std::unique_ptr<QMimeData> t(payload("application/x-kadrelino-title", QStringLiteral("lower_third")));
  dragAndDrop(t.get(), {300, 120});  // over an audio lane: a free video track
  EXPECT_EQ(title, QStringLiteral("lower_third"));
  // No existing video track is chosen, which the signal tells as -1; over V1 the next drop gives
  // track 0.
  EXPECT_EQ(titleTrack, -1);
  dragAndDrop(t.get(), {300, 60});
  EXPECT_EQ(titleTrack, 0);
  std::unique_ptr<QMimeData> sound(payload("application/x-kadrelino-sound", QStringLiteral("riser")));
  dragAndDrop(sound.get(), {300, 60});
  // The mirror image of the title: over a video lane a sound gets no track, over A1 it gets track
  // 0.
  EXPECT_EQ(soundTrack, -1);
  dragAndDrop(sound.get(), {300, 120});
  EXPECT_EQ(soundTrack, 0);
  // A sound the library does not have is taken but handed to nobody.
  soundTrack = -2;
  // The id differs from "riser" in its capital letter alone, so the lookup is case-sensitive, and
  // soundTrack keeps its -2 because no signal comes.
  std::unique_ptr<QMimeData> unknown(payload("application/x-kadrelino-sound", QStringLiteral("Riser")));
  dragAndDrop(unknown.get(), {300, 120});
  EXPECT_EQ(soundTrack, -2);
  // The view just emits signals for titles and sounds; none of these drops may edit the document.
  EXPECT_EQ(host.steps(), 0);
}

}  // namespace
}  // namespace kd
