#include "plugins/plugin_trust.h"

// KD_PLUGIN_PUBLIC_KEY_HEX and KD_PLUGIN_TRUSTED_DIGESTS_TEXT come from the build (plugins/CMakeLists.txt).

namespace kd {

QByteArray pluginSigningKey() {
  return QByteArray::fromHex(QByteArrayLiteral(KD_PLUGIN_PUBLIC_KEY_HEX));
}

QStringList pluginTrustedDigests() {
  return QString::fromLatin1(KD_PLUGIN_TRUSTED_DIGESTS_TEXT).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

}  // namespace kd
