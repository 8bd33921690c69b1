#pragma once

// The byte- and bit-level layer of smart rendering (ITU-T H.264 | ISO/IEC 14496-10): NAL units cut from
// and joined into packets, the raw byte sequence payload (RBSP) with and without emulation prevention,
// and single bits and Exp-Golomb codes read and written. An RBSP here still begins with the unit's
// header byte, so the first syntax element of an SPS, PPS or slice header starts at bit 8.
//
// Pure functions and small value types; any thread. Failures: an empty list or an empty optional.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace kd {

// NAL unit types smart rendering tells apart.
enum H264NalType : int { kNalSlice = 1, kNalIdrSlice = 5, kNalSps = 7, kNalPps = 8 };

inline int nalType(const QByteArray& unit) { return unit.isEmpty() ? -1 : (uint8_t(unit[0]) & 0x1F); }
// Types 1 and 5: a non-empty unit whose header byte ANDed with 0x1B is 1.
inline bool isSliceUnit(const QByteArray& unit) { return !unit.isEmpty() && (uint8_t(unit[0]) & 0x1B) == 1; }

// The units of a byte stream with start codes (bytes before the first start code are ignored).
QList<QByteArray> splitAnnexB(const QByteArray& data);
// The units of a packet whose units carry big-endian lengths of lengthSize bytes; empty when it does
// not parse exactly to its end.
QList<QByteArray> splitLengthPrefixed(const QByteArray& data, int lengthSize);
// Every unit behind its 32-bit big-endian size.
QByteArray joinLengthPrefixed(const QList<QByteArray>& units);

QByteArray stripEmulationPrevention(const QByteArray& unit);
QByteArray addEmulationPrevention(const QByteArray& rbsp);

class BitReader {
 public:
  explicit BitReader(QByteArray rbsp, qint64 bitIndex = 0) : data_(std::move(rbsp)), bit_(bitIndex) {}
  std::optional<bool> readBit();
  // u(n) for n up to 32, most significant bit first.
  std::optional<uint32_t> readBits(int count);
  std::optional<uint32_t> readUe();
  std::optional<int32_t> readSe();
  qint64 position() const { return bit_; }
  const QByteArray& data() const { return data_; }

 private:
  QByteArray data_;
  qint64 bit_;
};

class BitWriter {
 public:
  void writeBit(bool bit);
  void writeBits(uint32_t value, int count);
  void writeUe(uint32_t value);
  void writeSe(int32_t value);
  // Bit position inside the last byte; 0 = the next bit starts a new byte.
  int position() const { return position_; }
  const QByteArray& bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
  int position_ = 0;
};

// Completes a rewritten unit: copies the source RBSP's bits from firstSourceBit up to its stop bit,
// writes a new stop bit and aligns, and returns the bytes ready to store.
QByteArray finishRbsp(BitWriter& writer, const QByteArray& sourceRbsp, qint64 firstSourceBit);

}  // namespace kd
