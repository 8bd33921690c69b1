// The Multicam panel on a multicam clip of four colour-coded cameras made by the ffmpeg tool: its grid,
// keys and clicks, the sound list, which clip it shows, the thumbnails and, on a screen, its look.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "smart/multicam_clip.h"
#include "smart/multicam_switching.h"
#include "smart/smart_media.h"
#include "smart/ui/multicam_panel.h"
#include "support/test_support.h"
#include "support/wait_for.h"

namespace kd {
namespace {

const char* const kColours[] = {"red", "lime", "blue", "yellow"};

QString colourCamera(const QString& colour) {
  return test::makeMedia(QStringLiteral("mc-%1.mkv").arg(colour),
                         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("color=c=%1:size=320x180:rate=30:duration=4").arg(colour),
                          QStringLiteral("-c:v"), QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("3")});
}

// `cameras` colour cameras packed into "Multicam 1" on V1 of a width x height sequence at 30 fps.
class PanelFixture : public ::testing::Test {
 protected:
  void build(int cameras, int width = 1920, int height = 1080) {
    Project project;
    project.sequence.width = width;
    project.sequence.height = height;
    project.sequence.frameRate = {30, 1};
    std::vector<MulticamCamera> list;
    for (int i = 0; i < cameras; ++i) {
      const QString path = colourCamera(QString::fromLatin1(kColours[i]));
      ASSERT_FALSE(path.isEmpty());
      MediaItem item = test::probedMedia(path, QStringLiteral("m%1").arg(i));
      project.media.push_back(item);
      project.sequence.addTrack(TrackKind::Video);
      Clip clip;
      clip.id = QStringLiteral("cam%1").arg(i);
      clip.mediaId = item.id;
      clip.name = QString::fromLatin1(kColours[i]);
      clip.duration = 120;
      project.sequence.videoTracks.back().clips.push_back(clip);
      list.push_back({clip.id, 0});
    }
    QString error;
    const auto made = ops::createMulticamClip(project.sequence, list, QStringLiteral("Multicam 1"), &error);
    ASSERT_TRUE(made) << error.toStdString();
    created = *made;
    document.replaceProject(project, QString());
  }
  const Sequence& nested() const { return *document.sequence().findCompound(created.sequenceId); }

  ProjectDocument document;
  PlaybackController playback{&document};
  MulticamCreated created;
};

using MulticamPanelTest = PanelFixture;

TEST_F(MulticamPanelTest, GridTilesAndPortraitPictures) {
  build(4);
  MulticamPanel panel(&document, &playback);
  panel.resize(400, 300);
  EXPECT_EQ(panel.cameraCount(), 4);
  EXPECT_EQ(panel.gridLayout(0), QRect(8, 44, 179, 120));
  EXPECT_EQ(panel.gridLayout(1), QRect(193, 44, 179, 120));
  EXPECT_EQ(panel.gridLayout(2), QRect(8, 170, 179, 120));
  EXPECT_EQ(panel.gridLayout(3), QRect(193, 170, 179, 120));
  EXPECT_TRUE(panel.gridLayout(4).isNull());
  EXPECT_TRUE(panel.gridLayout(-1).isNull());
  EXPECT_EQ(panel.tileSize(), QSize(179, 100));

  // A portrait sequence: an integer ratio would be 0 here and divide by zero.
  Project upright = document.project();
  upright.sequence.setPictureSize(1080, 1920);
  document.replaceProject(upright, QString());
  panel.refresh();
  const QRect tile = panel.gridLayout(0);
  EXPECT_GT(tile.height() - 20, tile.width());
  // A tiny panel still gets tiles and decodes no smaller than 16 x 9.
  panel.resize(30, 30);
  EXPECT_GE(panel.gridLayout(0).width(), 1);
  EXPECT_GE(panel.tileSize().width(), 16);
  EXPECT_GE(panel.tileSize().height(), 9);
}

TEST_F(MulticamPanelTest, KeysAndClicksCutToACamera) {
  build(4);
  MulticamPanel panel(&document, &playback);
  panel.resize(400, 300);
  panel.show();
  QSignalSpy switched(&panel, &MulticamPanel::angleSwitched);
  const int before = document.history().index();

  QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
  QApplication::sendEvent(&panel, &seven);
  EXPECT_FALSE(seven.isAccepted());
  EXPECT_EQ(document.history().index(), before);

  QKeyEvent two(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
  QApplication::sendEvent(&panel, &two);
  EXPECT_TRUE(two.isAccepted());
  EXPECT_EQ(document.history().undoText(), QStringLiteral("Switch to Angle 2"));
  ASSERT_EQ(switched.count(), 1);
  EXPECT_EQ(switched.at(0).at(0).toInt(), 1);
  EXPECT_EQ(panel.currentCamera(), 1);

  // Clicking the camera that shows: no step, no signal.
  const int steps = document.history().index();
  QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.gridLayout(1).center());
  EXPECT_EQ(document.history().index(), steps);
  EXPECT_EQ(switched.count(), 1);
  // Clicking another tile, on its label strip, cuts to it.
  QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.gridLayout(3).bottomLeft() + QPoint(4, -4));
  EXPECT_EQ(panel.currentCamera(), 3);
  EXPECT_EQ(switched.count(), 2);
}

