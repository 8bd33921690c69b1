#pragma once

// The translation stand-ins of tests/fixtures/voice/make_opus_mt.py: a models folder holding them and
// their table in place.

#include <QString>
#include <vector>

#include "ml/voice/translation_models.h"

namespace kd::test {

// The generator's output folder.
QString translationStandInRoot();
// KADRELINO_MODELS = root with the stand-ins of en-de, de-en and ja-en (en-de's decoder replaced by a
// variant's when one is named), and a table of just these three rows with their digests and sizes,
// the files under baseUrl (a dummy address when empty), the host "127.0.0.1".
bool installTranslationStandIns(const QString& root, const QString& decoderVariant = {}, const QString& baseUrl = {});
// The 27 rows with their real sizes and one made-up digest each, for the size and route checks.
std::vector<TranslationModelInfo> realSizedTranslationRows();
// The made-up digest realSizedTranslationRows gives every file.
QString madeUpTranslationDigest();
// Writes the row's three files as zeros of the row's sizes (sparse) into folder and points the row's
// digests at theirs: a real-sized model that counts as installed once it lies in its model folder.
bool writeZeroModel(const QString& folder, TranslationModelInfo& row);
// Back to the built-in table, KADRELINO_MODELS unset.
void uninstallTranslationStandIns();

}  // namespace kd::test
