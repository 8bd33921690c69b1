/*
 * Decides whether a plugin file may be loaded. openCheckedPluginFile reads the whole file through
 * one descriptor, hashes the bytes and passes both to checkPluginBytes, which accepts a listed
 * digest or else has verifyEd25519 check the signature file. The result travels as an error text,
 * where empty means accepted. Only then does the descriptor stay open, and it belongs to the
 * caller.
 */
#include "plugins/plugin_signature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "app/core/translation.h"
#include "plugins/plugin_trust.h"
#include "ui/kit/desktop_services.h"

namespace kd {
namespace {

constexpr qint64 kMaxPluginBytes = 536870912;  // 512 MiB; a file of exactly this size is read
constexpr qint64 kMaxSignatureBytes = 1024;
constexpr int kSignatureBytes = 64;
const char kSignatureTag[] = "Kadrelino plugin signature 1";

// Reads up to `limit` bytes from the descriptor; false on a read error.
bool readDescriptor(int fd, qint64 limit, QByteArray& out) {
  out.resize(static_cast<qsizetype>(limit));
  qint64 done = 0;
  while (done < limit) {
    // pread takes the offset itself and leaves the descriptor's own position unmoved for whoever
    // uses it next. A signal before any data arrives only means trying again.
    const ssize_t got = ::pread(fd, out.data() + done, static_cast<size_t>(limit - done), done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += got;
  }
  out.resize(static_cast<qsizetype>(done));
  return true;
}

// The signature file's bytes, read without blocking from a regular file of at most 1,024 bytes;
// false when it cannot be so read (a FIFO, a folder, a larger file).
bool readSignatureFile(const QString& path, QByteArray& out) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxSignatureBytes;
  // One byte more than allowed is requested, so a file that grows to 1,500 bytes after fstat gives
  // 1,025 and is refused.
  if (ok) ok = readDescriptor(fd, kMaxSignatureBytes + 1, out) && out.size() <= kMaxSignatureBytes;
  ::close(fd);
  return ok;
}

}  // namespace

QString pluginSignaturePath(const QString& path) {
  return path + QStringLiteral(".sig");
}

bool verifyEd25519(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message) {
  if (publicKey.size() != 32 || signature.size() != kSignatureBytes) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(publicKey.constData()), 32),
      &EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 does its own hashing, so OpenSSL requires a null digest here and takes the message in
  // one call, not in pieces.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                          static_cast<size_t>(signature.size()),
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<size_t>(message.size())) == 1;
}

QString checkPluginBytes(const QString& path, const QByteArray& bytes, const QString& digest) {
  if (pluginTrustedDigests().contains(digest)) return {};
  const QString signaturePath = pluginSignaturePath(path);
  const QFileInfo signatureInfo(signaturePath);
  // exists() follows links, so a link with no target is let through here and reported as
  // unreadable instead of missing.
  if (!signatureInfo.exists() && !signatureInfo.isSymLink())
    return kd::tr("It is not signed by Kadrelino (%1 is missing next to it).").arg(signatureInfo.fileName()) +
           QLatin1Char(' ') + kd::tr("Only plugins from %1 run in Kadrelino.").arg(productDomain());
  QByteArray text;
  if (!readSignatureFile(signaturePath, text)) return kd::tr("Its signature file cannot be read.");
  const QList<QByteArray> lines = text.split('\n');
  const QByteArray tag = lines.value(0).trimmed();
  // value() gives an empty array for a missing line, which then fails the checks below. A 64-byte
  // signature is 88 Base64 characters, or 86 without padding.
  const QByteArray signature = QByteArray::fromBase64(lines.value(1).trimmed());
  if (tag != kSignatureTag || signature.size() != kSignatureBytes) return kd::tr("Its signature file is damaged.");
  if (!verifyEd25519(pluginSigningKey(), signature, bytes))
    return kd::tr("It was changed after Kadrelino signed it, or it is not from Kadrelino. It is not loaded.");
  return {};
}

CheckedPluginFile openCheckedPluginFile(const QString& path) {
  CheckedPluginFile file;
  const QString unreadable = kd::tr("%1 cannot be read.").arg(QFileInfo(path).fileName());
  // A path ending in a link is refused by O_NOFOLLOW; loadAll passes canonical paths, so linked
  // plugins arrive resolved.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    file.error = unreadable;
    return file;
  }
  struct stat info {};
  QByteArray bytes;
  // Reading one byte past the reported size shows growth: a file of 536,870,912 bytes that grows
  // meanwhile gives 536,870,913 and fails the last test.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxPluginBytes ||
      !readDescriptor(fd, static_cast<qint64>(info.st_size) + 1, bytes) || bytes.size() > kMaxPluginBytes) {
    ::close(fd);
    file.error = unreadable;
    return file;
  }
  file.digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  file.error = checkPluginBytes(path, bytes, file.digest);
  if (!file.error.isEmpty()) {
    ::close(fd);
    return file;
  }
  file.fd = fd;
  return file;
}

QString checkPluginSignature(const QString& path) {
  CheckedPluginFile file = openCheckedPluginFile(path);
  if (file.fd >= 0) ::close(file.fd);
  return file.error;
}

}  // namespace kd
