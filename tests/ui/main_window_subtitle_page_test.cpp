// The subtitle page of the real window: a subtitle clicked on the timeline opens it in the inspector,
// and its fields make the undo steps a person expects (typing, a size arrow, key words, the own
// style, a look) or move the playhead; on a locked track it says so and changes nothing.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "captions/caption_looks.h"
#include "captions/ui/subtitle_inspector.h"
#include "main_window_commands_support.h"
#include "model/ops/subtitle_ops.h"
#include "model/time_base.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/timeline/timeline_view.h"

namespace kd {
namespace {

using namespace kd::test;

// Fills only the id, the two frame numbers and the text; the other fields keep their defaults, so
// the tests start from a subtitle without key words or a style of its own.
SubtitleItem cue(const QString& id, qint64 start, qint64 end, const QString& text) {
  SubtitleItem item;
  item.id = id;
  item.start = start;
  item.end = end;
  item.text = text;
  return item;
}

// Starts each test with a shown window whose project has one subtitle track: "s1" on frames 30 to
// 60 and "s2" on frames 90 to 120. Tests act through the timeline or the page's widgets and then
// read the result from the document, so both the page and the command behind it are covered.
class SubtitlePage : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
    window->resize(1600, 1000);
    window->show();
    QApplication::setActiveWindow(window.get());
    // The project is copied, changed and handed back whole, so the track is there without any
    // editing command having run before the test.
    Project project = window->document()->project();
    SubtitleTrack track = SubtitleTrack::makeNew();
    // The 1080 here gives the font size of 48.6 that the size tests count from, and the look test
    // passes the same 1080.
    track.style = defaultCaptionStyle(false, 1080);
    // The look test expects this font family to outlive a look, while shadow and glow must take
    // the look's own values.
    track.style.fontFamily = QStringLiteral("DejaVu Serif");
    track.style.shadow = 0.2;
    track.style.glow = true;
    track.setItems({cue(QStringLiteral("s1"), 30, 60, QStringLiteral("hello")),
                    cue(QStringLiteral("s2"), 90, 120, QStringLiteral("second"))});
    project.sequence.subtitleTracks.push_back(track);
    window->document()->replaceProject(project, QString());
    // Clicks are aimed at rectangles taken from the timeline's layout, so a test may start only
    // once the viewport has a real width.
    ASSERT_TRUE(waitFor([&] { return window->timelineView()->viewport()->width() > 400; }, 3000));
  }

  // These helpers read the document anew on each call, so a test sees the state after its latest
  // edit or undo; don't keep their references across an edit. track() needs at least one subtitle
  // track, and item() dereferences the search result unchecked, so the id must exist.
  const Sequence& sequence() { return window->document()->sequence(); }
  const SubtitleTrack& track() { return sequence().subtitleTracks.front(); }
  const SubtitleItem& item(const char* id) { return *findSubtitleItem(sequence(), QString::fromLatin1(id)); }
  QString undoText() { return window->document()->history().undoText(); }

  // Clicks the item on its timeline lane, as a person selects it, and returns the page that opens.
  SubtitleInspector* clickSubtitle(const char* id) {
    TimelineView* view = window->timelineView();
    for (const TimelineView::Lane& lane : view->laneLayout()) {
      // Every subtitle lane gets a click at the item's place, so the helper counts on the
      // fixture's single subtitle track.
      if (!lane.subtitle) continue;
      const QRect rect = view->subtitleItemRect(item(id), lane);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    return page();
  }
  // Polls for up to two seconds, because a page can be replaced after an edit. Call it again after
  // a change that rebuilds the page, since the earlier pointer then belongs to the old one.
  // Returns null on a timeout, which callers check with ASSERT_NE.
  SubtitleInspector* page() {
    SubtitleInspector* found = nullptr;
    waitFor(
        [&] {
          found = nullptr;
          // isHidden() tells of the page's own hidden state, not of whether its parents are on
          // screen, so a page inside a parent not yet shown still counts.
          for (auto* p : window->inspector()->findChildren<SubtitleInspector*>())
            if (!p->isHidden()) found = p;  // a replaced page is hidden before it goes
          return found != nullptr;
        },
        2000);
    return found;
  }
  template <typename W>
  W* field(SubtitleInspector* p, const char* name) {
    // A missing field is reported by name here. ASSERT_NE can't be used in a function that returns
    // a value, so the null pointer still goes back to the caller.
    W* w = p->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  std::unique_ptr<MainWindow> window;
};

TEST_F(SubtitlePage, ClickingASubtitleOpensItsPageAndTypingIsOneStep) {
  SubtitleInspector* p = clickSubtitle("s1");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->itemId(), QStringLiteral("s1"));
  auto* text = field<QPlainTextEdit>(p, "subtitleText");
  EXPECT_EQ(text->toPlainText(), QStringLiteral("hello"));
  // The start field is found by its place, as the second line edit in child order; a line edit
  // added before it shifts the index. value(1) gives null when there are fewer than two, which the
  // next check catches.
  auto* start = p->findChildren<QLineEdit*>().value(1);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->text(), formatTimecode(30, sequence().frameRate));

