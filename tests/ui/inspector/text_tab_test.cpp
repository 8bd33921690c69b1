// The title Text tab: typing, the clip's name, fonts, weights, colours, alignment, the toggle sections
// and saving a template; every control follows undo, redo and outside edits.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

#include "inspector_fixture.h"
#include "render/titles/title_template_store.h"
#include "support/test_support.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/kit/color_button.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/inspector_section.h"
#include "ui/inspector/text_style_edits.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using test::Fixture;

// Opens the Text tab of a title clip in a real panel and works its controls as a user would, then
// compares them with the clip in the document. The setup edit runs before the selection, so the
// page is first built from the changed clip. Controls are found by object name on the page that is
// current at that moment, because edits such as italic, alignment or shadow change the page key
// and replace the page, while others refresh the same controls.
struct TitlePage {
  Fixture f;
  InspectorPanel panel;
  explicit TitlePage(const std::function<void(Clip&)>& setup = {}) : panel(f.document.get(), f.playback.get()) {
    if (setup) f.outsideEdit(f.ids.title, setup);
    panel.resize(420, 900);
    panel.show();
    QApplication::setActiveWindow(&panel);
    f.doc().setSelection({f.ids.title});
    // The tab is shown explicitly because the panel otherwise opens a clip on the tab remembered
    // from earlier pages.
    page()->showTab(QStringLiteral("text"));
  }
  ClipInspector* page() { return panel.clipPage(); }
  template <typename T>
  T* child(const QString& name) {
    // Searched anew on every call, so a lambda that calls child() keeps working after a rebuild.
    // The name goes into the failure text to tell which control was missing.
    T* w = page()->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
};

TEST(TextTabTest, TypingAWordIsOneStepAndNamesTheClip) {
  TitlePage p([](Clip& c) { c.text.text.clear(); });
  const int start = p.f.steps();
  auto* edit = p.child<QPlainTextEdit>(QStringLiteral("titleTextEdit"));
  // Focus is what marks the box as being typed in; the checks below depend on it being held and
  // then given up.
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("Hello"));
  // The five keystrokes are merged into one step, so one undo would take back the word and not a
  // letter.
  EXPECT_EQ(p.f.steps(), start + 1);
  EXPECT_EQ(p.f.lastStep(), QStringLiteral("Change Text Content"));
  EXPECT_EQ(p.f.clip(p.f.ids.title).text.text, QStringLiteral("Hello"));
  EXPECT_EQ(p.f.clip(p.f.ids.title).name, QStringLiteral("Hello"));
  // While the user types, a refresh leaves the box alone.
  p.f.outsideEdit(p.f.ids.title, [](Clip& c) { c.text.text = QStringLiteral("elsewhere"); });
  EXPECT_EQ(edit->toPlainText(), QStringLiteral("Hello"));
  edit->clearFocus();
  // Without focus the box follows the model again.
  p.f.outsideEdit(p.f.ids.title, [](Clip& c) { c.text.text = QStringLiteral("again"); });
  EXPECT_EQ(edit->toPlainText(), QStringLiteral("again"));
  // Undo takes back "again". That "elsewhere" appears shows that the edit the box ignored had
  // reached the model.
  p.f.doc().undo();
  EXPECT_EQ(edit->toPlainText(), QStringLiteral("elsewhere"));
}

TEST(TextTabTest, ClipNamesComeFromTheFirstLineCutAtACharacterBoundary) {
  struct Case {
    QString text, name;
  };
  // With 39 letters in front, the emoji's two UTF-16 units sit at positions 39 and 40. A cut after
  // 40 units would split it, so the name keeps 41.
  const QString forty = QString(39, QLatin1Char('a'));
  const QString emoji = QStringLiteral("\U0001F600");
  // The name comes from the first line alone: when that is empty the name is "Text", even if a
  // second line has words. A longer line is cut at 40, as the 45 letters show.
  const Case cases[] = {
      {QStringLiteral("Hello\nWorld"), QStringLiteral("Hello")},
      {QStringLiteral("\nSecond"), QStringLiteral("Text")},
      {QString(45, QLatin1Char('x')), QString(40, QLatin1Char('x'))},
      {forty + emoji + QStringLiteral("tail"), forty + emoji},  // the emoji at position 40 stays whole
      {QString(), QStringLiteral("Text")},
  };
  for (const Case& c : cases) EXPECT_EQ(titleClipName(c.text), c.name) << c.text.toStdString();
}