TEST_F(MulticamPanelTest, SoundListAndTheClipItShows) {
  MulticamPanel* panel = nullptr;
  {
    // No multicam clip: the hint, an empty disabled list, and the keys go on.
    Project empty;
    empty.sequence.addTrack(TrackKind::Video);
    document.replaceProject(empty, QString());
    panel = new MulticamPanel(&document, &playback);
    auto* hint = panel->findChild<QLabel*>(QStringLiteral("multicamHint"));
    auto* sound = panel->findChild<QComboBox*>(QStringLiteral("multicamSound"));
    EXPECT_TRUE(hint->isVisibleTo(panel));
    EXPECT_EQ(sound->count(), 0);
    EXPECT_FALSE(sound->isEnabled());
    EXPECT_FALSE(panel->switchToAngle(0));
  }
  build(2);
  auto* hint = panel->findChild<QLabel*>(QStringLiteral("multicamHint"));
  auto* sound = panel->findChild<QComboBox*>(QStringLiteral("multicamSound"));
  EXPECT_FALSE(hint->isVisibleTo(panel));
  EXPECT_EQ(panel->cameraLabels(), (QStringList{QStringLiteral("Angle 1: red"), QStringLiteral("Angle 2: lime")}));

  // A sound piece of the clip, playing camera 2, then chosen to play every camera through the list.
  Sequence withSound = document.sequence();
  withSound.addTrack(TrackKind::Audio);
  const QString soundId = ops::addMulticamCompound(withSound, 1, 0, 0, 120, created.sequenceId,
                                                   QStringLiteral("Multicam 1"), 1);
  ASSERT_FALSE(soundId.isEmpty());
  ASSERT_TRUE(document.edit(QStringLiteral("Sound"), [&](Sequence& s) {
    s = withSound;
    return true;
  }));
  ASSERT_EQ(sound->count(), 3);
  EXPECT_TRUE(sound->isEnabled());
  EXPECT_EQ(sound->currentIndex(), 1);
  Q_EMIT sound->activated(2);
  EXPECT_EQ(document.history().undoText(), QStringLiteral("Multicam Sound"));
  EXPECT_EQ(sound->currentText(), QStringLiteral("Every camera"));
  EXPECT_EQ(document.sequence().findClip(soundId)->angle, -1);

  // A second multicam clip on a later track wins; hidden, it does not.
  Sequence twice = document.sequence();
  twice.addTrack(TrackKind::Video);
  const QString upper = ops::addMulticamCompound(twice, 0, int(twice.videoTracks.size()) - 1, 0, 120,
                                                 created.sequenceId, QStringLiteral("Multicam 1"), 0);
  ASSERT_TRUE(document.edit(QStringLiteral("Second"), [&](Sequence& s) {
    s = twice;
    return true;
  }));
  EXPECT_EQ(panel->multicamClipId(), upper);
  ASSERT_TRUE(document.edit(QStringLiteral("Hide"), [&](Sequence& s) {
    s.videoTracks.back().hidden = true;
    return true;
  }));
  EXPECT_EQ(panel->multicamClipId(), created.pictureClipId);
  delete panel;
}

TEST_F(MulticamPanelTest, SourcesProxiesAndMissingMedia) {
  build(3);
  const qint64 at = 45;
  std::vector<std::optional<AngleSource>> sources = angleSources(document.project(), nested(), at);
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0]->path, document.project().media[0].path);
  EXPECT_EQ(sources[0]->timeUs, 1500000);

  // An existing proxy is decoded in its place; a proxy whose file is gone falls back; missing media
  // and an empty track give nothing.
  Project project = document.project();
  project.media[0].proxyPath = colourCamera(QStringLiteral("white"));
  project.media[1].proxyPath = QDir(test::scratchDir()).filePath(QStringLiteral("gone-proxy.mkv"));
  project.media[2].missing = true;
  document.replaceProject(project, QString());
  sources = angleSources(document.project(), nested(), at);
  EXPECT_EQ(sources[0]->path, project.media[0].proxyPath);
  EXPECT_EQ(sources[1]->path, project.media[1].path);
  EXPECT_FALSE(sources[2].has_value());
  EXPECT_TRUE(angleSources(document.project(), nested(), 500)[0] == std::nullopt);

  auto cache = std::make_shared<AngleDecoderCache>();
  sources.push_back(AngleSource{QStringLiteral("/no/such/file.mkv"), 0});
  const std::vector<QImage> images = decodeAngleFrames(cache, sources, QSize(64, 36));
  ASSERT_EQ(images.size(), 4u);
  ASSERT_FALSE(images[0].isNull());
  EXPECT_GT(qGreen(images[0].pixel(32, 18)), 200);  // white proxy, not the red camera
  EXPECT_GT(qBlue(images[0].pixel(32, 18)), 200);
  EXPECT_GT(qGreen(images[1].pixel(32, 18)), 200);  // lime
  EXPECT_LT(qRed(images[1].pixel(32, 18)), 60);
  EXPECT_TRUE(images[2].isNull());
  EXPECT_TRUE(images[3].isNull());
  EXPECT_EQ((*cache)[3].path, QStringLiteral("/no/such/file.mkv"));
  EXPECT_EQ((*cache)[3].decoder, nullptr);
  // The cache shrinks with the cameras.
  (void)decodeAngleFrames(cache, {sources[1]}, QSize(64, 36));
  EXPECT_EQ(cache->size(), 1u);
}

