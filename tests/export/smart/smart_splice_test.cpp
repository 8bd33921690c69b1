/*
 * Covers joining encoded H.264 to copied camera packets in one track. prepareSmartSplice gives the
 * encoder's parameter sets ids that the camera does not use and builds a record with both;
 * spliceEncodedPacket then strips each encoded packet to its slices and points them at the new
 * ids. A CAVLC file plays the encoder's part in these tests. The last test runs the real encoder
 * with the camera's parameter sets and decodes the result.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "export/encoder.h"
#include "export/export_fixtures.h"
#include "export/smart/camera_fixture.h"
#include "export/smart/h264_bitstream.h"
#include "export/smart/h264_parameter_sets.h"
#include "export/smart/smart_splice.h"

namespace kd {
namespace {

using test::cavlcCamera;
using test::camera;
using test::firstOfType;

QByteArray annexB(const QList<QByteArray>& units) {
  QByteArray out;
  // The length is given because the start code begins with zero bytes, at which a plain string
  // would end.
  for (const QByteArray& unit : units) out += QByteArray("\x00\x00\x00\x01", 4) + unit;
  return out;
}

TEST(SmartSplice, EncoderParameterSetsGetFreeIds) {
  ASSERT_FALSE(cavlcCamera().units.isEmpty());
  const QByteArray cameraSps = firstOfType(camera().units, kNalSps);
  const QByteArray cameraPps = firstOfType(camera().units, kNalPps);
  // The CAVLC file stands in for the encoder, in both forms of extradata.
  const QByteArray encoderSps = firstOfType(cavlcCamera().units, kNalSps);
  const QByteArray encoderPps = firstOfType(cavlcCamera().units, kNalPps);
  // The same two units go in once as a length-prefixed configuration record and once with start
  // codes; both must give the same result.
  for (const QByteArray& extradata : {writeAvcConfig({encoderSps}, {encoderPps}), annexB({encoderSps, encoderPps})}) {
    SmartSplice splice;
    QString reason;
    ASSERT_TRUE(prepareSmartSplice(splice, {cameraSps}, {cameraPps}, extradata, &reason)) << reason.toStdString();
    EXPECT_EQ(splice.newSpsId, 1);
    EXPECT_EQ(splice.newPpsId, 1);
    const std::optional<AvcConfig> record = parseAvcConfig(splice.record);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->sps.size(), 2);
    // The camera's set stays first and byte for byte the same, since copied slices go on referring
    // to its id. Only the encoder's is renamed.
    EXPECT_EQ(record->sps[0], cameraSps);
    EXPECT_EQ(parseSps(record->sps[1])->spsId, 1);
    EXPECT_EQ(parsePps(record->pps[1])->ppsId, 1);
    // Renaming the SPS alone is not enough: the PPS names its SPS by id and would otherwise select
    // the camera's.
    EXPECT_EQ(parsePps(record->pps[1])->spsId, 1);
  }
  // The smallest free id: camera SPS 0 and 2 leave 1.
  SmartSplice splice;
  QString reason;
  const QByteArray sps2 = *renameSps(cameraSps, 2);
  ASSERT_TRUE(prepareSmartSplice(splice, {cameraSps, sps2}, {cameraPps}, writeAvcConfig({encoderSps}, {encoderPps}), &reason));
  EXPECT_EQ(splice.newSpsId, 1);
}

TEST(SmartSplice, RefusalReasons) {
  ASSERT_FALSE(cavlcCamera().units.isEmpty());
  const QByteArray cameraSps = firstOfType(camera().units, kNalSps);
  const QByteArray cameraPps = firstOfType(camera().units, kNalPps);
  const QByteArray encoderSps = firstOfType(cavlcCamera().units, kNalSps);
  const QByteArray encoderPps = firstOfType(cavlcCamera().units, kNalPps);
  QList<QByteArray> allSps;
  // H.264 allows SPS ids 0 to 31, so these 32 copies leave none for the encoder.
  for (int id = 0; id < 32; ++id) allSps << *renameSps(cameraSps, id);
  struct Case {
    const char* reason;
    QList<QByteArray> sps, pps;
    QByteArray extradata;
  };
  const QByteArray sei = QByteArray("\x06\x05\x01\x00\x80", 5);
  // The first case passes the camera's own sets as the encoder's, and as they use CABAC they are
  // refused. The second adds a third unit to the extradata; the last gives a PPS where an SPS is
  // expected.
  for (const Case& c : std::vector<Case>{
           {"the encoder writes CABAC", {cameraSps}, {cameraPps}, writeAvcConfig({cameraSps}, {cameraPps})},
           {"the encoder's parameter sets are not one SPS and one PPS", {cameraSps}, {cameraPps},
            annexB({encoderSps, encoderPps, sei})},
           {"no parameter set ids are left", allSps, {cameraPps}, writeAvcConfig({encoderSps}, {encoderPps})},
           {"a camera SPS does not parse", {cameraPps}, {cameraPps}, writeAvcConfig({encoderSps}, {encoderPps})}}) {
    SmartSplice splice;
    QString reason;
    EXPECT_FALSE(prepareSmartSplice(splice, c.sps, c.pps, c.extradata, &reason));
    EXPECT_EQ(reason, QLatin1String(c.reason));
  }
}

TEST(SmartSplice, EncodedPacketsKeepOnlyTheirSlices) {
  ASSERT_FALSE(cavlcCamera().units.isEmpty());
  SmartSplice splice;
  QString reason;
  ASSERT_TRUE(prepareSmartSplice(splice, {firstOfType(camera().units, kNalSps)}, {firstOfType(camera().units, kNalPps)},
                                 writeAvcConfig({firstOfType(cavlcCamera().units, kNalSps)},
                                                {firstOfType(cavlcCamera().units, kNalPps)}),
                                 &reason));
  const QByteArray aud = QByteArray("\x09\xF0", 2);
  const QByteArray sei = QByteArray("\x06\x05\x01\x00\x80", 5);
  const QByteArray idr = firstOfType(cavlcCamera().units, kNalIdrSlice);
  QByteArray out;
  bool hasIdr = false;
  ASSERT_TRUE(spliceEncodedPacket(splice,
                                  annexB({aud, sei, firstOfType(cavlcCamera().units, kNalSps),
                                          firstOfType(cavlcCamera().units, kNalPps), idr}),
                                  &out, &hasIdr));
  EXPECT_TRUE(hasIdr);
  const QList<QByteArray> units = splitLengthPrefixed(out, 4);
  ASSERT_EQ(units.size(), 1);
  // Of the five units only the slice is left, and its header names PPS 1. A slice that still named
  // the camera's PPS would be decoded with the wrong entropy coding.
  EXPECT_EQ(slicePpsId(units[0]), 1);
  // A packet without a slice has nothing to keep and is refused, not written empty.
  EXPECT_FALSE(spliceEncodedPacket(splice, annexB({sei}), &out, &hasIdr));
  // This has no start code, and read as a length prefix it announces nine bytes where two follow.
  // Such input has to fail instead of being read past its end.
  EXPECT_FALSE(spliceEncodedPacket(splice, QByteArray("\x00\x00\x00\x09\x65\x11", 6), &out, &hasIdr));
}

TEST(SmartSplice, SmartEncoderWritesADecodableTrackBesideTheCameraParameterSets) {
  ASSERT_FALSE(camera().units.isEmpty());
  const QString path = test::scratchPath(QStringLiteral("spliced.mp4"));
  EncoderConfig config;
  config.outputPath = path;
  config.width = 640;
  config.height = 360;
  config.hasAudio = false;
  SmartEncodeInput smart;
  smart.sourceSps = {firstOfType(camera().units, kNalSps)};
  smart.sourcePps = {firstOfType(camera().units, kNalPps)};
  smart.sourceProfileIdc = 100;
  config.smart = smart;
  std::unique_ptr<Encoder> encoder;
  QString error;
  ASSERT_TRUE(Encoder::open(encoder, config, &error)) << error.toStdString();
  EXPECT_EQ(Encoder::videoEncoderName(encoder), QStringLiteral("libx264"));
  QImage picture(640, 360, QImage::Format_RGB32);
  for (int i = 0; i < 70; ++i) {
    // The colours change with each picture and stay in range: the last, 69, has red 207 and blue
    // 62.
    picture.fill(QColor(i * 3, 100, 200 - i * 2));
    // The request comes before the picture it is meant for, as it applies to the next one encoded.
    if (i == 0 || i == 40) Encoder::requestKeyFrame(encoder);
    ASSERT_TRUE(Encoder::encodeVideoFrame(encoder, picture, &error)) << i << ": " << error.toStdString();
  }
  ASSERT_TRUE(Encoder::finish(encoder, &error)) << error.toStdString();
  EXPECT_EQ(test::countFrames(path), 70);
  // The md5 line is written only once decoding has reached the end, so empty output means that
  // -xerror stopped it.
  EXPECT_FALSE(test::runTool(QStringLiteral("ffmpeg"), {"-xerror", "-i", path, "-f", "md5", "-"}).isEmpty());
  // Key frames where asked and every two seconds: pictures 0, 40 and 100 would be; 0 and 40 here.
  const QString keys = QString::fromUtf8(test::runTool(
      QStringLiteral("ffprobe"), {"-select_streams", "v", "-show_entries", "packet=flags", "-of", "csv=p=0", path}));
  // The two-second count starts anew at a requested key frame. If it ran on from picture 0,
  // picture 60 would be a third one.
  EXPECT_EQ(keys.count(QLatin1Char('K')), 2) << keys.toStdString();
}

}  // namespace
}  // namespace kd
