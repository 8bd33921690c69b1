/*
 * Checks a signature in two stages. verifySignature() first takes the DER wrapper apart by hand,
 * with readDerInteger() yielding r and then s at a fixed 32 bytes each, and only then hashes the
 * document. verifyRawP256() rebuilds the signature and the key as libcrypto objects and asks for
 * the verdict. Each stage returns false at its first mismatch, so later code can rely on the sizes
 * checked before it.
 */
#include "update/signature.h"

#include <QCryptographicHash>

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace kd::update {
namespace {

// The raw r || s and the raw key are handed to libcrypto in its own forms; the file itself never
// reaches it, since its DER reader is stricter than the form this check accepts.
bool verifyRawP256(const QByteArray& digest, const QByteArray& rawSignature, const QByteArray& publicKey) {
  // The caller must pass 64 bytes of signature and 64 of key: the fixed offsets below read without
  // checking sizes.
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  if (!sig) return false;
  BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(rawSignature.constData()), 32, nullptr);
  BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(rawSignature.constData()) + 32, 32, nullptr);
  // Only a successful set0 hands r and s over to sig; until then they must be freed here, and
  // BN_free accepts null.
  if (!r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return false;
  }
  unsigned char* der = nullptr;
  // With der null, libcrypto allocates the buffer itself, hence the OPENSSL_free in the owner
  // below.
  const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
  if (derLength <= 0) return false;
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(der, [](unsigned char* p) { OPENSSL_free(p); });

  // The byte 0x04 marks an uncompressed point, so X and Y become 65 bytes.
  const QByteArray point = QByteArray(1, '\x04') + publicKey;
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!builder) return false;
  char group[] = "prime256v1";
  // The builder keeps only pointers to group and point until OSSL_PARAM_BLD_to_param() copies
  // them, so both must live until then.
  if (OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(),
                                       size_t(point.size())) != 1)
    return false;
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()),
                                                                 OSSL_PARAM_free);
  if (!params) return false;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> fromCtx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                      EVP_PKEY_CTX_free);
  if (!fromCtx || EVP_PKEY_fromdata_init(fromCtx.get()) != 1) return false;
  EVP_PKEY* rawKey = nullptr;
  if (EVP_PKEY_fromdata(fromCtx.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(rawKey, EVP_PKEY_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> verifyCtx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                        EVP_PKEY_CTX_free);
  if (!verifyCtx || EVP_PKEY_verify_init(verifyCtx.get()) != 1) return false;
  // The result is 1 for a match, 0 for a mismatch and may be negative on an error; comparing with
  // 1 turns errors into false as well.
  return EVP_PKEY_verify(verifyCtx.get(), der, size_t(derLength),
                         reinterpret_cast<const unsigned char*>(digest.constData()), size_t(digest.size())) == 1;
}

}  // namespace

QByteArray builtInSigningKey() {
  return QByteArray::fromHex(KD_UPDATE_PUBLIC_KEY);
}

// On false, position and value may already have changed, so the caller has to stop there.
bool readDerInteger(const QByteArray& signature, int& position, QByteArray& value) {
  // Without the unsigned cast, bytes from 0x80 up could come out negative where char is signed.
  const auto byteAt = [&signature](int index) { return static_cast<unsigned char>(signature.at(index)); };
  if (position + 2 > signature.size() || byteAt(position) != 0x02) return false;
  const int length = byteAt(position + 1);
  position += 2;
  if (length == 0 || length > 33 || position + length > signature.size()) return false;
  value = signature.mid(position, length);
  position += length;
  // Since length is at most 33, this drops at most one byte.
  while (value.size() > 32) {
    if (value.at(0) != '\0') return false;
    value.remove(0, 1);
  }
  // A 31-byte value gets one zero byte in front, which keeps s at offset 32 once r + s are joined.
  value.prepend(QByteArray(32 - value.size(), '\0'));
  return true;
}

bool verifySignature(const QByteArray& document, const QByteArray& signature, const QByteArray& publicKey) {
  if (signature.size() < 8 || static_cast<unsigned char>(signature.at(0)) != 0x30) return false;
  // Two full-size integers with a leading zero take 35 bytes each, so length is 70 and the
  // signature 72 bytes, well inside the short form.
  const int length = static_cast<unsigned char>(signature.at(1));
  if (length > 127 || signature.size() != length + 2) return false;
  int position = 2;
  QByteArray r, s;
  if (!readDerInteger(signature, position, r) || !readDerInteger(signature, position, s)) return false;
  if (position != signature.size()) return false;
  if (publicKey.size() != 64) return false;
  const QByteArray digest = QCryptographicHash::hash(document, QCryptographicHash::Sha256);
  return verifyRawP256(digest, r + s, publicKey);
}

}  // namespace kd::update
