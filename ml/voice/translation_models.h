#pragma once

// Caption translation's languages and models: the 27 one-direction translation models that exist,
// how a direction is served (its own model, or two through English), where a model's three files live
// and whether they are installed. A file counts as installed only when it has its row's size and its
// SHA-256 matched the row's digest (verified once, the verdict kept with size and modification time,
// ml/model_files.h); every address names one pinned revision of its repository.
//
// Thread: any. The table, the code lists and the file lists of every direction are built once (one
// thread-safe static) and only read afterwards; the test hook must not run while others read them.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "ml/model_files.h"

namespace kd {

struct TranslationDirection {
  QString from;
  QString to;
  bool operator==(const TranslationDirection&) const = default;
};

// One model of the table: its direction and its three files' digests and sizes (encoder, decoder,
// tokenizer).
struct TranslationModelInfo {
  const char* from;
  const char* to;
  const char* encoderSha256;
  qint64 encoderSize;
  const char* decoderSha256;
  qint64 decoderSize;
  const char* tokenizerSha256;
  qint64 tokenizerSize;
};

// The translated English name of a code of the language list, else the code itself.
QString translationLanguageName(const QString& code);
// "German to English".
QString translationDirectionLabel(const TranslationDirection& direction);
// "zh" and "ja": written without spaces between words.
bool isUnspacedLanguage(const QString& code);
// The table's row of the direction, or none.
std::optional<TranslationModelInfo> findTranslationModel(const TranslationDirection& direction);
// The directions whose models translate it, in running order: its own, or from -> en -> to; empty when
// it cannot be translated.
std::vector<TranslationDirection> translationRoute(const TranslationDirection& direction);
// "translate-<from>-<to>" inside the value of KADRELINO_MODELS when set, else inside the models folder;
// created with its parents on every call.
QString translationModelFolder(const TranslationDirection& direction);
// The encoder, decoder and tokenizer of the direction's own model; empty without a table row.
const std::vector<ModelFile>& translationModelFiles(const TranslationDirection& direction);
bool translationFileInstalled(const TranslationDirection& direction, const ModelFile& file);
bool translationModelInstalled(const TranslationDirection& direction);
bool translationRouteInstalled(const TranslationDirection& direction);
// The listed sizes of every model on the route that is not installed, in MiB rounded up.
int translationDownloadMegabytes(const TranslationDirection& direction);
// The 13 codes translated from and the 10 translated into, in table order.
const QStringList& translationSourceLanguages();
const QStringList& translationTargetLanguages();
// The model host's site name, for the download texts.
QString translationHostName();
// True when this copy can fetch every model: each has a pinned address and its three digests.
bool translationAvailable();

// Test hook: rows, base address (ending in "/"; a model's files are at <base>opus-mt-<from>-<to>/<path>)
// and site name replace the built-in ones until called with an empty list.
void setTranslationModelsForTesting(std::vector<TranslationModelInfo> rows, const QString& baseAddress,
                                    const QString& hostName);

}  // namespace kd
