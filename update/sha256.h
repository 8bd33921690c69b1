#pragma once

// SHA-256 through libcrypto, which uses the processor's SHA instructions where there are any: the
// updater hashes every downloaded byte and every candidate installed file with it.
//
// Thread: any; one object per thread.

#include <QByteArray>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace kd::update {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void addData(const char* data, qsizetype length);
  void addData(const QByteArray& data) { addData(data.constData(), data.size()); }
  // The 32-byte digest of everything added; empty if libcrypto failed.
  QByteArray result();

 private:
  EVP_MD_CTX* context_ = nullptr;
  bool failed_ = false;
};

}  // namespace kd::update
