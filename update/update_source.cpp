#include "update/update_source.h"

#include <QRegularExpression>

#include "app/core/version.h"

namespace kd::update {

QString Version::toString() const {
  return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

Version parseVersion(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^v?(\\d{1,6})\\.(\\d{1,6})\\.(\\d{1,6})([-+].*)?$"));
  const QRegularExpressionMatch match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return {};
  return {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

Source defaultSource() {
  Source source;
  source.address = QStringLiteral(KD_UPDATE_ADDRESS);
  source.trustedHosts = QString::fromLatin1(KD_UPDATE_HOSTS).split(QLatin1Char(','), Qt::SkipEmptyParts);
  source.publicKey = QByteArray::fromHex(KD_UPDATE_PUBLIC_KEY);
  source.runningVersion = parseVersion(QString::fromLatin1(kVersion));
  if (qEnvironmentVariableIsSet("KADRELINO_UPDATE_URL")) {
    source.address = qEnvironmentVariable("KADRELINO_UPDATE_URL");
    source.addressFromEnvironment = true;
  }
  return source;
}

}  // namespace kd::update
