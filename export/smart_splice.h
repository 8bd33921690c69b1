#pragma once

// Splicing re-encoded H.264 pictures into a track of copied camera packets: the encoder's parameter
// sets get identifiers beside the cameras', one decoder configuration record lists both, and every
// encoded access unit is rewritten to the track's form. Used on the export's worker thread only.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kd {

struct SmartSplice {
  int newSpsId = -1;
  int newPpsId = -1;
  QByteArray decoderConfiguration;  // the avcC record of the output track
};

// Prepares the splice from the cameras' parameter sets and the encoder's extradata. False with a
// short untranslated reason in *reason.
bool prepareSmartSplice(SmartSplice& splice, const QList<QByteArray>& sourceSps, const QList<QByteArray>& sourcePps,
                        const QByteArray& encoderExtradata, QString* reason);

// Rewrites one encoded access unit: slice NAL units only, their PPS id replaced, 4-byte lengths. False
// when the unit does not fit the track.
bool spliceEncodedPacket(const SmartSplice& splice, const QByteArray& accessUnit, QByteArray* output, bool* idr);

}  // namespace kd
