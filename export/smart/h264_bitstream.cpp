/*
 * Cuts H.264 data into units, joins units into packets and rewrites bit fields inside them. To
 * change a unit, a caller strips its emulation bytes, reads the leading fields with BitReader,
 * writes replacements with BitWriter and hands both to finishRbsp, which copies the rest and puts
 * emulation bytes back. Bit positions refer to the stripped bytes.
 */
#include "export/smart/h264_bitstream.h"

#include <algorithm>

namespace kd {

QList<QByteArray> splitAnnexB(const QByteArray& data) {
  QList<QByteArray> units;
  if (data.size() <= 2) return units;
  const char* bytes = data.constData();
  const qsizetype size = data.size();
  qsizetype unitStart = -1;
  // Drops the zeros before the next start code, including the extra zero of a four-byte code. In
  // 00 00 00 01 67 00 00 00 01 68 the second code matches at offset 6, the zero at 5 is trimmed
  // and the unit is just 67.
  auto emitUnit = [&](qsizetype end) {
    qsizetype last = end;
    while (last > unitStart && bytes[last - 1] == 0) --last;
    if (last > unitStart) units.append(data.mid(unitStart, last - unitStart));
  };
  for (qsizetype i = 0; i + 2 < size;) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
      if (unitStart >= 0) emitUnit(i);
      unitStart = i + 3;
      i += 3;
    } else {
      ++i;
    }
  }
  if (unitStart >= 0 && unitStart < size) units.append(data.mid(unitStart));
  return units;
}

QList<QByteArray> splitLengthPrefixed(const QByteArray& data, int lengthSize) {
  QList<QByteArray> units;
  if (data.isEmpty() || lengthSize < 1 || lengthSize > 4) return {};
  qsizetype offset = 0;
  while (offset < data.size()) {
    if (data.size() - offset < lengthSize) return {};
    uint32_t length = 0;
    for (int i = 0; i < lengthSize; ++i) length = (length << 8) | uint8_t(data[offset + i]);
    offset += lengthSize;
    // Comparing with the bytes left, instead of adding to offset first, keeps a huge length from
    // overflowing.
    if (length == 0 || qint64(length) > data.size() - offset) return {};
    units.append(data.mid(offset, qsizetype(length)));
    offset += qsizetype(length);
  }
  return units;
}

QByteArray joinLengthPrefixed(const QList<QByteArray>& units) {
  QByteArray out;
  for (const QByteArray& unit : units) {
    const uint32_t size = uint32_t(unit.size());
    out.append(char(size >> 24));
    out.append(char(size >> 16));
    out.append(char(size >> 8));
    out.append(char(size));
    out.append(unit);
  }
  return out;
}

