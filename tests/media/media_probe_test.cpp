// Probing: what each kind of file is, and the sentence for files the editor cannot use.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSize>

#include "media/media_fixtures.h"
#include "media/media_probe.h"
#include "support/test_support.h"

namespace kd {
namespace {

namespace fx = kd::test::media;

// Puts a picture into an MP3 as cover art. Both streams are copied, so the sound keeps the length
// of mp3NoIndex, and the attached_pic mark is what tells a cover from a real video stream. The
// path is empty when ffmpeg fails.
QString coverArtMp3() {
  const QString path = fx::freshPath(QStringLiteral("with_cover.mp3"));
  const bool made = kd::test::runFfmpeg(
      {QStringLiteral("-i"), fx::mp3NoIndex(), QStringLiteral("-i"), fx::pngAlpha(), QStringLiteral("-map"),
       QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c"),
       QStringLiteral("copy"), QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
       QStringLiteral("-id3v2_version"), QStringLiteral("3"), path});
  return made ? path : QString();
}

TEST(MediaProbe, KindsOfMedia) {
  // An empty codec name means that the file must report no stream of that kind; the loop derives
  // the expected hasVideo and hasAudio from it.
  struct Case {
    QString path;
    MediaType type;
    QSize size;
    FrameRate rate;
    const char* videoCodec;
    const char* audioCodec;
    int channels;
    int sampleRate;
    qint64 minDurationUs;
    qint64 maxDurationUs;
    bool hdr;
  };
  const FrameRate none{0, 0};
  const FrameRate sequenceRate{24, 1};
  const QString sequence = fx::pictureSequence(QStringLiteral("probe_seq"), 48);
  // Sizes are those for display: the phone clip coded 192x108 gives 108x192, and the 64x48 JPEG
  // turned by a quarter gives 48x64. PCM length must be exact, while coded sound may run over by
  // its padding. Still pictures have rate 0/0 and length 0. The cover-art row must stay audio
  // although it holds a picture stream.
  const Case cases[] = {
      {fx::h264Aac(),
       MediaType::Video,
       {320, 240},
       {25, 1},
       "h264",
       "aac",
       2,
       48000,
       2990000,
       3100000,
       false},
      // MPEG-2 signals 4:3 for 720x480: its pixels are 8:9 and stretch to 640 square ones.
      {fx::mpeg2Ntsc(),
       MediaType::Video,
       {640, 480},
       {30000, 1001},
       "mpeg2video",
       "",
       0,
       0,
       1900000,
       2100000,
       false},
      {fx::rotatedPhone(), MediaType::Video, {108, 192}, {25, 1}, "h264", "", 0, 0, 900000, 1100000, false},
      {fx::hdrPq(), MediaType::Video, {64, 64}, {25, 1}, "hevc", "", 0, 0, 350000, 450000, true},
      {fx::pngAlpha(), MediaType::Image, {32, 32}, none, "png", "", 0, 0, 0, 0, false},
      {fx::jpegRotated(), MediaType::Image, {48, 64}, none, "mjpeg", "", 0, 0, 0, 0, false},
      {fx::wavStereo(), MediaType::Audio, {0, 0}, none, "", "pcm_f32le", 2, 48000, 2000000, 2000000, false},
      {fx::wavMono44k(), MediaType::Audio, {0, 0}, none, "", "pcm_s16le", 1, 44100, 1000000, 1000000, false},
      // Measured from its packets: 2 s of sound plus the encoder's padding, in whole MP3 frames.
      {fx::mp3NoIndex(), MediaType::Audio, {0, 0}, none, "", "mp3", 1, 44100, 2000000, 2090000, false},
      {coverArtMp3(), MediaType::Audio, {0, 0}, none, "", "mp3", 1, 44100, 2000000, 2090000, false},
      {fx::opus(), MediaType::Audio, {0, 0}, none, "", "opus", 1, 48000, 990000, 1030000, false},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.path.isEmpty());
    SCOPED_TRACE(c.path.toStdString());
    const ProbeResult result = probeMedia(c.path);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.type, c.type);
    EXPECT_EQ(result.info.type, c.type);
    EXPECT_EQ(QSize(result.info.width, result.info.height), c.size);
    EXPECT_EQ(result.info.frameRate, c.rate);
    EXPECT_EQ(result.info.hasVideo, *c.videoCodec != '\0');
    EXPECT_EQ(result.info.videoCodec, QLatin1String(c.videoCodec));
    EXPECT_EQ(result.info.hasAudio, *c.audioCodec != '\0');
    EXPECT_EQ(result.info.audioCodec, QLatin1String(c.audioCodec));
    EXPECT_EQ(result.info.audioChannels, c.channels);
    EXPECT_EQ(result.info.audioSampleRate, c.sampleRate);
    // With equal limits these two checks demand the exact value, as for PCM sound and for pictures
    // at 0.
    EXPECT_GE(result.info.durationUs, c.minDurationUs);
    EXPECT_LE(result.info.durationUs, c.maxDurationUs);
    EXPECT_EQ(result.info.hdr, c.hdr);
    EXPECT_FALSE(result.info.container.isEmpty());
  }

