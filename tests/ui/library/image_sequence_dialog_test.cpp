/*
 * Tests the dialog that turns numbered pictures into a video at a chosen rate, and the function
 * that asks for the first picture and then opens that dialog. The first test drives the dialog
 * directly with pictures written to a temporary folder. The second queues its answers in
 * ScriptedPrompts and carries the last import folder from step to step in QSettings, so its steps
 * depend on their order.
 */
#include "ui/library/image_sequence_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/kit/prompt_seam.h"
#include "ui/library/library_fixtures.h"

namespace kd {
namespace {

using namespace kd::test::library;

// Numbers run from 1 and are padded to four digits, so the first file is shot_0001.png. The
// returned list is in number order, which lets a caller take first() as the start of the sequence.
QStringList writeSequence(const QString& folder, int count) {
  QDir().mkpath(folder);
  QStringList files;
  QImage picture(64, 36, QImage::Format_RGB32);
  for (int i = 1; i <= count; ++i) {
    picture.fill(QColor(i % 256, 80, 160));
    const QString path = folder + QStringLiteral("/shot_%1.png").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_TRUE(picture.save(path));
    files << path;
  }
  return files;
}

TEST(ImageSequenceDialog, RateFieldChipsAndResultLine) {
  QTemporaryDir root;
  const QStringList files = writeSequence(root.filePath(QStringLiteral("seq")), 250);
  ImageSequenceDialog dialog(files, FrameRate{25, 1});
  // 250 pictures at 25 a second last 10 seconds.
  EXPECT_EQ(dialog.resultText(), QStringLiteral("Gives a video of 0:10.00, at the project's own rate."));
  EXPECT_EQ(dialog.checkedChip(), 25);

  dialog.setRate(29.97);
  EXPECT_EQ(dialog.checkedChip(), 0);
  // The decimal 29.97 becomes the exact fraction 30000/1001. No chip stands for it, which
  // checkedChip() reports as 0.
  EXPECT_EQ(dialog.chosenRate(), (FrameRate{30000, 1001}));

  QTest::mouseClick(dialog.chips()->button(50), Qt::LeftButton);
  EXPECT_EQ(dialog.checkedChip(), 50);
  int checked = 0;
  for (QAbstractButton* chip : dialog.chips()->buttons()) checked += chip->isChecked();
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(dialog.chosenRate(), (FrameRate{50, 1}));

  ImageSequenceDialog film(files, FrameRate{24000, 1001});
  film.setRate(24);
  // 250 / 24 is 10.4166 seconds, and the text cuts this to 10.41 instead of rounding up. 24 is not
  // 24000/1001, so the note about repeated or dropped pictures appears.
  EXPECT_EQ(film.resultText(),
            QStringLiteral("Gives a video of 0:10.41. The project plays 23.976 pictures a second, so some are shown "
                           "twice or left out."));
}

TEST(ImageSequenceDialog, ChoosingAPictureThatStartsNoSequenceImportsNothing) {
  QTemporaryDir root;
  const QString lonely = root.filePath(QStringLiteral("poster.png"));
  ASSERT_TRUE(QImage(32, 32, QImage::Format_RGB32).save(lonely));
  // A known folder, so that the test can see the chooser start there and a cancelled choice leave
  // it unchanged.
  QSettings().setValue(QStringLiteral("lastImportDir"), QStringLiteral("/somewhere"));

  ScriptedPrompts prompts;
  prompts.answerDismiss();  // the file chooser is cancelled
  EXPECT_FALSE(chooseImageSequence(nullptr, FrameRate{25, 1}));
  EXPECT_EQ(QSettings().value(QStringLiteral("lastImportDir")).toString(), QStringLiteral("/somewhere"));
  EXPECT_EQ(prompts.prompts().at(0).detail, QStringLiteral("/somewhere"));

  prompts.answerPaths({lonely});
  prompts.answer(QStringLiteral("OK"));
  EXPECT_FALSE(chooseImageSequence(nullptr, FrameRate{25, 1}));
  // The cancelled chooser, the second chooser and the message box make three prompts, so the
  // message is at index 2.
  ASSERT_EQ(prompts.prompts().size(), 3);
  EXPECT_EQ(prompts.prompts().at(2).headline, QStringLiteral("That is not an image sequence"));
  EXPECT_TRUE(prompts.prompts().at(2).detail.startsWith(QDir::toNativeSeparators(lonely)));
  // The folder is remembered even though the picture in it was refused.
  EXPECT_EQ(QSettings().value(QStringLiteral("lastImportDir")).toString(), root.path());

  // A real sequence: the dialog accepted at once gives the project's rate.
  const QStringList files = writeSequence(root.filePath(QStringLiteral("seq")), 3);
  prompts.answerPaths({files.first()});
  std::optional<std::pair<QString, FrameRate>> chosen;
  // chooseImageSequence blocks in the modal dialog, so the helper's timer has to accept it. The
  // accept comes before the helper's own close(), so the call returns a choice and not a
  // dismissal.
  whileClosingModals([&] { chosen = chooseImageSequence(nullptr, FrameRate{25, 1}); },
                     [](QWidget* w) {
                       if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->accept();
                     });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->first, files.first());
  EXPECT_EQ(chosen->second, (FrameRate{25, 1}));
}

}  // namespace
}  // namespace kd
