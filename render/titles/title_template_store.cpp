// Saved title templates: loading, saving and removing ".kdtitle" files.

#include "render/titles/title_template_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/clip.h"
#include "model/io/style_json.h"
#include "model/keyframes.h"

namespace kd {
namespace {

// The guarded pointer turns null by itself when the store is destroyed, so instance() never
// returns a dangling store.
QPointer<TitleTemplateStore>& registered() {
  static QPointer<TitleTemplateStore> store;
  return store;
}

const QString kSuffix = QStringLiteral(".kdtitle");
// Marks a file as a title template. Changing it would make readTemplate refuse the files already
// saved.
const QString kFormat = QStringLiteral("KadrelinoTitle");
constexpr qint64 kMaxFileBytes = 1024 * 1024;
constexpr int kMaxFiles = 1000;
constexpr qsizetype kMaxTextLength = 10000;

// A missing or non-numeric value reads as 0. Positions are fractions of the picture, so the limit
// of 10 means ten picture widths or heights.
double boundedPosition(const QJsonValue& value) {
  const double v = value.toDouble(0.0);
  return std::isfinite(v) ? std::clamp(v, -10.0, 10.0) : 0.0;
}

// The template a file holds, or false when it is not a title template at all.
bool readTemplate(const QFileInfo& info, TitleTemplate* out) {
  QFile file(info.filePath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Read one byte past the limit: a file that grew after it was listed is still refused.
  const QByteArray bytes = file.read(kMaxFileBytes + 1);
  if (bytes.size() > kMaxFileBytes) return false;
  // Broken JSON yields an empty object, which then fails the format check, so no separate parse
  // error is needed.
  const QJsonObject object = QJsonDocument::fromJson(bytes).object();
  if (object.value(QStringLiteral("format")).toString() != kFormat) return false;
  TitleTemplate t;
  // The id comes from the file name, not the contents: "user-sunset.kdtitle" gives "user-sunset",
  // which also stands in for a missing name.
  t.id = info.fileName().chopped(kSuffix.size());
  t.name = object.value(QStringLiteral("name")).toString(t.id);
  t.description = tr("Your saved title template.");
  t.style = readTextStyleJson(object.value(QStringLiteral("style")).toObject());
  if (t.style.text.size() > kMaxTextLength) t.style.text.truncate(kMaxTextLength);
  t.positionX = boundedPosition(object.value(QStringLiteral("positionX")));
  t.positionY = boundedPosition(object.value(QStringLiteral("positionY")));
  t.fadeIn = object.value(QStringLiteral("fadeIn")).toBool(false);
  t.fadeOut = object.value(QStringLiteral("fadeOut")).toBool(false);
  t.typeOn = object.value(QStringLiteral("typeOn")).toBool(false);
  t.category = QStringLiteral("Saved");
  *out = std::move(t);
  return true;
}

// reload() does not apply this test: a file named "My Title.kdtitle" is loaded and listed, but
// remove() refuses its id.
bool isSavedTemplateId(const QString& id) {
  static const QRegularExpression pattern(QStringLiteral("^user-[a-z0-9-]+$"));
  return pattern.match(id).hasMatch();
}

}  // namespace

TitleTemplateStore::TitleTemplateStore(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder) {
  reload();
  setInstance(this);
}

TitleTemplateStore::~TitleTemplateStore() {
  // Clears the registration only if it is still this store's, so destroying an older store does
  // not unregister a newer one.
  if (registered() == this) setInstance(nullptr);
}

TitleTemplateStore* TitleTemplateStore::instance() {
  return registered().data();
}

void TitleTemplateStore::setInstance(TitleTemplateStore* store) {
  registered() = store;
}

QString TitleTemplateStore::defaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/presets/titles");
}

QString TitleTemplateStore::templatePath(const QString& id) const {
  return QDir(folder_).filePath(id + kSuffix);
}

const TitleTemplate* TitleTemplateStore::find(const QString& id) const {
  for (const Loaded& entry : loaded_)
    if (entry.record->id == id) return entry.record;
  return nullptr;
}

QString TitleTemplateStore::loadedPath(const QString& id) const {
  for (const Loaded& entry : loaded_)
    if (entry.record->id == id) return entry.path;
  return QString();
}

// Rebuilds both lists from the folder while the old entries serve for comparison. They only point
// into records_, so dropping them frees no template.
void TitleTemplateStore::reload() {
  std::vector<Loaded> previous = std::move(loaded_);
  loaded_.clear();
  list_.clear();
  // Symbolic links and hidden files are left out, so a planted link cannot make the store read (or
  // later delete) something outside the folder. The name filter ignores case, so the exact suffix is
  // checked below: a template is removed and overwritten by the very name it was loaded from.
  const QFileInfoList entries =
      QDir(folder_).entryInfoList({QStringLiteral("*.kdtitle")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
  int read = 0;
  for (const QFileInfo& info : entries) {
    if (read >= kMaxFiles) break;
    // A file called just ".kdtitle" would get an empty id, so it is skipped.
    if (!info.fileName().endsWith(kSuffix, Qt::CaseSensitive) || info.fileName() == kSuffix) continue;
    if (!info.isFile() || info.isSymLink() || info.size() > kMaxFileBytes) continue;
    // Counted before parsing, so files that turn out not to be templates use up the limit too and
    // the work per reload stays bounded.
    ++read;
    TitleTemplate t;
    if (!readTemplate(info, &t)) continue;
    const QString path = info.filePath();
    const TitleTemplate* record = nullptr;
    for (const Loaded& old : previous) {
      // Path and contents must both match for a record to be reused. An edited file gets a new
      // record, and pointers to the old one go on showing the old look.
      if (old.path == path && *old.record == t) record = old.record;
    }
    if (!record) {
      // Each record has its own allocation, so growth of the vector moves the owning pointers but
      // not the templates that callers point to.
      records_.push_back(std::make_unique<TitleTemplate>(std::move(t)));
      record = records_.back().get();
    }
    loaded_.push_back({record, path});
    list_.push_back(record);
  }
}

bool TitleTemplateStore::remove(const QString& id) {
  if (!isSavedTemplateId(id)) return false;
  const QString path = loadedPath(id);
  if (path.isEmpty() || !QFile::remove(path)) return false;
  // The reload comes before the signal, so listeners already find the template gone.
  reload();
  Q_EMIT changed();
  return true;
}

// "My Title #1!" becomes "user-my-title-1-". Different names can share a slug, and a name without
// Latin letters or digits shrinks to "user--"; saveFromClip sorts out the clashes.
QString TitleTemplateStore::templateId(const QString& name) {
  static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
  QString slug = name.toLower();
  slug.replace(outside, QStringLiteral("-"));
  return QStringLiteral("user-") + slug.left(60);
}

QString TitleTemplateStore::saveFromClip(const QString& name, const Clip& clip, int width, int height,
                                         QString* error) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) {
    if (error) *error = tr("Give the template a name.");
    return QString();
  }
  if (clip.kind != ClipKind::Text) {
    if (error) *error = tr("Only title clips can be saved as title templates.");
    return QString();
  }
  // The id is made of [a-z0-9-] only, so every candidate path lies inside the folder.
  const QString base = templateId(trimmed);
  QString id = base;
  // Tries the base id, then "-2", "-3" and so on until a path is free or holds the loaded template
  // of this same name, which is then overwritten. "Intro!" and "Intro?" share a slug, so the
  // second is saved as "user-intro--2". The link test is separate because exists() follows links
  // and reports a dangling one as absent.
  for (int n = 2; QFileInfo::exists(templatePath(id)) || QFileInfo(templatePath(id)).isSymLink(); ++n) {
    const TitleTemplate* existing = find(id);
    if (existing && existing->name == trimmed && loadedPath(id) == templatePath(id)) break;
    id = base + QLatin1Char('-') + QString::number(n);
  }

  bool fadeIn = false, fadeOut = false;
  if (hasKeyframes(clip.keyframes, param::Opacity)) {
    const std::vector<Keyframe>& keys = clip.keyframes.at(param::Opacity).keys;
    // Fades are inferred from the first and last opacity keys: 0 at frame 0, 1 at 12 and 0 at 90
    // give both. The frame test keeps a lone key at frame 0 from counting as a fade-out.
    fadeIn = keys.front().value < 0.5;
    fadeOut = keys.back().value < 0.5 && keys.back().frame > 0;
  }
  QJsonObject object;
  object.insert(QStringLiteral("format"), kFormat);
  object.insert(QStringLiteral("version"), 1);
  object.insert(QStringLiteral("name"), trimmed);
  object.insert(QStringLiteral("style"), writeTextStyleJson(clip.text));
  // Stored as a fraction so that the template fits other picture sizes: 480 in a 1920 wide picture
  // is 0.25. A size below 1 gives 0 instead of a division by zero.
  object.insert(QStringLiteral("positionX"), width >= 1 ? clip.transform.positionX / width : 0.0);
  object.insert(QStringLiteral("positionY"), height >= 1 ? clip.transform.positionY / height : 0.0);
  object.insert(QStringLiteral("fadeIn"), fadeIn);
  object.insert(QStringLiteral("fadeOut"), fadeOut);
  object.insert(QStringLiteral("typeOn"), hasKeyframes(clip.keyframes, param::TextReveal));

  QDir().mkpath(folder_);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves an earlier template intact. A folder that could not be created shows up here as a
  // failed open.
  QSaveFile file(templatePath(id));
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = tr("Could not save the template to %1.").arg(QDir::toNativeSeparators(folder_));
    return QString();
  }
  // Reading the folder back makes the returned id available to find() before listeners are told.
  reload();
  Q_EMIT changed();
  return id;
}

}  // namespace kd

#include "moc_title_template_store.cpp"
