#include <gtest/gtest.h>

#include <random>

#include "export/smart/h264_bitstream.h"

namespace kd {
namespace {

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

// Bits given as text ("0100...") packed most significant first, padded with zeros.
QByteArray bits(const char* text) {
  BitWriter writer;
  for (const char* c = text; *c; ++c)
    if (*c == '0' || *c == '1') writer.writeBit(*c == '1');
  return writer.bytes();
}

TEST(H264Bitstream, AnnexBSplitting) {
  EXPECT_EQ(splitAnnexB(bytes({0, 0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB, 0, 0})),
            (QList<QByteArray>{bytes({0x67, 0xAA}), bytes({0x68, 0xBB, 0, 0})}));
  EXPECT_EQ(splitAnnexB(bytes({0x42, 0, 0, 1, 0x65, 0x11})), (QList<QByteArray>{bytes({0x65, 0x11})}));
  EXPECT_EQ(splitAnnexB(bytes({0, 0, 1, 0, 0, 0, 0, 0, 1, 0x68})), (QList<QByteArray>{bytes({0x68})}));
  EXPECT_TRUE(splitAnnexB(bytes({0x65, 0x11, 0x22})).isEmpty());
  EXPECT_TRUE(splitAnnexB(bytes({0, 1})).isEmpty());
}

TEST(H264Bitstream, LengthPrefixedSplittingAndJoining) {
  const QByteArray one = bytes({0, 0, 0, 2, 0x65, 0x88});
  EXPECT_EQ(splitLengthPrefixed(one, 4), (QList<QByteArray>{bytes({0x65, 0x88})}));
  EXPECT_TRUE(splitLengthPrefixed(one + bytes({0x01}), 4).isEmpty());
  EXPECT_TRUE(splitLengthPrefixed(bytes({0, 0, 0, 0, 0x65}), 4).isEmpty());
  EXPECT_TRUE(splitLengthPrefixed(bytes({0, 0, 0, 9, 0x65, 0x88}), 4).isEmpty());
  EXPECT_TRUE(splitLengthPrefixed(QByteArray(), 4).isEmpty());
  EXPECT_TRUE(joinLengthPrefixed({}).isEmpty());
  EXPECT_EQ(joinLengthPrefixed({bytes({1, 2}), bytes({3, 4, 5})}), bytes({0, 0, 0, 2, 1, 2, 0, 0, 0, 3, 3, 4, 5}));
  const QList<QByteArray> units = {bytes({0x67, 1}), bytes({0x68, 2, 3})};
  EXPECT_EQ(splitLengthPrefixed(joinLengthPrefixed(units), 4), units);
}

TEST(H264Bitstream, EmulationPrevention) {
  struct Case {
    QByteArray stored, rbsp;
  };
  for (const Case& c : std::vector<Case>{{bytes({0, 0, 3, 1}), bytes({0, 0, 1})},
                                         {bytes({0, 0, 3, 3}), bytes({0, 0, 3})},
                                         {bytes({0, 0, 3, 0, 0}), bytes({0, 0, 0, 0})}}) {
    EXPECT_EQ(stripEmulationPrevention(c.stored), c.rbsp);
    EXPECT_EQ(addEmulationPrevention(c.rbsp), c.stored);
  }
  EXPECT_EQ(stripEmulationPrevention(bytes({0, 3})), bytes({0, 3}));
  EXPECT_EQ(addEmulationPrevention(bytes({0, 0, 4})), bytes({0, 0, 4}));
}

TEST(H264Bitstream, ExpGolombCodes) {
  struct Case {
    const char* code;
    uint32_t ue;
  };
  for (const Case& c : std::vector<Case>{{"1", 0}, {"010", 1}, {"011", 2}, {"00100", 3}}) {
    BitReader reader(bits(c.code));
    EXPECT_EQ(reader.readUe(), c.ue) << c.code;
    BitWriter writer;
    writer.writeUe(c.ue);
    EXPECT_EQ(writer.bytes(), bits(c.code)) << c.code;
  }
  for (const auto& [k, se] : std::vector<std::pair<uint32_t, int32_t>>{{0, 0}, {1, 1}, {2, -1}, {3, 2}, {4, -2}}) {
    BitWriter writer;
    writer.writeUe(k);
    BitReader reader(writer.bytes());
    EXPECT_EQ(reader.readSe(), se) << k;
  }
  BitWriter longest;
  longest.writeBits(0, 31);
  longest.writeBit(true);
  longest.writeBits(0x7fffffff, 31);
  BitReader accepted(longest.bytes());
  EXPECT_EQ(accepted.readUe(), 0xfffffffeu);
  BitWriter tooLong;
  tooLong.writeBits(0, 32);
  tooLong.writeBit(true);
  tooLong.writeBits(0, 32);
  BitReader refused(tooLong.bytes());
  EXPECT_FALSE(refused.readUe().has_value());
  BitReader ended(bits("00000001"));  // seven more bits needed, none left
  EXPECT_FALSE(ended.readUe().has_value());
}

TEST(H264Bitstream, FinishRbspCopiesTheRestAndEndsWithOneStopBit) {
  // Source: header byte, then bits 1 0 1 and the stop bit: 0x67, 1011 0000.
  const QByteArray source = bytes({0x67, 0xB0});
  BitWriter writer;
  writer.writeBits(0x67, 8);
  writer.writeBit(false);  // a rewritten element in place of the source's first bit
  EXPECT_EQ(finishRbsp(writer, source, 9), bytes({0x67, 0x30}));  // 0 + 01 + stop 1 + 0000
  BitWriter aligned;
  aligned.writeBits(0x67, 8);
  const QByteArray out = finishRbsp(aligned, bytes({0x67, 0xF0, 0x80}), 8);
  EXPECT_EQ(out, bytes({0x67, 0xF0, 0x80}));
}

// finishRbsp as first written: the source's bits copied one at a time through a reader.
QByteArray plainFinishRbsp(BitWriter& writer, const QByteArray& sourceRbsp, qint64 firstSourceBit) {
  qint64 stop = -1;
  for (qsizetype i = sourceRbsp.size() - 1; i >= 0 && stop < 0; --i) {
    const uint8_t byte = uint8_t(sourceRbsp[i]);
    for (int lowest = 0; byte && lowest < 8; ++lowest)
      if ((byte >> lowest) & 1) {
        stop = qint64(i) * 8 + (7 - lowest);
        break;
      }
  }
  BitReader reader(sourceRbsp, firstSourceBit);
  for (qint64 bit = firstSourceBit; bit < stop; ++bit) writer.writeBit(reader.readBit().value_or(false));
  writer.writeBit(true);
  while (writer.position() != 0) writer.writeBit(false);
  return addEmulationPrevention(writer.bytes());
}

// Whole bits and bytes at a time give the bytes of one bit at a time: every count at every position
// of the last byte, and the rest of sources of several lengths (none, zeros only, trailing zero
// bytes, bytes that need emulation prevention) copied from every kind of start (inside the header,
// on and off a byte, at and past the stop bit, past the end, before the start) behind writers of
// every length of a byte.
TEST(H264Bitstream, WholeBitsAndBytesMatchSingleBitsBitForBit) {
  std::mt19937 random(11);
  for (int lead = 0; lead < 8; ++lead)
    for (int count = 0; count <= 32; ++count) {
      const uint32_t value = uint32_t(random());
      BitWriter whole, single;
      whole.writeBits(0x5, lead);
      single.writeBits(0x5, lead);
      whole.writeBits(value, count);
      for (int i = count - 1; i >= 0; --i) single.writeBit((value >> i) & 1);
      ASSERT_EQ(whole.bytes(), single.bytes()) << lead << " " << count;
      ASSERT_EQ(whole.position(), single.position());
    }
  QByteArray noise;
  for (int i = 0; i < 300; ++i) noise.append(char(random()));
  const QByteArray sources[] = {QByteArray(),           bytes({0, 0, 0}),     bytes({0x65}),
                                bytes({0x65, 0x80}),    noise,                noise + bytes({0, 0, 0}),
                                bytes({0x65, 0, 0, 1, 0, 0, 3, 0x80})};
  for (const QByteArray& source : sources)
    for (const qint64 first : {qint64(-3), qint64(0), qint64(5), qint64(8), qint64(9), qint64(13), qint64(16),
                               qint64(23), qint64(source.size()) * 8 - 1, qint64(source.size()) * 8 + 4})
      for (int lead = 0; lead < 8; ++lead) {
        SCOPED_TRACE(testing::Message() << source.size() << " bytes from bit " << first << " behind " << lead << " bits");
        BitWriter whole, single;
        whole.writeBits(0x67, 8);
        single.writeBits(0x67, 8);
        whole.writeBits(0x2B, lead);
        single.writeBits(0x2B, lead);
        ASSERT_EQ(finishRbsp(whole, source, first), plainFinishRbsp(single, source, first));
      }
}

}  // namespace
}  // namespace kd
