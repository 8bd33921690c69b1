#pragma once

// The object model stand-ins of make_object_models.py for the tests: their table (digests from the
// generator's manifest), copies of their folder, and one loaded model shared by a test program.

#include <QImage>
#include <QString>
#include <vector>

#include "ml/model_files.h"

namespace kd {
class ObjectModel;
}

namespace kd::test {

// The generator's output folder (holds object/, variants/ and manifest.json).
QString objectStandInRoot();
QString objectStandInFolder();
QString objectStandInVariant(const QString& name);
// The nine rows with the stand-ins' sizes and digests; url is baseUrl + name when baseUrl is given.
std::vector<ModelFile> objectStandInTable(const QString& baseUrl = {});
// Puts the stand-ins into folder (hard links where the file system allows, else sparse copies).
bool placeObjectStandIns(const QString& folder);
// Replaces folder/name by a private copy of it (so it can be changed without touching the others).
bool unshareFile(const QString& folder, const QString& name);
// KADRELINO_MODELS = root with the stand-ins in root/object, the person finder being that variant
// ("finder-probe.onnx", ...; empty keeps the placeholder), and their table (digests included) in place.
bool installObjectStandIns(const QString& root, const QString& finderVariant = {});
// Back to the built-in table, KADRELINO_MODELS unset.
void uninstallObjectStandIns();
// A model loaded from the stand-ins once per test program.
const ObjectModel& standInObjectModel();
// The grey level of an 8-bit grey matte's pixel.
inline int greyAt(const QImage& matte, int x, int y) { return matte.constScanLine(y)[x]; }

}  // namespace kd::test
