// The media bin's right-click menu and the three media edits the bin makes itself: favourites,
// folders and removal. Folders are plain names on the media items; one exists while an item names it.

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QListView>
#include <QMenu>

#include "app/core/translation.h"
#include "media/proxy_manager.h"
#include "model/document/project_document.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/kit/message_box.h"
#include "ui/kit/vector_icons.h"
#include "ui/kit/theme.h"
#include "ui/library/media_bin_model.h"
#include "ui/library/media_bin_panel.h"
#include "ui/library/media_folder_name.h"

namespace kd {

namespace {

// Text from the project becomes an action text: "&" must not turn into a mnemonic.
QString actionText(const QString& data) {
  // Works on a copy: "Rock & Roll" becomes "Rock && Roll", which the menu shows with one
  // ampersand.
  QString text = data;
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Collects each folder name once. Duplicates are found by exact comparison while the order ignores
// case, so "Music" and "music" are two entries standing next to each other.
QStringList folderNames(const std::vector<MediaItem>& media) {
  QStringList folders;
  for (const MediaItem& item : media)
    if (!item.folder.isEmpty() && !folders.contains(item.folder)) folders << item.folder;
  std::sort(folders.begin(), folders.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return folders;
}

}  // namespace

// Trims the ends and turns inner runs of white space into one space before cutting to the limit: "
// My   clips " becomes "My clips". Input of spaces alone gives an empty name, which the caller has
// to treat as no name.
QString folderNameFromInput(const QString& typed) {
  return typed.simplified().left(kMaxFolderNameLength);
}

void MediaBinPanel::showContextMenu(const QPoint& pos) {
  // Read once and copied into the handlers that need it, so an entry acts on what was selected
  // when the menu was built, even if the rows change meanwhile.
  const QStringList ids = selectedMediaIds();
  const Project& project = document_->project();
  const bool any = !ids.isEmpty();

  QMenu menu(this);
  QAction* add = menu.addAction(kd::tr("Add to Timeline at Playhead"));
  add->setEnabled(any);
  connect(add, &QAction::triggered, this, [this, ids] { Q_EMIT addToTimelineRequested(ids); });

  QAction* part = menu.addAction(kd::tr("Choose a Part..."));
  part->setToolTip(kd::tr("Look through the file and put only the part you mark on the timeline"));
  // Null for several ids and for an id the project does not know, so the entry needs exactly one
  // item that is present and is not an image. The handler's ids.first() relies on that, since a
  // disabled action does not trigger.
  const MediaItem* single = ids.size() == 1 ? project.findMedia(ids.first()) : nullptr;
  part->setEnabled(single && !single->missing && single->info.type != MediaType::Image);
  connect(part, &QAction::triggered, this, [this, ids] { Q_EMIT partRequested(ids.first()); });

  QAction* favorite = menu.addAction(kd::tr("Toggle Favorite"));
  favorite->setEnabled(any);
  connect(favorite, &QAction::triggered, this, [this, ids] { toggleFavorite(ids); });

  addFolderMenu(menu, ids);

  QAction* reveal = menu.addAction(kd::tr("Show in File Manager"));
  reveal->setEnabled(ids.size() == 1);
  connect(reveal, &QAction::triggered, this, [this, ids] {
    // Looked up again by id instead of capturing the pointer, which a change to the media list
    // could leave dangling.
    const MediaItem* item = document_->project().findMedia(ids.first());
    if (!item) return;
    // Only the folder is opened, never the file: its file association could run it.
    revealInFileManager(QFileInfo(item->path).absolutePath());
  });

  addProxyMenu(menu, ids);

  menu.addSeparator();
  QAction* relink = menu.addAction(kd::tr("Relink Missing Media..."));
  // Takes no ids and stays enabled with nothing selected, unlike the entries that act on the
  // selection.
  connect(relink, &QAction::triggered, this, &MediaBinPanel::relinkRequested);
  menu.addSeparator();
  QAction* remove = menu.addAction(icon(IconId::Delete), kd::tr("Remove from Project"));
  remove->setEnabled(any);
  connect(remove, &QAction::triggered, this, [this, ids] { removeMedia(ids); });

  menu.setObjectName(QStringLiteral("mediaBinMenu"));
  (void)promptMenu(&menu, view_->viewport()->mapToGlobal(pos));
}

void MediaBinPanel::addFolderMenu(QMenu& menu, const QStringList& ids) {
  const Project& project = document_->project();
  const bool any = !ids.isEmpty();
  QMenu* folders = menu.addMenu(kd::tr("Move to Folder"));
  folders->setEnabled(any);
  // The folders of the whole project, not only those of the selected items.
  const QStringList names = folderNames(project.media);
  for (const QString& name : names) {
    QAction* entry = folders->addAction(actionText(name));
    // The handler gets the raw name; the text with doubled ampersands is for display and would
    // create a different folder.
    connect(entry, &QAction::triggered, this, [this, ids, name] { moveToFolder(ids, name); });
  }
  if (!names.isEmpty()) folders->addSeparator();
  QAction* newFolder = folders->addAction(kd::tr("New Folder..."));
  connect(newFolder, &QAction::triggered, this, [this, ids] {
    bool accepted = false;
    const QString typed = QInputDialog::getText(this, kd::tr("New Folder"), kd::tr("Name of the folder:"), QLineEdit::Normal,
                                                QString(), &accepted);
    const QString name = folderNameFromInput(typed);
    // Both tests matter: moveToFolder reads an empty name as taking the items out of their folder,
    // so a blank entry must not reach it.
    if (accepted && !name.isEmpty()) moveToFolder(ids, name);
  });
  QAction* takeOut = folders->addAction(kd::tr("Take out of Folder"));
  // One selected item in a folder is enough; moveToFolder passes over those that are in none.
  takeOut->setEnabled(std::any_of(ids.begin(), ids.end(), [&](const QString& id) {
    const MediaItem* item = project.findMedia(id);
    return item && !item->folder.isEmpty();
  }));
  connect(takeOut, &QAction::triggered, this, [this, ids] { moveToFolder(ids, QString()); });
}

void MediaBinPanel::addProxyMenu(QMenu& menu, const QStringList& ids) {
  const Project& project = document_->project();
  const bool any = !ids.isEmpty();
  QMenu* proxy = menu.addMenu(kd::tr("Proxy"));
  // Without a proxy manager the whole submenu is disabled. Its entries only emit requests and
  // change nothing in the project themselves.
  proxy->setEnabled(any && proxies_);
  for (const int height : proxyHeights()) {
    QAction* create = proxy->addAction(kd::tr("Create %1p Proxy").arg(height));
    connect(create, &QAction::triggered, this, [this, ids, height] { Q_EMIT proxyRequested(ids, height); });
  }
  proxy->addSeparator();
  QAction* cancel = proxy->addAction(kd::tr("Cancel Proxy Creation"));
  // The null test comes first because the lambda dereferences proxies_. One running job among the
  // selected items enables the entry.
  cancel->setEnabled(proxies_ && std::any_of(ids.begin(), ids.end(),
                                             [&](const QString& id) { return proxies_->isGenerating(id); }));
  connect(cancel, &QAction::triggered, this, [this, ids] { Q_EMIT proxyCancelRequested(ids); });
  QAction* drop = proxy->addAction(kd::tr("Delete Proxy"));
  // Goes by the path recorded on the item, not by whether the file exists, so the entry is also
  // offered when the file has vanished from disk.
  drop->setEnabled(std::any_of(ids.begin(), ids.end(), [&](const QString& id) {
    const MediaItem* item = project.findMedia(id);
    return item && !item->proxyPath.isEmpty();
  }));
  connect(drop, &QAction::triggered, this, [this, ids] { Q_EMIT proxyDeleteRequested(ids); });
}

void MediaBinPanel::toggleFavorite(const QStringList& mediaIds) {
  // Each item is flipped on its own, so a mixed selection swaps: with A a favourite and B not, B
  // is the favourite afterwards. The edit goes through the document under a label of its own.
  static_cast<void>(document_->editMedia(kd::tr("Toggle Favorite"), [&](std::vector<MediaItem>& media) {
    for (MediaItem& item : media)
      if (mediaIds.contains(item.id)) item.favorite = !item.favorite;
    return true;
  }));
}

// An empty folder name means no folder, and it also picks the label of the edit.
void MediaBinPanel::moveToFolder(const QStringList& mediaIds, const QString& folder) {
  const QString label = folder.isEmpty() ? kd::tr("Take out of Folder") : kd::tr("Move to Folder");
  static_cast<void>(document_->editMedia(label, [&](std::vector<MediaItem>& media) {
    bool changed = false;
    for (MediaItem& item : media) {
      // Items already in the folder are left alone, and the edit returns false when that holds for
      // all of them, so moving clips to where they are reports no change.
      if (mediaIds.contains(item.id) && item.folder != folder) {
        item.folder = folder;
        changed = true;
      }
    }
    return changed;
  }));
}

void MediaBinPanel::removeMedia(const QStringList& mediaIds) {
  QStringList messages;
  // Items are removed one at a time, and a refusal does not stop the rest. The reasons are
  // gathered into a single message box, one per line; a refusal without a text is not shown.
  for (const QString& id : mediaIds) {
    QString message;
    if (!document_->removeMedia(id, &message) && !message.isEmpty()) messages << message;
  }
  if (!messages.isEmpty())
    informUser(this, MessageKind::Information, kd::tr("Some files stay in the project"), messages.join(QLatin1Char('\n')));
}

}  // namespace kd
