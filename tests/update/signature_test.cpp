// The signature check of the update information against keys and signatures made here.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "support/test_support.h"
#include "update/signature.h"
#include "update/signing_key.h"

namespace kd {
namespace {

using test::derInteger;
using test::derSequence;

const QByteArray kDocument = R"({"version":"1.4.7"})";

// A signature of kDocument whose r satisfies the predicate (signatures are random, so a few tries do).
bool signWhere(const test::SigningKey& key, const std::function<bool(const QByteArray&)>& wanted, QByteArray& r,
               QByteArray& s) {
  // The rarest wish below, a first byte of 0 and a second of at least 0x80, is met by about one
  // signature in 512. At 4000 tries, roughly one run in 2500 would find none. On success r and s
  // hold the match.
  for (int attempt = 0; attempt < 4000; ++attempt) {
    key.signRaw(kDocument, r, s);
    if (wanted(r)) return true;
  }
  return false;
}

TEST(Signature, AcceptsTheDerFormsOfOneValue) {
  const test::SigningKey key;
  const QByteArray publicKey = key.publicKey();
  // X and Y of 32 bytes each, without the 0x04 byte that marks an uncompressed point.
  ASSERT_EQ(publicKey.size(), 64);
  const QByteArray plain = key.sign(kDocument);
  EXPECT_TRUE(update::verifySignature(kDocument, plain, publicKey));

  // r with its top bit clear, written with a superfluous 0x00 (which strict DER readers refuse).
  QByteArray r, s;
  // The first byte must not be 0 either, so that r fills all 32 bytes and the zero added below is
  // the single superfluous one.
  ASSERT_TRUE(signWhere(key, [](const QByteArray& v) { return quint8(v[0]) < 0x80 && v[0] != 0; }, r, s));
  const QByteArray padded = derSequence(QByteArray(1, '\0') + r, s);
  EXPECT_TRUE(update::verifySignature(kDocument, padded, publicKey));
  QTemporaryDir folder(test::scratchDir() + QStringLiteral("/sig-XXXXXX"));
  {
    // The inner block closes both files at its end, which writes out their buffers before openssl
    // reads them.
    QFile document(folder.filePath("doc")), signature(folder.filePath("doc.sig"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly) && signature.open(QIODevice::WriteOnly));
    document.write(kDocument);
    signature.write(padded);
  }
  ASSERT_TRUE(key.writePrivateKey(folder.filePath("key.pem")));
  QProcess openssl;
  // With -prverify openssl checks the signature by the private key file, so no public key has to
  // be written out.
  openssl.start("openssl", {"dgst", "-sha256", "-prverify", folder.filePath("key.pem"), "-signature",
                            folder.filePath("doc.sig"), folder.filePath("doc")});
  // This also fails when openssl cannot be started, so the test needs it on the path.
  ASSERT_TRUE(openssl.waitForFinished(20000));
  EXPECT_NE(openssl.exitCode(), 0) << "openssl accepts the padded form; the test shows nothing";

  // r below 2^248: 31 bytes once the leading zero byte is dropped.
  ASSERT_TRUE(signWhere(key, [](const QByteArray& v) { return v[0] == 0 && quint8(v[1]) >= 0x80; }, r, s));
  EXPECT_TRUE(update::verifySignature(kDocument, derSequence(r.mid(1), s), publicKey));
}

TEST(Signature, RefusesEverythingElse) {
  const test::SigningKey key;
  const test::SigningKey other;
  const QByteArray publicKey = key.publicKey();
  const QByteArray plain = key.sign(kDocument);
  QByteArray r, s;
  key.signRaw(kDocument, r, s);
  QByteArray longForm = plain;
  // Puts 0x81 between the tag and the length, which spells the same length in the long form.
  longForm.insert(1, '\x81');
  QByteArray flipped = plain;
  // Changes the lowest bit of the last byte, which belongs to s. The DER structure stays intact,
  // so the refusal has to come from the signature check itself.
  flipped[flipped.size() - 1] = char(flipped.at(flipped.size() - 1) ^ 1);
  // Each row departs from an accepted set of document, signature and key in one respect, so a row
  // that passes points at the rule that was lost. The name is printed with the failure.
  const struct {
    const char* name;
    QByteArray document, signature, key;
  } cases[] = {
      {"newline added", kDocument + '\n', plain, publicKey},
      {"byte removed", kDocument.chopped(1), plain, publicKey},
      {"trailing byte", kDocument, plain + '\0', publicKey},
      {"byte missing", kDocument, plain.chopped(1), publicKey},
      {"long-form length", kDocument, longForm, publicKey},
      {"raw r and s", kDocument, r + s, publicKey},
      {"base64", kDocument, plain.toBase64(), publicKey},
      {"hex", kDocument, plain.toHex(), publicKey},
      {"65-byte key", kDocument, plain, QByteArray(1, '\x04') + publicKey},
      {"empty signature", kDocument, QByteArray(), publicKey},
      {"empty key", kDocument, plain, QByteArray()},
      {"another key", kDocument, plain, other.publicKey()},
      {"flipped byte", kDocument, flipped, publicKey},
      {"33-byte r without zero", kDocument, derSequence(QByteArray(1, '\x01') + r, s), publicKey},
      {"empty r", kDocument, derSequence(QByteArray(), s), publicKey},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(update::verifySignature(c.document, c.signature, c.key)) << c.name;
}

TEST(Signature, ReadsOneIntegerAndAdvances) {
  const QByteArray bytes = derInteger(QByteArray(1, '\x05')) + derInteger(QByteArray(33, '\x01'));
  int position = 0;
  QByteArray value;
  ASSERT_TRUE(update::readDerInteger(bytes, position, value));
  // Tag, length and one value byte: the position now stands at the tag of the second integer.
  EXPECT_EQ(position, 3);
  // The value is filled up with zeros on the left to 32 bytes, whatever its length in the input.
  EXPECT_EQ(value, QByteArray(31, '\0') + '\x05');
  // 33 bytes are acceptable just when the first is a zero; here it is 0x01.
  EXPECT_FALSE(update::readDerInteger(bytes, position, value));
  // Position 1 holds the length byte 0x01, not the tag 0x02 of an integer.
  position = 1;
  EXPECT_FALSE(update::readDerInteger(bytes, position, value));
}

}  // namespace
}  // namespace kd
