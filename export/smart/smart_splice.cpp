/*
 * Fits an encoder's H.264 output into a track of copied pictures by moving its parameter sets to
 * unused ids. prepareSmartSplice has to succeed first, because it chooses the ids and builds the
 * record; spliceEncodedPacket then uses the chosen PPS id to rewrite the slices of each encoded
 * packet.
 */
#include "export/smart/smart_splice.h"

#include <QSet>

#include "export/smart/h264_bitstream.h"
#include "export/smart/h264_parameter_sets.h"

namespace kd {

namespace {

bool fail(QString* reason, const char* text) {
  if (reason) *reason = QString::fromLatin1(text);
  return false;
}

}  // namespace

bool prepareSmartSplice(SmartSplice& splice, const QList<QByteArray>& sourceSps, const QList<QByteArray>& sourcePps,
                        const QByteArray& encoderExtradata, QString* reason) {
  QList<QByteArray> sps, pps;
  if (const std::optional<AvcConfig> config = parseAvcConfig(encoderExtradata)) {
    sps = config->sps;
    pps = config->pps;
  } else {
    // Every unit that is not an SPS counts as a PPS, so extradata with a further unit fails the
    // check below.
    for (const QByteArray& unit : splitAnnexB(encoderExtradata)) (nalType(unit) == kNalSps ? sps : pps).append(unit);
  }
  if (sps.size() != 1 || pps.size() != 1 || !parseSps(sps[0]) || !parsePps(pps[0]))
    return fail(reason, "the encoder's parameter sets are not one SPS and one PPS");
  // The PPS id in a slice header has a variable length, so changing it can shift the bits behind
  // it. CABAC data has to start on a byte boundary, CAVLC data does not.
  if (parsePps(pps[0])->entropyCodingModeFlag) return fail(reason, "the encoder writes CABAC");
  QSet<int> spsIds, ppsIds;
  for (const QByteArray& unit : sourceSps) {
    const std::optional<SpsInfo> info = parseSps(unit);
    if (!info) return fail(reason, "a camera SPS does not parse");
    spsIds.insert(info->spsId);
  }
  for (const QByteArray& unit : sourcePps) {
    const std::optional<PpsInfo> info = parsePps(unit);
    if (!info) return fail(reason, "a camera PPS does not parse");
    ppsIds.insert(info->ppsId);
  }
  splice.newSpsId = -1;
  splice.newPpsId = -1;
  // Takes the lowest free id: if the cameras use 0 and 1, the encoder gets 2.
  for (int id = 0; id <= 31 && splice.newSpsId < 0; ++id)
    if (!spsIds.contains(id)) splice.newSpsId = id;
  for (int id = 0; id <= 255 && splice.newPpsId < 0; ++id)
    if (!ppsIds.contains(id)) splice.newPpsId = id;
  // The record holds at most 31 SPS and 255 PPS entries, the encoder's included.
  if (splice.newSpsId < 0 || splice.newPpsId < 0 || sourceSps.size() >= 31 || sourcePps.size() >= 255)
    return fail(reason, "no parameter set ids are left");
  const std::optional<QByteArray> renamedSps = renameSps(sps[0], splice.newSpsId);
  // A PPS names its SPS, so it needs the new SPS id along with its own.
  const std::optional<QByteArray> renamedPps = renamePps(pps[0], splice.newPpsId, splice.newSpsId);
  if (!renamedSps || !renamedPps) return fail(reason, "the encoder's parameter sets could not be renamed");
  splice.record = writeAvcConfig(sourceSps + QList<QByteArray>{*renamedSps}, sourcePps + QList<QByteArray>{*renamedPps});
  return true;
}

bool spliceEncodedPacket(const SmartSplice& splice, const QByteArray& accessUnit, QByteArray* output, bool* idr) {
  *idr = false;
  const bool annexB = accessUnit.startsWith(QByteArray("\x00\x00\x01", 3)) ||
                      accessUnit.startsWith(QByteArray("\x00\x00\x00\x01", 4));
  const QList<QByteArray> units = annexB ? splitAnnexB(accessUnit) : splitLengthPrefixed(accessUnit, 4);
  QList<QByteArray> slices;
  for (const QByteArray& unit : units) {
    // The encoder's in-band parameter sets still carry their old ids, which a camera's sets may
    // use too, so they must not reach the track.
    if (!isSliceUnit(unit)) continue;
    const std::optional<QByteArray> renamed = renameSlicePps(unit, splice.newPpsId);
    if (!renamed) return false;
    if (nalType(unit) == kNalIdrSlice) *idr = true;
    slices.append(*renamed);
  }
  if (slices.isEmpty()) return false;
  *output = joinLengthPrefixed(slices);
  return true;
}

}  // namespace kd
