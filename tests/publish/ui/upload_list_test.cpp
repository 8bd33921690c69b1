/*
 * Checks what one row of the upload list shows, from the video file to the painted card. The
 * thumbnail tests make small clips, pass them to makeUploadThumb and compare the poster with
 * frames that the ffmpeg tool takes from the same clip. The card tests skip the files: card()
 * fills a one-row model through UploadRole, lets the delegate paint it into an image, and near()
 * and holds() look for theme colours at fixed pixels. The pixel positions therefore depend on the
 * 320 x 74 card and have to move with its layout.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include "publish/ui/publish_ui_fixtures.h"
#include "publish/ui/upload_card_delegate.h"
#include "publish/ui/upload_thumb.h"
#include "publish/youtube_queue.h"
#include "support/test_support.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// The frame the ffmpeg tool takes at `seconds`, at the poster's size.
QImage ffmpegFrame(const QString& clip, double seconds) {
  // The clip's name and the time are both in the file name, so frames of different clips or times
  // do not overwrite each other: poster-30.mp4 at 3 gives frame-poster-30-3.png.
  const QString out = test::scratchDir() + QStringLiteral("/frame-%1-%2.png").arg(QFileInfo(clip).baseName()).arg(seconds);
  test::runFfmpeg({"-ss", QString::number(seconds), "-i", clip, "-frames:v", "1", "-s", "192x108", out});
  return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// Averages the absolute difference over the red, green and blue of each pixel, so the result runs
// from 0 to 255. Images of different sizes give 1e9, which makes a frame that could not be loaded
// fail the poster's limit of 12.
double meanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1e9;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y);
      const QColor q = b.pixelColor(x, y);
      sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
    }
  return sum / (a.width() * a.height() * 3);
}

// The poster time is the smaller of a tenth of the length and 5 seconds: 30 s gives 3, and 90 s
// gives 5 because 9 is over the cap.
TEST(UploadThumb, PosterIsATenthInAtMostFiveSeconds) {
  struct Case {
    double length;
    double poster;
    double elsewhere;
  };
  // The third number is where half of the rule would land: 5 for a fixed five seconds, 9 for a
  // tenth without the cap. The poster has to be closer to the right frame than to that one.
  for (const Case& c : {Case{30, 3, 5}, Case{90, 5, 9}}) {
    SCOPED_TRACE(c.length);
    const QString clip = test::videoClip(QStringLiteral("poster-%1.mp4").arg(c.length), 320, 180, c.length);
    ASSERT_FALSE(clip.isEmpty());
    const auto [image, facts] = makeUploadThumb(clip);
    ASSERT_EQ(image.size(), QSize(192, 108));
    const QImage poster = image.convertToFormat(QImage::Format_RGB32);
    const double atPoster = meanDifference(poster, ffmpegFrame(clip, c.poster));
    EXPECT_LT(atPoster, 12.0);
    EXPECT_LT(atPoster, meanDifference(poster, ffmpegFrame(clip, c.elsewhere)));
  }
}

TEST(UploadThumb, FactsRoundTheLengthAndFallBackToTheSize) {
  // 95.4 rounds down to 95 s and 95.6 up to 96 s; cutting off the fraction would show 1:35 for
  // both.
  for (const auto& [length, shown] : {std::pair{95.4, "1:35"}, std::pair{95.6, "1:36"}}) {
    const QString clip = test::videoClip(QStringLiteral("length-%1.mp4").arg(length), 64, 36, length, 5);
    ASSERT_FALSE(clip.isEmpty());
    EXPECT_TRUE(makeUploadThumb(clip).second.startsWith(QLatin1String(shown) + QStringLiteral("  \u00b7  64 \u00d7 36")));
  }
  const auto [sound, soundFacts] = makeUploadThumb(test::audioOnlyClip());
  EXPECT_TRUE(sound.isNull());
  // Two separators mean three parts, so a clip with sound only still gets more than its size,
  // though it has no picture.
  EXPECT_EQ(soundFacts.count(QStringLiteral("  \u00b7  ")), 2);
  EXPECT_TRUE(soundFacts.startsWith(QStringLiteral("0:02")));
  const QString junk = test::scratchDir() + QStringLiteral("/x.mp4");
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(2048, 'j'));
  // Closing writes out what QFile still buffers, so that the thumbnail code finds all 2048 bytes.
  file.close();
  const auto [none, sizeOnly] = makeUploadThumb(junk);
  EXPECT_TRUE(none.isNull());
  // The expected text comes from QLocale as well, because the decimal sign and the unit depend on
  // the locale of the machine.
  EXPECT_EQ(sizeOnly, QLocale().formattedDataSize(2048, 1, QLocale::DataSizeTraditionalFormat));
}

TEST(UploadThumb, OnlyLocalFilesWithAVideoSuffixCount) {
  EXPECT_TRUE(isUploadVideoFile(QUrl::fromLocalFile("/v/clip.MP4")));
  EXPECT_TRUE(isUploadVideoFile(QUrl::fromLocalFile("/v/clip.mkv")));
  EXPECT_FALSE(isUploadVideoFile(QUrl::fromLocalFile("/v/clip.mp3")));
  // A file merely named mp4 has no suffix and does not count, while the case of a real suffix does
  // not matter.
  EXPECT_FALSE(isUploadVideoFile(QUrl::fromLocalFile("/v/mp4")));
  EXPECT_FALSE(isUploadVideoFile(QUrl("https://host/clip.mp4")));
}

// Paints one card of 320 x 74 into an image.
QImage card(int state, int percent, bool planned, const QPixmap& picture = {}) {
  QStandardItemModel model;
  auto* item = new QStandardItem;
  item->setData(QStringLiteral("clip.mp4"), UploadRole::fileName);
  item->setData(QStringLiteral("Waiting, published at once WWWWWWWW"), UploadRole::status);
  item->setData(state, UploadRole::state);
  item->setData(percent, UploadRole::percent);
  item->setData(picture, UploadRole::picture);
  item->setData(QStringLiteral("0:04"), UploadRole::facts);
  item->setData(planned, UploadRole::planned);
  model.appendRow(item);
  QImage image(320, 74, QImage::Format_ARGB32);
  // A new QImage has undefined contents, so it is filled before the delegate paints over it.
  image.fill(Qt::black);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  // The row starts at the image's origin, so card coordinates and image coordinates are the same
  // in the tests.
  option.rect = QRect(0, 0, 320, 74);
  option.font = QFont();
  option.font.setPixelSize(13);
  UploadCardDelegate delegate;
  delegate.paint(&painter, option, model.index(0, 0));
  painter.end();
  return image;
}

// Adds up the differences of the three channels and leaves alpha out. With the default of 24, a
// grey of 100 still matches one of 108 (3 x 8) but not one of 109.
bool near(const QColor& a, const QColor& b, int tolerance = 24) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether a colour close to `colour` appears inside the rectangle.
bool holds(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 24) {
  // QRect's bottom() and right() are the last row and column inside it, hence <=: a rectangle at y
  // 65 with height 4 covers rows 65 to 68.
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (near(image.pixelColor(x, y), colour, tolerance)) return true;
  return false;
}

TEST(UploadCardDelegate, PaintsTrackIconAndStatusColours) {
  const auto& colours = theme();
  const QColor accent = colours[ThemeRole::accent];
  // The card is inset by 2.5: its bottom is at 71.5, the track 6 above it and 3 high.
  const QImage uploading = card(YouTubeQueueItem::Uploading, 50, false);
  // The track spans 65.5 to 68.5, so row 67 lies inside it and rows 63 and 70 lie on either side.
  // At 50 percent x = 60 is in the filled half and x = 290 in the rest.
  EXPECT_TRUE(near(uploading.pixelColor(60, 67), accent));
  EXPECT_TRUE(near(uploading.pixelColor(290, 67), colours[ThemeRole::line]));
  EXPECT_FALSE(near(uploading.pixelColor(60, 63), accent));
  EXPECT_FALSE(near(uploading.pixelColor(60, 70), accent));
  // The percentage alone fills nothing: a waiting row with 50 percent shows no accent along the
  // track.
  EXPECT_FALSE(holds(card(YouTubeQueueItem::Waiting, 50, false), QRect(12, 65, 290, 4), accent));

  // Without a picture: the film icon, 27 x 27, in the middle of the 96 x 54 box at (12, 10).
  const QImage empty = card(YouTubeQueueItem::Waiting, 0, false);
  const QColor icon = colours[ThemeRole::textDisabled];
  // Centred means x = 12 + (96 - 27) / 2 = 46.5 and y = 10 + (54 - 27) / 2 = 23.5. The two strips
  // checked next lie in the same box, left and right of the icon.
  EXPECT_TRUE(holds(empty, QRect(46, 23, 27, 27), icon, 12));
  EXPECT_FALSE(holds(empty, QRect(14, 12, 30, 50), icon, 12));
  EXPECT_FALSE(holds(empty, QRect(76, 12, 30, 50), icon, 12));
  QPixmap red(96, 54);
  red.fill(Qt::red);
  const QImage pictured = card(YouTubeQueueItem::Waiting, 0, false, red);
  EXPECT_TRUE(near(pictured.pixelColor(60, 37), Qt::red));

  // The status line: accent when planned, muted otherwise.
  const QRect statusLine(120, 48, 190, 14);
  // Text is smoothed at its edges, so the search takes any pixel on the line that comes within 30
  // of the colour.
  EXPECT_TRUE(holds(card(YouTubeQueueItem::Waiting, 0, true), statusLine, accent, 30));
  EXPECT_FALSE(holds(card(YouTubeQueueItem::Waiting, 0, false), statusLine, accent, 30));
  EXPECT_TRUE(holds(card(YouTubeQueueItem::Waiting, 0, false), statusLine, colours[ThemeRole::textMuted], 30));
  EXPECT_TRUE(holds(card(YouTubeQueueItem::Failed, 0, false), statusLine, colours[ThemeRole::error], 30));
}

}  // namespace
}  // namespace kd
