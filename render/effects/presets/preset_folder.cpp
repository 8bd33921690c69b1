/*
 * Stores effect stacks as small JSON files in a folder and treats what comes back as untrusted
 * input. Listing, finding and removing go through listFiles, which picks files by name and hands
 * each to readPresetFile. There the bytes pass a size and type check, the format tag is compared,
 * and presetStackFromJson cuts the stack down to known effects and ranges. Saving runs the other
 * way: it picks a free id or an existing preset of the same name, then writes JSON that the reader
 * accepts. The folder itself is the shared state, so a result can be outdated once another process
 * changes it.
 */
#include "render/effects/presets/preset_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

#include "app/core/translation.h"
#include "model/io/atomic_file.h"
#include "model/io/clip_parts_json.h"
#include "render/effect_catalogue.h"
#include "render/lut3d.h"

namespace kd {

namespace {

// A null error is allowed: listFiles reads with none, so an unusable file is skipped without a
// text.
void fail(QString* error, const QString& text) {
  if (error) *error = text;
}

// The suffixes a file parameter's filter names ("3D LUT (*.cube)" gives "cube"); none accepts any.
QStringList filterSuffixes(const QString& filter) {
  // Letters and digits directly after "*." are captured, so "(*.png *.jpg)" gives png and jpg,
  // while "*.*" gives nothing and therefore accepts any suffix.
  static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
  QStringList suffixes;
  for (auto it = pattern.globalMatch(filter); it.hasNext();) suffixes << it.next().captured(1);
  return suffixes;
}

// A file setting from outside is kept only where the effect would read a real, bounded file.
bool usableFileSetting(const QString& path, const EffectParameter& parameter) {
  // A relative path would depend on the working directory of the process, so it is refused along
  // with an empty one.
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QFileInfo info(path);
  // isFile follows links, so a link to a regular file passes here, unlike a link to a preset file.
  if (!info.isFile() || info.size() > kMaxCubeFileBytes) return false;
  const QStringList suffixes = filterSuffixes(parameter.fileFilter);
  return suffixes.isEmpty() || suffixes.contains(info.suffix(), Qt::CaseInsensitive);
}

// The pointer leads into the definition's own parameters and is valid as long as the definition
// is.
const EffectParameter* parameterOf(const EffectDefinition& definition, const QString& id) {
  for (const EffectParameter& p : definition.parameters)
    if (p.id == id) return &p;
  return nullptr;
}

// Both maps are rebuilt from the definition instead of being filtered, so a key the definition
// lacks cannot survive. A parameter missing from the instance stays missing; no default is filled
// in.
void sanitizeInstance(EffectInstance& instance, const EffectDefinition& definition) {
  std::map<QString, double> params;
  std::map<QString, QString> strings;
  for (const EffectParameter& p : definition.parameters) {
    if (p.kind == EffectParameter::File) {
      const auto found = instance.strings.find(p.id);
      if (found != instance.strings.end() && usableFileSetting(found->second, p)) strings[p.id] = found->second;
      continue;
    }
    const auto found = instance.params.find(p.id);
    // std::clamp is undefined when the upper bound is below the lower one; the inner max rules
    // that out for any table entry.
    if (found != instance.params.end()) params[p.id] = std::clamp(found->second, p.min, std::max(p.min, p.max));
  }
  instance.params = std::move(params);
  instance.strings = std::move(strings);
}

// Cuts the JSON before readKeyframesJson sees it, so an oversized object is not parsed in full.
// QJsonObject iterates in key order, so the tracks with the lowest keys are the ones kept.
QJsonObject cappedKeyframes(const QJsonObject& object) {
  QJsonObject capped;
  int tracks = 0;
  for (auto it = object.begin(); it != object.end() && tracks < kMaxPresetTracks; ++it, ++tracks) {
    // A value that is no array turns into an empty one.
    QJsonArray keys = it.value().toArray();
    while (keys.size() > kMaxPresetKeysPerTrack) keys.removeLast();
    capped.insert(it.key(), keys);
  }
  return capped;
}

// Reads at most the cap from a regular file that is no link, so a FIFO or device is never read.
bool readSmallRegularFile(const QString& path, QByteArray& bytes, QString* error) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO without a writer from
  // blocking the caller before its type can be checked.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  // fstat asks the open descriptor, not the path, so the file that was checked is the file that is
  // read even if the name is replaced meanwhile.
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (fd >= 0) ::close(fd);
    fail(error, tr("The preset file %1 could not be read.").arg(QDir::toNativeSeparators(path)));
    return false;
  }
  const auto tooLarge = [&] {
    fail(error, tr("The preset file %1 is larger than 1 MiB.").arg(QDir::toNativeSeparators(path)));
    return false;
  };
  if (status.st_size > kMaxPresetFileBytes) {
    ::close(fd);
    return tooLarge();
  }
  QFile file;
  // From a successful open on, the QFile owns the descriptor and closes it; until then each early
  // return has to close it by hand.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    fail(error, tr("The preset file %1 could not be read.").arg(QDir::toNativeSeparators(path)));
    return false;
  }
  // Asking for one byte past the cap reveals a file that grew after fstat: 1048577 bytes returned
  // means too large.
  bytes = file.read(kMaxPresetFileBytes + 1);
  return bytes.size() <= kMaxPresetFileBytes || tooLarge();
}

