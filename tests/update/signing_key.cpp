/*
 * Makes a P-256 key pair with OpenSSL, signs documents with it and builds DER by hand for tests.
 * Signing goes through one path: the document is hashed, the digest signed to DER, and the raw
 * form is obtained by decoding that DER into two 32-byte numbers. The DER builders go the other
 * way and write the bytes they are given without correcting them, which is how a test gets unusual
 * encodings. The key lives as long as its object, which frees it.
 */
#include "update/signing_key.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace kd::test {

SigningKey::SigningKey() {
  key_ = EVP_EC_gen("P-256");
}

SigningKey::~SigningKey() {
  EVP_PKEY_free(key_);
}

QByteArray SigningKey::publicKey() const {
  // The uncompressed point: one byte 0x04, then X and Y of 32 bytes each.
  unsigned char point[65];
  size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key_, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) != 1 ||
      length != 65)
    return {};
  return QByteArray(reinterpret_cast<const char*>(point) + 1, 64);
}

QByteArray SigningKey::sign(const QByteArray& document) const {
  const QByteArray digest = QCryptographicHash::hash(document, QCryptographicHash::Sha256);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key_, nullptr);
  // A P-256 signature in DER takes at most 72 bytes, so 80 are enough. The length goes in as the
  // room available and comes back as the bytes used.
  QByteArray signature(80, '\0');
  size_t length = size_t(signature.size());
  const bool ok = context && EVP_PKEY_sign_init(context) == 1 &&
                  EVP_PKEY_sign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                reinterpret_cast<const unsigned char*>(digest.constData()), 32) == 1;
  EVP_PKEY_CTX_free(context);
  if (!ok) return {};
  signature.resize(qsizetype(length));
  return signature;
}

void SigningKey::signRaw(const QByteArray& document, QByteArray& r, QByteArray& s) const {
  const QByteArray der = sign(document);
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
  // Decoding moves the pointer forward, so it gets a variable of its own. If it fails, r and s
  // stay 32 zero bytes.
  ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &bytes, long(der.size()));
  r = QByteArray(32, '\0');
  s = QByteArray(32, '\0');
  if (!signature) return;
  // Pads on the left with zeros, so a small r keeps its 32 bytes and tests can look at its first
  // byte.
  BN_bn2binpad(ECDSA_SIG_get0_r(signature), reinterpret_cast<unsigned char*>(r.data()), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(signature), reinterpret_cast<unsigned char*>(s.data()), 32);
  ECDSA_SIG_free(signature);
}

bool SigningKey::writePrivateKey(const QString& path) const {
  BIO* bio = BIO_new_file(QFile::encodeName(path).constData(), "w");
  if (!bio) return false;
  const bool ok = PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  BIO_free(bio);
  return ok;
}

QByteArray derInteger(const QByteArray& value) {
  // The length is a single byte, which is right for values below 128 bytes. No zero is added
  // before a set top bit.
  return QByteArray(1, '\x02') + char(value.size()) + value;
}

QByteArray derSequence(const QByteArray& r, const QByteArray& s) {
  const QByteArray body = derInteger(r) + derInteger(s);
  // Two 32-byte values give a body of 2 * (2 + 32) = 68 bytes, well within the one-byte length.
  return QByteArray(1, '\x30') + char(body.size()) + body;
}

}  // namespace kd::test
