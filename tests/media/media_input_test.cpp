// Opening inputs: the translated open errors, local-file-only opening, and the routines shared by the
// decoders (display matrices, decoder choice, the sharp scaler).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "media/display_matrix.h"
#include "media/image_scaling.h"
#include "media/media_fixtures.h"
#include "media/media_input.h"
#include "support/test_support.h"

namespace kd {
namespace {

namespace fx = kd::test::media;

// Returns the error sentence, or a marker that no sentence equals, so an input that opens against
// expectation shows plainly in the failure message. The context is closed here and never reaches
// the caller.
QString openError(const QString& path) {
  QString error;
  AVFormatContext* context = openMediaInput(path, &error);
  if (!context) return error;
  avformat_close_input(&context);
  return QStringLiteral("<opened>");
}

// ASSERT in a helper leaves only this function, so a failed open marks the test as failed while
// the caller goes on. The file is closed on return, which writes the text out before the caller
// opens it.
void writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

TEST(MediaInput, BrokenInputsGiveTheirSentence) {
  const QString missing = fx::freshPath(QStringLiteral("missing.mp4"));
  const QString notMedia = QStringLiteral(
      " is not a video, sound or picture file that Kadrelino can read, or "
      "the file is damaged.");
  struct Case {
    QString path;
    QString expected;
  };
  // The clip cut in half has lost the index at its end, so it reads as damaged. The empty file
  // gets the general sentence here, not the one about 0 bytes that checkImportFile gives.
  const Case cases[] = {
      {missing, QStringLiteral("File not found: ") + QDir::toNativeSeparators(missing)},
      {fx::textAsMp4(), QDir::toNativeSeparators(fx::textAsMp4()) + notMedia},
      {fx::emptyFile(), QDir::toNativeSeparators(fx::emptyFile()) + notMedia},
      {fx::truncatedMp4(), QDir::toNativeSeparators(fx::truncatedMp4()) + notMedia},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.path.isEmpty());
    EXPECT_EQ(openError(c.path), c.expected) << c.path.toStdString();
  }
}

// A named pipe or a folder named like media must fail at once (a pipe would block the reader forever);
// a symbolic link to a good file opens.
TEST(MediaInput, OnlyRegularFilesAreOpened) {
  const QString notMedia = QStringLiteral(
      " is not a video, sound or picture file that Kadrelino can read, or the file is damaged.");
  const QString fifo = fx::freshPath(QStringLiteral("clip.mp4"));
  // encodeName gives the bytes that the system call takes. Mode 0600 lets the owner read the pipe,
  // so missing rights cannot be the cause of the refusal.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = fx::freshPath(QStringLiteral("folder.mp4"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // Both names end in .mp4, so the refusal must come from the kind of entry and not from its name.
  for (const QString& path : {fifo, folder})
    EXPECT_EQ(openError(path), QDir::toNativeSeparators(path) + notMedia) << path.toStdString();
  const QString link = fx::freshPath(QStringLiteral("link.mp4"));
  ASSERT_TRUE(QFile::link(fx::h264Aac(), link));
  EXPECT_EQ(openError(link), QStringLiteral("<opened>"));
}

TEST(MediaInput, UnreadableFileSaysSo) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  const QString path = fx::freshPath(QStringLiteral("locked.mp4"));
  ASSERT_TRUE(QFile::copy(fx::h264Aac(), path));
  // An empty set of permissions takes the right to read from the owner too, while the file stays
  // visible; the sentence must then be about access, not about a missing file.
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
  EXPECT_TRUE(openError(path).startsWith(QStringLiteral("Kadrelino may not read ")));
}

TEST(MediaInput, OpensOnlyLocalFiles) {
  const QString video = fx::h264Aac();
  ASSERT_FALSE(video.isEmpty());
  // Lists and playlists that name other files are refused, even when what they name is a good local file.
  const QString concat = fx::freshPath(QStringLiteral("list.ffconcat"));
  // The clip named here opens by itself in the last check of this test, so a refusal must be due
  // to the list.
  writeText(concat, "ffconcat version 1.0\nfile '" + video.toUtf8() + "'\n");
  const QString playlist = fx::freshPath(QStringLiteral("list.m3u8"));
  writeText(playlist,
            "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3.0,\nfile:" + video.toUtf8() + "\n#EXT-X-ENDLIST\n");
  for (const QString& list : {concat, playlist})
    EXPECT_TRUE(openError(list).endsWith(QStringLiteral("or the file is damaged."))) << list.toStdString();

  // Addresses are paths like any other, relative to the working folder, never protocols.
  for (const QString& address : {QStringLiteral("http://127.0.0.1:9/video.mp4"),
                                 QStringLiteral("data:video/mp4;base64,AAAA"), QStringLiteral("pipe:0")})
    EXPECT_TRUE(openError(address).startsWith(QStringLiteral("File not found: "))) << address.toStdString();
  EXPECT_EQ(openError(video), QStringLiteral("<opened>"));
}

