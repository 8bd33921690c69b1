/*
 * A fixed list of rows is expanded once into a lookup table of languages, addresses and file
 * lists, and every query reads that table. Route finding builds on the row lookup, and the install
 * checks and download size build on the route. A test table, when set, takes the place of the
 * built-in one for all of them.
 */
#include "ml/voice/translation_models.h"

#include <QDir>
#include <QHash>
#include <QtGlobal>

#include "app/core/translation.h"

namespace kd {
namespace {

// The models come from the host's repositories "opus-mt-<from>-<to>", each pinned to the revision whose
// files have the sizes below. The host's address with its account part, its site name and the 81
// digests are filled in by the release build; without them this copy offers no translation and
// fetches nothing.
constexpr auto kTranslationBaseAddress = "";  // ends in "/"
constexpr auto kTranslationHostName = "";

// Row order is visible to callers, since the language lists follow first appearance: sources start
// de, en, fr and targets start en, de, fr. In each row the sizes are those of the encoder, decoder
// and tokenizer, in that order.
constexpr TranslationModelInfo kTranslationRows[] = {
    {"de", "en", "", 49366942, "", 56281702, "", 5498450},  {"en", "de", "", 49366942, "", 56281702, "", 5498450},
    {"en", "fr", "", 50090398, "", 57010810, "", 5637839},  {"en", "es", "", 52899742, "", 59842102, "", 6262682},
    {"en", "it", "", 60597150, "", 67599646, "", 7904597},  {"en", "nl", "", 53937565, "", 60888033, "", 6433167},
    {"en", "ru", "", 51628446, "", 58560874, "", 7205388},  {"en", "uk", "", 51151774, "", 58080478, "", 6922026},
    {"en", "ar", "", 51773854, "", 58707418, "", 6748848},  {"en", "zh", "", 52899742, "", 59842102, "", 6380952},
    {"fr", "en", "", 50090398, "", 57010810, "", 5637839},  {"es", "en", "", 52899742, "", 59842102, "", 6262682},
    {"it", "en", "", 60773278, "", 67777150, "", 7942314},  {"nl", "en", "", 53937566, "", 60888034, "", 6433167},
    {"ru", "en", "", 51628446, "", 58560874, "", 7205388},  {"uk", "en", "", 51151774, "", 58080478, "", 6922026},
    {"ar", "en", "", 51790238, "", 58723930, "", 6734647},  {"zh", "en", "", 52899742, "", 59842102, "", 6381339},
    {"ja", "en", "", 50705822, "", 57631042, "", 5991485},  {"pl", "en", "", 52095390, "", 59031466, "", 6118576},
    {"tr", "en", "", 51562398, "", 58494310, "", 6123578},  {"de", "fr", "", 50929565, "", 57856533, "", 5930679},
    {"de", "es", "", 51005342, "", 57932902, "", 5944958},  {"fr", "de", "", 50929566, "", 57856534, "", 5930679},
    {"es", "de", "", 51005342, "", 57932902, "", 5944958},  {"fr", "es", "", 57928094, "", 64909738, "", 7583355},
    {"es", "fr", "", 57928094, "", 64909738, "", 7583355},
};

// Everything derived from the rows, made once.
struct TranslationTable {
  std::vector<TranslationModelInfo> rows;
  QString baseAddress;
  QString hostName;
  QStringList sources;
  QStringList targets;
  QHash<QString, std::vector<ModelFile>> files;  // by "<from>-<to>"
};

// Copies the rows but not the text they point to, so the strings behind a row's pointers must
// outlive the lookups that return it.
TranslationTable makeTable(std::vector<TranslationModelInfo> rows, const QString& base, const QString& host) {
  TranslationTable table;
  table.rows = std::move(rows);
  table.baseAddress = base;
  table.hostName = host;
  for (const TranslationModelInfo& row : table.rows) {
    const QString from = QLatin1String(row.from);
    const QString to = QLatin1String(row.to);
    // A language occurs in several rows; the check keeps one entry, at its first position.
    if (!table.sources.contains(from)) table.sources.append(from);
    if (!table.targets.contains(to)) table.targets.append(to);
    const QString key = from + QLatin1Char('-') + to;
    // For de to en this is the base followed by "opus-mt-de-en/". Without a base every address
    // stays empty, which translationAvailable reports as not available.
    const QString repository = base.isEmpty() ? QString() : base + QStringLiteral("opus-mt-") + key + QLatin1Char('/');
    // The local name and the remote path are separate: the two .onnx files sit in an "onnx" folder
    // at the host but are named without it here.
    auto file = [&](const char* name, const char* path, const char* sha256, qint64 size) {
      return ModelFile{QLatin1String(name), repository.isEmpty() ? QString() : repository + QLatin1String(path),
                       QLatin1String(sha256), size};
    };
    table.files.insert(key, {file("encoder_model_quantized.onnx", "onnx/encoder_model_quantized.onnx",
                                  row.encoderSha256, row.encoderSize),
                             file("decoder_model_quantized.onnx", "onnx/decoder_model_quantized.onnx",
                                  row.decoderSha256, row.decoderSize),
                             file("tokenizer.json", "tokenizer.json", row.tokenizerSha256, row.tokenizerSize)});
  }
  return table;
}

// Null means that the built-in table is in use.
std::unique_ptr<TranslationTable>& testTable() {
  static std::unique_ptr<TranslationTable> table;
  return table;
}

const TranslationTable& table() {
  // Checked on every call, so setting or clearing the test table takes effect at once. The
  // built-in table is made only when first needed.
  if (testTable()) return *testTable();
  static const TranslationTable builtIn =
      makeTable(std::vector<TranslationModelInfo>(std::begin(kTranslationRows), std::end(kTranslationRows)),
                QString::fromLatin1(kTranslationBaseAddress), QString::fromLatin1(kTranslationHostName));
  return builtIn;
}

// Must build the same key as makeTable, or the file lists would not be found.
QString directionKey(const TranslationDirection& direction) { return direction.from + QLatin1Char('-') + direction.to; }

}  // namespace

QString translationLanguageName(const QString& code) {
  // The table holds English names and each call translates the one it returns, so the result
  // follows the current interface language.
  static const std::pair<const char*, const char*> kNames[] = {
      {"en", "English"}, {"de", "German"},    {"fr", "French"},  {"es", "Spanish"},  {"it", "Italian"},
      {"nl", "Dutch"},   {"ru", "Russian"},   {"uk", "Ukrainian"}, {"ar", "Arabic"}, {"zh", "Chinese"},
      {"ja", "Japanese"}, {"pl", "Polish"},   {"tr", "Turkish"}};
  for (const auto& [key, name] : kNames)
    if (code == QLatin1String(key)) return kd::tr(name);
  return code;
}

QString translationDirectionLabel(const TranslationDirection& direction) {
  // Passing both names to one arg call fills both places together, so a "%" sequence in the first
  // name is not taken for a placeholder.
  return kd::tr("%1 to %2").arg(translationLanguageName(direction.from), translationLanguageName(direction.to));
}

bool isUnspacedLanguage(const QString& code) { return code == QLatin1String("zh") || code == QLatin1String("ja"); }

// Returns a copy of the row, though its text pointers still refer to the original strings.
std::optional<TranslationModelInfo> findTranslationModel(const TranslationDirection& direction) {
  for (const TranslationModelInfo& row : table().rows)
    if (direction.from == QLatin1String(row.from) && direction.to == QLatin1String(row.to)) return row;
  return std::nullopt;
}

std::vector<TranslationDirection> translationRoute(const TranslationDirection& direction) {
  if (direction.from == direction.to) return {};
  // A direct model wins over the way through English: de to fr takes one step, while it to fr
  // takes it to en and then en to fr.
  if (findTranslationModel(direction)) return {direction};
  const QString english = QStringLiteral("en");
  // With English already on one side, a detour would need a step from English to itself.
  if (direction.from == english || direction.to == english) return {};
  const TranslationDirection first{direction.from, english};
  const TranslationDirection second{english, direction.to};
  // Both halves must exist: ja to de works, but ja to pl gives an empty route because no row leads
  // from en to pl.
  if (findTranslationModel(first) && findTranslationModel(second)) return {first, second};
  return {};
}

QString translationModelFolder(const TranslationDirection& direction) {
  const QString base = qEnvironmentVariableIsSet("KADRELINO_MODELS") ? qEnvironmentVariable("KADRELINO_MODELS")
                                                                     : modelsFolder();
  const QString folder =
      QDir(base).absoluteFilePath(QStringLiteral("translate-%1-%2").arg(direction.from, direction.to));
  // Runs even when a caller only asks whether a file is installed, so such checks leave an empty
  // folder behind.
  QDir().mkpath(folder);
  return folder;
}

const std::vector<ModelFile>& translationModelFiles(const TranslationDirection& direction) {
  // Static, so that the returned reference stays valid for a direction without a row.
  static const std::vector<ModelFile> none;
  const auto found = table().files.constFind(directionKey(direction));
  // The reference points into the table; one taken from a test table ends when that table is
  // replaced.
  return found == table().files.constEnd() ? none : *found;
}

bool translationFileInstalled(const TranslationDirection& direction, const ModelFile& file) {
  return modelFilePresent(translationModelFolder(direction), file);
}

bool translationModelInstalled(const TranslationDirection& direction) {
  const std::vector<ModelFile>& files = translationModelFiles(direction);
  // Without this an unknown direction would count as installed, since the loop would find nothing
  // missing.
  if (files.empty()) return false;
  for (const ModelFile& file : files)
    if (!translationFileInstalled(direction, file)) return false;
  return true;
}

bool translationRouteInstalled(const TranslationDirection& direction) {
  const std::vector<TranslationDirection> route = translationRoute(direction);
  // An empty route also covers equal languages, so those count as not installed.
  if (route.empty()) return false;
  for (const TranslationDirection& step : route)
    if (!translationModelInstalled(step)) return false;
  return true;
}

int translationDownloadMegabytes(const TranslationDirection& direction) {
  qint64 missing = 0;
  for (const TranslationDirection& step : translationRoute(direction)) {
    // Goes by whole models: if one of three files is missing, all three sizes are added.
    if (translationModelInstalled(step)) continue;
    for (const ModelFile& file : translationModelFiles(step)) missing += file.size;
  }
  constexpr qint64 kMiB = 1048576;
  // Adding kMiB - 1 rounds up: de to en sums to 111147094 bytes, just under 106 MiB, and gives
  // 106. The result is 0 both when everything is installed and when there is no route, so callers
  // must tell these apart by the route.
  return static_cast<int>((missing + kMiB - 1) / kMiB);
}

// These are references into the current table, so replacing a test table invalidates lists
// obtained from it.
const QStringList& translationSourceLanguages() { return table().sources; }
const QStringList& translationTargetLanguages() { return table().targets; }
QString translationHostName() { return table().hostName; }

bool translationAvailable() {
  // With no rows the loops below would find nothing wrong and report true.
  if (table().rows.empty()) return false;
  // One incomplete file in any model makes the whole answer false, even for directions that are
  // complete. A SHA-256 digest written in hexadecimal has 64 characters.
  for (const std::vector<ModelFile>& files : table().files)
    for (const ModelFile& file : files)
      if (file.url.isEmpty() || file.sha256.size() != 64) return false;
  return true;
}

void setTranslationModelsForTesting(std::vector<TranslationModelInfo> rows, const QString& baseAddress,
                                    const QString& hostName) {
  // Either branch destroys the previous test table, along with the file and language lists handed
  // out from it. An empty list makes table() fall back to the built-in rows.
  if (rows.empty())
    testTable().reset();
  else
    testTable() = std::make_unique<TranslationTable>(makeTable(std::move(rows), baseAddress, hostName));
}

}  // namespace kd
