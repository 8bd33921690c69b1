/*
 * Finds a project's missing media again by file content and points the media items at the new
 * paths. showMissingMediaDialog updates the missing flags and opens the dialog only when something
 * is missing. Locating one file and searching a folder both build a map from media id to path with
 * the help of findMissingMediaInFolder, and both end in relink. That applies the whole map in one
 * document edit, rebuilds the table and closes the dialog once no row is left.
 */
#include "ui/library/missing_media_dialog.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "media/file_fingerprint.h"
#include "model/document/project_document.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/message_box.h"

namespace kd {

namespace {

// Counts files visited, not files matched. At the limit the search stops and returns what it has
// found so far.
constexpr int kMaxFilesSearched = 200000;
constexpr int kEventsEveryFiles = 500;

QTableWidgetItem* cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

}  // namespace

// Matches in two stages: a cheap test by name or size picks candidates, then the fingerprint
// decides. For a missing Clip.MOV of 1000 bytes, both clip.mov of any size and copy.mov of 1000
// bytes are candidates, but only one with the same fingerprint is accepted. Changes nothing in the
// document.
RelinkMap findMissingMediaInFolder(const ProjectDocument* document, const QString& folder) {
  RelinkMap result;
  // The lists point into the project's own media items, so they hold only while that media vector
  // is not changed. Each name maps to a list because several missing items may share a file name
  // from different folders.
  QHash<QString, QList<const MediaItem*>> byName;
  QList<const MediaItem*> missing;
  for (const MediaItem& item : document->project().media) {
    if (!item.missing) continue;
    missing << &item;
    byName[QFileInfo(item.path).fileName().toLower()] << &item;
  }
  // Saves walking the whole folder tree when there is nothing to look for.
  if (missing.isEmpty()) return result;

  // Subfolders are included, but links to folders are not followed, so a link back to a parent
  // cannot make the walk endless.
  QDirIterator it(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
  int visited = 0;
  while (it.hasNext() && visited < kMaxFilesSearched) {
    const QString path = it.next();
    ++visited;
    const QFileInfo info = it.fileInfo();
    // A copy, empty for an unknown name, so the size matches added below do not leak into byName.
    QList<const MediaItem*> candidates = byName.value(info.fileName().toLower());
    // The size test finds renamed files. A stored size of 0 is left out, or every empty file would
    // become a candidate; the contains test keeps an item that already matched by name from being
    // listed twice.
    for (const MediaItem* item : missing)
      if (item->fileSize > 0 && item->fileSize == info.size() && !candidates.contains(item)) candidates << item;
    // Skips fingerprinting for files that match neither by name nor by size, which spares work on
    // large folders.
    if (candidates.isEmpty()) continue;
    const QString fingerprint = fileFingerprint(path);
    // The first match in the walk's order wins, and later copies are ignored. An item without a
    // stored fingerprint is never matched here, since nothing could prove the content; it has to
    // be located by hand. Several items with the same content may all get the same file.
    for (const MediaItem* item : candidates)
      if (!result.contains(item->id) && !item->fingerprint.isEmpty() && item->fingerprint == fingerprint)
        result.insert(item->id, info.absoluteFilePath());
    if (visited % kEventsEveryFiles == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  return result;
}

// Returns whether the dialog was shown, not whether anything was relinked: it is also true when
// the user chose to ignore the missing files.
bool showMissingMediaDialog(ProjectDocument* document, QWidget* parent) {
  // Must come before the test below, which relies on the missing flags being current.
  document->refreshMissingMedia();
  const std::vector<MediaItem>& media = document->project().media;
  if (std::none_of(media.begin(), media.end(), [](const MediaItem& item) { return item.missing; })) return false;
  MissingMediaDialog dialog(document, parent);
  dialog.exec();
  return true;
}

MissingMediaDialog::MissingMediaDialog(ProjectDocument* document, QWidget* parent)
    : QDialog(parent), document_(document) {
  setWindowTitle(tr("Missing Media"));
  setMinimumSize(760, 360);
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      tr("Some media used by this project could not be found. Locate the files to relink them. Files are matched "
         "by content, so renamed copies are found, but different files are never substituted without asking."));
  intro->setWordWrap(true);
  layout->addWidget(intro);

  table_ = new QTableWidget(0, 3);
  table_->setHorizontalHeaderLabels({tr("Media"), tr("Last known location"), tr("Used by")});
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  table_->verticalHeader()->setVisible(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(table_, 1);

  status_ = new QLabel;
  status_->setProperty("role", QStringLiteral("muted"));
  // Messages contain folder paths; as plain text, characters such as < in a folder name are shown
  // and not read as markup.
  status_->setTextFormat(Qt::PlainText);
  layout->addWidget(status_);

  auto* buttons = new QHBoxLayout;
  auto* locate = new QPushButton(tr("Locate File..."));
  auto* locateFolder = new QPushButton(tr("Locate Folder..."));
  searchProject_ = new QPushButton(tr("Search Project Folder"));
  // Without a project folder there is nothing to search. The state is set once, when the dialog is
  // built.
  searchProject_->setEnabled(!document_->folderPath().isEmpty());
  auto* ignore = new QPushButton(tr("Ignore for Now"));
  ignore->setToolTip(tr("Keep working. Offline clips show a MEDIA OFFLINE slate and block export until relinked."));
  locate->setProperty("primary", true);
  buttons->addWidget(locate);
  buttons->addWidget(locateFolder);
  buttons->addWidget(searchProject_);
  buttons->addStretch(1);
  buttons->addWidget(ignore);
  layout->addLayout(buttons);

  connect(locate, &QPushButton::clicked, this, &MissingMediaDialog::locateFile);
  connect(locateFolder, &QPushButton::clicked, this, [this] {
    const QString folder = askExistingDirectory(this, tr("Search Folder for Missing Media"));
    if (!folder.isEmpty()) searchFolder(folder);
  });
  connect(searchProject_, &QPushButton::clicked, this, [this] { searchFolder(document_->folderPath()); });
  // Ignoring closes the dialog with the same result as relinking everything;
  // showMissingMediaDialog does not tell the two apart.
  connect(ignore, &QPushButton::clicked, this, &QDialog::accept);
  // Needs the table and the status label, so it comes after both are created.
  refresh();
}

// Rebuilds the table from the document, so files that are online again drop out. Called at the
// start and after each relink.
void MissingMediaDialog::refresh() {
  table_->setRowCount(0);
  // Taken once before the loop and not per row. The clips are counted in this whole project, while
  // the rows come from project().
  const Project whole = document_->wholeProject();
  for (const MediaItem& item : document_->project().media) {
    if (!item.missing) continue;
    const int row = table_->rowCount();
    table_->insertRow(row);
    QTableWidgetItem* name = cell(item.name);
    // The id travels with the name cell because names need not be unique; selectedMediaId reads it
    // back from column 0.
    name->setData(Qt::UserRole, item.id);
    table_->setItem(row, 0, name);
    table_->setItem(row, 1, cell(QDir::toNativeSeparators(item.path)));
    const int uses = whole.mediaUseCount(item.id);
    table_->setItem(row, 2, cell(trN("%1 clip", "%1 clips", uses).arg(uses)));
  }
  const int rows = table_->rowCount();
  if (rows > 0) {
    // Selects the first file still missing, so Locate File has a target right away, also after a
    // relink.
    table_->selectRow(0);
    status_->setText(trN("%1 file missing. %2 relinked in this session.", "%1 files missing. %2 relinked in this session.",
                         rows)
                         .arg(rows)
                         .arg(relinkedCount_));
  } else {
    status_->setText(tr("All media is online."));
  }
}

QString MissingMediaDialog::selectedMediaId() const {
  // Selecting a row yields all three of its cells, but only the one in column 0 carries the id.
  // With no selection the id is empty, and locateFile then does nothing.
  const QList<QTableWidgetItem*> selected = table_->selectedItems();
  for (QTableWidgetItem* item : selected)
    if (item->column() == 0) return item->data(Qt::UserRole).toString();
  return {};
}

QString MissingMediaDialog::statusText() const {
  return status_->text();
}

void MissingMediaDialog::locateFile() {
  const QString id = selectedMediaId();
  const MediaItem* item = id.isEmpty() ? nullptr : document_->project().findMedia(id);
  if (!item) return;
  // A copy, because the dialogs below run while the document lives on; a pointer into the media
  // vector could become invalid if the media changed meanwhile.
  const MediaItem chosenItem = *item;
  const QString oldFolder = QFileInfo(chosenItem.path).absolutePath();
  // The file dialog starts in the last known folder only if that folder still exists.
  const QString start = QFileInfo(oldFolder).isDir() ? oldFolder : QString();
  const QString chosen = askOpenFileName(this, tr("Locate %1").arg(chosenItem.name), start);
  if (chosen.isEmpty()) return;

  const QString fingerprint = fileFingerprint(chosen);
  // Only a known and different fingerprint raises the question. An item without one takes the
  // chosen file unasked, as there is nothing to compare. Declining leaves the document unchanged.
  if (!chosenItem.fingerprint.isEmpty() && chosenItem.fingerprint != fingerprint) {
    const bool useIt = askUser(
        this, MessageKind::Warning, tr("This is a different file"),
        tr("The selected file's content does not match the original media \"%1\".\n\n%2\n\nClips may show different "
           "frames or have wrong durations. Use it anyway?")
            .arg(chosenItem.name, QDir::toNativeSeparators(chosen)),
        tr("Use It Anyway"), tr("Choose Another"));
    if (!useIt) return;
  }
  RelinkMap map;
  map.insert(chosenItem.id, chosen);
  // Files tend to move together, so the chosen file's folder and its subfolders are searched for
  // the other missing media, and all are relinked in the same edit.
  const RelinkMap more = findMissingMediaInFolder(document_, QFileInfo(chosen).absolutePath());
  // The user's choice goes in first and is not replaced: if a different file was accepted for an
  // item while an exact copy lies beside it, the chosen one stays.
  for (auto it = more.constBegin(); it != more.constEnd(); ++it)
    if (!map.contains(it.key())) map.insert(it.key(), it.value());
  relink(map);
}

// The wait cursor is restored before any outcome is handled, since each override must be taken
// back once. If nothing is found, only the status text changes and the table stays.
void MissingMediaDialog::searchFolder(const QString& folder) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const RelinkMap found = findMissingMediaInFolder(document_, folder);
  QApplication::restoreOverrideCursor();
  if (found.isEmpty()) {
    status_->setText(tr("No matching files were found in %1.").arg(QDir::toNativeSeparators(folder)));
    return;
  }
  relink(found);
}

// Applies the map inside one editMedia call, so all files found together form a single "Relink
// Media" step. Media whose ids are not in the map are left as they are.
void MissingMediaDialog::relink(const RelinkMap& map) {
  static_cast<void>(document_->editMedia(tr("Relink Media"), [&](std::vector<MediaItem>& media) {
    for (MediaItem& item : media) {
      const auto found = map.constFind(item.id);
      if (found == map.constEnd()) continue;
      const QString path = QDir::cleanPath(*found);
      const QFileInfo info(path);
      item.path = path;
      // Checked again on disk, since a file can vanish between the search and this edit; such an
      // item stays missing and keeps its row in the table.
      item.missing = !(info.exists() && info.isFile());
      item.fileSize = info.size();
      // Size and fingerprint now describe the new file. After a different file was accepted, later
      // searches therefore look for that file's content and no longer for the original's.
      item.fingerprint = fileFingerprint(path);
    }
    return true;
  }));
  relinkedCount_ += int(map.size());
  refresh();
  // Tested after refresh, when the rows show the new state; zero rows mean nothing is missing any
  // more.
  if (table_->rowCount() == 0) accept();
}

}  // namespace kd

#include "moc_missing_media_dialog.cpp"
