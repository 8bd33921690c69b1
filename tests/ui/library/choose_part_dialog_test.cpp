#include "ui/library/choose_part_dialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "ui/kit/theme.h"
#include "ui/library/library_fixtures.h"
#include "support/wait_for.h"
#include "ui/library/part_strip.h"

namespace kd {
namespace {

using namespace kd::test::library;

TEST(PartStrip, PointerTimesAndPaintedBand) {
  applyTheme(qApp);
  QWidget host;
  PartStrip strip(1000000, &host);
  strip.setFixedSize(641, 46);
  std::vector<qint64> moves;
  strip.moveLine = [&](qint64 us) { moves.push_back(us); };
  QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(0, 20));
  QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(640, 20));
  QTest::mouseMove(&strip, QPoint(900, 20));  // a drag past the right end (no button held: no event)
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[0], 0);
  EXPECT_EQ(moves[1], 1000000);
  EXPECT_EQ(PartStrip(-5).durationUs, 1);

  strip.inUs = 0;
  strip.outUs = 1000000;
  strip.lineUs = 0;
  const QColor band = strip.grab().toImage().pixelColor(320, 25);
  EXPECT_NEAR(band.red(), 105, 2);
  EXPECT_NEAR(band.green(), 84, 2);
  EXPECT_NEAR(band.blue(), 51, 2);
}

TEST(ChoosePartDialog, BeginEndAndTheShortFileRule) {
  MediaItem item = importedClip();  // 3 s at 30000/1001
  ChoosePartDialog dialog(item);
  const qint64 frame = dialog.frameUs();
  EXPECT_EQ(frame, 33367);
  EXPECT_TRUE(dialog.pictureShown());
  EXPECT_EQ(dialog.picture()->size(), QSize(640, 360));
  EXPECT_EQ(dialog.endUs(), dialog.durationUs());

  dialog.setEnd();  // line at 0: the part ends after one frame
  EXPECT_EQ(dialog.endUs(), frame);
  dialog.moveLine(dialog.durationUs());
  dialog.setBegin();  // at the very end: one frame before it, and the end moves to the file's end
  EXPECT_EQ(dialog.beginUs(), dialog.durationUs() - frame);
  EXPECT_EQ(dialog.endUs(), dialog.durationUs());
  dialog.step(-1);
  EXPECT_EQ(dialog.lineUs(), dialog.durationUs() - frame);
  dialog.moveLine(-100);
  dialog.step(-1);
  EXPECT_EQ(dialog.lineUs(), 0);
  dialog.setEnd();  // at or before the beginning: the beginning moves to 0
  EXPECT_EQ(dialog.beginUs(), 0);
  EXPECT_EQ(dialog.endUs(), frame);
  EXPECT_EQ(dialog.part(), std::make_pair(qint64(0), frame));

  // A file shorter than one frame: the beginning stays at 0, the end at the duration, nothing to add.
  MediaItem blip = item;
  blip.info.durationUs = 1000;
  ChoosePartDialog tiny(blip);
  tiny.moveLine(1000);
  tiny.setBegin();
  EXPECT_EQ(tiny.beginUs(), 0);
  tiny.setEnd();
  EXPECT_EQ(tiny.endUs(), 1000);
  EXPECT_FALSE(tiny.part());
}

TEST(ChoosePartDialog, PlayMovesTheLineAndShowsPictures) {
  MediaItem item = importedClip();
  ChoosePartDialog dialog(item);
  dialog.show();
  // The preview document holds the whole file from frame 0 on V1 and A1.
  const Sequence& sequence = dialog.previewDocument()->sequence();
  ASSERT_EQ(sequence.videoTracks.at(0).clips.size(), 1u);
  ASSERT_EQ(sequence.audioTracks.at(0).clips.size(), 1u);
  EXPECT_EQ(sequence.frameRate, item.info.frameRate);

  const qint64 before = dialog.picture()->pixmap().cacheKey();
  dialog.togglePlay();
  test::waitFor([] { return false; }, 1000);
  EXPECT_TRUE(dialog.preview()->playing);
  EXPECT_GT(dialog.lineUs(), 0);
  EXPECT_NE(dialog.picture()->pixmap().cacheKey(), before);
  dialog.togglePlay();
  test::waitFor([&] { return !dialog.preview()->playing; }, 200);
  EXPECT_FALSE(dialog.preview()->playing);

  // Play from the last frame starts at the beginning.
  dialog.moveLine(dialog.durationUs() - dialog.frameUs());
  dialog.togglePlay();
  EXPECT_LE(dialog.preview()->currentFrame, 1);
  dialog.togglePlay();
}

TEST(ChoosePartDialog, SoundOnlyStillsAndMissingFiles) {
  const MediaItem wav = importedWav();
  ChoosePartDialog sound(wav);
  EXPECT_FALSE(sound.pictureShown());
  EXPECT_EQ(sound.picture()->size(), QSize(640, 60));
  EXPECT_EQ(sound.picture()->text(), QStringLiteral("Sound only: play it to hear where the part is."));
  EXPECT_EQ(sound.previewDocument()->sequence().audioTracks.at(0).clips.size(), 1u);

  MediaItem missing = importedClip();
  missing.missing = true;
  const MediaItem still = importedStill();
  const MediaItem* none = nullptr;
  for (const MediaItem* item : {none, static_cast<const MediaItem*>(&missing), static_cast<const MediaItem*>(&still)}) {
    int opened = whileClosingModals([&] { EXPECT_FALSE(choosePartOf(nullptr, item, nullptr)); });
    EXPECT_EQ(opened, 0);
  }
}

}  // namespace
}  // namespace kd
