/*
 * Reads the leading fields of H.264 parameter sets and slices, gives them new identifiers and
 * converts parameter sets to and from the decoder configuration record. Each parser checks the
 * unit type, strips emulation bytes and reads from bit 8, past the header byte. The rename
 * functions parse first, write the header and the new ids into a fresh BitWriter, and let
 * finishRbsp copy everything after the old ids. Ids link slices to a PPS and a PPS to an SPS, so a
 * caller renaming one must rename what refers to it.
 */
#include "export/smart/h264_parameter_sets.h"

#include <algorithm>

#include "export/smart/h264_bitstream.h"

namespace kd {

namespace {

// Where the elements that renaming rewrites sit in an SPS: after the header, the three bytes, the id.
struct SpsPrefix {
  uint32_t profileConstraintLevel = 0;  // the 24 bits as read
  // Bit offset in the stripped unit, where renameSps resumes copying.
  qint64 afterId = 0;
};

// Moves the reader past one scaling list without keeping it. The values are still tracked because
// they decide how many codes follow: once next is 0, the remaining entries take no bits. A first
// delta of -8 gives 8 - 8 = 0, so that list is a single code.
bool skipScalingList(BitReader& reader, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size; ++j) {
    if (next != 0) {
      const std::optional<int32_t> delta = reader.readSe();
      if (!delta) return false;
      // The remainder can be negative in C++, hence the second step: 8 with a delta of -10 gives
      // -2, then 254.
      next = ((last + *delta) % 256 + 256) % 256;
    }
    if (next != 0) last = next;
  }
  return true;
}

// Reads as far as the cropping offsets; what follows them is not looked at. Every element has to
// be read in stream order, even where its value is unused, or all later ones would be read from
// the wrong bit. A non-null prefix is filled as soon as the id is known, so it counts only when
// the parse succeeds.
std::optional<SpsInfo> parseSpsWith(const QByteArray& unit, SpsPrefix* prefix) {
  if (nalType(unit) != kNalSps) return std::nullopt;
  BitReader r(stripEmulationPrevention(unit), 8);
  SpsInfo info;
  const auto profile = r.readBits(8), constraints = r.readBits(8), level = r.readBits(8);
  const auto id = r.readUe();
  if (!profile || !constraints || !level || !id || *id > 31) return std::nullopt;
  info.profileIdc = int(*profile);
  info.constraintFlags = int(*constraints);
  info.levelIdc = int(*level);
  info.spsId = int(*id);
  if (prefix) {
    prefix->profileConstraintLevel = (*profile << 16) | (*constraints << 8) | *level;
    prefix->afterId = r.position();
  }
  if (isHighProfile(info.profileIdc)) {
    const auto chroma = r.readUe();
    if (!chroma || *chroma > 3) return std::nullopt;
    info.chromaFormatIdc = int(*chroma);
    // This tests whether a bit was left to read, not its value: an optional holding false still
    // counts as present. The same goes for the other unnamed reads below.
    if (*chroma == 3 && !r.readBit()) return std::nullopt;
    const auto lumaDepth = r.readUe(), chromaDepth = r.readUe();
    if (!lumaDepth || !chromaDepth) return std::nullopt;
    info.bitDepthLuma = int(*lumaDepth) + 8;
    info.bitDepthChroma = int(*chromaDepth) + 8;
    const auto bypass = r.readBit(), matrices = r.readBit();
    if (!bypass || !matrices) return std::nullopt;
    if (*matrices) {
      // The first six lists have 16 entries and the others 64; only chroma format 3 has twelve
      // lists.
      const int lists = *chroma == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i) {
        const auto present = r.readBit();
        if (!present) return std::nullopt;
        if (*present && !skipScalingList(r, i < 6 ? 16 : 64)) return std::nullopt;
      }
    }
  }
  const auto frameNum = r.readUe(), pocType = r.readUe();
  if (!frameNum || !pocType || *pocType > 2) return std::nullopt;
  info.log2MaxFrameNum = int(*frameNum) + 4;
  info.picOrderCntType = int(*pocType);
  // Type 2 carries no further fields, so it needs no branch.
  if (*pocType == 0) {
    const auto lsb = r.readUe();
    if (!lsb) return std::nullopt;
    info.log2MaxPicOrderCntLsb = int(*lsb) + 4;
  } else if (*pocType == 1) {
    if (!r.readBit() || !r.readSe() || !r.readSe()) return std::nullopt;
    const auto cycle = r.readUe();
    if (!cycle || *cycle > 255) return std::nullopt;
    for (uint32_t i = 0; i < *cycle; ++i)
      if (!r.readSe()) return std::nullopt;
  }
  const auto refs = r.readUe();
  const auto gaps = r.readBit();
  const auto width = r.readUe(), height = r.readUe();
  const auto frameOnly = r.readBit();
  if (!refs || !gaps || !width || !height || !frameOnly) return std::nullopt;
  info.maxNumRefFrames = int(*refs);
  info.widthInMbs = int(*width) + 1;
  info.heightInMapUnits = int(*height) + 1;
  info.frameMbsOnly = *frameOnly;
  // One more flag is present only when frameMbsOnly is false.
  if (!*frameOnly && !r.readBit()) return std::nullopt;
  if (!r.readBit()) return std::nullopt;  // direct_8x8_inference_flag
  const auto cropping = r.readBit();
  if (!cropping) return std::nullopt;
  uint32_t crop[4] = {0, 0, 0, 0};
  if (*cropping)
    for (uint32_t& c : crop) {
      const auto value = r.readUe();
      if (!value) return std::nullopt;
      c = *value;
    }
  // Without frameMbsOnly a map unit covers two macroblock rows, so height and vertical crop unit
  // both double. For 4:2:0 with 68 map units and a bottom crop of 4, 1088 - 2 * 4 = 1080; with 34
  // units and a crop of 2, 1088 - 4 * 2 = 1080 again.
  const int frameFactor = info.frameMbsOnly ? 1 : 2;
  const int cropUnitX = (info.chromaFormatIdc == 1 || info.chromaFormatIdc == 2) ? 2 : 1;
  const int cropUnitY = frameFactor * (info.chromaFormatIdc == 1 ? 2 : 1);
  info.width = 16 * info.widthInMbs - cropUnitX * int(crop[0] + crop[1]);
  info.height = 16 * info.heightInMapUnits * frameFactor - cropUnitY * int(crop[2] + crop[3]);
  return info;
}

