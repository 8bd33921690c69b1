// The video decoder: frame-accurate pictures at any time, geometry, stills, HDR, errors, and the
// fallback from hardware to software decoding.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

#include "media/ffmpeg_compat.h"
#include "media/hardware_decoding.h"
#include "media/media_fixtures.h"
#include "media/video_decoder.h"
#include "support/test_support.h"

namespace kd {
namespace {

namespace fx = kd::test::media;

const QSize kSmall(160, 120);

// Mean absolute difference of the colour channels of two pictures of one size.
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size() || x.isNull()) return 1e9;
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col]));
  }
  return sum / (3.0 * x.width() * x.height());
}

std::vector<QImage> sequentialPictures(const QString& path, qint64 stepUs, int count) {
  VideoDecoder decoder;
  EXPECT_TRUE(decoder.open(path));
  std::vector<QImage> pictures;
  for (int i = 0; i < count; ++i) pictures.push_back(decoder.frameAtTime(i * stepUs, kSmall));
  return pictures;
}

TEST(VideoDecoder, SeeksLandOnTheFrameSequentialDecodingShows) {
  struct Case {
    QString path;
    qint64 stepUs;
    int count;
  };
  const Case cases[] = {
      {fx::h264Aac(), 40000, 75},        // B-frames, GOP of 25
      {fx::mpeg2Ntsc(), 33367, 59},      // program stream at 30000/1001
      {fx::variableRate(), 10000, 199},  // 25 fps, then 10 fps
      // Seeks without an index land on any frame: pictures built on missing references are skipped.
      {fx::mpeg4Transport(), 40000, 75},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.path.isEmpty());
    SCOPED_TRACE(c.path.toStdString());
    const std::vector<QImage> expected = sequentialPictures(c.path, c.stepUs, c.count);
    for (const QImage& picture : expected) ASSERT_FALSE(picture.isNull());
    std::vector<int> order(size_t(c.count));
    for (int i = 0; i < c.count; ++i) order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.open(c.path));
    for (const int i : order) {
      const QImage picture = decoder.frameAtTime(i * c.stepUs, kSmall);
      ASSERT_TRUE(picture == expected[size_t(i)]) << "at " << i * c.stepUs << " us";
    }
  }
}

TEST(VideoDecoder, PictureAtTimeHonoursTheTolerance) {
  const std::vector<QImage> frames = sequentialPictures(fx::h264Aac(), 40000, 75);
  ASSERT_NE(frames[0], frames[1]);
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(fx::h264Aac()));
  struct Case {
    qint64 timeUs;
    int frame;
  };
  // Frames at 0, 40000, 80000 ...: a frame shows from 500 µs before its time.
  const Case cases[] = {{39499, 0},     {39500, 1},    {80000, 2},    {-5000, 0},
                        {1000000, 25},  {1039499, 25}, {2000000, 50}, {959500, 24},
                        {10000000, 74}, {2960000, 74}, {0, 0},        {1999499, 49}};
  for (const Case& c : cases)
    EXPECT_TRUE(decoder.frameAtTime(c.timeUs, kSmall) == frames[size_t(c.frame)]) << c.timeUs;
  EXPECT_TRUE(decoder.errorText().isEmpty());
}

TEST(VideoDecoder, WarmUpPreparesThePicture) {
  const std::vector<QImage> frames = sequentialPictures(fx::h264Aac(), 40000, 75);
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(fx::h264Aac()));
  EXPECT_TRUE(decoder.warmUp(1840000, 5000));
  EXPECT_TRUE(decoder.frameAtTime(1840000, kSmall) == frames[46]);
  EXPECT_TRUE(decoder.warmUp(1880000, 5000));
  EXPECT_TRUE(decoder.frameAtTime(1880000, kSmall) == frames[47]);
}

