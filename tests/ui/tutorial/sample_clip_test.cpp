// The tour's sample clip written out of the resources, and the picker's answers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <functional>

#include "support/test_support.h"
#include "ui/tutorial/sample_clip.h"
#include "ui/tutorial/sample_picker.h"

namespace kd {
namespace {

// Worked out anew at each call, so a change of the data folder in the environment shows at once.
// It must name the same file that writeSampleClip writes.
QString samplePath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QStringLiteral("samples/Kadrelino sample clip.mp4"));
}

TEST(SampleClip, WrittenOnceAndReplacedWhenDamaged) {
  // A file left by an earlier run would make the first call skip the writing that is tested here.
  QFile::remove(samplePath());
  const qint64 size = QFile(QString::fromLatin1(kSampleClipResource)).size();
  ASSERT_GT(size, 0);
  QString error;
  const QString path = writeSampleClip(&error);
  EXPECT_EQ(path, samplePath());
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(QFileInfo(path).size(), size);
  // A file copied out of Qt's resources starts read-only, and a copy left that way could not be
  // opened for writing later.
  EXPECT_TRUE(QFileInfo(path).isWritable());

  const QDateTime written = QFileInfo(path).lastModified();
  // The pause makes a second writing visible as a later time; without it, both could fall on the
  // same time stamp.
  QThread::msleep(20);
  EXPECT_EQ(writeSampleClip(), path);
  EXPECT_EQ(QFileInfo(path).lastModified(), written);

  {
    // The inner block closes the file, so its six bytes are on disk before the next call looks at
    // it.
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("broken");
  }
  EXPECT_EQ(writeSampleClip(), path);
  EXPECT_EQ(QFileInfo(path).size(), size);

  // The still of the picker's card is there too, at the clip's size.
  EXPECT_EQ(QImage(QString::fromLatin1(kSampleStillResource)).size(), QSize(1280, 720));
}

TEST(SampleClip, ALinkIsNeverRemovedOrFollowed) {
  QFile::remove(samplePath());
  // A link can only be created in a folder that exists, and the test may run before any clip was
  // written.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(samplePath()).absolutePath()));
  const QString elsewhere = test::scratchDir() + QStringLiteral("/kept.txt");
  {
    QFile kept(elsewhere);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("mine");
  }
  // The second argument is the name of the link, so the sample's own path now points to a foreign
  // file.
  ASSERT_TRUE(QFile::link(elsewhere, samplePath()));
  QString error;
  EXPECT_TRUE(writeSampleClip(&error).isEmpty());
  EXPECT_EQ(error, QStringLiteral("The sample clip could not be written to %1.")
                       .arg(QDir::toNativeSeparators(samplePath())));
  EXPECT_TRUE(QFileInfo(samplePath()).isSymLink());
  // Still the four bytes of "mine", so nothing was written through the link.
  EXPECT_EQ(QFileInfo(elsewhere).size(), 4);
  // Removes the link and not its target, so that later calls can write the clip again.
  QFile::remove(samplePath());
}

TEST(SampleClip, AFolderThatCannotBeMadeIsNamed) {
  // Kept because the variable belongs to the whole process and the other tests depend on it.
  const QByteArray before = qgetenv("XDG_DATA_HOME");
  const QString blocker = test::scratchDir() + QStringLiteral("/not-a-folder");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The data folder now lies below an ordinary file, where no folder can be made, whatever rights
  // the user has.
  qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
  // Taken while the variable is changed, since the path would be a different one after it is
  // restored.
  const QString target = samplePath();
  QString error;
  EXPECT_TRUE(writeSampleClip(&error).isEmpty());
  qputenv("XDG_DATA_HOME", before);
  // Shows that the changed variable really took effect, without which the failure would prove
  // nothing.
  EXPECT_TRUE(target.startsWith(blocker));
  EXPECT_EQ(error, QStringLiteral("The sample clip could not be written to %1.").arg(QDir::toNativeSeparators(target)));
}

TEST(SamplePicker, Answers) {
  // The choice is 0 for none, 1 for the sample clip and 2 for the user's own files; closed tells
  // whether the action ends the dialog.
  struct Case {
    const char* label;
    std::function<void(SamplePicker&)> act;
    bool closed;
    int choice;
  };
  const std::vector<Case> cases = {
      {"double-click on the card",
       [](SamplePicker& p) {
         QWidget* card = p.findChild<QWidget*>(QStringLiteral("sampleClipCard"));
         QTest::mouseDClick(card, Qt::LeftButton, {}, card->rect().center());
       },
       true, 1},
      {"single click on the card",
       [](SamplePicker& p) {
         QWidget* card = p.findChild<QWidget*>(QStringLiteral("sampleClipCard"));
         QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
       },
       false, 0},
      {"double-click elsewhere", [](SamplePicker& p) { QTest::mouseDClick(&p, Qt::LeftButton, {}, QPoint(4, 4)); },
       false, 0},
      {"Open", [](SamplePicker& p) { p.findChild<QPushButton*>(QStringLiteral("sampleOpen"))->click(); }, true, 1},
      {"Return", [](SamplePicker& p) { QTest::keyClick(&p, Qt::Key_Return); }, true, 1},
      {"own files", [](SamplePicker& p) { p.findChild<QPushButton*>(QStringLiteral("sampleOwnFiles"))->click(); },
       true, 2},
      {"Escape", [](SamplePicker& p) { QTest::keyClick(&p, Qt::Key_Escape); }, true, 0},
      {"Cancel",
       [](SamplePicker& p) {
         // This button is found by its label, not by an object name, so the test relies on the
         // English text.
         for (QPushButton* b : p.findChildren<QPushButton*>())
           if (b->text() == QStringLiteral("Cancel")) b->click();
       },
       true, 0},
      {"closing", [](SamplePicker& p) { p.close(); }, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new picker for each case, so that no choice carries over from the one before.
    SamplePicker picker(nullptr);
    picker.show();
    // Mouse and key events are sent only after the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.objectName(), QStringLiteral("samplePicker"));
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Import Media"));
    c.act(picker);
    EXPECT_EQ(!picker.isVisible(), c.closed);
    EXPECT_EQ(picker.choice(), c.choice);
    if (c.closed) {
      // A dialog that is still open has no answer yet, so the result is compared only after
      // closing. Both the sample and the own files count as accepted, and choice tells them apart.
      EXPECT_EQ(picker.result(), c.choice == 0 ? QDialog::Rejected : QDialog::Accepted);
    }
  }
}

}  // namespace
}  // namespace kd
