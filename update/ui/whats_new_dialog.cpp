/*
 * Turns a list of releases into an update dialog by filling a manifest with them, putting the
 * dialog in mode Done and handing it the built-in pictures.
 */
#include "update/ui/whats_new_dialog.h"

#include "app/core/translation.h"
#include "update/manifest.h"
#include "update/ui/update_dialog.h"

namespace kd {
namespace update {

QImage whatsNewPicture(const QString& name) {
  if (name.isEmpty()) return {};
  return QImage(QStringLiteral(":/whatsnew/") + name);
}

}  // namespace update

UpdateDialog* openWhatsNewDialog(const update::Version& running, const QList<update::ReleaseNotes>& releases,
                                 QWidget* parent) {
  update::Manifest document;
  document.version = running;
  document.history = releases;
  // The top-level notes belong to the running version, so they are filled only when the newest
  // release is that version; otherwise the texts travel in history alone.
  if (!releases.isEmpty() && releases.first().version == running) {
    document.notes = releases.first().notes;
    document.notesDe = releases.first().notesDe;
    document.highlights = releases.first().highlights;
    document.changes = releases.first().changes;
  }
  // With releases to show, every one up to the running version counts (notesToShow's own limits).
  const update::Version youHave = releases.isEmpty() ? running : update::Version{};
  auto* dialog = new UpdateDialog(document, youHave, false, update::InstallKind::Installed, parent);
  dialog->setMode(UpdateDialog::Done);
  dialog->refresh();

  const bool german = currentLanguage() == QLatin1String("de");
  for (const update::ReleaseNotes& release : releases) {
    if (release.highlights.isEmpty()) continue;
    for (int i = 0; i < release.highlights.size(); ++i) {
      const update::Highlight& highlight = release.highlights.at(i);
      const QString name =
          german && !highlight.imageDe.fileName.isEmpty() ? highlight.imageDe.fileName : highlight.image.fileName;
      // The position in highlights is the picture's index. Only the first release that has
      // highlights supplies pictures, and where no German picture is named the general one is
      // used.
      dialog->setTourPicture(i, update::whatsNewPicture(name));
    }
    break;
  }
  return dialog;
}

}  // namespace kd
