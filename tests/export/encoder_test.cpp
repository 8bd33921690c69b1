/*
 * Runs Encoder against real FFmpeg libraries and checks the written files by reading them back
 * with ffprobe and ffmpeg. A typical test fills an EncoderConfig, calls Encoder::open, feeds
 * pictures or sound, calls Encoder::finish and only then probes the file. The encoder lives in a
 * unique_ptr that the test owns and passes to static functions, and failures come back as false
 * plus a text in the caller's QString. The EncoderChoice tests look at which FFmpeg encoder gets
 * picked and how it is set up; several of them plug FakeOpener into the config to script which
 * encoders exist and which fail to open.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cmath>
#include <map>
#include <vector>

#include "export/encoder.h"
#include "export/encoder_choice.h"
#include "export_fixtures.h"
#include "media/ffmpeg_compat.h"

namespace kd {
namespace {

using test::probeStream;
using test::scratchPath;

// Sound is off here, so a test that wants it must set hasAudio again, as the format test does.
// Fields not set here keep the EncoderConfig defaults.
EncoderConfig videoConfig(const QString& path, int width, int height) {
  EncoderConfig config;
  config.outputPath = path;
  config.width = width;
  config.height = height;
  config.hasAudio = false;
  config.fast = true;
  return config;
}

// Returns interleaved stereo with the same value on both sides: frame 3 sits at indices 6 and 7,
// and the vector holds twice as many floats as frames. Callers must therefore multiply a frame
// offset by 2.
std::vector<float> sine(int frames, int rate, double hz, double amplitude = 0.5) {
  std::vector<float> samples(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const float v = float(amplitude * std::sin(2 * M_PI * hz * i / rate));
    samples[size_t(i) * 2] = v;
    samples[size_t(i) * 2 + 1] = v;
  }
  return samples;
}

TEST(Encoder, SoundOnlyAacFile) {
  const QString path = scratchPath(QStringLiteral("sound.mp4"));
  EncoderConfig config;
  config.outputPath = path;
  config.hasVideo = false;
  std::unique_ptr<Encoder> encoder;
  QString error;
  ASSERT_TRUE(Encoder::open(encoder, config, &error)) << error.toStdString();
  EXPECT_TRUE(error.isEmpty());
  EXPECT_TRUE(Encoder::videoEncoderName(encoder).isEmpty());
  EXPECT_EQ(Encoder::audioEncoderName(encoder), QStringLiteral("aac"));
  const std::vector<float> samples = sine(96000, 48000, 440);
  // Sixty blocks of 1600 frames make 96000 frames, which is 2 s at 48 kHz, the length checked at
  // the end.
  for (int start = 0; start < 96000; start += 1600)
    ASSERT_TRUE(Encoder::encodeAudio(encoder, samples.data() + size_t(start) * 2, 1600, &error));
  ASSERT_TRUE(Encoder::finish(encoder, &error)) << error.toStdString();
  EXPECT_FALSE(Encoder::finish(encoder, &error));  // a second finish is refused silently
  EXPECT_EQ(probeStream(path, QStringLiteral("a"), QStringLiteral("codec_name,sample_rate,channels")),
            QStringLiteral("aac,48000,2"));
  // AAC packs 1024 samples per frame, so 96000 samples do not fill a whole number of them (93.75);
  // the tolerance leaves room for that padding.
  EXPECT_NEAR(test::probeDuration(path), 2.0, 0.05);
}

TEST(Encoder, RefusesBadRequestsBeforeAnyFileExists) {
  struct Case {
    int width, height;
    FrameRate rate;
    QString container;
    QString expected;
  };
  // Each row breaks one rule and keeps the rest valid, so the expected text can only come from
  // that rule. Width 1279 is odd, while 0 is even and is caught by the demand for a positive size.
  const std::vector<Case> cases = {
      {1279, 720, {30, 1}, QStringLiteral("mp4"),
       QStringLiteral("Export resolution 1279x720 is invalid: width and height must be positive even numbers.")},
      {0, 720, {30, 1}, QStringLiteral("mp4"),
       QStringLiteral("Export resolution 0x720 is invalid: width and height must be positive even numbers.")},
      {1280, 720, {0, 1}, QStringLiteral("mp4"), QStringLiteral("Export frame rate is invalid.")},
      {1280, 720, {30, 1}, QStringLiteral("nosuchmux"),
       QStringLiteral("Export failed because the nosuchmux container is not supported by this FFmpeg build.")},
  };
  for (const Case& c : cases) {
    const QString path = scratchPath(QStringLiteral("bad.mp4"));
    EncoderConfig config = videoConfig(path, c.width, c.height);
    config.frameRate = c.rate;
    config.container = c.container;
    std::unique_ptr<Encoder> encoder;
    QString error;
    EXPECT_FALSE(Encoder::open(encoder, config, &error));
    EXPECT_EQ(error, c.expected);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(encoder);  // a fresh idle encoder stays in the holder
    // Finishing an encoder whose open was refused returns false as well, so callers may reach
    // finish on that path without a special case.
    EXPECT_FALSE(Encoder::finish(encoder, &error));
  }
  // An unknown audio codec names itself in capitals.
  EncoderConfig config;
  config.outputPath = scratchPath(QStringLiteral("x.mp4"));
  config.hasVideo = false;
  config.audioCodec = QStringLiteral("nosuchaudio");
  std::unique_ptr<Encoder> encoder;
  QString error;
  EXPECT_FALSE(Encoder::open(encoder, config, &error));
  EXPECT_EQ(error, QStringLiteral("Export failed because the NOSUCHAUDIO audio encoder is unavailable."));
}

TEST(Encoder, RedPicturesThroughLibx264) {
  const QString path = scratchPath(QStringLiteral("red.mp4"));
  EncoderConfig config = videoConfig(path, 1280, 720);
  std::unique_ptr<Encoder> encoder;
  QString error;
  ASSERT_TRUE(Encoder::open(encoder, config, &error)) << error.toStdString();
  EXPECT_EQ(Encoder::videoEncoderName(encoder), QStringLiteral("libx264"));
  EXPECT_TRUE(Encoder::takesYuvFrames(encoder));

  // The encoder was opened for 1280x720, so this picture fails on size; the next one has the right
  // size and fails on its pixel format.
  QImage wrong(1919, 1080, QImage::Format_RGB32);
  EXPECT_FALSE(Encoder::encodeVideoFrame(encoder, wrong, &error));
  EXPECT_EQ(error, QStringLiteral("Internal error: export frame has the wrong size or format."));
  QImage indexed(1280, 720, QImage::Format_Indexed8);
  EXPECT_FALSE(Encoder::encodeVideoFrame(encoder, indexed, &error));
  // Refused pictures take no timestamp. If they did, the first good picture would start late and
  // the count of 60 further down would be off by two.
  EXPECT_EQ(Encoder::nextVideoPts(encoder), 0);

  QImage red(1280, 720, QImage::Format_RGB32);
  red.fill(QColor(0xff, 0, 0));
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(Encoder::encodeVideoFrame(encoder, red, &error)) << error.toStdString();
  EXPECT_EQ(Encoder::nextVideoPts(encoder), 60);
  ASSERT_TRUE(Encoder::finish(encoder, &error)) << error.toStdString();

  EXPECT_EQ(test::countFrames(path), 60);
  EXPECT_EQ(probeStream(path, QStringLiteral("v"),
                        QStringLiteral("codec_name,pix_fmt,color_range,color_space,color_transfer,color_primaries")),
            QStringLiteral("h264,yuv420p,tv,bt709,bt709,bt709"));
  // Picture 30 lies in the middle of the 60. At 3 bytes per pixel without row padding the buffer
  // must hold 1280 * 720 * 3 bytes.
  const QByteArray rgb = test::decodedPicture(path, 30, QStringLiteral("rgb24"));
  ASSERT_EQ(rgb.size(), 1280 * 720 * 3);
  // Row 360, column 640: (460800 + 640) * 3 = 1384320 is the offset of the red byte, followed by
  // green and blue.
  const int centre = (360 * 1280 + 640) * 3;
  // QByteArray holds char, which is signed on many platforms, so without the cast 0xff would read
  // as -1. The margin of 6 absorbs the loss from the trip through yuv420p and H.264.
  EXPECT_NEAR(uint8_t(rgb[centre]), 0xff, 6);
  EXPECT_NEAR(uint8_t(rgb[centre + 1]), 0, 6);
  EXPECT_NEAR(uint8_t(rgb[centre + 2]), 0, 6);
}

// A decoded frame of one colour in the given format, tags and values.
AVFrame* solidFrame(int width, int height, AVPixelFormat format, AVColorSpace space, int y, int u, int v) {
  // The caller owns the returned frame and releases it with av_frame_free.
  AVFrame* frame = av_frame_alloc();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  frame->colorspace = space;
  // FFmpeg sizes the planes from the format, width and height, so those must be set before this
  // call. The 0 lets it choose the alignment.
  av_frame_get_buffer(frame, 0);
  // Rows are filled one at a time because linesize may be larger than the width when FFmpeg pads
  // rows for alignment.
  for (int row = 0; row < height; ++row) memset(frame->data[0] + row * frame->linesize[0], y, size_t(width));
  // Both formats used by the test are 8-bit 4:2:0, so the two chroma planes have half the width
  // and half the height.
  for (int row = 0; row < height / 2; ++row) {
    memset(frame->data[1] + row * frame->linesize[1], u, size_t(width / 2));
    memset(frame->data[2] + row * frame->linesize[2], v, size_t(width / 2));
  }
  return frame;
}

TEST(Encoder, DecodedFramesConvertWithTheirOwnMatrixAndRange) {
  // Pure red in each source's own coding; the file is BT.709 limited, where red is Y 63, U 102, V 240.
  struct Case {
    const char* label;
    int width, height;
    AVPixelFormat format;
    int y, u, v;
  };
  // All three rows describe the same red, so a wrong matrix or range shows up as a shifted result.
  // Luma of red is 16 + 219 * 0.2126 = 63 in limited BT.709, 16 + 219 * 0.299 = 81 in limited
  // BT.601 and 255 * 0.299 = 76 in full-range BT.601. The frames carry no colour space, so the
  // encoder has to decide from the picture size and the pixel format.
  const std::vector<Case> cases = {
      {"unspecified 1280x720 reads as BT.709", 1280, 720, AV_PIX_FMT_YUV420P, 63, 102, 240},
      {"unspecified 720x480 reads as BT.601", 720, 480, AV_PIX_FMT_YUV420P, 81, 90, 240},
      {"yuvj420p reads as full range", 720, 480, AV_PIX_FMT_YUVJ420P, 76, 85, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString path = scratchPath(QStringLiteral("decoded.mp4"));
    EncoderConfig config = videoConfig(path, 320, 180);
    // A lower number means better quality, which keeps compression loss well within the tolerance
    // of 3 used below.
    config.quality = 10;
    std::unique_ptr<Encoder> encoder;
    QString error;
    ASSERT_TRUE(Encoder::open(encoder, config, &error)) << error.toStdString();
    // The source is larger than the 320x180 output, so scaling is exercised along with the colour
    // conversion; one solid colour keeps the centre independent of the scaling filter.
    AVFrame* frame = solidFrame(c.width, c.height, c.format, AVCOL_SPC_UNSPECIFIED, c.y, c.u, c.v);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Encoder::encodeDecodedFrame(encoder, frame, &error)) << error.toStdString();
    // The test drops its frame before finish, so flushing must not depend on the caller still
    // holding it.
    av_frame_free(&frame);
    ASSERT_TRUE(Encoder::finish(encoder, &error));
    const QByteArray yuv = test::decodedPicture(path, 1, QStringLiteral("yuv420p"));
    ASSERT_EQ(yuv.size(), 320 * 180 * 3 / 2);
    // The planes lie one after another without padding. Y of the centre is at 90 * 320 + 160 =
    // 28960; U starts after 57600 luma bytes, so its centre is at 57600 + 45 * 160 + 80 = 64880; V
    // follows one 160x90 plane later, at 79280.
    const int yAt = 90 * 320 + 160;
    const int uAt = 320 * 180 + 45 * 160 + 80;
    const int vAt = uAt + 160 * 90;
    EXPECT_NEAR(uint8_t(yuv[yAt]), 63, 3);
    EXPECT_NEAR(uint8_t(yuv[uAt]), 102, 3);
    EXPECT_NEAR(uint8_t(yuv[vAt]), 240, 3);
  }
}

// Every export format of this build writes a file ffprobe accepts, with the tags each needs.
TEST(Encoder, EveryFormatOfTheBuildWritesAPlayableFile) {
  struct Case {
    QString container, videoCodec, audioCodec;
    bool transparent, hdr;
    QString videoEntries, expectedVideo, expectedAudio;
  };
  // Expected values stand in the order in which ffprobe prints its fields, which is not always the
  // order they are asked for. DNxHR is reported under the codec name dnxhd, with the profile
  // telling them apart. The transparent ProRes row checks for a pixel format with an alpha plane.
  const std::vector<Case> cases = {
      {"mp4", "hevc", "aac", false, false, "codec_name,codec_tag_string", "hevc,hvc1", "aac"},
      {"mov", "hevc", "pcm_s16le", false, false, "codec_name,codec_tag_string", "hevc,hvc1", "pcm_s16le"},
      {"mp4", "av1", "aac", false, false, "codec_name", "av1", "aac"},
      {"webm", "vp9", "opus", false, false, "codec_name,pix_fmt", "vp9,yuv420p", "opus"},
      {"webm", "vp9", "opus", true, false, "codec_name", "vp9", "opus"},
      {"mov", "prores", "pcm_s16le", false, false, "codec_name,profile,codec_tag_string", "prores,HQ,apch", "pcm_s16le"},
      {"mov", "prores", "pcm_s16le", true, false, "codec_name,profile,pix_fmt", "prores,4444,yuva444p12le", "pcm_s16le"},
      {"mov", "dnxhr", "pcm_s16le", false, false, "codec_name,profile", "dnxhd,DNXHR HQ", "pcm_s16le"},
      {"mp4", "hevc", "aac", false, true, "pix_fmt,color_space,color_transfer,color_primaries",
       "yuv420p10le,bt2020nc,smpte2084,bt2020", "aac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.container + QLatin1Char('/') + c.videoCodec + (c.transparent ? " transparent" : "") +
                         (c.hdr ? " hdr" : ""))
                     .toStdString());
    const QString path = scratchPath(QStringLiteral("format.") + c.container);
    EncoderConfig config = videoConfig(path, 256, 144);
    config.container = c.container;
    config.videoCodec = c.videoCodec;
    config.transparent = c.transparent;
    config.hdr = c.hdr;
    // PQ is the transfer curve that ffprobe reports as smpte2084, so the HDR row needs this switch
    // as well as hdr.
    config.hdrPq = c.hdr;
    config.hasAudio = true;
    config.audioCodec = c.audioCodec;
    std::unique_ptr<Encoder> encoder;
    QString error;
    ASSERT_TRUE(Encoder::open(encoder, config, &error)) << error.toStdString();
    // Transparent exports get a picture with an alpha channel, filled at alpha 128 so that it is
    // truly half transparent; the others get an opaque one.
    QImage picture(256, 144, c.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200, c.transparent ? 128 : 255));
    // 1600 frames at 48 kHz last one thirtieth of a second. The same block is sent ten times, so
    // the wave jumps at each seam, which does not matter because only the codec name of the sound
    // is checked.
    const std::vector<float> samples = sine(1600, 48000, 440);
    for (int i = 0; i < 10; ++i) {
      if (c.hdr) {
        // HDR goes through its own entry point, here with a null second image.
        ASSERT_TRUE(Encoder::encodeHdrFrame(encoder, picture, QImage(), &error)) << error.toStdString();
      } else {
        ASSERT_TRUE(Encoder::encodeVideoFrame(encoder, picture, &error)) << error.toStdString();
      }
      ASSERT_TRUE(Encoder::encodeAudio(encoder, samples.data(), 1600, &error));
    }
    ASSERT_TRUE(Encoder::finish(encoder, &error)) << error.toStdString();
    // Only the start is compared, so extra text that ffprobe prints after the requested fields
    // does not fail the test.
    EXPECT_TRUE(probeStream(path, QStringLiteral("v"), c.videoEntries).startsWith(c.expectedVideo))
        << probeStream(path, QStringLiteral("v"), c.videoEntries).toStdString();
    EXPECT_EQ(probeStream(path, QStringLiteral("a"), QStringLiteral("codec_name")), c.expectedAudio);
    if (c.hdr) {
      // Mastering and light level metadata are side data, not plain stream fields, so the full
      // stream listing is searched for their titles.
      const QString sideData = QString::fromUtf8(test::runTool(
          QStringLiteral("ffprobe"), {QStringLiteral("-show_streams"), QStringLiteral("-select_streams"), QStringLiteral("v"), path}));
      EXPECT_TRUE(sideData.contains(QLatin1String("Mastering display metadata"))) << sideData.toStdString();
      EXPECT_TRUE(sideData.contains(QLatin1String("Content light level metadata")));
    }
  }
  // "hevc" in WebM would get no hvc1 tag; WebM takes VP9 only, so the rule is seen through mp4/mov above.
}

TEST(Encoder, SoundOnlyFormatsAndSampleRates) {
  struct Case {
    QString container, audioCodec;
    int sampleRate;
    QString expected;
  };
  // Opus takes 48000 and 24000 but not 44100, and 48000 is nearer. MP3 ends at 48000 and AAC at
  // 96000, so higher rates come down to those.
  const std::vector<Case> cases = {
      {"mp3", "mp3", 48000, "mp3,48000"},
      {"wav", "pcm_s16le", 48000, "pcm_s16le,48000"},
      // Rates the encoder does not take become the nearest one it does.
      {"webm", "opus", 44100, "opus,48000"},
      {"mp3", "mp3", 96000, "mp3,48000"},
      {"mp4", "aac", 192000, "aac,96000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.container + QLatin1Char('/') + c.audioCodec).toStdString());
    const QString path = scratchPath(QStringLiteral("sound.") + c.container);
    EncoderConfig config;
    config.outputPath = path;
    config.container = c.container;
    config.hasVideo = false;
    config.audioCodec = c.audioCodec;
    config.sampleRate = c.sampleRate;
    std::unique_ptr<Encoder> encoder;
    QString error;
    ASSERT_TRUE(Encoder::open(encoder, config, &error)) << error.toStdString();
    // One second of sound at the source's rate, handed over in a single call, so the encoder has
    // to cut it into codec frames itself.
    const std::vector<float> samples = sine(c.sampleRate, c.sampleRate, 440);
    ASSERT_TRUE(Encoder::encodeAudio(encoder, samples.data(), c.sampleRate, &error)) << error.toStdString();
    ASSERT_TRUE(Encoder::finish(encoder, &error)) << error.toStdString();
    EXPECT_EQ(probeStream(path, QStringLiteral("a"), QStringLiteral("codec_name,sample_rate")), c.expected);
    // The duration shows that the sound was resampled and not just relabelled: 192000 frames
    // played at 96000 Hz would last 2 s. The margin covers codec delay and padding.
    EXPECT_NEAR(test::probeDuration(path), 1.0, 0.08);
  }
}

TEST(Encoder, DiscardRemovesTheFile) {
  const QString path = scratchPath(QStringLiteral("gone.mp4"));
  std::unique_ptr<Encoder> encoder;
  QString error;
  ASSERT_TRUE(Encoder::open(encoder, videoConfig(path, 320, 180), &error));
  // The file exists as soon as open succeeds, before any picture arrives, so discard has something
  // to remove.
  EXPECT_TRUE(QFile::exists(path));
  Encoder::discard(encoder);
  EXPECT_FALSE(QFile::exists(path));
}

// An opener that answers per name: a real codec under a scripted outcome.
class FakeOpener : public EncoderOpener {
 public:
  enum class Outcome { Missing, Opens, Fails };
  // Maps an encoder name to its outcome and, for Fails, the FFmpeg error code that open returns. A
  // name that is not listed counts as Missing.
  std::map<QString, std::pair<Outcome, int>> script;
  // Names in the order they were looked up, missing ones included. It is mutable because find and
  // open are const.
  mutable QStringList asked;
  mutable QStringList opened;

  const AVCodec* find(const QString& name) const override {
    asked << name;
    auto it = script.find(name);
    if (it == script.end() || it->second.first == Outcome::Missing) return nullptr;
    // A real encoder stands in for the hardware one, so pixel formats follow a real list.
    const AVCodec* real = EncoderOpener::find(name);
    // When the build lacks the scripted encoder, libx264 takes its place, and the codec's name
    // then differs from the name that was asked for. The open override has to allow for that.
    return real ? real : EncoderOpener::find(QStringLiteral("libx264"));
  }
  int open(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) const override {
    for (const auto& [name, outcome] : script) {
      // The qualified call goes straight to the base class, so this check adds nothing to the
      // asked list.
      if (QLatin1String(codec->name) != name && !(outcome.first == Outcome::Fails && !EncoderOpener::find(name)))
        continue;
      opened << name;
      if (outcome.first == Outcome::Fails) return outcome.second;
      break;
    }
    // Whatever is not scripted to fail is opened for real, so Opens can still end in a genuine
    // FFmpeg error.
    return EncoderOpener::open(context, codec, options);
  }
};

TEST(EncoderChoice, OwnOpusEncoderStandsInForLibopus) {
  // FFmpeg's own Opus encoder is experimental and takes 48 kHz only: a 44.1 kHz WebM still opens.
  FakeOpener opener;
  opener.script = {{"libopus", {FakeOpener::Outcome::Missing, 0}}, {"opus", {FakeOpener::Outcome::Opens, 0}}};
  const QString path = scratchPath(QStringLiteral("own-opus.webm"));
  EncoderConfig config;
  config.outputPath = path;
  config.container = QStringLiteral("webm");
  config.hasVideo = false;
  config.audioCodec = QStringLiteral("opus");
  config.sampleRate = 44100;
  // The config keeps a plain pointer, so the opener is declared before the encoder and outlives
  // it.
  config.opener = &opener;
  std::unique_ptr<Encoder> encoder;
  QString error;
  ASSERT_TRUE(Encoder::open(encoder, config, &error)) << error.toStdString();
  EXPECT_EQ(Encoder::audioEncoderName(encoder), QStringLiteral("opus"));
  const std::vector<float> samples = sine(44100, 44100, 440);
  ASSERT_TRUE(Encoder::encodeAudio(encoder, samples.data(), 44100, &error));
  ASSERT_TRUE(Encoder::finish(encoder, &error)) << error.toStdString();
  EXPECT_EQ(probeStream(path, QStringLiteral("a"), QStringLiteral("codec_name,sample_rate")), QStringLiteral("opus,48000"));
}

TEST(EncoderChoice, CandidateOrder) {
  EXPECT_EQ(encoderCandidates(QStringLiteral("h264"), true),
            QStringList({"h264_nvenc", "h264_amf", "h264_qsv", "h264_videotoolbox", "h264_vaapi", "libx264",
                         "libopenh264", "h264_mf"}));
  // Without the preference libx264 moves to the front and the hardware encoders stay as later
  // choices; libopenh264 and h264_mf close the list either way.
  EXPECT_EQ(encoderCandidates(QStringLiteral("h264"), false),
            QStringList({"libx264", "h264_nvenc", "h264_amf", "h264_qsv", "h264_videotoolbox", "h264_vaapi",
                         "libopenh264", "h264_mf"}));
  // ProRes has a single candidate, so the hardware preference changes nothing. Codec names are
  // case-sensitive, as the next check shows with an empty list.
  EXPECT_EQ(encoderCandidates(QStringLiteral("prores"), true), QStringList({"prores_ks"}));
  EXPECT_TRUE(encoderCandidates(QStringLiteral("H264"), true).isEmpty());
}

TEST(EncoderChoice, HardwareFirstFallsThroughToTheProcessor) {
  // On this machine the hardware candidates are listed by the build but do not open.
  const QString path = scratchPath(QStringLiteral("hw.mp4"));
  EncoderConfig config = videoConfig(path, 320, 180);
  config.preferHardware = true;
  std::unique_ptr<Encoder> encoder;
  QString error;
  ASSERT_TRUE(Encoder::open(encoder, config, &error)) << error.toStdString();
  EXPECT_EQ(Encoder::videoEncoderName(encoder), QStringLiteral("libx264"));
}

TEST(EncoderChoice, SkipReasonsAndEndTexts) {
  struct Case {
    const char* label;
    QString codec;
    bool hdr = false;
    bool transparent = false;
    int width = 320, height = 180;
    std::map<QString, std::pair<FakeOpener::Outcome, int>> script;
    QString expected;
  };
  using O = FakeOpener::Outcome;
  // The message names only candidates that were found and then rejected; those missing from the
  // script are left out, and if none was found a different text appears. The kvazaar row fails on
  // height alone, since 1280 is 160 * 8 but 722 is 90 * 8 + 2. The HDR row has the same script as
  // the hardware surfaces row, so it also fixes which of the two reasons is reported when both
  // apply.
  const std::vector<Case> cases = {
      {"open failures are named with FFmpeg's text",
       "h264", false, false, 320, 180,
       {{"h264_nvenc", {O::Fails, AVERROR(ENOSYS)}}, {"libx264", {O::Fails, AVERROR(EINVAL)}}},
       "Export failed because no H264 encoder could be started: h264_nvenc (Function not implemented); "
       "libx264 (Invalid argument)"},
      {"no candidate in the build", "hevc", false, false, 320, 180, {}, 
       "Export failed because no HEVC encoder is available in this FFmpeg build."},
      {"hardware surfaces only", "h264", false, false, 320, 180, {{"h264_vaapi", {O::Opens, 0}}},
       "Export failed because no H264 encoder could be started: h264_vaapi (needs hardware surfaces)"},
      {"kvazaar needs multiples of 8", "hevc", false, false, 1280, 722, {{"libkvazaar", {O::Opens, 0}}},
       "Export failed because no HEVC encoder could be started: libkvazaar (needs a width and height divisible by 8)"},
      {"HDR without a 10-bit encoder", "h264", true, false, 320, 180, {{"h264_vaapi", {O::Opens, 0}}},
       "HDR needs 10-bit pictures, and no H264 encoder on this PC could be started with them: h264_vaapi (no 10-bit "
       "pictures). Choose AV1, WebM or ProRes under Format, or switch HDR off."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeOpener opener;
    opener.script = c.script;
    EncoderConfig config = videoConfig(scratchPath(QStringLiteral("fake.mp4")), c.width, c.height);
    config.videoCodec = c.codec;
    config.hdr = c.hdr;
    config.transparent = c.transparent;
    config.preferHardware = true;
    config.opener = &opener;
    std::unique_ptr<Encoder> encoder;
    QString error;
    EXPECT_FALSE(Encoder::open(encoder, config, &error));
    EXPECT_EQ(error, c.expected);
  }

  // The candidates are asked in hardware, software, fallback order, and the reverse without preference.
  FakeOpener opener;
  // Unlisted names count as missing, so the search passes nvenc and amf, fails on qsv, passes two
  // more and stops at libx264.
  opener.script = {{"h264_qsv", {O::Fails, AVERROR(EIO)}}, {"libx264", {O::Opens, 0}}};
  EncoderConfig config = videoConfig(scratchPath(QStringLiteral("order.mp4")), 320, 180);
  config.preferHardware = true;
  config.opener = &opener;
  std::unique_ptr<Encoder> encoder;
  QString error;
  ASSERT_TRUE(Encoder::open(encoder, config, &error)) << error.toStdString();
  // The exact match also shows that each candidate is looked up once and that nothing after the
  // first success is asked. Sound must stay off, since an audio encoder lookup would be recorded
  // too.
  EXPECT_EQ(opener.asked, QStringList({"h264_nvenc", "h264_amf", "h264_qsv", "h264_videotoolbox", "h264_vaapi", "libx264"}));
  Encoder::discard(encoder);
  // The same opener serves the second open, so the earlier names have to go first.
  opener.asked.clear();
  config.preferHardware = false;
  ASSERT_TRUE(Encoder::open(encoder, config, &error));
  EXPECT_EQ(opener.asked, QStringList({"libx264"}));
  Encoder::discard(encoder);
}

TEST(EncoderChoice, RateControlOptions) {
  struct Case {
    const char* label;
    QString encoder;
    qint64 videoBitrate;
    int quality;
    FrameRate rate;
    qint64 bitRate, maxRate, bufferSize;
    // Only the keys listed here are looked up; further options set by the code pass unnoticed, and
    // an empty map checks none.
    std::map<QString, QString> options;
  };
  // Width times height times frame rate times 0.25 bit gives 15552000 bits per second. The config
  // below sets no size, so this figure relies on the default being 1920x1080.
  const qint64 quarterBit = qint64(1920.0 * 1080 * 30 * 0.25);
  // A videoBitrate of 0 selects quality mode. Estimated rates halve for every 6 steps of quality:
  // 26 gives 7776000 and 14 gives 31104000, with peak and buffer at twice the rate. A given
  // bitrate gets a peak of 1.5 times and a buffer of twice its value, so 8000000 yields 12000000
  // and 16000000. Twice 1500000000 does not fit FFmpeg's int buffer field and is capped at
  // 2147483647. The prores row shows that its profile replaces the requested bitrate.
  const std::vector<Case> cases = {
      {"estimated bitrate at quality 20", "h264_vaapi", 0, 20, {30, 1}, quarterBit, 2 * quarterBit, 2 * quarterBit, {}},
      {"quality 26 halves it", "h264_vaapi", 0, 26, {30, 1}, quarterBit / 2, quarterBit, quarterBit, {}},
      {"quality 14 doubles it", "h264_vaapi", 0, 14, {30, 1}, 2 * quarterBit, 4 * quarterBit, 4 * quarterBit, {}},
      {"bitrate mode", "libx264", 8000000, 20, {30, 1}, 8000000, 12000000, 16000000, {{"preset", "medium"}}},
      {"no max rate for svt-av1", "libsvtav1", 8000000, 20, {30, 1}, 8000000, 0, 16000000, {{"preset", "7"}}},
      {"buffer capped", "libx264", 1500000000, 20, {30, 1}, 1500000000, 2250000000, 2147483647, {}},
      {"x264 crf", "libx264", 0, 20, {30, 1}, 0, 0, 0, {{"crf", "20"}, {"preset", "medium"}}},
      {"vp9 crf", "libvpx-vp9", 0, 20, {30, 1}, 0, 0, 0, {{"crf", "31"}, {"row-mt", "1"}, {"cpu-used", "4"}}},
      {"nvenc quality", "h264_nvenc", 0, 20, {30, 1}, 0, 0, 0, {{"rc", "vbr"}, {"cq", "24"}, {"preset", "p6"}, {"multipass", "qres"}}},
      {"prores", "prores_ks", 8000000, 20, {30, 1}, 0, 0, 0, {{"profile", "hq"}, {"vendor", "apl0"}}},
      {"dnxhr", "dnxhd", 0, 20, {30, 1}, 0, 0, 0, {{"profile", "dnxhr_hq"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    // FFmpeg gives a new context a non-zero bitrate, so it is cleared to let a row expect 0 where
    // the code leaves the rate alone.
    context->bit_rate = 0;
    AVDictionary* options = nullptr;
    EncoderConfig config;
    config.videoBitrate = c.videoBitrate;
    config.quality = c.quality;
    config.frameRate = c.rate;
    applyEncoderOptions(context, &options, c.encoder, config);
    EXPECT_EQ(context->bit_rate, c.bitRate);
    EXPECT_EQ(context->rc_max_rate, c.maxRate);
    EXPECT_EQ(context->rc_buffer_size, c.bufferSize);
    for (const auto& [key, value] : c.options) {
      const AVDictionaryEntry* entry = av_dict_get(options, key.toLatin1().constData(), nullptr, 0);
      ASSERT_TRUE(entry) << key.toStdString();
      EXPECT_EQ(QString::fromLatin1(entry->value), value) << key.toStdString();
    }
    av_dict_free(&options);
    avcodec_free_context(&context);
  }
}

TEST(EncoderChoice, GroupOfPicturesFollowsTheKeyInterval) {
  struct Case {
    int keyInterval;
    FrameRate rate;
    int gop, bFrames;
  };
  // An interval of 6 is expected to switch B-frames off, while 8 and the automatic 0 keep them.
  for (const Case& c : std::vector<Case>{{0, {30000, 1001}, 60, 2}, {6, {30, 1}, 6, 0}, {8, {30, 1}, 8, 2}}) {
    const QString path = scratchPath(QStringLiteral("gop.mp4"));
    EncoderConfig config = videoConfig(path, 320, 180);
    config.keyframeInterval = c.keyInterval;
    config.frameRate = c.rate;
    std::unique_ptr<Encoder> encoder;
    QString error;
    ASSERT_TRUE(Encoder::open(encoder, config, &error));
    QImage picture(320, 180, QImage::Format_RGB32);
    for (int i = 0; i < 20; ++i) {
      // Red climbs from 0 to 19 * 12 = 228, so the pictures differ and the value stays within 255.
      picture.fill(QColor(i * 12, 0, 0));
      ASSERT_TRUE(Encoder::encodeVideoFrame(encoder, picture, &error));
    }
    ASSERT_TRUE(Encoder::finish(encoder, &error));
    const QString hasB = probeStream(path, QStringLiteral("v"), QStringLiteral("has_b_frames"));
    // Compares only whether B-frames are present, not how many.
    EXPECT_EQ(hasB != QLatin1String("0"), c.bFrames > 0) << c.keyInterval;
  }
}

}  // namespace
}  // namespace kd