TEST(VideoDecoder, SizesAndOrientation) {
  VideoDecoder phone;
  ASSERT_TRUE(phone.open(fx::rotatedPhone()));
  EXPECT_EQ(phone.frameSize(), QSize(108, 192));
  EXPECT_EQ(phone.frameAtTime(0, QSize(1280, 720)).size(), QSize(405, 720));
  // Upright as the ffmpeg tool shows it (it turns pictures by their display matrix too).
  const QString upright = fx::freshPath(QStringLiteral("phone_upright.png"));
  ASSERT_TRUE(kd::test::runFfmpeg(
      {QStringLiteral("-i"), fx::rotatedPhone(), QStringLiteral("-frames:v"), QStringLiteral("1"), upright}));
  const QImage reference(upright);
  ASSERT_EQ(reference.size(), QSize(108, 192));
  const QImage ours = phone.frameAtTime(0, reference.size());
  EXPECT_LT(meanDifference(ours, reference), 6.0);
  EXPECT_GT(meanDifference(ours.transformed(QTransform().rotate(180)), reference), 30.0);

  VideoDecoder ntsc;
  ASSERT_TRUE(ntsc.open(fx::mpeg2Ntsc()));
  EXPECT_EQ(ntsc.frameSize(), QSize(640, 480));

  // EXIF orientation of a picture, compared with Qt's own reader turning it.
  VideoDecoder jpeg;
  ASSERT_TRUE(jpeg.open(fx::jpegRotated()));
  EXPECT_TRUE(jpeg.isStill());
  EXPECT_EQ(jpeg.frameSize(), QSize(48, 64));
  QImageReader reader(fx::jpegRotated());
  reader.setAutoTransform(true);
  const QImage turned = reader.read();
  ASSERT_EQ(turned.size(), QSize(48, 64));
  const QImage still = jpeg.frameAtTime(0, QSize());
  EXPECT_LT(meanDifference(still, turned), 10.0);
  EXPECT_GT(meanDifference(still.transformed(QTransform().rotate(180)), turned), 30.0);

  const QString dot = fx::freshPath(QStringLiteral("dot.png"));
  QImage one(1, 1, QImage::Format_RGB32);
  one.fill(Qt::blue);
  ASSERT_TRUE(one.save(dot));
  VideoDecoder tiny;
  ASSERT_TRUE(tiny.open(dot));
  EXPECT_EQ(tiny.frameAtTime(0, QSize()).size(), QSize(2, 2));
  EXPECT_EQ(tiny.frameAtTime(0, QSize(1280, 720)).size(), QSize(720, 720));
}

// Fast previews of at most half the frame's size are halved before they are converted: they must show
// what the full picture shows, whatever the rotation, pixel aspect or remaining scale.
TEST(VideoDecoder, SmallPreviewsShowWhatTheFullPictureShows) {
  struct Case {
    QString path;
    QSize size;
  };
  const Case cases[] = {
      {fx::h264Aac(), QSize(160, 120)},     // one halving
      {fx::h264Aac(), QSize(80, 60)},       // two
      {fx::h264Aac(), QSize(100, 75)},      // one, then a scale
      {fx::rotatedPhone(), QSize(54, 96)},  // turned by its display matrix
      {fx::mpeg2Ntsc(), QSize(320, 240)},   // non-square pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.size.width()));
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.open(c.path));
    const QImage full = decoder.frameAtTime(400000, QSize());
    const QImage preview = decoder.frameAtTime(400000, c.size);
    ASSERT_EQ(preview.size(), c.size);
    // Filters differ at a quarter of the size on sharp test patterns; swapped planes, a wrong stride or
    // a shifted row would differ several times more.
    const QImage reference = full.scaled(c.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(preview, reference), 12.0);
    EXPECT_GT(meanDifference(preview.mirrored(true, true), reference), 20.0);
  }
}

