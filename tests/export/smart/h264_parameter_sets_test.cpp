/*
 * Checks the reading, renaming and writing of H.264 parameter sets, on real ffmpeg clips and on
 * SPS units built bit by bit. Renamed streams are decoded again and their picture hashes compared
 * with those of the source, so a rename must leave the pictures untouched. The clips are shared
 * between tests, so each change is made on a copy.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "export/smart/h264_bitstream.h"
#include "export/smart/h264_parameter_sets.h"
#include "export/smart/camera_fixture.h"
#include "export/export_fixtures.h"
#include "media/media_input.h"
#include "support/test_support.h"

namespace kd {
namespace {

using test::camera;
using test::cavlcCamera;
using test::Camera;
using test::firstOfType;

// Writes the units as an Annex-B file; the framemd5 of its decoded pictures (empty when it does not
// decode cleanly).
QByteArray decodedHashes(const QList<QByteArray>& units) {
  const QString path = test::scratchPath(QStringLiteral("stream.h264"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  // The length is given because the start code begins with zero bytes, where a plain C string
  // would end.
  for (const QByteArray& unit : units) file.write(QByteArray("\x00\x00\x00\x01", 4) + unit);
  file.close();
  // The -xerror option makes ffmpeg stop at an error instead of carrying on with damaged pictures.
  QByteArray hashes = test::runTool(QStringLiteral("ffmpeg"), {"-xerror", "-f", "h264", "-i", path, "-f", "framemd5", "-"});
  // Keep the hash lines only (the header names the input).
  QByteArray kept;
  for (const QByteArray& line : hashes.split('\n'))
    if (!line.startsWith('#')) kept += line + '\n';
  return kept;
}

TEST(H264ParameterSets, CameraSpsAndPps) {
  ASSERT_FALSE(camera().units.isEmpty());
  const std::optional<SpsInfo> sps = parseSps(firstOfType(camera().units, kNalSps));
  ASSERT_TRUE(sps);
  EXPECT_EQ(sps->width, 640);
  // 360 is not a multiple of 16, so the coded height is 23 * 16 = 368 and the parser must subtract
  // the cropped rows.
  EXPECT_EQ(sps->height, 360);
  EXPECT_EQ(sps->profileIdc, 100);
  EXPECT_TRUE(sps->frameMbsOnly);
  EXPECT_EQ(sps->spsId, 0);
  EXPECT_EQ(sps->chromaFormatIdc, 1);
  const std::optional<PpsInfo> pps = parsePps(firstOfType(camera().units, kNalPps));
  ASSERT_TRUE(pps);
  EXPECT_EQ(pps->ppsId, 0);
  EXPECT_EQ(pps->spsId, 0);
  EXPECT_TRUE(pps->entropyCodingModeFlag);  // libx264 writes CABAC by default
  // Each parser must refuse a unit of the other's type.
  EXPECT_FALSE(parseSps(firstOfType(camera().units, kNalPps)));
  EXPECT_FALSE(parsePps(firstOfType(camera().units, kNalSps)));
  EXPECT_EQ(slicePpsId(firstOfType(camera().units, kNalIdrSlice)), 0);
}

// In the CABAC case the PPS keeps id 0 and only its reference to the SPS changes, so the slices
// can stay as they are. In the CAVLC case the PPS becomes 1, so every slice must be rewritten to
// name it.
TEST(H264ParameterSets, RenamedStreamsDecodeToTheSamePictures) {
  struct Case {
    const char* label;
    const Camera& source;
    bool renameSlices;
  };
  for (const Case& c : {Case{"SPS renamed (CABAC camera)", camera(), false},
                        Case{"SPS, PPS and slices renamed (CAVLC)", cavlcCamera(), true}}) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.source.units.isEmpty());
    const QByteArray original = decodedHashes(c.source.units);
    // One second at 30 fps gives about 30 hash lines. Without this check, two failed decodes could
    // compare as equal.
    ASSERT_GT(original.count('\n'), 20);
    const int ppsId = c.renameSlices ? 1 : 0;
    QList<QByteArray> renamed;
    for (const QByteArray& unit : c.source.units) {
      // Starts as the unit itself, so other unit types pass through unchanged, while a refused
      // rename leaves it empty and fails the assertion.
      std::optional<QByteArray> out = unit;
      if (nalType(unit) == kNalSps) out = renameSps(unit, 5);
      else if (nalType(unit) == kNalPps) out = renamePps(unit, ppsId, 5);
      else if (c.renameSlices && isSliceUnit(unit)) out = renameSlicePps(unit, ppsId);
      ASSERT_TRUE(out);
      renamed << *out;
    }
    EXPECT_EQ(parseSps(firstOfType(renamed, kNalSps))->spsId, 5);
    EXPECT_EQ(parsePps(firstOfType(renamed, kNalPps))->spsId, 5);
    EXPECT_EQ(slicePpsId(firstOfType(renamed, kNalIdrSlice)), ppsId);
    EXPECT_EQ(decodedHashes(renamed), original);
  }
  EXPECT_FALSE(parsePps(firstOfType(cavlcCamera().units, kNalPps))->entropyCodingModeFlag);

  // Renaming to the id it has gives the same bytes.
  const QByteArray sps = firstOfType(camera().units, kNalSps);
  EXPECT_EQ(renameSps(sps, 0), sps);
  // SPS ids run from 0 to 31 and PPS ids from 0 to 255, so these are the first values out of
  // range.
  EXPECT_FALSE(renameSps(sps, 32));
  EXPECT_FALSE(renamePps(firstOfType(camera().units, kNalPps), 256, 0));
}

TEST(H264ParameterSets, DecoderConfigurationRecord) {
  ASSERT_FALSE(camera().units.isEmpty());
  QString error;
  AVFormatContext* input = openMediaInput(camera().mp4, &error);
  ASSERT_TRUE(input) << error.toStdString();
  const AVCodecParameters* par = input->streams[0]->codecpar;
  // Copies the bytes, which belong to the input and are gone once it is closed.
  const QByteArray avcC(reinterpret_cast<const char*>(par->extradata), par->extradata_size);
  avformat_close_input(&input);
  const std::optional<AvcConfig> config = parseAvcConfig(avcC);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->nalLengthSize, 4);
  ASSERT_EQ(config->sps.size(), 1);
  EXPECT_EQ(config->sps[0], firstOfType(camera().units, kNalSps));

  const QByteArray written = writeAvcConfig(config->sps, config->pps);
  // These are the extension bytes of a High-profile record. The explicit length keeps the final
  // zero in the comparison.
  EXPECT_TRUE(written.endsWith(QByteArray("\xFD\xF8\xF8\x00", 4)));
  const std::optional<AvcConfig> again = parseAvcConfig(written);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->sps, config->sps);
  EXPECT_EQ(again->pps, config->pps);

  // A Main-profile SPS gets no extension bytes.
  QByteArray main = config->sps[0];
  // The byte after the unit header is the profile; 77 is Main.
  main[1] = char(77);
  // The 11 bytes are 6 up to and including the SPS count, 2 for the SPS length, 1 for the PPS
  // count and 2 for the PPS length. The sum holds for one PPS.
  EXPECT_EQ(writeAvcConfig({main}, config->pps).size(), 11 + main.size() + config->pps[0].size());

  EXPECT_FALSE(parseAvcConfig(QByteArray(6, '\x01')));
  QByteArray broken = avcC;
  // The first byte is the record's version, which must be 1.
  broken[0] = 0;
  EXPECT_FALSE(parseAvcConfig(broken));
  EXPECT_FALSE(parseAvcConfig(QByteArray("\x01\x64\x00\x1f\xff\xe1\x00\x40\x67", 9)));  // SPS runs past the end
}

TEST(H264ParameterSets, HandMadeSpsLimits) {
  // Baseline SPS: profile 66, level 30, then ue fields written by hand.
  auto baseline = [](uint32_t spsId, uint32_t pocType, bool frameOnly, uint32_t heightMinus1, uint32_t cropBottom) {
    BitWriter w;
    w.writeBits(0x67, 8);
    w.writeBits(66, 8);
    w.writeBits(0, 8);
    w.writeBits(30, 8);
    w.writeUe(spsId);
    w.writeUe(0);        // log2_max_frame_num_minus4
    w.writeUe(pocType);  // pic_order_cnt_type
    // This extra field exists only for order count type 0. Type 3 is used solely to be refused, so
    // it needs no fields of its own.
    if (pocType == 0) w.writeUe(0);
    w.writeUe(1);    // max_num_ref_frames
    w.writeBit(false);
    w.writeUe(119);  // 1920 wide
    // Counted in rows of 16 lines, or of 32 when fields are allowed: 67 gives 68 * 16 = 1088 and
    // 33 gives 34 * 32 = 1088.
    w.writeUe(heightMinus1);
    w.writeBit(frameOnly);
    // This flag is present only when the stream may contain fields; writing it otherwise would
    // shift the bits after it.
    if (!frameOnly) w.writeBit(false);
    w.writeBit(true);
    w.writeBit(cropBottom > 0);
    // Crop offsets go left, right, top, bottom. A bottom unit is 2 lines for frames and 4 with
    // fields, so 4 * 2 and 2 * 4 both remove 8 lines and leave 1080.
    if (cropBottom > 0) {
      w.writeUe(0);
      w.writeUe(0);
      w.writeUe(0);
      w.writeUe(cropBottom);
    }
    // With an empty source there is nothing to copy, so this only adds the stop bit, the padding
    // and the emulation prevention.
    return finishRbsp(w, QByteArray(), 0);
  };
  const std::optional<SpsInfo> progressive = parseSps(baseline(31, 0, true, 67, 4));
  ASSERT_TRUE(progressive);
  EXPECT_EQ(progressive->width, 1920);
  EXPECT_EQ(progressive->height, 1080);
  // A Baseline SPS has no bit depth field, so the parser must supply 8 itself.
  EXPECT_EQ(progressive->bitDepthLuma, 8);
  const std::optional<SpsInfo> interlaced = parseSps(baseline(0, 0, false, 33, 2));
  ASSERT_TRUE(interlaced);
  EXPECT_EQ(interlaced->height, 1080);
  EXPECT_FALSE(interlaced->frameMbsOnly);
  // Id 31 was accepted above, so 32 tests the limit exactly; order count types end at 2.
  EXPECT_FALSE(parseSps(baseline(32, 0, true, 67, 4)));
  EXPECT_FALSE(parseSps(baseline(0, 3, true, 67, 4)));
}

}  // namespace
}  // namespace kd
