#pragma once

// A P-256 key pair made at test time, to sign update information the way the maker's signing tool
// does (DER ECDSA over SHA-256), and to build the DER variants the reader must accept or refuse.

#include <QByteArray>
#include <QString>

typedef struct evp_pkey_st EVP_PKEY;

namespace kd::test {

class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  // X then Y, 64 bytes.
  QByteArray publicKey() const;
  // The DER signature of SHA-256 of document, as `openssl dgst -sha256 -sign` writes it.
  QByteArray sign(const QByteArray& document) const;
  // The same signature as 32-byte r and s.
  void signRaw(const QByteArray& document, QByteArray& r, QByteArray& s) const;
  // The private key as PEM, for the signing script.
  bool writePrivateKey(const QString& path) const;

 private:
  EVP_PKEY* key_ = nullptr;
};

// DER INTEGER of exactly the given value bytes, and the SEQUENCE of two of them.
QByteArray derInteger(const QByteArray& value);
QByteArray derSequence(const QByteArray& r, const QByteArray& s);

}  // namespace kd::test