// A 4:2:0 preview at exactly half the size is made in one pass (luma averaged 2 x 2, chroma as it is);
// it must look as the ffmpeg tool's bilinear conversion of the whole frame to that size does, in each
// colour matrix and range. Lossless files without a loop filter, so only the conversions differ.
TEST(VideoDecoder, HalfSizePreviewsMatchABilinearConversion) {
  const struct {
    const char* name;
    QSize size;
    QStringList encode;  // codec and tags
    QString matrix, range;
  } cases[] = {
      {"BT.709 limited", {640, 360}, {"-c:v", "ffv1", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_range", "tv"},
       "bt709", "tv"},
      {"BT.601 limited by its height, odd half size", {322, 242}, {"-c:v", "ffv1", "-pix_fmt", "yuv420p"}, "bt601", "tv"},
      {"full range", {640, 480}, {"-c:v", "ffv1", "-pix_fmt", "yuv420p", "-colorspace", "bt470bg", "-color_range", "pc"}, "bt601", "pc"},
      {"BT.2020 limited", {1280, 720}, {"-c:v", "ffv1", "-pix_fmt", "yuv420p", "-colorspace", "bt2020nc", "-color_range", "tv"},
       "bt2020", "tv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString size = QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height());
    const QString path = fx::freshPath(QStringLiteral("half_%1.mkv").arg(size));
    ASSERT_TRUE(kd::test::runFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=10", "-t", "0.5"} + c.encode +
                                    QStringList{path}));
    const QSize half(c.size.width() / 2, c.size.height() / 2);
    const QString raw = fx::freshPath(QStringLiteral("half_%1.bgra").arg(size));
    ASSERT_TRUE(kd::test::runFfmpeg(
        {"-i", path, "-frames:v", "1", "-vf",
         QStringLiteral("scale=%1:%2:flags=bilinear:in_color_matrix=%3:in_range=%4,format=bgra")
             .arg(half.width())
             .arg(half.height())
             .arg(c.matrix, c.range),
         "-f", "rawvideo", raw}));
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), qsizetype(half.width()) * half.height() * 4);
    const QImage reference(reinterpret_cast<const uchar*>(bytes.constData()), half.width(), half.height(),
                           half.width() * 4, QImage::Format_ARGB32);
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.open(path));
    const QImage preview = decoder.frameAtTime(0, half, 0);
    ASSERT_EQ(preview.size(), half);
    // The tool resamples the chroma by its siting, a quarter of a pixel off, so sharp colour edges differ
    // a little, and its BT.709 and full-range tables are a level or two off the exact matrices (0x30a050
    // coded in BT.709 is B 77 G 145 R 41 exactly, 78 143 41 from the tool); a wrong matrix, range or
    // row would differ many times more.
    EXPECT_LT(meanDifference(preview, reference), 3.5);
    EXPECT_GT(meanDifference(preview.mirrored(true, true), reference), 20.0);
  }
}

