/*
 * Tests message boxes and file prompts in two ways. Some tests open the real box and answer it
 * with a key event queued beforehand; others create a ScriptedPrompts, which answers in place of
 * the dialogs and records what was asked. The script is in force while that object lives, so its
 * scope decides which way a prompt goes. Tests that change the language table restore English at
 * the end.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/core/translation.h"
#include "golden_image.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/message_box.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

TEST(MessageBox, StyledTextsStayPlain) {
  QMessageBox box;
  styleMessageBox(box, MessageKind(1), QStringLiteral("<b>"), QStringLiteral("a\n\nb"));
  // The box shows rich text, so the headline must be escaped before it goes into the span;
  // unescaped, the <b> would act as markup and vanish from view.
  EXPECT_EQ(box.text(), QStringLiteral("<span style=\"font-size:15px; font-weight:600\">&lt;b&gt;</span>"));
  EXPECT_EQ(box.informativeText(), QStringLiteral("a<br><br>b"));
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Kadrelino"));
  EXPECT_EQ(box.textFormat(), Qt::RichText);
  EXPECT_EQ(box.iconPixmap().size(), QSize(40, 40));

  // An ampersand in the detail shows as typed, not as the escape text.
  styleMessageBox(box, MessageKind::Error, QStringLiteral("Headline"), QStringLiteral("Tom & Jerry.mp4"));
  // This is the object name Qt gives its internal label for the informative text. Its format has
  // to be rich text, or the escaped ampersand checked below would appear literally as &amp;.
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::RichText);
  EXPECT_EQ(box.informativeText(), QStringLiteral("Tom &amp; Jerry.mp4"));
  // Styling the same box again with an empty detail must clear the earlier one.
  styleMessageBox(box, MessageKind::Error, QStringLiteral("Headline"), QString());
  EXPECT_EQ(box.informativeText(), QString());
}

TEST(MessageBox, IconsMatchTheirGoldenImages) {
  for (const double ratio : {1.0, 1.5}) {
    QList<QImage> icons;
    for (const MessageKind kind : {MessageKind::Information, MessageKind::Warning, MessageKind::Error})
      icons.append(messageIconPixmap(kind, ratio).toImage());
    // QPixmap and QImage sizes count device pixels: 40 logical pixels at ratio 1.5 are 60.
    EXPECT_EQ(icons.first().size(), ratio == 1.0 ? QSize(40, 40) : QSize(60, 60));
    EXPECT_DOUBLE_EQ(icons.first().devicePixelRatio(), ratio);
    // Any kind outside 0..2 looks like an error.
    EXPECT_EQ(messageIconPixmap(MessageKind(7), ratio).toImage(), icons.last());
    const test::GoldenResult result =
        test::compareWithGolden(test::sheet(icons), ratio == 1.0 ? QStringLiteral("message_icons_1x")
                                                                 : QStringLiteral("message_icons_1.5x"));
    EXPECT_TRUE(result.ok) << result.message.toStdString();
  }
}

// Answers the next modal box by a key press, through the real box's own event handling.
void pressOnNextBox(int key) {
  // The box blocks its caller in a nested event loop, so the key has to be queued before the box
  // opens. The zero timer fires once that loop runs, when the box is the active modal widget.
  QTimer::singleShot(0, [key]() {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    if (box->isVisible()) box->close();  // a key the box ignored must not hang the test
  });
}

TEST(MessageBox, EnterAndEscapeOnTheRealQuestion) {
  const struct {
    MessageKind kind;
    int key;
    bool yes;
  } cases[] = {
      {MessageKind::Information, Qt::Key_Return, true}, {MessageKind::Warning, Qt::Key_Return, false},
      {MessageKind::Error, Qt::Key_Return, false},      {MessageKind(5), Qt::Key_Return, false},
      {MessageKind::Information, Qt::Key_Escape, false}, {MessageKind::Error, Qt::Key_Escape, false},
  };
  for (const auto& c : cases) {
    // No ScriptedPrompts exists in this test, so askUser opens the real box and the key must
    // already be waiting.
    pressOnNextBox(c.key);
    EXPECT_EQ(askUser(nullptr, c.kind, QStringLiteral("Go on?"), QString(), QStringLiteral("Go"),
                      QStringLiteral("Stay")),
              c.yes)
        << int(c.kind) << " " << c.key;
  }
}

TEST(PromptSeam, RecordsAndAnswersFromTheScript) {
  ScriptedPrompts prompts;
  // Answers are used up in the order they were added, one for each question. The text names the
  // button to press, so "Replace" yields true and "Keep" false.
  prompts.answer(QStringLiteral("Replace"));
  prompts.answer(QStringLiteral("Keep"));
  EXPECT_TRUE(askUser(nullptr, MessageKind::Warning, QStringLiteral("Replace <it>?"), QStringLiteral("a\nb"),
                      QStringLiteral("Replace"), QStringLiteral("Keep")));
  EXPECT_FALSE(askUser(nullptr, MessageKind::Information, QStringLiteral("Again?"), QString(),
                       QStringLiteral("Replace"), QStringLiteral("Keep")));
  ASSERT_EQ(prompts.prompts().size(), 2);
  const Prompt& first = prompts.prompts().first();
  EXPECT_EQ(first.type, PromptType::Message);
  EXPECT_EQ(first.kind, 1);
  // The record holds the plain texts as passed in, without the escaping and line-break markup that
  // styleMessageBox applies.
  EXPECT_EQ(first.headline, QStringLiteral("Replace <it>?"));
  EXPECT_EQ(first.detail, QStringLiteral("a\nb"));
  EXPECT_EQ(first.buttons, QStringList({QStringLiteral("Replace"), QStringLiteral("Keep")}));

  // A box with its own buttons: answered by text, mnemonics ignored; no answer left means Escape.
  QMessageBox box;
  box.setObjectName(QStringLiteral("saveChanges"));
  styleMessageBox(box, MessageKind::Warning, QStringLiteral("Save the changes?"), QString());
  QPushButton* save = box.addButton(QStringLiteral("&Save"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QStringLiteral("Don't Save"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  box.setEscapeButton(cancel);
  prompts.answer(QStringLiteral("Save"));
  prompts.answer(QStringLiteral("Don't Save"));
  // The same box runs three times against two answers. "Save" finds the button labelled "&Save",
  // and the third run, with the script empty, returns the escape button and counts as unscripted.
  EXPECT_EQ(execMessageBox(box), save);
  EXPECT_EQ(execMessageBox(box), discard);
  EXPECT_EQ(execMessageBox(box), cancel);
  EXPECT_EQ(prompts.unscripted(), 1);
  EXPECT_EQ(prompts.prompts().last().objectName, QStringLiteral("saveChanges"));
  EXPECT_TRUE(prompts.prompts().last().buttons.contains(QStringLiteral("Save")));

  // A missing answer to a yes/no question is "no"; informUser records its one button.
  EXPECT_FALSE(askUser(nullptr, MessageKind::Information, QStringLiteral("?"), QString(), QStringLiteral("Y"),
                       QStringLiteral("N")));
  informUser(nullptr, MessageKind::Error, QStringLiteral("Failed"), QStringLiteral("detail"));
  EXPECT_EQ(prompts.prompts().last().buttons, QStringList{QStringLiteral("OK")});
  EXPECT_EQ(prompts.pending(), 0);
}

TEST(PromptSeam, OkFollowsTheLanguage) {
  ASSERT_TRUE(setLanguageTable(QStringLiteral("de"), R"({"OK": "Gut"})"));
  {
    // The inner block ends the script before the language is reset.
    ScriptedPrompts prompts;
    informUser(nullptr, MessageKind::Information, QStringLiteral("Done"), QString());
    ASSERT_EQ(prompts.prompts().size(), 1);
    // The button is recorded under its translated label, so a scripted answer has to use the text
    // of the current language.
    EXPECT_EQ(prompts.prompts().first().buttons, QStringList{QStringLiteral("Gut")});
    QMessageBox box;
    styleMessageBox(box, MessageKind::Information, QStringLiteral("x"), QString());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Kadrelino"));
  }
  ASSERT_TRUE(setLanguageTable(QStringLiteral("en"), "{}"));
}

TEST(PromptSeam, FileDialogsAnswerFromTheScript) {
  ScriptedPrompts prompts;
  prompts.answerPaths({QStringLiteral("/tmp/a.mp4"), QStringLiteral("/tmp/b.wav")});
  prompts.answerPaths({QStringLiteral("/tmp/out.srt")});
  // An empty list is a scripted cancel. It uses up an answer and returns an empty name, but unlike
  // a missing answer it does not raise unscripted().
  prompts.answerPaths({});
  prompts.answerPaths({QStringLiteral("/tmp/folder")});
  EXPECT_EQ(askOpenFileNames(nullptr, QStringLiteral("Import Media"), QStringLiteral("/tmp"),
                             QStringLiteral("Media (*.mp4 *.wav);;All files (*)")),
            QStringList({QStringLiteral("/tmp/a.mp4"), QStringLiteral("/tmp/b.wav")}));
  EXPECT_EQ(askSaveFileName(nullptr, QStringLiteral("Export Subtitles"), QStringLiteral("Untitled.srt")),
            QStringLiteral("/tmp/out.srt"));
  EXPECT_EQ(askOpenFileName(nullptr, QStringLiteral("Open")), QString());
  EXPECT_EQ(askExistingDirectory(nullptr, QStringLiteral("Collect")), QStringLiteral("/tmp/folder"));
  // The script is empty by now: the result is again an empty name, but this call is the one
  // counted in unscripted() below.
  EXPECT_EQ(askOpenFileName(nullptr, QStringLiteral("Unscripted")), QString());

  ASSERT_EQ(prompts.prompts().size(), 5);
  const Prompt& import = prompts.prompts().first();
  EXPECT_EQ(import.type, PromptType::OpenFiles);
  EXPECT_EQ(import.headline, QStringLiteral("Import Media"));
  EXPECT_EQ(import.detail, QStringLiteral("/tmp"));
  // For file dialogs, buttons holds the name filters, split at Qt's ";;" separator, and detail
  // holds the start directory.
  EXPECT_EQ(import.buttons, QStringList({QStringLiteral("Media (*.mp4 *.wav)"), QStringLiteral("All files (*)")}));
  EXPECT_EQ(prompts.prompts().at(1).type, PromptType::SaveFile);
  EXPECT_EQ(prompts.prompts().at(3).type, PromptType::ExistingDirectory);
  EXPECT_EQ(prompts.unscripted(), 1);
}

TEST(PromptSeam, ResponderIsRemovedWithTheScript) {
  {
    ScriptedPrompts prompts;
    EXPECT_TRUE(hasPromptResponder());
  }
  // Leaving the block destroyed the script, which must also remove its responder; otherwise later
  // tests that need the real box would not get it.
  EXPECT_FALSE(hasPromptResponder());
}

// Run by its own ctest entry with QT_SCALE_FACTOR=1.5.
TEST(ScaledDisplay, IconPixmapHasTheDevicePixels) {
  QMessageBox box;
  // Qt reads the scale factor when the application starts, so the test cannot set it itself and
  // skips in an ordinary run.
  if (box.devicePixelRatioF() != 1.5) GTEST_SKIP() << "needs QT_SCALE_FACTOR=1.5";
  styleMessageBox(box, MessageKind::Warning, QStringLiteral("Scaled"), QString());
  EXPECT_EQ(box.iconPixmap().size(), QSize(60, 60));
  EXPECT_DOUBLE_EQ(box.iconPixmap().devicePixelRatio(), 1.5);
  // Equality with a pixmap drawn directly at 1.5 shows that the icon was painted at that ratio and
  // not enlarged from 40 pixels.
  EXPECT_EQ(box.iconPixmap().toImage(), messageIconPixmap(MessageKind::Warning, 1.5).toImage());
}

}  // namespace
}  // namespace kd