// Removes path when it is a regular file, no link, directly inside folder.
bool removeRegularFileIn(const QString& folder, const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  // The link test is needed beside isFile, which answers for the link's target.
  if (info.isSymLink() || !info.isFile()) return false;
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  // Canonical paths make two spellings of one folder equal. A folder that does not exist gives an
  // empty path, which must not count as a match with another empty one.
  if (canonicalFolder.isEmpty() || QFileInfo(info.absolutePath()).canonicalFilePath() != canonicalFolder) return false;
  return QFile::remove(path);
}

}  // namespace

// With dots and slashes refused, an id such as "../x" cannot lead out of the folder.
bool isSafePresetId(const QString& id) {
  // Checked by hand: a regular expression's "$" would also accept a trailing newline.
  if (id.isEmpty()) return false;
  // Code units are compared directly, so lower-case letters beyond ASCII are refused too.
  return std::all_of(id.begin(), id.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
  });
}

QString presetFilePath(const QString& folder, const QString& id, const PresetFormat& format) {
  if (!isSafePresetId(id)) return {};
  return QDir(folder).filePath(id + QLatin1String(format.extension));
}

// "Soft Glow!" becomes "user-soft-glow-": the last run also leaves its "-". Different names can
// share an id, which savePresetFile settles by comparing names. The 60 characters count the slug
// without "user-", and the result passes isSafePresetId.
QString userPresetId(const QString& trimmedName) {
  static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
  QString slug = trimmedName.toLower();
  slug.replace(outside, QStringLiteral("-"));
  return QLatin1String("user-") + slug.left(60);
}

