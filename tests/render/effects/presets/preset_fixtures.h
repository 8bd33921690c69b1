#pragma once

// The catalogue, folders and clips of the preset tests. The catalogue holds every part the program
// installs at start-up (the effects library's and the stabilise and automatic-colour rows).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "model/clip.h"
#include "render/effects/presets/effect_stack.h"

namespace kd::test {

void installPresetCatalogue();

// A hand-written fixture file of tests/fixtures/presets.
QString presetFixture(const QString& relativePath);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);
// The names in the folder, hidden ones and links included, sorted.
QStringList entriesOf(const QString& folder);

// An instance with a fixed id.
EffectInstance instance(const QString& id, const QString& type, std::map<QString, double> params = {});
// A track of (frame, value) keys.
KeyframeTrack track(std::initializer_list<std::pair<qint64, double>> keys);

// Each test gets a fresh folder; the store folders lie inside it, not yet created.
class PresetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  QString path(const QString& name) const { return root.filePath(name); }

  QTemporaryDir root;
};

}  // namespace kd::test
