// The effect preview with the real playback controller and viewer: which clip it takes, the loop over
// that clip in a copy of the project, the picture preview without clips, and every way it ends.

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "model/document/project_document.h"
#include "model/io/project_json.h"
#include "playback/audio_backend.h"
#include "playback/playback_controller.h"
#include "playback/snapshot_block.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "render/effects/presets/color_grades.h"
#include "support/wait_for.h"
#include "ui/effect_preview.h"

namespace kd {
namespace {

using test::waitFor;

// Runs EffectPreview against a live PlaybackController and ViewerPanel over a small project held
// in memory. Each test calls build(), which fills the document before the controller, panel and
// preview are created on it, then starts a preview and reads the outcome from the signals, the
// viewer's badge and the controller's state. A clip preview makes the controller play a changed
// copy of the project, while a preview without video clips only replaces the picture on the
// canvas. Clip starts and lengths count frames, so a clip at 100 with length 100 ends at 200.
Clip clipAt(const char* id, qint64 start, qint64 duration) {
  Clip clip;
  clip.id = QString::fromLatin1(id);
  clip.mediaId = QStringLiteral("missing");
  clip.start = start;
  clip.duration = duration;
  return clip;
}

class EffectPreviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installBuiltInEffectParts(); }
  void SetUp() override {
    setAudioBackend(makeStandInAudioBackend({}));
    QSettings().clear();
  }
  // Takes things down in the reverse of the order in build(): the preview was given pointers to
  // the panel and the controller, and the panel one to the controller, so each goes before what it
  // was given.
  void TearDown() override {
    preview.reset();
    panel.reset();
    controller.reset();
    setAudioBackend(nullptr);
  }
  // V1 and V2 with the given clips, and an audio track with one clip.
  void build(std::vector<Clip> v1, std::vector<Clip> v2, bool withVideoTracks = true) {
    Project project;
    if (withVideoTracks) {
      project.sequence.videoTracks.emplace_back(TrackKind::Video, 0);
      project.sequence.videoTracks.emplace_back(TrackKind::Video, 1);
      project.sequence.videoTracks[0].clips = std::move(v1);
      project.sequence.videoTracks[1].clips = std::move(v2);
    }
    // The audio clip is added in both cases, so a project without video tracks still has 300
    // frames of content and is not simply empty.
    project.sequence.audioTracks.emplace_back(TrackKind::Audio, 0);
    project.sequence.audioTracks[0].clips = {clipAt("voice", 0, 300)};
    document.replaceProject(project, QString());
    controller = std::make_unique<PlaybackController>(&document);
    panel = std::make_unique<ViewerPanel>(&document, controller.get());
    panel->resize(960, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    preview = std::make_unique<EffectPreview>(&document, controller.get(), panel.get(), nullptr);
  }
  QLabel* badge() const { return panel->findChild<QLabel*>(QStringLiteral("previewBadge")); }
  QByteArray projectJson() const {
    return QJsonDocument(writeProjectJson(document.project(), QString())).toJson(QJsonDocument::Compact);
  }

  ProjectDocument document;
  std::unique_ptr<PlaybackController> controller;
  std::unique_ptr<ViewerPanel> panel;
  std::unique_ptr<EffectPreview> preview;
};

TEST_F(EffectPreviewTest, WithoutVideoClipsThePicturePlaysUnderTheBannerForFiveSeconds) {
  build({}, {}, false);
  // The spies are connected before the call, because started is expected to have been emitted by
  // the time previewEffect() returns.
  QSignalSpy started(preview.get(), &EffectPreview::started);
  QSignalSpy finished(preview.get(), &EffectPreview::finished);
  std::vector<double> positions;
  QImage shown;
  preview->previewEffect(QStringLiteral("vignette"));
  ASSERT_EQ(started.count(), 1);
  EXPECT_EQ(started.at(0).at(0).toString(), QStringLiteral("Vignette"));
  ASSERT_NE(badge(), nullptr);
  EXPECT_TRUE(badge()->isVisible());
  EXPECT_EQ(badge()->text(), QStringLiteral("▶  Preview: Vignette   ·   Esc to stop"));
  EXPECT_EQ(badge()->textFormat(), Qt::PlainText);
  shown = panel->canvas()->image();
  EXPECT_EQ(shown.size(), QSize(960, 540));
  EXPECT_FALSE(controller->previewActive());  // the project is not played
  // Frames follow on the 33 ms tick; the picture changes as vignette's frames go by.
  const qint64 before = shown.cacheKey();
  // QImage::cacheKey() changes when the image is replaced or modified, so a new key proves another
  // frame without comparing pixels.
  ASSERT_TRUE(waitFor([&] { return panel->canvas()->image().cacheKey() != before; }, 1000));
  ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, EffectPreview::kDurationMs + 2000));
  EXPECT_FALSE(badge()->isVisible());
  EXPECT_FALSE(preview->isActive());
}

