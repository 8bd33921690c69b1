/*
 * Checks signatures at two levels: the bare Ed25519 function against a published vector, then
 * checkPluginSignature on real files. The latter returns an empty string when the plugin is
 * accepted and otherwise the reason for the refusal. The file tests start from a freshly signed
 * copy and rewrite its signature file in many forms. The plugin's own bytes are changed only after
 * that, so until then the form of the signature file alone decides.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "plugin_test_support.h"
#include "app/core/translation.h"
#include "plugins/plugin_signature.h"
#include "support/test_support.h"

namespace kd {
namespace {

// RFC 8032, section 7.1, test 1 (empty message).
TEST(PluginSignature, Ed25519CheckOfTheReferenceVector) {
  const QByteArray key = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  QByteArray signature = QByteArray::fromHex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
      "24655141438e7a100b");
  EXPECT_TRUE(verifyEd25519(key, signature, QByteArray()));
  EXPECT_FALSE(verifyEd25519(key, signature, QByteArray("x")));
  // Flips a single bit of the signature, which is enough to make it invalid.
  signature[10] = static_cast<char>(signature[10] ^ 4);
  EXPECT_FALSE(verifyEd25519(key, signature, QByteArray()));
  EXPECT_FALSE(verifyEd25519(key.left(31), signature, QByteArray()));
}

// Truncate matters when forms are written one after another: a short one must not keep the tail of
// a longer one. The file closes on return, so the check that follows reads the complete text.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

TEST(PluginSignature, SignatureFileForms) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("signature"));
  const QString plugin = test::installSignedCopy(QStringLiteral("v3"), folder, QStringLiteral("fx.so"));
  ASSERT_FALSE(plugin.isEmpty());
  const QString sigPath = pluginSignaturePath(plugin);
  EXPECT_EQ(sigPath, plugin + QStringLiteral(".sig"));
  QFile sigFile(sigPath);
  ASSERT_TRUE(sigFile.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = sigFile.readAll().split('\n');
  sigFile.close();
  const QByteArray tag = lines[0];
  const QByteArray base64 = lines[1];
  // 64 bytes are 21 groups of three and one byte over, so the base64 text has 88 characters and
  // ends in two padding signs. The "no padding" case cuts off exactly these two.
  ASSERT_TRUE(base64.endsWith("=="));

  const QString changed = kd::tr("It was changed after Kadrelino signed it, or it is not from Kadrelino. It is not loaded.");
  const QString damaged = QStringLiteral("Its signature file is damaged.");
  const QString unreadable = QStringLiteral("Its signature file cannot be read.");
  QByteArray exact = tag + "\n" + base64 + "\n";
  // Fills a third line, which the check ignores, up to the size limit: 1024 bytes are still
  // accepted and one more is refused as unreadable.
  exact += QByteArray(1024 - exact.size(), 'x');
  QByteArray spaced = base64;
  // The later position goes first, so that the second insertion does not shift it.
  spaced.insert(20, "  ");
  spaced.insert(5, '\t');
  // An empty result means accepted. A text that does not decode to 64 bytes is "damaged", while
  // one with the right length that does not match the plugin counts as "changed".
  const struct {
    const char* what;
    QByteArray text;
    QString result;
  } cases[] = {
      {"valid", tag + "\n" + base64 + "\n", QString()},
      {"CRLF", tag + "\r\n" + base64 + "\r\n", QString()},
      {"no padding", tag + "\n" + base64.left(base64.size() - 2), QString()},
      {"spaces inside", "  " + tag + " \n" + spaced + "\nsomething else\n", QString()},
      {"exactly 1024 bytes", exact, QString()},
      {"1025 bytes", exact + "x", unreadable},
      {"tag only", tag + "\n", damaged},
      {"empty", QByteArray(), damaged},
      {"wrong tag case", "kadrelino plugin signature 1\n" + base64, damaged},
      {"63 bytes", tag + "\n" + QByteArray::fromBase64(base64).left(63).toBase64(), damaged},
      {"another signature", tag + "\n" + QByteArray(64, 'a').toBase64(), changed},
  };
  for (const auto& c : cases) {
    writeFile(sigPath, c.text);
    EXPECT_EQ(checkPluginSignature(plugin), c.result) << c.what;
  }

  // A valid signature again, so the flipped byte in the plugin is the only reason left to refuse
  // it.
  writeFile(sigPath, tag + "\n" + base64 + "\n");
  ASSERT_TRUE(test::flipOneByte(plugin));
  EXPECT_EQ(checkPluginSignature(plugin), changed);

  // A FIFO in place of the signature file is refused without waiting for a writer.
  QFile::remove(sigPath);
  ASSERT_EQ(mkfifo(QFile::encodeName(sigPath).constData(), 0600), 0);
  EXPECT_EQ(checkPluginSignature(plugin), unreadable);
  QFile::remove(sigPath);

  const QString missing = checkPluginSignature(plugin);
  EXPECT_TRUE(missing.startsWith(QStringLiteral("It is not signed by Kadrelino (fx.so.sig is missing next to it). ")))
      << missing.toStdString();
  EXPECT_TRUE(missing.contains(QStringLiteral("kadrelino.app")));
  EXPECT_EQ(checkPluginSignature(folder + QStringLiteral("/none.so")), QStringLiteral("none.so cannot be read."));
  // The path is the folder itself, which is called "signature". A directory is refused like a file
  // that cannot be read.
  EXPECT_EQ(checkPluginSignature(folder), QStringLiteral("signature cannot be read."));
}

// The v1 plugin's digest is the test key's trusted one: no signature is looked at.
TEST(PluginSignature, TrustedDigestNeedsNoSignature) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("trusted"));
  QDir().mkpath(folder);
  const QString plugin = folder + QStringLiteral("/v1.so");
  ASSERT_TRUE(QFile::copy(test::testPlugin(QStringLiteral("v1")), plugin));
  EXPECT_EQ(checkPluginSignature(plugin), QString());
  // Without the tag line this text would count as damaged for another plugin, yet here the result
  // stays empty.
  writeFile(pluginSignaturePath(plugin), "garbage");
  EXPECT_EQ(checkPluginSignature(plugin), QString());
}

}  // namespace
}  // namespace kd
