/*
 * Builds the product's own web addresses and passes addresses, folders and files on to the
 * desktop. Web addresses are checked for scheme and host first; a refused one is logged and
 * answered with false. Requests that go through end in one function, which gives them to the
 * installed recorder or, with none set, to QDesktopServices.
 */
#include "ui/kit/desktop_services.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <algorithm>

namespace kd {
namespace {

const char kDomain[] = "kadrelino.app";

std::function<void(const QUrl&)>& recorder() {
  static std::function<void(const QUrl&)> hook;
  return hook;
}

void hand(const QUrl& url) {
  if (recorder())
    recorder()(url);
  else
    QDesktopServices::openUrl(url);
}

}  // namespace

QString productDomain() {
  return QString::fromLatin1(kDomain);
}

QUrl manualAddress(const QString& languageCode) {
  const QString page = languageCode == QLatin1String("de") ? QStringLiteral("de/handbuch/") : QStringLiteral("manual/");
  return QUrl(QStringLiteral("https://%1/%2").arg(productDomain(), page));
}

QUrl supportAddress() {
  return {};
}

bool openWebAddress(const QUrl& address) {
  if (address.scheme() != QLatin1String("https") || address.host() != productDomain()) {
    qWarning("desktop: refused to open %s", qUtf8Printable(address.toString()));
    return false;
  }
  hand(address);
  return true;
}

bool openServiceAddress(const QUrl& address, const QList<QUrl>& origins) {
  // A port left out counts as the scheme's usual one, so an https address without a port matches
  // an origin that names 443.
  const auto port = [](const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); };
  const bool secure = address.scheme() == QLatin1String("https") ||
                      (address.scheme() == QLatin1String("http") && address.host() == QLatin1String("127.0.0.1"));
  // Scheme, host and port must match within the same origin. An empty host matches nothing, and an
  // empty list refuses every address.
  const bool known = std::any_of(origins.begin(), origins.end(), [&](const QUrl& origin) {
    return origin.scheme() == address.scheme() && !address.host().isEmpty() &&
           origin.host().compare(address.host(), Qt::CaseInsensitive) == 0 && port(origin) == port(address);
  });
  if (!secure || !known) {
    qWarning("desktop: refused to open %s://%s", qUtf8Printable(address.scheme()), qUtf8Printable(address.host()));
    return false;
  }
  hand(address);
  return true;
}

void revealInFileManager(const QString& path) {
  const QFileInfo info(path);
  QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  // A folder that is gone shows its nearest parent that still exists.
  while (!QFileInfo(folder).isDir()) {
    // With /a/gone/x.txt and just /a left on disk, folder starts as /a/gone and becomes /a. A root
    // is its own parent, which ends the loop.
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent == folder) break;
    folder = parent;
  }
  hand(QUrl::fromLocalFile(folder));
}

void openLocalFile(const QString& path) {
  // A relative path is resolved against the working directory before it becomes a file address.
  hand(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void setDesktopRecorder(std::function<void(const QUrl&)> hook) {
  recorder() = std::move(hook);
}

}  // namespace kd