  const int before = steps(*window);
  text->setFocus();
  // The new letters go in at the cursor, so it must stand behind "hello" for the text to become
  // "hello there".
  text->moveCursor(QTextCursor::End);
  QTest::keyClicks(text, " there");
  EXPECT_EQ(item("s1").text, QStringLiteral("hello there"));
  // Six key presses must merge into one step, so the single undo below takes back all of " there"
  // and not just its last letter.
  EXPECT_EQ(steps(*window), before + 1);
  EXPECT_EQ(undoText(), QStringLiteral("Edit Subtitle"));
  window->document()->undo();
  EXPECT_EQ(item("s1").text, QStringLiteral("hello"));
  // The refresh after the undo leaves the focused editor alone and starts no step.
  EXPECT_EQ(text->toPlainText(), QStringLiteral("hello there"));
  EXPECT_EQ(steps(*window), before);
}

TEST_F(SubtitlePage, KeyWordsAreTrimmedAndASizeStepChangesTheTrackStyle) {
  SubtitleInspector* p = clickSubtitle("s1");
  ASSERT_NE(p, nullptr);
  auto* keys = field<QLineEdit>(p, "subtitleKeyWords");
  keys->setFocus();
  // Split at the commas this gives blank, "a", empty, "b" and blank; trimming and dropping the
  // empty parts leaves "a" and "b". The text is set by code, and the Return key then commits it.
  keys->setText(QStringLiteral(" , a ,, b , "));
  QTest::keyClick(keys, Qt::Key_Return);
  EXPECT_EQ(item("s1").key, (QStringList{"a", "b"}));
  EXPECT_EQ(undoText(), QStringLiteral("Key Words"));
  const int afterKeys = steps(*window);
  // Written differently but the same list as the one stored, so committing it must not add an
  // empty undo step.
  keys->setText(QStringLiteral("a,b"));
  QTest::keyClick(keys, Qt::Key_Return);
  EXPECT_EQ(steps(*window), afterKeys);

  auto* size = field<QDoubleSpinBox>(p, "subtitleSize");
  EXPECT_DOUBLE_EQ(size->value(), 48.6);
  size->setFocus();
  // One arrow press adds 1 to the size: 48.6 becomes 49.6. With no style of its own on "s1", the
  // change goes to the track's style.
  QTest::keyClick(size, Qt::Key_Up);
  EXPECT_EQ(steps(*window), afterKeys + 1);
  EXPECT_EQ(undoText(), QStringLiteral("Subtitle Size"));
  EXPECT_DOUBLE_EQ(track().style.fontSize, 49.6);
  EXPECT_FALSE(item("s2").hasOwnStyle);  // so the second subtitle is drawn bigger too
  // The size is part of the page's key: the page is built anew and shows the new size.
  p = page();
  ASSERT_NE(p, nullptr);
  size = field<QDoubleSpinBox>(p, "subtitleSize");
  EXPECT_DOUBLE_EQ(size->value(), 49.6);
  QTest::keyClick(size, Qt::Key_Up);
  EXPECT_EQ(steps(*window), afterKeys + 2);  // every arrow step is its own step
}

TEST_F(SubtitlePage, OwnStyleCopiesTheTrackStyleAndThePageEditsItThen) {
  SubtitleInspector* p = clickSubtitle("s1");
  ASSERT_NE(p, nullptr);
  auto* own = field<QCheckBox>(p, "subtitleOwnStyle");
  // A check box reacts only on its box and label, so the centre of a wide one could miss; eight
  // pixels from the left edge hits the box.
  QTest::mouseClick(own, Qt::LeftButton, {}, QPoint(8, own->height() / 2));  // on the box
  EXPECT_EQ(undoText(), QStringLiteral("Subtitle Style"));
  EXPECT_TRUE(item("s1").hasOwnStyle);
  EXPECT_EQ(item("s1").style, track().style);  // all eighteen fields

  SubtitleInspector* rebuilt = page();
  ASSERT_NE(rebuilt, nullptr);
  // Ticking the box must replace the page. From here p serves only for this comparison, and the
  // fields are looked up again on the new page.
  ASSERT_NE(rebuilt, p);
  // Collects the section headings in order. Comparing the whole list also proves that no heading
  // for the track's style is left beside the subtitle's own.
  QStringList sections;
  for (QLabel* label : rebuilt->findChildren<QLabel*>())
    if (label->property("role").toString() == QStringLiteral("section")) sections.append(label->text());
  EXPECT_EQ(sections, QStringList{QStringLiteral("This subtitle's style")});
  auto* size = field<QDoubleSpinBox>(rebuilt, "subtitleSize");
  size->setFocus();
  QTest::keyClick(size, Qt::Key_Up);
  // The same key press now changes only the copy: the subtitle goes to 49.6 while the track stays
  // at 48.6.
  EXPECT_DOUBLE_EQ(item("s1").style.fontSize, 49.6);
  EXPECT_DOUBLE_EQ(track().style.fontSize, 48.6);
}