// Previews are decoded without the deblocking filter; the frames stay the frames, and a full picture
// afterwards, anywhere in the group of pictures, is the exact one again.
TEST(VideoDecoder, RoughPreviewsKeepTheFrameAndFullPicturesStayExact) {
  const QString path = fx::h264Deblocked();
  ASSERT_FALSE(path.isEmpty());
  const std::vector<qint64> times = {400000, 440000, 1200000, 480000};
  VideoDecoder exact;
  ASSERT_TRUE(exact.open(path));
  std::vector<QImage> full;
  for (const qint64 t : times) full.push_back(exact.frameAtTime(t, QSize(), 1));
  VideoDecoder mixed;
  ASSERT_TRUE(mixed.open(path));
  for (std::size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE(times[i]);
    const QImage preview = mixed.frameAtTime(times[i], kSmall);
    const QImage reference = full[i].scaled(kSmall, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(preview, reference), 12.0);
    // The neighbouring frame would be further off than the filters are.
    if (i > 0) {
      EXPECT_LT(meanDifference(preview, reference),
                meanDifference(preview, full[i - 1].scaled(kSmall, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    EXPECT_TRUE(mixed.frameAtTime(times[i], QSize()) == exact.frameAtTime(times[i], QSize()));
    std::shared_ptr<AVFrame> raw = mixed.rawFrameAt(times[i]);
    EXPECT_TRUE(raw != nullptr);
  }
}

// The MD5 of every decoded picture in display order, by the ffmpeg tool's full decode.
QList<QByteArray> decodedPictureHashes(const QString& path) {
  QProcess tool;
  tool.start(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
              QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-fps_mode"),
              QStringLiteral("passthrough"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
              QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
  if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return {};
  QList<QByteArray> hashes;
  for (const QByteArray& line : tool.readAllStandardOutput().split('\n'))
    if (!line.startsWith('#') && !line.trimmed().isEmpty()) hashes << line.split(',').last().trimmed();
  return hashes;
}

QByteArray pictureHash(const AVFrame& frame) {
  QCryptographicHash md5(QCryptographicHash::Md5);
  for (int plane = 0; plane < 3; ++plane) {
    const int width = plane == 0 ? frame.width : (frame.width + 1) / 2;
    const int height = plane == 0 ? frame.height : (frame.height + 1) / 2;
    for (int y = 0; y < height; ++y)
      md5.addData(QByteArrayView(reinterpret_cast<const char*>(frame.data[plane] + y * frame.linesize[plane]),
                                 width));
  }
  return md5.result().toHex();
}

// Decoding towards a far time leaves out the frames nothing refers to; every frame shown is still the
// frame a full decode shows there: forward steps within and across groups (a film strip), a step to
// the next frame, and steps back.
TEST(VideoDecoder, FramesReachedPastUnreferencedOnesAreTheFullDecodesFrames) {
  for (const QString& path : {fx::h264Aac(), fx::h264Deblocked()}) {
    ASSERT_FALSE(path.isEmpty());
    SCOPED_TRACE(path.toStdString());
    const QList<QByteArray> expected = decodedPictureHashes(path);
    ASSERT_GE(expected.size(), 50);
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.open(path));
    // Frame numbers at 25 fps, each asked for in the middle of its 40 ms.
    for (const int k : {3, 9, 15, 16, 22, 30, 41, 47, 48, 20, 26, 7, 49, 2, 45, 38}) {
      if (k >= expected.size()) continue;
      const std::shared_ptr<AVFrame> raw = decoder.rawFrameAt(k * 40000 + 20000);
      ASSERT_TRUE(raw) << "frame " << k;
      EXPECT_EQ(pictureHash(*raw), expected[k]) << "frame " << k;
    }
    // A warm-up towards a far frame that runs out of time has left frames out on its way; an earlier
    // frame asked for next is still the full decode's.
    for (const int budgetMs : {1, 2, 3, 5, 8}) {
      for (int k = 1; k < 24; ++k) {
        VideoDecoder warmed;
        ASSERT_TRUE(warmed.open(path));
        warmed.warmUp(24 * 40000 + 20000, budgetMs);
        const std::shared_ptr<AVFrame> raw = warmed.rawFrameAt(k * 40000 + 20000);
        ASSERT_TRUE(raw) << "frame " << k;
        EXPECT_EQ(pictureHash(*raw), expected[k]) << "frame " << k << " after " << budgetMs << " ms";
      }
    }
  }
}

TEST(VideoDecoder, PictureFormatsAndStills) {
  VideoDecoder png;
  ASSERT_TRUE(png.open(fx::pngAlpha()));
  ASSERT_TRUE(png.isStill());
  const QImage translucent = png.frameAtTime(0, QSize());
  ASSERT_EQ(translucent.format(), QImage::Format_ARGB32);
  EXPECT_NEAR(qAlpha(translucent.pixel(5, 5)), 128, 2);
  EXPECT_GT(qRed(translucent.pixel(5, 5)), 240);  // straight alpha: the colour is kept whole
  EXPECT_TRUE(png.frameAtTime(10000000, QSize()) == translucent);

  VideoDecoder video;
  ASSERT_TRUE(video.open(fx::h264Aac()));
  const QImage opaque = video.frameAtTime(0, kSmall);
  EXPECT_EQ(opaque.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(qAlpha(opaque.pixel(3, 3)), 255);
  const std::shared_ptr<AVFrame> raw = video.rawFrameAt(400000);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->format, AV_PIX_FMT_YUV420P);

  VideoDecoder phone;
  ASSERT_TRUE(phone.open(fx::rotatedPhone()));
  EXPECT_FALSE(phone.rawFrameAt(0));
  EXPECT_FALSE(png.rawFrameAt(0));
}

TEST(VideoDecoder, HdrIsToneMappedWithAGainMap) {
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(fx::hdrPq()));
  const QImage plain = decoder.frameAtTime(80000, QSize());
  ASSERT_EQ(plain.format(), QImage::Format_RGB32);
  EXPECT_EQ(plain.size(), QSize(64, 64));
  EXPECT_TRUE(decoder.gainMap().isNull());
  decoder.setKeepGainMap(true);
  const QImage again = decoder.frameAtTime(80000, QSize());
  EXPECT_TRUE(again == plain);
  EXPECT_EQ(decoder.gainMap().size(), plain.size());
  EXPECT_FALSE(decoder.rawFrameAt(80000));
}

TEST(VideoDecoder, BrokenInputsFailWithTheirSentence) {
  VideoDecoder decoder;
  QString error;
  EXPECT_FALSE(decoder.open(fx::wavStereo(), &error));
  EXPECT_EQ(error, QDir::toNativeSeparators(fx::wavStereo()) + QStringLiteral(" has no video stream."));
  EXPECT_FALSE(decoder.isOpen());
  EXPECT_TRUE(decoder.frameAtTime(0, kSmall).isNull());

  EXPECT_FALSE(decoder.open(fx::unsupportedVideo(), &error));
  EXPECT_EQ(error,
            QStringLiteral("Kadrelino could not decode this stream because the required codec (avs2) is "
                           "unavailable."));
  EXPECT_FALSE(decoder.open(fx::truncatedMp4(), &error));
  EXPECT_TRUE(error.endsWith(QStringLiteral("or the file is damaged.")));

  // A file cut short plays up to the cut; past it the last picture before the cut stays.
  ASSERT_TRUE(decoder.open(fx::truncatedFastStart(), &error)) << error.toStdString();
  EXPECT_FALSE(decoder.frameAtTime(0, kSmall).isNull());
  const QImage last = decoder.frameAtTime(2900000, kSmall);
  EXPECT_FALSE(last.isNull());
  EXPECT_TRUE(decoder.errorText().isEmpty()) << decoder.errorText().toStdString();
  EXPECT_TRUE(decoder.frameAtTime(2500000, kSmall) == last);
  EXPECT_FALSE(decoder.frameAtTime(200000, kSmall).isNull());
}

// A stand-in for a graphics device: a software decoder reported as hardware, whose picture buffers run
// out after a number of frames (a decoding failure in the middle of a clip) or whose frames claim to live
// on the device (so that handing them over fails).
struct FakeHardware {
  static std::atomic<int> buffersLeft;
  static std::atomic<int> opened;

  static int failingBuffers(AVCodecContext* context, AVFrame* frame, int flags) {
    if (buffersLeft.fetch_sub(1) <= 0) return AVERROR(EIO);
    return avcodec_default_get_buffer2(context, frame, flags);
  }

  static HardwareDecoderOpener opener(bool framesOnDevice) {
    return [framesOnDevice](const AVStream* stream, HardwareDecoderSetup* setup) {
      ++opened;
      const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
      AVCodecContext* context = avcodec_alloc_context3(codec);
      avcodec_parameters_to_context(context, stream->codecpar);
      context->thread_count = 1;
      context->pkt_timebase = stream->time_base;
      if (!framesOnDevice) context->get_buffer2 = failingBuffers;
      if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return false;
      }
      setup->codec = context;
      setup->pixelFormat = framesOnDevice ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NONE;
      setup->name = QStringLiteral("fake");
      return true;
    };
  }
};
std::atomic<int> FakeHardware::buffersLeft{0};
std::atomic<int> FakeHardware::opened{0};

class HardwareFallback : public ::testing::Test {
 protected:
  void TearDown() override {
    setHardwareDecoderOpener({});
    setHardwareDeviceCreator({});
    clearHardwareDeviceCache();
  }
};

TEST_F(HardwareFallback, DecodingFailureMidClipStillDeliversEveryPicture) {
  // MPEG-4 part 2 reports a failed picture buffer as a decoding error (H.264 conceals it).
  const std::vector<QImage> expected = sequentialPictures(fx::mpeg4Part2(), 40000, 75);
  FakeHardware::buffersLeft = 30;
  setHardwareDecoderOpener(FakeHardware::opener(false));
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(fx::mpeg4Part2(), nullptr, true));
  EXPECT_EQ(decoder.hardwareStatus(), QStringLiteral("fake"));
  for (int i = 0; i < 75; ++i) {
    ASSERT_TRUE(decoder.frameAtTime(i * 40000, kSmall) == expected[size_t(i)]) << "frame " << i;
    ASSERT_TRUE(decoder.errorText().isEmpty()) << decoder.errorText().toStdString();
  }
  EXPECT_TRUE(decoder.hardwareStatus().isEmpty());
}

TEST_F(HardwareFallback, FailedHandOverFallsBackToSoftware) {
  const std::vector<QImage> expected = sequentialPictures(fx::h264Aac(), 40000, 75);
  setHardwareDecoderOpener(FakeHardware::opener(true));
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(fx::h264Aac(), nullptr, true));
  EXPECT_EQ(decoder.hardwareStatus(), QStringLiteral("fake"));
  EXPECT_TRUE(decoder.frameAtTime(1200000, kSmall) == expected[30]);
  EXPECT_TRUE(decoder.errorText().isEmpty());
  EXPECT_TRUE(decoder.hardwareStatus().isEmpty());
  EXPECT_TRUE(decoder.frameAtTime(1240000, kSmall) == expected[31]);
}

TEST_F(HardwareFallback, HardwareIsAskedOnlyWhenAllowedAndUseful) {
  FakeHardware::opened = 0;
  setHardwareDecoderOpener(FakeHardware::opener(true));
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(fx::h264Aac(), nullptr, false));
  ASSERT_TRUE(decoder.open(fx::pngAlpha(), nullptr, true));
  EXPECT_EQ(FakeHardware::opened, 0);
  EXPECT_TRUE(decoder.hardwareStatus().isEmpty());
}

