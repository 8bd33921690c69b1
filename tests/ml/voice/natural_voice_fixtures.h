#pragma once

// The natural voice stand-ins of tests/fixtures/voice/make_natural_voice.py: their table (sizes and
// digests from the generator's manifests) and a models folder holding them, one model swapped for a
// variant when asked.

#include <QProcess>
#include <QString>
#include <vector>

#include "ml/model_files.h"

namespace kd::test {

// The ten local file names in table order.
const std::vector<QString>& naturalVoiceFileNames();
// The generator's output folder (chatterbox/, variants/<name>/).
QString naturalVoiceStandInRoot();
// KADRELINO_MODELS = root with the stand-ins in root/chatterbox (the variant's files replacing the
// main ones), and their table in place, each row with an address under baseUrl (a dummy one when
// empty) and the host name "127.0.0.1".
bool installNaturalVoiceStandIns(const QString& root, const QString& variant = {}, const QString& baseUrl = {});
// The table of the files now in root/chatterbox (after a test changed them), digests recomputed.
std::vector<ModelFile> naturalVoiceTableOf(const QString& root, const QString& baseUrl = {});
// Back to the built-in table, KADRELINO_MODELS unset.
void uninstallNaturalVoiceStandIns();

// What sox's soxi tool says of a sound file for that option (-r for its rate, -D for its length...).
inline QString soxi(const char* option, const QString& path) {
  QProcess process;
  process.start(QStringLiteral("soxi"), {QLatin1String(option), path});
  process.waitForFinished();
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}  // namespace kd::test