TEST_F(SubtitlePage, ALookKeepsTheFontAndMiddleTakesTheShortAndBigVariant) {
  // Set on the track before the page opens, so that choosing a look has to take the Middle
  // variant.
  ASSERT_TRUE(window->document()->edit(QStringLiteral("Middle"), [](Sequence& s) {
    s.subtitleTracks.front().style.position = CaptionPosition::Middle;
    return true;
  }));
  SubtitleInspector* p = clickSubtitle("s1");
  ASSERT_NE(p, nullptr);
  auto* look = field<QComboBox>(p, "subtitleLook");
  // Row 0 carries no look id, so the first real look is at row 1, the row clicked below.
  EXPECT_EQ(look->itemData(0).toString(), QString());
  const int before = steps(*window);
  // Open the list and click the first look in it.
  look->showPopup();
  QAbstractItemView* list = look->view();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
  EXPECT_EQ(steps(*window), before + 1);
  EXPECT_EQ(undoText(), QStringLiteral("Subtitle Caption Look"));
  // The last argument, true, asks for the variant that goes with Middle. Only the font family is
  // carried over from the old style; the comparison covers the whole style, so any other leftover
  // fails.
  CaptionStyle expected = captionLookStyle(captionLooks().front().id, 1080, true);
  expected.fontFamily = QStringLiteral("DejaVu Serif");
  EXPECT_EQ(track().style, expected);
}

TEST_F(SubtitlePage, GoToSubtitleSeeksWithoutAStep) {
  SubtitleInspector* p = clickSubtitle("s2");
  ASSERT_NE(p, nullptr);
  const int before = steps(*window);
  QTest::mouseClick(field<QPushButton>(p, "subtitleGoTo"), Qt::LeftButton);
  // Frame 90 is the start of "s2". Seeking is not an edit, so the step count below must stay as it
  // was.
  EXPECT_EQ(window->playheadFrame(), 90);
  EXPECT_EQ(steps(*window), before);
}

TEST_F(SubtitlePage, ALockedTrackIsNamedAndNothingOnThePageEditsIt) {
  SubtitleInspector* p = clickSubtitle("s1");
  ASSERT_NE(p, nullptr);
  // The lock comes while the page is already open, so the page has to follow the document without
  // a new click.
  ASSERT_TRUE(window->document()->edit(QStringLiteral("Lock"), [](Sequence& s) {
    s.subtitleTracks.front().locked = true;
    return true;
  }));
  p = page();
  ASSERT_NE(p, nullptr);
  auto* notice = field<QLabel>(p, "inspectorLocked");
  EXPECT_FALSE(notice->isHidden());
  EXPECT_EQ(notice->text(), QStringLiteral("Track Subtitles is locked."));
  // The notice contains the track's name, which a user can choose; as plain text, markup in a name
  // is shown as typed.
  EXPECT_EQ(notice->textFormat(), Qt::PlainText);
  auto* text = field<QPlainTextEdit>(p, "subtitleText");
  EXPECT_FALSE(text->isEnabled());
  EXPECT_FALSE(field<QPushButton>(p, "subtitleDelete")->isEnabled());
  // Going to the subtitle changes nothing in the project, so it stays usable on a locked track.
  EXPECT_TRUE(field<QPushButton>(p, "subtitleGoTo")->isEnabled());

  // Even a field forced back on edits nothing: the commands themselves refuse the locked track.
  const int before = steps(*window);
  text->setEnabled(true);
  text->setPlainText(QStringLiteral("changed"));
  auto* size = field<QDoubleSpinBox>(p, "subtitleSize");
  // A widget stays disabled as long as its parent is, so the parent has to be enabled for the size
  // field to work.
  size->parentWidget()->setEnabled(true);
  size->setValue(60);
  auto* remove = field<QPushButton>(p, "subtitleDelete");
  remove->setEnabled(true);
  remove->click();
  // The text, size and delete attempts must all leave the history alone; the checks below make
  // sure that nothing changed without a step either.
  EXPECT_EQ(steps(*window), before);
  EXPECT_EQ(item("s1").text, QStringLiteral("hello"));
  EXPECT_DOUBLE_EQ(track().style.fontSize, 48.6);
}

}  // namespace
}  // namespace kd
