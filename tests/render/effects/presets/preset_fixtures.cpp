/*
 * Gives the preset tests what they start from: a filled effect catalogue, paths of fixture files,
 * helpers that read and write whole files, and short ways to build effect instances and keyframe
 * tracks. PresetTest::SetUp runs before each test, first filling the catalogue and then checking
 * the temporary folder. The catalogue outlives a single test, so installPresetCatalogue fills it
 * once.
 */
#include "preset_fixtures.h"

#include <QDir>
#include <QFile>

#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "smart/motion/stabilize_effect.h"
#include "smart/tracking_effects.h"

namespace kd::test {

void installPresetCatalogue() {
  // A function-local static runs the lambda on the first call alone; later calls just assert its
  // stored result again.
  static const bool installed = [] {
    installBuiltInEffectParts();
    setEffectCataloguePart(EffectCataloguePartSlot::Stabilize, &stabilizeEffectDefinition);
    setEffectCataloguePart(EffectCataloguePartSlot::AutoColor, &autoColorEffectDefinition);
    return !effectCatalogue().empty();
  }();
  ASSERT_TRUE(installed);
}

QString presetFixture(const QString& relativePath) {
  return QDir(QStringLiteral(KD_PRESET_FIXTURES)).filePath(relativePath);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  // Opening a file for writing does not create its parent folders.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

EffectInstance instance(const QString& id, const QString& type, std::map<QString, double> params) {
  EffectInstance e;
  e.id = id;
  e.type = type;
  e.params = std::move(params);
  return e;
}

KeyframeTrack track(std::initializer_list<std::pair<qint64, double>> keys) {
  KeyframeTrack t;
  for (const auto& [frame, value] : keys) t.setKey(frame, value);
  return t;
}

void PresetTest::SetUp() {
  installPresetCatalogue();
  ASSERT_TRUE(root.isValid());
}

}  // namespace kd::test