TEST_F(HardwareFallback, DevicesAreTriedInOrderOncePerProcess) {
  clearHardwareDeviceCache();
  QStringList tried;
  setHardwareDeviceCreator([&tried](AVBufferRef**, AVHWDeviceType type) {
    tried.append(QString::fromLatin1(av_hwdevice_get_type_name(type)));
    return AVERROR(ENODEV);
  });
  const std::vector<QImage> expected = sequentialPictures(fx::h264Aac(), 40000, 2);
  for (int i = 0; i < 2; ++i) {
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.open(fx::h264Aac(), nullptr, true));
    EXPECT_TRUE(decoder.hardwareStatus().isEmpty());
    EXPECT_TRUE(decoder.frameAtTime(40000, kSmall) == expected[1]);
  }
  EXPECT_EQ(tried, hardwareDeviceTable());
  EXPECT_EQ(hardwareDeviceTable(), (QStringList{QStringLiteral("vaapi"), QStringLiteral("cuda")}));
}

TEST_F(HardwareFallback, ProbeListIsStored) {
  const std::optional<QStringList> before = cachedHardwareDeviceTypes();
  const QStringList probed = probeHardwareDeviceTypes();
  if (before) {
    EXPECT_EQ(*before, probed);
  }
  EXPECT_EQ(cachedHardwareDeviceTypes(), std::optional<QStringList>(probed));
}

}  // namespace
}  // namespace kd
