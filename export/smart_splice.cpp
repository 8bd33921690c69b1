#include "export/smart_splice.h"

namespace kd {

// Copying camera packets is not available yet: a smart open fails cleanly and the export runs the
// usual way.
bool prepareSmartSplice(SmartSplice&, const QList<QByteArray>&, const QList<QByteArray>&, const QByteArray&,
                        QString* reason) {
  if (reason) *reason = QStringLiteral("not built");
  return false;
}

bool spliceEncodedPacket(const SmartSplice&, const QByteArray&, QByteArray*, bool*) { return false; }

}  // namespace kd
