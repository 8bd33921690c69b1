/*
 * Tests relinking of media whose files have moved, using real files in a temporary folder. Items
 * are built while their files exist, so they hold a true fingerprint and size; the files are then
 * moved and the document refreshes its missing flags. The dialog is driven through locateFile()
 * and searchFolder(), with ScriptedPrompts answering the file picker and the questions. Results
 * are read from the document, its undo history and the dialog's running count.
 */
#include "ui/library/missing_media_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/file_fingerprint.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "ui/kit/prompt_seam.h"
#include "ui/library/library_fixtures.h"

namespace kd {
namespace {

// Creates the parent folders first, because opening a file for writing does not. The file closes
// when the function returns, so callers can then read its full size and content. A failed ASSERT
// leaves just this function, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Fingerprint and size are read from disk, so the file has to exist at path when this is called.
MediaItem itemFor(const QString& id, const QString& path) {
  MediaItem item;
  item.id = id;
  item.name = QFileInfo(path).fileName();
  item.path = path;
  item.fingerprint = fileFingerprint(path);
  item.fileSize = QFileInfo(path).size();
  item.info.type = MediaType::Video;
  return item;
}

// Four media files a.mp4 .. d.mp4 in "shoot", then moved to "moved" (a.mp4 under the new name
// "a copy.mp4"), so that all four are missing.
struct Moved {
  QTemporaryDir root;
  ProjectDocument document;
  QString shoot = root.filePath(QStringLiteral("shoot"));
  QString moved = root.filePath(QStringLiteral("moved"));

  Moved() {
    for (const char* name : {"a", "b", "c", "d"}) {
      const QString path = shoot + QStringLiteral("/%1.mp4").arg(QLatin1String(name));
      // Each file is 11 + 1 + 1000 = 1012 bytes long. Size cannot tell the four apart, so a
      // correct match depends on the content.
      writeFile(path, QByteArray("content of ") + name + QByteArray(1000, name[0]));
      // The item is made before the rename, so its path keeps pointing to the old place.
      document.addMedia(itemFor(QString::fromLatin1(name), path));
      const QString target = moved + (name[0] == 'a' ? QStringLiteral("/a copy.mp4") : QStringLiteral("/%1.mp4").arg(QLatin1String(name)));
      // QFile::rename does not create the target folder.
      QDir().mkpath(moved);
      EXPECT_TRUE(QFile::rename(path, target));
    }
    document.refreshMissingMedia();
  }
};

TEST(MissingMediaDialog, LocatingOneFileRelinksItsFolderInOneStep) {
  Moved m;
  // A copy taken while the files are missing, compared with the state after undo at the end.
  const std::vector<MediaItem> before = m.document.project().media;
  MissingMediaDialog dialog(&m.document);
  ASSERT_EQ(dialog.table()->rowCount(), 4);
  EXPECT_EQ(dialog.statusText(), QStringLiteral("4 files missing. 0 relinked in this session."));
  EXPECT_EQ(dialog.selectedMediaId(), QStringLiteral("a"));

  ScriptedPrompts prompts;
  // The path is queued before locateFile() runs, so the file picker gets its answer at once.
  prompts.answerPaths({m.moved + QStringLiteral("/a copy.mp4")});
  const int steps = m.document.history().count();
  dialog.locateFile();
  ASSERT_EQ(prompts.prompts().size(), 1);  // no content question: the copy is the same file
  EXPECT_EQ(prompts.prompts().at(0).headline, QStringLiteral("Locate a.mp4"));
  // One file was picked, but its folder also holds b, c and d, which are relinked along with it.
  EXPECT_EQ(dialog.relinkedCount(), 4);
  EXPECT_EQ(m.document.history().count(), steps + 1);
  EXPECT_EQ(m.document.history().undoText(), QStringLiteral("Relink Media"));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  for (const MediaItem& item : m.document.project().media) {
    EXPECT_FALSE(item.missing) << item.id.toStdString();
    EXPECT_TRUE(item.path.startsWith(m.moved));
  }
  m.document.undo();
  // The whole list is compared, so undo has to bring back the old paths and the missing flags too.
  EXPECT_EQ(m.document.project().media, before);
}

TEST(MissingMediaDialog, OtherContentAsksAndEmptyFoldersSaySo) {
  Moved m;
  MissingMediaDialog dialog(&m.document);
  // Same file name as the lost item but other content, so the name alone would suggest a match.
  const QString impostor = m.root.filePath(QStringLiteral("elsewhere/a.mp4"));
  writeFile(impostor, "another film altogether");
  {
    ScriptedPrompts prompts;
    prompts.answerPaths({impostor});
    prompts.answer(QStringLiteral("Choose Another"));
    dialog.locateFile();
    // The first prompt is the file picker, the second the question about the different content.
    ASSERT_EQ(prompts.prompts().size(), 2);
    EXPECT_EQ(prompts.prompts().at(1).headline, QStringLiteral("This is a different file"));
    EXPECT_TRUE(m.document.project().findMedia(QStringLiteral("a"))->missing);
    EXPECT_EQ(dialog.relinkedCount(), 0);
  }
  {
    // A search never takes a same-name file with other content.
    EXPECT_TRUE(findMissingMediaInFolder(&m.document, QFileInfo(impostor).absolutePath()).isEmpty());
    ScriptedPrompts prompts;
    prompts.answerPaths({impostor});
    prompts.answer(QStringLiteral("Use It Anyway"));
    dialog.locateFile();
    const MediaItem* a = m.document.project().findMedia(QStringLiteral("a"));
    EXPECT_FALSE(a->missing);
    // Accepting the other file makes its fingerprint and size the item's own, so the item
    // describes the file it now points to.
    EXPECT_EQ(a->fingerprint, fileFingerprint(impostor));
    EXPECT_EQ(a->fileSize, QFileInfo(impostor).size());
  }
  const QString empty = m.root.filePath(QStringLiteral("empty"));
  QDir().mkpath(empty);
  dialog.searchFolder(empty);
  EXPECT_EQ(dialog.statusText(), QStringLiteral("No matching files were found in %1.").arg(QDir::toNativeSeparators(empty)));
  // The one relinked above still counts; a search without a result leaves the number as it was.
  EXPECT_EQ(dialog.relinkedCount(), 1);
  dialog.searchFolder(m.root.path());  // the renamed copies by size and content
  // The search goes down into "moved" and finds b, c and d, which brings 1 to 4.
  EXPECT_EQ(dialog.relinkedCount(), 4);
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

TEST(MissingMediaDialog, NothingOpensWhileEveryFileIsThere) {
  QTemporaryDir root;
  ProjectDocument document;
  const QString path = root.filePath(QStringLiteral("here.mp4"));
  writeFile(path, "present");
  MediaItem item = itemFor(QStringLiteral("here"), path);
  // The flag is set by hand although the file exists, so the call has to look at the disk before
  // it decides to open anything.
  item.missing = true;  // a stale flag: the file is back
  document.addMedia(item);
  const int opened = test::library::whileClosingModals([&] { EXPECT_FALSE(showMissingMediaDialog(&document, nullptr)); });
  // No modal window appeared, and the check below shows that the stale flag was cleared as well.
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(document.project().media.front().missing);
}

}  // namespace
}  // namespace kd
