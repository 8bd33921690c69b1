// Starting the downloaded AppImage (a shell script standing in for one) and removing the old one.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "support/wait_for.h"
#include "update/update_fixture.h"
#include "update/updated_appimage.h"

namespace kd {
namespace {

// A fake AppImage: writes its environment, working folder and argument count beside itself.
QString writeFakeAppImage(const QString& path, bool executable) {
  QFile file(path);
  // Callers see a failure as an empty path.
  if (!file.open(QIODevice::WriteOnly)) return {};
  // The environment goes to a temporary name and is moved into place last. Once env.txt exists, it
  // is complete and the other two files are written.
  file.write("#!/bin/sh\n"
             "dir=$(dirname \"$0\")\n"
             "env > \"$dir/env.txt.tmp\"\n"
             "pwd > \"$dir/pwd.txt\"\n"
             "echo $# > \"$dir/argc.txt\"\n"
             "mv \"$dir/env.txt.tmp\" \"$dir/env.txt\"\n");
  file.close();
  if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
  return path;
}

using test::readFile;

TEST(UpdatedAppImage, StartsCleanedInItsFolderAndDeletesNothing) {
  QTemporaryDir folder(test::scratchDir() + QStringLiteral("/start-XXXXXX"));
  const QString old = folder.filePath("Kadrelino-1.4.6-x86_64.AppImage");
  ASSERT_FALSE(writeFakeAppImage(old, true).isEmpty());
  const QString fresh = writeFakeAppImage(folder.filePath("Kadrelino-1.4.7-x86_64.AppImage"), true);
  const QString mount = QStringLiteral("/tmp/.mount_Kadrel1234");
  // The first five are what a running AppImage leaves in its environment and must not reach the
  // new one. KD_KEPT is an ordinary variable that has to survive.
  const QList<std::pair<const char*, QByteArray>> traces = {
      {"APPIMAGE", old.toUtf8()},  {"APPDIR", mount.toUtf8()},        {"ARGV0", "./Kadrelino"},
      {"OWD", "/home/someone"},   {"LD_LIBRARY_PATH", (mount + "/usr/lib:/usr/lib").toUtf8()},
      {"KD_KEPT", "kept value"}};
  for (const auto& [name, value] : traces) qputenv(name, value);
  test::LogCapture log;
  QString error;
  const bool started = update::startUpdatedAppImage(fresh, old, &error);
  // Cleared before the first assertion, so that a failure cannot leave them set for later tests.
  for (const auto& [name, value] : traces) qunsetenv(name);
  ASSERT_TRUE(started) << error.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("update: started ") + fresh));
  // The start does not wait for the script to end, so its output has to be waited for.
  ASSERT_TRUE(test::waitFor([&]() { return QFileInfo::exists(folder.filePath("env.txt")); }, 10000));
  const QString environment = QString::fromUtf8(readFile(folder.filePath("env.txt")));
  // Each name is looked for at the start of a line only, so a longer name with the same ending
  // does not count. The first line has no line break before it and needs its own test.
  for (const char* gone : {"APPDIR=", "APPIMAGE=", "ARGV0=", "OWD=", "LD_LIBRARY_PATH="})
    EXPECT_FALSE(environment.contains(QLatin1Char('\n') + QLatin1String(gone)) || environment.startsWith(QLatin1String(gone)))
        << gone;
  EXPECT_TRUE(environment.contains(QStringLiteral("KD_KEPT=kept value")));
  EXPECT_TRUE(environment.contains(QStringLiteral("HOME=")));
  // The canonical path is compared in case the scratch directory is reached through a link;
  // trimming drops the line break pwd adds.
  EXPECT_EQ(readFile(folder.filePath("pwd.txt")).trimmed(), QFileInfo(folder.path()).canonicalFilePath().toUtf8());
  EXPECT_EQ(readFile(folder.filePath("argc.txt")).trimmed(), "0");
  EXPECT_TRUE(QFileInfo::exists(old));  // the old file goes only once the new version runs

  // Without the execute permission the start must fail and fill in the error.
  const QString plain = writeFakeAppImage(folder.filePath("not-executable.AppImage"), false);
  EXPECT_FALSE(update::startUpdatedAppImage(plain, old, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("The new Kadrelino could not be started: "))) << error.toStdString();
}

TEST(UpdatedAppImage, RemovesOnlyThePreviousAppImageFile) {
  QTemporaryDir folder(test::scratchDir() + QStringLiteral("/previous-XXXXXX"));
  const QString running = writeFakeAppImage(folder.filePath("Kadrelino-1.4.7.AppImage"), true);
  // The files stay empty, so the removal of "previous" below goes by path and kind of file, not by
  // content.
  const auto make = [&folder](const char* name) {
    QFile file(folder.filePath(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return file.fileName();
  };
  const QString previous = make("Kadrelino-1.4.6.AppImage");
  const QString document = make("notes.txt");
  QDir(folder.path()).mkdir("Folder.AppImage");
  const QString link = folder.filePath("Link.AppImage");
  QFile::link(previous, link);
  const QString runningLink = folder.filePath("Running.AppImage");
  QFile::link(running, runningLink);
  // "previous" comes last because link points to it: removed earlier, it would leave the link case
  // testing a dangling link.
  const struct {
    const char* name;
    QString path;
    bool removed;
  } cases[] = {{"link", link, false},
               {"link to the running one", runningLink, false},
               {"the running one", running, false},
               {"not an AppImage", document, false},
               {"a folder", folder.filePath("Folder.AppImage"), false},
               {"missing", folder.filePath("Gone.AppImage"), false},
               {"empty", QString(), false},
               {"previous", previous, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(update::removePreviousAppImage(c.path, running), c.removed) << c.name;
    if (c.removed) {
      EXPECT_FALSE(QFileInfo::exists(c.path)) << c.name;
    }
  }
  EXPECT_TRUE(QFileInfo::exists(running));
  // The link's target is gone by now, and exists() follows links, so the link itself is asked for.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(document));
}

}  // namespace
}  // namespace kd