TEST(TextTabTest, MissingFontIsShownWithoutWritingTheFallback) {
  Fixture f;
  f.outsideEdit(f.ids.title, [](Clip& c) { c.text.fontFamily = QStringLiteral("NoSuchFont Kd"); });
  // Taken before the panel exists, so a step made just by building the page would be counted.
  const int start = f.steps();
  InspectorPanel panel(f.document.get(), f.playback.get());
  f.doc().setSelection({f.ids.title});
  auto* font = panel.clipPage()->findChild<QFontComboBox*>(QStringLiteral("titleFont"));
  ASSERT_NE(font, nullptr);
  // The tooltip is rich text; turning it into plain text compares the words a user reads and not
  // the markup.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(font->toolTip()).toPlainText(),
            QStringLiteral("Font \"NoSuchFont Kd\" is not installed; a fallback is used."));
  // A font box has to select some installed font for display. That selection must not be taken for
  // a user's choice, or opening the page would overwrite the missing font's name.
  EXPECT_EQ(f.steps(), start);
  EXPECT_EQ(f.clip(f.ids.title).text.fontFamily, QStringLiteral("NoSuchFont Kd"));
}

TEST(TextTabTest, WeightsShowTheNearestEntry) {
  struct Case {
    int weight;
    const char* shown;
  };
  // 450 and 650 lie halfway between two hundreds and show the heavier name. 100 and 200 fall to
  // the lightest entry, 950 to the heaviest.
  for (const Case c : {Case{450, "Medium"}, Case{100, "Light"}, Case{200, "Light"}, Case{700, "Bold"},
                       Case{950, "Black"}, Case{650, "Bold"}}) {
    TitlePage p([&](Clip& clip) { clip.text.weight = c.weight; });
    EXPECT_EQ(p.child<QComboBox>(QStringLiteral("titleWeight"))->currentText(), QString::fromLatin1(c.shown))
        << c.weight;
    // The box shows a near match, but the clip keeps its exact weight until the user picks one.
    EXPECT_EQ(p.f.clip(p.f.ids.title).text.weight, c.weight);
  }
}

