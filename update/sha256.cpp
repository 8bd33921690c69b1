/*
 * Streams bytes into one libcrypto digest context; the first failing call sets failed_, after
 * which addData() does nothing and result() returns an empty array.
 */
#include "update/sha256.h"

#include <openssl/evp.h>

namespace kd::update {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  failed_ = !context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(context_);
}

void Sha256::addData(const char* data, qsizetype length) {
  if (!failed_ && length > 0) failed_ = EVP_DigestUpdate(context_, data, size_t(length)) != 1;
}

// Finalising ends the digest and nothing starts it again, so call this once, last.
QByteArray Sha256::result() {
  if (failed_) return {};
  QByteArray digest(32, Qt::Uninitialized);
  unsigned int length = 0;
  failed_ = EVP_DigestFinal_ex(context_, reinterpret_cast<unsigned char*>(digest.data()), &length) != 1 || length != 32;
  return failed_ ? QByteArray() : digest;
}

}  // namespace kd::update
