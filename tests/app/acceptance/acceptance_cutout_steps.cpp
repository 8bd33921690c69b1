// Step 7 of the acceptance run: Remove Background on a piece of the talk, worked out in the background
// on the stand-in models, and the piece exported with its transparency.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "acceptance_steps.h"
#include "app/first_video_support.h"
#include "ml/cutout/cutout_jobs.h"
#include "model/document/project_document.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "support/test_support.h"
#include "ui/kit/prompt_seam.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"

namespace kd::test::acceptance {
namespace {

using A = Acceptance;

// The playhead put on a frame by a click on the ruler.
void clickRulerAt(MainWindow& window, qint64 frame) {
  TimelineView* view = window.timelineView();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->xForFrame(frame), 8));
}

// In the Export window: the ProRes card, its transparent background and the In to Out range.
void transparentProRes(QWidget* dialog) {
  auto* formats = dialog->findChild<QComboBox*>(QStringLiteral("exportFormat"));
  ASSERT_NE(formats, nullptr);
  const int prores = formats->findData(QStringLiteral("prores"));
  ASSERT_GE(prores, 0);
  for (QToolButton* card : dialog->findChildren<QToolButton*>(QStringLiteral("formatCard")))
    if (card->property("formatIndex").toInt() == prores) {
      ASSERT_TRUE(card->isEnabled()) << "no ProRes encoder";
      QTest::mouseClick(card, Qt::LeftButton);
    }
  auto* transparent = dialog->findChild<QCheckBox*>(QStringLiteral("exportTransparent"));
  ASSERT_NE(transparent, nullptr);
  ASSERT_TRUE(transparent->isEnabled());
  if (!transparent->isChecked()) transparent->click();
  auto* range = dialog->findChild<QRadioButton*>(QStringLiteral("exportInOut"));
  ASSERT_NE(range, nullptr);
  ASSERT_TRUE(range->isEnabled());
  range->click();
  keepWidgetPicture(dialog, QStringLiteral("07b_export_transparent"));
}

}  // namespace

void removeBackgroundAndExportWithAlpha() {
  MainWindow& window = A::window();
  ASSERT_TRUE(A::objectModels_) << "the object model stand-ins are missing (ctest fixture object_models)";
  const QString talkId = A::mediaNamed(QStringLiteral("talk.mp4"));
  ASSERT_FALSE(A::clipsOf(talkId).empty());
  const Clip piece = *A::clipsOf(talkId).front();
  const MediaItem media = *A::document().project().findMedia(talkId);
  clickRulerAt(window, piece.start + piece.duration / 2);
  A::clickClip(piece.id, Qt::AltModifier);
  ASSERT_EQ(A::document().selection(), (QSet<QString>{piece.id}));
  const int steps = A::document().history().index();
  {
    ScriptedPrompts prompts;
    ASSERT_TRUE(choose(window, QStringLiteral("clip.removeBackground")));
    for (const Prompt& prompt : prompts.prompts()) ADD_FAILURE() << "asked: " << prompt.headline.toStdString();
  }
  EXPECT_EQ(A::document().history().index(), steps + 1);
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Remove Background"));
  EXPECT_TRUE(A::document().sequence().findClip(piece.id)->cutout.enabled);
  // Worked out in the background, the viewer saying how far it got on the frame under the playhead.
  bool sawProgress = false;
  ASSERT_TRUE(waitFor([&] {
    sawProgress |= window.viewerPanel()->canvas()->jobProgressText().startsWith(QStringLiteral("Removing the background"));
    return !window.cutoutJobs()->isBusyWith(media);
  }, 120000));
  EXPECT_TRUE(sawProgress);
  ASSERT_TRUE(waitFor([&] { return window.viewerPanel()->canvas()->jobProgressText().isEmpty(); }, 5000));
  keepPicture(window, QStringLiteral("07a_background_removed"));

  // The piece alone (In and Out around it, by the keys I and O), exported as ProRes with its alpha.
  window.timelineView()->setFocus();
  clickRulerAt(window, piece.start);
  QTest::keyClick(window.timelineView(), Qt::Key_I);
  // The ruler snaps to the piece's end; one frame back, as the Out point takes in the frame under the
  // playhead.
  clickRulerAt(window, piece.end());
  QTest::keyClick(window.timelineView(), Qt::Key_Left);
  QTest::keyClick(window.timelineView(), Qt::Key_O);
  ASSERT_EQ(A::sequence().inPoint, piece.start);
  ASSERT_EQ(A::sequence().outPoint, piece.end());
  const QString output = QDir(scratchDir()).filePath(QStringLiteral("cut-out.mov"));
  first_video::ExportDrive drive(output, QString(), transparentProRes);
  ASSERT_TRUE(choose(window, QStringLiteral("file.export")));
  ASSERT_TRUE(waitFor([&] { return drive.sawResult; }, 180000));
  drive.stop();
  EXPECT_TRUE(drive.sawDialog);
  const first_video::Probe probe = first_video::probe(output);
  EXPECT_EQ(probe.videoCodec, QStringLiteral("prores"));
  EXPECT_TRUE(probe.pixelFormat.startsWith(QStringLiteral("yuva"))) << probe.pixelFormat.toStdString();
  EXPECT_NEAR(probe.durationSeconds, double(piece.duration) / 30.0, 0.1);
  // The person's box stays, the rest of the picture is see-through.
  const QImage frame = first_video::frameOf(output, int(piece.duration / 2));
  ASSERT_FALSE(frame.isNull());
  EXPECT_TRUE(frame.hasAlphaChannel());
  int clear = 0, solid = 0;
  for (int y = 0; y < frame.height(); y += 8)
    for (int x = 0; x < frame.width(); x += 8) {
      const int alpha = qAlpha(frame.pixel(x, y));
      clear += alpha < 16;
      solid += alpha > 240;
    }
  EXPECT_GT(clear, 0);
  EXPECT_GT(solid, 0);
  // The exported frame over a chequerboard, to look at.
  QImage shown(frame.size(), QImage::Format_RGB32);
  QPainter painter(&shown);
  for (int y = 0; y < shown.height(); y += 40)
    for (int x = 0; x < shown.width(); x += 40)
      painter.fillRect(x, y, 40, 40, ((x + y) / 40) % 2 ? QColor(90, 90, 90) : QColor(200, 200, 200));
  painter.drawImage(0, 0, frame);
  painter.end();
  shown.scaledToWidth(800, Qt::SmoothTransformation).save(artefactPath(QStringLiteral("07d_exported_frame.png")));
  // The range is cleared again for the steps after.
  ASSERT_TRUE(choose(window, QStringLiteral("timeline.clearInOut")));
  keepPicture(window, QStringLiteral("07c_exported_with_alpha"));
}

}  // namespace kd::test::acceptance
