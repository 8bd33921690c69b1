/*
 * Prepares signed plugin files for the tests and runs the loader on them in a child process. A
 * built variant is copied and signed with the test key, then the child loads the folders and its
 * tab-marked output is sorted into a LoadRun. The probe folder, handed to the child through the
 * environment, records which libraries were opened. Probes stay until clearProbes, so a test that
 * expects a library to stay closed clears them first.
 */
#include "plugin_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <memory>

#include "support/test_support.h"

namespace kd::test {

QString testPlugin(const QString& variant) {
  return QStringLiteral(KD_TEST_PLUGINS_DIR "/") + variant + QStringLiteral(".so");
}

bool signPlugin(const QString& path) {
  QFile keyFile(QStringLiteral(KD_TEST_PLUGIN_KEY));
  QFile plugin(path);
  if (!keyFile.open(QIODevice::ReadOnly) || !plugin.open(QIODevice::ReadOnly)) return false;
  const QByteArray secret = keyFile.readAll();
  const QByteArray bytes = plugin.readAll();
  // The key file holds the raw private key, not PEM. A key of the wrong length gives null here and
  // is caught below.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(secret.constData()),
                                   static_cast<size_t>(secret.size())),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char signature[64];
  size_t size = sizeof signature;
  // Ed25519 does its own hashing, so no digest is named and the whole message is signed in one
  // call. The size goes in as the buffer's room and comes back as the signature's length.
  if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<size_t>(bytes.size())) != 1)
    return false;
  QFile out(path + QStringLiteral(".sig"));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  out.write("Kadrelino plugin signature 1\n");
  out.write(QByteArray(reinterpret_cast<const char*>(signature), static_cast<int>(size)).toBase64() + "\n");
  return out.flush();
}

QString installSignedCopy(const QString& variant, const QString& folder, const QString& fileName) {
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(fileName);
  // QFile::copy does not overwrite, so an earlier plugin of that name has to go first. Its old
  // signature file is overwritten by signPlugin.
  QFile::remove(path);
  if (!QFile::copy(testPlugin(variant), path) || !signPlugin(path)) return {};
  return path;
}

bool flipOneByte(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  // A file of 7 bytes has byte 3 changed. Reading moves the position on, hence the second seek,
  // and an empty file has no byte to read and gives false.
  const qint64 middle = file.size() / 2;
  file.seek(middle);
  char byte = 0;
  if (!file.getChar(&byte)) return false;
  file.seek(middle);
  return file.putChar(static_cast<char>(byte ^ 0x01));
}

QString probeFolder() {
  // Runs once per process. The variable set here is inherited by the child processes.
  static const QString folder = [] {
    const QString path = QDir(scratchDir()).filePath(QStringLiteral("plugin-probes"));
    QDir().mkpath(path);
    qputenv("KD_PLUGIN_PROBE", QFile::encodeName(path));
    return path;
  }();
  return folder;
}

bool probed(const QString& variant) {
  return QFile::exists(QDir(probeFolder()).filePath(variant));
}

void clearProbes() {
  QDir dir(probeFolder());
  for (const QString& name : dir.entryList(QDir::Files)) dir.remove(name);
}

LoadRun runLoader(const QStringList& folders, const QString& programFolder) {
  // Called for its side effect: the variable must be set before the child starts, or its plugins
  // would leave no probes.
  probeFolder();
  QStringList arguments;
  if (!programFolder.isEmpty()) arguments << QStringLiteral("--program") << programFolder;
  arguments << folders;
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QStringLiteral(KD_PLUGIN_LOAD_CHILD), arguments);
  LoadRun run;
  // A child that cannot start, crashes, reports an error or takes over 60 seconds gives an empty
  // run with ran still false, so tests check ran before the lists.
  if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    qWarning("plugin loader child failed: %s", child.readAllStandardError().constData());
    return run;
  }
  run.ran = true;
  for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    // The numbers skip the marker and its tab: 6 characters for "entry", 4 for "log", 7 for
    // "effect". Lines without a marker are ignored.
    if (line.startsWith(QStringLiteral("entry\t"))) run.entries << line.mid(6);
    else if (line.startsWith(QStringLiteral("log\t"))) run.log << line.mid(4);
    else if (line.startsWith(QStringLiteral("effect\t"))) run.effectIds << line.mid(7);
  }
  return run;
}

}  // namespace kd::test
