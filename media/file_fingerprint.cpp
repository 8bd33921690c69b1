#include "media/file_fingerprint.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace kd {

namespace {

constexpr qint64 kWholeFileLimit = 3 * 1024 * 1024;
constexpr qint64 kSampleBytes = 1024 * 1024;
constexpr int kDigestHexDigits = 40;
constexpr qsizetype kMaxFileNameUnits = 80;

}  // namespace

QString fileFingerprint(const QString& path) {
  // Opening a named pipe or a device would block or read without end: regular files only.
  if (!QFileInfo(path).isFile()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 size = file.size();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QByteArray::number(size));
  if (size <= kWholeFileLimit) {
    hash.addData(file.read(kWholeFileLimit));
  } else {
    const qint64 offsets[] = {0, size / 2 - kSampleBytes / 2, size - kSampleBytes};
    for (const qint64 offset : offsets) {
      // A sample whose seek fails is left out; a short read is hashed as it came.
      if (file.seek(offset)) hash.addData(file.read(kSampleBytes));
    }
  }
  return QStringLiteral("fp1:") + QString::fromLatin1(hash.result().toHex().left(kDigestHexDigits));
}

QString sanitizeFileName(const QString& text) {
  QString name = text.left(kMaxFileNameUnits);
  for (QChar& c : name) {
    const char16_t u = c.unicode();
    const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
    if (!keep) c = QLatin1Char('_');
  }
  return name;
}

}  // namespace kd
