// Steps 5 and 6 of the acceptance run: two cameras synced by their sound into a multicam clip, cut by
// who speaks and switched in the Multicam panel; the beats of the music and clips cut on them.

#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QPushButton>
#include <QTest>

#include "acceptance_steps.h"
#include "model/document/project_document.h"
#include "smart/beat_times.h"
#include "smart/ui/multicam_panel.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"

namespace kd::test::acceptance {
namespace {

using A = Acceptance;

// Where the cameras go: after the edited talk, on the timeline's first two video tracks.
constexpr qint64 kCamerasAt = 900;

// Returns the id of the first compound clip, in track order, that starts at frame 900 or later,
// and an empty string while there is none, which lets a wait poll it. After the clip has been cut
// several pieces can match, and the first one found wins.
QString multicamPicture() {
  for (const Track& track : A::sequence().videoTracks)
    for (const Clip& clip : track.clips)
      if (clip.kind == ClipKind::Compound && clip.start >= kCamerasAt) return clip.id;
  return {};
}

}  // namespace

void multicamSyncCutAndSwitch() {
  MainWindow& window = A::window();
  TimelineView* view = window.timelineView();
  const QString talkId = A::mediaNamed(QStringLiteral("talk.mp4"));
  const QString cam2Id = A::mediaNamed(QStringLiteral("cam2.mp4"));
  ASSERT_FALSE(cam2Id.isEmpty());
  if (A::sequence().videoTracks.size() < 2) {
    ASSERT_TRUE(choose(window, QStringLiteral("timeline.addVideoTrack")));
  }
  // choose() reports that the entry was clicked, not what the command did, so the track count is
  // checked by itself. The drop on lane 1 below needs the second track.
  ASSERT_GE(A::sequence().videoTracks.size(), 2u);
  // Both cameras dropped at the same frame, the second on V2: their sound says how they line up.
  A::dragFromBin(talkId, view->lanePoint(0, 0, kCamerasAt + 30), view->lanePoint(0, 0, kCamerasAt));
  A::dragFromBin(cam2Id, view->lanePoint(0, 1, kCamerasAt + 30), view->lanePoint(0, 1, kCamerasAt));
  const Clip* one = nullptr;
  // Earlier steps left pieces of the talk near the start of the timeline, so the new clip is told
  // apart by its place. The 30 frames of slack accept a start from frame 870 on, should the drop
  // land a little early.
  for (const Clip* clip : A::clipsOf(talkId))
    if (clip->start >= kCamerasAt - 30) one = clip;
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(A::clipsOf(cam2Id).size(), 1u);
  // The ids are copied out here because the clip pointers lead into the document, which the
  // command below edits. From here on the two clips are named by id.
  const QString oneId = one->id;
  const QString twoId = A::clipsOf(cam2Id).front()->id;
  A::clickClip(oneId);
  A::clickClip(twoId, Qt::ControlModifier);
  // The command is meant for both clips at once. A Ctrl+click that missed shows up here at once
  // instead of as a wait of 60 seconds that runs out.
  ASSERT_TRUE(A::document().selection().contains(oneId));
  ASSERT_TRUE(A::document().selection().contains(twoId));
  ASSERT_TRUE(choose(window, QStringLiteral("timeline.makeMulticam")));
  // The command's handler may return before the sound has been compared, so the new clip is polled
  // for.
  ASSERT_TRUE(waitFor([] { return !multicamPicture().isEmpty(); }, 60000));
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Create Multicam Clip"));
  const Sequence* nested = nullptr;
  for (const Sequence& compound : A::sequence().compounds)
    if (compound.multicam) nested = &compound;
  ASSERT_NE(nested, nullptr);
  ASSERT_EQ(nested->videoTracks.size(), 2u);
  ASSERT_FALSE(nested->videoTracks[0].clips.empty());
  ASSERT_FALSE(nested->videoTracks[1].clips.empty());
  // cam2 hears everything 1.3 s later, so it starts 1.3 s earlier (within one frame).
  const Clip& first = nested->videoTracks[0].clips[0];
  const Clip& second = nested->videoTracks[1].clips[0];
  // Start minus source in-point, both in frames at 30 per second, is the frame where the first
  // moment of the recording would lie, so a trimmed head does not change the result. With a delay
  // of 1.3 s, starts of 39 and 0 without trimming give 39. So do two starts at 0 with the second
  // in-point at 1300000 us: 0 - (0 - 39) = 39.
  const double offset = double((first.start - first.sourceInUs * 30 / 1000000) - (second.start - second.sourceInUs * 30 / 1000000));
  EXPECT_NEAR(offset, kSecondCameraDelay * 30, 1.0);
  keepPicture(window, QStringLiteral("05a_multicam_made"));

  // Cut by Who Speaks on the multicam clip.
  const QString picture = multicamPicture();
  A::clickClip(picture);
  int cutSteps = A::document().history().index();
  {
    // The driver has to exist before choose(), which does not return while a modal dialog is up.
    // It calls back every 30 ms, also with other windows, hence the name check and the "answered"
    // property that keeps OK from being clicked twice. The picture comes before the click that
    // closes the dialog.
    ModalDriver driver([](QWidget* modal) {
      if (modal->objectName() != QStringLiteral("speakerCutDialog") || modal->property("answered").toBool()) return;
      modal->setProperty("answered", true);
      keepWidgetPicture(modal, QStringLiteral("05b_cut_by_who_speaks"));
      QTest::mouseClick(modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    ASSERT_TRUE(choose(window, QStringLiteral("timeline.cutBySpeaker")));
    // The dialog closing does not prove that the cut is done, but a higher history index does. The
    // driver's scope ends right after, which stops its timer before it can report a failure.
    ASSERT_TRUE(waitFor([&] { return A::document().history().index() > cutSteps; }, 60000));
  }
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Cut by Who Speaks"));

  // The Multicam panel shows both cameras; a click on the second cuts to it at the playhead.
  auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dock.multicam"));
  ASSERT_NE(dock, nullptr);
  dock->raise();
  MulticamPanel* panel = window.multicamPanel();
  ASSERT_NE(panel, nullptr);
  const Clip* target = nullptr;
  // The cut may have split the multicam clip, so the piece that starts last on the first track is
  // taken. Its middle is used below: a piece at 1000 that is 60 long gives frame 1030, well away
  // from both cuts.
  for (const Clip& clip : A::sequence().videoTracks[0].clips)
    if (clip.kind == ClipKind::Compound && clip.start >= kCamerasAt && (!target || clip.start > target->start)) target = &clip;
  ASSERT_NE(target, nullptr);
  const qint64 at = target->start + target->duration / 2;
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->xForFrame(at), 8));
  ASSERT_TRUE(waitFor([&] { return panel->cameraCount() == 2; }, 5000));
  // Both conditions count: a finished watcher alone does not say that the thumbnails are up to
  // date.
  ASSERT_TRUE(waitFor([&] { return !panel->thumbnailsStale() && panel->thumbnailWatcher().isFinished(); }, 10000));
  // With two cameras numbered 0 and 1 this gives the one not in use. If 0 is current, other is 1,
  // and the undo text reads "Switch to Angle 2" because angles are counted from 1 there.
  const int other = 1 - panel->currentCamera();
  cutSteps = A::document().history().index();
  QTest::mouseClick(panel, Qt::LeftButton, {}, panel->gridLayout(other).center());
  EXPECT_EQ(A::document().history().index(), cutSteps + 1);
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Switch to Angle %1").arg(other + 1));
  EXPECT_EQ(panel->currentCamera(), other);
  keepPicture(window, QStringLiteral("05c_angle_switched"));
}

void beatsDetectedAndCutTo() {
  MainWindow& window = A::window();
  TimelineView* view = window.timelineView();
  const QString musicId = A::mediaNamed(QStringLiteral("music.wav"));
  ASSERT_FALSE(musicId.isEmpty());
  ASSERT_TRUE(choose(window, QStringLiteral("timeline.addAudioTrack")));
  // Takes the added track to be the last one: with three audio tracks the lane is 2. The music is
  // dropped at frame 0 so that its beats run under the talk's first pieces.
  const int lane = int(A::sequence().audioTracks.size()) - 1;
  A::dragFromBin(musicId, view->lanePoint(1, lane, 30), view->lanePoint(1, lane, 0));
  ASSERT_EQ(A::clipsOf(musicId, false).size(), 1u);
  A::clickClip(A::clipsOf(musicId, false).front()->id);
  ASSERT_TRUE(choose(window, QStringLiteral("beat.detect")));
  // Detection goes on after the menu click returns. The undo text checked below shows that a
  // result was stored, which a job count of zero would not.
  ASSERT_TRUE(waitFor([&] { return window.beatJobsRunning() == 0; }, 60000));
  const MediaItem* music = A::document().project().findMedia(musicId);
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Detect Beats"));
  EXPECT_NEAR(music->beats.bpm, 120.0, 0.5);
  // At 120 BPM a beat comes every 0.5 s, so 31 beats span 15 seconds of music.
  ASSERT_GT(music->beats.beats.size(), 30u);

  // The talk's first pieces cut on every beat.
  const QString talkId = A::mediaNamed(QStringLiteral("talk.mp4"));
  const std::vector<const Clip*> pieces = A::clipsOf(talkId);
  ASSERT_FALSE(pieces.empty());
  A::clickClip(pieces.front()->id);
  // The plain click before this starts a new selection and the Ctrl+clicks add to it. Pieces that
  // reach frame 900 are left out, so the camera clips of step 5 stay uncut.
  for (const Clip* piece : pieces)
    if (piece != pieces.front() && piece->end() < kCamerasAt) A::clickClip(piece->id, Qt::ControlModifier);
  const int steps = A::document().history().index();
  ASSERT_TRUE(choose(window, QStringLiteral("beat.cut1")));
  // However many pieces are cut, the command must be a single undo step.
  EXPECT_EQ(A::document().history().index(), steps + 1);
  const std::vector<qint64> beats = timelineBeatTimes(A::document().project(), {});
  int onBeat = 0;
  // The clips are fetched again because the cut changed them. A cut on a beat leaves a piece
  // ending exactly on that frame: with beats at 15 and 30, a clip from 0 to 40 ends up as pieces
  // ending at 15, 30 and 40, two of them on a beat. The binary search needs the beat times in
  // ascending order.
  for (const Clip* clip : A::clipsOf(talkId))
    if (clip->end() < kCamerasAt && std::binary_search(beats.begin(), beats.end(), clip->end())) ++onBeat;
  EXPECT_GE(onBeat, 2);
  keepPicture(window, QStringLiteral("06_cut_to_the_beat"));
}

}  // namespace kd::test::acceptance
