/*
 * Finds the template, gathers a media item for its sound layers, then builds the clips inside one
 * document edit. Sounds come first because the build reaches them through a lookup, which gives
 * null for one that could not be made or imported.
 */
#include "ui/library/templates/add_template.h"

#include <QFileInfo>
#include <QHash>

#include "app/core/translation.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "ui/library/sounds/sound_files.h"
#include "ui/library/templates/template_build.h"

namespace kd::ops {

QStringList addTemplate(ProjectDocument& document, const QString& templateId, qint64 frame,
                        const std::vector<MediaItem>& placeholderMedia, QString* error) {
  const TemplateInfo* info = findTemplate(templateId);
  if (!info) {
    if (error) *error = kd::tr("Unknown template.");
    return {};
  }
  // Each sound once: its file is made or reused, and its media item found in the library or imported.
  QHash<QString, MediaItem> soundMedia;
  for (const TemplateLayer& layer : info->layers) {
    if (layer.kind != TemplateLayer::Sound || soundMedia.contains(layer.id)) continue;
    // A sound that fails is skipped and its message dropped, so it does not stop the rest of the
    // template.
    QString ignored;
    const QString path = materializeSound(layer.id, soundsFolder(), &ignored);
    if (path.isEmpty()) continue;
    // Points into the project's own media list, so the item is copied into the hash before
    // anything else is added.
    const MediaItem* found = nullptr;
    for (const MediaItem& item : document.project().media)
      if (QFileInfo(item.path) == QFileInfo(path)) found = &item;
    if (found) {
      soundMedia.insert(layer.id, *found);
      continue;
    }
    const ImportOutcome outcome = checkImportFile(path);
    if (!outcome.ok) continue;
    document.addMedia(outcome.item);
    soundMedia.insert(layer.id, outcome.item);
  }
  // Hands out pointers into soundMedia, which must stay unchanged while the build runs.
  const TemplateSoundLookup lookup = [&soundMedia](const QString& soundId) -> const MediaItem* {
    const auto found = soundMedia.constFind(soundId);
    return found == soundMedia.constEnd() ? nullptr : &found.value();
  };
  QStringList made;
  (void)document.edit(kd::tr("Add Template: %1").arg(info->name), [&](Sequence& sequence) {
    made = buildTemplateClips(sequence, *info, frame, lookup, placeholderMedia, error);
    return !made.isEmpty();
  });
  return made;
}

}  // namespace kd::ops