QByteArray stripEmulationPrevention(const QByteArray& unit) {
  QByteArray out;
  out.reserve(unit.size());
  int zeros = 0;
  for (char c : unit) {
    const uint8_t byte = uint8_t(c);
    if (byte == 0x03 && zeros >= 2) {
      // Without this reset the second 03 of 00 00 03 03 would be dropped too, though it is
      // payload.
      zeros = 0;
      continue;
    }
    out.append(c);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return out;
}

QByteArray addEmulationPrevention(const QByteArray& rbsp) {
  QByteArray out;
  out.reserve(rbsp.size() + rbsp.size() / 64 + 4);
  if (rbsp.isEmpty()) return out;
  out.append(rbsp[0]);
  int zeros = rbsp[0] == 0 ? 1 : 0;
  for (qsizetype i = 1; i < rbsp.size(); ++i) {
    const uint8_t byte = uint8_t(rbsp[i]);
    // After two zeros a byte of 0 to 3 could be taken for a start code or an emulation byte, so 03
    // goes between: 00 00 00 00 becomes 00 00 03 00 00.
    if (zeros >= 2 && byte <= 0x03) {
      out.append(char(0x03));
      zeros = 0;
    }
    out.append(char(byte));
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return out;
}

std::optional<bool> BitReader::readBit() {
  if (bit_ < 0 || bit_ >= qint64(data_.size()) * 8) return std::nullopt;
  const bool value = (uint8_t(data_[bit_ / 8]) >> (7 - bit_ % 8)) & 1;
  ++bit_;
  return value;
}

std::optional<uint32_t> BitReader::readBits(int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    const std::optional<bool> bit = readBit();
    if (!bit) return std::nullopt;
    value = (value << 1) | (*bit ? 1u : 0u);
  }
  return value;
}

std::optional<uint32_t> BitReader::readUe() {
  int zeros = 0;
  for (;;) {
    const std::optional<bool> bit = readBit();
    if (!bit) return std::nullopt;
    if (*bit) break;
    // 31 zeros reach at most 2^32 - 2, which still fits the result.
    if (++zeros == 32) return std::nullopt;
  }
  const std::optional<uint32_t> rest = readBits(zeros);
  if (!rest) return std::nullopt;
  // For 00101 there are two zeros and the rest is 01, so the value is 4 - 1 + 1 = 4.
  return uint32_t((uint64_t(1) << zeros) - 1 + *rest);
}

std::optional<int32_t> BitReader::readSe() {
  const std::optional<uint32_t> k = readUe();
  if (!k) return std::nullopt;
  // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
  return (*k & 1) ? int32_t((uint64_t(*k) + 1) / 2) : -int32_t(*k / 2);
}

void BitWriter::writeBit(bool bit) {
  if (position_ == 0) bytes_.append(char(0));
  if (bit) bytes_[bytes_.size() - 1] = char(uint8_t(bytes_[bytes_.size() - 1]) | (0x80 >> position_));
  position_ = (position_ + 1) % 8;
}

// As many of the bits as fit into the last byte at a time, most significant first.
void BitWriter::writeBits(uint32_t value, int count) {
  while (count > 0) {
    if (position_ == 0) bytes_.append(char(0));
    const int room = 8 - position_;
    const int take = std::min(room, count);
    // With position_ 6, five bits 10110 go out as 10 into this byte and 110 at the top of the
    // next.
    const uint32_t chunk = (value >> (count - take)) & ((1u << take) - 1);
    char& last = bytes_[bytes_.size() - 1];
    last = char(uint8_t(last) | uint8_t(chunk << (room - take)));
    position_ = (position_ + take) % 8;
    count -= take;
  }
}

void BitWriter::writeUe(uint32_t value) {
  // 64 bits, so that adding 1 to the largest value does not wrap. Value 4 gives v = 5 and n = 2:
  // two zeros, then 101.
  const uint64_t v = uint64_t(value) + 1;
  int n = 0;
  while ((v >> (n + 1)) != 0) ++n;
  for (int i = 0; i < n; ++i) writeBit(false);
  for (int i = n; i >= 0; --i) writeBit((v >> i) & 1);
}

void BitWriter::writeSe(int32_t value) {
  writeUe(value > 0 ? uint32_t(2 * int64_t(value) - 1) : uint32_t(-2 * int64_t(value)));
}

QByteArray finishRbsp(BitWriter& writer, const QByteArray& sourceRbsp, qint64 firstSourceBit) {
  qint64 stop = -1;
  // The stop bit is the last 1 in the source, and zero bytes after it are not copied. A last byte
  // of 0xB0 has lowest = 4, so its bit 3 is the stop bit and bits 0 to 2 are payload.
  for (qsizetype i = sourceRbsp.size() - 1; i >= 0; --i) {
    const uint8_t byte = uint8_t(sourceRbsp[i]);
    if (!byte) continue;
    int lowest = 0;
    while (!((byte >> lowest) & 1)) ++lowest;
    stop = qint64(i) * 8 + (7 - lowest);
    break;
  }
  // Single bits up to the source's next byte, then whole bytes, then the last bits. A start before the
  // source reads nothing, so every bit copied is 0.
  const bool readable = firstSourceBit >= 0;
  const auto bitAt = [&](qint64 bit) { return readable && ((uint8_t(sourceRbsp[bit / 8]) >> (7 - bit % 8)) & 1); };
  qint64 bit = firstSourceBit;
  for (; bit < stop && (bit < 0 || bit % 8 != 0); ++bit) writer.writeBit(bitAt(bit));
  for (; bit + 8 <= stop; bit += 8) writer.writeBits(readable ? uint8_t(sourceRbsp[bit / 8]) : 0, 8);
  for (; bit < stop; ++bit) writer.writeBit(bitAt(bit));
  writer.writeBit(true);
  while (writer.position() != 0) writer.writeBit(false);
  // Copied bits may have shifted and formed new runs of zeros, so emulation bytes are worked out
  // afresh over the whole unit.
  return addEmulationPrevention(writer.bytes());
}

}  // namespace kd
