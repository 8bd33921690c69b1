/*
 * Drives ChaptersDialog without showing it, through child widgets found by object name. Each test
 * gives a ProjectDocument its markers, builds the dialog on it, then compares texts, states and,
 * for saving, the bytes on disk. The project has to be in place before the dialog is built, as no
 * test refreshes the dialog later. File and message prompts are answered by a ScriptedPrompts,
 * which must hold its answers before the button is clicked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "model/document/project_document.h"
#include "publish/ui/chapters_dialog.h"
#include "publish/ui/publish_ui_fixtures.h"
#include "support/test_support.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

// Null when no child has that type and name. The tests use the result unchecked, so the names must
// match the dialog's object names.
template <typename T>
T* part(QWidget& dialog, const char* name) {
  return dialog.findChild<T*>(QLatin1String(name));
}

TEST(ChaptersDialog, WithoutMarkersThereIsNothingToCopyOrSave) {
  ProjectDocument document;
  test::setUpChapterProject(document, {});
  ChaptersDialog dialog(&document, nullptr);
  // isHidden() asks whether the widget itself was hidden; isVisible() would be false for every
  // child of a dialog that is not shown.
  EXPECT_TRUE(part<QPlainTextEdit>(dialog, "chaptersText")->isHidden());
  EXPECT_FALSE(part<QPushButton>(dialog, "chaptersCopy")->isEnabled());
  EXPECT_FALSE(part<QPushButton>(dialog, "chaptersSave")->isEnabled());
  EXPECT_TRUE(part<QLabel>(dialog, "chaptersNotes")->parentWidget()->isHidden());
  EXPECT_TRUE(part<QCheckBox>(dialog, "chaptersFromIn")->isHidden());
}

TEST(ChaptersDialog, CountsFromInWhenTheExportDoesAndNamesTheChapters) {
  ProjectDocument document;
  // At 30 fps, counted from In at 300: 750 gives (750 - 300) / 30 = 15 s, 1200 gives 30 s and 2400
  // gives 70 s, or 1:10. No marker stands at 0:00, so Intro comes first and three markers make
  // four chapters.
  test::setUpChapterProject(document, {{750, "A"}, {1200, "B"}, {2400, "C"}}, 300, true);
  ChaptersDialog dialog(&document, nullptr);
  auto* fromIn = part<QCheckBox>(dialog, "chaptersFromIn");
  EXPECT_FALSE(fromIn->isHidden());
  EXPECT_TRUE(fromIn->isChecked());
  auto* text = part<QPlainTextEdit>(dialog, "chaptersText");
  EXPECT_EQ(text->toPlainText(), QStringLiteral("0:00 Intro\n0:15 A\n0:30 B\n1:10 C"));
  EXPECT_EQ(part<QLabel>(dialog, "chaptersNotes")->text(), QStringLiteral("YouTube will show this list as 4 chapters."));
  EXPECT_EQ(part<QLabel>(dialog, "chaptersNotes")->parentWidget()->property("state").toString(), QStringLiteral("ok"));
  // Unchecked, the whole sequence counts, and the user's edits give way.
  text->setPlainText(QStringLiteral("edited"));
  // Counted from frame 0, each marker's time grows by 300 / 30 = 10 s: A moves from 0:15 to 0:25.
  fromIn->setChecked(false);
  EXPECT_EQ(text->toPlainText(), QStringLiteral("0:00 Intro\n0:25 A\n0:40 B\n1:20 C"));
}

TEST(ChaptersDialog, ProblemsAreShownAsAWarning) {
  ProjectDocument document;
  // A marker at frame 0 needs no Intro before it, so the list has one entry.
  test::setUpChapterProject(document, {{0, "Start"}});
  ChaptersDialog dialog(&document, nullptr);
  EXPECT_EQ(part<QLabel>(dialog, "chaptersNotes")->text(),
            QStringLiteral("YouTube shows chapters from three on: this list has 1."));
  auto* box = part<QLabel>(dialog, "chaptersNotes")->parentWidget();
  EXPECT_EQ(box->property("state").toString(), QStringLiteral("warning"));
  // The warning does not lock the button: a list that is too short can still be copied.
  EXPECT_TRUE(part<QPushButton>(dialog, "chaptersCopy")->isEnabled());
}

TEST(ChaptersDialog, SavesUtf8WithoutAMarkOrLeavesNothingBehind) {
  ProjectDocument document;
  test::setUpChapterProject(document, {{900, QStringLiteral("Größe")}, {1350, "B"}, {2250, "C"}});
  const QString folder = test::scratchDir() + QStringLiteral("/chapters-save");
  QDir().mkpath(folder);
  {
    ChaptersDialog dialog(&document, nullptr);
    ScriptedPrompts prompts;
    prompts.answerPaths({folder + QStringLiteral("/Untitled chapters.txt")});
    part<QPushButton>(dialog, "chaptersSave")->click();
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts()[0].headline, QStringLiteral("Save Chapters"));
    EXPECT_TRUE(prompts.prompts()[0].detail.endsWith(QStringLiteral("/Untitled chapters.txt")));
    EXPECT_EQ(prompts.prompts()[0].buttons, QStringList({"Text file (*.txt)"}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QFile file(folder + QStringLiteral("/Untitled chapters.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as bytes, so a byte order mark or a line break at the end would fail.
    EXPECT_EQ(file.readAll(), QStringLiteral("0:00 Intro\n0:30 Größe\n0:45 B\n1:15 C").toUtf8());
  }
  // A folder stands where the file should go: the write fails and leaves no temporary file.
  const QString blocked = folder + QStringLiteral("/blocked");
  QDir().mkpath(blocked + QStringLiteral("/inside"));
  ChaptersDialog dialog(&document, nullptr);
  ScriptedPrompts prompts;
  // The path answers the file prompt, the OK below answers the error box that follows it.
  prompts.answerPaths({blocked + QStringLiteral("/inside")});
  prompts.answer(QStringLiteral("OK"));
  part<QPushButton>(dialog, "chaptersSave")->click();
  ASSERT_EQ(prompts.prompts().size(), 2);
  EXPECT_EQ(prompts.prompts()[1].headline, QStringLiteral("Save Chapters"));
  EXPECT_TRUE(prompts.prompts()[1].detail.startsWith(QStringLiteral("The file could not be written: ")));
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // Hidden entries are listed too, so a leftover temporary file with a dotted name would show up.
  EXPECT_EQ(QDir(blocked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"inside"}));
}

}  // namespace
}  // namespace kd