struct SliceHead {
  uint32_t firstMb = 0;
  uint32_t sliceType = 0;
  uint32_t ppsId = 0;
  qint64 afterPpsId = 0;
};

// A positive prefixBytes limits how much of the unit is stripped and read; 0 takes all of it.
std::optional<SliceHead> readSliceHead(const QByteArray& unit, qsizetype prefixBytes) {
  if (!isSliceUnit(unit)) return std::nullopt;
  BitReader r(stripEmulationPrevention(prefixBytes > 0 ? unit.left(prefixBytes) : unit), 8);
  const auto firstMb = r.readUe(), sliceType = r.readUe(), pps = r.readUe();
  if (!firstMb || !sliceType || !pps || *pps > 255) return std::nullopt;
  return SliceHead{*firstMb, *sliceType, *pps, r.position()};
}

void put16(QByteArray& out, qsizetype value) {
  out.append(char((value >> 8) & 0xff));
  out.append(char(value & 0xff));
}

}  // namespace

bool isHighProfile(int profileIdc) {
  return std::find(kHighProfileIds.begin(), kHighProfileIds.end(), profileIdc) != kHighProfileIds.end();
}

std::optional<SpsInfo> parseSps(const QByteArray& unit) { return parseSpsWith(unit, nullptr); }

std::optional<PpsInfo> parsePps(const QByteArray& unit) {
  if (nalType(unit) != kNalPps) return std::nullopt;
  BitReader r(stripEmulationPrevention(unit), 8);
  const auto pps = r.readUe(), sps = r.readUe();
  if (!pps || *pps > 255 || !sps || *sps > 31) return std::nullopt;
  const auto cabac = r.readBit();
  if (!cabac) return std::nullopt;
  return PpsInfo{int(*pps), int(*sps), *cabac};
}

std::optional<int> slicePpsId(const QByteArray& unit) {
  // The fields sit at the very start, so 16 bytes are looked at instead of stripping a whole
  // slice.
  const std::optional<SliceHead> head = readSliceHead(unit, 16);
  if (!head) return std::nullopt;
  return int(head->ppsId);
}

std::optional<QByteArray> renameSps(const QByteArray& unit, int newSpsId) {
  // The cast turns a negative id into a huge one, so one comparison checks both ends.
  if (uint32_t(newSpsId) > 31) return std::nullopt;
  SpsPrefix prefix;
  if (!parseSpsWith(unit, &prefix)) return std::nullopt;
  BitWriter w;
  w.writeBits(uint8_t(unit[0]), 8);
  w.writeBits(prefix.profileConstraintLevel, 24);
  // The new code may differ in length: id 0 is the single bit 1, id 3 is 00100. The rest of the
  // unit then moves by four bits, which is why it is copied bit by bit and not as bytes.
  w.writeUe(uint32_t(newSpsId));
  return finishRbsp(w, stripEmulationPrevention(unit), prefix.afterId);
}