TEST(MediaInput, DecoderChoiceFollowsAlphaMode) {
  const QString webm = fx::freshPath(QStringLiteral("alpha.webm"));
  // VP9 in WebM keeps transparency as a second coded picture beside the main one, which FFmpeg's
  // built-in vp9 decoder ignores and libvpx-vp9 reads. At 5 fps, 0.4 s makes two frames.
  ASSERT_TRUE(kd::test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("color=c=red@0.5:size=32x32:rate=5,format=yuva420p"),
                                   QStringLiteral("-t"), QStringLiteral("0.4"), QStringLiteral("-c:v"),
                                   QStringLiteral("libvpx-vp9"), webm}));
  struct Case {
    QString path;
    bool alpha;
    const char* decoder;
  };
  for (const Case& c : {Case{webm, true, "libvpx-vp9"}, Case{fx::h264Aac(), false, "h264"}}) {
    QString error;
    AVFormatContext* format = openMediaInput(c.path, &error);
    ASSERT_NE(format, nullptr) << error.toStdString();
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(index, 0);
    EXPECT_EQ(hasAlphaMode(format->streams[index]), c.alpha);
    AVCodecContext* decoder = openDecoder(format->streams[index], 0, &error);
    ASSERT_NE(decoder, nullptr) << error.toStdString();
    EXPECT_STREQ(decoder->codec->name, c.decoder);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }
}

TEST(DisplayMatrix, RotationAndMirroring) {
  // Angles as av_display_rotation_get reads them (counter-clockwise); its setter takes the opposite sign.
  struct Case {
    double counterClockwise;
    bool flip;
    int rotation;
  };
  // The expected rotation is clockwise, so 90 counter-clockwise becomes 270 and -90 becomes 90.
  // The last row lies halfway between 0 and 270 and must come out as 270. Mirrored rows keep the
  // rotation of the plain ones.
  const Case cases[] = {{0, false, 0},   {90, false, 270}, {-90, false, 90}, {180, false, 180},
                        {-90, true, 90}, {90, true, 270},  {45, false, 270}};
  for (const Case& c : cases) {
    int32_t matrix[9];
    av_display_rotation_set(matrix, -c.counterClockwise);
    // Compares around the circle: 180 and -180 differ by 360, which the remainder turns into 0.
    ASSERT_NEAR(std::remainder(av_display_rotation_get(matrix) - c.counterClockwise, 360.0), 0.0, 1e-6);
    if (c.flip) av_display_matrix_flip(matrix, 1, 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(matrix);
    EXPECT_EQ(displayMatrixRotation(bytes, sizeof(matrix)), c.rotation) << c.counterClockwise;
    EXPECT_EQ(displayMatrixMirrors(bytes, sizeof(matrix)), c.flip) << c.counterClockwise;
    // Side data too short to hold nine values is ignored.
    EXPECT_EQ(displayMatrixRotation(bytes, sizeof(matrix) - 1), 0);
    EXPECT_FALSE(displayMatrixMirrors(bytes, sizeof(matrix) - 1));
  }
}

TEST(ScaleImageSharp, SizesAndPremultipliedResult) {
  QImage picture(1920, 1080, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  {
    // Hard edges between opaque white and clear pixels make a Lanczos filter ring.
    QPainter painter(&picture);
    // Stripes 3 pixels wide repeat every 8. Ringing beside them can push a colour channel above
    // its alpha unless the scaler limits it.
    for (int x = 0; x < 1920; x += 8) painter.fillRect(x, 0, 3, 1080, Qt::white);
  }
  // At an unchanged size the result must equal a plain format conversion, pixel for pixel, with no
  // trace of filtering.
  const QImage same = scaleImageSharp(picture, picture.size());
  EXPECT_EQ(same.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(same, picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  EXPECT_TRUE(scaleImageSharp(picture, QSize(0, 100)).isNull());
  EXPECT_TRUE(scaleImageSharp(QImage(), QSize(10, 10)).isNull());

  // 1920 to 397 is a factor of about 4.84, not a whole number, so stripe edges fall inside target
  // pixels and give partial alpha.
  const QImage small = scaleImageSharp(picture, QSize(397, 211));
  ASSERT_EQ(small.size(), QSize(397, 211));
  ASSERT_EQ(small.format(), QImage::Format_ARGB32_Premultiplied);
  int partlyCovered = 0;
  for (int y = 0; y < small.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(small.constScanLine(y));
    for (int x = 0; x < small.width(); ++x) {
      const int alpha = qAlpha(row[x]);
      // Premultiplied colour may not exceed alpha: a pixel with alpha 100 and red 120 would stand
      // for a red brighter than full.
      ASSERT_LE(qRed(row[x]), alpha);
      ASSERT_LE(qGreen(row[x]), alpha);
      ASSERT_LE(qBlue(row[x]), alpha);
      if (alpha > 0 && alpha < 255) ++partlyCovered;
    }
  }
  // Keeps the loop above from proving nothing: with alpha 0 or 255 everywhere, no soft edge would
  // have been checked.
  EXPECT_GT(partlyCovered, 0);
}

}  // namespace
}  // namespace kd