TEST_F(EffectPreviewTest, TheClipIsTheFirstSelectedThenTheTopOneUnderThePlayheadThenTheEarliest) {
  build({clipAt("low", 50, 100), clipAt("early", 0, 20)}, {clipAt("high", 60, 100)});
  // The list names "high" first, yet "low" is expected, so the pick does not follow the order
  // given here. "low" is on the lower track and also starts earlier, at 50 against 60.
  document.setSelection({QStringLiteral("high"), QStringLiteral("low")});
  EXPECT_EQ(preview->pickClip(), QStringLiteral("low"));
  document.setSelection({});
  // Frame 70 lies in both "low" (50 to 150) and "high" (60 to 160), and the upper track wins.
  controller->seek(70);
  EXPECT_EQ(preview->pickClip(), QStringLiteral("high"));
  // Frame 400 is past the last video clip, which ends at 160, so the choice falls to the clip that
  // starts at 0.
  controller->seek(400);
  EXPECT_EQ(preview->pickClip(), QStringLiteral("early"));
}

TEST_F(EffectPreviewTest, AClipPreviewLoopsOverACopyAndEveryEndPutsThePlayheadBack) {
  build({clipAt("a", 100, 100)}, {});
  const QByteArray original = projectJson();
  struct Case {
    const char* how;
    qint64 playhead;
    qint64 loopStart;
  };
  // The clip covers 100 to 200. A playhead at 150 is inside it, so the loop starts there; one at
  // 40 is outside, so the loop starts at the clip's first frame, 100. The edit comes last because
  // it leaves clip "b" in the document, which would spoil the comparison with the original in a
  // later round.
  for (const Case& c : {Case{"escape", 150, 150}, Case{"pause", 40, 100}, Case{"edit", 150, 150}}) {
    SCOPED_TRACE(c.how);
    controller->seek(c.playhead);
    QSignalSpy finished(preview.get(), &EffectPreview::finished);
    preview->previewEffect(QStringLiteral("vignette"));
    ASSERT_TRUE(preview->isActive());
    EXPECT_TRUE(controller->previewActive());
    EXPECT_TRUE(controller->playing);
    EXPECT_EQ(controller->currentFrame, c.loopStart);
    // Reaching the clip's end goes back to where the loop starts.
    controller->seek(200);
    EXPECT_EQ(controller->currentFrame, c.loopStart);
    if (QLatin1String(c.how) == QLatin1String("escape")) {
      QTest::keyClick(panel->window(), Qt::Key_Escape);
    } else if (QLatin1String(c.how) == QLatin1String("pause")) {
      controller->pause();
    } else {
      ASSERT_TRUE(document.edit(QStringLiteral("Move"), [](Sequence& sequence) {
        // The clip already starts at 100, so this line changes nothing; the added clip "b" is what
        // alters the document.
        sequence.findClip(QStringLiteral("a"))->start = 100;
        sequence.videoTracks[1].clips.push_back(clipAt("b", 500, 10));
        return true;
      }));
    }
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(preview->isActive());
    EXPECT_FALSE(controller->previewActive());
    EXPECT_FALSE(controller->playing);
    // The playhead returns to where it stood before the preview, not to the loop start: 40 in the
    // pause round, though that loop began at 100.
    EXPECT_EQ(controller->currentFrame, c.playhead);
    EXPECT_FALSE(badge()->isVisible());
    if (QLatin1String(c.how) != QLatin1String("edit")) {
      EXPECT_EQ(projectJson(), original);
    }
  }
}

