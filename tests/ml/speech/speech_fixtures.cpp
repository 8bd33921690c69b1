/*
 * Prepares real speech and a model file for tests that run the actual library. spokenWav has
 * espeak-ng speak a sentence and sox convert it, longSpokenWav repeats that result, and both keep
 * their files in the scratch folder for later calls. wavSamples turns such a file into floats. A
 * step that fails gives an empty result, which the next one passes on.
 */
#include "ml/speech/speech_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include "ml/speech/speech_models.h"
#include "support/test_support.h"
#include "tests/test_paths.h"

namespace kd::test {
namespace {

// A program that cannot start, crashes, returns non-zero or takes longer than 60 s counts as
// failed.
bool run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

QString spokenWav() {
  const QString raw = scratchDir() + QStringLiteral("/en.wav");
  const QString path = scratchDir() + QStringLiteral("/en16k.wav");
  if (QFileInfo::exists(path)) return path;
  if (!run(QStringLiteral("espeak-ng"),
           {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"), QStringLiteral("150"), QStringLiteral("-w"),
            raw, QStringLiteral("Umm, so I went to the, so I went to the store. Sorry, again.")}))
    return {};
  // -R makes sox use the same random numbers for its dither each time, so the samples are
  // repeatable.
  if (!run(QStringLiteral("sox"), {QStringLiteral("-R"), raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                   QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path}))
    return {};
  return path;
}

QString longSpokenWav() {
  const QString path = scratchDir() + QStringLiteral("/long.wav");
  if (QFileInfo::exists(path)) return path;
  const QString once = spokenWav();
  if (once.isEmpty() || !run(QStringLiteral("sox"), {QStringLiteral("-R"), once, path, QStringLiteral("repeat"), QStringLiteral("6")})) return {};
  return path;
}

std::vector<float> wavSamples(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return {};
  qsizetype at = 12;
  // A chunk needs its 8 bytes of id and size to be readable at all.
  while (at + 8 <= bytes.size()) {
    const QByteArray id = bytes.mid(at, 4);
    const qsizetype size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
    if (id == "data") {
      // A declared size beyond the end of the file is cut to what is there: 100 declared with 60
      // left gives 30 samples.
      const qsizetype count = std::min<qsizetype>(size, bytes.size() - at - 8) / 2;
      std::vector<float> samples(static_cast<size_t>(count));
      for (qsizetype i = 0; i < count; ++i)
        samples[size_t(i)] = float(qFromLittleEndian<qint16>(bytes.constData() + at + 8 + 2 * i)) / 32768.f;
      return samples;
    }
    // RIFF chunks are padded to an even length, so a chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return {};
}

QString installGeneratedModel() {
  const QString folder = QStringLiteral(KD_SPEECH_MODEL_DIR);
  const QString path = QDir(folder).filePath(QStringLiteral("ggml-tiny.bin"));
  if (!QFileInfo(path).isFile()) return {};
  // Size and digest are taken from the file itself, so the row matches whatever weights were
  // generated. The empty address leaves nothing to download from.
  SpeechModel row{QStringLiteral("tiny"), QStringLiteral("Tiny"), QStringLiteral("ggml-tiny.bin"), 14, {},
                  QString::fromLatin1(fileSha256Hex(path)), QFileInfo(path).size()};
  setSpeechModelsForTesting({row});
  qputenv("KADRELINO_WHISPER_MODELS", folder.toLocal8Bit());
  return speechModelFile(QStringLiteral("tiny"));
}

void forgetGeneratedModel() {
  qunsetenv("KADRELINO_WHISPER_MODELS");
  setSpeechModelsForTesting({});
}

}  // namespace kd::test