EffectStack presetStackFromJson(const QJsonObject& object, const PresetEffectFilter& keep) {
  QJsonArray effects = object.value(QLatin1String("effects")).toArray();
  while (effects.size() > kMaxPresetEffects) effects.removeLast();
  const EffectCatalogue& catalogue = effectCatalogue();
  EffectStack stack;
  // Runs parallel to stack.effects: definitions[i] describes effects[i], so both must be appended
  // together.
  std::vector<const EffectDefinition*> definitions;
  for (EffectInstance& instance : readEffectJson(effects, QString())) {
    // keep has to hold a callable; calling an empty std::function throws.
    if (!keep(instance.type)) continue;
    const EffectDefinition* definition = findEffect(catalogue, instance.type);
    if (!definition) continue;
    sanitizeInstance(instance, *definition);
    stack.effects.push_back(std::move(instance));
    definitions.push_back(definition);
  }
  stack.keyframes = readKeyframesJson(cappedKeyframes(object.value(QLatin1String("keyframes")).toObject()));
  // Tracks of kept effects follow their parameter's range; those of dropped effects are never applied.
  for (auto it = stack.keyframes.begin(); it != stack.keyframes.end();) {
    const EffectParameter* parameter = nullptr;
    bool owned = false;
    // The first kept effect whose prefix starts the track name owns the track; what follows the
    // prefix is the parameter id.
    for (size_t i = 0; i < stack.effects.size() && !owned; ++i) {
      const QString prefix = effectTrackPrefix(stack.effects[i].id);
      if (!it->first.startsWith(prefix)) continue;
      owned = true;
      parameter = parameterOf(*definitions[i], it->first.mid(prefix.size()));
    }
    // A track of a kept effect is dropped when it names no parameter or a file, since neither has
    // a range to clamp to.
    if (owned && (!parameter || parameter->kind == EffectParameter::File)) {
      it = stack.keyframes.erase(it);
      continue;
    }
    if (parameter) {
      for (Keyframe& key : it->second.keys) key.value = std::clamp(key.value, parameter->min, std::max(parameter->min, parameter->max));
    }
    ++it;
  }
  return stack;
}

std::optional<PresetFileEntry> readPresetFile(const QString& path, const PresetFormat& format, QString* error) {
  QByteArray bytes;
  if (!readSmallRegularFile(path, bytes, error)) return std::nullopt;
  // Text that does not parse gives a null document and so an empty object, which then fails the
  // tag test below.
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  const QJsonObject top = document.isObject() ? document.object() : QJsonObject();
  if (top.value(QLatin1String("format")).toString() != QLatin1String(format.tag)) {
    fail(error, tr("The file %1 is not a preset of this kind.").arg(QDir::toNativeSeparators(path)));
    return std::nullopt;
  }
  PresetFileEntry entry;
  entry.path = path;
  // "a.b.kdgrade" gets the id "a.b": it is listed although isSafePresetId refuses it.
  entry.id = QFileInfo(path).completeBaseName();
  const QJsonValue name = top.value(QLatin1String("name"));
  // Only a name that is no string falls back to the id; an empty string is kept as the name.
  entry.name = name.isString() ? name.toString().left(kMaxPresetNameLength) : entry.id;
  entry.stack = presetStackFromJson(top.value(QLatin1String(format.stackKey)).toObject(), format.keep);
  if (entry.stack.effects.empty()) {
    fail(error, tr("The preset file %1 holds no effect that can be used here.").arg(QDir::toNativeSeparators(path)));
    return std::nullopt;
  }
  return entry;
}

namespace {

// Only files whose id is onlyId are read when it is given: the names decide before any parsing.
QList<PresetFileEntry> listFiles(const QString& folder, const PresetFormat& format, const QString* onlyId) {
  QList<PresetFileEntry> entries;
  // QDir takes an empty path as the current directory, which must not be listed as a store.
  if (folder.isEmpty()) return entries;
  const QDir dir(folder);
  // QDir's name filters ignore letter case by default, so an upper-case extension is found as
  // well.
  const QFileInfoList files = dir.entryInfoList({QLatin1Char('*') + QLatin1String(format.extension)},
                                                QDir::Files | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo& info : files) {
    if (onlyId && info.completeBaseName() != *onlyId) continue;
    if (info.isSymLink() || !info.isFile() || info.size() > kMaxPresetFileBytes) continue;
    if (std::optional<PresetFileEntry> entry = readPresetFile(info.absoluteFilePath(), format))
      entries.push_back(std::move(*entry));
  }
  // Being stable, the sort leaves equal names in file-name order, which keeps findPresetFile's
  // choice of the first entry predictable.
  std::stable_sort(entries.begin(), entries.end(), [](const PresetFileEntry& a, const PresetFileEntry& b) {
    return QString::localeAwareCompare(a.name, b.name) < 0;
  });
  return entries;
}

}  // namespace

