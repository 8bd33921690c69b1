/*
 * Checks how smaller H.264 copies of videos are named, requested, written and cancelled. One group
 * of tests goes through a ProxyManager: request puts a job in its table, waitUntilIdle lets it
 * end, and the proxyFinished signal carries the outcome. The other calls the static transcode
 * directly, in places with a ProxyFrameSource that replaces the decoder's own path. The files
 * written are then examined by probing or decoding them. The temporary folder is declared before
 * the manager, so it is removed only after the manager is gone.
 */
#include "media/proxy_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "media/cache_fixtures.h"
#include "media/media_fixtures.h"
#include "media/video_decoder.h"
#include "support/test_support.h"

namespace kd {
namespace {

using namespace kd::test::media;

// A file that cannot be opened reads as empty. The caller compares with text that is not empty, so
// a lost file fails there as well.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A real decoder whose pictures fail at chosen frame times.
class FailingSource : public ProxyFrameSource {
 public:
  explicit FailingSource(std::function<bool(qint64 timeUs)> fails) : fails_(std::move(fails)) {}
  bool open(const QString& path, QString* error) override { return decoder_.open(path, error); }
  QSize frameSize() const override { return decoder_.frameSize(); }
  qint64 durationUs() const override { return decoder_.durationUs(); }
  QImage frameAt(qint64 timeUs, QSize maxSize) override {
    // The predicate sees the time asked for, before any decoding. A null picture is how a source
    // reports failure, and errorText then supplies the end of transcode's message.
    if (fails_(timeUs)) return {};
    return decoder_.frameAtTime(timeUs, maxSize, 1);
  }
  qint64 lastFrameTimeUs() const override { return decoder_.lastFrameTimeUs(); }
  QString errorText() const override { return QStringLiteral("broken picture"); }