TEST_F(MulticamPanelTest, ThumbnailsFollowASeek) {
  build(2);
  MulticamPanel panel(&document, &playback);
  panel.resize(400, 300);
  panel.show();
  const auto& watcher = panel.thumbnailWatcher();
  ASSERT_TRUE(test::waitFor([&] { return !panel.thumbnailsStale() && watcher.isFinished() && panel.thumbnails().size() == 2; }, 5000));
  QSignalSpy decoded(const_cast<QFutureWatcher<std::vector<QImage>>*>(&watcher), &QFutureWatcherBase::finished);
  playback.seek(60);
  EXPECT_TRUE(panel.thumbnailsStale());
  // Two ticks of 66 ms at most start the job; its pictures arrive with the watcher's signal.
  ASSERT_TRUE(test::waitFor([&] { return !panel.thumbnailsStale(); }, 2 * 66 + 200));
  ASSERT_TRUE(test::waitFor([&] { return decoded.count() == 1; }, 5000));
  ASSERT_EQ(panel.thumbnails().size(), 2u);
  EXPECT_FALSE(panel.thumbnails()[0].isNull());
  EXPECT_FALSE(panel.thumbnailsStale());
}

// Looked at by the developer: the panel with four colour cameras, camera 2 current.
TEST_F(MulticamPanelTest, PictureOfFourCameras) {
  build(4);
  MulticamPanel panel(&document, &playback);
  panel.resize(420, 320);
  panel.show();
  ASSERT_TRUE(panel.switchToAngle(1));
  ASSERT_TRUE(test::waitFor(
      [&] {
        return !panel.thumbnailsStale() && panel.thumbnailWatcher().isFinished() && panel.thumbnails().size() == 4;
      },
      5000));
  const QImage picture = panel.grab().toImage();
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath());
  picture.save(folder + QStringLiteral("/multicam-panel.png"));
  const qreal ratio = picture.devicePixelRatio();
  const auto at = [&](QPoint point) { return QColor(picture.pixel(QPoint(int(point.x() * ratio), int(point.y() * ratio)))); };
  for (int i = 0; i < 4; ++i) {
    const QRect tile = panel.gridLayout(i);
    const QPoint leftEdge(tile.left(), tile.top() + (tile.height() - 20) / 2);
    EXPECT_EQ(at(leftEdge).name(), i == 1 ? QStringLiteral("#e0a33a") : QStringLiteral("#464850")) << i;
    if (i == 1) EXPECT_EQ(at(leftEdge + QPoint(1, 0)).name(), QStringLiteral("#e0a33a"));
    else EXPECT_NE(at(leftEdge + QPoint(1, 0)).name(), QStringLiteral("#464850"));
  }
  // Each picture shows its own camera's colour in its middle.
  const QColor red = at(panel.gridLayout(0).topLeft() + QPoint(60, 50));
  const QColor blue = at(panel.gridLayout(2).topLeft() + QPoint(60, 50));
  EXPECT_GT(red.red(), 200);
  EXPECT_LT(red.blue(), 60);
  EXPECT_GT(blue.blue(), 200);
  EXPECT_LT(blue.red(), 60);
  // The current camera's label is drawn in amber.
  const QRect strip = panel.gridLayout(1).adjusted(0, panel.gridLayout(1).height() - 20, 0, 0);
  bool amberText = false;
  for (int x = strip.left() + 2; x < strip.left() + 40 && !amberText; ++x) {
    for (int y = strip.top(); y < strip.bottom(); ++y) {
      const QColor c = at(QPoint(x, y));
      if (std::abs(c.red() - 0xe0) + std::abs(c.green() - 0xa3) + std::abs(c.blue() - 0x3a) < 60) amberText = true;
    }
  }
  EXPECT_TRUE(amberText);
  EXPECT_TRUE(panel.cameraLabels()[0].startsWith(QStringLiteral("Angle 1: ")));
}

}  // namespace
}  // namespace kd