QList<PresetFileEntry> listPresetFiles(const QString& folder, const PresetFormat& format) {
  return listFiles(folder, format, nullptr);
}

std::optional<PresetFileEntry> findPresetFile(const QString& folder, const PresetFormat& format, const QString& id) {
  QList<PresetFileEntry> entries = listFiles(folder, format, &id);
  if (entries.isEmpty()) return std::nullopt;
  return std::move(entries.front());
}

QString savePresetFile(const QString& folder, const PresetFormat& format, const QString& name,
                       const EffectStack& stack, const char* emptyStackText, QString* error) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) {
    fail(error, tr("Give the preset a name."));
    return {};
  }
  if (stack.effects.empty()) {
    fail(error, tr(emptyStackText));
    return {};
  }
  const QString couldNotSave = tr("Could not save the preset in %1.").arg(QDir::toNativeSeparators(folder));
  const QLatin1String extension(format.extension);
  // Every entry counts, links and FIFOs included, and the extension in any letter case: a save
  // must never land beside a file that lists under the same id, nor write through a link.
  const QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  // The length test leaves no room between id and extension, so "user-a-2.kdfx" does not block
  // "user-a".
  const auto taken = [&](const QString& candidate) {
    return std::any_of(names.begin(), names.end(), [&](const QString& n) {
      return n.size() == candidate.size() + extension.size() && n.startsWith(candidate) &&
             n.endsWith(extension, Qt::CaseInsensitive);
    });
  };
  const QString base = userPresetId(trimmed);
  QString candidate = base, path;
  // If "user-soft-glow" belongs to "Soft-Glow", saving "Soft Glow" goes on to "user-soft-glow-2",
  // then "-3". The last candidate tested ends in "-10000"; after it path stays empty and the save
  // fails.
  for (int number = 2; path.isEmpty(); ++number) {
    if (!taken(candidate)) {
      path = presetFilePath(folder, candidate, format);
      break;
    }
    // A taken id is reused only when its file reads as a preset with this same name; a damaged
    // file or a link is stepped over.
    const std::optional<PresetFileEntry> same = findPresetFile(folder, format, candidate);
    if (same && same->name == trimmed) {
      path = same->path;
      break;
    }
    if (number > kMaxPresetIdNumber) break;
    candidate = base + QLatin1Char('-') + QString::number(number);
  }
  if (path.isEmpty() || QFileInfo(path).isSymLink()) {
    fail(error, couldNotSave);
    return {};
  }
  // The first save creates the folder; until then the listing above was empty and the first
  // candidate was free.
  QDir().mkpath(folder);
  QJsonObject object;
  object.insert(QStringLiteral("format"), QLatin1String(format.tag));
  object.insert(QStringLiteral("version"), 1);
  object.insert(QStringLiteral("name"), trimmed);
  object.insert(QLatin1String(format.stackKey), effectStackToJson(stack));
  if (!writeFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented), nullptr)) {
    fail(error, couldNotSave);
    return {};
  }
  // Also right after a replacement, because findPresetFile matched the file by this id.
  return candidate;
}

bool removePresetFile(const QString& folder, const PresetFormat& format, const QString& id, bool requireSafeId) {
  if (requireSafeId && !isSafePresetId(id)) return false;
  // The listed path comes first because it carries the extension's real letter case and also
  // serves ids with dots.
  if (const std::optional<PresetFileEntry> listed = findPresetFile(folder, format, id))
    return removeRegularFileIn(folder, listed->path);
  // A damaged file is not listed, yet can still be removed here by its id.
  return isSafePresetId(id) && removeRegularFileIn(folder, presetFilePath(folder, id, format));
}

}  // namespace kd
