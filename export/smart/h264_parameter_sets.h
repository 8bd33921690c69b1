#pragma once

// The few syntax elements of H.264 parameter sets and slice headers that smart rendering decides by,
// identifier renaming that leaves every other bit unchanged, and the AVC decoder configuration record
// (the MP4 "avcC" payload, ISO/IEC 14496-15). NAL units are stored units (header byte first,
// emulation-prevention bytes included). Pure functions; any thread. Refusals: an empty optional.

#include <QByteArray>
#include <QList>

#include <array>
#include <optional>

namespace kd {

// Profiles whose SPS carries chroma format, bit depths and scaling matrices.
inline constexpr std::array<int, 13> kHighProfileIds = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
bool isHighProfile(int profileIdc);

struct SpsInfo {
  int spsId = -1;
  int profileIdc = 0;
  int constraintFlags = 0;  // the whole byte after profile_idc
  int levelIdc = 0;
  int chromaFormatIdc = 1;
  int bitDepthLuma = 8;
  int bitDepthChroma = 8;
  int log2MaxFrameNum = 4;
  int picOrderCntType = 0;
  int log2MaxPicOrderCntLsb = 4;
  int maxNumRefFrames = 0;
  int widthInMbs = 0;
  int heightInMapUnits = 0;
  bool frameMbsOnly = true;
  int width = 0;  // after cropping
  int height = 0;
};

struct PpsInfo {
  int ppsId = -1;
  int spsId = -1;
  bool entropyCodingModeFlag = false;  // true: CABAC
};

struct AvcConfig {
  QList<QByteArray> sps;
  QList<QByteArray> pps;
  int nalLengthSize = 4;
};

std::optional<SpsInfo> parseSps(const QByteArray& unit);
std::optional<PpsInfo> parsePps(const QByteArray& unit);
std::optional<int> slicePpsId(const QByteArray& unit);
std::optional<QByteArray> renameSps(const QByteArray& unit, int newSpsId);
std::optional<QByteArray> renamePps(const QByteArray& unit, int newPpsId, int newSpsId);
std::optional<QByteArray> renameSlicePps(const QByteArray& unit, int newPpsId);
std::optional<AvcConfig> parseAvcConfig(const QByteArray& record);
QByteArray writeAvcConfig(const QList<QByteArray>& sps, const QList<QByteArray>& pps);

}  // namespace kd
