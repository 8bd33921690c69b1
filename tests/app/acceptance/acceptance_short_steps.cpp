// Step 9 of the acceptance run: Make a Short of the talk, following the disc, with captions, and its
// export.

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "acceptance_steps.h"
#include "app/first_video_support.h"
#include "captions/ui/dialogs/caption_check_dialog.h"
#include "model/document/project_document.h"
#include "model/keyframes.h"
#include "support/test_support.h"
#include "ui/kit/prompt_seam.h"
#include "ui/main_window.h"

namespace kd::test::acceptance {
namespace {

using A = Acceptance;

// Pearson correlation of two series.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = double(a.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ma += a[i] / n;
    mb += b[i] / n;
  }
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace

void makeAShortAndExportIt() {
  MainWindow& window = A::window();
  // The talk as it was recorded, with its stored transcript: the project of step 3 opened again.
  const QString file = QDir(scratchDir()).filePath(QStringLiteral("Talk with transcript/project.json"));
  {
    ScriptedPrompts prompts;
    prompts.answer(QStringLiteral("Discard Changes"));
    prompts.answerPaths({file});
    ASSERT_TRUE(choose(window, QStringLiteral("file.open")));
  }
  ASSERT_EQ(A::sequence().duration(), qint64(kTalkSeconds * 30));
  bool sawDialog = false;
  // Make a Short ends in the Export window for the chosen service: its output is typed and exported.
  const QString output = QDir(scratchDir()).filePath(QStringLiteral("short.mp4"));
  first_video::ExportDrive drive(output, QStringLiteral("shorts"));
  {
    ScriptedPrompts prompts;
    ModalDriver driver([&](QWidget* modal) {
      if (auto* check = qobject_cast<CaptionCheckDialog*>(modal)) {
        check->reject();
        return;
      }
      if (modal->objectName() != QStringLiteral("makeShortDialog") || modal->property("answered").toBool()) return;
      modal->setProperty("answered", true);
      sawDialog = true;
      // Follow the action, the whole talk, captions in the "pop" look, for YouTube Shorts.
      const QList<QToolButton*> cards = modal->findChildren<QToolButton*>(QStringLiteral("formatCard"));
      if (!cards.isEmpty()) QTest::mouseClick(cards.front(), Qt::LeftButton);
      auto* length = modal->findChild<QComboBox*>(QStringLiteral("shortLength"));
      length->setCurrentIndex(length->findData(0));
      auto* captions = modal->findChild<QComboBox*>(QStringLiteral("shortCaptions"));
      captions->setCurrentIndex(captions->findData(QStringLiteral("pop")));
      auto* target = modal->findChild<QComboBox*>(QStringLiteral("shortTarget"));
      target->setCurrentIndex(target->findData(QStringLiteral("shorts")));
      keepWidgetPicture(modal, QStringLiteral("09a_make_a_short_dialog"));
      QTest::mouseClick(modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }, 480000);
    ASSERT_TRUE(choose(window, QStringLiteral("timeline.makeShort")));
    ASSERT_TRUE(waitFor([&] { return drive.sawResult; }, 480000));
    for (const Prompt& prompt : prompts.prompts()) ADD_FAILURE() << "asked: " << prompt.headline.toStdString();
  }
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(A::sequence().width, 1080);
  EXPECT_EQ(A::sequence().height, 1920);
  EXPECT_EQ(A::document().history().undoText(), QStringLiteral("Make a Short"));
  EXPECT_FALSE(A::sequence().subtitleTracks.empty());
  // The picture follows the disc: the crop's centre goes where the disc goes (the clip moves the
  // other way).
  const QString talkId = A::mediaNamed(QStringLiteral("talk.mp4"));
  std::vector<double> shift, disc;
  for (const Clip* clip : A::clipsOf(talkId))
    for (qint64 f = 0; f < clip->duration; f += 15) {
      shift.push_back(-evaluateAnimatedValue(clip->keyframes, QStringLiteral("transform.positionX"),
                                             clip->transform.positionX, double(f)));
      disc.push_back(discCentreAt(double(clip->sourceInUs) / 1e6 + double(f) / 30.0).x());
    }
  ASSERT_GE(shift.size(), 10u);
  EXPECT_GT(correlation(shift, disc), 0.8);

  // Exported for YouTube Shorts: 1080x1920 H.264 with AAC.
  drive.stop();
  EXPECT_TRUE(drive.sawDialog);
  EXPECT_TRUE(drive.sawProgressAndCancel);
  const first_video::Probe probe = first_video::probe(output);
  EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
  EXPECT_EQ(probe.width, 1080);
  EXPECT_EQ(probe.height, 1920);
  EXPECT_EQ(probe.audioCodec, QStringLiteral("aac"));
  EXPECT_NEAR(probe.durationSeconds, double(A::sequence().duration()) / 30.0, 0.2);
  A::shortFile_ = output;
  keepPicture(window, QStringLiteral("09b_short_made_and_exported"));
}

}  // namespace kd::test::acceptance
