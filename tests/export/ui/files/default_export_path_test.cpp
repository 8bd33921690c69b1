/*
 * Checks where an export is proposed to go and which stored settings survive. The cases are a
 * saved project, an unsaved one and a custom exports folder, and each compares the settings
 * returned by defaultExportPath with the document and with the files on disk. The folder choice
 * lives in QSettings, which outlasts a single test, so the fixture clears that group before and
 * after.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "app/core/shared_settings.h"
#include "export/ui/files/default_export_path.h"
#include "model/document/project_document.h"
#include "model/io/project_file.h"
#include "support/test_support.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// A fatal assertion needs a void function. It ends only this helper, not the test that called it.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
}

class DefaultExportPath : public ::testing::Test {
 protected:
  void SetUp() override { QSettings().remove(QStringLiteral("folders")); }
  void TearDown() override { QSettings().remove(QStringLiteral("folders")); }
};

TEST_F(DefaultExportPath, SavedProjectUsesItsExportsFolderAndKeepsThePlainName) {
  ProjectDocument document;
  const QString folder = test::scratchDir() + QStringLiteral("/saved/Trip");
  ASSERT_TRUE(document.save(folder));
  ASSERT_TRUE(document.edit(QStringLiteral("Size"), [](Sequence& s) {
    // Differs from the stored 640 wide and 60 fps below, so the result shows which side won.
    s.width = 1280;
    s.height = 720;
    s.frameRate = FrameRate{25, 1};
    return true;
  }));
  // No output path is stored, so size and frame rate come from the sequence while the quality
  // choice is kept.
  ExportSettings stored;
  stored.width = 640;
  stored.frameRate = FrameRate{60, 1};
  stored.bitrateMode = QStringLiteral("high");

  const QString expected = exportsDir(QFileInfo(folder).absoluteFilePath()) + QStringLiteral("/Trip.mp4");
  for (int round = 0; round < 2; ++round) {
    const ExportSettings result = defaultExportPath(document, stored);
    EXPECT_EQ(result.outputPath, expected);
    EXPECT_EQ(result.width, 1280);
    EXPECT_EQ(result.height, 720);
    EXPECT_EQ(result.frameRate, (FrameRate{25, 1}));
    EXPECT_EQ(result.bitrateMode, QStringLiteral("high"));
    touch(expected);  // the second round: the file exists, the name stays
  }
}

TEST_F(DefaultExportPath, UnsavedProjectNumbersPastExistingFiles) {
  ProjectDocument document;
  // No custom folder is set, so this is the default exports folder.
  const QString folder = folderSetting(FolderKind::Exports);
  touch(QDir(folder).filePath(QStringLiteral("Untitled.mp4")));
  touch(QDir(folder).filePath(QStringLiteral("Untitled 2.mp4")));
  const ExportSettings result = defaultExportPath(document, ExportSettings());
  // The plain name and number 2 are taken; the numbering starts at 2, so 3 is the first free one.
  EXPECT_EQ(result.outputPath, QDir(folder).filePath(QStringLiteral("Untitled 3.mp4")));
  // These files are in the general exports folder, not in one made for this test, so they are
  // removed by name.
  QFile::remove(QDir(folder).filePath(QStringLiteral("Untitled.mp4")));
  QFile::remove(QDir(folder).filePath(QStringLiteral("Untitled 2.mp4")));
}

TEST_F(DefaultExportPath, CustomFolderTakesTheFileNameAndADeletedOneIsMadeAgain) {
  ProjectDocument document;
  const QString custom = test::scratchDir() + QStringLiteral("/custom-exports");
  QDir().mkpath(custom);
  setFolderSetting(FolderKind::Exports, custom);
  ASSERT_TRUE(hasCustomFolder(FolderKind::Exports));

  ExportSettings stored;
  // A stored path changes the rules: only its folder is replaced, while clip.webm and the stored
  // 640 x 360 stay.
  stored.outputPath = test::scratchDir() + QStringLiteral("/elsewhere/clip.webm");
  stored.width = 640;
  stored.height = 360;
  ExportSettings result = defaultExportPath(document, stored);
  EXPECT_EQ(result.outputPath, QDir(custom).filePath(QStringLiteral("clip.webm")));
  EXPECT_EQ(result.width, 640);
  EXPECT_EQ(result.height, 360);

  ASSERT_TRUE(QDir(custom).removeRecursively());
  result = defaultExportPath(document, stored);
  EXPECT_EQ(result.outputPath, stored.outputPath);  // a deleted custom folder moves nothing

  // Without a stored path there is nothing to fall back on, so the custom folder is created again
  // and used.
  result = defaultExportPath(document, ExportSettings());
  EXPECT_EQ(result.outputPath, QDir(custom).filePath(QStringLiteral("Untitled.mp4")));
  EXPECT_TRUE(QFileInfo(custom).isDir());
}

}  // namespace
}  // namespace kd
