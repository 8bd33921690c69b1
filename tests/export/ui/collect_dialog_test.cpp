/*
 * Drives the collect dialog through its named child widgets and checks the folder it proposes, the
 * sources it warns about and the run it leads to. Source files are written to the scratch folder
 * and entered into a ProjectDocument as media before the dialog is built on that document. The
 * last test passes the dialog to runCollectProject and then looks at the files on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include "export/ui/collect_dialog.h"
#include "model/document/project_document.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

// Creates the parent folders first and returns the absolute path, so the result can go straight
// into MediaItem::path. A file that cannot be opened gives an empty string.
QString writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(bytes);
  return QFileInfo(path).absoluteFilePath();
}

TEST(CollectDialog, ProposesAFolderAndRefusesOneThatIsNotEmpty) {
  ProjectDocument document;
  CollectDialog dialog(&document);
  auto* destination = dialog.findChild<QLineEdit*>(QStringLiteral("collectDestination"));
  auto* collect = dialog.findChild<QPushButton*>(QStringLiteral("collectStart"));
  auto* error = dialog.findChild<QLabel*>(QStringLiteral("collectError"));
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_EQ(destination->text(), QDir::toNativeSeparators(documents + QStringLiteral("/Untitled (collected)")));
  EXPECT_TRUE(collect->isEnabled());
  EXPECT_TRUE(error->isHidden());

  const QString hidden = test::scratchDir() + QStringLiteral("/only-hidden");
  writeFile(hidden + QStringLiteral("/.hidden"), "");
  // The blanks around the path must be ignored, or the dialog would look at a folder that does not
  // exist and find it acceptable. A single hidden file is enough to count as not empty.
  destination->setText(QStringLiteral("  ") + hidden + QStringLiteral("  "));
  EXPECT_FALSE(collect->isEnabled());
  EXPECT_FALSE(error->isHidden());
  EXPECT_EQ(error->text(),
            QStringLiteral("The destination folder is not empty. Choose a new or empty folder so nothing is overwritten."));
  // The parent still holds .hidden, but only the destination itself has to be new or empty.
  destination->setText(hidden + QStringLiteral("/new"));
  EXPECT_TRUE(collect->isEnabled());

  ScriptedPrompts prompts;
  // The answer must be queued before the click. The picked folder is taken as the parent, so the
  // proposed name is appended to it.
  prompts.answerPaths({test::scratchDir()});
  dialog.findChild<QPushButton*>(QStringLiteral("collectBrowse"))->click();
  EXPECT_EQ(destination->text(), QDir::toNativeSeparators(test::scratchDir() + QStringLiteral("/Untitled (collected)")));
}

TEST(CollectDialog, ListsFilesAReceivedProjectCouldSlipIn) {
  const QString folder = test::scratchDir() + QStringLiteral("/received/Trip");
  ProjectDocument document;
  ASSERT_TRUE(document.save(folder));
  Project project = document.wholeProject();
  MediaItem clip;
  clip.id = QStringLiteral("clip");
  clip.path = writeFile(folder + QStringLiteral("/media/clip.mp4"), "video");
  MediaItem key;
  key.id = QStringLiteral("key");
  // This source lies beside the project folder, not in it, and has markup in its name. The label
  // has to show the tags literally, hence the plain text check below.
  key.path = writeFile(test::scratchDir() + QStringLiteral("/received/.ssh/id_<b>rsa</b>"), "secret");
  project.media = {clip, key};
  // The second argument makes "received/Trip" the project's folder: media/clip.mp4 is inside it,
  // the key file is not.
  document.replaceProject(project, QFileInfo(folder).absoluteFilePath());

  CollectDialog dialog(&document);
  EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("collectDestination"))->text(),
            QDir::toNativeSeparators(QFileInfo(folder).absolutePath() + QStringLiteral("/Trip (collected)")));
  const auto* unusual = dialog.findChild<QLabel*>(QStringLiteral("collectUnusual"));
  EXPECT_FALSE(unusual->isHidden());
  EXPECT_EQ(unusual->textFormat(), Qt::PlainText);
  EXPECT_TRUE(unusual->text().contains(QDir::toNativeSeparators(key.path))) << unusual->text().toStdString();
  EXPECT_FALSE(unusual->text().contains(QStringLiteral("clip.mp4")));
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("collectSummary"))->text().startsWith(QStringLiteral("2 media files")));
}

TEST(CollectDialog, RunsTheCollectionInTheBackground) {
  const QString source = test::scratchDir() + QStringLiteral("/run-source");
  ProjectDocument document;
  Project project = document.wholeProject();
  MediaItem clip;
  clip.id = QStringLiteral("clip");
  clip.path = writeFile(source + QStringLiteral("/clip.mp4"), QByteArray(6 * 1024 * 1024, 'v'));
  project.media = {clip};
  // An empty folder leaves the project unsaved; collecting must work without one.
  document.replaceProject(project, QString());

  CollectDialog dialog(&document);
  const QString destination = test::scratchDir() + QStringLiteral("/run-out/Collected");
  dialog.findChild<QLineEdit*>(QStringLiteral("collectDestination"))->setText(destination);
  const CollectResult result = runCollectProject(dialog);
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(result.copiedCount, 1);
  EXPECT_EQ(QFileInfo(destination + QStringLiteral("/Media/clip.mp4")).size(), 6 * 1024 * 1024);
  EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/project.json")).isFile());
}

}  // namespace
}  // namespace kd
