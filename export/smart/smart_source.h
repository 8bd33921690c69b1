#pragma once

// A camera file analysed for smart rendering: its H.264 stream must have a shape the exported MP4 can
// carry beside the encoder's pictures, and its packets times and a structure that let whole closed
// groups of pictures be lifted out onto the export's frame grid. The analysis reads the whole video
// stream once and keeps the file open, so packets can be read again later exactly as they were.
//
// Threads: one analysis, one thread at a time (the export's worker). Refusals are short untranslated
// English reasons (or the open error of openMediaInput); readPackets' two errors are translated.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include "export/smart/h264_parameter_sets.h"
#include "model/frame_rate.h"

namespace kd {

struct ClosedGop {
  qint64 firstPacket = 0;           // file-order index of its IDR packet
  qint64 endPacket = 0;             // one past its last packet
  qint64 firstDisplayPosition = 0;  // display-order position of its first picture
  int reorderDelay = 0;             // largest decode offset - display offset of its packets

  bool operator==(const ClosedGop&) const = default;
};

class SmartSource {
 public:
  ~SmartSource();
  SmartSource(const SmartSource&) = delete;
  SmartSource& operator=(const SmartSource&) = delete;

  // Packets [first, end) in file order, in-band parameter sets removed, framed with four-byte lengths.
  bool readPackets(qint64 first, qint64 end, std::vector<QByteArray>* packets, QString* error);

  const std::vector<ClosedGop>& closedGops() const;
  const std::vector<qint64>& packetDisplayPositions() const;
  const std::vector<qint64>& displayTimesUs() const;
  const std::vector<qint64>& frameIndices() const;
  const QList<QByteArray>& spsList() const;
  const QList<QByteArray>& ppsList() const;
  const SpsInfo& spsInfo() const;
  FrameRate frameRate() const;
  // The last picture whose time is at most timeUs + 500 µs; 0 when even the first is later.
  qint64 displayIndexAt(qint64 timeUs) const;

  struct Data;

 private:
  friend std::unique_ptr<SmartSource> analyseSmartSource(const QString& path, QString* reason);
  SmartSource();
  std::unique_ptr<Data> d;
};

// The analysed file, or null with the reason.
std::unique_ptr<SmartSource> analyseSmartSource(const QString& path, QString* reason);

}  // namespace kd
