#pragma once

// Splicing re-encoded H.264 pictures into a track of copied camera packets: the encoder's SPS and PPS
// get identifiers the cameras' do not use, one decoder configuration record lists the cameras' parameter
// sets followed by the encoder's, and every encoded access unit keeps only its slices, renamed to the
// encoder's PPS and framed with four-byte lengths. Copied camera packets are not touched here.
//
// Used on the export's worker thread only. Reasons are short untranslated English texts.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kd {

struct SmartSplice {
  QByteArray record;  // the output track's decoder configuration record; empty until prepared
  int newSpsId = -1;
  int newPpsId = -1;
};

// Checks the encoder's parameter sets (its extradata: a decoder configuration record or Annex-B), picks
// free identifiers, renames them and builds the joint record. False with the reason.
bool prepareSmartSplice(SmartSplice& splice, const QList<QByteArray>& sourceSps, const QList<QByteArray>& sourcePps,
                        const QByteArray& encoderExtradata, QString* reason);

// The encoded packet rewritten for the track (its slices only, naming the renamed PPS, four-byte
// lengths); false when it cannot be spliced. *idr tells whether it holds an IDR slice.
bool spliceEncodedPacket(const SmartSplice& splice, const QByteArray& accessUnit, QByteArray* output, bool* idr);

}  // namespace kd