 private:
  VideoDecoder decoder_;
  std::function<bool(qint64)> fails_;
};

TEST(ProxyManager, NamesHeightsAndWhichMediaNeedOne) {
  QTemporaryDir root;
  ProxyManager manager(root.path());
  MediaItem item;
  item.id = QStringLiteral("m1");
  // The colon of the fingerprint becomes an underscore in the file name, and the height follows.
  // Without a fingerprint the item's id takes its place, as the next check shows.
  item.fingerprint = QStringLiteral("fp1:0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(manager.proxyPath(item, 540),
            QDir(root.path()).filePath(QStringLiteral("proxies/fp1_0123456789abcdef0123456789abcdef01234567_540p.mp4")));
  item.fingerprint.clear();
  EXPECT_EQ(manager.proxyPath(item, 360), QDir(root.path()).filePath(QStringLiteral("proxies/m1_360p.mp4")));
  EXPECT_EQ(proxyHeights(), (QList<int>{720, 540, 360}));

  struct Case {
    int width, height;
    const char* codec;
    const char* pixelFormat;
    qint64 bitRate;
    bool needs;
  };
  // Rows come in pairs around a limit. At 20000000 bits a second H.264 in eight bits passes up to
  // 2560x1440, and one column more needs a proxy. For HEVC or ten bits 1920x1080 still passes and
  // 1920x1200 does not. The last row is small and needs one for its bit rate alone.
  const Case cases[] = {
      {1920, 1080, "h264", "yuv420p", 20000000, false},
      {3840, 2160, "h264", "yuv420p", 20000000, true},      // big
      {2560, 1440, "h264", "yuv420p", 20000000, false},     // just not big
      {2561, 1440, "h264", "yuv420p", 20000000, true},
      {1920, 1200, "hevc", "yuv420p", 20000000, true},      // heavy codec above 1080
      {1920, 1080, "hevc", "yuv420p", 20000000, false},
      {1920, 1200, "h264", "yuv420p10le", 20000000, true},  // ten bits above 1080
      {1920, 1200, "h264", "p010le", 20000000, true},
      {1920, 1200, "h264", "yuv410p", 20000000, false},     // eight bits, though "10" is in the name
      {1280, 720, "h264", "yuv420p", 90000000, true},       // a heavy bit rate
  };
  for (const Case& c : cases) {
    MediaItem video;
    video.info.type = MediaType::Video;
    video.info.hasVideo = true;
    video.info.width = c.width;
    video.info.height = c.height;
    video.info.videoCodec = QString::fromLatin1(c.codec);
    video.info.pixelFormat = QString::fromLatin1(c.pixelFormat);
    video.info.bitRate = c.bitRate;
    EXPECT_EQ(ProxyManager::needsProxy(video), c.needs) << c.width << "x" << c.height << " " << c.pixelFormat;
  }
  MediaItem sound;
  sound.info.type = MediaType::Audio;
  // A height that would be too much for a video shows that the media type is decided first.
  sound.info.height = 4000;
  EXPECT_FALSE(ProxyManager::needsProxy(sound));
}

TEST(ProxyManager, RequestRefusals) {
  QTemporaryDir root;
  ProxyManager manager(root.path());
  MediaItem video = importItem(h264Aac());  // 320x240
  video.name = QStringLiteral("clip.mp4");
  QString error;
  EXPECT_FALSE(manager.request(video, 360, &error));
  EXPECT_EQ(error, QStringLiteral("clip.mp4 is already 240p; a 360p proxy would not make it lighter."));

  MediaItem offline = video;
  offline.missing = true;
  // 120 is below the clip's 240 lines, so the height is no ground for refusal and the offline
  // state must be the cause.
  EXPECT_FALSE(manager.request(offline, 120, &error));
  EXPECT_EQ(error, QStringLiteral("clip.mp4 is offline. Relink it first."));

  MediaItem sound = importItem(wav1sStereo48k());
  sound.name = QStringLiteral("tone.wav");
  EXPECT_FALSE(manager.request(sound, 360, &error));
  EXPECT_EQ(error, QStringLiteral("tone.wav is not a video; proxies are only made for video."));

  // A stored height of 0 lets the request through; the transcode then refuses.
  MediaItem unknownHeight = video;
  unknownHeight.info.height = 0;
  QSignalSpy finished(&manager, &ProxyManager::proxyFinished);
  // The error pointer may be left out. From here the item stays in the table, so the same request
  // made again is refused until the result has been delivered.
  ASSERT_TRUE(manager.request(unknownHeight, 360));
  EXPECT_FALSE(manager.request(unknownHeight, 360, &error));
  EXPECT_EQ(error, QStringLiteral("A proxy for clip.mp4 is already being generated."));
  EXPECT_TRUE(manager.isGenerating(video.id));
  ASSERT_TRUE(manager.waitUntilIdle(20000));
  // Arguments of the signal as used in these tests: 0 is the media id, 1 success, 2 the proxy's
  // path and 4 the message for the user. A failure inside the transcode arrives here, not through
  // request.
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(finished.at(0).at(1).toBool());
  EXPECT_EQ(finished.at(0).at(4).toString(),
            QStringLiteral("Proxy for clip.mp4 failed: The original is already 240p or smaller; a 360p proxy would "
                           "not help."));
  // An item without a running or waiting job has progress -1, which cannot be confused with a job
  // at 0.
  EXPECT_EQ(manager.progress(video.id), -1.0);
}

// The same decoder giving pictures only, so transcode takes the picture path.
class PicturesOnly : public ProxyFrameSource {
 public:
  bool open(const QString& path, QString* error) override { return decoder_.open(path, error); }
  QSize frameSize() const override { return decoder_.frameSize(); }
  qint64 durationUs() const override { return decoder_.durationUs(); }
  QImage frameAt(qint64 timeUs, QSize maxSize) override { return decoder_.frameAtTime(timeUs, maxSize, 1); }
  qint64 lastFrameTimeUs() const override { return decoder_.lastFrameTimeUs(); }
  QString errorText() const override { return decoder_.errorText(); }

