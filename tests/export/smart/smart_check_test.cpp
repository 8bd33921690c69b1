/*
 * Holds the check's fast picture fingerprint and its decode pass against slow, plain versions
 * written here. plainFingerprint is the reference for both: one test compares it with
 * pictureFingerprint on made-up frames, another with what decodeCheck collects from a whole camera
 * file. The remaining test damages only the presentation times of a file, first proves that its
 * packets still look sound, and then expects decodeCheck to refuse it.
 */
#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "export/smart/camera_fixture.h"
#include "export/smart/smart_check.h"
#include "media/ffmpeg_compat.h"
#include "media/media_input.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Two pictures that swap their presentation times keep the packets' decode times rising and the set of
// presentation times even, so only the decoded pictures' own order shows the fault.
TEST(DecodeCheck, PicturesThatComeOutWithFallingTimesAreRefused) {
  const QString camera = test::cameraVariant(QStringLiteral("camera"), {});
  ASSERT_FALSE(camera.isEmpty());
  const QString swapped = QDir(test::scratchDir()).filePath(QStringLiteral("swapped-times.mp4"));
  // Packets count from 0 here, and the doubled backslashes leave one before each comma, so the
  // filter's parser does not split the expression there. Packet 31 is shown one picture after
  // packet 32 but decoded before it; moving them 512 ticks in opposite directions makes each take
  // the other's time.
  ASSERT_TRUE(test::runFfmpeg({"-i", camera, "-c", "copy", "-bsf:v",
                               "setts=pts=if(eq(N\\,31)\\,PTS-512\\,if(eq(N\\,32)\\,PTS+512\\,PTS))", swapped}));

  std::vector<PacketFacts> packets;
  ASSERT_TRUE(readPacketFacts(swapped, &packets, nullptr));
  std::vector<qint64> pts;
  for (size_t k = 0; k < packets.size(); ++k) {
    EXPECT_GE(packets[k].pts, packets[k].dts);
    if (k > 0) {
      EXPECT_GT(packets[k].dts, packets[k - 1].dts);
    }
    pts.push_back(packets[k].pts);
  }
  std::sort(pts.begin(), pts.end());
  // Equal gaps between the sorted times prove that the swap left no hole and no double, so a check
  // of the packets alone would find nothing to refuse.
  for (size_t j = 2; j < pts.size(); ++j) ASSERT_EQ(pts[j] - pts[j - 1], pts[1] - pts[0]) << j;

  std::vector<PictureFingerprint> pictures;
  QString error;
  EXPECT_FALSE(decodeCheck(swapped, &pictures, &error, nullptr));
  EXPECT_EQ(error, QStringLiteral("picture 32 comes out before the one before it"));

  // The vector goes in again as the refused run left it, so exactly 300 entries also shows that
  // nothing of that run remains in the result.
  error.clear();
  EXPECT_TRUE(decodeCheck(camera, &pictures, &error, nullptr)) << error.toStdString();
  EXPECT_EQ(pictures.size(), 300u);
}


// The fingerprint as first written: the content hash row by row, and the cells' means summed in doubles.
PictureFingerprint plainFingerprint(const AVFrame* picture) {
  constexpr uint64_t kSeed = 0x9e3779b97f4a7c15ull, kPrime = 0x100000001b3ull;
  const int w = picture->width, h = picture->height;
  uint64_t hash = kSeed;
  for (int y = 0; y < h; ++y) {
    // The row start is found through linesize, which may be larger than the width, and the product
    // is widened first so that it cannot overflow an int.
    const uint8_t* row = picture->data[0] + qint64(y) * picture->linesize[0];
    int x = 0;
    // Whole words of eight bytes come first, then the rest byte by byte: a row 641 wide gives 80
    // words and one byte. Reading past w to fill a last word would pull row padding into the hash.
    for (; x + 8 <= w; x += 8) {
      uint64_t word;
      std::memcpy(&word, row + x, 8);
      hash ^= word;
      hash *= kPrime;
      // A multiplication carries changes only towards the high bits; this folds them back down, so
      // that the next word meets them too.
      hash ^= hash >> 29;
    }
    for (; x < w; ++x) {
      hash ^= row[x];
      hash *= kPrime;
    }
  }
  // Cell i covers the pixels from i * size / cells up to the next cell's start, but at least one.
  // With 5 pixels over 32 columns, column 1 would run from 0 to 0 and is widened to pixel 0, so
  // neighbouring cells share pixels on small pictures.
  auto start = [](int i, int cells, int size) { return int(qint64(i) * size / cells); };
  auto end = [&](int i, int cells, int size) { return std::max(int(qint64(i + 1) * size / cells), start(i, cells, size) + 1); };
  // A picture counts as full range if either its range tag or its pixel format says so; an
  // unspecified range with plain YUV420P is therefore treated as limited.
  const bool limited = picture->color_range != AVCOL_RANGE_JPEG && picture->format != AV_PIX_FMT_YUVJ420P;
  PictureFingerprint out{hash, QByteArray(576, 0)};
  for (int r = 0; r < 18; ++r)
    for (int c = 0; c < 32; ++c) {
      double sum = 0;
      int count = 0;
      for (int y = start(r, 18, h); y < std::min(end(r, 18, h), h); ++y)
        for (int x = start(c, 32, w); x < std::min(end(c, 32, w), w); ++x, ++count)
          sum += picture->data[0][qint64(y) * picture->linesize[0] + x];
      // Each cell holds at least one pixel as long as the picture has any, so the zero branch
      // serves only a picture without pixels.
      double mean = count ? sum / count : 0;
      // Stretches limited luma to the full scale: 16 becomes 0 and 235 becomes 255. A raw 0 gives
      // about -19 and a raw 255 about 278, which is why the clamp follows.
      if (limited) mean = (mean - 16) * 255 / 219;
      out.thumbnail[r * 32 + c] = char(std::clamp<long>(std::lround(mean), 0, 255));
    }
  return out;
}

