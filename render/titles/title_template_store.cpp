// Saving title templates.

#include "render/titles/title_template_store.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "app/core/translation.h"
#include "model/clip.h"
#include "model/io/atomic_file.h"
#include "model/io/style_json.h"

namespace kd {
namespace {
TitleTemplateStore* gInstance = nullptr;
}

TitleTemplateStore::TitleTemplateStore(const QString& folder, QObject* parent) : QObject(parent), folder_(folder) {
  gInstance = this;
}

TitleTemplateStore::~TitleTemplateStore() {
  if (gInstance == this) gInstance = nullptr;
}

TitleTemplateStore* TitleTemplateStore::instance() { return gInstance; }

QString TitleTemplateStore::defaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/title-templates");
}

QString TitleTemplateStore::templateId(const QString& name) {
  QString slug;
  bool dash = false;
  for (QChar c : name.toLower()) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
      if (dash && !slug.isEmpty()) slug += QLatin1Char('-');
      dash = false;
      slug += c;
    } else {
      dash = true;
    }
    if (slug.size() >= 60) break;
  }
  slug = slug.left(60);
  while (slug.endsWith(QLatin1Char('-'))) slug.chop(1);
  if (slug.isEmpty()) slug = QStringLiteral("title");
  return QStringLiteral("user-") + slug;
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
  const QString id = templateId(trimmed);
  QJsonObject object;
  object.insert(QStringLiteral("format"), QStringLiteral("KadrelinoTitle"));
  object.insert(QStringLiteral("version"), 1);
  object.insert(QStringLiteral("id"), id);
  object.insert(QStringLiteral("name"), trimmed);
  object.insert(QStringLiteral("style"), writeTextStyleJson(clip.text));
  object.insert(QStringLiteral("x"), width > 0 ? clip.transform.positionX / width : 0.0);
  object.insert(QStringLiteral("y"), height > 0 ? clip.transform.positionY / height : 0.0);
  object.insert(QStringLiteral("fadeIn"), static_cast<double>(clip.audio.fadeIn));
  object.insert(QStringLiteral("fadeOut"), static_cast<double>(clip.audio.fadeOut));
  object.insert(QStringLiteral("typeOn"), hasKeyframes(clip.keyframes, param::TextReveal));
  QDir().mkpath(folder_);
  // The id is made of [a-z0-9-] only, so the file always lies inside the folder.
  const QString path = QDir(folder_).filePath(id + QStringLiteral(".kdtitle"));
  QString writeError;
  if (!writeFileAtomically(path, QJsonDocument(object).toJson(), &writeError)) {
    if (error) *error = tr("Could not save the template to %1.").arg(path);
    return QString();
  }
  Q_EMIT changed();
  return id;
}

}  // namespace kd