TEST_F(EffectPreviewTest, ASecondCardEndsTheFirstAndSomeCardsDoNothing) {
  build({clipAt("a", 0, 100)}, {});
  QSignalSpy started(preview.get(), &EffectPreview::started);
  QSignalSpy finished(preview.get(), &EffectPreview::finished);
  // Two spies count separately and cannot show which signal came first, so both signals also
  // append to one list.
  QStringList order;
  QObject::connect(preview.get(), &EffectPreview::started, [&order](const QString& name) { order << name; });
  QObject::connect(preview.get(), &EffectPreview::finished, [&order] { order << QStringLiteral("finished"); });
  preview->previewEffect(QStringLiteral("vignette"));
  const EffectDefinition* blur = findEffect(effectCatalogue(), QStringLiteral("blur"));
  ASSERT_NE(blur, nullptr);
  preview->previewEffect(QStringLiteral("blur"));
  EXPECT_EQ(order, QStringList({QStringLiteral("Vignette"), QStringLiteral("finished"), blur->name}));

  // An audio effect and an unknown id leave the running preview alone.
  QString audio;
  // Each pass overwrites the id, so the last audio effect is used; the check below stops the test
  // if there is none.
  for (const EffectDefinition* definition : effectsOfKind(effectCatalogue(), EffectDefinition::Audio))
    audio = definition->id;
  ASSERT_FALSE(audio.isEmpty());
  preview->previewEffect(audio);
  preview->previewEffect(QStringLiteral("no-such-effect"));
  preview->previewEffect(QStringLiteral("stack:x"));
  EXPECT_EQ(started.count(), 2);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(preview->isActive());
  preview->stop();
  EXPECT_EQ(finished.count(), 2);
}

TEST_F(EffectPreviewTest, AGradeIsPreviewedOnTheClipThroughItsColourEffects) {
  build({clipAt("a", 0, 100)}, {});
  const QByteArray original = projectJson();
  ColorGrade warm;
  for (const ColorGrade& grade : builtInColorGrades())
    if (grade.id == QLatin1String("builtin.warm")) warm = grade;
  ASSERT_FALSE(warm.id.isEmpty());
  preview->previewPreset(warm.stack, warm.name);
  ASSERT_TRUE(controller->previewActive());
  // The controller plays a copy whose clip carries the grade; the document's clip does not.
  const std::shared_ptr<const Project> played = controller->snapshotBlock()->read();
  ASSERT_NE(played, nullptr);
  const Clip* copied = played->sequence.findClip(QStringLiteral("a"));
  ASSERT_NE(copied, nullptr);
  // Applying the same stack to a separate copy of the clip gives the expected number of effects,
  // so the test does not depend on how many the grade produces.
  Clip expected = *document.sequence().findClip(QStringLiteral("a"));
  applyColorGrade(expected, warm.stack);
  ASSERT_EQ(copied->effects.size(), expected.effects.size());
  EXPECT_EQ(copied->effects.front().type, QStringLiteral("color_correction"));
  EXPECT_TRUE(document.sequence().findClip(QStringLiteral("a"))->effects.empty());
  preview->stop();
  EXPECT_EQ(projectJson(), original);
}

}  // namespace
}  // namespace kd