  const ProbeResult pq = probeMedia(fx::hdrPq());
  EXPECT_EQ(pq.info.pixelFormat, QStringLiteral("yuv420p10le"));
  // This is FFmpeg's name for the whole family of formats that one demuxer reads, so an MP4 file
  // does not report plain mp4.
  EXPECT_EQ(probeMedia(fx::h264Aac()).info.container, QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"));

  // Numbered pictures with a rate are one video: one picture a frame.
  ASSERT_FALSE(sequence.isEmpty());
  // 48 pictures at 24 a second last 2 s, or 2000000 microseconds. The rate alone switches the
  // probe from one picture to the sequence; without it the same path is an image again, as the
  // last check shows.
  const ProbeResult pictures = probeMedia(sequence, &sequenceRate);
  ASSERT_TRUE(pictures.ok) << pictures.error.toStdString();
  EXPECT_EQ(pictures.type, MediaType::Video);
  EXPECT_EQ(pictures.info.frameRate, sequenceRate);
  EXPECT_EQ(pictures.info.durationUs, 2000000);
  EXPECT_EQ(probeMedia(sequence).type, MediaType::Image);
}

TEST(MediaProbe, RefusesWhatCannotBeUsed) {
  const QString rawH264 = fx::freshPath(QStringLiteral("bare.h264"));
  // Copying the video out of its MP4 loses the container and with it the stated length, which
  // leads to the sentence about an unknown length.
  ASSERT_TRUE(
      kd::test::runFfmpeg({QStringLiteral("-i"), fx::h264Aac(), QStringLiteral("-an"), QStringLiteral("-c:v"),
                           QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("h264"), rawH264}));
  const QString subtitlesOnly = fx::freshPath(QStringLiteral("words.srt"));
  {
    // The block ends the file object's life, so the text is written out before the probe reads it.
    QFile file(subtitlesOnly);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\n00:00:01,000 --> 00:00:02,000\nHello\n");
  }
  const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
  struct Case {
    QString path;
    QString error;
  };
  // The rows fail for different reasons: a codec without a decoder, a stream without a length, a
  // file that holds only subtitles, and one that is not media at all. The first has AAC sound as
  // well, yet its video decides that the whole file is refused.
  const Case cases[] = {
      {fx::unsupportedVideo(), QStringLiteral("Kadrelino could not decode the video stream in %1 because the "
                                              "required codec (avs2) is unavailable.")
                                   .arg(native(fx::unsupportedVideo()))},
      {rawH264, QStringLiteral("Kadrelino cannot tell how long %1 is. The file is incomplete or still being "
                               "written, or it is a bare video stream without a container (such as .h264 or "
                               ".hevc): put that into an MP4 or MKV file first.")
                    .arg(native(rawH264))},
      {subtitlesOnly, QStringLiteral("%1 contains no video or audio streams.").arg(native(subtitlesOnly))},
      {fx::emptyFile(),
       QStringLiteral("%1 is not a video, sound or picture file that Kadrelino can read, or the "
                      "file is damaged.")
           .arg(native(fx::emptyFile()))},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.path.isEmpty());
    const ProbeResult result = probeMedia(c.path);
    EXPECT_FALSE(result.ok) << c.path.toStdString();
    EXPECT_EQ(result.error, c.error);
  }
}

}  // namespace
}  // namespace kd