TEST(TextTabTest, ChoosersButtonsAndColoursFollowTheModel) {
  TitlePage p;
  Fixture& f = p.f;
  test::InspectorPrompts prompts;
  // Stands in for the colour dialog and answers every click with the same colour.
  prompts.responder.color = [](const QColor&) { return QColor(0x11, 0x22, 0x33); };
  // The braces hold the step's name, how to read the control, how to use it, the outside edit, the
  // text expected after it, and a user action that picks that same value, here the last weight. An
  // empty place means there is no such action.
  test::checkRefreshRule(f, f.ids.title,
                         {QStringLiteral("Change Text Weight"),
                          [&] { return p.child<QComboBox>(QStringLiteral("titleWeight"))->currentText(); },
                          [&] { Q_EMIT p.child<QComboBox>(QStringLiteral("titleWeight"))->activated(0); },
                          [](Clip& c) { c.text.weight = 900; }, QStringLiteral("Black"),
                          [&] { Q_EMIT p.child<QComboBox>(QStringLiteral("titleWeight"))->activated(6); }});
  test::checkRefreshRule(f, f.ids.title,
                         {QStringLiteral("Change Text Font"),
                          [&] { return p.child<QFontComboBox>(QStringLiteral("titleFont"))->currentFont().family(); },
                          [&] { p.child<QFontComboBox>(QStringLiteral("titleFont"))->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"))); },
                          [](Clip& c) { c.text.fontFamily = QStringLiteral("DejaVu Sans Mono"); },
                          QStringLiteral("DejaVu Sans Mono"), {}});
  struct ColourCase {
    const char* button;
    const char* word;
    // A pointer to member lets one check run over three colour fields of TextStyle.
    QString TextStyle::*field;
  };
  const ColourCase colours[] = {{"titleColor", "Color", &TextStyle::color},
                                {"outlineColor", "Outline", &TextStyle::outlineColor},
                                {"depthColor", "3D Depth", &TextStyle::depthColor}};
  for (const ColourCase& c : colours) {
    const QString name = QString::fromLatin1(c.button);
    auto field = c.field;
    test::checkRefreshRule(f, f.ids.title,
                           {QStringLiteral("Change Text %1").arg(QString::fromLatin1(c.word)),
                            [&] { return p.child<ColorButton>(name)->color(); },
                            [&] { QTest::mouseClick(p.child<ColorButton>(name), Qt::LeftButton); },
                            [field](Clip& clip) { clip.text.*field = QStringLiteral("#abcdef"); },
                            QStringLiteral("#abcdef"), [&] {
                              // For this one pick the dialog has to answer with the outside edit's
                              // colour. The usual answer is put back at once, because the next
                              // colour's check relies on it.
                              prompts.responder.color = [](const QColor&) { return QColor(0xab, 0xcd, 0xef); };
                              QTest::mouseClick(p.child<ColorButton>(name), Qt::LeftButton);
                              prompts.responder.color = [](const QColor&) { return QColor(0x11, 0x22, 0x33); };
                            }});
  }
  // Alignment and italic rebuild the page (they are part of its key), which then shows the model.
  auto alignment = [&] {
    // The group has no object name to search for, so it is recognised by its three buttons.
    // checkedId() is -1 when nothing is checked, and such a group is passed over.
    const auto group = p.page()->findChildren<QButtonGroup*>();
    for (QButtonGroup* g : group)
      if (g->buttons().size() == 3 && g->checkedId() >= 0) return QString::number(g->checkedId());
    return QStringLiteral("none");
  };
  test::checkRefreshRule(f, f.ids.title,
                         {QStringLiteral("Change Text Alignment"), alignment,
                          [&] {
                            // The group is searched for again at the moment of use, since the page
                            // may have been rebuilt since the last look.
                            for (QButtonGroup* g : p.page()->findChildren<QButtonGroup*>())
                              if (g->buttons().size() == 3) g->button(2)->click();
                          },
                          [](Clip& c) { c.text.alignment = TextAlignment::Left; }, QStringLiteral("0"), {}});
  test::checkRefreshRule(f, f.ids.title,
                         {QStringLiteral("Change Text Italic"),
                          [&] { return QString::number(p.child<QToolButton>(QStringLiteral("titleItalic"))->isChecked()); },
                          [&] { p.child<QToolButton>(QStringLiteral("titleItalic"))->click(); },
                          [](Clip& c) { c.text.italic = false; }, QStringLiteral("0"), {}});
}

TEST(TextTabTest, ToggleSectionsBringTheirRowsAfterTheRebuild) {
  TitlePage p;
  Fixture& f = p.f;
  // With the shadow off its colour button does not exist at all; it is not merely hidden.
  EXPECT_EQ(p.page()->findChild<ColorButton*>(QStringLiteral("shadowColor")), nullptr);
  for (const char* name : {"shadowSwitch", "gradientSwitch", "backgroundSwitch"}) {
    const int steps = f.steps();
    // Each click rebuilds the page, so the next switch is looked up on the new one.
    p.child<ToggleSwitch>(QString::fromLatin1(name))->click();
    EXPECT_EQ(f.steps(), steps + 1);
  }
  // The background switch was the last of the three, so its step is on top.
  EXPECT_EQ(f.lastStep(), QStringLiteral("Change Text Background"));
  EXPECT_NE(p.page()->findChild<ColorButton*>(QStringLiteral("shadowColor")), nullptr);
  EXPECT_NE(p.page()->findChild<ColorButton*>(QStringLiteral("gradientColor")), nullptr);
  EXPECT_NE(p.page()->findChild<ColorButton*>(QStringLiteral("backgroundColor")), nullptr);
  QStringList labels;
  for (ParamRow* row : p.page()->paramRows()) labels << row->spec().label;
  for (const char* label : {"Blur", "Padding", "Letters", "Lines", "Width", "Depth"})
    EXPECT_TRUE(labels.contains(QString::fromLatin1(label))) << label;
  for (ParamRow* row : p.page()->paramRows()) {
    // Letter spacing may be negative, moves in halves and cannot be animated, so its row has no
    // key button. The Size row below does have one.
    if (row->spec().label == QLatin1String("Letters")) {
      EXPECT_DOUBLE_EQ(row->spinBox()->minimum(), -20);
      EXPECT_DOUBLE_EQ(row->spinBox()->maximum(), 200);
      EXPECT_DOUBLE_EQ(row->spinBox()->singleStep(), 0.5);
      EXPECT_EQ(row->keyButton(), nullptr);
    }
    if (row->spec().label == QLatin1String("Size")) {
      EXPECT_NE(row->keyButton(), nullptr);
    }
  }
  // The shadow is already on from the loop above, so the click switches it off and the outside
  // edit switches it on again, which reads "1".
  test::checkRefreshRule(f, f.ids.title,
                         {QStringLiteral("Change Text Shadow"),
                          [&] { return QString::number(p.child<ToggleSwitch>(QStringLiteral("shadowSwitch"))->isChecked()); },
                          [&] { p.child<ToggleSwitch>(QStringLiteral("shadowSwitch"))->click(); },
                          [](Clip& c) { c.text.shadow = true; }, QStringLiteral("1"), {}});
}

TEST(TextTabTest, SavingATemplateNeedsANameAndWritesTheFile) {
  TitlePage p;
  TitleTemplateStore store(test::scratchDir() + QStringLiteral("/templates"));
  test::InspectorPrompts prompts;
  // Two kinds of dialog are answered here: prompts replies to the question for a name, and
  // messages records the notices and presses OK on them.
  ScriptedPrompts messages;
  messages.answer(QStringLiteral("OK"));
  // The responder captures this by reference, so giving it a new value later changes the next
  // reply.
  QString answer = QStringLiteral("   ");
  QString offered;
  // The text arrives holding the suggested name, which is noted before the reply overwrites it.
  // Returning true means the user accepted.
  prompts.responder.text = [&](const QString&, const QString&, QString* text) {
    offered = *text;
    *text = answer;
    return true;
  };
  auto* save = p.child<QToolButton>(QStringLiteral("saveTitleTemplate"));
  save->click();
  EXPECT_EQ(offered, QStringLiteral("Title"));
  // Three spaces are no name once trimmed, so the save is refused with a single message.
  ASSERT_EQ(messages.prompts().size(), 1);
  EXPECT_EQ(messages.prompts()[0].headline, QStringLiteral("The title template was not saved"));
  EXPECT_EQ(messages.prompts()[0].detail, QStringLiteral("Give the template a name."));
  answer = QStringLiteral("  My Lower Third!  ");
  save->click();
  // Still the one message from the first try: the second save raised none.
  EXPECT_EQ(messages.prompts().size(), 1);
  // The name is trimmed and lower-cased, and what is not a letter becomes a hyphen: "My Lower
  // Third!" gives "my-lower-third-" after the prefix "user-".
  EXPECT_TRUE(QFile::exists(store.folder() + QStringLiteral("/user-my-lower-third-.kdtitle")));
  // A run of dots and slashes becomes one hyphen, so no part of a name can lead out of the folder:
  // "../../" leaves the second hyphen of "user--".
  EXPECT_EQ(TitleTemplateStore::templateId(QStringLiteral("../../etc/passwd")), QStringLiteral("user--etc-passwd"));
  // The prefix takes 5 characters, which leaves at most 60 for the name.
  EXPECT_LE(TitleTemplateStore::templateId(QString(200, QLatin1Char('a'))).size(), 65);
}

}  // namespace
}  // namespace kd
