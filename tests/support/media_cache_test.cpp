// The media the tests make with the ffmpeg tool are kept per build: the same request, from any
// folder, is answered from the kept file; other input bytes, a list of files or a file named inside
// a filter are made afresh.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/test_support.h"

namespace kd::test {
namespace {

class MediaCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cache_.isValid());
    qputenv("KD_TEST_MEDIA_CACHE", cache_.path().toUtf8());
  }
  void TearDown() override { qunsetenv("KD_TEST_MEDIA_CACHE"); }

  // The files kept so far.
  QStringList kept() const {
    QStringList files;
    for (const QString& name : QDir(cache_.path()).entryList(QDir::Files))
      if (!name.endsWith(QLatin1String(".lock")) && !name.endsWith(QLatin1String(".part"))) files << name;
    return files;
  }
  // Makes name in a folder of its own with the arguments; its path, or empty on failure.
  QString make(const QString& name, const QStringList& arguments) {
    const QString folder = QDir(scratchDir()).filePath(QString::number(++made_));
    if (!QDir().mkpath(folder)) return {};
    const QString path = QDir(folder).filePath(name);
    return runFfmpeg(arguments + QStringList{path}) ? path : QString();
  }

  QTemporaryDir cache_;
  int made_ = 0;
};

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(MediaCache, AnswersTheSameRequestAndOnlyIt) {
  const QStringList tone = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=440:duration=0.2")};
  const QString first = make(QStringLiteral("tone.wav"), tone);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_EQ(kept().size(), 1);
  // A kept file with a mark in it: an answer from the cache carries the mark.
  {
    QFile mark(QDir(cache_.path()).filePath(kept().front()));
    ASSERT_TRUE(mark.open(QIODevice::Append));
    mark.write("mark");
  }
  const QString again = make(QStringLiteral("tone.wav"), tone);
  EXPECT_TRUE(bytesOf(again).endsWith("mark"));
  EXPECT_EQ(kept().size(), 1);

  // An input counts by its bytes: the same bytes elsewhere are the same request, other bytes not.
  const QString copy = QDir(scratchDir()).filePath(QStringLiteral("copy-of-tone.wav"));
  ASSERT_TRUE(QFile::copy(first, copy));
  const QStringList quieter = {QStringLiteral("-af"), QStringLiteral("volume=0.5")};
  ASSERT_FALSE(make(QStringLiteral("quiet.wav"), QStringList{QStringLiteral("-i"), first} + quieter).isEmpty());
  ASSERT_EQ(kept().size(), 2);
  ASSERT_FALSE(make(QStringLiteral("quiet.wav"), QStringList{QStringLiteral("-i"), copy} + quieter).isEmpty());
  EXPECT_EQ(kept().size(), 2);
  const QString higher = make(QStringLiteral("high.wav"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                           QStringLiteral("sine=frequency=880:duration=0.2")});
  ASSERT_FALSE(higher.isEmpty());
  ASSERT_EQ(kept().size(), 3);
  ASSERT_FALSE(make(QStringLiteral("quiet.wav"), QStringList{QStringLiteral("-i"), higher} + quieter).isEmpty());
  EXPECT_EQ(kept().size(), 4);

  // What a list names, or a filter, is read by where it lies: made every time, never kept.
  const QString list = QDir(scratchDir()).filePath(QStringLiteral("list.txt"));
  {
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("file '" + first.toUtf8() + "'\n");
  }
  ASSERT_FALSE(make(QStringLiteral("joined.wav"), {QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                                                   QStringLiteral("0"), QStringLiteral("-i"), list})
                   .isEmpty());
  ASSERT_FALSE(make(QStringLiteral("read.wav"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                 QStringLiteral("amovie=") + first})
                   .isEmpty());
  EXPECT_EQ(kept().size(), 4);

  // A failed request keeps nothing.
  EXPECT_TRUE(make(QStringLiteral("none.wav"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                QStringLiteral("no_such_source")})
                  .isEmpty());
  EXPECT_EQ(kept().size(), 4);
}

}  // namespace
}  // namespace kd::test