std::optional<QByteArray> renamePps(const QByteArray& unit, int newPpsId, int newSpsId) {
  if (uint32_t(newPpsId) > 255 || uint32_t(newSpsId) > 31 || !parsePps(unit)) return std::nullopt;
  const QByteArray rbsp = stripEmulationPrevention(unit);
  BitReader r(rbsp, 8);
  // Moves past the two old ids. parsePps has already read them successfully, so the results need
  // no check.
  r.readUe();
  r.readUe();
  BitWriter w;
  w.writeBits(uint8_t(unit[0]), 8);
  w.writeUe(uint32_t(newPpsId));
  w.writeUe(uint32_t(newSpsId));
  return finishRbsp(w, rbsp, r.position());
}

std::optional<QByteArray> renameSlicePps(const QByteArray& unit, int newPpsId) {
  if (uint32_t(newPpsId) > 255 || !slicePpsId(unit)) return std::nullopt;
  const QByteArray rbsp = stripEmulationPrevention(unit);
  const std::optional<SliceHead> head = readSliceHead(unit, 0);
  if (!head) return std::nullopt;
  BitWriter w;
  w.writeBits(uint8_t(unit[0]), 8);
  // A value has just one Exp-Golomb code, so writing these two again gives the usual bits, and
  // only the PPS id changes.
  w.writeUe(head->firstMb);
  w.writeUe(head->sliceType);
  w.writeUe(uint32_t(newPpsId));
  return finishRbsp(w, rbsp, head->afterPpsId);
}

std::optional<AvcConfig> parseAvcConfig(const QByteArray& record) {
  if (record.size() < 7 || uint8_t(record[0]) != 1) return std::nullopt;
  AvcConfig config;
  // The low two bits hold the size minus one: 0xFF gives 4.
  config.nalLengthSize = (uint8_t(record[4]) & 3) + 1;
  qsizetype at = 6;
  // Reads count entries, each behind a 16-bit big-endian length, and moves the shared offset at,
  // so the PPS count is found right after the last SPS.
  auto readEntries = [&](int count, QList<QByteArray>& into) {
    for (int i = 0; i < count; ++i) {
      if (at + 2 > record.size()) return false;
      const qsizetype length = (qsizetype(uint8_t(record[at])) << 8) | uint8_t(record[at + 1]);
      at += 2;
      if (at + length > record.size()) return false;
      into.append(record.mid(at, length));
      at += length;
    }
    return true;
  };
  if (!readEntries(uint8_t(record[5]) & 0x1F, config.sps)) return std::nullopt;
  if (at >= record.size()) return std::nullopt;
  const int ppsCount = uint8_t(record[at++]);
  if (!readEntries(ppsCount, config.pps)) return std::nullopt;
  return config;
}

QByteArray writeAvcConfig(const QList<QByteArray>& sps, const QList<QByteArray>& pps) {
  // One record describes all the sets: highest profile, highest level, and only those
  // compatibility flags that each SPS counted here has set, hence the start at 0xFF.
  int profile = 0, compatibility = 0xFF, level = 0;
  for (const QByteArray& unit : sps) {
    if (unit.size() <= 3) continue;
    profile = std::max(profile, int(uint8_t(unit[1])));
    compatibility &= uint8_t(unit[2]);
    level = std::max(level, int(uint8_t(unit[3])));
  }
  QByteArray out;
  out.append(char(1));
  out.append(char(profile));
  out.append(char(compatibility));
  out.append(char(level));
  // Six one bits and a length size of 4, stored as 3, which matches the 32-bit sizes
  // joinLengthPrefixed writes.
  out.append(char(0xFF));
  out.append(char(0xE0 | (sps.size() & 0x1F)));
  for (const QByteArray& unit : sps) {
    put16(out, unit.size());
    out.append(unit);
  }
  out.append(char(pps.size() & 0xFF));
  for (const QByteArray& unit : pps) {
    put16(out, unit.size());
    out.append(unit);
  }
  // High profiles append chroma format and bit depths, taken from the first SPS, with the unused
  // upper bits set to 1: 4:2:0 at 8 bits gives FD F8 F8. The same bytes serve when that SPS cannot
  // be parsed.
  if (isHighProfile(profile)) {
    const std::optional<SpsInfo> first = sps.isEmpty() ? std::nullopt : parseSps(sps.first());
    if (first) {
      out.append(char(0xFC | first->chromaFormatIdc));
      out.append(char(0xF8 | (first->bitDepthLuma - 8)));
      out.append(char(0xF8 | (first->bitDepthChroma - 8)));
    } else {
      out.append(char(0xFD));
      out.append(char(0xF8));
      out.append(char(0xF8));
    }
    // The number of SPS extension units that follow: none.
    out.append(char(0));
  }
  return out;
}

}  // namespace kd
