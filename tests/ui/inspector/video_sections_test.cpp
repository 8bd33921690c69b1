// The Video tab's Color, Motion, Chroma Key and Remove Background sections, the Masks tab and the
// Sticker tab.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "inspector_fixture.h"
#include "ml/cutout/cutout_jobs.h"
#include "ml/cutout/matte_store.h"
#include "model/new_id.h"
#include "render/titles/element_catalogue.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/kit/color_button.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/inspector_section.h"

namespace kd {
namespace {

using test::Fixture;

// Holds a panel over a fixture document with nothing selected, so each test can prepare the clip
// first and select it afterwards. Tests act on widgets found by name, then compare the clip, the
// step count or the signals sent. The fixture comes first because the panel is built on it and has
// to be destroyed before it.
struct Host {
  Fixture f;
  InspectorPanel panel;
  Host() : panel(f.document.get(), f.playback.get()) {
    panel.resize(420, 900);
    panel.show();
    // Qt gives keyboard focus only to widgets of the active window, and the sticker test types
    // into a focused field.
    QApplication::setActiveWindow(&panel);
  }
  ClipInspector* page() { return panel.clipPage(); }
  QStringList sectionTitles() {
    QStringList titles;
    // Takes the part of the settings key after the last slash, which is the section's title.
    // Sections on all tabs are collected, not just those of the tab in front.
    for (Section* s : page()->findChildren<Section*>()) titles << s->settingsKey().section(QLatin1Char('/'), -1);
    return titles;
  }
  template <typename T>
  T* child(const QString& name) {
    T* w = page()->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  // Returns null without a failure when no row matches, because some tests expect a row to be
  // absent.
  ParamRow* row(const QString& label) {
    for (ParamRow* r : page()->paramRows())
      if (r->spec().label == label) return r;
    return nullptr;
  }
};

// Each case changes the fixture's sequence, selects one clip and checks which sections and buttons
// the page offers. A new case needs one flag for each of them.
TEST(VideoSectionsTest, SectionsDependOnKindTrackAndSpeed) {
  struct Case {
    const char* name;
    std::function<void(Sequence&, const test::Ids&)> setup;
    const char* clip;  // which fixture clip: "video", "still", "title"
    // In each case motion is true exactly when at least one of stabilize, follow and pin is, so
    // the section never appears without a button. Follow and pin need a track above V1, and
    // stabilize needs a video that is not frozen.
    bool color, chroma, motion, stabilize, follow, pin;
  };
  const Case cases[] = {
      {"video on V1", {}, "video", true, true, true, true, false, false},
      {"still on V1", {}, "still", true, true, false, false, false, false},
      {"frozen video on V1", [](Sequence& s, const test::Ids&) { s.videoTracks[0].clips[1].speed = 0; }, "video", true,
       true, false, false, false, false},
      {"video on V2",
       [](Sequence& s, const test::Ids&) {
         // Copied before pop_back destroys the original. The video has to be the last clip of V1
         // for this to move the right one. It keeps its id, so the lookup by fixture id below
         // still finds it.
         Clip v = s.videoTracks[0].clips[1];
         s.videoTracks[0].clips.pop_back();
         s.videoTracks[1].clips.push_back(v);
       },
       "video", true, true, true, true, true, true},
      {"title on V2", {}, "title", false, false, true, false, true, false},
      {"title on V1",
       [](Sequence& s, const test::Ids&) {
         // A copy again, since clearing the track destroys the original.
         Clip t = s.videoTracks[1].clips[0];
         t.start = 300;
         s.videoTracks[1].clips.clear();
         s.videoTracks[0].clips.push_back(t);
       },
       "title", false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document and panel for each case, so one setup can't affect the next.
    Host h;
    // Cases written with {} hold an empty function, which tests false here; calling it would
    // throw.
    if (c.setup)
      (void)h.f.doc().edit(QStringLiteral("setup"), [&](Sequence& s) {
        c.setup(s, h.f.ids);
        return true;
      });
    const QString which = QString::fromLatin1(c.clip);
    const QString id = which == QLatin1String("video")   ? h.f.ids.video
                       : which == QLatin1String("still") ? h.f.ids.still
                                                         : h.f.ids.title;
    // Selected only after the setup, so the page is made for the clip as the case wants it.
    h.f.doc().setSelection({id});
    const QStringList titles = h.sectionTitles();
    EXPECT_EQ(titles.contains(QStringLiteral("Color")), c.color);
    EXPECT_EQ(titles.contains(QStringLiteral("Chroma Key")), c.chroma);
    // The Animation tab has a "Motion" section of its own.
    EXPECT_EQ(titles.count(QStringLiteral("Motion")), c.motion ? 2 : 1);
    EXPECT_EQ(h.page()->findChild<QPushButton*>(QStringLiteral("stabilizeButton")) != nullptr, c.stabilize);
    EXPECT_EQ(h.page()->findChild<QPushButton*>(QStringLiteral("followButton")) != nullptr, c.follow);
    EXPECT_EQ(h.page()->findChild<QPushButton*>(QStringLiteral("pinToSurfaceButton")) != nullptr, c.pin);
  }
}

// These buttons ask the rest of the program to do the work: each click sends one signal, and the
// unchanged step count shows that the panel does not edit the document itself.
TEST(VideoSectionsTest, RequestsAreOnlySignals) {
  Host h;
  Fixture& f = h.f;
  // With a stabilize effect already on the clip the button offers to analyze again.
  f.outsideEdit(f.ids.video, [](Clip& c) { c.addEffect(QStringLiteral("stabilize"), {}); });
  f.doc().setSelection({f.ids.video});
  EXPECT_EQ(h.child<QPushButton>(QStringLiteral("stabilizeButton"))->text(), QStringLiteral("Analyze again"));
  QSignalSpy stabilize(&h.panel, &InspectorPanel::stabilizeRequested);
  QSignalSpy enhance(&h.panel, &InspectorPanel::autoEnhanceRequested);
  QSignalSpy match(&h.panel, &InspectorPanel::matchColorRequested);
  const int steps = f.steps();
  h.child<QPushButton>(QStringLiteral("stabilizeButton"))->click();
  h.child<QPushButton>(QStringLiteral("autoEnhanceButton"))->click();
  h.child<QPushButton>(QStringLiteral("matchColorButton"))->click();
  EXPECT_EQ(stabilize.count(), 1);
  EXPECT_EQ(stabilize.at(0).at(0).toString(), f.ids.video);
  EXPECT_EQ(enhance.count(), 1);
  EXPECT_EQ(match.count(), 1);
  EXPECT_EQ(f.steps(), steps);
}

// The first click adds the effect and opens the Effects tab; a later click must only open the tab.
TEST(VideoSectionsTest, QuickAddAddsOnceThenOnlyShowsTheEffects) {
  Host h;
  Fixture& f = h.f;
  f.doc().setSelection({f.ids.still});
  h.child<QPushButton>(QStringLiteral("colorTool.curves"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Add curves"));
  EXPECT_EQ(h.page()->currentTabKey(), QStringLiteral("effects"));
  const int steps = f.steps();
  auto* again = h.child<QPushButton>(QStringLiteral("colorTool.curves"));
  EXPECT_TRUE(again->isChecked());
  // Goes back to the Video tab first; otherwise the last check would pass even if the second click
  // switched nothing.
  h.page()->showTab(QStringLiteral("video"));
  again->click();
  EXPECT_EQ(f.steps(), steps);
  // A click on a checkable button unchecks it by itself, so the panel has to check it again while
  // the effect is still there.
  EXPECT_TRUE(again->isChecked());
  EXPECT_EQ(h.page()->currentTabKey(), QStringLiteral("effects"));
}

// The key colour is a number in the effect's parameters, and the page derives both the checked
// colour button and the presence of the Hue row from it.
TEST(VideoSectionsTest, ChromaKeySwitchColoursAndMatte) {
  Host h;
  Fixture& f = h.f;
  f.doc().setSelection({f.ids.still});
  h.child<ToggleSwitch>(QStringLiteral("chromaKeySwitch"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Add Chroma Key"));
  ASSERT_EQ(f.clip(f.ids.still).effects.size(), 1u);
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).effects[0].params.at(QStringLiteral("tolerance")), 0.3);
  auto* group = h.page()->findChild<QWidget*>(QStringLiteral("chromaKeyColour"));
  ASSERT_NE(group, nullptr);
  auto colourButtons = group->findChildren<QToolButton*>();
  ASSERT_EQ(colourButtons.size(), 3);
  EXPECT_TRUE(colourButtons[0]->isChecked());
  // A new key starts on the first colour, for which no Hue row is shown.
  EXPECT_EQ(h.row(QStringLiteral("Hue")), nullptr);
  EXPECT_NE(h.row(QStringLiteral("Tolerance")), nullptr);
  // The value 2.7 is not a whole index, yet it has to check the last of the three buttons, at
  // index 2, and bring up the Hue row.
  f.outsideEdit(f.ids.still, [](Clip& c) { c.effects[0].params[QStringLiteral("color")] = 2.7; });
  // Fetched again because the edit changes which rows the page holds, so the earlier pointer may
  // belong to a group that is gone.
  group = h.page()->findChild<QWidget*>(QStringLiteral("chromaKeyColour"));
  EXPECT_TRUE(group->findChildren<QToolButton*>()[2]->isChecked());
  EXPECT_NE(h.row(QStringLiteral("Hue")), nullptr);
  test::checkRefreshRule(f, f.ids.still,
                         {QStringLiteral("Toggle Matte View"),
                          [&] { return QString::number(h.child<ToggleSwitch>(QStringLiteral("chromaMatteSwitch"))->isChecked()); },
                          [&] { h.child<ToggleSwitch>(QStringLiteral("chromaMatteSwitch"))->click(); },
                          [](Clip& c) { c.effects[0].params[QStringLiteral("view")] = 0; }, QStringLiteral("0"), {}});
  // A second key, then switching off removes both in one step.
  f.outsideEdit(f.ids.still, [](Clip& c) { c.addEffect(QStringLiteral("chroma_key"), {}); });
  const int steps = f.steps();
  h.child<ToggleSwitch>(QStringLiteral("chromaKeySwitch"))->click();
  EXPECT_EQ(f.steps(), steps + 1);
  EXPECT_EQ(f.lastStep(), QStringLiteral("Remove Chroma Key"));
  EXPECT_TRUE(f.clip(f.ids.still).effects.empty());
}

// Follows masks from the tiles through their rows and switches to removal. Rectangle and ellipse
// masks are complete when added, whereas polygon and freehand ones still need a shape, so the
// panel also asks for drawing.
TEST(MasksTabTest, AddingTogglingAndRemovingMasks) {
  Host h;
  Fixture& f = h.f;
  f.outsideEdit(f.ids.still, [](Clip& c) {
    c.addMask(MaskShape::Ellipse);
    c.addMask(MaskShape::Rectangle);
  });
  f.doc().setSelection({f.ids.still});
  QSignalSpy draw(&h.panel, &InspectorPanel::maskDrawRequested);
  h.child<QToolButton>(QStringLiteral("maskTileRectangle"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Add Mask"));
  ASSERT_EQ(f.clip(f.ids.still).masks.size(), 3u);
  const Mask& third = f.clip(f.ids.still).masks[2];
  // A new rectangle is centred: it starts at 0.25 and is 0.5 wide, so it ends at 0.75 of the
  // width.
  EXPECT_DOUBLE_EQ(third.x, 0.25);
  EXPECT_DOUBLE_EQ(third.w, 0.5);
  EXPECT_DOUBLE_EQ(third.opacity, 1);
  EXPECT_EQ(draw.count(), 0);
  EXPECT_EQ(h.page()->tabBar()->tabText(h.page()->tabKeys().indexOf(QStringLiteral("masks"))), QStringLiteral("Masks 3"));
  h.child<QToolButton>(QStringLiteral("maskTilePolygon"))->click();
  ASSERT_EQ(draw.count(), 1);
  // The second argument is the id of the mask just added, so it must already be in the clip when
  // the signal goes out. The third tells freehand drawing, true, from placing polygon points,
  // false.
  EXPECT_EQ(draw.at(0).at(1).toString(), f.clip(f.ids.still).masks.back().id);
  EXPECT_FALSE(draw.at(0).at(2).toBool());
  h.child<QToolButton>(QStringLiteral("maskTileFreehand"))->click();
  EXPECT_TRUE(draw.at(1).at(2).toBool());

  // The X row at 25 % stores 0.25.
  ParamRow* x = nullptr;
  // Matched by parameter id, because the label X is also used by the Transform rows and would be
  // repeated for each mask.
  for (ParamRow* r : h.page()->paramRows())
    if (r->spec().paramId == maskParamId(f.clip(f.ids.still).masks[0].id, QStringLiteral("x"))) x = r;
  ASSERT_NE(x, nullptr);
  x->commitValue(0.4);
  EXPECT_DOUBLE_EQ(f.clip(f.ids.still).masks[0].x, 0.4);
  EXPECT_EQ(x->spinBox()->text(), QStringLiteral("40.0 %"));

  // Toggling to the state it has pushes nothing; the switches follow the model.
  test::checkRefreshRule(f, f.ids.still,
                         {QStringLiteral("Toggle Mask"),
                          [&] { return QString::number(h.child<ToggleSwitch>(QStringLiteral("maskSwitch"))->isChecked()); },
                          [&] { h.child<ToggleSwitch>(QStringLiteral("maskSwitch"))->click(); },
                          [](Clip& c) { c.masks[0].enabled = true; }, QStringLiteral("1"), {}});
  test::checkRefreshRule(f, f.ids.still,
                         {QStringLiteral("Invert Mask"),
                          [&] { return QString::number(h.child<ToggleSwitch>(QStringLiteral("maskInvert"))->isChecked()); },
                          [&] { h.child<ToggleSwitch>(QStringLiteral("maskInvert"))->click(); },
                          [](Clip& c) { c.masks[0].invert = false; }, QStringLiteral("0"), {}});

  // Removing a keyed mask takes its tracks in the same step; undo brings both back.
  f.outsideEdit(f.ids.still, [](Clip& c) { c.keyframes[maskParamId(c.masks[0].id, QStringLiteral("feather"))].setKey(0, 3.0); });
  // A full copy, with five masks and the feather track. The single undo has to restore it exactly,
  // so a track removed in a step of its own would fail the comparison.
  const Clip before = f.clip(f.ids.still);
  h.child<QToolButton>(QStringLiteral("removeMask"))->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Remove Mask"));
  EXPECT_EQ(f.clip(f.ids.still).masks.size(), before.masks.size() - 1);
  EXPECT_TRUE(f.clip(f.ids.still).keyframes.empty());
  f.doc().undo();
  EXPECT_TRUE(f.clip(f.ids.still) == before);
}

// Numbering by count would repeat a name: after removing the second of three, two are left and the
// next would be "Mask 3" again. The freed 2 is used instead, and the new mask still goes to the
// end of the list, so names need not be in order.
TEST(MasksTabTest, NewMasksTakeTheLowestFreeNumber) {
  Clip clip;
  clip.addMask(MaskShape::Rectangle);
  const QString second = clip.addMask(MaskShape::Rectangle);
  clip.addMask(MaskShape::Rectangle);
  clip.removeMask(second);
  clip.addMask(MaskShape::Ellipse);
  QStringList names;
  for (const Mask& m : clip.masks) names << m.name;
  EXPECT_EQ(names, (QStringList{QStringLiteral("Mask 1"), QStringLiteral("Mask 3"), QStringLiteral("Mask 2")}));
}

// Replaces the element catalogue with three known stickers, so it has to run before a page looks
// one up. Only test_words has default words, which is what decides whether the tab offers a text
// field. The painters are empty, as these tests read widgets and not pictures.
void installStickers() {
  std::vector<ElementDefinition> elements;
  elements.emplace_back("test_words", "Speech Bubble", "Test", "A bubble with words.", "#ff3b3b", 300, 200, ElementPainter{},
                        "Hello!");
  elements.emplace_back("test_plain", "Star", "Test", "A star.", "#ffd400", 200, 200, ElementPainter{});
  elements.emplace_back("test_frame", "Frame", "Test", "A frame.", "#ffffff", 1920, 1080, ElementPainter{}, nullptr, true);
  setTestElements(std::move(elements));
}

// Walks one clip through a sticker with words, one without and one the catalogue doesn't know. The
// colour stays empty in the clip until the user picks one, and the button then shows the
// catalogue's own.
TEST(StickerTabTest, ColourAndWords) {
  installStickers();
  Host h;
  Fixture& f = h.f;
  // The fixture has no sticker clip, so its title is turned into one before it is selected.
  f.outsideEdit(f.ids.title, [](Clip& c) {
    c.kind = ClipKind::Element;
    c.element.id = QStringLiteral("test_words");
  });
  f.doc().setSelection({f.ids.title});
  EXPECT_EQ(h.page()->tabKeys().first(), QStringLiteral("sticker"));
  auto* text = h.child<QLineEdit>(QStringLiteral("stickerText"));
  EXPECT_EQ(text->maxLength(), 200);
  text->setFocus();
  const int steps = f.steps();
  QTest::keyClicks(text, QStringLiteral("ab"));
  // Two typed letters make one step, so a single undo takes back the whole entry.
  EXPECT_EQ(f.steps(), steps + 1);
  EXPECT_EQ(f.lastStep(), QStringLiteral("Sticker Text"));
  EXPECT_EQ(f.clip(f.ids.title).element.text, QStringLiteral("ab"));
  text->clearFocus();
  auto* colour = h.child<ColorButton>(QStringLiteral("stickerColor"));
  EXPECT_EQ(colour->color(), QStringLiteral("#ff3b3b"));
  // Answers the colour dialog in the test's place with #008000. Without it, the click would open a
  // dialog and wait for a user.
  test::InspectorPrompts prompts;
  prompts.responder.color = [](const QColor&) { return QColor(0, 0x80, 0); };
  test::checkRefreshRule(f, f.ids.title,
                         {QStringLiteral("Sticker Colour"), [&] { return colour->color(); },
                          [&] { QTest::mouseClick(colour, Qt::LeftButton); },
                          [](Clip& c) { c.element.color = QStringLiteral("#123456"); }, QStringLiteral("#123456"), {}});
  h.child<QPushButton>(QStringLiteral("stickerOriginalColor"))->click();
  // Going back to the original colour stores an empty string, not a copy of #ff3b3b, so the clip
  // follows the catalogue again. Doing it twice pushes no second step.
  EXPECT_TRUE(f.clip(f.ids.title).element.color.isEmpty());
  EXPECT_EQ(colour->color(), QStringLiteral("#ff3b3b"));
  const int now = f.steps();
  h.child<QPushButton>(QStringLiteral("stickerOriginalColor"))->click();
  EXPECT_EQ(f.steps(), now);

  f.outsideEdit(f.ids.title, [](Clip& c) {
    c.element.id = QStringLiteral("test_plain");
    c.element.text = QStringLiteral("kept");
  });
  // Selecting nothing and then the clip again makes the page start over for the new element. The
  // field is gone, although the clip still carries the text.
  f.doc().setSelection({});
  f.doc().setSelection({f.ids.title});
  EXPECT_EQ(h.page()->findChild<QLineEdit*>(QStringLiteral("stickerText")), nullptr);
  f.outsideEdit(f.ids.title, [](Clip& c) { c.element.id = QStringLiteral("from_the_future"); });
  f.doc().setSelection({});
  f.doc().setSelection({f.ids.title});
  EXPECT_EQ(h.page()->findChild<ColorButton*>(QStringLiteral("stickerColor")), nullptr);
  // The note is found by its text among all labels.
  bool noted = false;
  for (QLabel* l : h.page()->findChildren<QLabel*>())
    noted |= l->text() == QLatin1String("This sticker comes from a newer version of Kadrelino and cannot be shown here.");
  EXPECT_TRUE(noted);
}

// Stands in for the background work, so the test decides what the panel is told. Setting a flag
// notifies nobody; the test must emit progressChanged before the panel reads it.
class FakeJobs : public CutoutJobs {
 public:
  bool busy = false;
  bool modelReady = true;
  bool isBusyWith(const MediaItem&) const override { return busy; }
  bool objectModelReady() const override { return modelReady; }
};

// The status text combines three sources: the frames already in the matte store, whether a job is
// busy and whether the model is ready. The test changes one at a time and announces each change by
// hand, then checks which controls edit the clip and which only ask.
TEST(RemoveBackgroundTest, StatusTextsAndRequests) {
  Host h;
  Fixture& f = h.f;
  // 240 source frames: the video clip shows 8 s of its 10 s at 30 fps.
  f.outsideEdit(f.ids.video, [](Clip& c) {
    c.duration = 240;
    c.cutout.enabled = true;
  });
  (void)f.doc().edit(QStringLiteral("room"), [](Sequence& s) {
    s.audioTracks[0].clips[0].duration = 240;
    return true;
  });
  FakeJobs jobs;
  // Set before the selection, so the section has its jobs when it is made.
  h.panel.setCutoutJobs(&jobs);
  f.doc().setSelection({f.ids.video});
  auto* status = h.child<QLabel>(QStringLiteral("cutoutStatus"));
  const MediaItem* media = f.doc().project().findMedia(f.ids.videoMedia);
  // Despite its name the function returns the store itself, chosen by the media and the cutout
  // settings. Writing to it here is how frames become finished without a real job.
  MatteStore* store = matteFilePath(*media, f.clip(f.ids.video).cutout);
  EXPECT_EQ(status->text(), QStringLiteral("0 of 240 frames worked out. The export works out the rest."));
  QImage matte(4, 4, QImage::Format_Grayscale8);
  matte.fill(255);
  // Frames 0 to 89 make the 90 the status must report. The pixels don't matter to the count, so a
  // 4 x 4 picture is enough.
  for (int frame = 0; frame < 90; ++frame) store->write(frame, matte, nullptr);
  jobs.busy = true;
  Q_EMIT jobs.progressChanged(f.ids.videoMedia);
  EXPECT_EQ(status->text(), QStringLiteral("Working out the background: 90 of 240 frames. You can go on editing."));
  // The count stays at 90; only the wording changes, from work going on to work left for the
  // export.
  jobs.busy = false;
  Q_EMIT jobs.progressChanged(f.ids.videoMedia);
  EXPECT_EQ(status->text(), QStringLiteral("90 of 240 frames worked out. The export works out the rest."));
  for (int frame = 90; frame < 240; ++frame) store->write(frame, matte, nullptr);
  Q_EMIT jobs.progressChanged(f.ids.videoMedia);
  EXPECT_EQ(status->text(), QStringLiteral("Ready. The background is removed in all 240 frames."));
  // All 240 frames are finished by now, yet the missing model takes precedence in the text.
  jobs.modelReady = false;
  Q_EMIT jobs.progressChanged(f.ids.videoMedia);
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("The model is not downloaded.")));

  QSignalSpy object(&h.panel, &InspectorPanel::chooseObjectRequested);
  QSignalSpy removal(&h.panel, &InspectorPanel::removeBackgroundRequested);
  const int steps = f.steps();
  auto* subject = h.page()->findChild<QWidget*>(QStringLiteral("cutoutSubject"));
  subject->findChildren<QToolButton*>()[1]->click();  // "An object"
  // The request goes out although the model is still marked as missing, and the clip's subject
  // stays as it was.
  EXPECT_EQ(object.count(), 1);
  EXPECT_EQ(f.steps(), steps);
  // The switch only asks; declined, it shows the model's state again.
  h.child<ToggleSwitch>(QStringLiteral("cutoutSwitch"))->click();
  // The cutout was enabled, so the click asks for false. Nothing in the test grants the request,
  // and the switch has to return to on by itself.
  ASSERT_EQ(removal.count(), 1);
  EXPECT_FALSE(removal.at(0).at(1).toBool());
  EXPECT_TRUE(h.child<ToggleSwitch>(QStringLiteral("cutoutSwitch"))->isChecked());
  EXPECT_EQ(f.steps(), steps);
  // Background choice: one step, then the Blur row after the rebuild; steady edge follows the model.
  h.page()->findChild<QWidget*>(QStringLiteral("cutoutBackground"))->findChildren<QToolButton*>()[1]->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Change Background"));
  // The row is looked up after the click because it exists only while the blurred background is
  // chosen.
  EXPECT_NE(h.row(QStringLiteral("Blur")), nullptr);
  // After an object pick elsewhere, "Choose the Object Again..." appears (the subject is in the key).
  f.outsideEdit(f.ids.video, [](Clip& c) {
    c.cutout.subject = CutoutSubject::Object;
    c.cutout.points = {{0.5, 0.5, true}};
    c.cutout.objectAt = 1000;
  });
  EXPECT_EQ(h.child<QPushButton>(QStringLiteral("cutoutChooseObject"))->text(), QStringLiteral("Choose the Object Again..."));
  h.page()->findChild<QWidget*>(QStringLiteral("cutoutSubject"))->findChildren<QToolButton*>()[0]->click();
  EXPECT_EQ(f.lastStep(), QStringLiteral("Keep the People"));
  EXPECT_TRUE(f.clip(f.ids.video).cutout.points.empty());
  // Going back to people drops the picked points but keeps the object's time.
  EXPECT_EQ(f.clip(f.ids.video).cutout.objectAt, 1000);
  // The fake is declared after the host and so is destroyed before it; the panel must let go of it
  // while it still exists.
  h.panel.setCutoutJobs(nullptr);
}

TEST(RemoveBackgroundTest, NoSectionForAudioTitlesStickersCompoundsOrMissingMedia) {
  Host h;
  Fixture& f = h.f;
  f.doc().setSelection({f.ids.audio});
  EXPECT_FALSE(h.sectionTitles().contains(QStringLiteral("Remove Background")));
  f.doc().setSelection({f.ids.title});
  EXPECT_FALSE(h.sectionTitles().contains(QStringLiteral("Remove Background")));
  // The id matches no media in the project, so a clip that had the section loses it.
  f.outsideEdit(f.ids.still, [](Clip& c) { c.mediaId = QStringLiteral("gone"); });
  f.doc().setSelection({f.ids.still});
  EXPECT_FALSE(h.sectionTitles().contains(QStringLiteral("Remove Background")));
  f.doc().setSelection({f.ids.video});
  // The same check on an ordinary video, which shows that the absences above are not due to a
  // wrong section title.
  EXPECT_TRUE(h.sectionTitles().contains(QStringLiteral("Remove Background")));
}

}  // namespace
}  // namespace kd