// A picture of every size class (larger than the grid, odd, smaller than it, one pixel, cells taller
// than the 257 rows a 16-bit column sum holds), range and content, its row padding filled with bytes
// that must not count; without the hash the thumbnail is the same.
TEST(PictureFingerprint, MatchesThePlainFunctionBitForBit) {
  // A fixed seed gives the same noise and padding in every run, so a failure can be repeated.
  std::mt19937 random(7);
  // The 4700 rows put at least 261 in each of the 18 cell rows. White sums to 261 * 255 = 66555
  // there, above the 65535 that 257 rows reach, so a column sum that is not emptied in time shows
  // up.
  const QSize sizes[] = {{1920, 1080}, {641, 359}, {64, 36}, {31, 17}, {5, 3}, {1, 1}, {40, 4700}};
  const struct {
    AVPixelFormat format;
    AVColorRange range;
  } kinds[] = {{AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG}, {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG},
               {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED}, {AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED}};
  enum Content { Noise, Black, White, Ramp };
  for (const QSize& size : sizes)
    for (const auto& kind : kinds)
      for (const Content content : {Noise, Black, White, Ramp}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " format " << kind.format
                                        << " range " << kind.range << " content " << int(content));
        AVFrame* picture = av_frame_alloc();
        picture->width = size.width();
        picture->height = size.height();
        picture->format = kind.format;
        picture->color_range = kind.range;
        // The alignment of 64 makes rows such as 641 or 5 pixels longer in memory than the picture
        // is wide, which gives the padding loop below something to fill. Only the first plane is
        // written, as the reference reads no other.
        ASSERT_GE(av_frame_get_buffer(picture, 64), 0);
        for (int y = 0; y < size.height(); ++y) {
          uint8_t* row = picture->data[0] + qint64(y) * picture->linesize[0];
          for (int x = 0; x < picture->linesize[0]; ++x) {
            const bool padding = x >= size.width();
            row[x] = padding ? uint8_t(random())
                     : content == Noise ? uint8_t(random())
                     : content == Black ? 0
                     : content == White ? 255
                                        : uint8_t((x * 7 + y * 3) & 255);
          }
        }
        const PictureFingerprint expected = plainFingerprint(picture);
        const PictureFingerprint got = pictureFingerprint(picture);
        EXPECT_EQ(got.hash, expected.hash);
        EXPECT_EQ(got.thumbnail, expected.thumbnail);
        const PictureFingerprint unhashed = pictureFingerprint(picture, false);
        EXPECT_EQ(unhashed.hash, 0u);
        EXPECT_EQ(unhashed.thumbnail, expected.thumbnail);
        av_frame_free(&picture);
      }
}

// The fingerprints made beside the decoder are those of each decoded picture, in output order.
TEST(DecodeCheck, FingerprintsAreThoseOfThePicturesInOrder) {
  const QString camera = test::cameraVariant(QStringLiteral("camera"), {});
  ASSERT_FALSE(camera.isEmpty());
  std::vector<PictureFingerprint> plain;
  AVFormatContext* format = openMediaInput(camera, nullptr);
  ASSERT_NE(format, nullptr);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
  ASSERT_GE(avcodec_open2(decoder, codec, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Takes out pictures until the decoder wants more input or has ended. It runs after each packet,
  // so the decoder has room for the next one and none is turned away.
  auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      plain.push_back(plainFingerprint(frame));
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) receive();
    av_packet_unref(packet);
  }
  // A null packet tells the decoder that the input is over. Without it and the last receive(),
  // pictures held back for reordering would be missing and the counts would differ.
  avcodec_send_packet(decoder, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);

  std::vector<PictureFingerprint> pictures;
  QString error;
  ASSERT_TRUE(decodeCheck(camera, &pictures, &error, nullptr)) << error.toStdString();
  ASSERT_EQ(pictures.size(), plain.size());
  for (size_t k = 0; k < plain.size(); ++k) {
    EXPECT_EQ(pictures[k].hash, plain[k].hash) << k;
    EXPECT_EQ(pictures[k].thumbnail, plain[k].thumbnail) << k;
  }
}

}  // namespace
}  // namespace kd
