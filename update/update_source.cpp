/*
 * Turns version text into comparable numbers and back, and builds the address, key, trusted host,
 * requests and paths that update steps work with. The version helpers carry the rest:
 * defaultSource parses the running version with them, and pathForVersion searches file names for
 * their three-part text. Nothing is cached between calls; the staging path is worked out anew from
 * the local data location each time.
 */
#include "update/update_source.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "app/core/version.h"

namespace kd::update {

std::optional<Version> parseVersion(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d{1,4})\\.(\\d{1,4})(?:\\.(\\d{1,4}))?$"),
                                          QRegularExpression::NoPatternOption);
  // \d would also take other scripts' digits; the parts must be ASCII.
  const QString trimmed = text.trimmed();
  for (const QChar c : trimmed)
    if (c.unicode() > 0x7f) return std::nullopt;
  const QRegularExpressionMatch match = pattern.match(trimmed);
  if (!match.hasMatch()) return std::nullopt;
  // At most four digits per part, so toInt cannot overflow; a missing third part leaves patch at
  // 0.
  Version version{match.captured(1).toInt(), match.captured(2).toInt(), 0};
  if (match.hasCaptured(3)) version.patch = match.captured(3).toInt();
  return version;
}

QString versionText(const Version& version) {
  return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}

// The defaulted operator compares major, then minor, then patch as numbers, so 1.10.0 against
// 1.9.9 gives 1, where comparing text would not.
int compareVersions(const Version& a, const Version& b) {
  const auto order = a <=> b;
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

Source defaultSource() {
  Source source;
  const QString host = QStringLiteral(KD_UPDATE_HOST);
  source.manifestUrl = QUrl(QStringLiteral("https://%1/download/latest.json").arg(host));
  source.trustedHosts = {host};
  source.publicKey = QByteArray::fromHex(KD_UPDATE_PUBLIC_KEY);
  // An unreadable kVersion becomes 0.0.0, which compares older than every other parsed version.
  source.running = parseVersion(QString::fromLatin1(kVersion)).value_or(Version{});
  const QString overridden = qEnvironmentVariable("KADRELINO_UPDATE_URL");
  if (!overridden.isEmpty()) {
    source.manifestUrl = QUrl::fromUserInput(overridden, QString(), QUrl::DefaultResolution);
    source.overridden = true;
  }
  return source;
}

QString userAgent() {
  return QStringLiteral("Kadrelino/%1 (%2; update check)").arg(QString::fromLatin1(kVersion), QStringLiteral("Linux"));
}

QNetworkRequest makeRequest(const QUrl& address, int transferTimeoutMs) {
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
  request.setTransferTimeout(transferTimeoutMs);
  return request;
}

QString pathForVersion(const QString& path, const Version& from, const Version& to) {
  const QFileInfo info(path);
  QString name = info.fileName();
  // Only the file name changes, never the folders. "App-1.4.6" going to 1.5.0 becomes "App-1.5.0";
  // a name without the full three-part text stays as it is, so the result can be path itself.
  name.replace(versionText(from), versionText(to), Qt::CaseSensitive);
  return QDir(info.path()).filePath(name);
}

namespace {

QString localDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

}  // namespace

QString stagingFolder() {
  const QString path = QDir(localDataFolder()).filePath(QStringLiteral("update-staging"));
  if (!QFileInfo(path).exists() && QDir().mkpath(path))
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

bool removeStagingFolder() {
  const QString path = QDir(localDataFolder()).filePath(QStringLiteral("update-staging"));
  const QFileInfo info(path);
  // exists() follows links and is false for a dangling one, hence the extra isSymLink().
  if (!info.exists() && !info.isSymLink()) return true;
  if (info.isSymLink() || !info.isDir()) return false;
  const QString base = QDir(localDataFolder()).canonicalPath();
  const QString canonical = info.canonicalFilePath();
  // The added slash keeps a sibling such as "data-old" from passing as inside "data".
  if (base.isEmpty() || !canonical.startsWith(base + QLatin1Char('/'))) return false;
  return QDir(canonical).removeRecursively();
}

}  // namespace kd::update