 private:
  VideoDecoder decoder_;
};

// Peak signal to noise ratio of two pictures of one size over red, green and blue, in dB.
double psnr(const QImage& a, const QImage& b) {
  // One common format lets the rows be read as QRgb. The loops run over the first picture's size,
  // so the caller must make sure that both sizes agree.
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int r = 0; r < x.height(); ++r) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
    for (int c = 0; c < x.width(); ++c) {
      const int d[3] = {qRed(p[c]) - qRed(q[c]), qGreen(p[c]) - qGreen(q[c]), qBlue(p[c]) - qBlue(q[c])};
      sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    }
  }
  const double mse = sum / (3.0 * x.width() * x.height());
  // Equal pictures would divide by zero, so they count as 99 dB. The limit of 26 dB used below
  // matches a mean square error of about 163, or some 13 levels of 255 per channel.
  return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Decoded frames reach the encoder in YUV, scaled there, and the proxy is written in the matrix the
// source is read with: tagged or guessed from the height, limited or full range. Its pictures match
// the source's as closely as those of a proxy made from converted pictures.
TEST(ProxyManager, ProxiesStayInYuvAndKeepTheSourceColours) {
  QTemporaryDir root;
  struct Case {
    const char* name;
    QStringList arguments;
    const char* colourSpace;
  };
  const auto made = [](const char* picture, const QStringList& more) {
    return QStringList{"-f", "lavfi", "-i", picture, "-t", "0.4", "-c:v", "libx264", "-preset", "ultrafast"} + more;
  };
  // The first clip states its matrix. The other two state none, so it follows from the height: 720
  // lines give bt709, 480 give smpte170m. yuvj420p makes the third full range, which must not
  // change the colours either.
  const std::vector<Case> cases{
      {"tagged709.mp4", made("testsrc2=size=1280x720:rate=30", {"-pix_fmt", "yuv420p", "-colorspace", "bt709"}),
       "bt709"},
      {"guessed709.mp4", made("testsrc2=size=1280x720:rate=30", {"-pix_fmt", "yuv420p"}), "bt709"},
      {"fullrange601.mp4", made("testsrc2=size=640x480:rate=30", {"-vf", "scale=out_range=full", "-pix_fmt", "yuvj420p"}),
       "smpte170m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = QDir(root.path()).filePath(QString::fromUtf8(c.name));
    ASSERT_TRUE(test::runFfmpeg(QStringList{"-y", "-loglevel", "error"} + c.arguments + QStringList{source}));
    const MediaItem video = importItem(source);
    const QString yuv = source + QStringLiteral(".yuv.mp4");
    const QString pictures = source + QStringLiteral(".pictures.mp4");
    QString error;
    ASSERT_TRUE(ProxyManager::transcode(video, 360, yuv, {}, &error)) << error.toStdString();
    PicturesOnly picturesOnly;
    // The same call with a source that offers pictures only gives the yardstick: any loss due to
    // scaling and encoding is in both proxies, so a gap between them points to the YUV path.
    ASSERT_TRUE(ProxyManager::transcode(video, 360, pictures, {}, &error, &picturesOnly)) << error.toStdString();
    EXPECT_EQ(probeVideoEntry(yuv, QStringLiteral("color_space")), QString::fromUtf8(c.colourSpace));
    EXPECT_EQ(keyFrameFlags(yuv).size(), 12);

    VideoDecoder original, fromYuv, fromPictures;
    ASSERT_TRUE(original.open(source) && fromYuv.open(yuv) && fromPictures.open(pictures));
    // The original is decoded at the proxy's size, so the three pictures can be compared pixel by
    // pixel.
    const QSize size = fromYuv.frameSize();
    // Frames 0, 5 and 11 at 30 fps: 5/30 s is 166667 microseconds, and 11/30 s is the last of the
    // 12 frames that 0.4 s holds.
    for (const qint64 t : {0LL, 166667LL, 366667LL}) {
      SCOPED_TRACE(t);
      const QImage truth = original.frameAtTime(t, size, 1);
      const QImage a = fromYuv.frameAtTime(t, size, 1);
      const QImage b = fromPictures.frameAtTime(t, size, 1);
      ASSERT_TRUE(!truth.isNull() && a.size() == truth.size() && b.size() == truth.size());
      // The fixed floor catches colours that are wrong in both proxies, which the comparison
      // below, with its margin of 1 dB, would let through.
      EXPECT_GE(psnr(a, truth), 26.0);
      EXPECT_GE(psnr(a, truth), psnr(b, truth) - 1.0);
    }
  }
}

TEST(ProxyManager, HdVideoGivesA540pH264ProxyWithShortKeyFrameDistance) {
  QTemporaryDir root;
  ProxyManager manager(root.path());
  MediaItem video = importItem(hd1080H264Aac());
  video.name = QStringLiteral("hd.mp4");
  QSignalSpy finished(&manager, &ProxyManager::proxyFinished);
  QSignalSpy progress(&manager, &ProxyManager::progressChanged);
  ASSERT_TRUE(manager.request(video, 540));
  ASSERT_TRUE(manager.waitUntilIdle(60000));
  ASSERT_EQ(finished.count(), 1);
  const QString path = finished.at(0).at(2).toString();
  EXPECT_TRUE(finished.at(0).at(1).toBool()) << finished.at(0).at(4).toString().toStdString();
  EXPECT_EQ(finished.at(0).at(4).toString(), QStringLiteral("540p proxy ready for hd.mp4."));
  EXPECT_EQ(path, manager.proxyPath(video, 540));
  EXPECT_TRUE(QFileInfo(path).fileName().contains(QRegularExpression(QStringLiteral("^fp1_[0-9a-f]{40}_540p\\.mp4$"))));
  // The proxy is written under this second name and must have left it by the time success is
  // reported.
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part.mp4")));
  ASSERT_GE(progress.count(), 2);
  EXPECT_EQ(progress.first().at(1).toDouble(), 0.0);
  EXPECT_EQ(progress.last().at(1).toDouble(), 1.0);

  EXPECT_EQ(probeVideoEntry(path, QStringLiteral("codec_name")), QStringLiteral("h264"));
  EXPECT_EQ(probeVideoEntry(path, QStringLiteral("width")), QStringLiteral("960"));
  EXPECT_EQ(probeVideoEntry(path, QStringLiteral("height")), QStringLiteral("540"));
  EXPECT_EQ(audioStreamCount(path), 0);
  const QList<int> keys = keyFrameFlags(path);
  ASSERT_EQ(keys.size(), 12);
  // Key frames are 0 and 6 of the 12. With six frames between them, a jump to any frame decodes at
  // most five others first.
  for (int i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], i % 6 == 0 ? 1 : 0) << i;
  EXPECT_GT(manager.diskUsage(), 0);
}

TEST(ProxyManager, PortraitWidthIsRoundedDownToEven) {
  QTemporaryDir root;
  const MediaItem video = importItem(portraitH264());
  const QString out = QDir(root.path()).filePath(QStringLiteral("portrait_720p.mp4"));
  QString error;
  // A 9:16 picture 720 lines high would be 405 wide. H.264 in 4:2:0 shares colour between pairs of
  // columns and needs an even width, so 404 is expected and not 406.
  ASSERT_TRUE(ProxyManager::transcode(video, 720, out, {}, &error)) << error.toStdString();
  EXPECT_EQ(probeVideoEntry(out, QStringLiteral("width")), QStringLiteral("404"));
  EXPECT_EQ(probeVideoEntry(out, QStringLiteral("height")), QStringLiteral("720"));
}

TEST(ProxyManager, CancelWhileQueuedLeavesTheOlderProxyAlone) {
  QTemporaryDir root;
  ProxyManager manager(root.path());
  MediaItem first = importItem(hd1080H264Aac());
  first.id = QStringLiteral("first");
  MediaItem second = importItem(portraitH264());
  second.id = QStringLiteral("second");
  second.name = QStringLiteral("tall.mp4");
  // Plain text stands at the exact path the second job would write to, so any replacement or
  // removal by the cancelled job shows when it is read back.
  const QString older = manager.proxyPath(second, 360);
  QDir().mkpath(manager.proxyFolder());
  {
    QFile file(older);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("an older proxy");
  }
  QSignalSpy finished(&manager, &ProxyManager::proxyFinished);
  // The first job keeps the manager busy, so the second is still waiting when it is cancelled. A
  // cancelled job is not dropped in silence: it reports its own failure, after the first job's
  // success.
  ASSERT_TRUE(manager.request(first, 360));
  ASSERT_TRUE(manager.request(second, 360));
  EXPECT_TRUE(manager.cancel(second.id));
  EXPECT_FALSE(manager.cancel(QStringLiteral("nobody")));
  QString error;
  EXPECT_FALSE(manager.request(second, 360, &error));  // still in the table until its result arrives
  ASSERT_TRUE(manager.waitUntilIdle(60000));
  ASSERT_EQ(finished.count(), 2);
  EXPECT_TRUE(finished.at(0).at(1).toBool());
  EXPECT_EQ(finished.at(1).at(0).toString(), second.id);
  EXPECT_FALSE(finished.at(1).at(1).toBool());
  EXPECT_EQ(finished.at(1).at(4).toString(), QStringLiteral("Proxy generation for tall.mp4 was cancelled."));
  EXPECT_EQ(readAll(older), QByteArray("an older proxy"));
  EXPECT_FALSE(QFile::exists(older + QStringLiteral(".part.mp4")));
}

TEST(ProxyManager, FailingPicturesThroughTheSourceSeam) {
  QTemporaryDir root;
  const MediaItem video = importItem(portraitH264());  // 12 frames at 30 fps
  const QString out = QDir(root.path()).filePath(QStringLiteral("seam.mp4"));

  // Without its first picture there is nothing to make a proxy from: the transcode fails and
  // leaves neither the result nor the partial file.
  FailingSource firstFails([](qint64 t) { return t == 0; });
  QString error;
  EXPECT_FALSE(ProxyManager::transcode(video, 360, out, {}, &error, &firstFails));
  EXPECT_EQ(error, QStringLiteral("Decoding failed at frame 0: broken picture"));
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_FALSE(QFile::exists(out + QStringLiteral(".part.mp4")));

  // Frame 10 of 0 to 11 starts at 333333 microseconds, and the 1 taken off below allows for
  // rounding. Frames 10 and 11 then fail. Failures that last to the end count as the end of the
  // stream, so ten frames are written and the call succeeds.
  const qint64 tenthFrameUs = 10 * 1000000 / 30;
  FailingSource lastTwoFail([&](qint64 t) { return t >= tenthFrameUs - 1; });
  ASSERT_TRUE(ProxyManager::transcode(video, 360, out, {}, &error, &lastTwoFail)) << error.toStdString();
  EXPECT_EQ(keyFrameFlags(out).size(), 10);

  // Frames 1 to 9 fail here but 10 and 11 can be read, so this is a gap and not the end: the
  // transcode must fail at frame 1. The other output name keeps the good file from above out of
  // it.
  FailingSource middleFails([&](qint64 t) { return t > 0 && t < tenthFrameUs - 1; });
  EXPECT_FALSE(ProxyManager::transcode(video, 360, out + QStringLiteral("2"), {}, &error, &middleFails));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Decoding failed at frame 1: ")));
}

TEST(ProxyManager, AnOverstatedDurationEndsAtTheRealEndOfTheStream) {
  QTemporaryDir root;
  MediaItem video = importItem(portraitH264());
  // This is 1000000000 s, which at 30 fps would be 30000000000 frames, more than the int total of
  // the progress callback can hold. The cap of one day makes it 2592000.
  video.info.durationUs = 1000000000000000LL;
  const QString out = QDir(root.path()).filePath(QStringLiteral("long.mp4"));
  int lastTotal = 0;
  QString error;
  ASSERT_TRUE(ProxyManager::transcode(video, 360, out, [&](int, int total) { lastTotal = total; return true; }, &error))
      << error.toStdString();
  EXPECT_EQ(lastTotal, 24 * 3600 * 30);  // capped at a day's worth of frames
  // The total given to the callback stays at the cap, but the file ends with the 12 frames that
  // exist.
  EXPECT_EQ(keyFrameFlags(out).size(), 12);
}

}  // namespace
}  // namespace kd
