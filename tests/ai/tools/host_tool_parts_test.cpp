// The export name an AI gives made safe, and free export paths that skip files and queued outputs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ai/tools/host_tool_parts.h"

namespace kd {
namespace {

TEST(HostToolParts, ExportFileNamesFromTheAi) {
  const QString bare = QStringLiteral("file_name is a name without folder, for example \"Track Day highlights\".");
  struct Case {
    QString given;
    QString name;   // empty: refused
    QString error;  // the refusal when name is empty
  };
  const Case cases[] = {
      {QStringLiteral("clips/My Film.MP4"), QStringLiteral("My Film"), {}},
      {QStringLiteral("a\nb"), QStringLiteral("ab"), {}},
      {QStringLiteral("tab\there\u0085"), QStringLiteral("tabhere"), {}},
      {QStringLiteral("..."), {}, bare},
      {QStringLiteral("..mp4"), {}, bare},
      {QStringLiteral("../../x"), QStringLiteral("x"), {}},
      {QStringLiteral("..\\..\\evil.mp4"), QStringLiteral("evil"), {}},
      {QStringLiteral("  .hidden.  "), QStringLiteral("hidden"), {}},
      {QStringLiteral("a:b*c?d\"e<f>g|h"), QStringLiteral("abcdefgh"), {}},
      {QString(1 << 20, QLatin1Char('x')), {}, QStringLiteral("file_name is at most 200 bytes long; give a shorter name.")},
      {QString(200, QLatin1Char('x')), QString(200, QLatin1Char('x')), {}},
      // 101 two-byte letters are 202 bytes of UTF-8.
      {QString(101, QChar(0x00e9)), {}, QStringLiteral("file_name is at most 200 bytes long; give a shorter name.")},
  };
  for (const Case& c : cases) {
    QString error;
    const QString name = ai::exportFileName(c.given, QStringLiteral("mp4"), &error);
    EXPECT_EQ(name, c.name) << c.given.left(40).toStdString();
    EXPECT_EQ(error, c.error) << c.given.left(40).toStdString();
  }
}

TEST(HostToolParts, FreePathsSkipFilesAndReservedOutputs) {
  QTemporaryDir folder;
  const QString film = QDir(folder.path()).filePath(QStringLiteral("My Film.mp4"));
  EXPECT_EQ(freeFilePath(film), film);
  QFile(film).open(QIODevice::WriteOnly);
  const QString second = QDir(folder.path()).filePath(QStringLiteral("My Film 2.mp4"));
  EXPECT_EQ(freeFilePath(film), second);
  // A queued export that will write "My Film 2.mp4" holds that name too.
  const QString third = QDir(folder.path()).filePath(QStringLiteral("My Film 3.mp4"));
  EXPECT_EQ(freeFilePath(film, [&](const QString& path) { return path == second; }), third);
}

}  // namespace
}  // namespace kd
